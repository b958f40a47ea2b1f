// The bid composer's bindings of the seventeen tables over fixture bid
// databases: every dataset equals what sqlite3 returns for the statement
// written out here by hand, for all units and for the checked ones.

#include "boq/reports/BillReportBinder.h"
#include "common/sqlite/Connection.h"
#include "common/velCommon.h"
#include "tests/pricedbill/PricedBillFixture.h"
#include "tests/reports/ReportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace reportstest;
using boq::reports::TBillReportBinder;
using docgen::reports::CheckTree;
using docgen::reports::ReportDataset;
using docgen::reports::ReportRenderer;

namespace reportstest {

// The fixture's bid database with the edges the reports care about: unit 2
// without day work, a single project without units, labour lines for the
// averaged and the quota-day labour price, main materials for 表-09.
inline void makeReportDatabase(const QString& path)
{
    // The base tables and rows must exist first, since the script below deletes from them and
    // selects from FBFXQD to build its own rows.
    pricedbilltest::makeBidDatabase(path);
    sqlite::Connection db(path);
    // Each priced item (SJLB 2) of units 1 and 2 gets two labour lines, one with spaces round its
    // name so that a match without trim misses it. Unit 3 gets the single quota-day line instead.
    // Every such item also gets concrete at 1.015 × 420 = 426.3 and cement at 0.3 × 450 = 135, far
    // enough apart to check their order by amount.
    db.executeScript(QStringLiteral(R"SQL(
DELETE FROM ZYFYMXB WHERE ZYID = 2 AND FYLB IN (331, 332, 333);
INSERT INTO XMXX (XH, XMID, XMMC, XMZJ, GUID) VALUES (3, 3, '附属工程', 0, 'XM3');
INSERT INTO HLB (GUID, ZMID, XH, CJBH, CJMC, DW, HL, SCJ, CJLB)
  SELECT 'PG' || ZMID, ZMID, 11, '00010002', '普工', '工日', 0.2, 90, 1 FROM FBFXQD WHERE SJLB = 2 AND ZYID IN (1, 2);
INSERT INTO HLB (GUID, ZMID, XH, CJBH, CJMC, DW, HL, SCJ, CJLB)
  SELECT 'JG' || ZMID, ZMID, 12, '00010003', ' 一般技工 ', '工日', 0.1, 150, 1 FROM FBFXQD WHERE SJLB = 2 AND ZYID IN (1, 2);
INSERT INTO HLB (GUID, ZMID, XH, CJBH, CJMC, DW, HL, SCJ, CJLB)
  SELECT 'DE' || ZMID, ZMID, 13, '00010000', '定额工日', '工日', 0.3, 74.3, 1 FROM FBFXQD WHERE SJLB = 2 AND ZYID = 3;
INSERT INTO HLB (GUID, ZMID, XH, CJBH, CJMC, GG, DW, HL, SCJ, CJLB)
  SELECT 'ZC' || ZMID, ZMID, 14, '80210009', '商品混凝土', 'C30', 'm3', 1.015, 420, 4 FROM FBFXQD WHERE SJLB = 2;
INSERT INTO HLB (GUID, ZMID, XH, CJBH, CJMC, GG, DW, HL, SCJ, CJLB)
  SELECT 'CL' || ZMID, ZMID, 15, '04010001', '水泥', 'P.O 42.5', 't', 0.3, 450, 3 FROM FBFXQD WHERE SJLB = 2;
)SQL"));
}

} // namespace reportstest

namespace {

// A dataset and sqlite3's rows (-json) agree: same count, and every column
// sqlite3 names has the same value (numbers to 1e-9, texts exactly, nulls).
QString compareWithSqlite3_(const ReportDataset& data, const QString& db, const QString& sql)
{
    // Returns an empty string on agreement, else the first difference found. Rows are compared by
    // position, so the order counts as well as the content. Only the columns sqlite3 names are
    // looked up; a further column in the dataset goes unnoticed.
    const auto r = suite::test::runTool(QStringLiteral("sqlite3"), {QStringLiteral("-json"), db, sql});
    if (r.exitCode != 0)
        return QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(r.err);
    // With -json sqlite3 prints nothing at all for a result without rows, which is no valid JSON,
    // so it is read as an empty array.
    const QJsonArray rows = QJsonDocument::fromJson(r.out.trimmed().isEmpty() ? QByteArray("[]") : r.out).array();
    if (rows.size() != data.rows.size())
        return QStringLiteral("rows: sqlite3 %1, dataset %2").arg(rows.size()).arg(data.rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject o = rows[i].toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (data.fieldIndex({it.key()}) < 0)
                return QStringLiteral("no field ") + it.key();
            const QVariant got = data.value(i, {it.key()});
            const QJsonValue want = it.value();
            // The type must agree too: a number held as text fails even if it reads the same, and
            // a null matches only a null, not 0.
            bool same = false;
            if (want.isNull())
                same = got.isNull();
            else if (want.isDouble())
                same = !got.isNull() && got.typeId() != QMetaType::QString && std::abs(got.toDouble() - want.toDouble()) < 1e-9;
            else
                same = got.typeId() == QMetaType::QString && got.toString() == want.toString();
            // The dataset's value is shown with its type name, since two values that look equal
            // may differ in type alone.
            if (!same)
                return QStringLiteral("row %1 %2: sqlite3 %3, dataset %4")
                    .arg(i)
                    .arg(it.key(), QString::fromUtf8(QJsonDocument(QJsonArray{want}).toJson(QJsonDocument::Compact)),
                         got.toString() + QLatin1Char('/') + QString::fromLatin1(got.typeName()));
        }
    }
    return {};
}

// The same result as std::string, which gtest prints readably when an expectation fails.
std::string compareWithSqlite3(const ReportDataset& data, const QString& db, const QString& sql)
{
    return compareWithSqlite3_(data, db, sql).toStdString();
}

// Binds from a fresh bid database into one report, with a tree whose nodes all start checked.
// Tests pass true for all units or false for the checked ones, and read the outcome from report
// and prompter.
class BinderTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        dbFile = file(QStringLiteral("bid.sdb"));
        // The file is written in full before the read-only connection opens it. The binder needs
        // that connection before setTreeNODE, which reads the section, projects and units from it.
        makeReportDatabase(dbFile);
        db.open(dbFile, sqlite::Connection::OpenMode::ReadOnly);
        binder.setConnection(&db);
        binder.frxReport1 = &report;
        binder.cxtrlstML = &tree;
        binder.gReportDir = layoutDir();
        ASSERT_EQ(binder.setTreeNODE(tree), 0);
    }
    // Only the unit with this key checked.
    void checkOnlyUnit(const QString& key)
    {
        // Unchecking node 0 clears everything below it, so earlier choices don't add up. Units sit
        // at level 2 under the section (0) and the single projects (1); the level test keeps a
        // project with the same key from being checked.
        tree.setChecked(0, false);
        for (int i = 0; i < tree.count(); ++i)
            if (tree.node(i).level == 2 && tree.node(i).key == key)
                tree.setChecked(i, true);
    }
    QString dbFile;
    sqlite::Connection db;
    TBillReportBinder binder;
    ReportRenderer report;
    CheckTree tree;
};

