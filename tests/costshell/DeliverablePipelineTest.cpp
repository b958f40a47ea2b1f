// The deliverable generators without a window: the control-price file and
// the tender bill file of the deliverables' fixture project against golden
// files, read back with unzip, zipinfo, xmllint and sqlite3; the check gate;
// the outcomes, each with its message, gBusy cleared and the old output
// untouched; and the bid kind's hook points.
#include "common/PackagePassword.h"
#include "common/log4me.h"
#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "common/velCommon.h"
#include "cost/shell/DeliverablePipeline.h"
#include "cost/shell/TDM.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "cost/shell/BidReports.h"
#include "docgen/reports/ReportWindow.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

// Texts in failures as text, not as their bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace cost;
using suite::test::runTool;
using suite::test::ScratchDir;

namespace {

using Kind = DeliverableKind;
using Outcome = TDeliverablePipeline::Outcome;

// The text must keep the pattern that Env::run parses it with, otherwise QDateTime::fromString
// gives an invalid time. A fixed time keeps whatever a run derives from its clock the same every
// time, which the byte comparison with golden files depends on.
const QString kClock = QStringLiteral("2026-12-05 08:30:45");

// One call of the showCheckResults hook, stored in call order. The gate test joins caption,
// emptyText and buttons into one line, for example "规范性检查|通过规范性检查|0", and compares the whole list,
// so an extra or missing view is noticed too.
struct ShownView {
    QString caption;
    QString emptyText;
    int buttons;
    QString sql;
};

// A workbench's state around one project: the work folder with the working
// database of the deliverables' fixture, the template, the scripted
// prompter, a progress state, the fixed clock and a counting GUID source.
class Env {
public:
    // The order of the steps matters: the folders come first, then the template, then the working
    // database, and last the connection to it. working() joins gWorkDir and gProjectDbName, so
    // both must be set before its first use.
    explicit Env(Kind kind) : kind(kind)
    {
        // A kind that is neither Tender nor Bid gets the control-price mode, so a new kind would
        // need its own branch here.
        G.gWorkMode = kind == Kind::Tender ? wmTender : kind == Kind::Bid ? wmBid : wmControlPrice;
        G.gWorkDir = dir.file(QStringLiteral("work"));
        G.gExportDir = G.gWorkDir + QStringLiteral("/dcml");
        // The export folder lies inside the work folder, so this one call creates both. The
        // working database is written into the work folder a few lines below and needs it to be
        // there.
        QDir().mkpath(G.gExportDir);
        G.gDbTemplateFile = dir.file(QStringLiteral("bid.sdb"));
        dbfixture::ProjectFixture::createTemplate(G.gDbTemplateFile);
        G.gProjectDbName = QStringLiteral("project.sdb");
        dbfixture::ProjectFixture::createForDeliverables(working());
        dm.connectSDB(working());
        // The tests write earlier deliverables into this folder and let runs save there, so it has
        // to exist before either happens.
        QDir().mkpath(dir.file(QStringLiteral("out")));
    }

    // Built anew on each call, so it follows later changes of gProjectDbName. When a case sets
    // that to "gone.sdb", this path names a file that does not exist while dm stays connected to
    // project.sdb.
    QString working() const { return G.gWorkDir + QLatin1Char('/') + G.gProjectDbName; }
    QString out(const QString& name) const { return dir.file(QStringLiteral("out/") + name); }

