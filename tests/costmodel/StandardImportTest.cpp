// The exchange-standard import into a project database: the rows of a
// sample with two single projects and three units under 标段, written by
// hand from the format's rules and read back with sqlite3; the staging and
// working tables; the refusals, each leaving the project as it was.

#include "common/sqlite/Connection.h"
#include "common/sqlite/ProjectSchema.h"
#include "cost/model/StandardImport.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace cost::exchange;
using namespace suite::test;

namespace {

// Table names without their prefix: ZT_ gives the working table and Y_ the staging table of the
// same shape.
const char* const kSuffixes[] = {"BDXX", "BDXX_BCB", "CJHZB", "FBFXQD", "HLB",  "MXB", "QTXMQD",
                                 "QTXX", "XMTZB",    "XMXX",  "ZYFYB",  "ZYFYMXB", "ZYXX"};

// One project database with an open connection, a work folder and recorders for messages and
// progress. The scratch folder is declared first because db and work are built from it, and it is
// therefore also destroyed last, after the connection into it.
struct ImportBench {
    ScratchDir dir;
    QString db = dir.file(QStringLiteral("p.sdb"));
    QString work = dir.file(QStringLiteral("work"));
    sqlite::Connection con;
    platform::ScriptedPrompter prompter;
    ImportProgress progress;
    QString kept;          // the kept copy's name after the last success
    std::vector<QString> stageTexts;

    ImportBench()
    {
        // The database file has to be created before the connection opens it.
        dbfixture::ProjectFixture::create(db);
        QDir().mkpath(work);
        con.open(db);
        // The callback holds a pointer to this bench, so a bench must stay where it was built.
        // Texts are noted only while the progress is shown, and a repeated text is noted once.
        progress.changed = [this] {
            if (progress.shown && (stageTexts.empty() || stageTexts.back() != progress.stageText))
                stageTexts.push_back(progress.stageText);
        };
    }

    // Each call uses a new StandardImport on the same connection, so successive imports meet the
    // rows of the one before.
    bool import(const QString& file, ImportMode mode = ImportMode::Bid)
    {
        StandardImport run(con, prompter, progress);
        // A fixed clock makes the import time predictable: the sample's FHRQ is expected as
        // 2024-01-02 03:04:05.
        run.now = [] { return QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)); };
        // kept still holds the name from the last success, which tells the run which older copy it
        // replaces.
        const ImportOutcome out = run.run(file, mode, work, kept);
        // After a refusal the name stays, so it keeps pointing at the copy that belongs to the
        // rows still in the database.
        if (out.imported)
            kept = out.keptName;
        progress.hide();   // as the window does after its tree
        return out.imported;
    }

    // sqlite3's CSV of a query, each GUID of a bill or fee-detail row
    // replaced by a label naming that row: Q<SJLB>:<ZYID>:<SXH> and
    // M<FYLB>:<ZYID>:<SXH>.
    QString csv(const QString& query) const
    {
        // The query runs in another process on the same file, so it sees only what the import has
        // committed.
        const auto run = [this](const QString& q) {
            const ToolResult r = runTool(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), db, q});
            EXPECT_EQ(r.exitCode, 0) << r.err.constData();
            return QString::fromUtf8(r.out);
        };
        QString text = run(query);
        // ifnull is needed because rows of SJLB 11 have no ZYID, and joining text with null gives
        // null in SQL. A row with SJLB 2, ZYID 1 and SXH 3 gets the label Q2:1:3.
        const QString labels = run(QStringLiteral(
            "SELECT GUID, 'Q'||SJLB||':'||ifnull(ZYID,'')||':'||SXH FROM ZT_FBFXQD "
            "UNION ALL SELECT GUID, 'M'||FYLB||':'||ZYID||':'||SXH FROM ZT_ZYFYMXB"));
        for (const QString& line : labels.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList pair = line.split(QLatin1Char(','));
            // Replaces every occurrence, so a GUID inside a path is named too, as in
            // /1/Q1:1:1/Q1:1:2. Neither GUIDs nor labels contain a comma, so each line splits into
            // exactly two parts.
            text.replace(pair.at(0), pair.at(1));
        }
        return text;
    }

    // Returns the rows as INSERT statements with their real GUIDs. Unlike csv(), it therefore
    // shows a difference when the same file has been imported again.
    QString dump(const QString& prefix) const
    {
        const ToolResult r = runTool(QStringLiteral("sqlite3"), {db, QStringLiteral(".dump")});
        QStringList lines;
        for (const QString& l : QString::fromUtf8(r.out).split(QLatin1Char('\n')))
            if (l.startsWith(QStringLiteral("INSERT INTO %1").arg(prefix)))
                lines << l;
        return lines.join(QLatin1Char('\n'));
    }

    QStringList workFiles() const { return QDir(work).entryList(QDir::Files); }
};

