/*
 * Builds the section document from database rows, one function per kind of element. Static rule
 * tables name the attributes, their order and the form each value takes, and the fill functions
 * run a row through them onto the root or onto a newly added child. The root has to be filled
 * before projects are added, because each project copies its parent's identifier from the root.
 * newProjectTreeModel is the separate path for a tree in memory: it makes its own root and keeps
 * values in text form.
 */
#include "cost/model/SectionDocument.h"

#include "cost/model/SectionUnits.h"

#include "suite_version.h"

namespace cost {

using namespace ZT_GCLQD;

void fillSectionRoot(const IXMLZT_BDXX& root, const CostRow& section, PackageWriterKind writer,
                     const SectionOptions& options)
{
    // The setters follow the order in which the attributes are to be written, so a new attribute
    // belongs at its place in that sequence and not at the end.
    root->setGUID(textForm(section.value(QStringLiteral("GUID"))));
    root->setBXH(QString());
    root->setID(integerForm(section.value(QStringLiteral("ID")), "ID"));
    root->setBBH(QStringLiteral("2.2"));
    root->setRJBB(QStringLiteral("Tarnesse省建设工程造价数据交换标准"));
    root->setXMBH(textForm(section.value(QStringLiteral("XMBH"))));
    root->setBDMC(textForm(section.value(QStringLiteral("BDMC"))));
    root->setZBR(textForm(section.value(QStringLiteral("ZBR"))));
    // The file type is taken from the row and not from the writer. A tender list whose row holds
    // something other than "1" here would be refused by checkTenderListSection when opened.
    root->setWJLX(textForm(section.value(QStringLiteral("WJLX"))));
    root->setJSMS(textForm(section.value(QStringLiteral("JSMS"))));
    root->setBZRQ(options.now.toString(QStringLiteral("yyyyMMddHHmmss")));
    // Control-price and workbench documents get no RJID at all, since neither condition holds for
    // them.
    if (writer == PackageWriterKind::BidList) root->setRJID(QStringLiteral("VEL_TBWJ"));
    if (writer == PackageWriterKind::TenderList) root->setRJID(QStringLiteral("VEL_ZBWJ"));
    root->setBZ(textForm(section.value(QStringLiteral("BZ"))));
    root->setTBZLMLXH(QString());
    root->setYSSJWJ(QString());
    root->setXMLWJ(QString());
    // This is the value checkTenderListSection requires before it accepts a tender list as a
    // finished file.
    root->setBJBZ(QStringLiteral("1"));
    root->setKHDBBH(options.programVersion.isEmpty() ? QStringLiteral(SUITE_VERSION) : options.programVersion);
}

int infoBlockKind(PackageWriterKind writer)
{
    // The two kinds that break out share code 3. With no default branch, a compiler that checks
    // enum switches can point out a writer kind added later. fillInfoBlock splits the kinds the
    // same way, so the two must change together.
    switch (writer) {
    case PackageWriterKind::TenderList: return 1;
    case PackageWriterKind::BidList: return 2;
    case PackageWriterKind::ControlPrice:
    case PackageWriterKind::WorkbenchSave: break;
    }
    return 3;
}

static const AttrRules& tenderInfoRules()
{
    // Built once on the first call and shared afterwards; the order of the entries is the order in
    // which the values are applied.
    static const AttrRules rules = {
        {"ZBR", Form::Text}, {"ZJZXR", Form::Text}, {"ZBFDDB", Form::Text}, {"ZJZXFDDB", Form::Text},
        {"BZR", Form::Text}, {"BZRQ", Form::Date}, {"FHR", Form::Text}, {"FHRQ", Form::Date},
        {"RJTGS", Form::Text}, {"RJMC", Form::Text}, {"RJBB", Form::Text},
    };
    return rules;
}

static const AttrRules& controlPriceInfoRules()
{
    // The entry with a third name fills attribute ZYGCZGJ from column ZYGCZG. The bid table below
    // uses ZYGCZG for both, so the two lists can't be merged as they stand.
    static const AttrRules rules = {
        {"ZBR", Form::Text}, {"ZJZXR", Form::Text}, {"ZBFDDB", Form::Text}, {"ZJZXFDDB", Form::Text},
        {"BZR", Form::Text}, {"BZRQ", Form::Date}, {"FHR", Form::Text}, {"FHRQ", Form::Date},
        {"KZJZJ", Form::N2}, {"FBFXHJ", Form::N2}, {"CSXMHJ", Form::N2}, {"QTXMHJ", Form::N2},
        {"GF", Form::N2}, {"SJ", Form::N2}, {"AQWMSGF", Form::N2}, {"ZLJE", Form::N2},
        {"ZGJ", Form::N2}, {"ZYGCZGJ", Form::N2, "ZYGCZG"}, {"ZCXTZHJ", Form::N2},
        {"JMSH", Form::Text}, {"YPXLH", Form::Text}, {"CPU", Form::Text}, {"MAC", Form::Text},
        {"RJTGS", Form::Text}, {"RJMC", Form::Text}, {"RJBB", Form::Text},
    };
    return rules;
}

static const AttrRules& bidInfoRules()
{
    // ZBZXR is the attribute's name in a bid, but its value comes from the row's ZJZXR column, the
    // same one the other two blocks use directly.
    static const AttrRules rules = {
        {"ZBR", Form::Text}, {"ZBZXR", Form::Text, "ZJZXR"}, {"ZBFDDB", Form::Text},
        {"ZJZXFDDB", Form::Text}, {"BZR", Form::Text}, {"BZRQ", Form::Date}, {"FHR", Form::Text},
        {"FHRQ", Form::Date}, {"TBR", Form::Text}, {"TBZJ", Form::N2}, {"XMJL", Form::Text},
        {"GQ", Form::Integer}, {"TBBZJ", Form::N2}, {"ZLCN", Form::Text}, {"DBLX", Form::Integer},
        {"FBFXHJ", Form::N2}, {"CSXMHJ", Form::N2}, {"QTXMHJ", Form::N2}, {"GF", Form::N2},
        {"SJ", Form::N2}, {"AQWMSGF", Form::N2}, {"ZLJE", Form::N2}, {"ZGJ", Form::N2},
        {"ZYGCZG", Form::N2}, {"ZCXTZHJ", Form::N2}, {"JMSH", Form::Text}, {"YPXLH", Form::Text},
        {"CPU", Form::Text}, {"MAC", Form::Text}, {"RJTGS", Form::Text}, {"RJMC", Form::Text},
        {"RJBB", Form::Text},
    };
    return rules;
}

xmlbind::IXMLNode fillInfoBlock(const IXMLZT_BDXX& root, const CostRow& supplement, PackageWriterKind writer)
{
    switch (writer) {
    case PackageWriterKind::TenderList: {
        auto block = root->ZT_ZBXX();
        applyRules(*block, supplement, tenderInfoRules());
        return block;
    }
    case PackageWriterKind::BidList: {
        auto block = root->ZT_TBXX();
        applyRules(*block, supplement, bidInfoRules());
        return block;
    }
    case PackageWriterKind::ControlPrice:
    case PackageWriterKind::WorkbenchSave: break;
    }
    // Reached by control-price and workbench writers, matching the code 3 of infoBlockKind.
    auto block = root->ZT_KZJXX();
    applyRules(*block, supplement, controlPriceInfoRules());
    return block;
}

IXMLZT_FJXX addAdditionalInfo(const IXMLZT_BDXX& root, const CostRow& supplement)
{
    static const AttrRules rules = {{"MC", Form::Text}, {"NR", Form::Text}};
    IXMLZT_FJXX item = root->ZT_BDFJXX()->Add();
    appendRules(*item, supplement, rules);
    return item;
}

IXMLZT_PSQDCS addReviewItem(const IXMLZT_BDXX& root, const CostRow& billRow)
{
    // Quantities and prices go over in text form here, not as two-decimal amounts like the project
    // totals; LY is the one integer.
    static const AttrRules rules = {
        {"XMBM", Form::Text}, {"XMMC", Form::Text}, {"XMTZ", Form::Text}, {"JLDW", Form::Text},
        {"GCSL", Form::Text}, {"ZGXJ", Form::Text}, {"CBJ", Form::Text}, {"QDZHDJ", Form::Text},
        {"SSDWGC", Form::Text}, {"LY", Form::Integer},
    };
    IXMLZT_PSQDCS item = root->ZT_PSQDCSB()->Add();
    appendRules(*item, billRow, rules);
    return item;
}

IXMLZT_PSCLSB addReviewMaterial(const IXMLZT_BDXX& root, const CostRow& summaryRow)
{
    static const AttrRules rules = {
        {"XH", Form::Text}, {"CJMC", Form::Text}, {"GG", Form::Text}, {"DW", Form::Text},
        {"HL", Form::Text}, {"YSJ", Form::Text}, {"SCJ", Form::Text}, {"HJ", Form::Text},
        {"CD", Form::Text}, {"CJ", Form::Text}, {"CJLB", Form::Integer}, {"GLRCJBH", Form::Text},
        {"BZ", Form::Text},
    };
    IXMLZT_PSCLSB item = root->ZT_PSCLSBB()->Add();
    appendRules(*item, summaryRow, rules);
    return item;
}

IXMLZT_XMXX addSingleProject(const IXMLZT_BDXX& root, const CostRow& project, PackageWriterKind writer,
                             const GuidSource& newGuid)
{
    // The rules are split in two because XMMC stands between the keys and the amounts and needs
    // special treatment before it is written.
    static const AttrRules key = {{"XH", Form::Integer}, {"XMID", Form::Integer}};
    static const AttrRules amounts = {
        {"XMZJ", Form::N2}, {"FBFXHJ", Form::N2}, {"QTXMCSHJ", Form::N2}, {"QTXMHJ", Form::N2},
        {"GF", Form::N2}, {"SJ", Form::N2}, {"AQWMSGF", Form::N2}, {"ZGJ", Form::N2},
    };
    IXMLZT_XMXX item = root->ZT_XMXX()->Add();
    // A bid list gives each project a fresh GUID. The caller must read it from the returned
    // element if other documents are to refer to it, as it is not stored in the row.
    appendAttr(*item, "GUID", writer == PackageWriterKind::BidList ? nextGuid(newGuid)
                                                                   : textForm(project.value(QStringLiteral("GUID"))));
    // Reads the GUID off the root, so fillSectionRoot has to run first or the link is made without
    // the section's GUID.
    appendAttr(*item, "BDXXID", root->GUID());
    appendRules(*item, project, key);
    // The holder of the units directly under the section goes as the file
    // had it, without a name: its label is the workbench's, not a project's.
    QString name = textForm(project.value(QStringLiteral("XMMC")));
    // toLongLong turns a null XMID into 0, which equals kSectionUnitsXmid, so the null test keeps
    // a row without a number from being taken for the holder. The label is compared too: a row
    // with XMID 0 but another name keeps that name.
    if (project.value(QStringLiteral("XMID")).toLongLong() == kSectionUnitsXmid
        && !project.value(QStringLiteral("XMID")).isNull() && name == sectionUnitsLabel())
        name.clear();
    appendAttr(*item, "XMMC", name);
    appendRules(*item, project, amounts);
    return item;
}

IXMLZT_BDXX newProjectTreeModel(const CostRow& section, const std::vector<CostRow>& projects)
{
    IXMLZT_BDXX root = NewZT_BDXX();
    // The root's ID must be set before the loop, which copies it into every project's BDXXID. The
    // packaged document links by GUID instead.
    applyRules(*root, section, {{"ID", Form::Text}, {"BDMC", Form::Text}, {"ZBR", Form::Text}});
    for (const CostRow& project : projects) {
        IXMLZT_XMXX item = root->ZT_XMXX()->Add();
        item->setBDXXID(root->ID());
        applyRules(*item, project,
                   {{"XH", Form::Text}, {"XMID", Form::Text}, {"XMMC", Form::Text}, {"XMZJ", Form::Text},
                    {"ZBDW", Form::Text}, {"ZBSL", Form::Text}, {"BZ", Form::Text}});
    }
    return root;
}

} // namespace cost
