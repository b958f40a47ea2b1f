/*
 * Turns database rows into the XML of one unit project: a root element, then rows and their
 * content lines appended beneath it. Rule tables pair attribute names with a form, and their order
 * is the order in which attributes are handed to the element; PackageWriterKind picks the form
 * where kinds of file differ. newUnitProject comes first, because the row functions read the
 * unit's GUID back from the root. A bill row must likewise be filled before its content lines,
 * which copy their link values from it. No state is kept between calls beyond constant tables.
 */
#include "cost/model/UnitProjectDocument.h"

namespace cost {

using namespace ZT_GCLQD;

// The 43 totals of the root, from QDRGF to AQWMFHJ in table order.
static const char* const kUnitTotals[] = {
    "QDRGF", "QDCLF", "QDJXF", "QDGLF", "QDLR", "QDGF", "QDSJ", "FBFXQD", "CSXMQD", "JSCSHJ",
    "ZZCSHJ", "QTXMQD", "JGCLF", "ZHGR", "DEGR", "FXGR", "RGCJ", "CLCJ", "JXCJ", "DEZJF",
    "DERGF", "DECLF", "DEJXF", "DEGLF", "DELR", "CSRGF", "CSCLF", "CSJXF", "CSGLF", "CSLR",
    "CSZHGR", "CSDEGR", "CSFXGR", "SPHNTL", "BSHNTL", "WJJC", "SBF", "ZLJEHJ", "CLZGJHJ",
    "ZYZGJHJ", "JRGHJ", "ZCBFWFHJ", "AQWMFHJ",
};
// Catches a total dropped or added by accident, though not a misspelt name or a changed order.
static_assert(sizeof kUnitTotals / sizeof kUnitTotals[0] == 43);

// Builds the root's rules in order: 9 common ones, 8 more for the control kinds, then the 43
// totals and 7 spares, giving 67 for the control kinds and 59 otherwise. The list depends on the
// writer, so it is built afresh on each call.
static AttrRules unitRootRules(PackageWriterKind writer)
{
    // WorkbenchSave shares the ControlPrice layout here, so a change to one changes both.
    const bool control = writer == PackageWriterKind::ControlPrice || writer == PackageWriterKind::WorkbenchSave;
    const bool tender = writer == PackageWriterKind::TenderList;
    AttrRules rules = {
        {"XH", Form::Text}, {"XMID", Form::Integer}, {"ZYID", Form::Integer}, {"ZYMC", Form::Text},
        {"ZYDM", Form::Text}, {"JMSH", Form::Text}, {"YPXLH", Form::Text}, {"CPU", Form::Text},
        {"MAC", Form::Text},
    };
    // These attributes sit between MAC and the totals, so they must be inserted before the totals
    // are pushed. For the other kinds they are left out of the rules altogether.
    if (control) {
        rules.insert(rules.end(), {
            {"BZSM", Form::Text}, {"ZYZJ", Form::N5}, {"ZBDW", Form::Text}, {"ZBSL", Form::N5},
            {"JJZB", Form::N5}, {"DEMC", Form::Text}, {"QFLB", Form::Text}, {"QDJSGZ", Form::Text},
        });
    }
    // One form serves all 43 totals, so a single total cannot differ without leaving the loop.
    const Form totals = control ? Form::N5 : tender ? Form::Zero : Form::N2;
    for (const char* total : kUnitTotals) rules.push_back({total, totals});
    rules.push_back({"BZ1", Form::Integer});
    // Follows the totals for the control and tender kinds, but falls back to N6 where they fall
    // back to N2.
    rules.push_back({"BZ2", control ? Form::N5 : tender ? Form::Zero : Form::N6});
    for (const char* spare : {"BZ3", "BZ4", "BZ5", "BZ6", "BZ7"}) rules.push_back({spare, Form::Text});
    return rules;
}

// The GUID set here becomes the DWGCID of rows added later, so the returned root is ready for the
// add functions. The dxgcid argument comes from the caller, not from the unit's row.
IXMLZT_ZYXX newUnitProject(const CostRow& unit, PackageWriterKind writer, const QString& dxgcid)
{
    IXMLZT_ZYXX root = NewZT_ZYXX();
    appendAttr(*root, "GUID", textForm(unit.value(QStringLiteral("GUID"))));
    appendAttr(*root, "BXH", QString());
    appendAttr(*root, "BMGYSXH", QString());
    appendAttr(*root, "WJLX", fileKindCode(writer));
    appendAttr(*root, "DXGCID", dxgcid);
    appendRules(*root, unit, unitRootRules(writer));
    return root;
}

// Shared by addBillRow and appendBillRow, so both routes give a row the same attributes in the
// same order. The rules are split in two because DWGCID comes from the unit and not from the row,
// yet has to stand after FJD.
static void fillBillRow(pugi::xml_node item, const QString& unitGuid, const CostRow& row)
{
    // Element table order, with FGUID and FJD directly after GUID; DWGCID
    // is the root's and QDQTF is never written.
    static const AttrRules head = {{"GUID", Form::Text}, {"FGUID", Form::Text}, {"FJD", Form::Text}};
    static const AttrRules rest = {
        {"ZMID", Form::Integer}, {"ZYID", Form::Integer}, {"XH", Form::Text}, {"SJLB", Form::Integer},
        {"XMBM", Form::Text}, {"DEBH", Form::Text}, {"XMMC", Form::Text}, {"XMTZ", Form::Text},
        {"JLDW", Form::Text}, {"GCSL", Form::N6}, {"JSGZ", Form::Text}, {"QDZHDJ", Form::N2},
        {"DEZHDJ", Form::N2}, {"HJ", Form::N2}, {"QDRGF", Form::N2}, {"QDCLF", Form::N2},
        {"QDJXF", Form::N2}, {"QDGLF", Form::N2}, {"QDLR", Form::N2}, {"DERGF", Form::N2},
        {"DECLF", Form::N2}, {"DEJXF", Form::N2}, {"DEGLF", Form::N2}, {"DELR", Form::N2},
        {"RGC", Form::N2}, {"CLC", Form::N2}, {"JXC", Form::N2}, {"ZHGR", Form::N2},
        {"WJJC", Form::N2}, {"SBF", Form::N2}, {"HSS", Form::Text}, {"BZ", Form::Text},
        {"ZGJ", Form::N2}, {"SFCZ", Form::Zero}, {"BZ1", Form::Integer}, {"BZ2", Form::N6},
        {"BZ3", Form::Text}, {"BZ4", Form::Text}, {"BZ5", Form::Text}, {"BZ6", Form::Text},
        {"BZ7", Form::Text}, {"ZCFDJ", Form::N2}, {"HL", Form::N2}, {"RGFHJ", Form::N2},
        {"CLFHJ", Form::N2}, {"JXFHJ", Form::N2}, {"GLFHJ", Form::N2}, {"LRHJ", Form::N2},
        {"FXFDJ", Form::N2}, {"FXFHJ", Form::N2}, {"CBJ", Form::N2}, {"SSDWGC", Form::Text},
        {"LY", Form::Integer}, {"ZGXJ", Form::N2},
    };
    appendRules(item, row, head);
    appendAttr(item, "DWGCID", unitGuid);
    appendRules(item, row, rest);
}

IXMLZT_FBFXQD addBillRow(const IXMLZT_ZYXX& root, const CostRow& row)
{
    IXMLZT_FBFXQD item = root->ZT_FBFXQD()->Add();
    fillBillRow(item->dom(), root->GUID(), row);
    return item;
}

// Works on a bare node for callers without the typed root, so the unit's GUID has to be passed in;
// it should equal the root's GUID, as addBillRow ensures by reading it there.
pugi::xml_node appendBillRow(pugi::xml_node unit, const QString& unitGuid, const CostRow& row)
{
    pugi::xml_node item = unit.append_child("ZT_FBFXQD");
    fillBillRow(item, unitGuid, row);
    return item;
}

bool billRowHasContent(const IXMLZT_FBFXQD& row)
{
    return billRowHasContent(row->dom());
}

// Reads SJLB from the finished element, so the row must be filled first. The comparison is on
// exact text: "2" and "4" pass, while a missing attribute reads as empty and gives false.
bool billRowHasContent(pugi::xml_node row)
{
    const std::string_view kind = row.attribute("SJLB").value();
    return kind == "2" || kind == "4";
}

// Ties a content line to its bill row by copying GUID and ZMID from the parent element, not from
// the line's own database row. If the parent has not been filled yet, pugixml returns empty text
// for both and the link is lost. Three short rule tables leave gaps where the copied values go.
static void fillContentLine(pugi::xml_node hlb, pugi::xml_node item, const CostRow& line)
{
    static const AttrRules first = {{"GUID", Form::Text}};
    static const AttrRules middle = {{"HLID", Form::Integer}};
    static const AttrRules last = {{"XH", Form::Integer}, {"CJBH", Form::Text}, {"HL", Form::N6}};
    appendRules(hlb, line, first);
    // The item's values as written (the same bytes).
    hlb.append_attribute("FBFXQDID").set_value(item.attribute("GUID").value());
    appendRules(hlb, line, middle);
    hlb.append_attribute("ZMID").set_value(item.attribute("ZMID").value());
    appendRules(hlb, line, last);
}

IXMLZT_HLB addContentLine(const IXMLZT_FBFXQD& item, const CostRow& line)
{
    IXMLZT_HLB hlb = item->Add();
    fillContentLine(hlb->dom(), item->dom(), line);
    return hlb;
}

// Untyped counterpart of addContentLine; the item must already carry its GUID and ZMID.
void appendContentLine(pugi::xml_node item, const CostRow& line)
{
    fillContentLine(item.append_child("ZT_HLB"), item, line);
}

// Takes no writer, so its forms are the same for every kind of file and the table can be static.
IXMLZT_CJHZB addSummaryRow(const IXMLZT_ZYXX& root, const CostRow& row)
{
    static const AttrRules rest = {
        {"ID", Form::Integer}, {"ZYID", Form::Integer}, {"XH", Form::Text}, {"CJBH", Form::Text},
        {"CJMC", Form::Text}, {"GG", Form::Text}, {"HL", Form::N6}, {"DW", Form::Text},
        {"YSJ", Form::N2}, {"SCJ", Form::N2}, {"CJLB", Form::Integer}, {"PBLB", Form::Text},
        {"SPLB", Form::Flag}, {"JGBJ", Form::Flag}, {"BZ", Form::Text}, {"ZGBJ", Form::Flag},
        {"ZYCL", Form::Flag}, {"SFCZ", Form::Zero}, {"BZ1", Form::Integer}, {"BZ2", Form::N6},
        {"BZ3", Form::Text}, {"BZ4", Form::Text}, {"BZ5", Form::Text}, {"BZ6", Form::Text},
        {"BZ7", Form::Text}, {"HJ", Form::N2}, {"CD", Form::Text}, {"CJ", Form::Text},
        {"JHFS", Form::Text}, {"SDDD", Form::Text}, {"GLRCJBH", Form::Text}, {"PP", Form::Text},
        {"ZLDJ", Form::Text}, {"PSCL", Form::Integer},
    };
    IXMLZT_CJHZB item = root->ZT_CJHZB()->Add();
    appendAttr(*item, "GUID", textForm(row.value(QStringLiteral("GUID"))));
    appendAttr(*item, "DWGCID", root->GUID());
    appendRules(*item, row, rest);
    return item;
}

// Unlike the other rows, this one takes its GUID from newGuid and not from the database row, so
// its identity is whatever that source yields.
IXMLZT_QTXMQD addOtherItem(const IXMLZT_ZYXX& root, const CostRow& row, PackageWriterKind writer,
                           const GuidSource& newGuid)
{
    // For a tender list the amounts SL, ZHDJ, HJ and BZ2 take Form::Zero instead of N5, and BZ1
    // takes it instead of Integer.
    const Form amount = writer == PackageWriterKind::TenderList ? Form::Zero : Form::N5;
    const Form spare = writer == PackageWriterKind::TenderList ? Form::Zero : Form::Integer;
    const AttrRules rest = {
        {"ID", Form::Integer}, {"ZYID", Form::Integer}, {"FYLB", Form::Integer}, {"XH", Form::Integer},
        {"XMMC", Form::Text}, {"JLDW", Form::Text}, {"JSS", Form::Text}, {"SL", amount},
        {"ZHDJ", amount}, {"HJ", amount}, {"BJ", Form::Integer}, {"BZ1", spare}, {"BZ2", amount},
        {"BZ3", Form::Text}, {"BZ4", Form::Text}, {"BZ5", Form::Text}, {"BZ6", Form::Text},
        {"BZ7", Form::Text},
    };
    IXMLZT_QTXMQD item = root->ZT_QTXMQD()->Add();
    appendAttr(*item, "GUID", nextGuid(newGuid));
    appendAttr(*item, "DWGCID", root->GUID());
    appendRules(*item, row, rest);
    return item;
}

IXMLZT_ZYFYB addFeeSummaryRow(const IXMLZT_ZYXX& root, const CostRow& row, PackageWriterKind writer)
{
    // Not static, since the form of BZ2 depends on the writer; a static table would keep the form
    // of the first call. BidList uses N5 here, whereas the root gives that kind N6.
    const AttrRules rest = {
        {"ID", Form::Integer}, {"XH", Form::Text}, {"ZYID", Form::Integer}, {"FYLB", Form::Text},
        {"FYBM", Form::Text}, {"FYMC", Form::Text}, {"JFJS", Form::Text}, {"JFXS", Form::N4},
        {"JE", Form::N2}, {"ZMID", Form::Integer}, {"BZ", Form::Text}, {"BZ1", Form::Integer},
        {"BZ2", writer == PackageWriterKind::BidList ? Form::N5 : Form::N6},
        {"BZ3", Form::Text}, {"BZ4", Form::Text}, {"BZ5", Form::Text}, {"BZ6", Form::Text},
        {"BZ7", Form::Text}, {"JSJSJE", Form::N2}, {"CLZGJ", Form::N2},
    };
    IXMLZT_ZYFYB item = root->ZT_ZYFYB()->Add();
    appendAttr(*item, "GUID", textForm(row.value(QStringLiteral("GUID"))));
    appendAttr(*item, "DWGCID", root->GUID());
    appendRules(*item, row, rest);
    return item;
}

IXMLZT_ZYFYMXB addFeeDetailRow(const IXMLZT_ZYXX& root, const CostRow& row, PackageWriterKind writer)
{
    const bool tender = writer == PackageWriterKind::TenderList;
    AttrRules rest = {
        {"ID", Form::Integer}, {"ZYID", Form::Integer}, {"XH", Form::Text}, {"FYLB", Form::Integer},
        {"FYBM", Form::Text}, {"MC", Form::Text}, {"DW", Form::Text}, {"SL", Form::N6},
        {"DJ", Form::N5}, {"JE", Form::N2}, {"BZ", Form::Text}, {"BZ1", Form::Integer},
        {"BZ2", writer == PackageWriterKind::BidList ? Form::N5 : Form::N6},
        {"BZ3", Form::Text}, {"BZ4", Form::Text}, {"BZ5", Form::Text}, {"BZ6", Form::Text},
        {"BZ7", Form::Text},
    };
    // Pushed before the closing group so that these four land between BZ7 and NR. Only a tender
    // list has them; for other kinds they are absent from the rules.
    if (tender) {
        for (const char* a : {"TZFL", "TZJE", "TZFL2", "FL2"}) rest.push_back({a, Form::Zero});
    }
    rest.insert(rest.end(), {
        {"NR", Form::Text}, {"LB", Form::Integer}, {"JS", Form::Text}, {"Z_SJLB", Form::Integer},
        {"FJD", Form::Text}, {"FGUID", Form::Text}, {"BJRHJBZ", Form::Flag},
    });
    IXMLZT_ZYFYMXB item = root->ZT_ZYFYMXB()->Add();
    appendAttr(*item, "GUID", textForm(row.value(QStringLiteral("GUID"))));
    appendAttr(*item, "DWGCID", root->GUID());
    appendRules(*item, row, rest);
    return item;
}

// Maps a detail row to the number it sorts under. FYLB 25 becomes 21, and 336 is split by lb: lb 2
// gives 332, while lb 0 or 4 leaves 336. Other values pass through, so a row whose FYLB is already
// 332 shares that number.
int feeDetailSortKind(int fylb, int lb)
{
    if (fylb == 25) return 21;
    if (fylb == 336 && lb >= 1 && lb <= 3) return 330 + lb;
    return fylb;
}

// Drops rows of FYLB 331 to 333 whose FYBM is empty or only blanks. The test uses the stored FYLB,
// not the result of feeDetailSortKind, so a 336 row that sorts as 332 is written even without a
// code.
bool feeDetailRowIsWritten(const CostRow& row)
{
    // Text that does not convert gives 0, which lies outside the range, so such a row is kept.
    const int kind = integerForm(row.value(QStringLiteral("FYLB")), "FYLB").toInt();
    if (kind < 331 || kind > 333) return true;
    return !textForm(row.value(QStringLiteral("FYBM"))).trimmed().isEmpty();
}

} // namespace cost