QString sample()
{
    return fixturePath(QStringLiteral("exchange/import-bid.tstb"));
}

} // namespace

// Imports the sample once and compares the resulting tables row by row. Random GUIDs are covered
// by the labels of csv(), so the links between rows can be written down as fixed text.
TEST(StandardImport, SampleRowsAsTheRulesGiveThem)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ImportBench b;
    ASSERT_TRUE(b.import(sample())) << b.prompter.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(b.prompter.messages(), QStringList());
    // The work folder holds the kept copy and nothing else, so the run leaves no temporary file
    // behind.
    EXPECT_EQ(b.workFiles(), QStringList{b.kept});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}\\.tstb$")).match(b.kept).hasMatch()) << b.kept.toStdString();

    // In the CSV a null leaves the field empty, while an empty text is printed as a pair of
    // quotes. The expected rows rely on this difference throughout.
    EXPECT_EQ(b.csv(QStringLiteral("SELECT ID,BBH,RJBB,XMBH,BDMC,ZBR,WJLX,JSMS FROM ZT_BDXX")),
              QStringLiteral("1,2.2,\"交换标准\",P-1,\"导入样例\",\"建设方\",2,1\n"));
    EXPECT_EQ(b.csv(QStringLiteral("SELECT WJLX,SXH,MC,NR,ZBR,ZJZXR,BZRQ,FHRQ,TBZJ,GQ,DBLX,TBBZJ,GF "
                                   "FROM ZT_BDXX_BCB ORDER BY WJLX,SXH")),
              QStringLiteral("2,,,,\"甲方\",\"咨询方\",\"2023-05-08 00:00:00\",\"2024-01-02 03:04:05\",1234.5,90,1,0.0,0.0\n"
                             "4,1,\"地点\",\"城东\",,,,,,,,,\n"
                             "4,2,\"面积\",100,,,,,,,,,\n"));

    // Single projects 1 and 2, then the one holding the units under 标段:
    // named, its total its units' (their fee summaries hold no amounts here).
    EXPECT_EQ(b.csv(QStringLiteral("SELECT XMID,XH,XMMC,XMZJ FROM ZT_XMXX ORDER BY rowid")),
              QStringLiteral("0,0,\"标段直属单位工程\",\n1,1,\"一号楼\",100.5\n2,2,\"二号楼\",0.0\n"));
    // ZYID runs through the whole import, 1 to 7, while SXH starts again for each single project.
    // The three units placed directly under 标段 come last and belong to XMID 0.
    EXPECT_EQ(b.csv(QStringLiteral("SELECT XMID,ZYID,SXH,XH,ZYMC,ZYDM FROM ZT_ZYXX ORDER BY ZYID")),
              QStringLiteral("1,1,1,01,\"土建\",1\n1,2,2,02,\"安装\",2\n2,3,1,03,\"土建\",1\n2,4,2,04,\"给排水\",2\n"
                             "0,5,1,05,\"室外\",3\n0,6,2,06,\"土建\",1\n0,7,3,07,\"绿化\",5\n"));
    // Decimals are read on both placements; the fee kind stays text.
    EXPECT_EQ(b.csv(QStringLiteral("SELECT ZYID,SXH,XH,FYBM,JE,FYLB FROM ZT_ZYFYB ORDER BY ZYID,SXH")),
              QStringLiteral("1,1,1,A,1234.5,1\n1,2,2,B,0.0,x\n5,1,1,\"\",0.0,2\n"));

    // Bill rows: one sequence over the run; divisions before the items
    // placed directly in 分部分项; then the measure items of each unit.
    EXPECT_EQ(b.csv(QStringLiteral("SELECT ZYID,SXH,SJLB,FGUID,FJD,XH,XMBM,DEBH,GCSL,QDZHDJ FROM ZT_FBFXQD "
                                   "WHERE SJLB<>11 ORDER BY ZYID,SJLB>3,SXH")),
              QStringLiteral("1,1,1,\"\",\"\",1,,,,\n"
                             "1,2,1,Q1:1:1,/1/Q1:1:1,1.1,,,,\n"
                             "1,3,2,Q1:1:2,/1/Q1:1:1,,010101,,10.0,0.0\n"
                             "1,4,3,Q2:1:3,/1/Q1:1:1/Q1:1:2/010101,,,1-1,0.0,\n"
                             "1,5,1,Q1:1:1,/1/Q1:1:1,1.2,,,,\n"
                             "1,6,2,Q1:1:1,\"\",,\"\",,0.0,0.0\n"
                             "1,7,3,Q2:1:6,/1/Q1:1:1/Q2:1:6,,,1-2,0.0,\n"
                             "1,8,2,\"\",\"\",,D1,,0.0,2.5\n"
                             "1,9,3,Q2:1:8,/1/D1,,,9-1,1.0,\n"
                             "1,3,4,M25:1:1,/1/M25:1:1,,T1,,0.0,0.0\n"
                             "1,4,5,Q4:1:3,/1/M25:1:1/T1,,,T1-1,0.0,\n"
                             "1,5,5,Q4:1:3,/1/M25:1:1/T1,,,T1-2,0.0,\n"
                             "1,8,4,M25:1:6,/1/M25:1:6,,\"\",,0.0,0.0\n"
                             "1,9,5,Q4:1:8,/1/M25:1:6/Q4:1:8,,,T2-1,0.0,\n"
                             "1,10,5,Q4:1:8,/1/M25:1:6/Q4:1:8,,,T2-2,0.0,\n"
                             "2,10,1,\"\",\"\",1,,,,\n"
                             "2,11,2,Q1:2:10,\"\",,030101,,1.0,0.0\n"
                             "5,12,2,\"\",\"\",,E1,,0.0,0.0\n"));
    // Contents: one run-wide number, under the item even when it has norms.
    EXPECT_EQ(b.csv(QStringLiteral("SELECT XH,FGUID,CJBH,HL FROM ZT_HLB ORDER BY XH")),
              QStringLiteral("1,Q2:1:6,R1,0.5\n2,Q2:1:6,R2,0.0\n3,Q2:1:8,R9,3.0\n4,Q4:1:8,R3,1.0\n5,Q2:2:11,R4,2.0\n"));

    // Measures 1 to 11; other items by position; day work titles and items
    // in one sequence, XH by position on both placements.
    EXPECT_EQ(b.csv(QStringLiteral("SELECT ZYID,FYLB,SXH,FGUID,FJD,XH,FYBM,MC,LB,JE,BJRHJBZ FROM ZT_ZYFYMXB "
                                   "ORDER BY ZYID,FYLB NOT IN (25,21),CASE WHEN FYLB IN (25,21) THEN SXH END,FYLB,SXH")),
              QStringLiteral("1,25,1,\"\",\"\",1,,\"组织\",1,,\n"
                             "1,21,2,M25:1:1,\"\",1.1,,\"\",1,5.0,\n"
                             "1,25,6,\"\",\"\",2,,\"技术\",2,,\n"
                             "1,21,7,M25:1:6,\"\",2.1,,\"\",2,0.0,\n"
                             "1,21,11,\"\",\"\",3,,\"\",3,0.0,\n"
                             "1,31,1,,,1,,\"预留\",,7.0,\n"
                             "1,34,1,,,1,,\"配合\",,0.0,\n"
                             "1,37,1,,,1,31,\"暂列\",,10.0,0\n"
                             "1,37,2,,,2,32,\"暂估\",,0.0,1\n"
                             "1,322,1,,,1,,\"幕墙\",,8.0,\n"
                             "1,332,2,M336:1:1,,1,L9,\"\",2,0.0,\n"
                             "1,333,5,\"\",,1,M1,\"\",3,0.0,\n"
                             "1,336,1,,,\"一\",,\"人工\",1,3.0,\n"
                             "1,337,3,M336:1:1,,2,L8,\"\",4,0.0,\n"
                             "1,337,4,M336:1:1,,3,L7,\"\",0,0.0,\n"
                             "2,21,1,\"\",\"\",1,,\"\",1,0.0,\n"
                             "5,331,1,\"\",,1,Q1,\"\",1,0.0,\n"
                             "5,332,2,\"\",,2,Q2,\"\",2,0.0,\n"));

    // Materials with their markers; the review rows belong to the section.
    EXPECT_EQ(b.csv(QStringLiteral("SELECT ZYID,BZ1,SXH,XH,CJBH,CJMC,HL,YSJ,SCJ,HJ,CJLB,ZGBJ,JGBJ,ZYCL,PSCL "
                                   "FROM ZT_CJHZB ORDER BY ZYID IS NULL,ZYID,BZ1,SXH")),
              QStringLiteral("1,1,1,Z1,C01,\"钢材\",2.0,,0.0,6.0,,1,0,0,0\n"
                             "1,2,1,,J1,\"水泥\",1.0,,0.0,0.0,,0,1,0,0\n"
                             "1,2,2,,J2,\"砂\",0.0,,0.0,0.0,,0,1,0,0\n"
                             "1,3,1,1,R1,\"工\",4.0,,0.0,0.0,1,0,0,1,0\n"
                             "1,3,2,2,R2,\"料\",0.0,,0.0,0.0,2,1,0,0,0\n"
                             "1,3,3,3,R3,\"机\",0.0,,0.0,0.0,3,0,0,0,0\n"
                             ",4,1,M1,,\"钢筋\",0.0,0.0,3.0,0.0,2,0,0,0,1\n"));
    // These rows belong to the section, so ZYID is null, and their SXH has its own sequence from 1
    // instead of continuing that of the bill rows.
    EXPECT_EQ(b.csv(QStringLiteral("SELECT ZYID,SXH,XMBM,GCSL,ZGXJ,CBJ,LY FROM ZT_FBFXQD WHERE SJLB=11 ORDER BY SXH")),
              QStringLiteral(",1,P1,2.0,0.0,,1\n,2,P2,0.0,0.0,,1\n,3,P3,0.0,20.0,12.5,2\n"));

    // The staging tables hold the same rows; four working tables stay empty.
    for (const char* t : kSuffixes) {
        // EXCEPT works in one direction only, so both are asked: rows missing in ZT_ and rows
        // missing in Y_. UNION ALL keeps the two equal zeros as two lines, where UNION would fold
        // them into one.
        const QString both = QStringLiteral("SELECT count(*) FROM (SELECT * FROM Y_%1 EXCEPT SELECT * FROM ZT_%1) "
                                            "UNION ALL SELECT count(*) FROM (SELECT * FROM ZT_%1 EXCEPT SELECT * FROM Y_%1)")
                                 .arg(QLatin1String(t));
        EXPECT_EQ(b.csv(both), QStringLiteral("0\n0\n")) << t;
    }
    EXPECT_EQ(b.csv(QStringLiteral("SELECT (SELECT count(*) FROM ZT_MXB),(SELECT count(*) FROM ZT_QTXMQD),"
                                   "(SELECT count(*) FROM ZT_QTXX),(SELECT count(*) FROM ZT_XMTZB)")),
              QStringLiteral("0,0,0,0\n"));
    // The shown text changes only twice, while the stage number itself reaches 9 by the end.
    EXPECT_EQ(b.stageTexts, (std::vector<QString>{QStringLiteral("0/9"), QStringLiteral("6/9")}));
    EXPECT_EQ(b.progress.stage, 9);
}