// Unit 2 of project 1 gives XM1ZY2. It stands in for $U in the statements that label their rows
// this way.
const char* const kUnitText = "'XM'||x.xmid||'ZY'||z.zyid";

// The statements as written out from the table descriptions; %1 the unit
// condition (on z.zyid, or x.xmid for 表-02).
QString handStatement(int index)
{
    // The texts keep two markers: $U, filled in at the end here, and %1, left for the caller's
    // unit condition. They are written apart from the binder's own statements, so a mistake in one
    // isn't copied into the other.
    QString s;
    switch (index) {
    case 2:
        // The inner join drops a single project without units, so 附属工程 has no row. Nulls count as
        // 0 before summing, and rounding comes after the sum, so the cents of several units don't
        // drift.
        s = "select x.xmid, x.xmmc, round(ifnull(x.xmzj,0),2) xmzj, round(sum(ifnull((select sum(q.zgj) from fbfxqd q "
            "where q.zyid=z.zyid and q.sjlb in (2,4)),0)+ifnull(z.zyzgjhj,0)),2) zgj, round(ifnull(sum(z.aqwmfhj),0),2) aqwmf, "
            "round(ifnull(sum(z.qdgf),0),2) qdgf, round(ifnull(sum(z.qdsj),0),2) qdsj "
            "from xmxx x join zyxx z on z.xmid=x.xmid where 1=1 %1 group by x.xmid order by x.xmid";
        break;
    case 3:
        // One row for each unit, where 表-02 has one for each project. The provisional sum is again
        // items of sjlb 2 and 4 plus the unit's own zyzgjhj.
        s = "select x.xmid UnitGUID, 0 变量, z.xh 序号, x.xmid, x.xmmc, z.zymc 汇总内容, round(ifnull(z.zyzj,0),2) HJ, "
            "round(ifnull((select sum(q.zgj) from fbfxqd q where q.zyid=z.zyid and q.sjlb in (2,4)),0)+ifnull(z.zyzgjhj,0),2) zgj, "
            "round(ifnull(z.aqwmfhj,0),2) aqwmf, round(ifnull(z.qdgf,0),2) qdgf "
            "from zyxx z join xmxx x on x.xmid=z.xmid where 1=1 %1 order by x.xmid, z.zyid";
        break;
    case 4:
        // The provisional price depends on the kind of fee: 10 sums the items of sjlb 2, 20 and 22
        // those of sjlb 4, 30 and 322 take the unit's zyzgjhj, and any other kind prints 0. XH is
        // sorted as a number first, then as text to settle ties such as 1 and 01.
        s = "select $U UnitGUID, 1 变量, f.fybm 序号, z.zymc xmmc, f.fylb, f.fymc 汇总内容, round(f.je,2) \"金额（元）\", "
            "case f.fylb when 10 then (select round(sum(q.zgj),2) from fbfxqd q where q.zyid=z.zyid and q.sjlb=2) "
            "when 20 then (select round(sum(q.zgj),2) from fbfxqd q where q.zyid=z.zyid and q.sjlb=4) "
            "when 22 then (select round(sum(q.zgj),2) from fbfxqd q where q.zyid=z.zyid and q.sjlb=4) "
            "when 30 then round(z.zyzgjhj,2) when 322 then round(z.zyzgjhj,2) else 0 end \"暂估价（元）\" "
            "from zyfyb f join zyxx z on f.zyid=z.zyid join xmxx x on x.xmid=z.xmid where 1=1 %1 order by x.xmid, z.zyid, cast(f.xh as integer), f.xh";
        break;
    case 5:
        // Takes sjlb 1 as well as 2, while the price analysis below takes 2 alone. TYPE is the
        // same constant for both.
        s = "select $U UnitGUID, 8 TYPE, z.zymc, q.xh, q.xmbm, q.xmmc, q.xmtz, q.jldw, q.gcsl, q.qdzhdj, round(q.hj,2) hj, "
            "round(q.zgj,2) zgj from fbfxqd q join zyxx z on q.zyid=z.zyid join xmxx x on x.xmid=z.xmid "
            "where q.sjlb in (1,2) %1 order by x.xmid, z.zyid, cast(q.xh as integer), q.xh";
        break;
    case 6:
        // The labour price has two rules. If demc contains 2008, it is the price of the 定额工日 line,
        // without weighting. Otherwise it is the average of the three named grades weighted by
        // quantity; with no such line the division gives null, which becomes 0. Both compare
        // trimmed names.
        s = "select z.xmid||'-'||z.zyid||'-'||q.zmid UnitGUID, z.xmid, z.zyid, z.zymc, z.demc, q.zmid, q.xh, q.xmbm, q.gcsl, "
            "round(q.qdrgf*q.gcsl,2) qdrgfhj, round(q.qdlr*q.gcsl,2) qdlrhj, "
            "case when z.demc like '%2008%' then round((select ifnull(sum(h.scj),0) from hlb h where h.zmid=q.zmid and h.cjlb=1 "
            "and trim(h.cjmc)='定额工日'),2) else ifnull(round((select sum(h.hl*h.scj) from hlb h where h.zmid=q.zmid and h.cjlb=1 "
            "and trim(h.cjmc) in ('普工','一般技工','高级技工'))/(select sum(h.hl) from hlb h where h.zmid=q.zmid and h.cjlb=1 "
            "and trim(h.cjmc) in ('普工','一般技工','高级技工')),2),0) end rgdj, round(q.wjjc/ifnull(q.gcsl,1),2) wjjcf "
            "from fbfxqd q join zyxx z on q.zyid=z.zyid where q.sjlb=2 %1 order by z.xmid, z.zyid, cast(q.xh as integer), q.xh";
        break;
    case 7:
        // The brackets matter, since || binds tighter than * in SQLite. The result is joined text:
        // project 1 and unit 2 give 100002, not the sum 10002 that the day-work table uses.
        s = "select (x.xmid*10000)||z.zyid UnitGUID, z.zymc, ifnull(q.xh,0) 序号, 8 类型, q.xmbm 项目编码, q.xmmc 项目名称, "
            "q.xmtz 项目特征描述, q.jldw 计量单位, ifnull(q.gcsl,0) 数量, ifnull(q.qdzhdj,0) qdzhdj, "
            "iif(ifnull(q.hj,'')='',0,q.hj) hj, iif(ifnull(q.zgj,'')='',0,q.zgj) zgj "
            "from fbfxqd q join zyxx z on q.zyid=z.zyid join xmxx x on x.xmid=z.xmid where q.sjlb=4 %1 order by x.xmid, z.zyid, cast(q.xh as integer), q.xh";
        break;
    case 8:
        // The three null columns must be null in the dataset as well; compareWithSqlite3_ doesn't
        // take 0 for them.
        s = "select $U UnitGUID, z.zymc, m.fybm 变量, m.xh 序号, m.fylb, m.fybm 项目编码, m.mc 项目名称, m.dj 费率, "
            "m.je \"金额（元）\", m.bz 备注, null 调整费率, null 调整后金额, null 计算基础 "
            "from zyfymxb m join zyxx z on m.zyid=z.zyid join xmxx x on x.xmid=z.xmid "
            "where m.fylb in (21,211,2111,2112,2113) %1 order by x.xmid, z.zyid, cast(m.xh as integer), m.xh";
        break;
    case 9:
        // A null fylb is turned into 0 for the filter, because null not in (3,4,5) is itself null
        // and would drop the row. The flag becomes 2 for 321, 1 for 322 and 0 for the rest. This
        // table sorts by o.xh as it stands, without the cast used elsewhere.
        s = "select $U UnitGUID, z.zymc, iif(o.fylb=321,2,iif(o.fylb=322,1,0)) 变量, o.xh 序号, o.xmmc 项目名称, "
            "ifnull(o.hj,0) \"金额（元）\", null 备注 from qtxmqd o join zyxx z on o.zyid=z.zyid join xmxx x on x.xmid=z.xmid "
            "where ifnull(o.fylb,0) not in (3,4,5) %1 order by x.xmid, z.zyid, o.xh";
        break;
    case 10:
        // Amounts here and in the next tables from ZYFYMXB are rounded to five places, not two.
        s = "select $U UnitGUID, z.zymc, m.xh 序号, m.mc 项目名称, m.dw 计量单位, iif(ifnull(m.je,'')='',0,round(m.je,5)) "
            "\"暂定金额（元）\", m.bz 备注 from zyfymxb m join zyxx z on m.zyid=z.zyid join xmxx x on x.xmid=z.xmid "
            "where m.fylb=31 %1 order by x.xmid, z.zyid, cast(m.xh as integer), m.xh";
        break;
    case 11:
        // The same source as the table before, but with fylb 321 and the unit price dj in place of
        // the amount je.
        s = "select $U UnitGUID, z.zymc, m.xh 序号, m.mc \"材料名称、规格、型号\", m.dw 计量单位, round(ifnull(m.dj,0),5) "
            "\"单价（元）\", m.bz 备注 from zyfymxb m join zyxx z on m.zyid=z.zyid join xmxx x on x.xmid=z.xmid "
            "where m.fylb=321 %1 order by x.xmid, z.zyid, cast(m.xh as integer), m.xh";
        break;
    case 12:
        // The column bz is printed as the content of the work here, so the remark column is left
        // null.
        s = "select $U UnitGUID, z.zymc, m.xh 序号, m.mc 工程名称, m.bz 工程内容, round(ifnull(m.je,0),5) \"金额（元）\", "
            "null 备注 from zyfymxb m join zyxx z on m.zyid=z.zyid join xmxx x on x.xmid=z.xmid "
            "where m.fylb=322 %1 order by x.xmid, z.zyid, cast(m.xh as integer), m.xh";
        break;
    case 14:
        // Here dj is printed as a rate and je as the amount, while sl gives the value of the item.
        s = "select $U UnitGUID, z.zymc, m.xh 序号, m.mc 项目名称, m.sl 项目价值, m.bz 服务内容, null 计算基础, "
            "round(ifnull(m.dj,0),5) 费率, round(ifnull(m.je,0),5) \"金额（元）\" from zyfymxb m join zyxx z on m.zyid=z.zyid "
            "join xmxx x on x.xmid=z.xmid where m.fylb=34 %1 order by x.xmid, z.zyid, cast(m.xh as integer), m.xh";
        break;
    case 15:
        // Rows are chosen by bz, not by fylb, and fylb comes before XH in the order, so each kind
        // of fee stays together within a unit.
        s = "select $U UnitGUID, z.zymc, f.fybm 变量, f.xh 序号, f.fymc 项目名称, '' 计算基础, '' 计算基数, f.jfxs 计算费率, "
            "f.je \"金额（元）\" from zyfyb f join zyxx z on f.zyid=z.zyid join xmxx x on x.xmid=z.xmid "
            "where f.bz in ('GF','SJ') %1 order by x.xmid, z.zyid, f.fylb, cast(f.xh as integer), f.xh";
        break;
    case 16:
        // The amount is rounded from the unrounded product. A quantity of 1.004 at 420 gives
        // 421.68, while multiplying the printed 1.00 would give 420.
        s = "select $U UnitGUID, z.zymc, c.xh, c.cjbh, c.cjmc, c.gg, c.dw, round(ifnull(c.hl,0),2) hl, round(ifnull(c.scj,0),2) scj, "
            "round(ifnull(c.scj*c.hl,0),2) hj from cjhzb c join zyxx z on c.zyid=z.zyid join xmxx x on x.xmid=z.xmid "
            "where c.zycl=1 %1 order by x.xmid, z.zyid, cast(c.xh as integer), c.xh";
        break;
    // Tables 0, 1 and 13 have no statement here; the caller skips an empty text. They are checked
    // in tests of their own.
    default:
        return {};
    }
    return s.replace(QStringLiteral("$U"), QString::fromLatin1(kUnitText));
}

} // namespace

