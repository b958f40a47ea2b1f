// The workbench's checks: the four stored scripts and the tender rules on
// hand-written projects (tests/fixtures/checks), run as quarvel-run runs
// them and read back with sqlite3; their plans; the tolerance window; and
// what a failed check leaves behind.
#include "CheckTestSupport.h"
#include "cost/shell/checks/ProjectChecks.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

using namespace suite::test;
using costtest::CheckWorkbench;
using costtest::checkProject;

namespace {

const QString kFindingsCsv = QStringLiteral(
    "select BDID,XMID,XMMC,ZYID,ZYMC,JYLB,BQXH,JLROWID,BQMC,LX,HH,BM,MC,TBZ,JSZ,CWLB from JYJG "
    "order by ZYID, JYLB, JLROWID, LX");

QByteArray sqliteCsv(const QString& db, const QString& sql)
{
    const ToolResult r = runTool(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.out;
}

qint64 findingCount(const QString& db)
{
    return sqliteCsv(db, QStringLiteral("select count(*) from JYJG")).trimmed().toLongLong();
}

ToolResult quarvelRun(const QStringList& args)
{
    return runTool(QStringLiteral(QUARVEL_RUN), args);
}

// The rows of EXPLAIN QUERY PLAN as (id, parent, detail).
struct PlanLine {
    int id;
    int parent;
    QString detail;
};

std::vector<PlanLine> queryPlan(sqlite::Connection& db, const QString& sql)
{
    std::vector<PlanLine> lines;
    sqlite::Statement st = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    while (st.step())
        lines.push_back({int(st.integer(0)), int(st.integer(1)), st.text(3)});
    return lines;
}

// A loop that scans a table once per row of the loops outside it: any SCAN
// that is not the outermost loop of its SELECT. The section (alias bd, one
// row) is the only table allowed there.
QStringList perRowScans(const std::vector<PlanLine>& plan)
{
    QMap<int, QStringList> loopsByParent;
    for (const PlanLine& l : plan)
        if (l.detail.startsWith(QLatin1String("SCAN ")) || l.detail.startsWith(QLatin1String("SEARCH ")))
            loopsByParent[l.parent] << l.detail;
    QStringList bad;
    for (const QStringList& loops : std::as_const(loopsByParent))
        for (qsizetype i = 1; i < loops.size(); ++i)
            if (loops.at(i).startsWith(QLatin1String("SCAN ")) && loops.at(i) != QLatin1String("SCAN bd"))
                bad << loops.at(i);
    return bad;
}

} // namespace

// Every rule of each script finds its row and not the twin beside it; the
// expected rows are written from the rule tables. The stale finding is gone.
TEST(ProjectChecks, FixturesGiveTheHandWrittenFindings)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    struct Case {
        const char* fixture;
        QStringList args;
        const char* expected;
    };
    const Case cases[] = {
        {"arithmetic", {"sjxjy", "--mode", "4"}, "sjxjy-bid.csv"},
        {"arithmetic", {"sjxjy", "--mode", "2"}, "sjxjy-kzj.csv"},
        {"compliance", {"gfxjc", "--mode", "4"}, "gfxjc-bid.csv"},
        {"compliance", {"gfxjc", "--mode", "2"}, "gfxjc-kzj.csv"},
        {"tender", {"zb"}, "zb.csv"},
        {"tender", {"gfxjc", "--edition", "zentrow"}, "zb.csv"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const QString db = checkProject(dir, QString::fromLatin1(c.fixture));
        const ToolResult run = quarvelRun(QStringList{QStringLiteral("check")} + c.args + QStringList{db});
        EXPECT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
        EXPECT_TRUE(run.out.startsWith("ran\n")) << run.out.constData();
        EXPECT_EQ(sqliteCsv(db, kFindingsCsv).toStdString(),
                  readFile(fixturePath(QStringLiteral("checks/") + QLatin1String(c.expected))).toStdString());
        // Amounts stay numbers in the untyped columns (sqlite3 prints 3.0 either way).
        EXPECT_EQ(sqliteCsv(db, QStringLiteral("select count(*) from JYJG where typeof(TBZ) = 'text' and TBZ glob '[0-9-]*' "
                                               "or typeof(JSZ) = 'text' and JSZ glob '[0-9-]*'")),
                  QByteArray("0\n"));
    }
}

// Rows without a match on the other side are looked up through an index:
// no table but the one-row section is scanned once per row of another.
TEST(ProjectChecks, ScriptsScanNoTablePerRow)
{
    ScratchDir dir;
    sqlite::Connection db(checkProject(dir, QStringLiteral("compliance")));
    for (const QString& name : cost::ProjectChecks::scriptNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString script = cost::ProjectChecks::scriptText(name);
        ASSERT_TRUE(script.startsWith(QLatin1String("--"))) << "resource missing";
        const std::vector<PlanLine> plan = queryPlan(db, script);
        ASSERT_FALSE(plan.empty());
        EXPECT_EQ(perRowScans(plan), QStringList());
        if (name.startsWith(QLatin1String("redt_GFXJC"))) {
            static const QRegularExpression snapshotSearch(QStringLiteral("^SEARCH m USING (?:COVERING )?INDEX (M_\\w+)"));
            QStringList searchedSnapshot;
            for (const PlanLine& l : plan)
                if (const QRegularExpressionMatch m = snapshotSearch.match(l.detail); m.hasMatch())
                    searchedSnapshot << m.captured(1);
            searchedSnapshot.removeDuplicates();
            searchedSnapshot.sort();
            EXPECT_EQ(searchedSnapshot, QStringList({"M_CJHZB_ZYID", "M_FBFXQD_ZYID", "M_ZYFYMXB_ZYID"}));
        }
    }
    for (const QString& statement : cost::ProjectChecks::tenderStatements())
        EXPECT_EQ(perRowScans(queryPlan(db, statement)), QStringList()) << statement.toStdString();
}

// A pair is a finding when A > B + 0.5 or A < B - 0.6, A fixed per rule:
// the reported unit price in rule 1, the computed amount in rule 7.
TEST(ProjectChecks, ToleranceWindowLeansAsTheRuleSays)
{
    struct Case {
        const char* rule;
        QVariant reported;
        double computed;
        bool found;
    };
    const Case cases[] = {
        {"unit price", 100.00, 99.50, false},
        {"unit price", 100.01, 99.50, true},
        {"unit price", 99.40, 100.00, false},
        {"unit price", 99.39, 100.00, true},
        {"unit price", QVariant(), 0.3, false},   // a missing price counts as 0
        {"unit price", QVariant(), 10.0, true},
        {"fee line", 100.00, 100.51, true},
        {"fee line", 100.00, 100.50, false},
        {"fee line", 100.00, 99.39, true},
        {"fee line", 100.00, 99.40, false},
    };
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("t.sdb"));
    dbfixture::ProjectFixture::createTemplate(path);
    sqlite::Connection db(path);
    db.executeScript(QStringLiteral("INSERT INTO ZT_BDXX (ID, WJLX) VALUES (1, 2);"
                                    "INSERT INTO ZT_XMXX (XMID, XMMC) VALUES (1, '教学楼');"
                                    "INSERT INTO ZT_ZYXX (ZYID, XMID, ZYMC) VALUES (1, 1, '建筑工程');"));
    platform::ScriptedPrompter prompts;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + c.reported.toString().toStdString() + " against "
                     + std::to_string(c.computed));
        db.executeScript(QStringLiteral("DELETE FROM ZT_FBFXQD; DELETE FROM ZT_ZYFYB;"));
        if (QLatin1String(c.rule) == QLatin1String("unit price"))
            db.execute(QStringLiteral("INSERT INTO ZT_FBFXQD (ZMID, ZYID, SJLB, XMBM, GCSL, QDZHDJ, QDRGF, HJ) "
                                      "VALUES (1, 1, 2, '010101001001', 1, ?, ?, ?)"),
                       {c.reported, c.computed, c.reported.isNull() ? QVariant(0) : c.reported});
        else
            db.execute(QStringLiteral("INSERT INTO ZT_ZYFYB (ID, ZYID, FYLB, FYMC, JSJSJE, JFXS, JE) "
                                      "VALUES (1, 1, 9, '规费', ?, 1, ?)"),
                       {c.computed * 100, c.reported});
        ASSERT_TRUE(cost::ProjectChecks(db, prompts).ZT_TBWJ_SJXJY().ran);
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from JYJG")).toInt(), c.found ? 1 : 0);
    }
    EXPECT_TRUE(prompts.shown().empty());
}