TEST(StandardImport, SecondImportGivesTheSameRowsWithNewIds)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ImportBench b;
    ASSERT_TRUE(b.import(sample()));
    const QString firstKept = b.kept;
    const QString rows = QStringLiteral("SELECT * FROM ZT_FBFXQD ORDER BY ZYID,SJLB,SXH");
    // The labels stand in for the bill rows' GUIDs, so the two imports can be compared as plain
    // text although each makes new ones.
    const QString first = b.csv(rows);
    // csv() has no labels for units, so their GUIDs appear as they are and must differ after the
    // second run.
    const QString guids = b.csv(QStringLiteral("SELECT group_concat(GUID) FROM ZT_ZYXX"));
    ASSERT_TRUE(b.import(sample()));
    EXPECT_EQ(b.csv(rows), first);
    EXPECT_NE(b.csv(QStringLiteral("SELECT group_concat(GUID) FROM ZT_ZYXX")), guids);
    // The previous kept copy goes once the new import is committed.
    EXPECT_NE(b.kept, firstKept);
    EXPECT_EQ(b.workFiles(), QStringList{b.kept});
}

// Starts from a successfully imported project, so a refusal has something to damage. After each
// failed import the rows, the work folder and the name of the kept copy must be the same as
// before.
TEST(StandardImport, RefusalsLeaveTheProjectAsItWas)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    const QByteArray good = readFile(sample());
    // Changes the first occurrence of a text in a copy of the sample. The position check reports a
    // case whose text is no longer in the sample, and the length is counted in bytes because the
    // literals are UTF-8.
    const auto edit = [&](const char* from, const char* to) {
        QByteArray b = good;
        const int at = b.indexOf(from);
        EXPECT_GE(at, 0) << from;
        return b.replace(at, int(qstrlen(from)), to);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* extension;
        ImportMode mode;
        QString message;
    };
    // The common start of the messages for values that do not convert and for database errors; the
    // kind and the reason follow it.
    const QString failed = QStringLiteral("导入接口文件失败！\r\n异常类名称:");
    // The first case pairs intact contents with the wrong extension, so the name alone refuses it.
    // The sample is of type 2, so it needs no edit to fail in the other two modes. Unit names must
    // differ only within one single project or directly under the section: the intact sample has
    // 土建 in three such places and is accepted.
    const std::vector<Case> cases = {
        {"extension", good, "tskzj", ImportMode::Bid, QStringLiteral("选择的文件类型不对！不支持此格式文件。")},
        {"type in bid mode", edit("文件类型=\"2\"", "文件类型=\"3\""), "tstb", ImportMode::Bid,
         QStringLiteral("导入失败！请选择投标格式的文件。")},
        {"type in control-price mode", good, "tskzj", ImportMode::ControlPrice,
         QStringLiteral("导入失败！请选择控制价格式的文件。")},
        {"type in tender mode", good, "tszb", ImportMode::Tender, QStringLiteral("导入失败！请选择招标格式的文件。")},
        {"not XML", "<标段 文件类型='2'", "tstb", ImportMode::Bid, QStringLiteral("打开接口文件异常，不能导入数据！！")},
        {"empty name", edit("项目名称=\"导入样例\"", "项目名称=\"\""), "tstb", ImportMode::Bid,
         QStringLiteral("导入的接口文件中的标段信息有误，不能导入！")},
        {"single projects of one name", edit("单项工程名称=\"二号楼\"", "单项工程名称=\"一号楼\""), "tstb",
         ImportMode::Bid, QStringLiteral("接口数据中单项工程名称存在重复记录，不能导入！")},
        {"units of one name in a single project", edit("单位工程名称=\"安装\"", "单位工程名称=\"土建\""), "tstb",
         ImportMode::Bid, QStringLiteral("接口数据中单位工程名称存在重复记录，不能导入！")},
        {"units of one name under the section", edit("单位工程名称=\"绿化\"", "单位工程名称=\"室外\""), "tstb",
         ImportMode::Bid, QStringLiteral("接口数据中单位工程名称存在重复记录，不能导入！")},
        // A value that does not convert is named with its unit and element.
        {"specialty not a number in the last unit", edit("专业=\"5\"", "专业=\"abc\""), "tstb", ImportMode::Bid,
         failed + QStringLiteral("数据格式错误\r\n异常信息:单位工程“绿化”中，元素 单位工程 的 专业 “abc” 不是整数")},
        {"a day-work item's kind not a number", edit("编号=\"L9\" 费用类别=\"2\"", "编号=\"L9\" 费用类别=\"x\""),
         "tstb", ImportMode::Bid,
         failed + QStringLiteral("数据格式错误\r\n异常信息:单位工程“土建”中，元素 计日工项 的 费用类别 “x” 不是整数")},
        {"a day-work item's kind missing", edit("编号=\"L9\" 费用类别=\"2\"", "编号=\"L9\""), "tstb",
         ImportMode::Bid,
         failed + QStringLiteral("数据格式错误\r\n异常信息:单位工程“土建”中，元素 计日工项 缺少 费用类别，应为整数")},
    };

    ImportBench b;
    // A previous project and its kept source.
    ASSERT_TRUE(b.import(sample()));
    // The raw dump includes the GUIDs, so even deleting the rows and importing the same data again
    // would be noticed.
    const QString before = b.dump(QStringLiteral("ZT_"));
    const QString kept = b.kept;
    ASSERT_FALSE(before.isEmpty());
    for (const Case& c : cases) {
        // The input lies beside the work folder, not in it, so it does not disturb the check of
        // the work files.
        const QString file = b.dir.file(QStringLiteral("in.%1").arg(QLatin1String(c.extension)));
        ASSERT_TRUE(writeFile(file, c.bytes));
        // Messages add up over the runs, so they are cleared for the count of one to refer to this
        // case.
        b.prompter.clear();
        EXPECT_FALSE(b.import(file, c.mode)) << c.name;
        ASSERT_EQ(b.prompter.messages().size(), 1) << c.name;
        EXPECT_TRUE(b.prompter.messages().at(0).startsWith(c.message))
            << c.name << ": " << b.prompter.messages().at(0).toStdString();
        EXPECT_EQ(b.dump(QStringLiteral("ZT_")), before) << c.name;
        EXPECT_EQ(b.workFiles(), QStringList{kept}) << c.name;
        EXPECT_EQ(b.kept, kept);
        EXPECT_FALSE(b.progress.shown) << c.name;
    }

    // A database failure during the copy.
    b.con.execute(QStringLiteral("CREATE TRIGGER fail_copy BEFORE INSERT ON ZT_HLB "
                                 "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    b.prompter.clear();
    // The trigger lets the rows written before ZT_HLB through. ABORT undoes only the failing
    // statement, so the unchanged dump below shows that the import rolls back the rest itself.
    EXPECT_FALSE(b.import(sample()));
    ASSERT_EQ(b.prompter.messages().size(), 1);
    // The kind and the reason in the user's words, never the class or the raw text.
    EXPECT_EQ(b.prompter.messages().at(0), failed + QStringLiteral("数据库错误\r\n异常信息:操作未能完成"));
    b.con.execute(QStringLiteral("DROP TRIGGER fail_copy"));
    EXPECT_EQ(b.dump(QStringLiteral("ZT_")), before);
    EXPECT_EQ(b.workFiles(), QStringList{kept});
}

// Watches only the progress object, so no outside program is needed.
TEST(StandardImport, UnitBarCountsTheUnitsOfEachSingleProject)
{
    ImportBench b;
    std::vector<QString> unitSteps;
    // Takes the place of the recorder set by the bench, so stageTexts stays empty in this test.
    b.progress.changed = [&] {
        const QString s = QStringLiteral("%1@%2").arg(b.progress.unitText).arg(b.progress.unitPosition);
        // A change of another progress value calls this too; repeated pairs are dropped so that
        // only steps of the unit bar remain.
        if (unitSteps.empty() || unitSteps.back() != s)
            unitSteps.push_back(s);
    };
    ASSERT_TRUE(b.import(sample()));
    // The text gives the number of units in the current single project and keeps its leading 0,
    // while the position moves. Two projects with two units each run from 0 to 2, then the three
    // units under the section run from 0 to 3.
    EXPECT_EQ(unitSteps, (std::vector<QString>{QStringLiteral("@0"), QStringLiteral("0/2@0"), QStringLiteral("0/2@1"),
                                               QStringLiteral("0/2@2"), QStringLiteral("0/2@0"), QStringLiteral("0/2@1"),
                                               QStringLiteral("0/2@2"), QStringLiteral("0/3@0"), QStringLiteral("0/3@1"),
                                               QStringLiteral("0/3@2"), QStringLiteral("0/3@3")}));
}

namespace {

// The texts of one attribute in document order, as xmllint reads the file.
QString fileTexts(const QString& file, const QString& xpath)
{
    // xmllint prints each attribute as name="value", from which the pattern below takes the quoted
    // part.
    const ToolResult r = runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), xpath, file});
    EXPECT_EQ(r.exitCode, 0) << xpath.toStdString() << r.err.constData();
    QString out;
    static const QRegularExpression value(QStringLiteral("=\"([^\"]*)\""));
    // One text per line with a final line break, the same layout csv() gives for a single column,
    // so both strings can be compared directly.
    for (auto m = value.globalMatch(QString::fromUtf8(r.out)); m.hasNext();)
        out += m.next().captured(1) + QLatin1Char('\n');
    return out;
}

