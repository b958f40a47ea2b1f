/*
 * Holds the report statements over the ZT_ tables and binds them to the renderer. A call enters
 * through setBbDbsource, which checks any ID lists and hands over to the shared binder's
 * bindSource; the overrides here then supply the table rows, the cover values and the title page
 * values. Indexes 0, 1 and 13 have no entry among the statements, since the cover and title page
 * run their own queries and the day-work table uses dayWorkRows. The statements carry a %s slot
 * for the unit condition, so a new one needs it too, placed where a further condition can follow.
 * Results leave through renderer variables, the row source and gReportRowCount.
 */
#include "cost/shell/UnitBB.h"

#include "common/sqlite/ProjectSchema.h"
#include "common/velCommon.h"

#include <stdexcept>

namespace cost {

using docgen::reports::BillTables;
using docgen::reports::ReportDataset;

namespace {

// The tables of the ZT_ tables and how they are bound.
const BillTables kTables{
    .prefix = QStringLiteral("ZT_"),
    .projectKey = QStringLiteral("ZT_XMXX.xmid"),
    // Each table's statement.
    .statements = docgen::reports::tableTexts({
        {2, QStringLiteral(
            "SELECT XMID, XMMC, round(ifnull(XMZJ,0),2) XMZJ, round(ifnull(FBFXHJ,0),2) FBFXHJ, "
            "round(ifnull(QTXMCSHJ,0),2) QTXMCSHJ, round(ifnull(QTXMHJ,0),2) QTXMHJ, round(ifnull(GF,0),2) GF, "
            "round(ifnull(SJ,0),2) SJ, round(ifnull(AQWMSGF,0),2) AQWMSGF, round(ifnull(ZGJ,0),2) ZGJ "
            "FROM ZT_XMXX WHERE 1=1 %s")},
        {3, QStringLiteral(
            "SELECT xm.XMID UnitGUID, 0 变量, zy.XH 序号1, (select count(*) from ZT_ZYXX t1 where zy.ROWID >= t1.ROWID) 序号, "
            "xm.XMID, xm.xmmc xmmc, zy.zymc 汇总内容, "
            "ifnull((SELECT round(ifnull(JE,0),2) JE FROM ZT_ZYFYB t1 WHERE t1.ZYID=zy.ZYID AND t1.FYLB='7'),0) HJ, "
            "(ifnull((SELECT round(ifnull(JE,0),2) JE FROM ZT_ZYFYB t1 WHERE t1.ZYID=zy.ZYID AND t1.FYLB='3.2'),0) "
            "+ ifnull((select round(ifnull(sum(ifnull(clzgj,0)),0),2) from zt_zyfyb t1 where t1.zyid=zy.zyid),0)) ZGJ, "
            "ifnull((SELECT round(ifnull(JE,0),2) JE FROM ZT_ZYFYB t1 WHERE t1.ZYID=zy.ZYID AND t1.FYLB='2.1'),0) AQWMF, "
            "ifnull((SELECT round(ifnull(JE,0),2) JE FROM ZT_ZYFYB t1 WHERE t1.ZYID=zy.ZYID AND t1.FYLB='4'),0) QDGF "
            "from ZT_XMXX xm, ZT_ZYXX zy where xm.XMID=zy.XMID %s order by xm.XMID,zy.ZYID")},
        {4, QStringLiteral(
            "select $UNIT UnitGUID,1 变量,fyb.XH 序号,zy.zymc xmmc, fyb.fylb,fyb.fymc 汇总内容,"
            "round(ifnull(je,0),2) \"金额（元）\",round(ifnull(clzgj,0),2) \"暂估价（元）\" "
            "from ZT_ZYFYB fyb, ZT_ZYXX zy, ZT_XMXX xm where fyb.ZYID=zy.ZYID AND zy.XMID=xm.XMID %s "
            "order by xm.xmid,zy.zyid,") + sqlite::codeOrder(QStringLiteral("fyb.xh"))},
        {5, QStringLiteral(
            "SELECT $UNIT UnitGUID,1 变量,8 TYPE,zy.ZYMC, fb.XH,fb.SJLB,fb.xmbm,fb.xmmc,fb.xmtz,fb.jldw,"
            "round(ifnull(fb.gcsl,0),6) gcsl,round(ifnull(fb.qdzhdj,0),2) qdzhdj,round(ifnull(fb.hj,0),2) hj,"
            "round(ifnull(fb.zgj,0),2) zgj FROM ZT_FBFXQD fb, ZT_ZYXX zy, ZT_XMXX xm "
            "WHERE fb.ZYID=zy.ZYID AND zy.XMID=xm.XMID AND fb.SJLB in (1,2) %s order by xm.XMID,zy.ZYID,fb.SXH")},
        {6, QStringLiteral(
            "select zy.xmid||'-'||zy.zyid||'-'||fb.zmid UnitGUID,fb.GUID, round(ifnull(fb.QDRGF,0),2) rgdj, 0 wjjcf, "
            "zy.xmid, zy.zyid, zy.zymc,fb.zmid,fb.sxh, fb.xmbm, fb.xmmc, fb.jldw, round(ifnull(fb.gcsl,0),6) gcsl,"
            "round(ifnull(fb.qdzhdj,0),2) qdzhdj,round(ifnull(fb.qdrgf,0),2) qdrgf, round(ifnull(fb.qdclf,0),2) qdclf, "
            "round(ifnull(fb.qdjxf,0),2) qdjxf, round(ifnull(fb.qdglf,0),2) qdglf, round(ifnull(fb.qdlr,0),2) qdlr, "
            "round(ifnull(fb.wjjc,0),2) wjjc, fb.sjlb, round((ifnull(fb.qdrgf*fb.gcsl,0)),2) qdrgfhj,"
            "round(ifnull(fb.qdclf*fb.gcsl,0),2) qdclfhj,round(ifnull(fb.qdjxf*fb.gcsl,0),2) qdjxfhj,"
            "round(ifnull(fb.qdglf*fb.gcsl,0),2) qdglfhj, round(ifnull(fb.qdlr*fb.gcsl,0),2) qdlrhj, "
            "round(ifnull(fb.qdrgf,0),2) qdrgdj from zt_fbfxqd fb, zt_zyxx zy, zt_xmxx xm "
            "where zy.xmid=xm.xmid and zy.zyid=fb.zyid and fb.sjlb=2 %s order by zy.xmid, zy.zyid, fb.sxh")},
        {7, QStringLiteral(
            "select zy.xmid||'-'||zy.zyid UnitGUID, zy.zymc zymc,(case when (qd.xh is null) then 0 else qd.xh end) 序号,"
            "8 类型,qd.xmbm 项目编码,qd.xmmc 项目名称,qd.xmtz 项目特征描述,qd.jldw 计量单位, "
            "(case when (qd.gcsl is null) then 0 else qd.gcsl end) 数量,"
            "(case when (qd.qdzhdj is null) then 0 else qd.qdzhdj end) qdzhdj,"
            "(case when ((qd.hj is null) or (qd.hj='')) then 0 else qd.hj end) hj, "
            "(case when ((qd.zgj is null) or (qd.zgj='')) then 0 else qd.zgj end) zgj "
            "from zt_fbfxqd qd,zt_zyxx zy,zt_xmxx xm where qd.zyid =zy.zyid and zy.xmid=xm.xmid and qd.sjlb = 4 %s "
            "order by xm.xmid,zy.zyid,qd.sxh")},
        {8, QStringLiteral(
            "select $UNIT UnitGUID,zy.zymc zymc,fy.fybm 变量,fy.xh 序号,fy.fylb,fy.fybm 项目编码,fy.mc 项目名称, "
            "round(ifnull(fy.dj,0),4) 费率,round(ifnull(fy.je,0),2) \"金额（元）\",fy.bz 备注,null 调整费率,"
            "null 调整后金额,null 计算基础, fy.sxh, fy.js, fy.dw, round(ifnull(fy.sl,0),6) sl "
            "from zt_zyfymxb fy,zt_zyxx zy,zt_xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid "
            "and fy.fylb in (21,25) %s order by xm.xmid,zy.zyid,fy.sxh")},
        {9, QStringLiteral(
            "SELECT $UNIT UnitGUID,zy.zymc zymc, case fy.lb when '2.1' then 2 when '2.2' then 1 else 0 end 变量,"
            "fy.lb,fy.xh 序号, fy.mc 项目名称,round(ifnull(fy.je,0),2) \"金额（元）\",fy.bz 备注, fy.sxh,fy.BJRHJBZ "
            "FROM zt_zyfymxb fy, zt_zyxx zy,zt_xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid "
            "and fy.fylb in (37) %s order by xm.xmid,zy.zyid,fy.sxh")},
        {10, QStringLiteral(
            "SELECT $UNIT UnitGUID,zy.zymc zymc,fy.sxh, fy.xh 序号, fy.mc 项目名称, fy.dw 计量单位, "
            "(CASE when (fy.je IS NULL OR fy.je='') then 0 else round(ifnull(fy.je,0),2) end) as \"暂定金额（元）\", "
            "fy.bz 备注 FROM zt_zyfymxb fy,zt_zyxx zy,zt_xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid "
            "and fy.fylb = 31 %s order by xm.xmid,zy.zyid,fy.sxh")},
        {11, QStringLiteral(
            "SELECT $UNIT UnitGUID,zy.zymc zymc,rcj.sxh, rcj.xh 序号, rcj.cjmc \"材料名称、规格、型号\", rcj.dw 计量单位, "
            "round(ifnull(rcj.scj,0),2) \"单价（元）\", rcj.bz 备注,round(ifnull(rcj.hj,0),2) hj,rcj.cjmc,rcj.gg, "
            "round(ifnull(rcj.hl,0),6) hl FROM zt_cjhzb rcj,zt_zyxx zy,zt_xmxx xm where rcj.zyid=zy.zyid "
            "and zy.xmid=xm.xmid and rcj.bz1 = 1 %s order by xm.xmid,zy.zyid,rcj.sxh")},
        {12, QStringLiteral(
            "SELECT $UNIT UnitGUID,zy.zymc zymc,fy.sxh, fy.xh 序号, fy.mc 工程名称, fy.nr 工程内容, "
            "round(ifnull(fy.je,0),2) \"金额（元）\", fy.bz 备注 FROM zt_zyfymxb fy,zt_zyxx zy,zt_xmxx xm "
            "where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb = 322 %s order by xm.xmid,zy.zyid,fy.sxh")},
        {14, QStringLiteral(
            "select $UNIT UnitGUID,zy.zymc,fy.sxh,fy.xh 序号, fy.mc 项目名称, round(ifnull(fy.sl,0),2) 项目价值, "
            "fy.nr 服务内容, null 计算基础, round(ifnull(fy.dj,0),4) 费率,round(ifnull(fy.je,0),2) \"金额（元）\",fy.bz "
            "from zt_zyfymxb fy,zt_zyxx zy,zt_xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb = 34 %s "
            "order by xm.xmid,zy.zyid,") + sqlite::codeOrder(QStringLiteral("fy.xh"))},
        {15, QStringLiteral(
            "SELECT $UNIT UnitGUID,zy.zymc,fy.fybm 变量, fy.sxh, fy.xh 序号,fy.fymc 项目名称,fy.JFJS 取费基数, "
            "round(ifnull(fy.JSJSJE,0),2) 计算基数,round(ifnull(fy.jfxs,0),4) 计算费率,round(ifnull(fy.je,0),2) "
            "\"金额（元）\", fy.fylb, round(ifnull(fy.CLZGJ,0),2) CLZGJ FROM zt_zyfyb fy,zt_zyxx zy,zt_xmxx xm "
            "where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb in ('4','4.1','5','5.1','5.2','6') %s "
            "order by xm.xmid,zy.zyid,fy.fylb,fy.sxh")},
        {16, QStringLiteral(
            "select $UNIT UnitGUID,zy.zymc,fy.xh,fy.cjbh,fy.cjmc,fy.gg,fy.dw, "
            "round((case when (fy.hl is null) then 0 else fy.hl end),2) hl,"
            "round((case when (fy.scj is null) then 0 else fy.scj end),2) scj, "
            "round((case when ((fy.scj*fy.hl) is null) then 0 else (fy.scj*fy.hl) end),2) hj "
            "from zt_cjhzb fy,zt_zyxx zy,zt_xmxx xm where fy.zyid = zy.zyid and zy.xmid=xm.xmid and fy.bz1=3 "
            "and zycl=1 %s order by xm.xmid,zy.zyid,fy.sxh")},
    }),
    .blankRows = docgen::reports::tableTexts({
        {16, QStringLiteral("select '' UnitGUID,'' zymc,1 xh,'' cjbh,'' cjmc,'' gg,'' dw, 0 hl,0 scj, 0 hj")},
    }),
    .dayWorkRows = QStringLiteral(
        "select xh,mc,dw,round(ifnull(sl,0),6) zdsl,round(ifnull(dj,0),3) zhdj,round(ifnull(je,0),2) zdhj "
        "from zt_zyfymxb where zyid=? and fylb=? order by sxh"),
    .dayWorkFirstRow = 0,
    // The item's norms, and its contents by amount; both found through the
    // FGUID indexes (the unit's index would walk all of a unit's rows for
    // every item; the guid is the item's own, in its unit).
    .normBand = QStringLiteral(
        "select zyid, guid, fguid, sxh, xh, xmbm, debh, xmmc, jldw, round(ifnull(gcsl,0),6) gcsl, "
        "round(ifnull(qdzhdj,0),2) qdzhdj, round(ifnull(qdrgf,0),2) qdrgf, round(ifnull(qdclf,0),2) qdclf, "
        "round(ifnull(qdjxf,0),2) qdjxf, round(ifnull(qdglf,0),2) qdglf, round(ifnull(qdlr,0),2) qdlr, "
        "round(ifnull(qdrgf*gcsl,0),2) qdrgfhj, round(ifnull(qdclf*gcsl,0),2) qdclfhj, "
        "round(ifnull(qdjxf*gcsl,0),2) qdjxfhj, round(ifnull(qdglf*gcsl,0),2) qdglfhj, "
        "round(ifnull(qdlr*gcsl,0),2) qdlrhj from zt_fbfxqd where +zyid=:zyid and fguid=:guid order by sxh"),
    .materialBand = QStringLiteral(
        "select h.hlid, h.cjlb, h.cjbh, h.cjmc, h.gg zycl, h.gg, h.dw, round(ifnull(h.hl,0),6) hl, "
        "round(ifnull(h.scj,0),2) scj, round(ifnull(h.hl*h.scj,0),2) hj from zt_hlb h "
        "where h.fguid=:guid order by ifnull(h.hl,0)*ifnull(h.scj,0) desc limit :TOPGS"),
    .unnamedProjectBlanksName = true,
};

} // namespace

// Rebuilds the list from parsed numbers instead of passing the text on, so the result holds
// nothing but digits, minus signs and commas: "007, 5" becomes "7,5". Blank text is a valid, empty
// list and returns true. An empty entry fails, so "1,,2" and "1," are both refused, as is a number
// too large for 64 bits. The pointer out must not be null.
bool TCostReportBinder::integerList(const QString& text, QString* out)
{
    QStringList parts;
    if (!text.trimmed().isEmpty()) {
        for (const QString& p : text.split(QLatin1Char(','))) {
            bool ok = false;
            // Spaces around an entry are dropped first, but spaces within it make the conversion
            // fail, so "1 2" is not read as 12.
            const qlonglong v = p.trimmed().toLongLong(&ok);
            if (!ok)
                return false;
            parts << QString::number(v);
        }
    }
    *out = parts.join(QLatin1Char(','));
    // The result is assigned only after the last entry has parsed; on a false return the caller's
    // string keeps its former value.
    return true;
}

// Adds the ID-list form to the inherited overloads. Both paths end in bindSource, so the return
// codes are the same whichever way the units are chosen. Only ABZ 1 reads Axmid and Azyid; with
// any other value their content is not even checked, so a malformed list goes unnoticed there.
int TCostReportBinder::setBbDbsource(int AbbIndex, bool AisAll, int ABZ, const QString& Axmid, const QString& Azyid)
{
    if (ABZ != 1)
        return bindSource(AbbIndex, AisAll, {});
    // The lists are parsed inside the callback, so a malformed one raises its exception while
    // bindSource is running, not before it is called. The lambda captures the arguments by
    // reference, which means it may be used only during this call and must not be kept for later
    // drawing.
    return bindSource(AbbIndex, AisAll, [&] {
        // Only integers reach the statement.
        docgen::reports::UnitLists lists;
        // The single projects are checked first, and a failure there skips the units. Either
        // failure abandons the whole lists object, so a half-filled selection is never returned.
        // Two blank texts pass and give two empty lists; what those select is decided where the
        // condition is built.
        if (!integerList(Axmid, &lists.singleProjects) || !integerList(Azyid, &lists.units))
            throw std::runtime_error("not an ID list");
        return lists;
    });
}

// Binds a table the same way whatever its index, which is why the index has no name. The statement
// arrives complete, with its unit condition in place. m_db is dereferenced without a check, so a
// connection must have been set by this point, although the constructor allows a null one. The
// result is 0 unless an exception leaves the method.
int TCostReportBinder::bindRows(int, const QString& sql, docgen::reports::RowBands bands)
{
    // The count comes from a query of its own because the rows are read later, as pages are drawn,
    // and so cannot be counted here. If the tables change between binding and drawing, the count
    // and the drawn rows can differ.
    gReportRowCount = docgen::reports::countRows(*m_db, sql);
    // The bands are moved into the row source, so they must not be used again after this line.
    renderer().setRows(docgen::reports::queryRowSource(*m_db, sql, {}, std::move(bands)));
    return 0;
}

// Ignores the section passed in and runs its own query, because it needs BB_TBR from ZT_BDXX_BCB
// beside the section's columns. Without a section row the variables and gReportRowCount keep what
// they held, yet the result is still 0; a caller that needs to tell the cases apart has to reset
// the count beforehand.
int TCostReportBinder::bindCover(const ReportDataset&)
{
    // The inner select finds the ZT_BDXX_BCB row with the same wjlx and picks the name column by
    // that type. Types other than 2 and 3 give an empty text, while a missing row gives NULL. Only
    // the first section row is used below.
    const ReportDataset one = query(QStringLiteral(
        "select (select (case when b.wjlx=2 then b.BZR when b.wjlx=3 then b.TBR else '' end) BB_TBR "
        "from ZT_BDXX_BCB b where b.wjlx=a.wjlx) BB_TBR, a.* from ZT_BDXX a"));
    if (!one.isEmpty()) {
        // One name fills two variables, Prj_ProjectName and DWGCMC, so layouts using either one
        // show the same text.
        const QVariant name = one.value(0, {QStringLiteral("BDMC")});
        renderer().setVariable(QStringLiteral("Prj_ProjectName"), name);
        renderer().setVariable(QStringLiteral("Prj_BidderCompany"), one.value(0, {QStringLiteral("BB_TBR")}));
        renderer().setVariable(QStringLiteral("DWGCMC"), name);
        gReportRowCount = 1;
    }
    return 0;
}

// Fills the title page from the first section row. Unlike the cover, it also writes its variables
// when there is no row, so that no value set by an earlier report stays on the page. Both paths
// return 0, and only the path with a row sets the count to 1.
int TCostReportBinder::bindTitle()
{
    docgen::reports::ReportRenderer& r = renderer();
    // Each value from ZT_BDXX_BCB is a select of its own, matched by wjlx, so a missing partner
    // row leaves those columns NULL without losing the section row. The total is TBZJ for type 2,
    // KZJZJ for type 3 and 0 for other types. Its ifnull sits inside the select and covers only an
    // empty amount in a row that exists; with no partner row BB_XMZJ is still NULL.
    const ReportDataset one = query(QStringLiteral(
        "SELECT (SELECT b.ZBR FROM ZT_BDXX_BCB b WHERE b.WJLX=a.WJLX) BB_ZBR, a.BDMC, "
        "(SELECT round(ifnull((case when c.wjlx=2 then c.TBZJ when c.wjlx=3 then c.KZJZJ else 0 end),0),2) "
        "FROM ZT_BDXX_BCB c WHERE c.WJLX=a.WJLX) BB_XMZJ, "
        "(select (case when b.wjlx=3 then b.BZR when b.wjlx=2 then b.TBR else '' end) BB_TBR from ZT_BDXX_BCB b "
        "where b.wjlx=a.wjlx) BB_TBR, tbfr, (select BZR from ZT_BDXX_BCB b where b.wjlx=a.wjlx) BB_BZR, "
        "(select BZRQ from ZT_BDXX_BCB b where b.wjlx=a.wjlx) BB_BZRQ from ZT_BDXX a limit 1"));
    // Used only when there is no section row. The two price variables are left out because they
    // are set to a zero amount, not to blank. A new text variable on the title page belongs in
    // this list as well, or it would keep its old value in that case.
    const QStringList texts{QStringLiteral("Prj_ProjectName"), QStringLiteral("Prj_BuildCompany"),
                            QStringLiteral("Prj_BidderCompany"), QStringLiteral("Prj_BidderPerson"),
                            QStringLiteral("Prj_Budgeteer"), QStringLiteral("BZRQ"), QStringLiteral("BZRQ_Y"),
                            QStringLiteral("BZRQ_M"), QStringLiteral("BZRQ_D")};
    if (one.isEmpty()) {
        for (const QString& t : texts)
            r.setVariable(t, QString());
        r.setVariable(QStringLiteral("Prj_BidderPrice"), QStringLiteral("0"));
        // The amount in words is made from the same zero as the figure above it, so the two agree
        // on an empty page.
        r.setVariable(QStringLiteral("Prj_BidderPrice_RMB"), velCommon::MoneyToChineseUpper(0));
        return 0;
    }
    // NULL here means no partner row was found, which is different from a total of 0. It is passed
    // on as an empty text with the number 0, whereas a real total of 0 gives the text "0" with the
    // number 0.
    const QVariant xmzj = one.value(0, {QStringLiteral("BB_XMZJ")});
    nameBidder(one.value(0, {QStringLiteral("BDMC")}), one.value(0, {QStringLiteral("BB_TBR")}),
               one.value(0, {QStringLiteral("tbfr")}), xmzj.isNull() ? QString() : xmzj.toString(), xmzj.toDouble());
    r.setVariable(QStringLiteral("Prj_Budgeteer"), one.value(0, {QStringLiteral("BB_BZR")}));
    const QDate date = docgen::reports::storedDate(one.value(0, {QStringLiteral("BB_BZRQ")}).toString());
    // The four date variables share this check, so a missing or unreadable date blanks them all
    // together. Month and day keep two digits: the fifth of March gives "03" and "05".
    const auto shown = [&](const char* form) { return date.isValid() ? date.toString(QString::fromUtf8(form)) : QString(); };
    r.setVariable(QStringLiteral("BZRQ"), shown("yyyy-MM-dd"));
    r.setVariable(QStringLiteral("BZRQ_Y"), shown("yyyy"));
    r.setVariable(QStringLiteral("BZRQ_M"), shown("MM"));
    r.setVariable(QStringLiteral("BZRQ_D"), shown("dd"));
    gReportRowCount = 1;
    return 0;
}

// Starts from a default ReportEdition, so a field not assigned here keeps the default that type
// gives it. Besides the two texts it sets three switches. The result is returned by value, and a
// caller may change its copy without affecting others.
docgen::reports::ReportEdition costReportEdition()
{
    docgen::reports::ReportEdition e;
    e.folderCaption = QStringLiteral("请选择文件保存路径：");
    e.folderPrefix = QStringLiteral("报表输出目录_");
    e.printAllUnits = false;
    e.rebuildOnShow = true;
    e.progressBox = true;
    return e;
}

// The constructor passes this reference to the base class, so the tables must already be built
// when a binder is created. They are a file-level constant filled at program start; a binder that
// is itself a global in another source file could be created before them, as the order between
// files is not fixed.
const BillTables& TCostReportBinder::tables()
{
    return kTables;
}

} // namespace cost
