/*
 * Imports a standard exchange document into the project database. StandardImport::run copies and
 * checks the file, then walkSection hands its elements one by one to a Writer, which inserts them
 * into the Y_ staging tables; after the duplicate checks those rows are copied to the ZT_ tables,
 * all in one transaction. The Writer remembers the current unit, divisions, headings and item
 * between steps, so it depends on parents arriving before their children. restoreKeptCodes runs
 * the same Writer against temporary tables to recover the original text of codes in an already
 * imported project.
 */
#include "cost/model/StandardImport.h"
#include "common/ErrorText.h"

#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/RowBinder.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"
#include "cost/model/ExchangeWalk.h"
#include "cost/model/SectionUnits.h"
#include "model/XmlText.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <typeinfo>
#include <unordered_map>

namespace cost::exchange {

namespace {

const QString kHint = QStringLiteral("提示");

// A refusal inside the transaction: rolled back, then its message shown.
struct ImportStop {
    QString message;
    // Empty for the unit number failure and the duplicate-name refusals; the missing section name
    // uses kHint.
    QString caption;
};

} // namespace

// ---------------------------------------------------------------- progress

void ImportProgress::start()
{
    stage = 0;
    stageText = counter(0, kStages);
    unitMaximum = unitPosition = 0;
    unitText.clear();
    line1 = QStringLiteral("正在导入数据，请稍等...");
    line2 = QStringLiteral(" ");
    show();
}

void ImportProgress::setStage(int k, bool rewriteText)
{
    stage = k;
    // Without rewriteText the bar moves on while the counter beside it keeps its earlier text.
    if (rewriteText)
        stageText = counter(k, kStages);
    pump();
}

void ImportProgress::setUnits(int n)
{
    unitMaximum = n;
    unitPosition = 0;
    unitText = counter(0, n);
    pump();
}

void ImportProgress::unitDone(int position)
{
    unitPosition = position;
    pump();
}

void ImportProgress::publish()
{
    bar1 = {true, kStages, stage, stageText};
    // Set up only once a single project's units are known.
    if (unitMaximum > 0)
        bar2 = {true, unitMaximum, unitPosition, unitText};
    else
        bar2.maximum = -1;
}

QString readableTypeName(const std::exception& e)
{
    return common::failureClassText(e);
}

namespace {

// The single project that holds the units standing directly under the
// section has no element of its own, so no name and no totals: the tree, the
// reports' section summary and the section-total check would leave its
// units out. It is named, and its totals are its units' fee summary sums.
void nameUnitsUnderSection(sqlite::Connection& db)
{
    // Builds a subquery that adds up one fee category over the units with XMID 0. Null amounts
    // count as 0, but when no row matches at all the SQL sum is null, and so is the total stored
    // from it.
    const auto sum = [](const char* fylb) {
        return QStringLiteral("(SELECT round(sum(ifnull(F.JE,0)),5) FROM Y_ZYFYB F, Y_ZYXX U WHERE F.ZYID=U.ZYID"
                              " AND U.XMID=0 AND trim(F.FYLB)='%1')")
            .arg(QLatin1String(fylb));
    };
    // Matches only the nameless holder row, so it changes nothing when the section has no units of
    // its own. It must run before the duplicate-name check and the copy to ZT_XMXX: a real project
    // that carries the same label is then caught as a duplicate.
    db.execute(QStringLiteral("UPDATE Y_XMXX SET XMMC=?, XMZJ=%1, FBFXHJ=%2, QTXMCSHJ=%3, QTXMHJ=%4, GF=%5, SJ=%6,"
                              " AQWMSGF=%7 WHERE XMID=0 AND ifnull(XMMC,'')=''")
                   .arg(sum("7"), sum("1"), sum("2"), sum("3"), sum("4"), sum("6"), sum("2.1")),
               QVariantList{sectionUnitsLabel()});
}

} // namespace

// ---------------------------------------------------------------- the walk

namespace {

using Row = sqlite::RowBinder;

// The statements of every row kind, prepared once per import.
struct Statements {
    // Values are streamed in by position, also where the SQL uses named parameters. The order of
    // the << operands in the Writer must therefore follow the column list here, and a column added
    // in one place needs its value at the same position in the other. Many statements share a
    // table and fill different columns of it; columns not listed are left to the table's defaults.
    explicit Statements(sqlite::Connection& db)
        : header(db.prepare(QStringLiteral(
            "INSERT INTO Y_BDXX( GUID, BBH, RJBB, XMBH, BDMC, ZBR, WJLX, JSMS)  values("
            "                      :GUID,:BBH,:RJBB,:XMBH,:BDMC,:ZBR,:WJLX,:JSMS)"))),
          tenderInfo(db.prepare(QStringLiteral(
              "INSERT INTO Y_BDXX_BCB( GUID, WJLX, ZBR, ZJZXR, ZBFDDB, ZJZXFDDB, BZR, BZRQ, FHR, FHRQ, RJTGS, RJMC, "
              "RJBB)   VALUES (             :GUID,:WJLX,:ZBR,:ZJZXR,:ZBFDDB,:ZJZXFDDB,:BZR,:BZRQ,:FHR,:FHRQ,:RJTGS,"
              ":RJMC,:RJBB) "))),
          controlInfo(db.prepare(QStringLiteral(
              "INSERT INTO Y_BDXX_BCB( GUID, WJLX, ZBR, ZJZXR, ZBFDDB, ZJZXFDDB, BZR, BZRQ, FHR, FHRQ, KZJZJ, FBFXHJ, "
              "CSXMHJ, QTXMHJ, GF, SJ, AQWMSGF, ZLJE, ZGJ, ZYGCZG, ZCXTZHJ, JMSH, YPXLH, CPU, MAC, RJTGS, RJMC, RJBB)"
              "   VALUES (             :GUID,:WJLX,:ZBR,:ZJZXR,:ZBFDDB,:ZJZXFDDB,:BZR,:BZRQ,:FHR,:FHRQ,:KZJZJ,"
              ":FBFXHJ,:CSXMHJ,:QTXMHJ,:GF,:SJ,:AQWMSGF,:ZLJE,:ZGJ,:ZYGCZG,:ZCXTZHJ,:JMSH,:YPXLH,:CPU,:MAC,:RJTGS,"
              ":RJMC,:RJBB) "))),
          bidInfo(db.prepare(QStringLiteral(
              "INSERT INTO Y_BDXX_BCB( GUID, WJLX, ZBR, ZJZXR, ZBFDDB, ZJZXFDDB, BZR, BZRQ, FHR, FHRQ, TBR, TBZJ, "
              "XMJL, GQ, TBBZJ, ZLCN, DBLX, FBFXHJ, CSXMHJ, QTXMHJ, GF, SJ, AQWMSGF, ZLJE, ZGJ, ZYGCZG, ZCXTZHJ, JMSH, "
              "YPXLH, CPU, MAC, RJTGS, RJMC, RJBB)   VALUES (             :GUID,:WJLX,:ZBR,:ZJZXR,:ZBFDDB,"
              ":ZJZXFDDB,:BZR,:BZRQ,:FHR,:FHRQ,:TBR,:TBZJ,:XMJL,:GQ,:TBBZJ,:ZLCN,:DBLX,:FBFXHJ,:CSXMHJ,:QTXMHJ,:GF,"
              ":SJ,:AQWMSGF,:ZLJE,:ZGJ,:ZYGCZG,:ZCXTZHJ,:JMSH,:YPXLH,:CPU,:MAC,:RJTGS,:RJMC,:RJBB) "))),
          additional(db.prepare(QStringLiteral(
              "INSERT INTO Y_BDXX_BCB(GUID, WJLX, SXH, MC, NR) VALUES (:GUID,:WJLX,:SXH,:MC,:NR)"))),
          single(db.prepare(QStringLiteral(
              "INSERT INTO Y_XMXX( GUID, XMID, XH, XMMC, XMZJ, FBFXHJ, QTXMCSHJ, QTXMHJ, GF, SJ, AQWMSGF, ZGJ)  VALUES"
              "                (:GUID,:XMID,:XH,:XMMC,:XMZJ,:FBFXHJ,:QTXMCSHJ,:QTXMHJ,:GF,:SJ,:AQWMSGF,:ZGJ)"))),
          unnamedSingle(db.prepare(QStringLiteral(
              "INSERT INTO Y_XMXX( GUID, XMID, XH)  VALUES           (:GUID,:XMID,:XH) "))),
          unitNumber(db.prepare(QStringLiteral("SELECT Max(ZYID) AS ZYID FROM Y_ZYXX"))),
          unit(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYXX( GUID, SXH, XMID, ZYID, XH, ZYMC, ZYDM, JMSH, YPXLH, CPU, MAC)  VALUES"
              "                (:GUID,:SXH,:XMID,:ZYID,:XH,:ZYMC,:ZYDM,:JMSH,:YPXLH,:CPU,:MAC)"))),
          fee(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYB( GUID, ZYID, SXH, XH, FYBM, FYMC, JFJS, JSJSJE, JFXS, JE, FYLB, CLZGJ)   VALUES"
              "           (:GUID,:ZYID,:SXH,:XH,:FYBM,:FYMC,:JFJS,:JSJSJE,:JFXS,:JE,:FYLB,:CLZGJ)"))),
          division(db.prepare(QStringLiteral(
              "INSERT INTO Y_FBFXQD (GUID, FGUID, FJD, ZYID, SXH, XH, XMMC, SJLB) VALUES (?,?,?,?,?,?,?,?)"))),
          billItem(db.prepare(QStringLiteral(
              "INSERT INTO Y_FBFXQD (GUID, FGUID, FJD, ZYID, SXH, SJLB, XMBM, XMMC, XMTZ, JLDW, GCSL, QDZHDJ, HJ, "
              "QDRGF, QDCLF, QDJXF, QDGLF, QDLR, FXFDJ, ZCFDJ, SBF, ZGJ) "
              "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))),
          norm(db.prepare(QStringLiteral(
              "INSERT INTO Y_FBFXQD (GUID, FGUID, FJD, ZYID, SXH, SJLB, DEBH, XMMC, JLDW, GCSL, HL, DEZHDJ, HJ, "
              "DERGF, RGFHJ, DECLF, CLFHJ, DEJXF, JXFHJ, DEGLF, GLFHJ, DELR, LRHJ, FXFDJ, FXFHJ, ZCFDJ, SBF, ZGJ) "
              "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))),
          content(db.prepare(QStringLiteral("INSERT INTO Y_HLB (GUID, FGUID, XH, CJBH, HL) VALUES (?,?,?,?,?)"))),
          measureHeading(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYMXB (GUID, FGUID, FJD, ZYID, SXH, XH, MC, LB, FYLB) VALUES (?,?,?,?,?,?,?,?,?)"))),
          organisational(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYMXB (GUID, FGUID, FJD, ZYID, SXH, LB, FYLB, XH, MC, DW, JS, SL, DJ, JE) "
              "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))),
          otherListed(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYMXB (GUID, ZYID, SXH, FYBM, FYLB, XH, MC, JE, BJRHJBZ, BZ) "
              "VALUES (?,?,?,?,?,?,?,?,?,?)"))),
          provisional(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYMXB (GUID, ZYID, SXH, FYLB, XH, MC, DW, JE, BZ) VALUES (?,?,?,?,?,?,?,?,?)"))),
          specialist(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYMXB (GUID, ZYID, SXH, FYLB, XH, MC, NR, JE, BZ) VALUES (?,?,?,?,?,?,?,?,?)"))),
          dayWorkHeading(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYMXB (GUID, ZYID, SXH, FYLB, XH, MC, LB, JE) VALUES (?,?,?,?,?,?,?,?)"))),
          dayWorkItem(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYMXB (GUID, FGUID, ZYID, SXH, FYLB, XH, FYBM, MC, DW, SL, DJ, JE, LB, BZ) "
              "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))),
          service(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYMXB (GUID, ZYID, SXH, FYLB, XH, MC, NR, SL, DJ, JE, BZ) "
              "VALUES (?,?,?,?,?,?,?,?,?,?,?)"))),
          estimate(db.prepare(QStringLiteral(
              "INSERT INTO Y_CJHZB (GUID, ZYID, SXH, XH, CJBH, CJMC, GG, DW, HL, SCJ, HJ, CD, CJ, PP, ZLDJ, GLRCJBH, "
              "BZ, ZGBJ, JGBJ, ZYCL, PSCL, BZ1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))),
          supplied(db.prepare(QStringLiteral(
              "INSERT INTO Y_CJHZB (GUID, ZYID, SXH, CJBH, CJMC, GG, DW, HL, SCJ, HJ, JHFS, SDDD, GLRCJBH, BZ, ZGBJ, "
              "JGBJ, ZYCL, PSCL, BZ1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))),
          resource(db.prepare(QStringLiteral(
              "INSERT INTO Y_CJHZB (GUID, ZYID, SXH, XH, CJBH, CJMC, GG, DW, HL, SCJ, HJ, CJLB, CD, CJ, BZ, ZGBJ, "
              "JGBJ, ZYCL, PSCL, BZ1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))),
          reviewItem(db.prepare(QStringLiteral(
              "INSERT INTO Y_FBFXQD ( GUID, SXH, SJLB, XMBM, XMMC, XMTZ, JLDW, GCSL, ZGXJ, CBJ, QDZHDJ, SSDWGC, LY)"
              "   VALUES             (:GUID,:SXH,:SJLB,:XMBM,:XMMC,:XMTZ,:JLDW,:GCSL,:ZGXJ,:CBJ,:QDZHDJ,:SSDWGC,"
              ":LY) "))),
          reviewMaterial(db.prepare(QStringLiteral(
              "INSERT INTO Y_CJHZB ( GUID, SXH, XH, CJMC, GG, DW, HL, YSJ, SCJ, HJ, CD, CJ, CJLB, GLRCJBH, BZ, ZGBJ, "
              "JGBJ, ZYCL, PSCL, BZ1)   VALUES            (:GUID,:SXH,:XH,:CJMC,:GG,:DW,:HL,:YSJ,:SCJ,:HJ,:CD,"
              ":CJ,:CJLB,:GLRCJBH,:BZ,:ZGBJ,:JGBJ,:ZYCL,:PSCL,:BZ1) ")))
    {
    }

    // Members are initialised in the order of this declaration, whatever order the constructor
    // lists, so keep the two the same.
    sqlite::Statement header, tenderInfo, controlInfo, bidInfo, additional, single, unnamedSingle, unitNumber,
        unit, fee, division, billItem, norm, content, measureHeading, organisational, otherListed, provisional,
        specialist, dayWorkHeading, dayWorkItem, service, estimate, supplied, resource, reviewItem, reviewMaterial;
};

// The walk's rows: every step of the reading order becomes its row. One
// writer serves units under a single project and units under 标段 alike.
class Writer {
public:
    // The clock and the progress object are held by reference and must outlive the writer.
    // Preparing the statements needs the Y_ tables to exist already.
    Writer(sqlite::Connection& db, ImportProgress& progress, const Clock& now)
        : m_st(db), m_progress(progress), m_now(now)
    {
    }

    void visit(const ReadStep& s);
    // After the walk: the remaining stages up to 6.
    void finish() { enterPhase(kEnd); }

private:
    // The order is significant: enterPhase counts through these values and derives the stage
    // number from them, so kSection completes stage 2 and kReviewMaterials stage 6.
    enum Phase { kSection, kProjects, kDirectUnits, kReviewList, kReviewMaterials, kEnd };

    // Texts, Decimals (one rule everywhere: converted, 0 when no number)
    // and dates of the element in hand.
    static QString text(pugi::xml_node e, const char* name) { return QString::fromUtf8(e.attribute(name).value()); }
    static double number(pugi::xml_node e, const char* name) { return decimalValue(text(e, name)); }
    QString date(pugi::xml_node e, const char* name) const
    {
        return dateValue(text(e, name), m_now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    static QString guid() { return velCommon::NewGuidStr(); }

    // The content of a unit has no phase of its own. Fees, divisions, norms and the like fall to
    // the default branch and are placed by whether their unit stands under a project or under the
    // section.
    static Phase phaseOf(const ReadStep& s)
    {
        switch (s.step) {
        case Step::FileType:
        case Step::Section:
        case Step::HeaderBlock:
        case Step::AdditionalItem:
            return kSection;
        case Step::ReviewItem:
            return kReviewList;
        case Step::ReviewMaterial:
            return kReviewMaterials;
        default:
            return s.unitUnderSection ? kDirectUnits : kProjects;
        }
    }

    // Expects phases in ascending order. Going from kProjects (1) to kReviewList (3) runs q over 1
    // and 2 and reports stages 3 and 4, although no direct unit was seen. A document with nothing
    // after its section still reaches stage 6 through finish(), and that is the one stage here
    // that rewrites the counter text.
    void enterPhase(Phase p)
    {
        if (p == m_phase)
            return;
        closeUnit();
        // Leaving a phase completes its stage, even a phase without rows.
        for (int q = m_phase; q < p; ++q)
            m_progress.setStage(q + 2, q + 2 == 6);
        m_phase = p;
    }

    void closeUnit()
    {
        // The unit is reported when the next unit, project or phase begins, since no step marks
        // its end. Setting m_openUnit to 0 afterwards keeps a second call from reporting it again.
        if (m_openUnit > 0)
            m_progress.unitDone(m_openUnit);
        m_openUnit = 0;
        m_unitName.reset();
    }

public:
    // Where the walk is, for a value that does not convert: the unit in
    // hand, when there is one.
    QString place() const
    {
        return m_unitName ? QStringLiteral("单位工程“%1”中").arg(*m_unitName) : QString();
    }

private:

    void section(const ReadStep& s);
    void headerBlock(const ReadStep& s);
    void singleProject(const ReadStep& s);
    void unit(const ReadStep& s);
    void billRow(const ReadStep& s, bool measure);
    void normRow(const ReadStep& s);
    void measureRow(const ReadStep& s);
    void otherRow(const ReadStep& s);
    void materialRow(const ReadStep& s);
    void reviewRow(const ReadStep& s);

    // A division's identity: its GUID and own path.
    struct Placed {
        // Goes into FGUID of the division's direct children.
        QString guid;
        // The parent's path plus this division's own GUID; children extend it.
        QString path;
        // The parent's path as stored in the row, empty for a division at the top level.
        QString fjd;
    };

    Statements m_st;
    ImportProgress& m_progress;
    const Clock& m_now;
    Phase m_phase = kSection;
    // Position of the unit whose rows are being written, 0 when none is open; this is what the
    // progress bar shows, not the ZYID.
    int m_openUnit = 0;
    std::optional<QString> m_unitName;   // none outside a unit
    // The unit in hand.
    int m_zyid = 0;
    QString m_zyidText;
    // Keyed by the address of the division's XML node, which identifies it as long as the document
    // stays loaded. Cleared at every unit.
    std::unordered_map<const void*, Placed> m_divisions;
    QString m_itemGuid;       // the bill or measure item of the next norms and contents
    // Written as FJD of the norms that follow, built by billRow.
    QString m_itemPath;
    QString m_headingGuid;    // the measure heading of the next measure items
    QString m_dayHeadingGuid;
    int m_dayPosition = 0;    // position of a day-work item in its list
    // Not reset between units, so XH in Y_HLB runs on through the whole import.
    int m_contentCounter = 0; // the run's content rows
    // The section element, set by section(); singleProject needs it to count the units directly
    // below.
    pugi::xml_node m_root;
    // The window breathes once before these loops of a unit.
    bool m_directItemsSeen = false;
    bool m_headingsSeen = false;
    bool m_suppliedSeen = false;
    bool m_resourcesSeen = false;
};

void Writer::visit(const ReadStep& s)
{
    // Comes before any row is written, so that the previous unit is closed and earlier stages are
    // reported before work of the new phase starts.
    enterPhase(phaseOf(s));
    // A step without an element yields a null node, whose attributes read as empty text. The
    // handlers called below use s.element directly and so need a real one.
    const pugi::xml_node e = s.element ? s.element->dom() : pugi::xml_node();
    switch (s.step) {
    case Step::FileType:
        return;
    case Step::Section:
        return section(s);
    case Step::HeaderBlock:
        return headerBlock(s);
    case Step::AdditionalItem: {
        Row r(m_st.additional);
        // WJLX 4 marks additional information; the header blocks in the same table use 1, 2 and 3.
        r << guid() << 4 << s.number << text(e, "名称") << text(e, "内容");
        r.run();
        return;
    }
    case Step::SingleProject:
        return singleProject(s);
    case Step::Unit:
        return unit(s);
    case Step::FeeItem: {
        Row r(m_st.fee);
        r << guid() << m_zyid << s.number << text(e, "序号") << text(e, "费用代码") << text(e, "名称")
          << text(e, "取费基数") << number(e, "计算基数金额") << number(e, "费率") << number(e, "金额")
          << text(e, "费用类别") << number(e, "材料暂估价");
        r.run();
        return;
    }
    case Step::Division: {
        // Its parent is a division already placed, or 分部分项 itself.
        const auto parent = m_divisions.find(s.holder.internal_object());
        // A holder that is not in the map means a top-level division, which gets an empty FGUID
        // and FJD.
        const Placed up = parent == m_divisions.end() ? Placed{} : parent->second;
        Placed own;
        own.guid = guid();
        own.fjd = up.path;
        // In unit 3, a top-level division A gets path "/3/A" and an empty FJD. A division B inside
        // it then gets FJD "/3/A" and path "/3/A/B".
        own.path = (up.path.isEmpty() ? QLatin1Char('/') + m_zyidText : up.path) + QLatin1Char('/') + own.guid;
        Row r(m_st.division);
        r << own.guid << up.guid << own.fjd << m_zyid << s.number << text(e, "序号") << text(e, "名称") << 1;
        r.run();
        // Recorded after the row is written, so that nested divisions and bill items can look up
        // their parent by node.
        m_divisions.emplace(e.internal_object(), own);
        return;
    }
    case Step::BillItem:
        // Pumps the progress once per unit, at the first item outside any division, and not for
        // every row.
        if (!s.insideDivision && !m_directItemsSeen) {
            m_directItemsSeen = true;
            m_progress.pump();
        }
        return billRow(s, false);
    case Step::TechnicalMeasure:
        return billRow(s, true);
    case Step::NormItem:
        return normRow(s);
    case Step::Content: {
        Row r(m_st.content);
        // Contents hang on the latest bill or measure item. A norm does not change m_itemGuid, so
        // norms and contents of one item may come in either order.
        r << guid() << m_itemGuid << ++m_contentCounter << text(e, "编号") << number(e, "含量");
        r.run();
        return;
    }
    case Step::MeasureHeading:
    case Step::OrganisationalMeasure:
        return measureRow(s);
    case Step::OtherListed:
    case Step::ProvisionalSum:
    case Step::SpecialistEstimate:
    case Step::DayWorkHeading:
    case Step::DayWorkItem:
    case Step::ServiceFee:
        return otherRow(s);
    case Step::MaterialEstimate:
    case Step::SuppliedMaterial:
    case Step::Resource:
        return materialRow(s);
    case Step::ReviewItem:
    case Step::ReviewMaterial:
        return reviewRow(s);
    }
}

void Writer::section(const ReadStep& s)
{
    const pugi::xml_node e = s.element->dom();
    m_root = e;
    // A section without a name can't be imported: the later copy to ZT_BDXX leaves out rows with
    // an empty BDMC, and the project would end up without its section row.
    if (text(e, "项目名称").isEmpty())
        throw ImportStop{QStringLiteral("导入的接口文件中的标段信息有误，不能导入！"), kHint};
    Row r(m_st.header);
    r << guid() << text(e, "标准版本号") << text(e, "标准名称") << text(e, "项目编号") << text(e, "项目名称")
      << text(e, "建设单位") << QString::number(codeValue(s.element, "文件类型"))
      << QString::number(codeValue(s.element, "计税模式"));
    r.run();
}

void Writer::headerBlock(const ReadStep& s)
{
    const pugi::xml_node e = s.element->dom();
    // Writes the ten leading columns that the three block kinds share. The consultant's attribute
    // name is a parameter because bids call it differently, while the column is ZJZXR in each
    // case.
    const auto common = [&](Row& r, int wjlx, const char* consultant) {
        r << guid() << wjlx << text(e, "招标人") << text(e, consultant) << text(e, "招标法定代表或授权人")
          << text(e, "造价咨询法定代表或授权人") << text(e, "编制人") << date(e, "编制日期") << text(e, "复核人")
          << date(e, "复核日期");
    };
    // Fills the last 17 columns, ten amounts and seven texts, which the control-price and bid
    // statements list in the same order. Changing one of those statements means changing the other
    // and this list.
    const auto totals = [&](Row& r) {
        for (const char* n : {"分部分项合计", "措施项目合计", "其他项目合计", "规费", "税金", "安全文明施工费",
                              "暂列金额", "暂估价", "专业工程暂估价", "政策性调整合计"})
            r << number(e, n);
        for (const char* n : {"加密锁号", "硬盘序列号", "CPU", "物理地址MAC", "软件提供商", "软件名称", "软件版本"})
            r << text(e, n);
    };
    // For a header block s.number is the kind of block and not a position: 1 is the tender, 3 the
    // control price, and anything else is handled as a bid with WJLX 2.
    if (s.number == 1) {
        Row r(m_st.tenderInfo);
        common(r, 1, "造价咨询人");
        r << text(e, "软件提供商") << text(e, "软件名称") << text(e, "软件版本");
        r.run();
    } else if (s.number == 3) {
        Row r(m_st.controlInfo);
        common(r, 3, "造价咨询人");
        r << number(e, "控制价总价");
        totals(r);
        r.run();
    } else {
        Row r(m_st.bidInfo);
        common(r, 2, "招标咨询人");
        r << text(e, "投标人") << number(e, "投标总价") << text(e, "项目经理") << codeValue(s.element, "工期")
          << number(e, "投标保证金") << text(e, "质量承诺") << codeValue(s.element, "担保类型");
        totals(r);
        r.run();
    }
}

void Writer::singleProject(const ReadStep& s)
{
    // The last unit of the previous project has to be reported before setUnits below puts the bar
    // back to 0.
    closeUnit();
    pugi::xml_node holder = m_root;
    if (s.unitUnderSection) {
        Row r(m_st.unnamedSingle);
        // XMID and XH are 0 and nothing else is known yet; nameUnitsUnderSection adds the name and
        // totals once the units' fees are in.
        r << guid() << 0 << 0;
        r.run();
    } else {
        const pugi::xml_node e = s.element->dom();
        Row r(m_st.single);
        r << guid() << s.project << s.project << text(e, "单项工程名称") << number(e, "金额")
          << number(e, "分部分项合计") << number(e, "措施项目合计") << number(e, "其他项目合计") << number(e, "规费")
          << number(e, "税金") << number(e, "安全文明施工费") << number(e, "暂估价");
        r.run();
        holder = e;
    }
    // Counts direct children only. For units under the section the holder is the section element
    // itself, so units inside its projects are not included.
    int n = 0;
    for (pugi::xml_node u = holder.child("单位工程"); u; u = u.next_sibling("单位工程"))
        ++n;
    // A project without units leaves the second bar as it was, as a maximum of 0 would count as
    // not set up.
    if (n > 0)
        m_progress.setUnits(n);
}

void Writer::unit(const ReadStep& s)
{
    closeUnit();
    const pugi::xml_node e = s.element->dom();
    // Set before any value is converted, so that an error in the unit's own attributes already
    // names this unit in place().
    m_unitName = text(e, "单位工程名称");
    m_st.unitNumber.reset();
    // Max over an empty table still returns one row, holding null, which gives last = 0 and the
    // first unit ZYID 1; with 1 and 2 stored the next is 3. Any other number of rows means the
    // query failed, and the import stops.
    int rows = 0;
    int last = 0;
    while (m_st.unitNumber.step()) {
        ++rows;
        last = m_st.unitNumber.isNull(0) ? 0 : int(m_st.unitNumber.integer(0));
    }
    if (rows != 1)
        throw ImportStop{QStringLiteral("取单位工程ID出错!"), QString()};
    m_zyid = last + 1;
    m_zyidText = QString::number(m_zyid);
    // Everything remembered about the previous unit is dropped here. A member added for use inside
    // a unit needs its reset in this list, or rows of the new unit could point to parents in the
    // old one.
    m_divisions.clear();
    m_itemGuid.clear();
    m_itemPath.clear();
    m_headingGuid.clear();
    m_dayHeadingGuid.clear();
    m_dayPosition = 0;
    m_directItemsSeen = false;
    m_headingsSeen = false;
    m_suppliedSeen = false;
    m_resourcesSeen = false;
    Row r(m_st.unit);
    // A unit under the section gets XMID 0, the number of the holder row written by singleProject.
    r << guid() << s.unit << (s.unitUnderSection ? 0 : s.project) << m_zyid << text(e, "单位工程编号")
      << text(e, "单位工程名称") << QString::number(codeValue(s.element, "专业")) << text(e, "加密锁号")
      << text(e, "硬盘序列号") << text(e, "CPU") << text(e, "物理地址MAC");
    r.run();
    // Set after the insert, so a unit whose row failed is not counted as open.
    m_openUnit = s.unit;
}

void Writer::billRow(const ReadStep& s, bool measure)
{
    const pugi::xml_node e = s.element->dom();
    const QString q = guid();
    QString fguid;
    QString fjd;
    QString base;   // the path the item's code or GUID extends for its norms
    // The branches choose the parent columns and the base path. Items directly in the unit,
    // measures included, keep FGUID and FJD empty and start from "/" and the unit number.
    if (measure) {
        if (s.under == Step::MeasureHeading) {
            fguid = m_headingGuid;
            fjd = QLatin1Char('/') + m_zyidText + QLatin1Char('/') + m_headingGuid;
            base = fjd;
        } else {
            base = QLatin1Char('/') + m_zyidText;
        }
    } else if (s.under == Step::Division) {
        // at() throws when the division was not visited before in this unit, which ends the import
        // instead of storing an item without its parent.
        const Placed& up = m_divisions.at(s.holder.internal_object());
        fguid = up.guid;
        // The item takes over the FJD of its division, while its norms extend the division's full
        // path through base.
        fjd = up.fjd;
        base = up.path;
    } else {
        base = QLatin1Char('/') + m_zyidText;
    }
    const QString code = text(e, "清单编码");
    m_itemGuid = q;
    // A top-level item in unit 3 with code 0101 gives its norms the path "/3/0101"; an item
    // without a code uses its new GUID as the last part.
    m_itemPath = base + QLatin1Char('/') + (code.isEmpty() ? q : code);
    Row r(m_st.billItem);
    // SJLB separates the row kinds sharing Y_FBFXQD: 1 division, 2 bill item, 3 its norm, 4
    // technical measure, 5 its norm, and 11 a review item.
    r << q << fguid << fjd << m_zyid << s.number << (measure ? 4 : 2) << code << text(e, "名称")
      << text(e, "项目特征") << text(e, "单位");
    // These twelve names stand in the order of the columns GCSL to ZGJ in the billItem statement.
    for (const char* n : {"数量", "单价", "合价", "人工费单价", "材料费单价", "机械费单价", "管理费单价", "利润单价",
                          "风险费单价", "主材费单价", "设备单价", "材料暂估价"})
        r << number(e, n);
    r.run();
}

void Writer::normRow(const ReadStep& s)
{
    const pugi::xml_node e = s.element->dom();
    Row r(m_st.norm);
    // The parent is the item billRow handled last, so a norm must follow its item directly in the
    // walk, before the next item starts.
    r << guid() << m_itemGuid << m_itemPath << m_zyid << s.number << (s.under == Step::TechnicalMeasure ? 5 : 3)
      << text(e, "定额编码") << text(e, "名称") << text(e, "单位");
    for (const char* n : {"数量", "含量", "单价", "合价", "人工费单价", "人工费合价", "材料费单价", "材料费合价",
                          "机械费单价", "机械费合价", "管理费单价", "管理费合价", "利润单价", "利润合价",
                          "风险费单价", "风险费合价", "主材费单价", "设备费单价", "材料暂估价"})
        r << number(e, n);
    r.run();
}

void Writer::measureRow(const ReadStep& s)
{
    const pugi::xml_node e = s.element->dom();
    if (s.step == Step::MeasureHeading) {
        if (!m_headingsSeen) {
            m_headingsSeen = true;
            m_progress.pump();
        }
        // Remembered as the parent of the measures that follow, both organisational ones and
        // technical ones written by billRow.
        m_headingGuid = guid();
        Row r(m_st.measureHeading);
        r << m_headingGuid << QString() << QString() << m_zyid << s.number << text(e, "序号") << text(e, "名称")
          << codeValue(s.element, "类别") << 25;
        r.run();
        return;
    }
    Row r(m_st.organisational);
    // FYLB 21 marks the measure itself and 25, above, its heading. m_headingGuid may still hold an
    // earlier heading, so s.under decides whether this measure belongs to it.
    r << guid() << (s.under == Step::MeasureHeading ? m_headingGuid : QString()) << QString() << m_zyid << s.number
      << codeValue(s.element, "类别") << 21 << text(e, "编号") << text(e, "名称") << text(e, "单位")
      << text(e, "取费基数") << number(e, "计算基数金额") << number(e, "费率") << number(e, "金额");
    r.run();
}

void Writer::otherRow(const ReadStep& s)
{
    const pugi::xml_node e = s.element->dom();
    // These kinds all go to Y_ZYFYMXB and are told apart by FYLB: 37 other listed items, 31
    // provisional sums, 322 specialist estimates, 336 day-work headings, 331 to 333 or 337
    // day-work items, and 34 service fees.
    switch (s.step) {
    case Step::OtherListed: {
        Row r(m_st.otherListed);
        r << guid() << m_zyid << s.number << text(e, "费用类型") << 37 << text(e, "序号") << text(e, "名称")
          << number(e, "金额") << flagValue(s.element, "不计入合价标志") << text(e, "备注");
        r.run();
        return;
    }
    case Step::ProvisionalSum: {
        Row r(m_st.provisional);
        r << guid() << m_zyid << s.number << 31 << text(e, "序号") << text(e, "项目名称") << text(e, "计量单位")
          << number(e, "暂定金额") << text(e, "备注");
        r.run();
        return;
    }
    case Step::SpecialistEstimate: {
        Row r(m_st.specialist);
        r << guid() << m_zyid << s.number << 322 << text(e, "序号") << text(e, "工程名称") << text(e, "工程内容")
          << number(e, "金额") << text(e, "备注");
        r.run();
        return;
    }
    case Step::DayWorkHeading: {
        m_dayHeadingGuid = guid();
        // Numbering starts again under each heading; the first item becomes 1 through the
        // pre-increment below.
        m_dayPosition = 0;
        Row r(m_st.dayWorkHeading);
        r << m_dayHeadingGuid << m_zyid << s.number << 336 << text(e, "序号") << text(e, "名称")
          << codeValue(s.element, "费用类别") << number(e, "金额");
        r.run();
        return;
    }
    case Step::DayWorkItem: {
        const bool underHeading = s.under == Step::DayWorkHeading;
        // Runs once, at the first item outside a heading after one was open. Two items under a
        // heading get 1 and 2, and the next two outside it again 1 and 2; clearing the GUID keeps
        // the second of those from resetting the count.
        if (!underHeading && !m_dayHeadingGuid.isNull()) {
            // The schedule's own items count from 1 again.
            m_dayHeadingGuid = QString();
            m_dayPosition = 0;
        }
        const int kind = codeValue(s.element, "费用类别");
        // Categories 1 to 3 map to 331 to 333, so 2 gives 332; a value such as 0 or 4 falls to
        // 337. The original category is kept in LB either way.
        const int fylb = kind >= 1 && kind <= 3 ? 330 + kind : 337;
        Row r(m_st.dayWorkItem);
        r << guid() << (underHeading ? m_dayHeadingGuid : QString()) << m_zyid << s.number << fylb
          << QString::number(++m_dayPosition) << text(e, "编号") << text(e, "名称") << text(e, "单位")
          << number(e, "暂定数量") << number(e, "综合单价") << number(e, "综合合价") << kind << text(e, "备注");
        r.run();
        return;
    }
    // Service fees are the one kind visit() sends here without a case of its own. The calculation
    // base goes to SL and the rate to DJ.
    default: {
        Row r(m_st.service);
        r << guid() << m_zyid << s.number << 34 << text(e, "序号") << text(e, "项目名称") << text(e, "服务内容")
          << number(e, "计算基数金额") << number(e, "费率") << number(e, "金额") << text(e, "备注");
        r.run();
        return;
    }
    }
}

void Writer::materialRow(const ReadStep& s)
{
    const pugi::xml_node e = s.element->dom();
    // The three lists share Y_CJHZB with the review materials. The last value of each insert, BZ1,
    // tells them apart: 1 estimates, 2 supplied materials, 3 resources, 4 review materials. The
    // four before it are ZGBJ, JGBJ, ZYCL and PSCL; estimates set the first, supplied materials
    // the second, and resources take the first and third from the file.
    if (s.step == Step::MaterialEstimate) {
        Row r(m_st.estimate);
        r << guid() << m_zyid << s.number << text(e, "编号") << text(e, "材料编码") << text(e, "材料名称")
          << text(e, "规格型号") << text(e, "计量单位") << number(e, "数量") << number(e, "单价") << number(e, "合价")
          << text(e, "产地") << text(e, "厂家") << text(e, "品牌") << text(e, "质量等级") << text(e, "关联材料编号")
          << text(e, "备注") << true << false << false << 0 << 1;
        r.run();
    } else if (s.step == Step::SuppliedMaterial) {
        if (!m_suppliedSeen) {
            m_suppliedSeen = true;
            m_progress.pump();
        }
        Row r(m_st.supplied);
        r << guid() << m_zyid << s.number << text(e, "编号") << text(e, "名称") << text(e, "规格型号")
          << text(e, "单位") << number(e, "数量") << number(e, "单价") << number(e, "合价") << text(e, "交货方式")
          << text(e, "送达地点") << text(e, "关联人材机编号") << text(e, "备注") << false << true << false << 0 << 2;
        r.run();
    } else {
        if (!m_resourcesSeen) {
            m_resourcesSeen = true;
            m_progress.pump();
        }
        Row r(m_st.resource);
        r << guid() << m_zyid << s.number << text(e, "序号") << text(e, "人材机编号") << text(e, "名称")
          << text(e, "规格") << text(e, "单位") << number(e, "数量") << number(e, "单价") << number(e, "合价")
          << codeValue(s.element, "类别") << text(e, "产地") << text(e, "厂家") << text(e, "备注")
          << flagValue(s.element, "暂估材料标记") << false << flagValue(s.element, "主要材料标记") << 0 << 3;
        r.run();
    }
}

void Writer::reviewRow(const ReadStep& s)
{
    const pugi::xml_node e = s.element->dom();
    if (s.step == Step::ReviewItem) {
        // Review rows belong to the section and not to a unit, so neither insert sets ZYID. SJLB
        // 11 here and BZ1 4 below are the marks by which the package writers select these rows
        // again.
        Row r(m_st.reviewItem);
        r << guid() << s.number << 11 << text(e, "清单编码") << text(e, "名称") << text(e, "项目特征")
          << text(e, "单位") << number(e, "数量") << number(e, "最高限价") << optionalDecimal(s.element, "成本价")
          << number(e, "投标单价") << text(e, "所属单位工程编号") << codeValue(s.element, "来源");
        r.run();
        return;
    }
    Row r(m_st.reviewMaterial);
    r << guid() << s.number << text(e, "编号") << text(e, "名称") << text(e, "规格型号") << text(e, "单位")
      << number(e, "数量") << number(e, "成本单价") << number(e, "单价") << number(e, "合价") << text(e, "产地")
      << text(e, "厂家") << codeValue(s.element, "类别") << text(e, "关联人材机编号") << text(e, "备注") << false
      << false << false << 1 << 4;
    r.run();
}

// Base names shared by the staging tables (Y_) and the project's tables (ZT_); a name added here
// needs both. The walk writes no rows for MXB, QTXMQD, QTXX and XMTZB, so an import leaves those
// project tables empty. The order also decides when stages 7 and 8 are reported during the copy.
const char* const kStagingTables[] = {"BDXX", "BDXX_BCB", "CJHZB", "FBFXQD", "HLB", "MXB", "QTXMQD",
                                      "QTXX", "XMTZB", "XMXX", "ZYFYB", "ZYFYMXB", "ZYXX"};

// The keys by which a row of the walk finds its working row again (the
// GUIDs are new at every walk).
struct CodeTable {
    const char* name;
    // Comma-separated columns, split and compared one by one in restoreKeptCodes.
    const char* keys;
};
const CodeTable kCodeTables[] = {{"ZYXX", "ZYID"},
                                 {"ZYFYB", "ZYID,SXH"},
                                 {"ZYFYMXB", "ZYID,FYLB,SXH"},
                                 {"FBFXQD", "ZYID,SJLB,SXH"},
                                 {"CJHZB", "ZYID,BZ1,SXH"}};

} // namespace

// ---------------------------------------------------------------- the run

int restoreKeptCodes(sqlite::Connection& db, const QString& exchangeFile)
{
    // Returns the number of codes rewritten, which may be 0, or -1 when the file can't be loaded
    // or the work fails. The project must have been imported from this same file for the row keys
    // to match.
    xs::IXML标段 doc;
    try {
        doc = loadForWalk(exchangeFile);
    } catch (const std::exception&) {
        return -1;
    }
    if (!doc)
        return -1;
    // The walk writes into temporary twins of the staging tables, which SQL
    // finds before the project's own; nothing of the project is written but
    // the codes.
    const auto dropTwins = [&db] {
        for (const char* t : kStagingTables)
            db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.Y_%1").arg(QLatin1String(t)));
    };
    int restored = 0;
    try {
        sqlite::Transaction tx(db);
        // Clears twins that an earlier run on this connection may have left, as the CREATE below
        // would fail on them.
        dropTwins();
        // WHERE 0 copies the columns without rows. The main. prefix is needed to read the
        // project's table, as an unqualified name would look in temp first.
        for (const char* t : kStagingTables)
            db.execute(QStringLiteral("CREATE TEMP TABLE Y_%1 AS SELECT * FROM main.Y_%1 WHERE 0").arg(QLatin1String(t)));
        // Never started; the Writer needs a progress object to report to.
        ImportProgress quiet;
        const Clock now = [] { return QDateTime::currentDateTime(); };
        {
            // The twins must exist before this line, because the Writer prepares its statements
            // against the plain Y_ names. The block ends the Writer, and its statements with it,
            // before the twins are altered and dropped.
            Writer writer(db, quiet, now);
            walkSection(doc, [&](const ReadStep& s) { writer.visit(s); });
            writer.finish();
        }
        for (const CodeTable& t : kCodeTables) {
            const QString twin = QStringLiteral("temp.Y_") + QLatin1String(t.name);
            // What the INTEGER column of the older template made of each code.
            db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN STOREDXH INTEGER").arg(twin));
            // The column's integer affinity turns "007" into 7 and "1.10" into 1.1, while "1.2.3"
            // stays text and is ruled out by the typeof test below.
            db.execute(QStringLiteral("UPDATE %1 SET STOREDXH = XH").arg(twin));
            QStringList same;
            QStringList sameAsTwin;
            for (const QString& k : QString::fromLatin1(t.keys).split(QLatin1Char(','))) {
                // IS also matches null with null, which = does not; review rows have no ZYID and
                // would otherwise find no partner.
                same << QStringLiteral("z.%1 IS t.%1").arg(k);
                sameAsTwin << QStringLiteral("u.%1 IS t.%1").arg(k);
            }
            // A code is rewritten only if the project still holds the converted form. With "007"
            // in the file, a stored "7" becomes "007", but a code changed to "8" since the import
            // is left alone. The count skips keys that fit more than one row of the twin, where
            // the right text could not be told.
            restored += db.execute(
                QStringLiteral("UPDATE main.ZT_%1 AS z SET XH = t.XH FROM %2 AS t WHERE %3"
                               " AND typeof(t.STOREDXH) IN ('integer', 'real') AND z.XH = CAST(t.STOREDXH AS TEXT)"
                               " AND z.XH IS NOT t.XH AND (SELECT count(*) FROM %2 AS u WHERE %4) = 1")
                    .arg(QLatin1String(t.name), twin, same.join(QStringLiteral(" AND ")),
                         sameAsTwin.join(QStringLiteral(" AND "))));
        }
        dropTwins();
        tx.commit();
    } catch (...) {
        // The rollback took the twins and every rewritten code with it.
        return -1;
    }
    return restored;
}

StandardImport::StandardImport(sqlite::Connection& db, platform::Prompter& prompter, ImportProgress& progress)
    : now([] { return QDateTime::currentDateTime(); }), FDb(db), FPrompter(prompter), FProgress(progress)
{
}

ImportOutcome StandardImport::run(const QString& file, ImportMode mode, const QString& workDir,
                                  const QString& previousKept)
{
    ImportOutcome outcome;
    using Icon = platform::Prompter::Icon;
    // The extension is checked before anything is copied or written, so a refusal here has nothing
    // to undo.
    if (const auto refusal = extensionRefusal(mode, file)) {
        LogInfo(QStringLiteral("选择的标准数据文件类型不对！Name:") + file);
        FPrompter.message(*refusal, kHint, Icon::Information);
        return outcome;
    }

    // The new copy always takes a generated name; the previous one stays
    // until the import is committed.
    const QString keptName = velCommon::NewGuidStr() + QLatin1Char('.') + QFileInfo(file).suffix().toLower();
    const QString keptPath = workDir + QLatin1Char('/') + keptName;
    // Every failure path from here on has to call this, or the generated copy stays behind in
    // workDir.
    const auto dropCopy = [&] { QFile::remove(keptPath); };
    xs::IXML标段 doc;
    try {
        QString error;
        // Thrown so that a failed copy takes the same way out as a failed load: logged, the copy
        // removed, one message shown.
        if (!platform::replaceFileWithCopy(file, keptPath, &error))
            throw std::runtime_error(error.toStdString());
        doc = loadForWalk(keptPath);
        if (!doc) {
            dropCopy();
            FPrompter.message(QStringLiteral("打开接口文件失败，不能导入数据！"), kHint);
            return outcome;
        }
        FProgress.pump();
        // The document states its own type, which must fit the chosen mode whatever the extension
        // says. documentRefusal is dereferenced, so it has to supply a text for every mismatch.
        if (codeValue(doc, "文件类型") != fileTypeOf(mode)) {
            dropCopy();
            FPrompter.message(*documentRefusal(mode, doc), kHint);
            return outcome;
        }
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("import load: ") + QString::fromUtf8(e.what()));
        dropCopy();
        FPrompter.message(QStringLiteral("打开接口文件异常，不能导入数据！！"), kHint);
        return outcome;
    }

    // Declared outside the try block so that fail() can still roll back, but opened inside it, so
    // a transaction that can't begin is reported like other import errors.
    std::optional<sqlite::Transaction> tx;
    // The message comes last: by then the progress window is hidden, the transaction is over and
    // the copy is deleted, so nothing is held while the user reads it.
    const auto fail = [&](const QString& message, const QString& caption) {
        FProgress.hide();
        if (tx && tx->isActive())
            tx->rollback();
        dropCopy();
        FPrompter.message(message, caption);
    };
    try {
        tx.emplace(FDb);
        FProgress.start();
        for (const char* t : kStagingTables)
            FDb.execute(QStringLiteral("DELETE FROM Y_%1").arg(QLatin1String(t)));
        // The old project rows go before the walk, with ZT_BDXX kept until the new data has passed
        // its checks. A rollback brings everything back.
        for (const char* t : kStagingTables)
            if (QLatin1String(t) != QLatin1String("BDXX"))
                FDb.execute(QStringLiteral("DELETE FROM ZT_%1").arg(QLatin1String(t)));
        FProgress.setStage(1);
        FDb.execute(QStringLiteral("DELETE FROM Y_BDXX"));

        {
            // The inner block releases the prepared statements before the checks and copies that
            // follow.
            Writer writer(FDb, FProgress, now);
            walkSection(doc, [&](const ReadStep& s) {
                // Adds the unit in hand to a conversion error while the writer still exists.
                // ImportStop is no XmlError and passes through to its own handler.
                try {
                    writer.visit(s);
                } catch (const xmlbind::XmlError& e) {
                    throw e.within(writer.place());
                }
            });
            writer.finish();
        }
        nameUnitsUnderSection(FDb);

        // Any returned row means a duplicate. Grouping puts equal empty names together as well, so
        // two projects without a name are refused too.
        if (FDb.scalar(QStringLiteral("select xmmc from y_xmxx group by xmmc having count(*)>1")).isValid())
            throw ImportStop{QStringLiteral("接口数据中单项工程名称存在重复记录，不能导入！"), QString()};
        // Unit names need to be unique within one project; the same name under two projects has
        // different xmid values and passes.
        if (FDb.scalar(QStringLiteral("select xmid,zymc from y_zyxx group by xmid,zymc having count(*)>1")).isValid())
            throw ImportStop{QStringLiteral("接口数据中单位工程名称存在重复记录，不能导入！"), QString()};

        FDb.execute(QStringLiteral("DELETE FROM ZT_BDXX"));
        FDb.execute(QStringLiteral("INSERT INTO ZT_BDXX SELECT * FROM Y_BDXX WHERE (BDMC is not null and BDMC<>'')"));
        for (const char* t : kStagingTables) {
            const QLatin1String name(t);
            if (name == QLatin1String("BDXX"))
                continue;
            // SELECT * pairs columns by position, so each Y_ table must have the same columns in
            // the same order as its ZT_ table.
            FDb.execute(QStringLiteral("INSERT INTO ZT_%1 SELECT * FROM Y_%1").arg(name));
            if (name == QLatin1String("CJHZB"))
                FProgress.setStage(7);
            else if (name == QLatin1String("ZYFYB"))
                FProgress.setStage(8);
        }
        FProgress.setStage(9);
        tx->commit();
    } catch (const ImportStop& stop) {
        // Refusals raised on purpose carry their own text and caption and are not logged here,
        // unlike the exceptions handled next.
        fail(stop.message, stop.caption);
        return outcome;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("import: ") + QString::fromUtf8(e.what()));
        fail(common::failureMessage(QStringLiteral("导入接口文件失败！"), e), kHint);
        return outcome;
    } catch (...) {
        fail(QStringLiteral("导入接口文件失败！"), kHint);
        return outcome;
    }

    // The previous copy is deleted only after the commit, so a failed import leaves the old
    // project and its file together.
    if (!previousKept.isEmpty() && previousKept != keptName)
        QFile::remove(workDir + QLatin1Char('/') + previousKept);
    outcome.imported = true;
    outcome.keptName = keptName;
    outcome.document = doc;
    return outcome;
}

} // namespace cost::exchange