    // One run; the save dialog answered with target when it is given.
    Outcome run(const QString& target = QString(), const std::function<void(TDeliverablePipeline&)>& prepare = {})
    {
        // Without a target no path is queued and the save dialog counts as cancelled. Tests use
        // this to end a run right after the check gate, with NotStarted as the outcome. The bid
        // kind takes its path from gParamOutTbwj when that is set.
        if (!target.isEmpty())
            prompts.queuePath(target);
        // Each run gets a new pipeline, but works on the same G, dm, prompts and progress. What
        // must outlast a run or be seen by a nested one, such as gBusy, therefore lives in those
        // objects and not in the pipeline.
        TDeliverablePipeline p(kind, G, dm, prompts, progress);
        p.clock = [] { return QDateTime::fromString(kClock, QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
        // The counter is written in decimal and padded with zeros to 32 characters: the first
        // identifier is 31 zeros and a 1, the tenth ends in 10. It belongs to Env, so a second run
        // goes on counting and gets other names than the first, as TwoRunsInARowShareNoFile
        // requires.
        p.newGuid = [this] { return QStringLiteral("%1").arg(++guids, 32, 10, QLatin1Char('0')); };
        p.programVersion = QStringLiteral("9.8.7.6");
        // Stands in for the modal result view: it notes the call and answers at once with
        // ignoreWarnings. True lets a run with warnings go on; the gate test expects a view with
        // an error to stop the run whatever the answer is.
        p.hooks.showCheckResults = [this](const QString& caption, const QString& emptyText, int buttons,
                                          const QString& sql) {
            views.push_back({caption, emptyText, buttons, sql});
            return ignoreWarnings;
        };
        // Called after the defaults are set, so a test can replace any of them, the hooks
        // included, and what it sets is what the run uses.
        if (prepare)
            prepare(p);
        return p.run();
    }

    // Reads the working database through the sqlite3 program and not through dm's connection, so
    // the result is what is committed in the file, not what an open transaction still holds.
    QString db(const QString& sql) const { return sqlOn(working(), sql); }
    // Gives the trimmed output of one statement. A single value comes back as plain text, such as
    // "0", and several rows stay separated by line feeds, which the golden test splits again to
    // get column names.
    static QString sqlOn(const QString& file, const QString& sql)
    {
        const auto r = runTool(QStringLiteral("sqlite3"), {file, sql});
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one. After a failed statement the caller goes on with
        // whatever was printed.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    }

    Kind kind;
    ScratchDir dir;
    // Members are destroyed in reverse order, so dm with its connections goes before dir, the
    // folder that holds the database files. Keep dir declared ahead of dm.
    TWorkbenchGlobals G;
    TDM dm;
    platform::ScriptedPrompter prompts;
    common::ProgressState progress;
    std::vector<ShownView> views;
    // False by default: a test that meets unexpected warnings stops at the gate, and does not pass
    // over them unnoticed.
    bool ignoreWarnings = false;
    int guids = 0;
};

// With -p unzip writes only the entry's bytes to standard output, with no file names or messages
// among them, so the result can be compared byte for byte. The exit code is not looked at here;
// callers judge the content.
QByteArray unzipEntry(const QString& package, const QString& entry)
{
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), common::PackagePassword(),
                                             package, entry})
        .out;
}

// Lists the names one per line in the order of the archive's directory, so callers can check the
// order as well as the set. Names are readable without the password. Empty parts are skipped
// because the output ends with a line feed.
QStringList entriesOf(const QString& package)
{
    const auto r = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Gives an empty string when nothing was said, so callers can compare without testing the list
// first.
QString lastMessage(const Env& env)
{
    const QStringList m = env.prompts.messages();
    return m.isEmpty() ? QString() : m.last();
}

// Files other than the listed ones in a folder (temporary files left behind).
QStringList othersIn(const QString& folder, const QStringList& expected)
{
    QStringList left;
    // Hidden entries and folders are included, so a temporary file with a leading dot is found
    // too. Callers compare the result with an empty list, and a failure then prints the names left
    // behind.
    for (const QString& f : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!expected.contains(f))
            left << f;
    return left;
}

QString extensionOf(Kind kind)
{
    return kind == Kind::Tender ? QStringLiteral(".zbqdwj") : kind == Kind::Bid ? QStringLiteral(".tbqdwj") : QStringLiteral(".kzj");
}

// Every kind but Tender gets the control-price folder. That suits the golden test, which is
// instantiated for these two kinds only; the bid test names its own folder.
QString goldenDir(Kind kind)
{
    return suite::test::fixturePath(kind == Kind::Tender ? QStringLiteral("costmodel/deliverable/zbqdwj")
                                                         : QStringLiteral("costmodel/deliverable/kzj"));
}

// ------------------------------------------------------------ golden packages

class DeliverableGolden : public ::testing::TestWithParam<Kind> {};

// Checks one written package from the outside in: first the messages and the archive's structure,
// then each XML entry against its golden file, and last the packed database against the working
// one. The database part splits by kind, as the control-price file carries K_ snapshots and the
// tender file column-list copies.
TEST_P(DeliverableGolden, PackageMatchesTheTablesAndOutsideTools)
{
    for (const char* tool : {"unzip", "zipinfo", "xmllint", "sqlite3"})
        SUITE_REQUIRE_TOOL(tool);
    const Kind kind = GetParam();
    Env env(kind);
    const QString target = env.out(kind == Kind::Tender ? QStringLiteral("招标.zbqdwj") : QStringLiteral("控制价.kzj"));
    // If the run does not end with Written, the failure prints what was said, the first check view
    // and the rows of JYJG. Together they show whether the check gate, a refusal or an exception
    // ended it.
    ASSERT_EQ(env.run(target), Outcome::Written)
        << env.prompts.messages().join('|').toStdString() << (env.views.empty() ? std::string() : env.views.front().caption.toStdString())
        << env.db("select JYLB, BQMC, LX, MC, CWLB from JYJG").toStdString();
    EXPECT_EQ(lastMessage(env), kind == Kind::Tender ? QStringLiteral("成功生成招标清单文件！")
                                                     : QStringLiteral("成功生成控制价文件！"));
    // No view at all means that the checks found neither errors nor warnings in the fixture, since
    // either would have called the hook.
    EXPECT_TRUE(env.views.empty());
    EXPECT_FALSE(env.G.gBusy);

    // The archive: the password opens every entry; the manifest, then its
    // WJMs in order and nothing else; every entry encrypted, no UTF-8 flag.
    const QString pw = common::PackagePassword();
    const auto test = runTool(QStringLiteral("unzip"), {QStringLiteral("-P"), pw, QStringLiteral("-t"), target});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();
    const QString manifestName = kind == Kind::Tender ? QStringLiteral("filelistzbwj.xml") : QStringLiteral("filelistkzj.xml");
    const QByteArray manifest = unzipEntry(target, manifestName);
    QStringList wjms;
    static const QRegularExpression wjm(QStringLiteral("WJM=\"([^\"]*)\""));
    // The names are collected in document order, because the next comparison is about order too:
    // the archive must list the manifest first and then exactly these files.
    for (auto it = wjm.globalMatch(QString::fromUtf8(manifest)); it.hasNext();)
        wjms << it.next().captured(1);
    EXPECT_EQ(entriesOf(target), QStringList{manifestName} + wjms);
    const QString info = QString::fromUtf8(runTool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), target}).out);
    // The verbose listing has one security line for each entry. With five files in the manifest
    // the count must be 6, the manifest itself being encrypted as well. The text is matched with
    // its exact run of blanks.
    EXPECT_EQ(info.count(QStringLiteral("file security status:                           encrypted")), wjms.size() + 1);
    EXPECT_EQ(info.count(QStringLiteral("UTF-8")), 0);

    // Every XML entry byte for byte as the golden file written from the
    // generator's tables; xmllint reads each.
    ScratchDir unpacked;
    QString database;
    for (const QString& entry : entriesOf(target)) {
        const QByteArray bytes = unzipEntry(target, entry);
        suite::test::writeFile(unpacked.file(entry), bytes);
        // The one kind of entry that is not XML is the database. Its path is kept for the table
        // comparisons below, and the golden and xmllint steps are skipped for it. The manifest is
        // an XML entry and is compared like the documents.
        if (!entry.endsWith(QStringLiteral(".xml"))) {
            database = unpacked.file(entry);
            continue;
        }
        SCOPED_TRACE(entry.toStdString());
        const QString golden = goldenDir(kind) + QLatin1Char('/') + entry;
        EXPECT_TRUE(QFileInfo::exists(golden)) << golden.toStdString();
        EXPECT_EQ(bytes, suite::test::readFile(golden));
        const auto lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), unpacked.file(entry)});
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    }
    ASSERT_FALSE(database.isEmpty());
    EXPECT_TRUE(database.endsWith(QStringLiteral(".sdb")));

    const QStringList tables = TDeliverablePipeline::snapshotTables();
    // Counts the rows that are in only one of two selections. For {1, 2} against {2, 3} it gives
    // 2, for equal sets 0. EXCEPT drops duplicates, so {1, 1} against {1} also gives 0. Each half
    // is wrapped in its own SELECT because SQLite does not take parenthesised members in a
    // compound statement.
    const auto bothWays = [](const QString& a, const QString& b) {
        return QStringLiteral("SELECT count(*) FROM (SELECT * FROM (SELECT %1 EXCEPT SELECT %2) UNION ALL "
                              "SELECT * FROM (SELECT %2 EXCEPT SELECT %1))").arg(a, b);
    };
    if (kind == Kind::ControlPrice) {
        // The packed database is the working one with its K_ snapshot of
        // every working table.
        for (const QString& t : tables) {
            SCOPED_TRACE(t.toStdString());
            EXPECT_EQ(Env::sqlOn(database, bothWays("* FROM K_" + t, "* FROM ZT_" + t)), "0");
            // The difference above cannot see a row copied twice, so the row counts are compared
            // too, here with the working database outside the package.
            EXPECT_EQ(Env::sqlOn(database, "SELECT count(*) FROM K_" + t), env.db("SELECT count(*) FROM ZT_" + t));
        }
        // Two empty tables would also compare as equal. This shows that the snapshot had bill
        // items to copy.
        EXPECT_NE(env.db("SELECT count(*) FROM K_FBFXQD"), "0");
        return;
    }
    // The tender bill file's database: the column-list copies of the working
    // rows, twice; the empty section row and the foreign other item stay out.
    const QString attach = QStringLiteral("ATTACH '%1' AS w; ").arg(env.working());
    // For each copied table the expected rows are built from the working database, attached as w,
    // and compared with both copies in the package. Only the columns that the working table really
    // has are selected, as a name it lacks would make the statement fail.
    for (const auto& copy : TDeliverablePipeline::tenderCopies()) {
        SCOPED_TRACE(copy.table.toStdString());
        const QStringList present =
            env.db("SELECT upper(name) FROM pragma_table_info('ZT_" + copy.table + "')").split(QLatin1Char('\n'));
        QStringList listed;
        for (const QString& c : copy.columns)
            if (present.contains(c))
                listed << c;
        // The template's information table has no BDXXID.
        EXPECT_EQ(listed.size() + (copy.table == QLatin1String("BDXX_BCB") ? 1 : 0), copy.columns.size());
        const QString cols = listed.join(QStringLiteral(", "));
        QString source = QStringLiteral("%1 FROM w.ZT_%2").arg(cols, copy.table);
        // The one table whose copy leaves rows out by unit: an other item counts only if its ZYID
        // belongs to an existing unit project. The fixture's row QT-FOREIGN does not, and the
        // checks after the loop look for it by name.
        if (copy.table == QLatin1String("QTXMQD"))
            source = QStringLiteral("%1 FROM w.ZT_QTXMQD WHERE ZYID IN (SELECT ZYID FROM w.ZT_ZYXX)").arg(cols);
        // The comparison drops rows with an empty name and also those whose name is NULL, since a
        // comparison with NULL is not true in SQL.
        if (copy.table == QLatin1String("BDXX"))
            source += QStringLiteral(" WHERE BDMC <> ''");
        for (const QString& family : {QStringLiteral("M_"), QStringLiteral("ZT_")})
            EXPECT_EQ(Env::sqlOn(database, attach + bothWays(cols + " FROM main." + family + copy.table, source)), "0");
    }
    EXPECT_EQ(Env::sqlOn(database, "SELECT count(*) FROM ZT_QTXMQD WHERE GUID = 'QT-FOREIGN'"), "0");
    // Exactly one row fewer than in the working database: the foreign item is missing and nothing
    // else was lost with it.
    EXPECT_EQ(Env::sqlOn(database, "SELECT count(*) FROM ZT_QTXMQD").toInt(),
              env.db("SELECT count(*) FROM ZT_QTXMQD").toInt() - 1);
    for (const QString& t : {QStringLiteral("MXB"), QStringLiteral("QTXX"), QStringLiteral("XMTZB")})
        EXPECT_EQ(Env::sqlOn(database, "SELECT (SELECT count(*) FROM ZT_" + t + ") + (SELECT count(*) FROM M_" + t + ")"), "0") << t.toStdString();
    // Gives the emptiness checks above their meaning: the working database does have rows in
    // ZT_MXB, so they were left out of the package and were not just absent from the fixture.
    EXPECT_NE(env.db("SELECT count(*) FROM ZT_MXB"), "0");
    // The working database's tender snapshot is emptied, and its copy is gone.
    for (const QString& t : tables)
        EXPECT_EQ(env.db("SELECT count(*) FROM M_" + t), "0") << t.toStdString();
    // Only the database and the export folder may remain, so the database copy that the tender run
    // prepares must be gone. The second connection has to be closed as well.
    EXPECT_EQ(othersIn(env.G.gWorkDir, {QStringLiteral("project.sdb"), QStringLiteral("dcml")}), QStringList{});
    EXPECT_FALSE(env.dm.conSDB2.isOpen());
}

