/*
 * Supplies the SQL of the priced bill's reports and binds bill rows, the cover and the title page
 * to the report renderer. A constant built at program start holds a statement for each table
 * number, blank rows for some of them and the band statements with their named parameters;
 * tables() hands it out. Table rows run through query(), then an optional callable that adds lower
 * bands to each row, then bindDataset(). The cover and the title skip that path and set renderer
 * variables from a single row, returning 1 when there is no row and 0 once the values are set.
 */
#include "boq/reports/BillReportBinder.h"

#include "common/sqlite/ProjectSchema.h"

namespace boq::reports {

using docgen::reports::BillTables;
using docgen::reports::ReportDataset;

namespace {

// The provisional sum of a unit's bill rows of kinds 2 and 4; a unit without
// such rows counts 0, so its ZYZGJHJ still counts.
const QString kUnitZgj =
    QStringLiteral("(ifnull((select sum(f.zgj) from fbfxqd f where f.zyid=zy.zyid and f.sjlb in (2,4)),0) + ifnull(zy.zyzgjhj,0))");

// The tables of the bid database and how they are bound.
const BillTables kTables{
    .projectKey = QStringLiteral("xm.xmid"),
    // Each table's statement.
    .statements = docgen::reports::tableTexts({
        {2, QStringLiteral(
            "select xm.xmid, xm.xmmc, round(ifnull(xm.xmzj,0),2) xmzj, "
            "round(ifnull(sum(%1),0),2) zgj, round(ifnull(sum(zy.aqwmfhj),0),2) aqwmf, "
            "round(ifnull(sum(zy.qdgf),0),2) qdgf, round(ifnull(sum(zy.qdsj),0),2) qdsj "
            "from xmxx xm, zyxx zy where zy.xmid=xm.xmid %s group by xm.xmid")
            .arg(kUnitZgj)},
        {3, QStringLiteral(
            "select xm.xmid UnitGUID, 0 变量, zy.xh 序号, xm.xmid, xm.xmmc xmmc, zy.zymc 汇总内容, "
            "round(ifnull(zy.zyzj,0),2) HJ, round(%1,2) zgj, round(ifnull(zy.aqwmfhj,0),2) aqwmf, "
            "round(ifnull(zy.qdgf,0),2) qdgf from xmxx xm, zyxx zy where zy.xmid=xm.xmid %s "
            "order by xm.xmid, zy.zyid")
            .arg(kUnitZgj)},
        {4, QStringLiteral(
            "select $UNIT UnitGUID, 1 变量, fy.fybm 序号, zy.zymc xmmc, fy.fylb, fy.fymc 汇总内容, "
            "round(fy.je,2) \"金额（元）\", case "
            "when fy.fylb=10 then (select round(sum(f.zgj),2) from fbfxqd f where f.zyid=zy.zyid and f.sjlb=2) "
            "when fy.fylb in (20,22) then (select round(sum(f.zgj),2) from fbfxqd f where f.zyid=zy.zyid and f.sjlb=4) "
            "when fy.fylb in (30,322) then round(zy.zyzgjhj,2) else 0 end \"暂估价（元）\" "
            "from zyfyb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid %s "
            "order by xm.xmid, zy.zyid, ") + sqlite::codeOrder(QStringLiteral("fy.xh"))},
        {5, QStringLiteral(
            "select $UNIT UnitGUID, 8 TYPE, zy.zymc, fb.xh, fb.sjlb, fb.xmbm, fb.xmmc, fb.xmtz, fb.jldw, fb.gcsl, fb.qdzhdj, "
            "round(fb.hj,2) hj, round(fb.zgj,2) zgj from fbfxqd fb, zyxx zy, xmxx xm "
            "where fb.zyid=zy.zyid and zy.xmid=xm.xmid and fb.sjlb in (1,2) %s order by xm.xmid, zy.zyid, ") + sqlite::codeOrder(QStringLiteral("fb.xh"))},
        {6, QStringLiteral(
            "select t.xmid||'-'||t.zyid||'-'||t.zmid UnitGUID, t.*, "
            "case when ifnull(t.demc,'') like '%2008%' then t.qdrgdj "
            "else ifnull(round(ifnull(t.sumrghj,0)/ifnull(t.sumrghl,1),2),0) end rgdj, "
            "round(t.wjjc/ifnull(t.gcsl,1),2) wjjcf from ("
            "select zy.xmid, zy.zyid, zy.zymc, zy.demc, fb.zmid, fb.xh, fb.xmbm, fb.xmmc, fb.jldw, fb.gcsl, fb.qdzhdj, "
            "fb.qdrgf, fb.qdclf, fb.qdjxf, fb.qdglf, fb.qdlr, fb.wjjc, fb.sjlb, "
            "round(fb.qdrgf*fb.gcsl,2) qdrgfhj, round(fb.qdclf*fb.gcsl,2) qdclfhj, round(fb.qdjxf*fb.gcsl,2) qdjxfhj, "
            "round(fb.qdglf*fb.gcsl,2) qdglfhj, round(fb.qdlr*fb.gcsl,2) qdlrhj, "
            "round(ifnull((select sum(h.scj) from hlb h where h.zmid=fb.zmid and h.cjlb=1 and trim(h.cjmc)='定额工日'),0),2) qdrgdj, "
            "ifnull((select sum(h.hl*h.scj) from hlb h where h.zmid=fb.zmid and h.cjlb=1 "
            "and trim(h.cjmc) in ('普工','一般技工','高级技工')),0) sumrghj, "
            "ifnull((select sum(h.hl) from hlb h where h.zmid=fb.zmid and h.cjlb=1 "
            "and trim(h.cjmc) in ('普工','一般技工','高级技工')),0) sumrghl "
            "from fbfxqd fb, zyxx zy where fb.zyid=zy.zyid and fb.sjlb=2 %s) t order by t.xmid, t.zyid, ") + sqlite::codeOrder(QStringLiteral("t.xh"))},
        {7, QStringLiteral(
            "select (xm.xmid*10000)||zy.zyid UnitGUID, zy.zymc zymc, ifnull(qd.xh,0) 序号, 8 类型, qd.xmbm 项目编码, "
            "qd.xmmc 项目名称, qd.xmtz 项目特征描述, qd.jldw 计量单位, ifnull(qd.gcsl,0) 数量, ifnull(qd.qdzhdj,0) qdzhdj, "
            "case when qd.hj is null or qd.hj='' then 0 else qd.hj end hj, "
            "case when qd.zgj is null or qd.zgj='' then 0 else qd.zgj end zgj "
            "from fbfxqd qd, zyxx zy, xmxx xm where qd.zyid=zy.zyid and zy.xmid=xm.xmid and qd.sjlb=4 %s "
            "order by xm.xmid, zy.zyid, ") + sqlite::codeOrder(QStringLiteral("qd.xh"))},
        {8, QStringLiteral(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.fybm 变量, fy.xh 序号, fy.fylb, fy.fybm 项目编码, fy.mc 项目名称, "
            "fy.dj 费率, fy.je \"金额（元）\", fy.bz 备注, null 调整费率, null 调整后金额, null 计算基础 "
            "from zyfymxb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid "
            "and fy.fylb in (21,211,2111,2112,2113) %s order by xm.xmid, zy.zyid, ") + sqlite::codeOrder(QStringLiteral("fy.xh"))},
        {9, QStringLiteral(
            "select $UNIT UnitGUID, zy.zymc zymc, case q.fylb when 321 then 2 when 322 then 1 else 0 end 变量, "
            "q.xh 序号, q.xmmc 项目名称, ifnull(q.hj,0) \"金额（元）\", null 备注 "
            "from qtxmqd q, zyxx zy, xmxx xm where q.zyid=zy.zyid and zy.xmid=xm.xmid "
            "and ifnull(q.fylb,0) not in (3,4,5) %s order by xm.xmid, zy.zyid, q.xh")},
        {10, QStringLiteral(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.xh 序号, fy.mc 项目名称, fy.dw 计量单位, "
            "case when fy.je is null or fy.je='' then 0 else round(fy.je,5) end \"暂定金额（元）\", fy.bz 备注 "
            "from zyfymxb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb=31 %s "
            "order by xm.xmid, zy.zyid, ") + sqlite::codeOrder(QStringLiteral("fy.xh"))},
        {11, QStringLiteral(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.xh 序号, fy.mc \"材料名称、规格、型号\", fy.dw 计量单位, "
            "round(ifnull(fy.dj,0),5) \"单价（元）\", fy.bz 备注 "
            "from zyfymxb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb=321 %s "
            "order by xm.xmid, zy.zyid, ") + sqlite::codeOrder(QStringLiteral("fy.xh"))},
        {12, QStringLiteral(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.xh 序号, fy.mc 工程名称, fy.bz 工程内容, "
            "round(ifnull(fy.je,0),5) \"金额（元）\", null 备注 "
            "from zyfymxb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb=322 %s "
            "order by xm.xmid, zy.zyid, ") + sqlite::codeOrder(QStringLiteral("fy.xh"))},
        {14, QStringLiteral(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.xh 序号, fy.mc 项目名称, fy.sl 项目价值, fy.bz 服务内容, "
            "null 计算基础, round(ifnull(fy.dj,0),5) 费率, round(ifnull(fy.je,0),5) \"金额（元）\" "
            "from zyfymxb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb=34 %s "
            "order by xm.xmid, zy.zyid, ") + sqlite::codeOrder(QStringLiteral("fy.xh"))},
        {15, QStringLiteral(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.fybm 变量, fy.xh 序号, fy.fymc 项目名称, '' 计算基础, '' 计算基数, "
            "fy.jfxs 计算费率, fy.je \"金额（元）\" "
            "from zyfyb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.bz in ('GF','SJ') %s "
            "order by xm.xmid, zy.zyid, fy.fylb, ") + sqlite::codeOrder(QStringLiteral("fy.xh"))},
        {16, QStringLiteral(
            "select $UNIT UnitGUID, zy.zymc zymc, c.xh, c.cjbh, c.cjmc, c.gg, c.dw, round(ifnull(c.hl,0),2) hl, "
            "round(ifnull(c.scj,0),2) scj, round(ifnull(c.scj*c.hl,0),2) hj "
            "from cjhzb c, zyxx zy, xmxx xm where c.zyid=zy.zyid and zy.xmid=xm.xmid and c.zycl=1 %s "
            "order by xm.xmid, zy.zyid, ") + sqlite::codeOrder(QStringLiteral("c.xh"))},
    }),
    // The blank row of the tables that print without data.
    .blankRows = docgen::reports::tableTexts({
        {10, QStringLiteral("select '' UnitGUID, '' zymc, '' 序号, '' 项目名称, '' 计量单位, 0 \"暂定金额（元）\", '' 备注")},
        {11, QStringLiteral(
            "select '' UnitGUID, '' zymc, '' 序号, '' \"材料名称、规格、型号\", '' 计量单位, 0 \"单价（元）\", '' 备注")},
        {12, QStringLiteral("select '' UnitGUID, '' zymc, '' 序号, '' 工程名称, '' 工程内容, 0 \"金额（元）\", '' 备注")},
        {14, QStringLiteral("select '' UnitGUID, '' zymc, '' 序号, '' 项目名称, '' 项目价值, '' 服务内容, '' 计算基础, "
            "0 费率, 0 \"金额（元）\"")},
        {16, QStringLiteral("select '' UnitGUID, '' zymc, 1 xh, '' cjbh, '' cjmc, '' gg, '' dw, 0 hl, 0 scj, 0 hj")},
    }),
    .dayWorkRows = QStringLiteral("select xh, mc, dw, sl, dj, je from zyfymxb where zyid=? and fylb=? order by ") + sqlite::codeOrder(QStringLiteral("xh")),
    .dayWorkFirstRow = 1,
    .dayWorkManagementFee = true,
    .normBand = QStringLiteral(
        "select zmid, xh, xmbm, debh, xmmc, jldw, gcsl, round(qdzhdj,2) qdzhdj, round(qdrgf,2) qdrgf, "
        "round(qdclf,2) qdclf, round(qdjxf,2) qdjxf, round(qdglf,2) qdglf, round(qdlr,2) qdlr, round(wjjc,2) wjjc, "
        "sjlb, round(qdrgf*gcsl,2) qdrgfhj, round(qdclf*gcsl,2) qdclfhj, round(qdjxf*gcsl,2) qdjxfhj, "
        "round(qdglf*gcsl,2) qdglfhj, round(qdlr*gcsl,2) qdlrhj, 0 rghl, null rgdj, null wjccf "
        "from fbfxqd where zyid=:zyid and bz3=:zmid and sjlb=3 order by ") + sqlite::codeOrder(QStringLiteral("xh")),
    .materialBand = QStringLiteral(
        "select * from ("
        "select h.hlid, h.cjlb, h.zmid id, f.sjlb, h.cjmc, h.gg zycl, h.dw, ifnull(h.hl,0) hl, ifnull(h.scj,0) scj, "
        "ifnull(round(h.hl*h.scj,5),0) hj from hlb h, fbfxqd f "
        "where h.zmid=:zmid and h.cjlb=4 and f.zmid=h.zmid and f.sjlb=2 and f.zyid=:zyid "
        "union all "
        "select h.hlid, h.cjlb, h.zmid id, f.sjlb, h.cjmc, h.gg zycl, h.dw, ifnull(h.hl,0) hl, ifnull(h.scj,0) scj, "
        "ifnull(round(h.hl*h.scj,5),0) hj from hlb h, fbfxqd f "
        "where h.zmid=:zmid and h.cjlb=3 and f.zmid=h.zmid and f.sjlb=2 and f.zyid=:zyid"
        ") order by hj desc limit :TOPGS"),
    .emptyBindsNothing = true,
};

} // namespace

// Runs the statement, lets the callable add lower bands to each row and passes the whole dataset
// to bindDataset, whose result is returned unchanged. The callable is optional: without one the
// details stay as query() returned them.
int TBillReportBinder::bindRows(int AbbIndex, const QString& sql, docgen::reports::RowBands bands)
{
    ReportDataset data = query(sql);
    if (bands) {
        // One details entry follows for each row, so the final size is known before the loop.
        data.details.reserve(data.rows.size());
        for (const QVariantList& row : data.rows) {
            // A fresh hash for each row keeps the bands of one row from showing again under the
            // next. The callable gets the fields along with the row because a QVariantList holds
            // values by position only.
            QHash<QString, ReportDataset> band;
            bands(data.fields, row, band);
            // Appended even when the callable added nothing, so that details[i] belongs to
            // rows[i]: with three rows and bands only for the third, the list still gets three
            // entries. The pairing relies on query() handing back an empty details list.
            data.details << band;
        }
    }
    // The dataset is moved into the call, so data must not be read after this point.
    return bindDataset(AbbIndex, std::move(data));
}

// Takes the project name and the bidder from the first row of the section; further rows are
// ignored. A result of 1 means the section was empty and no variable was touched, 0 that all three
// were set.
int TBillReportBinder::bindCover(const ReportDataset& section)
{
    if (section.isEmpty())
        return 1;
    // Read once because two variables, Prj_ProjectName and DWGCMC, both show BDMC.
    const QVariant name = section.value(0, {QStringLiteral("BDMC")});
    renderer().setVariable(QStringLiteral("Prj_ProjectName"), name);
    renderer().setVariable(QStringLiteral("Prj_BidderCompany"), section.value(0, {QStringLiteral("TBR")}));
    renderer().setVariable(QStringLiteral("DWGCMC"), name);
    return 0;
}

// Fills the title page from one BDXX row, with the same results as bindCover. Unlike the cover,
// which is given its section, it runs its own query.
int TBillReportBinder::bindTitle()
{
    // A null XMZJ becomes 0 and the total is rounded to two decimals in SQL, 1234.567 to 1234.57,
    // so the text and the number passed on below start from the same value. There is no order by,
    // so the row taken is only certain while BDXX has a single one.
    const ReportDataset one =
        query(QStringLiteral("select BDMC, round(ifnull(XMZJ,0),2) XMZJ, TBR, TBFR, BZRQ from BDXX limit 1"));
    // Tested before row 0 is read and before a variable is set, so an empty BDXX leaves the
    // renderer as it was.
    if (one.isEmpty())
        return 1;
    const double xmzj = one.value(0, {QStringLiteral("XMZJ")}).toDouble();
    // The total goes in twice, as text and as a number. Format 'g' with 15 digits prints no
    // trailing zeros: 1234567.5 gives "1234567.5" and 1200 gives "1200". The default of six digits
    // would turn the first into "1.23457e+06".
    nameBidder(one.value(0, {QStringLiteral("BDMC")}), one.value(0, {QStringLiteral("TBR")}),
               one.value(0, {QStringLiteral("TBFR")}), QString::number(xmzj, 'g', 15), xmzj);
    const QString stored = one.value(0, {QStringLiteral("BZRQ")}).toString();
    const QDate date = docgen::reports::storedDate(stored);
    // A valid date prints with a two-digit month and day, so the fifth of March ends in /03/05.
    // Text that storedDate cannot turn into a valid date is shown as stored, where formatting the
    // invalid QDate would leave a blank.
    renderer().setVariable(QStringLiteral("BZRQ"),
                           date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : stored);
    return 0;
}

// Returns a reference to the one shared constant, which is built during static initialisation,
// after kUnitZgj, because statements 2 and 3 paste that text in through arg(). Their %s is no
// place marker for arg() and so stays in the text. Statement 6 contains '%2008%', in which arg()
// would take %20 for a place marker, so that text may only be joined with +. A call from another
// file's static initialiser could come before the constant is built.
const BillTables& TBillReportBinder::tables()
{
    // In statement 6, when demc lacks 2008, rgdj is the cost of the three named labour kinds over
    // their quantity: 2 at 100 and 3 at 120 give 560 / 5 = 112. Without such rows the quantity is
    // 0, SQLite's division by zero yields null and the outer ifnull makes it 0. The material band
    // ranks rows of cjlb 4 and 3 together by hj, so limit :TOPGS keeps the highest amounts across
    // both; a null hl or scj ranks as 0.
    return kTables;
}

} // namespace boq::reports
