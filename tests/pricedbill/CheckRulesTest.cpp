// The two rule runs on a bid database: a bid equal to the tender with
// totals that add up passes both; each case changes one thing and compares
// the findings column by column as sqlite3 reads JYJG. A run that fails
// leaves JYJG empty, says so and answers -1; the frame then shows no result.

#include "boq/forms/FrameTbwj.h"
#include "boq/pricedbill/BidDataChecks.h"
#include "boq/pricedbill/TDM.h"
#include "common/sqlite/CheckScript.h"
#include "platform/Prompter.h"
#include "tests/pricedbill/PricedBillFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace suite::test;
using pricedbilltest::findings;

namespace {

// The order here fixes the order of the "|" fields in the expected strings.
// "1|5|2|2|分部分项|…|010101001001|平整场地||平整场地" thus reads ZYID 1, JYLB 5, BQXH 2, JLROWID 2, then
// BQMC, LX, BM, MC, an empty TBZ and a filled JSZ. Adding or moving a column means rewriting every
// case.
const QString kColumns = QStringLiteral("ZYID,JYLB,BQXH,JLROWID,BQMC,LX,BM,MC,TBZ,JSZ");

// Installs a scripted prompter for the length of a scope, so a message is recorded instead of
// waiting for a click. Ownership goes to Prompter; the pointer kept here is for reading the
// messages and must not be used after the scope ends.
struct PrompterScope {
    platform::ScriptedPrompter* prompter;
    PrompterScope()
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        // Taken before the move, since p is null afterwards.
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
    }
    ~PrompterScope() { platform::Prompter::setInstance(nullptr); }
};

// Runs the comparison with the tender on a connection of its own that ends with the call, so the
// sqlite3 tool afterwards reads a finished file. The run's result is passed through: 0 when it
// completed, with or without findings, and -1 when it failed.
int runCompliance(const QString& db)
{
    sqlite::Connection c(db);
    PrompterScope p;
    return boq::ZT_ZBWJ_GFXJY(c, *p.prompter);
}

int runArithmetic(const QString& db)
{
    sqlite::Connection c(db);
    PrompterScope p;
    return boq::ZT_KZJ_SJXJY(c, *p.prompter);
}

} // namespace

// The baseline for the table of cases below: as the untouched fixture yields no finding in either
// run, whatever a case reports comes from its own change.
TEST(CheckRules, BidEqualToTheTenderPassesBoth)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString db = dir.file("bid.sdb");
    pricedbilltest::makeBidDatabase(db, true);
    EXPECT_EQ(runCompliance(db), 0);
    EXPECT_EQ(findings(db, kColumns), QStringList());
    EXPECT_EQ(runArithmetic(db), 0);
    EXPECT_EQ(findings(db, kColumns), QStringList());
}