// Where the file's codes land: the rows' XH in the order of the file.
const struct {
    // The query must return one column in the order of the file, since the two sides are compared
    // as whole texts.
    const char* rows;
    // Where two kinds of element share one sequence of rows, the union of paths returns them in
    // document order, which matches the order by SXH.
    const char* xpath;
} kCodeColumns[] = {
    {"SELECT XH FROM ZT_ZYXX ORDER BY ZYID", "//单位工程/@单位工程编号"},
    {"SELECT XH FROM ZT_ZYFYB ORDER BY ZYID,SXH", "//费用项/@序号"},
    {"SELECT XH FROM ZT_FBFXQD WHERE SJLB=1 ORDER BY SXH", "//分部/@序号"},
    {"SELECT XH FROM ZT_ZYFYMXB WHERE FYLB IN (25,21) ORDER BY SXH", "//措施项目标题/@序号|//组织措施项/@编号"},
    {"SELECT XH FROM ZT_ZYFYMXB WHERE FYLB=31 ORDER BY SXH", "//暂列金额明细/@序号"},
    {"SELECT XH FROM ZT_CJHZB WHERE BZ1=1 ORDER BY SXH", "//材料设备暂估明细/@编号"},
    {"SELECT XH FROM ZT_CJHZB WHERE BZ1=3 ORDER BY SXH", "//人材机/@序号"},
    {"SELECT XH FROM ZT_CJHZB WHERE BZ1=4 ORDER BY SXH", "//评审材料设备/@编号"},
};