// Bid is left out because its package has its own golden test with other preparations. The
// function returns plain letters, as googletest accepts only letters, digits and underscores in
// the name of an instantiated test.
INSTANTIATE_TEST_SUITE_P(Kinds, DeliverableGolden, ::testing::Values(Kind::ControlPrice, Kind::Tender),
                         [](const auto& info) {
                             return std::string(info.param == Kind::Tender ? "Tender" : "ControlPrice");
                         });


// ------------------------------------------------------------ outcomes

// A check that passes without running the rules (the tender rules would
// flag duplicate names before the generator's own test).
sqlite::CheckOutcome passingCheck(Env& env)
{
    // The gate decides by the rows of JYJG, not only by the returned outcome, so the table is
    // emptied to leave no finding from before. The outcome then reports that the check itself ran.
    env.dm.conSDB.execute(QStringLiteral("delete from JYJG"));
    return {true, {}, {}};
}

// One way for a run to end. arrange changes the Env before a pipeline exists, while prepare gets
// the pipeline and can set its hooks. Empty functions are skipped, so a case names only what
// differs from a plain run.
struct OutcomeCase {
    const char* label;
    Kind kind;
    std::function<void(Env&)> arrange;                 // before the run
    std::function<void(Env&, TDeliverablePipeline&)> prepare;
    bool chooseTarget;       // the save dialog gives the old file's path
    bool replace;            // the answer to the replace question
    Outcome outcome;
    QString message;         // the last thing said; empty: nothing
    bool plain;              // a message without caption
    // Runs after the checks common to every case, for what holds in this case only.
    std::function<void(Env&)> verify;
};

// Each case gets its own Env with an earlier deliverable in place, runs once, and must leave that
// file, the output folder and the work folder as they were. A second run at the end shows that the
// first one released gBusy whatever way it ended.
TEST(DeliverableOutcomes, EachSaysWhatHappenedKeepsTheOldFileAndFreesTheNextRun)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    // Makes an arrange step out of one statement. The text is captured by value because the
    // returned function runs long after the argument is gone.
    const auto sectionRows = [](const QString& sql) { return [sql](Env& env) { env.dm.conSDB.execute(sql); }; };
    // For a refusal that must come before the user is asked for a file name: no save dialog may be
    // among the prompts shown.
    const auto noDialog = [](Env& env) {
        for (const auto& shown : env.prompts.shown())
            EXPECT_NE(shown.kind, QStringLiteral("save"));
    };
    const std::vector<OutcomeCase> cases = {
        {"no section row", Kind::ControlPrice, sectionRows("DELETE FROM ZT_BDXX"), {}, true, true, Outcome::Refused,
         "标段信息有误不能导出控制价文件！", false, {}},
        {"two section rows", Kind::ControlPrice,
         sectionRows("INSERT INTO ZT_BDXX (ID, GUID, BDMC, WJLX) VALUES (2, 'BD002', '另一标段', 3)"), {}, true, true,
         Outcome::Refused, "标段信息有误不能导出控制价文件！", false, {}},
        {"tender, no section row", Kind::Tender, sectionRows("DELETE FROM ZT_BDXX"), {}, true, true, Outcome::Refused,
         "标段信息有误不能导出招标文件！", true, noDialog},
        {"working database missing", Kind::ControlPrice, [](Env& env) { env.G.gProjectDbName = "gone.sdb"; }, {}, true,
         true, Outcome::Refused, "生成控制价文件出错！缺少数据库文件！", false, {}},
        {"replace answered no", Kind::ControlPrice, {}, {}, true, false, Outcome::NotStarted, {}, false,
         [](Env& env) { EXPECT_EQ(env.prompts.shown().back().text, QStringLiteral("文件已经存在，是否替换？")); }},
        {"dialog cancelled", Kind::Tender, {}, {}, false, true, Outcome::NotStarted, {}, false, {}},
        {"tender, single projects named alike", Kind::Tender,
         sectionRows("UPDATE ZT_XMXX SET XMMC = '教学楼' WHERE XMID = 2"),
         [](Env& env, TDeliverablePipeline& p) { p.hooks.runCheck = [&env](const QString&) { return passingCheck(env); }; },
         true, true, Outcome::Refused, "单项工程名称不能重复，请修改后再重新生成招标清单文件！", true, {}},
        {"tender, unit projects named alike in one single project", Kind::Tender,
         sectionRows("UPDATE ZT_ZYXX SET ZYMC = '建筑与装饰工程' WHERE ZYID = 2"), {}, true, true, Outcome::Refused,
         "单位工程名称不能重复，请修改后再重新生成招标清单文件！", true, {}},
        {"an exception while the single projects are written", Kind::ControlPrice,
         [](Env& env) {
             // The exception starts in the progress callback, so it strikes while the documents
             // are being written. The flag lives inside the mutable lambda and lets it throw once
             // only; later progress changes, such as closing the window during cleanup, pass
             // normally. The expected message holds a general text and not "injected".
             env.progress.changed = [&env, thrown = false]() mutable {
                 if (!thrown && env.progress.line1.startsWith(QStringLiteral("单项工程："))) {
                     thrown = true;
                     throw std::runtime_error("injected");
                 }
             };
         },
         {}, true, true, Outcome::Failed,
         "生成控制价文件异常！\r\n异常类名称:程序运行错误\r\n异常信息:操作未能完成", false, {}},
        {"a snapshot statement fails midway", Kind::ControlPrice,
         [](Env& env) {
             // An older snapshot row is planted first, then another snapshot table gets a column
             // that its source table lacks, so the copy fails after it has begun. The old row lets
             // the verify step see whether the work done before the failure was taken back.
             env.dm.conSDB.execute("INSERT INTO K_BDXX (ID, GUID, BDMC) VALUES (7, 'OLD', '上次的快照')");
             env.dm.conSDB.execute("ALTER TABLE K_QTXMQD ADD COLUMN EXTRA TEXT");
         },
         {}, true, true, Outcome::Failed, "生成控制价文件异常！\r\n异常类名称:数据库错误", false,
         [](Env& env) {
             // The earlier row must be back and the other snapshot tables empty, which holds only
             // if the snapshot is undone as a whole and not left half replaced.
             EXPECT_EQ(env.db("SELECT GUID FROM K_BDXX"), "OLD");
             for (const QString& t : TDeliverablePipeline::snapshotTables()) {
                 if (t != QLatin1String("BDXX")) {
                     EXPECT_EQ(env.db("SELECT count(*) FROM K_" + t), "0") << t.toStdString();
                 }
             }
         }},
        {"a listed file missing from the archive", Kind::Bid, {},
         [](Env&, TDeliverablePipeline& p) {
             // The hook lists a file that nobody wrote and still reports success. The run thus
             // passes the report phase and fails only when the archive looks for missing.pdf.
             p.hooks.bidReports = [](PackageManifest& manifest, const QString&) {
                 manifest.root()->Add()->setWJM(QStringLiteral("missing.pdf"));
                 return true;
             };
         },
         true, true, Outcome::Failed, "生成投标清单文件出错！", false, {}},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.label);
        Env env(c.kind);
        const QString target = env.out(QStringLiteral("old") + extensionOf(c.kind));
        const QByteArray old = "the earlier deliverable";
        suite::test::writeFile(target, old);
        if (c.arrange)
            c.arrange(env);
        // Answers the question whether to replace the old file. Cases that are refused or
        // cancelled earlier never reach it.
        env.prompts.queueAnswer(c.replace ? platform::Prompter::Answer::Yes : platform::Prompter::Answer::No);
        const Outcome outcome = env.run(c.chooseTarget ? target : QString(), [&](TDeliverablePipeline& p) {
            if (c.prepare)
                c.prepare(env, p);
        });
        EXPECT_EQ(int(outcome), int(c.outcome));
        const auto& shown = env.prompts.shown();
        // Searches from the end for the last prompt of the kind "message", so a save dialog or a
        // question shown later is not taken for what was said.
        const auto said = std::find_if(shown.rbegin(), shown.rend(), [](const auto& s) { return s.kind == "message"; });
        if (c.message.isEmpty()) {
            // The iterator is read only when the expectation fails, because googletest evaluates
            // the streamed part only then. On success it is the end position and must not be
            // dereferenced.
            EXPECT_EQ(said, shown.rend()) << said->text.toStdString();
        } else {
            ASSERT_NE(said, shown.rend());
            // Only the beginning is compared, as the database case gives no more than the class of
            // the exception and details may follow. For the refusals the expected text is the
            // whole sentence.
            EXPECT_TRUE(said->text.startsWith(c.message)) << said->text.toStdString();
            EXPECT_EQ(said->caption, c.plain ? QString() : QStringLiteral("提示"));
        }
        EXPECT_FALSE(env.G.gBusy);
        EXPECT_FALSE(env.progress.shown);
        EXPECT_EQ(suite::test::readFile(target), old);
        EXPECT_EQ(othersIn(env.dir.file("out"), {QFileInfo(target).fileName()}), QStringList{});
        EXPECT_FALSE(env.dm.conSDB2.isOpen());
        // No copy of the working database is left in the work folder.
        EXPECT_EQ(othersIn(env.G.gWorkDir, {env.G.gProjectDbName, QStringLiteral("project.sdb"), QStringLiteral("dcml")}),
                  QStringList{});
        if (c.verify)
            c.verify(env);
        // The next run starts (and here stops at its cancelled dialog).
        env.progress.changed = nullptr;
        // The prompts are cleared so that the last run starts without answers from the case. It
        // has no target, so Busy is the only outcome that would mean the first run had not let go.
        env.prompts.clear();
        EXPECT_NE(int(env.run()), int(Outcome::Busy));
    }
}