// Binds each table for three choices of units and has sqlite3 run the hand statement on the same
// file with the matching condition.
TEST_F(BinderTest, EveryTableEqualsItsStatementForAllUnitsAndForOneCheckedUnit)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    struct Case {
        const char* name;
        bool all;
        const char* unitKey;     // the one unit checked when not all
        const char* condition;   // on the hand statement
        const char* projects;    // 表-02's condition
    };
    // 表-02 goes by whole projects, so it needs a condition of its own. Checking unit 3 completes
    // project 2, which is then listed. Checking unit 1 leaves its project only partly checked, so
    // no project is listed, and -1 matches none.
    const Case cases[] = {
        {"all units", true, "", "", ""},
        {"unit 3 checked", false, "3", " and z.zyid in (3)", " and x.xmid in (2)"},
        {"unit 1 checked", false, "1", " and z.zyid in (1)", " and x.xmid in (-1)"},
    };
    for (const Case& c : cases) {
        // The case for all units comes first, while the tree is still as SetUp left it.
        if (!c.all)
            checkOnlyUnit(QString::fromLatin1(c.unitKey));
        for (int i = 2; i < docgen::reports::kReportCount; ++i) {
            const QString hand = handStatement(i);
            if (hand.isEmpty())
                continue;
            SCOPED_TRACE(std::string(c.name) + " " + docgen::reports::reportTitles()[i].toStdString());
            const int result = binder.setBbDbsource(i, c.all);
            // For table 2 and unit 3, for example, %1 becomes " and x.xmid in (2)"; the other
            // tables get " and z.zyid in (3)".
            const QString cond = QString::fromUtf8(i == 2 ? c.projects : c.condition);
            // One arg call replaces only the lowest marker, %1. A second call would take the %20
            // in the '%2008%' of table 6 for a marker and spoil the pattern.
            const QString expected = hand.arg(cond);
            // An empty dataset is compared here rather than the report's, so rows left from an
            // earlier table can't decide the result.
            if (result == 1) {
                // Nothing to print: sqlite3 agrees there is no row.
                EXPECT_EQ(compareWithSqlite3(ReportDataset{}, dbFile, expected), std::string());
                continue;
            }
            // Anything but 0 at this point is a failed binding, and the report would not be worth
            // comparing.
            ASSERT_EQ(result, 0);
            EXPECT_EQ(compareWithSqlite3(report.dataset(), dbFile, expected), std::string());
            EXPECT_FALSE(report.dataset().isEmpty());
        }
    }
    // Checked once for all the cases: neither a bound table nor one with nothing to print may
    // raise a message.
    EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join('\n').toStdString();
}