// A check that cannot run says so, leaves JYJG empty (the stale finding
// gone too) and shows no result view, so nobody reads "passed" from it.
TEST(ProjectChecks, FailureSaysSoAndLeavesNoFindings)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    struct Case {
        const char* what;
        const char* fixture;       // nullptr: no database connected
        const char* rename;        // a table the statements need, renamed
        bool tender;
        int mode;
        bool compliance;
        const char* message;
        const char* caption;
    };
    const Case cases[] = {
        {"bid compliance", "compliance", "M_FBFXQD", false, 4, true, "数据检查异常！", "提示"},
        {"control-price compliance", "compliance", "M_CJHZB", false, 2, true, "数据检查异常！", "提示"},
        {"bid arithmetic", "arithmetic", "ZT_ZYFYB", false, 4, false, "数据校验异常！", "提示"},
        {"control-price arithmetic", "arithmetic", "ZT_BDXX_BCB", false, 2, false, "数据校验异常！", "提示"},
        {"tender rules", "tender", "ZT_CJHZB", true, 1, true, "数据校验异常！", ""},
        {"no database", nullptr, nullptr, false, 4, true, "连接数据库出错！", "提示"},
        {"no database, arithmetic", nullptr, nullptr, false, 2, false, "连接数据库出错！", "提示"},
        {"no database, tender", nullptr, nullptr, true, 1, true, "数据库连接失败！", ""},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString db;
        if (c.fixture) {
            db = checkProject(dir, QString::fromLatin1(c.fixture));
            sqlite::Connection(db).execute(QStringLiteral("ALTER TABLE %1 RENAME TO OLD_%1").arg(QLatin1String(c.rename)));
        }
        {
            CheckWorkbench cw(db, c.tender, c.mode);
            const sqlite::CheckOutcome outcome = c.compliance ? cw.w.RunComplianceCheck() : cw.w.RunArithmeticCheck();
            EXPECT_FALSE(outcome.ran);
            EXPECT_EQ(outcome.message, QString::fromUtf8(c.message));
            cw.env.prompts->clear();
            if (c.compliance)
                cw.w.act0_gfxjcExecute();
            else
                cw.w.act0_sjxjyExecute();
            ASSERT_EQ(cw.env.prompts->shown().size(), 1u);
            EXPECT_EQ(cw.env.prompts->shown().front().text, QString::fromUtf8(c.message));
            EXPECT_EQ(cw.env.prompts->shown().front().caption, QString::fromUtf8(c.caption));
            EXPECT_EQ(cw.viewShown(), 0);
        }
        if (c.fixture) {
            EXPECT_EQ(findingCount(db), 0);
        }
    }

    // quarvel-run says failed and ends with 1.
    const QString db = checkProject(dir, QStringLiteral("arithmetic"));
    sqlite::Connection(db).execute(QStringLiteral("ALTER TABLE ZT_XMXX RENAME TO OLD_ZT_XMXX"));
    const ToolResult run = quarvelRun({QStringLiteral("check"), QStringLiteral("sjxjy"), db});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QByteArray("message: 数据校验异常！\nfailed\n"));
    EXPECT_EQ(findingCount(db), 0);
}