QString codesSample()
{
    return fixturePath(QStringLiteral("exchange/codes.tstb"));
}

} // namespace

// "001", "0", "011707001001": the rows hold the file's text, leading zeros
// and all, never the number it reads as.
TEST(StandardImport, CodesKeepTheTextOfTheFile)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_TOOL("xmllint");
    ImportBench b;
    ASSERT_TRUE(b.import(codesSample())) << b.prompter.messages().join(QLatin1Char('|')).toStdString();
    for (const auto& c : kCodeColumns) {
        SCOPED_TRACE(c.rows);
        const QString inFile = fileTexts(codesSample(), QString::fromUtf8(c.xpath));
        // Without this, a path that matches nothing and a query without rows would pass as equal.
        ASSERT_FALSE(inFile.isEmpty());
        EXPECT_EQ(b.csv(QString::fromUtf8(c.rows)), inFile);
    }
    // Spells out two codes: 001 keeps its zeros, and 0 is not taken for an empty value.
    EXPECT_EQ(b.csv(QStringLiteral("SELECT XH FROM ZT_ZYXX ORDER BY ZYID")), QStringLiteral("001\n0\n"));
    // UNION removes duplicates, so the single line "text" covers all three tables. Null codes are
    // filtered out of the last two because typeof would report them as "null".
    EXPECT_EQ(b.csv(QStringLiteral("SELECT DISTINCT typeof(XH) FROM ZT_ZYXX UNION SELECT typeof(XH) FROM ZT_CJHZB "
                                   "WHERE XH IS NOT NULL UNION SELECT typeof(XH) FROM Y_ZYFYMXB WHERE XH IS NOT NULL")),
              QStringLiteral("text\n"));
}

