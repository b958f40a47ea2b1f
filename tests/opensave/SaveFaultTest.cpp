// The save under injected file faults, as SQLite's fault tests do it: one
// save is counted, then for every step N of it a save runs with step N
// failing. Each must report the failure and leave the package, its .bak and
// the work folder as they were (checked with cmp) and no temporary file in
// the package's folder.

#include "OpenSaveSupport.h"

#include "common/velCommon.h"
#include "platform/FileReplace.h"
#include "bid/BidSave.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace opensave;
using namespace opensave::test;
using suite::test::runTool;

namespace {

bool sameBytes(const QString& a, const QString& b)
{
    return runTool(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}).exitCode == 0;
}

// Two names of one file (a hard link).
bool sameFile(const QString& a, const QString& b)
{
    struct stat x, y;
    return ::stat(QFile::encodeName(a).constData(), &x) == 0 && ::stat(QFile::encodeName(b).constData(), &y) == 0
           && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Copies every file of the folder below into (relative names kept).
void copyTree(const QString& from, const QString& into)
{
    for (const QString& rel : listTree(from)) {
        const QString target = into + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + rel, target)) << qPrintable(rel);
    }
}

// Differences between a folder and a copy of it: missing, extra or
// different files, by relative name.
QStringList treeDifferences(const QString& copy, const QString& live)
{
    QStringList out;
    const QStringList before = listTree(copy);
    const QStringList now = listTree(live);
    for (const QString& rel : now)
        if (!before.contains(rel))
            out << QStringLiteral("new ") + rel;
    for (const QString& rel : before) {
        if (!now.contains(rel))
            out << QStringLiteral("gone ") + rel;
        else if (!sameBytes(copy + QLatin1Char('/') + rel, live + QLatin1Char('/') + rel))
            out << QStringLiteral("changed ") + rel;
    }
    return out;
}

QStringList folderEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct FaultsOff {
    ~FaultsOff() { platform::filefault::arm(0); }
};

} // namespace

TEST(SaveFaults, AFailureAtEveryFileStepLeavesPackageBakAndWorkFolderAsTheyWere)
{
    SUITE_REQUIRE_TOOL("cmp");
    FaultsOff faultsOff;
    suite::test::ScratchDir scratch;
    const QString packageDir = scratch.file(QStringLiteral("packages"));
    ASSERT_TRUE(QDir().mkpath(packageDir));
    const QString pkg = packageDir + QStringLiteral("/tender.egp");
    const QString bak = packageDir + QStringLiteral("/tender.bak");
    const QString safety = packageDir + QStringLiteral("/~tender.bak");
    ASSERT_TRUE(makeSample(pkg, scratch.file(QStringLiteral("src"))));

    OpenRun run(scratch.file(QStringLiteral("work")));
    ASSERT_EQ(run.open(pkg), OpenOutcome::Opened) << qPrintable(run.messages().join(QLatin1Char('|')));

    // One good save counts the steps.
    run.state.gProject->setAttribute(QStringLiteral("FAULTRUN"), QStringLiteral("0"));
    run.state.ContentChanged = true;
    platform::filefault::arm(0);
    ASSERT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, false), SaveOutcome::Saved);
    const long steps = platform::filefault::steps();
    // The project, the work log, the manifest, the archive and the .bak (a
    // copy): three steps each; the safety copy, a second name of the
    // package while the save runs: two.
    EXPECT_EQ(steps, 17);

    // What every failed save must leave.
    const QString kept = scratch.file(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(kept + QStringLiteral("/work")));
    ASSERT_TRUE(QFile::copy(pkg, kept + QStringLiteral("/tender.egp")));
    ASSERT_TRUE(QFile::copy(bak, kept + QStringLiteral("/tender.bak")));
    copyTree(run.state.gWorkDir, kept + QStringLiteral("/work"));
    const QStringList entriesBefore = folderEntries(packageDir);
    ASSERT_EQ(entriesBefore, (QStringList{QStringLiteral("tender.bak"), QStringLiteral("tender.egp")}));

    run.state.gProject->setAttribute(QStringLiteral("FAULTRUN"), QStringLiteral("1"));
    for (long n = 1; n <= steps; ++n) {
        SCOPED_TRACE(testing::Message() << "failing step " << n << " of " << steps);
        run.state.ContentChanged = true;
        run.hooks.smart.clear();
        platform::filefault::arm(n);
        EXPECT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, true), SaveOutcome::Failed);
        EXPECT_TRUE(platform::filefault::fired());
        EXPECT_EQ(run.hooks.smart, QStringList{QStringLiteral("保存失败！!")});
        EXPECT_EQ(run.state.statusSaveText, QStringLiteral("保存内容:失败！"));
        EXPECT_TRUE(run.state.ContentChanged);
        EXPECT_TRUE(sameBytes(kept + QStringLiteral("/tender.egp"), pkg));
        EXPECT_TRUE(sameBytes(kept + QStringLiteral("/tender.bak"), bak));
        EXPECT_EQ(treeDifferences(kept + QStringLiteral("/work"), run.state.gWorkDir), QStringList());
        // Only the safety copy may stay beside them, and it is the package,
        // in a file of its own.
        QStringList entries = folderEntries(packageDir);
        if (entries.removeAll(QStringLiteral("~tender.bak"))) {
            EXPECT_TRUE(sameBytes(safety, pkg));
            EXPECT_FALSE(sameFile(safety, pkg));
        }
        EXPECT_EQ(entries, entriesBefore);
        QFile::remove(safety);
    }

    // With the seam off the same save goes through.
    platform::filefault::arm(0);
    run.state.ContentChanged = true;
    ASSERT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, false), SaveOutcome::Saved);
    EXPECT_FALSE(sameBytes(kept + QStringLiteral("/tender.egp"), pkg));
    EXPECT_TRUE(sameBytes(pkg, bak));
    EXPECT_EQ(folderEntries(packageDir), entriesBefore);
    velCommon::UnlockProjectFile();
}