TEST(CheckRules, FindingsOfEachRuleFamily)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    enum Run { Compliance, Arithmetic };
    // One change and the complete findings it must cause. An empty script means that side stays as
    // the fixture made it, and an empty expected list means the run must succeed without writing a
    // finding. The lists are compared whole, so a surplus row or another order fails too.
    struct Case {
        const char* name;
        Run run;
        const char* bid;      // applied to the bid after the tender copy was taken
        const char* tender;   // applied to the tender's copy
        QStringList expected;
    };
    const char* const deleted = "分部分项清单项存在【删除项】，与招标文件清单不一致";
    // TBZ shows the bid's value and JSZ the value it is held against, so a deleted row leaves TBZ
    // empty and an added one leaves JSZ empty. In the last case the price becomes 6.5 while the
    // amount stays 550: at quantity 100 the product is 650, hence 550.0 against 650.0, and the
    // parts still add up to 5.5, hence 6.5 against 5.5. One change therefore gives two findings.
    const Case cases[] = {
        {"deleted bill row in two units: one finding each", Compliance,
         "DELETE FROM FBFXQD WHERE XMBM = '010101001001' AND ZYID IN (1, 2)", "",
         {QStringLiteral("1|5|2|2|分部分项|%1|010101001001|平整场地||平整场地").arg(QString::fromUtf8(deleted)),
          QStringLiteral("2|5|2|9|分部分项|%1|010101001001|平整场地||平整场地").arg(QString::fromUtf8(deleted))}},
        {"added bill row", Compliance,
         "INSERT INTO FBFXQD (ZMID,ZYID,XH,SJLB,XMBM,XMMC,GCSL,QDZHDJ,HJ) VALUES (90,1,9,4,'011703001001','垂直运输',1,10,10)",
         "",
         {QStringLiteral("1|6|3|90|单价措施|技术措施清单项存在【增加项】，与招标文件清单不一致|011703001001|垂直运输|垂直运输|")}},
        {"changed bill row", Compliance, "UPDATE FBFXQD SET XMTZ = '基础', JLDW = 'm3' WHERE ZMID = 6",
         "UPDATE M_FBFXQD SET XMTZ = '基础' WHERE ZMID = 6",
         {QStringLiteral("1|6|3|6|技术措施清单项|技术措施清单项存在【修改项】，与招标文件清单不一致|011702001001|基础模板|"
                         "[基础模板][基础][m3][50.0]|[基础模板][基础][m2][50.0]")}},
        {"unit price 0 is reported although the amounts agree", Compliance,
         "UPDATE FBFXQD SET QDZHDJ = 0 WHERE ZMID = 4", "",
         {QStringLiteral("1|5|2|4|分部分项|分部分项清单项综合单价未填报|010501001001|垫层||")}},
        {"material price differs from the price in a bill item", Compliance,
         "INSERT INTO HLB (ZMID,XH,CJBH,CJMC,GG,DW,HL,SCJ,CJLB) VALUES (2,4,'04010001','水泥','P.O 42.5','t',0.1,450,3)",
         "",
         {QStringLiteral("1|5|2|2|分部分项|材料表中单价(460.0)与组成清单单价中的单价(450.0)必须一致|010101001001|平整场地|450.0|460.0")}},
        {"the same added fee row twice collapses into one finding", Compliance,
         "INSERT INTO ZYFYMXB (ZYID,XH,FYLB,FYBM,MC,SL,DJ,JE) VALUES (2,8,31,'X','备用金',1,1,1),(2,9,31,'X','备用金',1,1,1)",
         "",
         {QStringLiteral("2|9|1|0|暂列金额|暂列金额存在【增加项】，与招标文件清单不一致|X|备用金|备用金|")}},
        {"deleted fee row, rate changed", Compliance,
         "DELETE FROM ZYFYMXB WHERE ZYID = 3 AND FYLB = 333; UPDATE ZYFYMXB SET DJ = 0.03 WHERE ZYID = 1 AND FYLB = 34", "",
         {QStringLiteral("1|13|1|1|总承包服务费|费率与招标文件不一致|34|发包人分包专业工程|0.02|0.03"),
          QStringLiteral("3|12|1|0|计日工|计日工存在【删除项】，与招标文件清单不一致||挖掘机||挖掘机")}},
        {"main material renamed: added and deleted; one without quantity", Compliance,
         "UPDATE CJHZB SET CJMC = '袋装水泥' WHERE ZYID = 3 AND ZYCL = 1; UPDATE CJHZB SET HL = 0 WHERE ZYID = 1 AND ZYCL = 1",
         "",
         {QStringLiteral("1|14|1|0|主要材料|主要材料清单项数量和市场价未填报或填报为0或负数|04010001|水泥||"),
          QStringLiteral("3|14|1|0|主要材料|主要材料存在【删除项】，与招标文件清单不一致|04010001|水泥||水泥"),
          QStringLiteral("3|14|1|0|主要材料|主要材料存在【增加项】，与招标文件清单不一致|04010001|袋装水泥|袋装水泥|")}},
        {"fixed rate changed", Compliance, "UPDATE ZYFYB SET JFXS = 0.1 WHERE ZYID = 2 AND BZ = 'SJ'",
         "UPDATE M_ZYFYB SET FLTBBZ = '1' WHERE ZYID = 2 AND BZ = 'SJ'",
         {QStringLiteral("2|4|1|0|单位工程信息|费率存在【修改项】，与招标文件清单不一致|5|税金|0.09|0.1")}},
        {"fee table against the unit's totals; safe construction fee", Compliance,
         "UPDATE ZYXX SET AQWMFHJ = AQWMFHJ + 1 WHERE ZYID = 2", "",
         {QStringLiteral("2|4|1|0|单位工程信息|单位工程信息中的【其中：安全文明施工费】保存值不一致|2.2.1|其中：安全文明施工费|6001.0|6000.0"),
          QStringLiteral("2|7|1|0|总价措施费|总价措施中的安全文明施工费与单位工程汇总中的安全文明施工费不一致|011707001001|安全文明施工费||")}},
        {"a unit only in the tender writes nothing", Compliance, "",
         "INSERT INTO M_ZYXX (XMID,ZYID,XH,ZYMC) VALUES (1,9,'9','只在招标'); "
         "INSERT INTO M_FBFXQD (ZMID,ZYID,XH,SJLB,XMBM,XMMC) VALUES (99,9,1,2,'010101001001','平整场地')",
         {}},
        // X = round(DJ * SL) = 100 against Y = JE: X > Y + 0.5 or X < Y - 0.6.
        {"X = Y + 0.5 accepted", Arithmetic, "UPDATE ZYFYMXB SET JE = 99.5 WHERE ZYID = 1 AND FYLB = 34", "", {}},
        {"X = Y + 0.51 a finding", Arithmetic, "UPDATE ZYFYMXB SET JE = 99.49 WHERE ZYID = 1 AND FYLB = 34", "",
         {QStringLiteral("1|13|1|1|总承包服务费|金额≠项目价值*费率|34|发包人分包专业工程|99.49|100.0")}},
        {"X = Y - 0.6 accepted", Arithmetic, "UPDATE ZYFYMXB SET JE = 100.6 WHERE ZYID = 1 AND FYLB = 34", "", {}},
        {"X = Y - 0.61 a finding", Arithmetic, "UPDATE ZYFYMXB SET JE = 100.61 WHERE ZYID = 1 AND FYLB = 34", "",
         {QStringLiteral("1|13|1|1|总承包服务费|金额≠项目价值*费率|34|发包人分包专业工程|100.61|100.0")}},
        // Rule 19 (2008): X the fee 9000, Y its parts; symmetric band.
        {"safe construction fee X = Y - 0.51 a finding", Arithmetic,
         "UPDATE ZYFYMXB SET JE = 9000.51, DJ = 9000.51 WHERE ZYID = 3 AND BZ = 'AQSCF'", "",
         {QStringLiteral("3|3|1|0|安全文明施工费|安全文明施工费≠安全生产费+文明施工措施费+扬尘污染防治增加费|0|安全文明施工费|9000.0|9000.51")}},
        {"safe construction fee X = Y - 0.5 accepted", Arithmetic,
         "UPDATE ZYFYMXB SET JE = 9000.5, DJ = 9000.5 WHERE ZYID = 3 AND BZ = 'AQSCF'", "", {}},
        {"unit price against its parts and amount against price times quantity", Arithmetic,
         "UPDATE FBFXQD SET QDZHDJ = 6.5 WHERE ZMID = 2", "",
         {QStringLiteral("1|5|2|2|分部分项|分部分项合价≠综合单价×工程数量|010101001001|平整场地|550.0|650.0"),
          QStringLiteral("1|5|2|2|分部分项|分部分项综合单价≠人工费+材料费+机械费+管理费+利润|010101001001|平整场地|6.5|5.5")}},
    };
    for (const Case& c : cases) {
        // A new folder and database for each round, so no change or finding carries over into the
        // next case.
        ScratchDir dir;
        const QString db = dir.file("bid.sdb");
        pricedbilltest::makeBidDatabase(db, true);
        {
            // The block ends the connection before the file is copied below, so the copy holds the
            // finished changes.
            sqlite::Connection con(db);
            // Looks at the first character, so "" skips the script. The pointer itself must not be
            // null.
            if (*c.bid)
                con.executeScript(QString::fromUtf8(c.bid));
            if (*c.tender)
                con.executeScript(QString::fromUtf8(c.tender));
        }
        // Copied after the changes but before any run, so both files start out with the same
        // bytes. The file comparison at the end of the round depends on that.
        const QString ahead = dir.file("ahead.sdb");
        // QFile::copy does not overwrite and answers false if the target exists; the new folder
        // rules that out. A failure here ends the whole test, not just this case.
        ASSERT_TRUE(QFile::copy(db, ahead));
        // An EXPECT, so a wrong case is reported by its name and the remaining cases still run.
        EXPECT_EQ(c.run == Compliance ? runCompliance(db) : runArithmetic(db), 0) << c.name;
        EXPECT_EQ(findings(db, kColumns), c.expected) << c.name;
        // Read ahead on a connection of its own, then written: the same
        // findings and the same file.
        const QString script = c.run == Compliance ? boq::Tfrm_JCSQL::redt_GFXJC_GGZY() : boq::Tfrm_JCSQL::redt_SSXJC_GGZY();
        // Declared outside the block because the rows must outlive the reader that fills them:
        // they are written later through another connection.
        std::optional<sqlite::CheckRows> rows;
        {
            // Read-only, so this step also shows that collecting the rows does not need to write
            // to the bid.
            sqlite::Connection reader(ahead, sqlite::Connection::OpenMode::ReadOnly);
            rows = sqlite::readCheckRows(reader, script);
        }
        // Has to stop here when reading failed, because the rows are dereferenced below and an
        // empty optional must not be.
        ASSERT_TRUE(rows.has_value()) << c.name;
        {
            // The second way through the same run: the rows are handed in as the third argument,
            // where the first way left it out. The result must be 0 here as well.
            sqlite::Connection con(ahead);
            PrompterScope p;
            EXPECT_EQ(c.run == Compliance ? boq::ZT_ZBWJ_GFXJY(con, *p.prompter, &*rows)
                                          : boq::ZT_KZJ_SJXJY(con, *p.prompter, &*rows),
                      0) << c.name;
        }
        // Compares the files byte by byte, which also covers columns and tables that kColumns does
        // not show. Comparing inside EXPECT_TRUE keeps the binary contents out of a failure
        // message.
        EXPECT_TRUE(readFile(ahead) == readFile(db)) << c.name;
    }
}