// A project imported into a database of the first template lost its
// zeros; the kept file gives them back, and only where the stored number is
// what the code became.
TEST(StandardImport, KeptFileRestoresTheCodesAnOlderDatabaseLost)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_TOOL("xmllint");
    ImportBench b;
    // The bench has already created and opened a current database, so the connection is closed
    // before the file is laid anew with the first template.
    b.con.close();
    dbfixture::ProjectFixture::createFirstTemplate(b.db);
    b.con.open(b.db);
    ASSERT_TRUE(b.import(codesSample()));
    // Confirms the starting point: the same file that gives 001 in a current database has become 1
    // in this one.
    ASSERT_EQ(b.csv(QStringLiteral("SELECT XH FROM ZT_ZYXX ORDER BY ZYID")), QStringLiteral("1\n0\n"));
    // A code the bidder changed since stays as it is.
    b.con.execute(QStringLiteral("UPDATE ZT_CJHZB SET XH=77 WHERE BZ1=3"));

    // The upgrade has to come before the restoring, since a column that turned 001 into 1 during
    // the import would do the same to a code written back.
    ASSERT_TRUE(sqlite::upgradeProjectDatabase(b.con));
    // The bench stores only the bare name of the copy, so the work folder is put in front.
    const QString keptFile = b.work + QLatin1Char('/') + b.kept;
    // The return value is the number of codes put back. The changed 77 is not among them, because
    // it is not the number its code had become.
    EXPECT_EQ(restoreKeptCodes(b.con, keptFile), 7);
    for (const auto& c : kCodeColumns) {
        SCOPED_TRACE(c.rows);
        // The rows of BZ1=3 keep the changed value, while every other column must again equal the
        // text in the file.
        const QString expected = QByteArray(c.rows).contains("BZ1=3") ? QStringLiteral("77\n")
                                                                       : fileTexts(codesSample(), QString::fromUtf8(c.xpath));
        EXPECT_EQ(b.csv(QString::fromUtf8(c.rows)), expected);
    }
    // Nothing else moved, and a second pass finds nothing to do.
    EXPECT_EQ(restoreKeptCodes(b.con, keptFile), 0);
    // sqlite_temp_master lists a connection's temporary tables, so 0 means that the restoring has
    // left none behind on it.
    EXPECT_EQ(b.con.scalar(QStringLiteral("SELECT count(*) FROM sqlite_temp_master")).toInt(), 0);
    // A file that does not exist gives -1, which keeps it apart from 0, the answer when there is
    // nothing to restore.
    EXPECT_EQ(restoreKeptCodes(b.con, b.dir.file(QStringLiteral("none.tstb"))), -1);
}