// Follows the variables of the covers and of a few tables, then the three ways a binding can end
// without a dataset. The layout folder is changed on the way, so checks that need good layouts
// must come before that.
TEST_F(BinderTest, HeaderValuesAndTheFormsVariables)
{
    ASSERT_EQ(binder.setBbDbsource(1, true), 0);
    const double xmzj = db.scalar(QStringLiteral("select round(XMZJ,2) from BDXX")).toDouble();
    const QVariantMap v = report.variables();
    const QString bdmc = db.scalar(QStringLiteral("select BDMC from BDXX")).toString();
    EXPECT_EQ(v.value(QStringLiteral("Prj_ProjectName")).toString(), bdmc);
    EXPECT_EQ(v.value(QStringLiteral("Prj_BuildCompany")).toString(), db.scalar(QStringLiteral("select TBR from BDXX")).toString());
    EXPECT_EQ(v.value(QStringLiteral("Prj_BidderPerson")).toString(), db.scalar(QStringLiteral("select TBFR from BDXX")).toString());
    // Fifteen significant digits without padding: a price of 1234567.5 is expected as 1234567.5,
    // not 1234567.50.
    EXPECT_EQ(v.value(QStringLiteral("Prj_BidderPrice")).toString(), QString::number(xmzj, 'g', 15));
    EXPECT_EQ(v.value(QStringLiteral("Prj_BidderPrice_RMB")).toString(), velCommon::MoneyToChineseUpper(xmzj));
    // A cover is all variables; it binds without rows and still returns 0.
    EXPECT_TRUE(report.dataset().isEmpty());

    ASSERT_EQ(binder.setBbDbsource(0, true), 0);
    EXPECT_EQ(report.variables().value(QStringLiteral("DWGCMC")).toString(), bdmc);
    // 表-09 and 表-12 name the first single project as the unit.
    for (int i : {6, 9}) {
        ASSERT_EQ(binder.setBbDbsource(i, true), 0);
        EXPECT_EQ(report.variables().value(QStringLiteral("DWGCMC")).toString(), QStringLiteral("教学楼"));
        EXPECT_EQ(report.variables().value(QStringLiteral("Prj_ProjectName")).toString(), bdmc);
    }
    ASSERT_EQ(binder.setBbDbsource(5, true), 0);
    EXPECT_EQ(report.variables().value(QStringLiteral("BDMC")).toString(), bdmc);
    // Out of range, and a missing layout: nothing to print, no message.
    EXPECT_EQ(binder.setBbDbsource(-1, true), 1);
    // The valid indexes run from 0 to 16, so these two calls test just outside either end.
    EXPECT_EQ(binder.setBbDbsource(17, true), 1);
    binder.gReportDir = file(QStringLiteral("nobb"));
    EXPECT_EQ(binder.setBbDbsource(4, true), 1);
    // A layout that is not one: the bind error.
    QDir().mkpath(file(QStringLiteral("badbb")));
    // The file has the very name the binder looks for with table 4, so it is found and then fails
    // to parse. The missing layout above never gets that far.
    suite::test::writeFile(docgen::reports::layoutFile(file(QStringLiteral("badbb")), 4), "{not json");
    binder.gReportDir = file(QStringLiteral("badbb"));
    EXPECT_EQ(binder.setBbDbsource(4, true), -1);
    // The list holds one message only, which also proves that the earlier calls returning 1 were
    // silent.
    EXPECT_EQ(prompter->messages(), QStringList{docgen::reports::kBindFailed});
}