// A generator's gate (a stand-in of the deliverable pipeline's) stops on a
// failed check before it creates anything, and lets a clean project through.
TEST(ProjectChecks, GeneratorGateStopsOnAFailedCheck)
{
    ScratchDir dir;
    const auto standInGenerate = [&](cost::Tfrm_ztKzj& w, const QString& output) {
        w.FJYJG_HLJG = 0;
        for (auto check : {&cost::Tfrm_ztKzj::RunComplianceCheck, &cost::Tfrm_ztKzj::RunArithmeticCheck}) {
            if (!(w.*check)().ran)
                return false;
            if (w.dataModule().conSDB.scalar(QStringLiteral("select count(*) from jyjg where CWLB<>0")).toInt() > 0)
                return false;
        }
        return writeFile(output, "deliverable");
    };

    const QString broken = checkProject(dir, QStringLiteral("arithmetic"));
    sqlite::Connection(broken).execute(QStringLiteral("ALTER TABLE ZT_ZYFYB RENAME TO OLD_ZT_ZYFYB"));
    const QString clean = checkProject(dir);
    {
        CheckWorkbench cw(broken, false, 2);
        EXPECT_FALSE(standInGenerate(cw.w, dir.file(QStringLiteral("a.kzj"))));
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("a.kzj"))));
        // The compliance check comes first and fails: the arithmetic one never runs.
        EXPECT_EQ(cw.env.prompts->messages(), QStringList({"数据检查异常！"}));
    }
    {
        CheckWorkbench cw(clean, false, 2);
        EXPECT_TRUE(standInGenerate(cw.w, dir.file(QStringLiteral("b.kzj"))));
        EXPECT_TRUE(cw.env.prompts->shown().empty());
    }
}

// Statements get constants only: texts as literals with quotes doubled.
TEST(ProjectChecks, TenderRulesAreBuiltFromConstants)
{
    EXPECT_EQ(cost::ProjectChecks::sqlLiteral(QStringLiteral("配合'服务")), QStringLiteral("'配合''服务'"));
    const QStringList statements = cost::ProjectChecks::tenderStatements();
    ASSERT_EQ(statements.size(), 31);
    EXPECT_TRUE(statements.first().contains(QStringLiteral("'项目编码不能重复' LX")));
    EXPECT_TRUE(statements.last().contains(QStringLiteral("'材料编码不能重复' LX")));
    for (const QString& s : statements)
        EXPECT_FALSE(s.contains(QLatin1Char('"'))) << s.toStdString();
    EXPECT_EQ(cost::ProjectChecks::scriptText(QStringLiteral("redt_OTHER")), QString());
}
