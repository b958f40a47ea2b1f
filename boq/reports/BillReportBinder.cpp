#include "boq/reports/BillReportBinder.h"

#include "common/sqlite/Connection.h"
#include "common/velCommon.h"
#include "platform/Prompter.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <exception>

namespace boq::reports {

using docgen::reports::CheckTree;
using docgen::reports::ReportDataset;

namespace {

const QString kCaption = QStringLiteral("提示");

// "XM" + XMID + "ZY" + ZYID.
const char* const kUnitText = "'XM'||xm.xmid||'ZY'||zy.zyid";

QString unitSql(const char* body)
{
    return QString::fromUtf8(body).replace(QStringLiteral("$UNIT"), QString::fromUtf8(kUnitText));
}

// The blank row of the tables that print without data.
QString blankRow(int AbbIndex)
{
    switch (AbbIndex) {
    case 10:
        return QStringLiteral("select '' UnitGUID, '' zymc, '' 序号, '' 项目名称, '' 计量单位, 0 \"暂定金额（元）\", '' 备注");
    case 11:
        return QStringLiteral("select '' UnitGUID, '' zymc, '' 序号, '' \"材料名称、规格、型号\", '' 计量单位, 0 \"单价（元）\", '' 备注");
    case 12:
        return QStringLiteral("select '' UnitGUID, '' zymc, '' 序号, '' 工程名称, '' 工程内容, 0 \"金额（元）\", '' 备注");
    case 14:
        return QStringLiteral("select '' UnitGUID, '' zymc, '' 序号, '' 项目名称, '' 项目价值, '' 服务内容, '' 计算基础, "
                              "0 费率, 0 \"金额（元）\"");
    case 16:
        return QStringLiteral("select '' UnitGUID, '' zymc, 1 xh, '' cjbh, '' cjmc, '' gg, '' dw, 0 hl, 0 scj, 0 hj");
    default:
        return {};
    }
}

// The provisional sum of a unit's bill rows of kinds 2 and 4; a unit without
// such rows counts 0, so its ZYZGJHJ still counts.
const char* const kUnitZgj =
    "(ifnull((select sum(f.zgj) from fbfxqd f where f.zyid=zy.zyid and f.sjlb in (2,4)),0) + ifnull(zy.zyzgjhj,0))";

} // namespace

QString TBillReportBinder::conditionOf(int AbbIndex, bool AisAll, const docgen::reports::UnitLists& lists)
{
    if (AisAll)
        return QStringLiteral(" ");
    if (AbbIndex == 2)
        return QStringLiteral(" and xm.xmid in (") + lists.singleProjects + QStringLiteral(") ");
    return QStringLiteral(" and zy.zyid in (") + lists.units + QStringLiteral(") ");
}

QString TBillReportBinder::statementOf(int AbbIndex, const QString& condition)
{
    QString sql;
    switch (AbbIndex) {
    case 2:
        sql = QStringLiteral(
            "select xm.xmid, xm.xmmc, round(ifnull(xm.xmzj,0),2) xmzj, "
            "round(ifnull(sum(%1),0),2) zgj, round(ifnull(sum(zy.aqwmfhj),0),2) aqwmf, "
            "round(ifnull(sum(zy.qdgf),0),2) qdgf, round(ifnull(sum(zy.qdsj),0),2) qdsj "
            "from xmxx xm, zyxx zy where zy.xmid=xm.xmid %s group by xm.xmid")
                  .arg(QString::fromUtf8(kUnitZgj));
        break;
    case 3:
        sql = QStringLiteral(
            "select xm.xmid UnitGUID, 0 变量, zy.xh 序号, xm.xmid, xm.xmmc xmmc, zy.zymc 汇总内容, "
            "round(ifnull(zy.zyzj,0),2) HJ, round(%1,2) zgj, round(ifnull(zy.aqwmfhj,0),2) aqwmf, "
            "round(ifnull(zy.qdgf,0),2) qdgf from xmxx xm, zyxx zy where zy.xmid=xm.xmid %s "
            "order by xm.xmid, zy.zyid")
                  .arg(QString::fromUtf8(kUnitZgj));
        break;
    case 4:
        sql = unitSql(
            "select $UNIT UnitGUID, 1 变量, fy.fybm 序号, zy.zymc xmmc, fy.fylb, fy.fymc 汇总内容, "
            "round(fy.je,2) \"金额（元）\", case "
            "when fy.fylb=10 then (select round(sum(f.zgj),2) from fbfxqd f where f.zyid=zy.zyid and f.sjlb=2) "
            "when fy.fylb in (20,22) then (select round(sum(f.zgj),2) from fbfxqd f where f.zyid=zy.zyid and f.sjlb=4) "
            "when fy.fylb in (30,322) then round(zy.zyzgjhj,2) else 0 end \"暂估价（元）\" "
            "from zyfyb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid %s "
            "order by xm.xmid, zy.zyid, fy.xh");
        break;
    case 5:
        sql = unitSql(
            "select $UNIT UnitGUID, 8 TYPE, zy.zymc, fb.xh, fb.sjlb, fb.xmbm, fb.xmmc, fb.xmtz, fb.jldw, fb.gcsl, fb.qdzhdj, "
            "round(fb.hj,2) hj, round(fb.zgj,2) zgj from fbfxqd fb, zyxx zy, xmxx xm "
            "where fb.zyid=zy.zyid and zy.xmid=xm.xmid and fb.sjlb in (1,2) %s order by xm.xmid, zy.zyid, fb.xh");
        break;
    case 6:
        sql = QStringLiteral(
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
            "from fbfxqd fb, zyxx zy where fb.zyid=zy.zyid and fb.sjlb=2 %s) t order by t.xmid, t.zyid, t.xh");
        break;
    case 7:
        sql = QStringLiteral(
            "select (xm.xmid*10000)||zy.zyid UnitGUID, zy.zymc zymc, ifnull(qd.xh,0) 序号, 8 类型, qd.xmbm 项目编码, "
            "qd.xmmc 项目名称, qd.xmtz 项目特征描述, qd.jldw 计量单位, ifnull(qd.gcsl,0) 数量, ifnull(qd.qdzhdj,0) qdzhdj, "
            "case when qd.hj is null or qd.hj='' then 0 else qd.hj end hj, "
            "case when qd.zgj is null or qd.zgj='' then 0 else qd.zgj end zgj "
            "from fbfxqd qd, zyxx zy, xmxx xm where qd.zyid=zy.zyid and zy.xmid=xm.xmid and qd.sjlb=4 %s "
            "order by xm.xmid, zy.zyid, qd.xh");
        break;
    case 8:
        sql = unitSql(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.fybm 变量, fy.xh 序号, fy.fylb, fy.fybm 项目编码, fy.mc 项目名称, "
            "fy.dj 费率, fy.je \"金额（元）\", fy.bz 备注, null 调整费率, null 调整后金额, null 计算基础 "
            "from zyfymxb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid "
            "and fy.fylb in (21,211,2111,2112,2113) %s order by xm.xmid, zy.zyid, fy.xh");
        break;
    case 9:
        sql = unitSql(
            "select $UNIT UnitGUID, zy.zymc zymc, case q.fylb when 321 then 2 when 322 then 1 else 0 end 变量, "
            "q.xh 序号, q.xmmc 项目名称, ifnull(q.hj,0) \"金额（元）\", null 备注 "
            "from qtxmqd q, zyxx zy, xmxx xm where q.zyid=zy.zyid and zy.xmid=xm.xmid "
            "and ifnull(q.fylb,0) not in (3,4,5) %s order by xm.xmid, zy.zyid, q.xh");
        break;
    case 10:
        sql = unitSql(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.xh 序号, fy.mc 项目名称, fy.dw 计量单位, "
            "case when fy.je is null or fy.je='' then 0 else round(fy.je,5) end \"暂定金额（元）\", fy.bz 备注 "
            "from zyfymxb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb=31 %s "
            "order by xm.xmid, zy.zyid, fy.xh");
        break;
    case 11:
        sql = unitSql(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.xh 序号, fy.mc \"材料名称、规格、型号\", fy.dw 计量单位, "
            "round(ifnull(fy.dj,0),5) \"单价（元）\", fy.bz 备注 "
            "from zyfymxb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb=321 %s "
            "order by xm.xmid, zy.zyid, fy.xh");
        break;
    case 12:
        sql = unitSql(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.xh 序号, fy.mc 工程名称, fy.bz 工程内容, "
            "round(ifnull(fy.je,0),5) \"金额（元）\", null 备注 "
            "from zyfymxb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb=322 %s "
            "order by xm.xmid, zy.zyid, fy.xh");
        break;
    case 14:
        sql = unitSql(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.xh 序号, fy.mc 项目名称, fy.sl 项目价值, fy.bz 服务内容, "
            "null 计算基础, round(ifnull(fy.dj,0),5) 费率, round(ifnull(fy.je,0),5) \"金额（元）\" "
            "from zyfymxb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.fylb=34 %s "
            "order by xm.xmid, zy.zyid, fy.xh");
        break;
    case 15:
        sql = unitSql(
            "select $UNIT UnitGUID, zy.zymc zymc, fy.fybm 变量, fy.xh 序号, fy.fymc 项目名称, '' 计算基础, '' 计算基数, "
            "fy.jfxs 计算费率, fy.je \"金额（元）\" "
            "from zyfyb fy, zyxx zy, xmxx xm where fy.zyid=zy.zyid and zy.xmid=xm.xmid and fy.bz in ('GF','SJ') %s "
            "order by xm.xmid, zy.zyid, fy.fylb, fy.xh");
        break;
    case 16:
        sql = unitSql(
            "select $UNIT UnitGUID, zy.zymc zymc, c.xh, c.cjbh, c.cjmc, c.gg, c.dw, round(ifnull(c.hl,0),2) hl, "
            "round(ifnull(c.scj,0),2) scj, round(ifnull(c.scj*c.hl,0),2) hj "
            "from cjhzb c, zyxx zy, xmxx xm where c.zyid=zy.zyid and zy.xmid=xm.xmid and c.zycl=1 %s "
            "order by xm.xmid, zy.zyid, c.xh");
        break;
    default:
        return {};
    }
    return sql.replace(QStringLiteral("%s"), condition);
}

ReportDataset TBillReportBinder::query(const QString& sql, const QVariantList& values)
{
    return docgen::reports::queryRows(*m_db, sql, values);
}

int TBillReportBinder::setTreeNODE(CheckTree& ATreeL)
{
    return docgen::reports::fillUnitTree(m_db, QStringLiteral(""), ATreeL);
}

int TBillReportBinder::setBbDbsource(int AbbIndex, bool AisAll)
{
    if (AbbIndex < 0 || AbbIndex >= docgen::reports::kReportCount || !frxReport1)
        return 1;
    try {
        docgen::reports::UnitLists lists;
        if (!AisAll && cxtrlstML)
            lists = docgen::reports::chosenUnits(*cxtrlstML);
        const QString file = docgen::reports::layoutFile(gReportDir, AbbIndex);
        if (!QFileInfo(file).isFile())
            return 1;
        frxReport1->clear();
        QString error;
        if (!frxReport1->loadFromFile(file, &error))
            throw std::runtime_error(error.toStdString());
        if (!m_db || !m_db->isOpen())
            throw std::runtime_error("not connected");
        return bind(AbbIndex, conditionOf(AbbIndex, AisAll, lists));
    } catch (const std::exception&) {
        platform::Prompter::instance().message(docgen::reports::kBindFailed, kCaption,
                                               platform::Prompter::Icon::Error);
        return -1;
    }
}

void TBillReportBinder::dayWork(const QString& condition, ReportDataset& out)
{
    m_db->executeScript(QStringLiteral(
        "DROP TABLE IF EXISTS temp.Table_12_4;"
        "CREATE TEMP TABLE Table_12_4 (SJLX INTEGER, UnitGUID INTEGER, XMID INTEGER, ZYID INTEGER, ZYMC TEXT, "
        "BH TEXT, MC TEXT, DW TEXT, ZDSL REAL, SJSL REAL, ZHDJ REAL, SJHJ REAL, PX INTEGER, ZDHJ REAL);"));
    const ReportDataset units = query(
        QStringLiteral("select xm.xmid,zy.zyid,zy.zymc,zy.demc from ZYXX zy,xmxx xm  where zy.xmid=xm.xmid %1 "
                       "order by zy.xmid,zy.zyid")
            .arg(condition));
    sqlite::Statement ins = m_db->prepare(QStringLiteral(
        "INSERT INTO temp.Table_12_4 (SJLX,UnitGUID,XMID,ZYID,ZYMC,BH,MC,DW,ZDSL,SJSL,ZHDJ,SJHJ,PX,ZDHJ) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    int px = 0;
    for (int u = 0; u < units.rows.size(); ++u) {
        const qint64 xmid = units.value(u, {QStringLiteral("xmid")}).toLongLong();
        const qint64 zyid = units.value(u, {QStringLiteral("zyid")}).toLongLong();
        const QVariant zymc = units.value(u, {QStringLiteral("zymc")});
        const qint64 key = xmid * 10000 + zyid;
        auto add = [&](int sjlx, const QVariant& bh, const QVariant& mc, const QVariant& dw, const QVariant& zdsl,
                       const QVariant& zhdj, const QVariant& sjhj, const QVariant& zdhj) {
            ins.reset();
            ins.bindAll({sjlx, key, xmid, zyid, zymc, bh, mc, dw, zdsl, QVariant(), zhdj, sjhj, ++px, zdhj});
            ins.run();
        };
        struct Group {
            int fylb;
            const char* bh;
            const char* mc;
            int sjlx;
            const char* subtotal;
        };
        static const Group groups[] = {{331, "一", "人  工", 1, "人工小计"},
                                       {332, "二", "材  料", 2, "材料小计"},
                                       {333, "三", "施工机械", 3, "施工机械小计"}};
        for (const Group& g : groups) {
            add(0, QString::fromUtf8(g.bh), QString::fromUtf8(g.mc), QVariant(), QVariant(), QVariant(), QVariant(),
                QVariant());
            const ReportDataset rows = query(
                QStringLiteral("select xh, mc, dw, sl, dj, je from zyfymxb where zyid=? and fylb=? order by xh"),
                {zyid, g.fylb});
            for (int k = 0; k < rows.rows.size(); ++k)
                add(0, rows.rows[k][0], rows.rows[k][1], rows.rows[k][2], rows.rows[k][3], rows.rows[k][4], QVariant(),
                    rows.rows[k][5]);
            const QVariant sum =
                m_db->scalar(QStringLiteral("select sum(je) from zyfymxb where zyid=? and fylb=?"), {zyid, g.fylb});
            add(g.sjlx, QVariant(), QString::fromUtf8(g.subtotal), QVariant(), QVariant(), QVariant(), sum, QVariant());
        }
        if (units.value(u, {QStringLiteral("demc")}).toString().contains(QLatin1String("2008"))) {
            const QVariant labour = m_db->scalar(
                QStringLiteral("select 0.38*ifnull(sum(je),0) from zyfymxb where zyid=? and fylb=331"), {zyid});
            add(4, QStringLiteral("四"), QStringLiteral("企业管理费和利润"), QVariant(), QVariant(), QVariant(), labour,
                QVariant());
        }
    }
    out = query(QStringLiteral("select * from temp.Table_12_4 order by PX"));
}

void TBillReportBinder::analysis(const QString& condition, ReportDataset& out)
{
    out = query(statementOf(6, condition));
    sqlite::Statement de = m_db->prepare(QStringLiteral(
        "select zmid, xh, xmbm, debh, xmmc, jldw, gcsl, round(qdzhdj,2) qdzhdj, round(qdrgf,2) qdrgf, "
        "round(qdclf,2) qdclf, round(qdjxf,2) qdjxf, round(qdglf,2) qdglf, round(qdlr,2) qdlr, round(wjjc,2) wjjc, "
        "sjlb, round(qdrgf*gcsl,2) qdrgfhj, round(qdclf*gcsl,2) qdclfhj, round(qdjxf*gcsl,2) qdjxfhj, "
        "round(qdglf*gcsl,2) qdglfhj, round(qdlr*gcsl,2) qdlrhj, 0 rghl, null rgdj, null wjccf "
        "from fbfxqd where zyid=:zyid and bz3=:zmid and sjlb=3 order by xh"));
    sqlite::Statement cl = m_db->prepare(QStringLiteral(
        "select * from ("
        "select h.hlid, h.cjlb, h.zmid id, f.sjlb, h.cjmc, h.gg zycl, h.dw, ifnull(h.hl,0) hl, ifnull(h.scj,0) scj, "
        "ifnull(round(h.hl*h.scj,5),0) hj from hlb h, fbfxqd f "
        "where h.zmid=:zmid and h.cjlb=4 and f.zmid=h.zmid and f.sjlb=2 and f.zyid=:zyid "
        "union all "
        "select h.hlid, h.cjlb, h.zmid id, f.sjlb, h.cjmc, h.gg zycl, h.dw, ifnull(h.hl,0) hl, ifnull(h.scj,0) scj, "
        "ifnull(round(h.hl*h.scj,5),0) hj from hlb h, fbfxqd f "
        "where h.zmid=:zmid and h.cjlb=3 and f.zmid=h.zmid and f.sjlb=2 and f.zyid=:zyid"
        ") order by hj desc limit :TOPGS"));
    auto read = [](sqlite::Statement& st) {
        ReportDataset d;
        d.fields = st.columnNames();
        const int n = st.columnCount();
        while (st.step()) {
            QVariantList row;
            for (int i = 0; i < n; ++i)
                row << st.value(i);
            d.rows << row;
        }
        return d;
    };
    const int zyidAt = out.fieldIndex({QStringLiteral("zyid")});
    const int zmidAt = out.fieldIndex({QStringLiteral("zmid")});
    out.details.reserve(out.rows.size());
    for (const QVariantList& row : out.rows) {
        QHash<QString, ReportDataset> band;
        de.reset();
        de.clearBindings();
        de.bind(QStringLiteral("zyid"), row[zyidAt]);
        de.bind(QStringLiteral("zmid"), row[zmidAt]);
        band.insert(QStringLiteral("DE"), read(de));
        cl.reset();
        cl.clearBindings();
        cl.bind(QStringLiteral("zyid"), row[zyidAt]);
        cl.bind(QStringLiteral("zmid"), row[zmidAt]);
        cl.bind(QStringLiteral("TOPGS"), TOPGS);
        band.insert(QStringLiteral("CL"), read(cl));
        out.details << band;
    }
}

int TBillReportBinder::bind(int AbbIndex, const QString& condition)
{
    docgen::reports::ReportRenderer& r = *frxReport1;
    const ReportDataset bd = query(QStringLiteral("select * from BDXX"));
    const QStringList bdmc{QStringLiteral("BDMC")};
    auto sectionName = [&] {
        if (!bd.isEmpty()) {
            r.setVariable(QStringLiteral("Prj_ProjectName"), bd.value(0, bdmc));
            r.setVariable(QStringLiteral("DWGCMC"), bd.value(0, bdmc));
        }
    };
    auto singleProjectName = [&] {
        const QVariant name = m_db->scalar(QStringLiteral("select XMMC from XMXX limit 1"));
        if (!name.isNull())
            r.setVariable(QStringLiteral("DWGCMC"), name);
    };
    ReportDataset data;
    switch (AbbIndex) {
    case 0:
        if (bd.isEmpty())
            return 1;
        r.setVariable(QStringLiteral("Prj_ProjectName"), bd.value(0, bdmc));
        r.setVariable(QStringLiteral("Prj_BidderCompany"), bd.value(0, {QStringLiteral("TBR")}));
        r.setVariable(QStringLiteral("DWGCMC"), bd.value(0, bdmc));
        return 0;
    case 1: {
        const ReportDataset one = query(QStringLiteral(
            "select BDMC, round(ifnull(XMZJ,0),2) XMZJ, TBR, TBFR, BZRQ from BDXX limit 1"));
        if (one.isEmpty())
            return 1;
        const QVariant tbr = one.value(0, {QStringLiteral("TBR")});
        const double xmzj = one.value(0, {QStringLiteral("XMZJ")}).toDouble();
        r.setVariable(QStringLiteral("Prj_ProjectName"), one.value(0, bdmc));
        r.setVariable(QStringLiteral("Prj_BuildCompany"), tbr);
        r.setVariable(QStringLiteral("Prj_BidderCompany"), tbr);
        r.setVariable(QStringLiteral("Prj_BidderPerson"), one.value(0, {QStringLiteral("TBFR")}));
        r.setVariable(QStringLiteral("Prj_BidderPrice"), QString::number(xmzj, 'g', 15));
        r.setVariable(QStringLiteral("Prj_BidderPrice_RMB"), velCommon::MoneyToChineseUpper(xmzj));
        const QString stored = one.value(0, {QStringLiteral("BZRQ")}).toString();
        QDate date = QDate::fromString(stored.left(10), Qt::ISODate);
        if (!date.isValid())
            date = QDateTime::fromString(stored, Qt::ISODate).date();
        r.setVariable(QStringLiteral("BZRQ"), date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : stored);
        return 0;
    }
    case 2:
        if (!bd.isEmpty())
            r.setVariable(QStringLiteral("Prj_ProjectName"),
                          m_db->scalar(QStringLiteral("select BDMC from BDXX limit 1")));
        data = query(statementOf(2, condition));
        break;
    case 5:
        r.setVariable(QStringLiteral("BDMC"), m_db->scalar(QStringLiteral("select BDMC from BDXX where ID=1")));
        data = query(statementOf(5, condition));
        break;
    case 6:
        sectionName();
        singleProjectName();
        analysis(condition, data);
        break;
    case 9:
        if (!bd.isEmpty())
            r.setVariable(QStringLiteral("Prj_ProjectName"), bd.value(0, bdmc));
        singleProjectName();
        data = query(statementOf(9, condition));
        break;
    case 13:
        sectionName();
        r.setVariable(QStringLiteral("Unit_WorkFeeTotal"), 1);
        r.setVariable(QStringLiteral("Unit_MaterialFeeTotal"), 2);
        r.setVariable(QStringLiteral("Unit_MachineFeeTotal"), 3);
        r.setVariable(QStringLiteral("Unit_Sum_Total"), 5);
        dayWork(condition, data);
        break;
    case 16:
        data = query(statementOf(16, condition));
        break;
    default:
        sectionName();
        data = query(statementOf(AbbIndex, condition));
        break;
    }
    if (data.isEmpty()) {
        const QString blank = blankRow(AbbIndex);
        if (blank.isEmpty())
            return 1;
        data = query(blank);
    }
    r.setDataset(std::move(data));
    return 0;
}

} // namespace boq::reports