TEST(CheckRules, SectionPriceFindingStandsOutsideTheUnits)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString db = dir.file("bid.sdb");
    pricedbilltest::makeBidDatabase(db, true);
    // The temporary connection ends with this statement, before the run opens its own.
    sqlite::Connection(db).execute(QStringLiteral("UPDATE BDXX SET XMZJ = 100"));
    ASSERT_EQ(runArithmetic(db), 0);
    // quote() tells SQL NULL from empty text, which otherwise print alike: NULL comes out as NULL
    // and empty text as ''. The finding concerns the whole section, so both XMID and ZYID must be
    // NULL rather than 0 or empty.
    const QStringList rows = findings(db, QStringLiteral("BDID,quote(XMID),XMMC,quote(ZYID),ZYMC,JYLB,BQXH,JLROWID,BQMC,LX,HH,BM,MC,TBZ,CWLB"));
    // Guards the access to rows[0] below.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], QStringLiteral("1|NULL||NULL||1|1|0|标段信息|【标段信息】中投标价格不等于各单项工程造价之和||0|投标价格|100.0|1"));
}

TEST(CheckRules, AFailedRunLeavesNoFindingsAndNoResultView)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString db = dir.file("bid.sdb");
    pricedbilltest::makeBidDatabase(db);
    {
        sqlite::Connection con(db);
        // An older finding to start with. Without it, the count of 0 further down would also hold
        // for a run that never touched JYJG.
        con.execute(QStringLiteral("INSERT INTO JYJG (ZYID, LX) VALUES (1, 'earlier')"));
        // Makes the compliance run fail on a missing table.
        con.execute(QStringLiteral("DROP TABLE M_FBFXQD"));
    }
    // Declared before the frame, which keeps a pointer to it, so it is destroyed after the frame.
    boq::TDM dm;
    dm.connectSDB(db);
    PrompterScope p;
    TFrameTBWJ frame;
    frame.dm = &dm;
    QStringList shown;
    // Stands in for the result view and notes each caption, so an empty list means that no view
    // was asked for.
    frame.showCheckResults = [&](const QString& caption) { shown << caption; };
    frame.act0_gfxjcExecute();
    EXPECT_EQ(p.prompter->messages(), QStringList{QStringLiteral("数据检查异常！")});
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(dm.conSDB.scalar(QStringLiteral("SELECT count(*) FROM JYJG")).toInt(), 0);
    // The run itself answers -1, also when called on its own.
    p.prompter->clear();
    EXPECT_EQ(boq::ZT_ZBWJ_GFXJY(dm.conSDB, *p.prompter), -1);
    EXPECT_EQ(p.prompter->messages(), QStringList{QStringLiteral("数据检查异常！")});
    EXPECT_EQ(dm.conSDB.scalar(QStringLiteral("SELECT count(*) FROM JYJG")).toInt(), 0);

    // The arithmetic run (which does not need the tender's copy) shows its view.
    frame.act0_sjxjyExecute();
    EXPECT_EQ(shown, QStringList{QStringLiteral("算术性检查")});

    // A failed arithmetic run says so as well (the bid composer's own run
    // was silent) and shows no view.
    dm.conSDB.execute(QStringLiteral("INSERT INTO JYJG (ZYID, LX) VALUES (1, 'earlier')"));
    // The arithmetic run reads this view, so dropping it makes that run fail in its turn.
    dm.conSDB.execute(QStringLiteral("DROP VIEW ZYFYMXB"));
    p.prompter->clear();
    shown.clear();
    frame.act0_sjxjyExecute();
    EXPECT_EQ(p.prompter->messages(), QStringList{QStringLiteral("数据检查异常！")});
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(dm.conSDB.scalar(QStringLiteral("SELECT count(*) FROM JYJG")).toInt(), 0);
}