// Table 13 is built from headings, entries and subtotals for each unit, so it is checked by its
// structure and by sums taken from the database.
TEST_F(BinderTest, DayWorkNumbersEveryRowAndKeepsTheHeadingsOfAUnitWithoutDayWork)
{
    ASSERT_EQ(binder.setBbDbsource(13, true), 0);
    const ReportDataset& d = report.dataset();
    // The whole list is compared, so a field added, renamed or moved fails here.
    EXPECT_EQ(d.fields, (QStringList{"SJLX", "UnitGUID", "XMID", "ZYID", "ZYMC", "BH", "MC", "DW", "ZDSL", "SJSL", "ZHDJ",
                                     "SJHJ", "PX", "ZDHJ"}));
    for (int i = 0; i < d.rows.size(); ++i)
        EXPECT_EQ(d.value(i, {"PX"}).toInt(), i + 1);
    // Gives the positions of a unit's rows in the dataset, in printing order.
    auto rowsOf = [&](int zyid) {
        QList<int> out;
        for (int i = 0; i < d.rows.size(); ++i)
            if (d.value(i, {"ZYID"}).toInt() == zyid)
                out << i;
        return out;
    };
    // Unit 2: three headings and three empty subtotals, nothing else.
    const QList<int> two = rowsOf(2);
    // The loop below indexes two[0] to two[5], so a wrong count has to stop the test here.
    ASSERT_EQ(two.size(), 6);
    const QStringList names{"人  工", "人工小计", "材  料", "材料小计", "施工机械", "施工机械小计"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(d.value(two[k], {"MC"}).toString(), names[k]);
        // Headings, at even k, have SJLX 0. Subtotals count up: k = 1 gives 1, k = 3 gives 2 and k
        // = 5 gives 3.
        EXPECT_EQ(d.value(two[k], {"SJLX"}).toInt(), k % 2 == 0 ? 0 : k / 2 + 1);
        // With no day work the subtotals are null, not 0.
        EXPECT_TRUE(d.value(two[k], {"SJHJ"}).isNull());
        // The key is a number here: project 1 × 10000 + unit 2.
        EXPECT_EQ(d.value(two[k], {"UnitGUID"}).toLongLong(), 10002);
    }
    // Unit 3 (2008 norms): the management row at 0.38 of its labour; unit 1 (2016) none.
    const QList<int> three = rowsOf(3);
    // The management row closes its unit, after the three groups.
    const int last = three.last();
    EXPECT_EQ(d.value(last, {"SJLX"}).toInt(), 4);
    EXPECT_EQ(d.value(last, {"MC"}).toString(), QStringLiteral("企业管理费和利润"));
    EXPECT_EQ(d.value(last, {"BH"}).toString(), QStringLiteral("四"));
    const double labour = db.scalar(QStringLiteral("select sum(JE) from ZYFYMXB where ZYID=3 and FYLB=331")).toDouble();
    // Without labour the check below would compare 0 with 0 and prove nothing.
    EXPECT_GT(labour, 0);
    EXPECT_NEAR(d.value(last, {"SJHJ"}).toDouble(), 0.38 * labour, 1e-9);
    for (int i : rowsOf(1))
        EXPECT_NE(d.value(i, {"SJLX"}).toInt(), 4);
    // Subtotals carry the sums sqlite3 computes.
    const QString sums = QString::fromUtf8(suite::test::runTool(QStringLiteral("sqlite3"),
        {dbFile, QStringLiteral("select fylb, sum(je) from zyfymxb where zyid=1 and fylb in (331,332,333) group by fylb")}).out);
    for (int i : rowsOf(1)) {
        // Subtotal k belongs to fylb 330 + k, so labour, with k = 1, is looked up as 331. Headings
        // (0) and the management row (4) have no line in the output and are passed over.
        const int k = d.value(i, {"SJLX"}).toInt();
        if (k >= 1 && k <= 3) {
            EXPECT_TRUE(sums.contains(QStringLiteral("%1|").arg(330 + k) + QString::number(d.value(i, {"SJHJ"}).toDouble(), 'g', 15)))
                << sums.toStdString();
        }
    }
    // Only the checked unit, and with nothing checked no unit: nothing to print.
    checkOnlyUnit(QStringLiteral("2"));
    // These are the six rows found for unit 2 above, now with no other unit beside them.
    ASSERT_EQ(binder.setBbDbsource(13, false), 0);
    EXPECT_EQ(report.dataset().rows.size(), 6);
    tree.setChecked(0, false);
    EXPECT_EQ(binder.setBbDbsource(13, false), 1);
}

