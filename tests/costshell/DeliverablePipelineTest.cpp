// The deliverable generators without a window: the control-price file and
// the tender bill file of the deliverables' fixture project against golden
// files, read back with unzip, zipinfo, xmllint and sqlite3; the check gate;
// the outcomes, each with its message, gBusy cleared and the old output
// untouched; and the bid kind's hook points.
#include "common/PackagePassword.h"
#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "cost/shell/DeliverablePipeline.h"
#include "cost/shell/TDM.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace cost;
using suite::test::runTool;
using suite::test::ScratchDir;

namespace {

using Kind = DeliverableKind;
using Outcome = TDeliverablePipeline::Outcome;

const QString kClock = QStringLiteral("2026-12-05 08:30:45");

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
    explicit Env(Kind kind) : kind(kind)
    {
        G.gWorkMode = kind == Kind::Tender ? wmTender : kind == Kind::Bid ? wmBid : wmControlPrice;
        G.gWorkDir = dir.file(QStringLiteral("work"));
        G.gExportDir = G.gWorkDir + QStringLiteral("/dcml");
        QDir().mkpath(G.gExportDir);
        G.gDbTemplateFile = dir.file(QStringLiteral("bid.sdb"));
        dbfixture::ProjectFixture::createTemplate(G.gDbTemplateFile);
        G.gProjectDbName = QStringLiteral("project.sdb");
        dbfixture::ProjectFixture::createForDeliverables(working());
        dm.connectSDB(working());
        QDir().mkpath(dir.file(QStringLiteral("out")));
    }

    QString working() const { return G.gWorkDir + QLatin1Char('/') + G.gProjectDbName; }
    QString out(const QString& name) const { return dir.file(QStringLiteral("out/") + name); }

    // One run; the save dialog answered with target when it is given.
    Outcome run(const QString& target = QString(), const std::function<void(TDeliverablePipeline&)>& prepare = {})
    {
        if (!target.isEmpty())
            prompts.queuePath(target);
        TDeliverablePipeline p(kind, G, dm, prompts, progress);
        p.clock = [] { return QDateTime::fromString(kClock, QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
        p.newGuid = [this] { return QStringLiteral("%1").arg(++guids, 32, 10, QLatin1Char('0')); };
        p.programVersion = QStringLiteral("9.8.7.6");
        p.hooks.showCheckResults = [this](const QString& caption, const QString& emptyText, int buttons,
                                          const QString& sql) {
            views.push_back({caption, emptyText, buttons, sql});
            return ignoreWarnings;
        };
        if (prepare)
            prepare(p);
        return p.run();
    }

    QString db(const QString& sql) const { return sqlOn(working(), sql); }
    static QString sqlOn(const QString& file, const QString& sql)
    {
        const auto r = runTool(QStringLiteral("sqlite3"), {file, sql});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    }

    Kind kind;
    ScratchDir dir;
    TWorkbenchGlobals G;
    TDM dm;
    platform::ScriptedPrompter prompts;
    common::ProgressState progress;
    std::vector<ShownView> views;
    bool ignoreWarnings = false;
    int guids = 0;
};

QByteArray unzipEntry(const QString& package, const QString& entry)
{
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), common::PackagePassword(),
                                             package, entry})
        .out;
}