// Every written step of a run failing once in turn (documents, database
// copy, archive, the rename over the old file): the old file stays byte for
// byte, no temporary file is left beside it, the user is told.
TEST(DeliverableOutcomes, AFailedWriteAtAnyStepKeepsTheOldFile)
{
    // First a run with no fault counts the steps, then each step is made to fail in its own run.
    // With nine steps, k goes from 1 to 9. One Env serves all runs, so each also has to start
    // cleanly after the failure before it.
    Env env(Kind::ControlPrice);
    const QString target = env.out(QStringLiteral("old.kzj"));
    const QByteArray old = "the earlier control-price file";
    // Zero makes no step fail but still lets the steps be counted. The number is read right after
    // this run, before arm is called again.
    platform::filefault::arm(0);
    ASSERT_EQ(env.run(target), Outcome::Written);
    const long steps = platform::filefault::steps();
    // Guards the loop below: with too few counted steps it would pass while testing next to
    // nothing.
    ASSERT_GT(steps, 4);
    // The counting run has put a real package here. It is replaced by a short known text, and
    // since every failing run must keep that text, it need not be written again inside the loop.
    suite::test::writeFile(target, old);
    for (long k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        env.prompts.clear();
        env.prompts.queueAnswer(platform::Prompter::Answer::Yes);
        platform::filefault::arm(k);
        const Outcome outcome = env.run(target);
        // Read before arm(0) resets the fault. It must be true for each k, otherwise the run ended
        // before reaching that step and its outcome would prove nothing about it.
        const bool fired = platform::filefault::fired();
        platform::filefault::arm(0);
        EXPECT_TRUE(fired);
        EXPECT_EQ(int(outcome), int(Outcome::Failed));
        const QString said = lastMessage(env);
        // Two wordings are accepted because a failed step may surface as an exception, which names
        // its class, or as a plain error result.
        EXPECT_TRUE(said.startsWith(QStringLiteral("生成控制价文件异常！\r\n异常类名称:")) || said == QStringLiteral("生成控制价文件出错！"))
            << said.toStdString();
        EXPECT_EQ(suite::test::readFile(target), old);
        EXPECT_EQ(othersIn(env.dir.file("out"), {QStringLiteral("old.kzj")}), QStringList{});
        EXPECT_FALSE(env.G.gBusy);
    }
    // And the next run writes it.
    env.prompts.queueAnswer(platform::Prompter::Answer::Yes);
    EXPECT_EQ(env.run(target), Outcome::Written);
    EXPECT_NE(suite::test::readFile(target), old);
}

// The second package holds none of the first one's files: the export folder
// starts empty.
TEST(DeliverableOutcomes, TwoRunsInARowShareNoFile)
{
    SUITE_REQUIRE_TOOL("unzip");
    Env env(Kind::ControlPrice);
    ASSERT_EQ(env.run(env.out(QStringLiteral("a.kzj"))), Outcome::Written);
    // A foreign file is placed in the export folder between the runs. If the second run did not
    // empty the folder first, the file would show up in the folder listing compared at the end.
    suite::test::writeFile(env.G.gExportDir + QStringLiteral("/stray.txt"), "left by hand");
    ASSERT_EQ(env.run(env.out(QStringLiteral("b.kzj"))), Outcome::Written);
    QStringList first = entriesOf(env.out(QStringLiteral("a.kzj")));
    const QStringList second = entriesOf(env.out(QStringLiteral("b.kzj")));
    // takeFirst also removes the manifest's name from the first list. That name is the same in
    // both packages by design, so it must not take part in the comparison of the other names.
    EXPECT_EQ(first.takeFirst(), second.first());   // the manifest's name
    ASSERT_EQ(first.size(), 5);
    for (const QString& f : first)
        EXPECT_FALSE(second.contains(f)) << f.toStdString();
    QStringList folder = QDir(env.G.gExportDir).entryList(QDir::Files);
    QStringList packed = second;
    // The folder listing and the archive have different orders, so both are sorted. Equal lists
    // mean that the folder holds exactly what was packed, the manifest included and the stray file
    // gone.
    folder.sort();
    packed.sort();
    EXPECT_EQ(folder, packed);
}

// ------------------------------------------------------------ check gate

struct GateCase {
    const char* label;
    Kind kind;
    QStringList findings;        // per check: "" none, "E" an error, "W" a warning
    bool ignore;                 // the user's choice in a view with warnings
    bool stops;
    QStringList views;           // caption|empty text|buttons
    int checksRun;
};

// Take the marks "W" and "E" with warnings ignored: the first check leaves a warning, its view has
// the buttons and the answer lets the run go on; the second leaves an error, its view has no
// buttons, and the run stops after two checks. For a tender even a warning gives a view without
// buttons and stops.
TEST(DeliverableCheckGate, ErrorsStopWarningsAskTheTenderRulesBlockOnAnyFinding)
{
    const std::vector<GateCase> cases = {
        {"an error in the compliance check", Kind::ControlPrice, {"E", ""}, true, true,
         {"规范性检查有误不能导出|通过规范性检查|0"}, 1},
        {"warnings ignored, an error in the arithmetic check", Kind::ControlPrice, {"W", "E"}, true, true,
         {"规范性检查有警告信息|通过规范性检查|1", "算数性检查有误不能导出|通过算数性检查|0"}, 2},
        {"warnings not ignored", Kind::ControlPrice, {"W", ""}, false, true, {"规范性检查有警告信息|通过规范性检查|1"}, 1},
        {"warnings ignored twice", Kind::Bid, {"W", "W"}, true, false,
         {"规范性检查有警告信息|通过规范性检查|1", "算数性检查有警告信息|通过算数性检查|1"}, 2},
        {"nothing found", Kind::ControlPrice, {"", ""}, false, false, {}, 2},
        {"tender: a warning blocks", Kind::Tender, {"W"}, true, true, {"规范性检查|通过规范性检查|0"}, 1},
        {"tender: a failed check", Kind::Tender, {"failed"}, true, true, {}, 1},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.label);
        Env env(c.kind);
        env.ignoreWarnings = c.ignore;
        QStringList ran, waits;
        // No save path is given, so a run that passes the gate ends at the cancelled dialog with
        // NotStarted. This keeps it apart from Stopped without writing a package.
        const Outcome outcome = env.run(QString(), [&](TDeliverablePipeline& p) {
            p.hooks.showWait = [&](const QString& text) { waits << "show " + text; };
            p.hooks.hideWait = [&] { waits << "hide"; };
            p.hooks.runCheck = [&](const QString& name) -> sqlite::CheckOutcome {
                // The number of checks run so far is the index of this one, so the mark must be
                // read before the name is added. value() gives an empty string past the end of the
                // list, which counts as no finding.
                const QString f = c.findings.value(int(ran.size()));
                ran << name;
                // A check that could not run at all: no finding is stored and no view is expected,
                // but the run must stop all the same.
                if (f == QLatin1String("failed"))
                    return sqlite::CheckOutcome::failed(QStringLiteral("数据校验异常！"));
                // Each check starts with an empty table, so a warning from the first one cannot be
                // counted again for the second. The row then gets CWLB 1 for an error and 0 for a
                // warning.
                env.dm.conSDB.execute("delete from JYJG");
                if (!f.isEmpty())
                    env.dm.conSDB.execute(QStringLiteral("insert into JYJG (BDID, LX, CWLB) values (1, '发现', %1)")
                                              .arg(f == QLatin1String("E") ? 1 : 0));
                return {true, {}, {}};
            };
        });
        QStringList views;
        for (const ShownView& v : env.views)
            views << QStringLiteral("%1|%2|%3").arg(v.caption, v.emptyText).arg(v.buttons);
        EXPECT_EQ(views, c.views);
        // Stopped before anything was written; else the cancelled dialog ends it.
        EXPECT_EQ(int(outcome), int(c.stops ? Outcome::Stopped : Outcome::NotStarted));
        EXPECT_FALSE(env.G.gBusy);
        const QString wait = c.kind == Kind::Tender ? QStringLiteral("正在校验文件数据，清稍等...")
                             : c.kind == Kind::Bid  ? QStringLiteral("正在校验清单投标文件数据，清稍等...")
                                                    : QStringLiteral("正在校验控制价文件数据，清稍等...");
        // The wait text must be shown once and hidden once in every case, also when an error or a
        // failed check stops the run. Otherwise the notice would stay on the screen.
        EXPECT_EQ(waits, (QStringList{"show " + wait, "hide"}));
        const QStringList checks = c.kind == Kind::Tender ? QStringList{"ZT_ZBWJ_ZB_GFXJY"}
                                   : c.kind == Kind::Bid  ? QStringList{"ZT_TBWJ_GFXJY", "ZT_TBWJ_SJXJY"}
                                                          : QStringList{"ZT_KZJ_GFXJY", "ZT_KZJ_SJXJY"};
        // The expected names are cut to the number of checks that should have run. This verifies
        // their order and also that the second is not started after the first has stopped the run.
        EXPECT_EQ(ran, checks.mid(0, c.checksRun));
    }
}