// Guards the speed of both scripts through SQLite's query plan: a full scan of a tender table
// repeated for each outer row would make the time grow with the product of the row counts. The
// scripts are planned here, not run.
TEST(CheckRules, NoCorrelatedScanOfTheTenderTables)
{
    ScratchDir dir;
    const QString db = dir.file("bid.sdb");
    pricedbilltest::makeBidDatabase(db, true);
    sqlite::Connection con(db);
    // The scripts name the tender's tables m and mz.
    const auto tender = [](const QString& detail) {
        // The second word of a plan line is the table or its alias: "SCAN m USING INDEX …" gives
        // "m".
        const QString name = detail.section(QLatin1Char(' '), 1, 1);
        return name == QLatin1String("m") || name == QLatin1String("mz") || name.startsWith(QLatin1String("M_"));
    };
    for (const QString& script : {boq::Tfrm_JCSQL::redt_GFXJC_GGZY(), boq::Tfrm_JCSQL::redt_SSXJC_GGZY()}) {
        // An empty script would have no plan rows and pass without checking anything.
        ASSERT_FALSE(script.isEmpty());
        struct Node { int parent; QString detail; };
        std::map<int, Node> nodes;
        // Child ids in the order the plan lists them. For a join SQLite lists the outer loop
        // first, so the front entry is the loop that drives the others.
        std::map<int, std::vector<int>> children;
        // The prefix covers the one statement it precedes. The columns read below are 0 for the
        // id, 1 for the parent, where 0 means top level, and 3 for the detail text.
        sqlite::Statement plan = con.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + script);
        while (plan.step()) {
            const int id = int(plan.integer(0));
            nodes[id] = {int(plan.integer(1)), plan.text(3)};
            children[int(plan.integer(1))].push_back(id);
        }
        // The whole plan as text, used just for the failure messages.
        QString all;
        for (const auto& [id, n] : nodes)
            all += QStringLiteral("%1 %2 %3\n").arg(id).arg(n.parent).arg(n.detail);
        for (const auto& [id, n] : nodes) {
            if (!n.detail.startsWith(QLatin1String("SCAN ")) || !tender(n.detail))
                continue;
            // A scan of a tender table drives its branch: it is the first loop
            // of its join and sits in no correlated subquery.
            const std::vector<int>& siblings = children[n.parent];
            // With "SCAN b" as id 5 and "SCAN m" as id 9 under the same parent, the list is {5,
            // 9}; its front is 5, not 9, so the scan of m is reported as nested.
            EXPECT_EQ(siblings.front(), id) << "nested scan: " << n.detail.toStdString() << "\n" << all.toStdString();
            // Climbs to the top level, since the correlated subquery may be several steps above
            // the scan. The count check comes first because nodes[up] would insert an empty node
            // for an unknown id.
            for (int up = n.parent; up != 0 && nodes.count(up); up = nodes[up].parent)
                EXPECT_FALSE(nodes[up].detail.contains(QLatin1String("CORRELATED")))
                    << n.detail.toStdString() << "\n" << all.toStdString();
        }
    }
}