// Checks the labour price rule on known lines, then the two bands held beside each item's row: DE
// for the norms and CL for the materials.
TEST_F(BinderTest, AnalysisLabourPriceByEditionAndItsNormAndMaterialRows)
{
    ASSERT_EQ(binder.setBbDbsource(6, true), 0);
    const ReportDataset& d = report.dataset();
    // The bands are read by the row's index, so both lists must be equally long.
    ASSERT_EQ(d.details.size(), d.rows.size());
    for (int i = 0; i < d.rows.size(); ++i) {
        // Unit 3 is the one with 2008 norms; units 1 and 2 got the two weighted labour lines in
        // makeReportDatabase.
        const int zyid = d.value(i, {"zyid"}).toInt();
        // 2008: the quota-day price; 2016: (0.2 × 90 + 0.1 × 150) / 0.3.
        EXPECT_NEAR(d.value(i, {"rgdj"}).toDouble(), zyid == 3 ? 74.3 : 110.0, 1e-9) << zyid;
        const ReportDataset de = d.details[i].value(QStringLiteral("DE"));
        ASSERT_EQ(de.rows.size(), 1);
        EXPECT_EQ(de.value(0, {"sjlb"}).toInt(), 3);
        EXPECT_EQ(de.value(0, {"rghl"}).toInt(), 0);
        const ReportDataset cl = d.details[i].value(QStringLiteral("CL"));
        ASSERT_EQ(cl.rows.size(), 2);
        EXPECT_EQ(cl.value(0, {"cjmc"}).toString(), QStringLiteral("商品混凝土"));   // the larger hj first
        // 1.015 × 420; the cement in the second row comes to 135.
        EXPECT_NEAR(cl.value(0, {"hj"}).toDouble(), 426.3, 1e-9);
        EXPECT_EQ(cl.value(1, {"zycl"}).toString(), QStringLiteral("P.O 42.5"));
    }
}

// With every node unchecked a table either reports nothing to print or binds its one blank row.
// Which of the two is fixed for each table.
TEST_F(BinderTest, NothingCheckedFindsNoRowsAndTheFiveTablesPrintABlankRow)
{
    tree.setChecked(0, false);
    const QList<int> blank{10, 11, 12, 14, 16};
    for (int i = 2; i < docgen::reports::kReportCount; ++i) {
        SCOPED_TRACE(docgen::reports::reportTitles()[i].toStdString());
        const int r = binder.setBbDbsource(i, false);
        if (!blank.contains(i)) {
            // No dataset was bound for these tables, so the report isn't looked at.
            EXPECT_EQ(r, 1);
            continue;
        }
        ASSERT_EQ(r, 0);
        const ReportDataset& d = report.dataset();
        ASSERT_EQ(d.rows.size(), 1);
        for (int k = 0; k < d.fields.size(); ++k) {
            const QVariant v = d.rows[0][k];
            if (d.fields[k] == QLatin1String("xh"))
                EXPECT_EQ(v.toInt(), 1);
            else if (v.typeId() == QMetaType::QString)
                EXPECT_TRUE(v.toString().isEmpty()) << d.fields[k].toStdString();
            else
                EXPECT_EQ(v.toDouble(), 0.0) << d.fields[k].toStdString();
        }
    }
    EXPECT_TRUE(prompter->messages().isEmpty());
}