// ------------------------------------------------------------ the rest

TEST(DeliverablePipeline, FileNamesTakeTheKindsExtension)
{
    // Only the last extension of the file name itself is replaced: "/d/a.b.c" gives "/d/a.b.kzj",
    // and the dot in the folder of "/d.x/a" is left alone. An extension in capitals is rewritten
    // in lower case, and a bare name gets one added.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/a.txt", "/d/a.kzj"},   {"/d/a", "/d/a.kzj"},     {"/d.x/a", "/d.x/a.kzj"},
        {"/d/a.b.c", "/d/a.b.kzj"}, {"/d/a.KZJ", "/d/a.kzj"}, {"a", "a.kzj"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TDeliverablePipeline::withExtension(QString::fromUtf8(in), ".kzj"), QString::fromUtf8(out)) << in;
}

// The progress window is told the single projects, their units and the
// row families with their counters.
TEST(DeliverablePipeline, ProgressShowsSingleProjectsUnitsAndRowFamilies)
{
    // The callback fires on every progress change, far more often than a text changes. note()
    // drops empty values and repeats of the last one, so each list holds just the sequence a user
    // would see.
    Env env(Kind::ControlPrice);
    QStringList bar1, bar2, lines, families;
    env.progress.changed = [&] {
        const auto note = [](QStringList& l, const QString& v) {
            if (!v.isEmpty() && (l.isEmpty() || l.back() != v))
                l << v;
        };
        note(bar1, env.progress.bar1.text);
        note(bar2, env.progress.bar2.text);
        note(lines, env.progress.line1 + QLatin1Char('/') + env.progress.line2);
        note(families, env.progress.pane1);
    };
    ASSERT_EQ(env.run(env.out(QStringLiteral("p.kzj")), [](TDeliverablePipeline& p) { p.rowPumpInterval = 0; }),
              Outcome::Written);
    EXPECT_EQ(bar1, (QStringList{"1/3", "2/3", "3/3"}));
    // The unit counter starts anew for each single project: the first has two units and gives 1/2
    // and 2/2, the second has one and gives 1/1. The third has none, so it adds nothing here
    // although the upper bar reaches 3/3.
    EXPECT_EQ(bar2, (QStringList{"1/2", "2/2", "1/1"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("单项工程：教学楼/单位工程：安装工程"))) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("单项工程：附属工程/单位工程：室外道路工程")));
    // Only the start of the sequence is fixed. It shows that the content rows are written in
    // between the bill items, not after the last of them.
    EXPECT_EQ(families.mid(0, 5), (QStringList{"分部分项清单:", "含量表:", "分部分项清单:", "含量表:", "分部分项清单:"}));
    for (const char* label : {"主要材料:", "单位工程费用表:", "单位工程费用明细:"})
        EXPECT_TRUE(families.contains(QString::fromUtf8(label))) << label;
    EXPECT_FALSE(env.progress.shown);
}

// A section row without a name goes into the document but not into the
// tender bill file's database; the database's steps are logged in order.
TEST(DeliverablePipeline, TenderSectionWithoutNameStaysOutOfThePackedDatabase)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("sqlite3");
    Env env(Kind::Tender);
    // The name is emptied, not the row removed. A missing row would be refused before anything is
    // written, while this one lets the run reach the database copy and its filter.
    env.dm.conSDB.execute("UPDATE ZT_BDXX SET BDMC = ''");
    const QString target = env.out(QStringLiteral("t.zbqdwj"));
    // The database's preparation logs its steps.
    const QString prog = env.dir.file(QStringLiteral("prog/"));
    QDir().mkpath(prog);
    suite::test::writeFile(prog + QStringLiteral("log4me.ini"), "[log4me]\r\npath=logs\r\nlevel=info\r\n");
    // The fixed clock decides the name of the log file, so the test can open logs/2026-12-05.log
    // without searching. It is set before the log starts.
    log4me::setLogClock([] { return QDateTime(QDate(2026, 12, 5), QTime(8, 30)); });
    log4me::log4meStart(prog);
    const Outcome outcome = env.run(target);
    // The log is stopped before its file is read, and the clock is set back so that later tests in
    // the same process do not get this date.
    log4me::log4meStop();
    log4me::setLogClock({});
    ASSERT_EQ(outcome, Outcome::Written) << env.prompts.messages().join('|').toStdString();
    const QString log = QString::fromUtf8(suite::test::readFile(prog + QStringLiteral("logs/2026-12-05.log")));
    qsizetype at = 0;
    // Each marker is searched for from the place of the one before it, so the steps must appear in
    // this order. A marker that is missing or only comes earlier gives -1, which is below at and
    // fails; max keeps the position from going back for the next one.
    for (const char* marker : {"Connected True", "ATTACH True", "delete True", "INSERT True", "DETACH True"}) {
        const qsizetype found = log.indexOf(QString::fromUtf8(marker), at);
        EXPECT_GE(found, at) << marker << "\n" << log.toStdString();
        at = std::max(found, at);
    }
    ScratchDir unpacked;
    QString database;
    for (const QString& entry : entriesOf(target)) {
        suite::test::writeFile(unpacked.file(entry), unzipEntry(target, entry));
        if (entry.endsWith(QStringLiteral(".sdb")))
            database = unpacked.file(entry);
    }
    // The sum covers both copies in the package, so a row in either of them would show.
    EXPECT_EQ(Env::sqlOn(database, "SELECT (SELECT count(*) FROM ZT_BDXX) + (SELECT count(*) FROM M_BDXX)"), "0");
    EXPECT_NE(Env::sqlOn(database, "SELECT count(*) FROM ZT_XMXX"), "0");
    // The nameless section is still listed with its document, under an empty NRMC, which shows
    // that the filter works on the database only.
    EXPECT_TRUE(unzipEntry(target, QStringLiteral("filelistzbwj.xml")).contains("WJLB=\"201\" NRMC=\"\""));
}