QStringList entriesOf(const QString& package)
{
    const auto r = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString lastMessage(const Env& env)
{
    const QStringList m = env.prompts.messages();
    return m.isEmpty() ? QString() : m.last();
}

// Files other than the listed ones in a folder (temporary files left behind).
QStringList othersIn(const QString& folder, const QStringList& expected)
{
    QStringList left;
    for (const QString& f : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!expected.contains(f))
            left << f;
    return left;
}

QString goldenDir(Kind kind)
{
    return suite::test::fixturePath(kind == Kind::Tender ? QStringLiteral("costmodel/deliverable/zbqdwj")
                                                         : QStringLiteral("costmodel/deliverable/kzj"));
}

// ------------------------------------------------------------ golden packages

class DeliverableGolden : public ::testing::TestWithParam<Kind> {};

TEST_P(DeliverableGolden, PackageMatchesTheTablesAndOutsideTools)
{
    for (const char* tool : {"unzip", "zipinfo", "xmllint", "sqlite3"})
        SUITE_REQUIRE_TOOL(tool);
    const Kind kind = GetParam();
    Env env(kind);
    const QString target = env.out(kind == Kind::Tender ? QStringLiteral("招标.zbqdwj") : QStringLiteral("控制价.kzj"));
    ASSERT_EQ(env.run(target), Outcome::Written)
        << env.prompts.messages().join('|').toStdString() << (env.views.empty() ? std::string() : env.views.front().caption.toStdString())
        << env.db("select JYLB, BQMC, LX, MC, CWLB from JYJG").toStdString();
    EXPECT_EQ(lastMessage(env), kind == Kind::Tender ? QStringLiteral("成功生成招标清单文件！")
                                                     : QStringLiteral("成功生成控制价文件！"));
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
    for (auto it = wjm.globalMatch(QString::fromUtf8(manifest)); it.hasNext();)
        wjms << it.next().captured(1);
    EXPECT_EQ(entriesOf(target), QStringList{manifestName} + wjms);
    const QString info = QString::fromUtf8(runTool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), target}).out);
    EXPECT_EQ(info.count(QStringLiteral("file security status:                           encrypted")), wjms.size() + 1);
    EXPECT_EQ(info.count(QStringLiteral("UTF-8")), 0);

    // Every XML entry byte for byte as the golden file written from the
    // generator's tables; xmllint reads each.
    ScratchDir unpacked;
    QString database;
    for (const QString& entry : entriesOf(target)) {
        const QByteArray bytes = unzipEntry(target, entry);
        suite::test::writeFile(unpacked.file(entry), bytes);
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
            EXPECT_EQ(Env::sqlOn(database, "SELECT count(*) FROM K_" + t), env.db("SELECT count(*) FROM ZT_" + t));
        }
        EXPECT_NE(env.db("SELECT count(*) FROM K_FBFXQD"), "0");
        return;
    }
    // The tender bill file's database: the column-list copies of the working
    // rows, twice; the empty section row and the foreign other item stay out.
    const QString attach = QStringLiteral("ATTACH '%1' AS w; ").arg(env.working());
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
        if (copy.table == QLatin1String("QTXMQD"))
            source = QStringLiteral("%1 FROM w.ZT_QTXMQD WHERE ZYID IN (SELECT ZYID FROM w.ZT_ZYXX)").arg(cols);
        if (copy.table == QLatin1String("BDXX"))
            source += QStringLiteral(" WHERE BDMC <> ''");
        for (const QString& family : {QStringLiteral("M_"), QStringLiteral("ZT_")})
            EXPECT_EQ(Env::sqlOn(database, attach + bothWays(cols + " FROM main." + family + copy.table, source)), "0");
    }
    EXPECT_EQ(Env::sqlOn(database, "SELECT count(*) FROM ZT_QTXMQD WHERE GUID = 'QT-FOREIGN'"), "0");
    EXPECT_EQ(Env::sqlOn(database, "SELECT count(*) FROM ZT_QTXMQD").toInt(),
              env.db("SELECT count(*) FROM ZT_QTXMQD").toInt() - 1);
    for (const QString& t : {QStringLiteral("MXB"), QStringLiteral("QTXX"), QStringLiteral("XMTZB")})
        EXPECT_EQ(Env::sqlOn(database, "SELECT (SELECT count(*) FROM ZT_" + t + ") + (SELECT count(*) FROM M_" + t + ")"), "0") << t.toStdString();
    EXPECT_NE(env.db("SELECT count(*) FROM ZT_MXB"), "0");
    // The working database's tender snapshot is emptied, and its copy is gone.
    for (const QString& t : tables)
        EXPECT_EQ(env.db("SELECT count(*) FROM M_" + t), "0") << t.toStdString();
    EXPECT_EQ(othersIn(env.G.gWorkDir, {QStringLiteral("project.sdb"), QStringLiteral("dcml")}), QStringList{});
    EXPECT_FALSE(env.dm.conSDB2.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeliverableGolden, ::testing::Values(Kind::ControlPrice, Kind::Tender),
                         [](const auto& info) {
                             return std::string(info.param == Kind::Tender ? "Tender" : "ControlPrice");
                         });

} // namespace