// Goes through the tree as built, with one unit checked, without a connection, and with two
// sections in the database.
TEST_F(BinderTest, TheTreeAndItsMessages)
{
    // Section, three single projects (the last without units), three units.
    ASSERT_EQ(tree.count(), 7);
    EXPECT_EQ(tree.node(0).level, 0);
    EXPECT_EQ(tree.state(0), Qt::Checked);
    EXPECT_EQ(tree.node(tree.count() - 1).name, QStringLiteral("附属工程"));
    checkOnlyUnit(QStringLiteral("1"));
    // Unit 1 is checked but its neighbours are not, so the section can only be partly checked.
    EXPECT_EQ(tree.state(0), Qt::PartiallyChecked);
    const auto lists = docgen::reports::chosenUnits(tree);
    // The closing -1 matches no unit. No single project is listed, because unit 2 of the same
    // project stays unchecked.
    EXPECT_EQ(lists.units, QStringLiteral("1,-1"));
    EXPECT_TRUE(lists.singleProjects.isEmpty());

    sqlite::Connection closed;
    TBillReportBinder none(&closed);
    // A copy is passed in, so that the fixture's tree remains for comparing the count.
    CheckTree t = tree;
    EXPECT_EQ(none.setTreeNODE(t), 1);
    EXPECT_EQ(t.count(), tree.count());   // left as it was
    EXPECT_EQ(prompter->messages().last(), boq::reports::kNotConnected);

    // Two sections: the message and an empty tree; the tables bind with the first.
    const QString two = file(QStringLiteral("two.sdb"));
    // The second section goes into a copy, leaving the fixture's database with its one section.
    QFile::copy(dbFile, two);
    QFile::setPermissions(two, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        // The inner block closes the writing connection before the file is opened again for
        // reading.
        sqlite::Connection w(two);
        w.execute(QStringLiteral("INSERT INTO BDXX (ID, BDMC, GUID) VALUES (2, '二标段', 'BD2')"));
    }
    sqlite::Connection c2(two, sqlite::Connection::OpenMode::ReadOnly);
    // The binder keeps working on this connection until the test ends, so c2 has to live in the
    // outer scope.
    binder.setConnection(&c2);
    EXPECT_EQ(binder.setTreeNODE(tree), 1);
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(prompter->messages().last(), boq::reports::kNotOneSection);
    // Binding for all units works even with the tree just emptied, since the choice of units isn't
    // taken from it.
    ASSERT_EQ(binder.setBbDbsource(3, true), 0);
    EXPECT_EQ(report.variables().value(QStringLiteral("Prj_ProjectName")).toString(),
              db.scalar(QStringLiteral("select BDMC from BDXX")).toString());
}