// The bid kind: its hook points in their places, the output beside the
// host's file without a dialog, BXH on the entries, the host's result in
// place of the success message.
TEST(DeliverablePipeline, BidKindCallsItsHooksInTheirPlaces)
{
    // Each hook adds its name to one list, so a single comparison covers both that it was called
    // and when. The file name comes from gParamOutTbwj, so no dialog answer is queued, and bid.xml
    // must come out as bid.tbqdwj.
    SUITE_REQUIRE_TOOL("unzip");
    Env env(Kind::Bid);
    env.G.gParamOutTbwj = env.out(QStringLiteral("bid.xml"));
    env.G.gParamBxh = QStringLiteral("LOT-3");
    env.G.gHostWnd = 42;
    QStringList calls;
    const Outcome outcome = env.run(QString(), [&](TDeliverablePipeline& p) {
        p.hooks.bidPreSave = [&] { calls << "save"; };
        p.hooks.runCheck = [&](const QString& name) {
            calls << name;
            return passingCheck(env);
        };
        p.hooks.bidReports = [&](PackageManifest& manifest, const QString& exportDir) {
            // The number of manifest entries at this moment is part of the note. It proves that
            // five entries, the documents and the database, are listed before the reports are
            // asked for.
            calls << QStringLiteral("reports %1").arg(manifest.root()->Count());
            suite::test::writeFile(exportDir + QStringLiteral("/report.pdf"), "%PDF-1.4");
            manifest.addBidPdf(exportDir + QStringLiteral("/report.pdf"), QStringLiteral("{}"), 12.5, exportDir);
            return true;
        };
        // With a host set in gHostWnd this hook reports the result, so the run must say nothing
        // itself; the message list is expected to be empty.
        p.hooks.bidHostResult = [&] {
            calls << "host";
            return true;
        };
    });
    ASSERT_EQ(outcome, Outcome::Written) << env.prompts.messages().join('|').toStdString();
    EXPECT_EQ(calls, (QStringList{"save", "ZT_TBWJ_GFXJY", "ZT_TBWJ_SJXJY", "reports 5", "host"}));
    EXPECT_TRUE(env.prompts.messages().isEmpty()) << env.prompts.messages().join('|').toStdString();
    const QString target = env.out(QStringLiteral("bid.tbqdwj"));
    ASSERT_TRUE(QFileInfo(target).isFile());
    const QString manifest = QString::fromUtf8(unzipEntry(target, QStringLiteral("filelisttbwj.xml")));
    EXPECT_EQ(manifest.count(QStringLiteral("BXH=\"LOT-3\"")), 2) << manifest.toStdString();   // 201 and 204
    // The manifest, the five entries listed before the reports, and the two that addBidPdf adds,
    // the PDF and its page index, make eight.
    EXPECT_EQ(entriesOf(target).size(), 8);
}

// A listed file gone from the export folder before the archive: the bid
// run logs it with its name and stops with the kind's error, no file written.
TEST(DeliverablePipeline, BidRunLogsAListedFileThatIsMissing)
{
    Env env(Kind::Bid);
    env.G.gParamOutTbwj = env.out(QStringLiteral("bid.tbqdwj"));
    const QString prog = env.dir.file(QStringLiteral("prog/"));
    QDir().mkpath(prog);
    suite::test::writeFile(prog + QStringLiteral("log4me.ini"), "[log4me]\r\npath=logs\r\nlevel=info\r\n");
    log4me::setLogClock([] { return QDateTime(QDate(2026, 12, 5), QTime(8, 30)); });
    log4me::log4meStart(prog);
    QString gone;
    const Outcome outcome = env.run(QString(), [&](TDeliverablePipeline& p) {
        p.hooks.runCheck = [&](const QString&) { return passingCheck(env); };
        p.hooks.bidReports = [&](PackageManifest& manifest, const QString& exportDir) {
            suite::test::writeFile(exportDir + QStringLiteral("/r.pdf"), "%PDF-1.4");
            manifest.addBidPdf(exportDir + QStringLiteral("/r.pdf"), QStringLiteral("{}"), 1, exportDir);
            // The file's name is given out when it is added, so it is read back from the entry of
            // kind 207. The file is deleted only after it has been listed, and the hook still
            // returns true, so the run fails at the archive and not in the report phase.
            const Annex::IXMLANNEX root = manifest.root();
            for (int i = 0; i < root->Count(); ++i)
                if (root->Item(i)->WJLB() == 207)
                    gone = exportDir + QLatin1Char('/') + root->Item(i)->WJM();
            QFile::remove(gone);
            return true;
        };
    });
    log4me::log4meStop();
    log4me::setLogClock({});
    EXPECT_EQ(outcome, Outcome::Failed);
    EXPECT_EQ(lastMessage(env), QStringLiteral("生成投标清单文件出错！"));
    EXPECT_FALSE(QFileInfo::exists(env.G.gParamOutTbwj));
    // If no entry of kind 207 had been found, the name would be empty and the log line searched
    // for below would lack the path that matters.
    ASSERT_FALSE(gone.isEmpty());
    // The log is in the legacy code page.
    QStringDecoder ansi("GB18030");
    ASSERT_TRUE(ansi.isValid());
    const QString log = ansi.decode(suite::test::readFile(prog + QStringLiteral("logs/2026-12-05.log")));
    // The line must carry the full path and the entry's own description, so someone reading the
    // log can tell which file was gone and what it was.
    EXPECT_TRUE(log.contains(QStringLiteral("scTbwj:14_08 not FileExists:") + gone + QStringLiteral("  --清单投标PDF文件")))
        << log.toStdString();
}

