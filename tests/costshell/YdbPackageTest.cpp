// After a YDB import the project's save packs the kept source under kind 203,
// and the package opens again with the same rows and the same kept source.
#include "WorkbenchTestSupport.h"

#include "common/PackagePassword.h"
#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/InterfaceMerge.h"
#include "common/zip/ZipArchive.h"
#include "cost/interchange/YdbExport.h"
#include "cost/interchange/YdbImport.h"
#include "cost/shell/ProjectPackage.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace suite::test;

// Runs the whole circle: a package is built by hand and opened, its project is exported to a YDB
// file and imported back, then saved. The saved package is first examined with outside tools and
// then opened again, and its rows and kept source are compared with those from before the save.
TEST(YdbPackage, SaveAfterAnImportKeepsTheSourceUnder203)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    cost::TWorkbenchGlobals G;
    sqlite::Connection db;
    platform::ScriptedPrompter prompts;
    cost::TProjectPackage roads{G, db, prompts, false};
    // The globals are filled after roads is built; it works on this same object and reads the
    // paths when a package is opened.
    G.gWorkDir = dir.file("work");
    G.gTempDir = dir.file("tmp");
    QDir().mkpath(G.gTempDir);
    G.gDbTemplateFile = dir.file("bid.sdb");
    dbfixture::ProjectFixture::createTemplate(G.gDbTemplateFile);

    const QString src = dir.file("a.src");
    QDir().mkpath(src);
    dbfixture::ProjectFixture::create(src + "/p.db");
    // The manifest names the database as kind 204; it has to lie in the archive beside the file it
    // names.
    writeFile(src + "/filelistkzj.xml", R"(<ANNEX><FILE WJLB="204" NRMC="源客户端文件" WJM="p.db"/></ANNEX>)");
    const QString package = dir.file("a.tkzj");
    ASSERT_TRUE(ziplayer::writeArchive(package, src, {"p.db", "filelistkzj.xml"}, {}, common::PackagePassword()).ok());
    G.gOpenFileName = package;
    ASSERT_TRUE(roads.OpenPackage()) << prompts.messages().join('|').toStdString();

    // The project's own file, imported back into it.
    const QString ydb = dir.file("x.YDB");
    common::ProgressState exportProgress;
    cost::interchange::YdbExport exporter(db, prompts, exportProgress);
    exporter.templateFile = QDir(fixturesDir()).absoluteFilePath("../../resources/db/mbydb.YDB");
    ASSERT_TRUE(exporter.runFile(ydb)) << prompts.messages().join('|').toStdString();
    sqlite::merge::MergeProgress progress;
    cost::interchange::YdbImport importer(db, prompts, progress);
    const auto outcome = importer.runFile(ydb, G.gWorkDir, G.gSourceYdbName);
    ASSERT_TRUE(outcome.imported) << prompts.messages().join('|').toStdString();
    // The import returns the name under which it kept the source. It must be put into the globals
    // by the caller, or the save would not know what to pack.
    G.gSourceYdbName = outcome.keptName;
    // Taken after the import and before the save, as the state the reopened project must match.
    const QString rows = QString::fromUtf8(runTool("sqlite3", {G.gWorkDir + "/" + G.gProjectDbName, ".dump ZT_%"}).out);

    ASSERT_TRUE(roads.SavePackage(false)) << prompts.messages().join('|').toStdString();
    // Member names in a zip can be listed without the password; only unpacking below needs it.
    const QStringList members = QString::fromUtf8(runTool("unzip", {"-Z1", package}).out).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(members.contains(outcome.keptName)) << members.join(' ').toStdString();
    ScratchDir out;
    ASSERT_EQ(runTool("unzip", {"-q", "-P", common::PackagePassword(), package, "-d", out.path()}).exitCode, 0);
    const QByteArray manifest = readFile(out.file("filelistkzj.xml"));
    EXPECT_TRUE(manifest.contains(QStringLiteral("WJLB=\"203\"").toUtf8())) << manifest.toStdString();
    EXPECT_TRUE(manifest.contains(outcome.keptName.toUtf8())) << manifest.toStdString();
    // The kept source must be the imported file byte for byte.
    EXPECT_EQ(readFile(out.file(outcome.keptName)), readFile(ydb));

    // Ends the project first, so that what is compared below comes from the package and not from
    // the session still open.
    roads.EndProject();
    G.gOpenFileName = package;
    ASSERT_TRUE(roads.OpenPackage()) << prompts.messages().join('|').toStdString();
    EXPECT_EQ(G.gSourceYdbName, outcome.keptName);
    // The database name is read from the globals again, as reopening sets it anew.
    EXPECT_EQ(QString::fromUtf8(runTool("sqlite3", {G.gWorkDir + "/" + G.gProjectDbName, ".dump ZT_%"}).out), rows);
    roads.EndProject();
}