// Compares the full set of variables for each table, names and values, and finally looks for the
// section's name in an exported PDF.
TEST_F(BinderTest, EachTableSetsItsVariablesAsPlainValues)
{
    // A quote and braces in the section's name stay as they are.
    const QString quoted = file(QStringLiteral("quoted.sdb"));
    QFile::copy(dbFile, quoted);
    QFile::setPermissions(quoted, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The apostrophe would end an SQL string, the double quotes a quoted expression, and {BDMC}
    // would be replaced if the value were treated as a template.
    const QString name = QStringLiteral("O'Neil \"新\" {BDMC} 工程");
    // The name is passed as a bound parameter, so its apostrophe is never parsed as SQL.
    sqlite::Connection(quoted).execute(QStringLiteral("UPDATE BDXX SET BDMC = ?"), {name});
    sqlite::Connection q(quoted, sqlite::Connection::OpenMode::ReadOnly);
    binder.setConnection(&q);
    const QString first = QStringLiteral("教学楼");
    struct Case {
        int index;
        QVariantMap vars;
    };
    // The pair most tables share: the section's name both as the project and as the unit.
    const QVariantMap section{{"Prj_ProjectName", name}, {"DWGCMC", name}};
    QVariantMap dayWork = section;
    // The first three values are the SJLX numbers of the labour, material and machine subtotals.
    dayWork.insert({{"Unit_WorkFeeTotal", 1}, {"Unit_MaterialFeeTotal", 2}, {"Unit_MachineFeeTotal", 3}, {"Unit_Sum_Total", 5}});
    const QList<Case> cases{
        {0, {{"Prj_ProjectName", name}, {"Prj_BidderCompany", q.scalar("select TBR from BDXX")}, {"DWGCMC", name}}},
        {2, {{"Prj_ProjectName", name}}},
        {3, section}, {4, section},
        {5, {{"BDMC", name}}},
        {6, {{"Prj_ProjectName", name}, {"DWGCMC", first}}},
        {7, section}, {8, section},
        {9, {{"Prj_ProjectName", name}, {"DWGCMC", first}}},
        {10, section}, {11, section}, {12, section},
        {13, dayWork},
        {14, section}, {15, section},
        {16, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(docgen::reports::reportTitles()[c.index].toStdString());
        // Without this, variables of the table before would stay in the report and could hide a
        // missing one or show up as extra.
        report.clear();
        ASSERT_EQ(binder.setBbDbsource(c.index, true), 0);
        QVariantMap got = report.variables();
        // Both maps keep their keys sorted, so this compares the exact sets. A variable too many
        // fails here, though the loop below would not notice it.
        EXPECT_EQ(got.keys(), c.vars.keys());
        for (auto it = c.vars.cbegin(); it != c.vars.cend(); ++it)
            EXPECT_EQ(got.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    }
    // The tool is asked for only now, after every table's variables have been checked without it.
    SUITE_REQUIRE_TOOL("pdftotext");
    ASSERT_EQ(binder.setBbDbsource(3, true), 0);
    docgen::reports::PdfExportSettings s;
    s.fileName = file(QStringLiteral("quoted.pdf"));
    ASSERT_TRUE(report.exportPdf(s));
    EXPECT_TRUE(squeezed(factsOf(s.fileName).text).contains(squeezed(name)));
}

// XH is a TEXT column: twelve fee rows of one unit print 1 to 12, not 1, 10,
// 11, 12, 2 ... as a text order would give them (rows written out of order).
TEST_F(BinderTest, TwelveFeeRowsPrintInTheirNumbersOrder)
{
    // The fixture's connection is closed while another one writes. The binder holds a pointer to
    // db, so the same object is opened again afterwards rather than replaced.
    db.close();
    {
        sqlite::Connection rw(dbFile);
        // The unit's old rows of these kinds go first, so that the twelve new ones are all that
        // the three tables find.
        rw.execute(QStringLiteral("delete from ZYFYMXB where ZYID=1 and FYLB in (21,34)"));
        rw.execute(QStringLiteral("delete from ZYFYB where ZYID=1"));
        // This order is neither numeric nor alphabetical, so a table that printed rows as they
        // were stored would fail too.
        for (int n : {7, 12, 1, 10, 3, 11, 2, 9, 4, 8, 5, 6}) {
            const QString xh = QString::number(n);
            rw.execute(QStringLiteral("insert into ZYFYMXB (GUID,ZYID,FYLB,XH,FYBM,MC,DJ,JE) values (?,1,?,?,?,?,1,?)"),
                       {QStringLiteral("M") + xh, 21, xh, QStringLiteral("C") + xh, QStringLiteral("措施") + xh, n});
            rw.execute(QStringLiteral("insert into ZYFYMXB (GUID,ZYID,FYLB,XH,MC,DJ,JE) values (?,1,34,?,?,1,?)"),
                       {QStringLiteral("S") + xh, xh, QStringLiteral("服务") + xh, n});
            rw.execute(QStringLiteral("insert into ZYFYB (GUID,ZYID,XH,FYLB,FYBM,FYMC,JE) values (?,1,?,?,?,?,?)"),
                       {QStringLiteral("F") + xh, xh, n, QStringLiteral("F") + xh, QStringLiteral("费用") + xh, n});
        }
    }
    db.open(dbFile, sqlite::Connection::OpenMode::ReadOnly);
    // The other units still have their own fee rows; leaving them out makes the column exactly
    // twelve long.
    checkOnlyUnit(QStringLiteral("1"));
    QStringList oneToTwelve;
    for (int n = 1; n <= 12; ++n)
        oneToTwelve << QString::number(n);
    // Table 4 prints fybm as its 序号, here F1 to F12, so its order is read from the fee names
    // instead: 费用10 without its prefix is 10.
    const struct {
        int table;
        const char* column;
        const char* prefix;
    } cases[] = {{4, "汇总内容", "费用"}, {8, "序号", ""}, {14, "序号", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(binder.setBbDbsource(c.table, false), 0);
        QStringList got;
        for (int r = 0; r < report.dataset().rows.size(); ++r)
            got << report.dataset().value(r, {QString::fromUtf8(c.column)}).toString().remove(QString::fromUtf8(c.prefix));
        EXPECT_EQ(got, oneToTwelve);
    }
}

// The tree lists a single project's units by their numbers (XH, a TEXT
// column): twelve units of 附属工程 come 1 to 12.
TEST_F(BinderTest, TwelveUnitsAreListedInTheirNumbersOrder)
{
    // Closed and reopened for the same reason as in the fee test: the binder holds on to this very
    // object.
    db.close();
    {
        sqlite::Connection rw(dbFile);
        // Project 3 has no units before this. The new ones get ids 101 to 112, clear of the
        // existing units 1 to 3.
        for (int n : {7, 12, 1, 10, 3, 11, 2, 9, 4, 8, 5, 6})
            rw.execute(QStringLiteral("insert into ZYXX (GUID,XH,XMID,ZYID,ZYMC) values (?,?,3,?,?)"),
                       {QStringLiteral("U%1").arg(n), QString::number(n), 100 + n, QStringLiteral("单位%1").arg(n)});
    }
    db.open(dbFile, sqlite::Connection::OpenMode::ReadOnly);
    // The tree from SetUp was read before these units existed, so it has to be built again.
    ASSERT_EQ(binder.setTreeNODE(tree), 0);
    QStringList names, expected;
    for (int i = 0; i < tree.count(); ++i)
        if (tree.node(i).parent >= 0 && tree.node(tree.node(i).parent).name == QStringLiteral("附属工程"))
            names << tree.node(i).name;
    for (int n = 1; n <= 12; ++n)
        expected << QStringLiteral("单位%1").arg(n);
    EXPECT_EQ(names, expected);
}