// The bid kind with its real report phase over the fixture: 207 (the merged
// PDF, BXH the bid total) and 208 (the page index) in the archive, the
// PDF's pages those of the index's last "HJYS"; a failed merge ends the run
// with the kind's error and keeps the earlier file.
TEST(DeliverablePipeline, BidReportsGoIntoTheArchiveWithTheirPageIndex)
{
    // Runs the pipeline three times onto the same target: with the real reports and the bid total,
    // then without the total, then with a report hook that fails. The last one must leave the
    // second run's file as it is.
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("pdfinfo");
    Env env(Kind::Bid);
    env.G.gParamOutTbwj = env.out(QStringLiteral("bid.tbqdwj"));
    env.G.gParamBxh = QStringLiteral("LOT-3");
    // The phase's texts on the window's third line, alone; the counter in the panes.
    QStringList texts, counters;
    // Once set, it stays set: a single moment in which the title, the first line or a bar was
    // visible is enough to fail the test at the end.
    bool othersShown = false;
    const Outcome outcome = env.run(QString(), [&](TDeliverablePipeline& p) {
        p.hooks.runCheck = [&](const QString&) { return passingCheck(env); };
        p.hooks.bidReports = [&](PackageManifest& manifest, const QString& exportDir) {
            // The callback is attached inside the hook and removed before it returns, so only the
            // report phase is noted and not the documents before it or the archive after it.
            env.progress.changed = [&] {
                const common::ProgressState& s = env.progress;
                if (texts.isEmpty() || texts.last() != s.line2)
                    texts << s.line2;
                const QString counter = s.pane1 + QLatin1Char(' ') + s.pane2;
                if (s.pane1 == QStringLiteral("正在生成清单报表PDF文件") && (counters.isEmpty() || counters.last() != counter))
                    counters << counter;
                othersShown = othersShown || !s.title.isEmpty() || s.line1Visible || s.bar1.visible || s.bar2.visible
                              || !s.line2Visible;
            };
            const bool ok = cost::writeBidReports(env.dm.conSDB, QStringLiteral(REPORTS_LAYOUT_DIR), manifest, exportDir,
                                                  true, &p.progress());
            env.progress.changed = {};
            return ok;
        };
    });
    ASSERT_EQ(outcome, Outcome::Written) << env.prompts.messages().join('|').toStdString();
    EXPECT_EQ(env.prompts.messages(), QStringList{QStringLiteral("成功生成投标清单文件！")});
    EXPECT_EQ(texts, (QStringList{"正在生成清单报表PDF文件", "正在合并清单报表PDF文件", "正在保存清单报表PDF文件"}));
    EXPECT_FALSE(othersShown);
    ASSERT_FALSE(counters.isEmpty());
    EXPECT_EQ(counters.first(), QStringLiteral("正在生成清单报表PDF文件 1/17"));
    EXPECT_EQ(counters.last(), QStringLiteral("正在生成清单报表PDF文件 17/17"));
    const QString target = env.out(QStringLiteral("bid.tbqdwj"));
    const QString manifest = QString::fromUtf8(unzipEntry(target, QStringLiteral("filelisttbwj.xml")));
    const QRegularExpression pdfEntry(QStringLiteral("WJLB=\"207\"[^>]*"));
    const QString e207 = pdfEntry.match(manifest).captured(0);
    ASSERT_FALSE(e207.isEmpty()) << manifest.toStdString();
    // Five decimals with the trailing zeros removed: 100.50000 becomes 100.5 and 100.00000 becomes
    // 100. As there are always decimals at first, the pattern stops at the point and never takes
    // zeros from the whole number.
    const QString total = QString::number(env.db("SELECT TBZJ FROM ZT_BDXX_BCB WHERE WJLX=2").toDouble(), 'f', 5)
                              .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    EXPECT_TRUE(e207.contains(QStringLiteral("BXH=\"") + total + QLatin1Char('"'))) << e207.toStdString() << total.toStdString();
    const QString e208 = QRegularExpression(QStringLiteral("WJLB=\"208\"[^>]*")).match(manifest).captured(0);
    ASSERT_FALSE(e208.isEmpty()) << manifest.toStdString();
    EXPECT_FALSE(e208.contains(QStringLiteral("BXH="))) << e208.toStdString();
    // Finds the file name of an entry from a piece of its text. It goes back to the element's
    // opening bracket and on to its closing one and looks for WJM only between them, so the order
    // of the attributes does not matter and no neighbour's name is taken.
    auto wjm = [&](const QString& entryText) {
        const QString all = manifest;
        const int at = int(all.indexOf(entryText));
        const int open = int(all.lastIndexOf(QLatin1Char('<'), at));
        const int close = int(all.indexOf(QLatin1Char('>'), at));
        return QRegularExpression(QStringLiteral("WJM=\"([^\"]+)\"")).match(all.mid(open, close - open)).captured(1);
    };
    const QByteArray index = unzipEntry(target, wjm(e208));
    ASSERT_TRUE(index.startsWith("{\"XMXX\":[{\"XMMC\":")) << index.toStdString();
    EXPECT_FALSE(index.startsWith("\xEF\xBB\xBF"));
    // Anchored at the end of the text, so it matches the total in the last table of the last unit.
    // If the closing brackets differ, nothing is captured and the next line fails.
    const QString lastTotal = QRegularExpression(QStringLiteral("\"HJYS\":\"(\\d+)\"\\}\\]\\}\\]\\}\\]\\}$"))
                                  .match(QString::fromUtf8(index)).captured(1);
    ASSERT_FALSE(lastTotal.isEmpty()) << index.toStdString();
    suite::test::ScratchDir dir;
    suite::test::writeFile(dir.file(QStringLiteral("m.pdf")), unzipEntry(target, wjm(e207)));
    const QString info =
        QString::fromUtf8(suite::test::runTool(QStringLiteral("pdfinfo"), {dir.file(QStringLiteral("m.pdf"))}).out);
    // The line feed after the number belongs to the pattern. Without it an index total of 1 would
    // also match a document of 17 pages.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+") + lastTotal + QStringLiteral("\n"))))
        << info.toStdString() << lastTotal.toStdString();
    // Its cover pages as the bid prints them: the bid total to the cent, in
    // figures and in capitals.
    if (suite::test::haveTool(QStringLiteral("pdftotext"))) {
        // Takes the text of the first two pages only. Blanks are removed because the extraction
        // may put some between the characters, and the expected texts contain none.
        const QString covers = QString::fromUtf8(
            suite::test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                              QStringLiteral("2"), dir.file(QStringLiteral("m.pdf")), QStringLiteral("-")})
                .out).remove(QLatin1Char(' '));
        // The title page's price: the section's figure of its own kind.
        const double price = env.db("select round(ifnull(case when c.WJLX=2 then c.TBZJ when c.WJLX=3 then c.KZJZJ "
                                    "else 0 end,0),2) from ZT_BDXX a join ZT_BDXX_BCB c on c.WJLX=a.WJLX limit 1")
                                 .toDouble();
        // The price is compared with two fixed decimals, so 1200.5 must be printed as 1200.50. The
        // capitals are built from the same rounded number, so both forms have to agree.
        EXPECT_TRUE(covers.contains(QStringLiteral("投标总价（小写）：") + QString::number(price, 'f', 2)))
            << covers.toStdString();
        EXPECT_TRUE(covers.contains(velCommon::MoneyToChineseUpper(price))) << covers.toStdString();
    }

    // The tender edition's form: 207 without the total.
    ASSERT_EQ(env.run(QString(), [&](TDeliverablePipeline& p) {
        p.hooks.runCheck = [&](const QString&) { return passingCheck(env); };
        p.hooks.bidReports = [&](PackageManifest& manifest, const QString& exportDir) {
            return cost::writeBidReports(env.dm.conSDB, QStringLiteral(REPORTS_LAYOUT_DIR), manifest, exportDir, false);
        };
    }), Outcome::Written);
    const QString zentrow = QString::fromUtf8(unzipEntry(target, QStringLiteral("filelisttbwj.xml")));
    const QString z207 = pdfEntry.match(zentrow).captured(0);
    ASSERT_FALSE(z207.isEmpty());
    EXPECT_FALSE(z207.contains(QStringLiteral("BXH="))) << z207.toStdString();

    // A failed merge: the kind's error, the earlier file intact.
    const QByteArray before = suite::test::readFile(target);
    const Outcome failed = env.run(QString(), [&](TDeliverablePipeline& p) {
        p.hooks.runCheck = [&](const QString&) { return passingCheck(env); };
        p.hooks.bidReports = [](PackageManifest&, const QString&) { return false; };
    });
    EXPECT_EQ(failed, Outcome::Failed);
    EXPECT_TRUE(env.prompts.messages().contains(QStringLiteral("生成投标清单文件出错！")));
    EXPECT_EQ(suite::test::readFile(target), before);
}


// The kept source files go into the package beside the database, in the
// manifest's order with each kind's own texts.
TEST(DeliverablePipeline, KeptFilesAreListedWithTheKindsTexts)
{
    SUITE_REQUIRE_TOOL("unzip");
    struct Case {
        Kind kind;
        QStringList entries;   // WJLB NRMC of the manifest after the documents
    };
    const Case cases[] = {
        {Kind::ControlPrice, {"203 源YDB文件", "204 客户端数据库文件"}},
        {Kind::Tender, {"203 导入标准备数据文件", "204 客户端数据库文件", "205 源招标清单文件", "206 源YDBX文件"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        Env env(c.kind);
        // Sets the global name and writes a file of that name into the work folder, because a run
        // needs both: the name to list it and the file to pack it.
        const auto keep = [&](QString& global, const QString& name, const QByteArray& bytes) {
            global = name;
            suite::test::writeFile(env.G.gWorkDir + QLatin1Char('/') + name, bytes);
        };
        // All three files are kept for either kind. The control-price list then shows that a run
        // picks only what its kind uses: the tender list and the zip interface file are present
        // but must not appear.
        keep(env.G.gSourceYdbName, QStringLiteral("source.TSZB"), "exchange file");
        keep(env.G.gSourceZbwjName, QStringLiteral("source.zbqdwj"), "tender list");
        keep(env.G.gSourceYdbxName, QStringLiteral("source.YDBX"), "zip interface file");
        const QString target = env.out(QStringLiteral("k") + extensionOf(c.kind));
        ASSERT_EQ(env.run(target), Outcome::Written) << env.prompts.messages().join('|').toStdString();
        const QString manifest = QString::fromUtf8(unzipEntry(target, manifestFileName(
            c.kind == Kind::Tender ? PackageWriterKind::TenderList : PackageWriterKind::ControlPrice)));
        static const QRegularExpression entry(QStringLiteral("WJLB=\"(\\d+)\" NRMC=\"([^\"]*)\" WJM=\"([^\"]*)\""));
        QStringList kept;
        for (auto it = entry.globalMatch(manifest); it.hasNext();) {
            const auto m = it.next();
            // Lower numbers are the documents, which the golden tests cover.
            if (m.captured(1).toInt() < 203)
                continue;
            kept << m.captured(1) + QLatin1Char(' ') + m.captured(2);
            // Entry 204 is the database made by the run itself, so there is no file of the same
            // content to hold it against. The other files must be packed unchanged under the name
            // they have in the work folder.
            if (m.captured(1) != QLatin1String("204")) {
                EXPECT_EQ(unzipEntry(target, m.captured(3)),
                          suite::test::readFile(env.G.gWorkDir + QLatin1Char('/') + m.captured(3)));
            }
        }
        EXPECT_EQ(kept, c.entries);
    }
}

// A link in the export folder's place goes as a link: what it names stays.
TEST(DeliverablePipeline, ExportFolderLinkIsNotFollowed)
{
    Env env(Kind::ControlPrice);
    const QString elsewhere = env.dir.file(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    suite::test::writeFile(elsewhere + QStringLiteral("/keep.txt"), "not the run's");
    // The real export folder has to go first, since a link cannot be created where something
    // already exists. QFile::link takes the existing folder first and the new link's name second.
    QDir(env.G.gExportDir).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, env.G.gExportDir));
    ASSERT_EQ(env.run(env.out(QStringLiteral("l.kzj"))), Outcome::Written);
    // The run empties its export folder at the start. Had it gone through the link, this file
    // would have been deleted with the rest; afterwards a real folder must stand in the link's
    // place.
    EXPECT_EQ(suite::test::readFile(elsewhere + QStringLiteral("/keep.txt")), "not the run's");
    EXPECT_FALSE(QFileInfo(env.G.gExportDir).isSymLink());
}


// A second click while the run's progress window is up does nothing.
TEST(DeliverablePipeline, ASecondRunWhileOneRunsReturnsAtOnce)
{
    Env env(Kind::ControlPrice);
    std::vector<Outcome> inner;
    env.progress.changed = [&] {
        // The second run is started from within the first, when a single project is being written
        // and gBusy is set. The test for an empty list makes it happen once, since the callback
        // fires many times.
        if (inner.empty() && env.progress.line1.startsWith(QStringLiteral("单项工程："))) {
            const size_t said = env.prompts.shown().size();
            inner.push_back(env.run(env.out(QStringLiteral("second.kzj"))));
            // The refused run must stay silent: no dialog, question or message may have been added
            // since the count was taken.
            EXPECT_EQ(env.prompts.shown().size(), said);
        }
    };
    ASSERT_EQ(env.run(env.out(QStringLiteral("first.kzj"))), Outcome::Written);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(int(inner.front()), int(Outcome::Busy));
    EXPECT_FALSE(QFileInfo::exists(env.out(QStringLiteral("second.kzj"))));
}

} // namespace

// The bid bill file of the fixture with the bill-item table (表-08) as the
// only layout and the page index's edges: the first single project's units
// without bill items (no reports: left out), the second's unit with items
// followed by an empty unit (listed with no tables: the counter is the
// single project's), the third without units; a bid total in the section's
// bid row. The manifest (entries, BXH, order) and the page index byte-equal
// to golden files written by hand; unzip tests the archive with the
// package password; pdfinfo gives the merged PDF the index's last "HJYS";
// the host's ".xml" name is written as ".tbqdwj"; no run folder stays. A
// failing merge afterwards keeps the first file.
TEST(DeliverablePipeline, BidBillFileMatchesItsGoldenManifestAndPageIndex)
{
    for (const char* tool : {"unzip", "pdfinfo", "sqlite3"})
        SUITE_REQUIRE_TOOL(tool);
    Env env(Kind::Bid);
    env.G.gParamOutTbwj = env.out(QStringLiteral("bid.xml"));   // written as .tbqdwj
    env.G.gParamBxh = QStringLiteral("LOT-3");
    // Adds an empty unit to the second single project and a bid row with its total, and clears the
    // first project's units. The rows of ZT_HLB go before those of ZT_FBFXQD, because they are
    // found through the bill items' GUIDs and could not be found once these are deleted.
    env.dm.conSDB.executeScript(QStringLiteral(
        "INSERT INTO ZT_ZYXX(ZYID, XMID, XH, SXH, ZYMC, GUID) VALUES (4, 2, '4', 4, '绿化工程', 'ZY004');"
        "INSERT INTO ZT_BDXX_BCB(WJLX, TBZJ, GUID) VALUES (2, 1234567.891236, 'BC900');"
        "DELETE FROM ZT_HLB WHERE FGUID IN (SELECT GUID FROM ZT_FBFXQD WHERE ZYID IN (1, 2));"
        "DELETE FROM ZT_FBFXQD WHERE ZYID IN (1, 2);"));
    const QString layouts = env.dir.file(QStringLiteral("bb"));
    QDir().mkpath(layouts);
    ASSERT_TRUE(QFile::copy(docgen::reports::layoutFile(QStringLiteral(REPORTS_LAYOUT_DIR), 5),
                            docgen::reports::layoutFile(layouts, 5)));
    const Outcome outcome = env.run(QString(), [&](TDeliverablePipeline& p) {
        p.hooks.runCheck = [&](const QString&) { return passingCheck(env); };
        p.hooks.bidReports = [&](PackageManifest& manifest, const QString& exportDir) {
            return cost::writeBidReports(env.dm.conSDB, layouts, manifest, exportDir);
        };
    });
    ASSERT_EQ(outcome, Outcome::Written) << env.prompts.messages().join('|').toStdString();
    EXPECT_EQ(env.prompts.messages(), QStringList{QStringLiteral("成功生成投标清单文件！")});
    const QString target = env.out(QStringLiteral("bid.tbqdwj"));
    ASSERT_TRUE(QFileInfo(target).isFile());
    EXPECT_FALSE(QFileInfo::exists(env.out(QStringLiteral("bid.xml"))));
    const auto tested = runTool(QStringLiteral("unzip"), {QStringLiteral("-P"), common::PackagePassword(), QStringLiteral("-t"), target});
    EXPECT_EQ(tested.exitCode, 0) << tested.out.toStdString();

    // 207 and 208 get fresh GUID names of their own: named by their kind here.
    QString manifest = QString::fromUtf8(unzipEntry(target, QStringLiteral("filelisttbwj.xml")));
    QString pdfName, indexName;
    // Each round finds one entry, keeps its real file name for reading the archive later, and puts
    // a fixed name such as WJLB207.pdf into the manifest text. Only then can the text equal a
    // golden file, as the real names are generated for the run.
    for (const auto& [kind, name] : {std::pair{"207", &pdfName}, std::pair{"208", &indexName}}) {
        const QRegularExpression entry(QStringLiteral("WJLB=\"%1\"[^>]*WJM=\"([0-9A-F]{32}\\.(pdf|txt))\"").arg(QLatin1String(kind)));
        const QRegularExpressionMatch m = entry.match(manifest);
        ASSERT_TRUE(m.hasMatch()) << kind << manifest.toStdString();
        *name = m.captured(1);
        manifest.replace(*name, QStringLiteral("WJLB%1.%2").arg(QLatin1String(kind), m.captured(2)));
    }
    // Compared with the real names kept above, not with the replaced ones. The PDF and then its
    // index must close the archive.
    EXPECT_EQ(entriesOf(target).mid(entriesOf(target).size() - 2), (QStringList{pdfName, indexName}));
    const QString golden = suite::test::fixturePath(QStringLiteral("costmodel/deliverable/tbqdwj"));
    EXPECT_EQ(manifest.toUtf8(), suite::test::readFile(golden + QStringLiteral("/filelisttbwj.xml"))) << manifest.toStdString();
    const QByteArray index = unzipEntry(target, indexName);
    EXPECT_EQ(index, suite::test::readFile(golden + QStringLiteral("/pageindex.txt"))) << index.toStdString();

    const QRegularExpression hjys(QStringLiteral("\"HJYS\":\"(\\d+)\""));
    QString last;
    // The loop keeps overwriting the value, so the last total in the text remains, which should be
    // the page count of the whole merged PDF.
    for (auto it = hjys.globalMatch(QString::fromUtf8(index)); it.hasNext();)
        last = it.next().captured(1);
    ScratchDir dir;
    suite::test::writeFile(dir.file(QStringLiteral("m.pdf")), unzipEntry(target, pdfName));
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {dir.file(QStringLiteral("m.pdf"))}).out);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+") + last + QStringLiteral("\n")))) << info.toStdString();
    // The single tables and the merged PDF went with the run's temporary
    // folder (the export folder keeps the packed copy, as the archive's source).
    QStringList left;
    // Looks through the temporary folder and everything below it for entries whose names begin
    // with bidrun-. The paths are collected and not just counted, so a failure names what was
    // left.
    for (QDirIterator it(platform::tempDir(), {QStringLiteral("bidrun-*")},
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();

    // A merge that fails (its tables drawn already): the kind's error, the
    // earlier file intact, the run's folder gone with the tables in it.
    const QByteArray before = suite::test::readFile(target);
    int merges = 0;
    const Outcome failed = env.run(QString(), [&](TDeliverablePipeline& p) {
        p.hooks.runCheck = [&](const QString&) { return passingCheck(env); };
        p.hooks.bidReports = [&](PackageManifest& manifest, const QString& exportDir) {
            // Here the merge step is replaced by a function that always fails. It is called after
            // the tables are drawn, so the test covers the cleanup of a folder that already has
            // files in it.
            return cost::writeBidReports(env.dm.conSDB, layouts, manifest, exportDir, true, nullptr,
                                         [&](const cost::BidReportsResult& r, const QString&, QString* error) {
                                             merges += int(r.pdfs.size());
                                             for (const QString& pdf : r.pdfs)
                                                 EXPECT_TRUE(QFileInfo(pdf).isFile());
                                             *error = QStringLiteral("injected");
                                             return false;
                                         });
        };
    });
    EXPECT_EQ(failed, Outcome::Failed);
    // The value adds up the table files handed to the merge, not its calls. One layout and one
    // unit with bill items give one table, so 1 also proves that the merge was reached exactly
    // once.
    EXPECT_EQ(merges, 1);
    EXPECT_EQ(lastMessage(env), QStringLiteral("生成投标清单文件出错！"));
    EXPECT_EQ(suite::test::readFile(target), before);
    left.clear();
    for (QDirIterator it(platform::tempDir(), {QStringLiteral("bidrun-*")},
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}
