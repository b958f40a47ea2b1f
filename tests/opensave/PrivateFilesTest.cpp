// What the open and save roads leave for other users and what they write
// where: private work folders (per user, refused when another user could
// reach them), file modes of the package's companions, saving through a
// link, paths a save could never pack, and a project that is not XML. Modes
// and owners as stat prints them, archives as unzip lists them.

#include "OpenSaveSupport.h"

#include "common/velCommon.h"
#include "platform/Paths.h"
#include "bid/BidSave.h"
#include "bid/PackageFiles.h"
#include "bid/ProgramPaths.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

using namespace opensave;
using namespace opensave::test;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::writeFile;

namespace {

const QString kWriteFailure = QString::fromUtf8(kExtractFailureText);
const QString kProjectFile = QStringLiteral("zbxm.xml");

QString stat(const QString& format, const QString& path)
{
    const auto r = runTool(QStringLiteral("stat"), {QStringLiteral("-c"), format, path});
    return QString::fromUtf8(r.out).trimmed();
}
QString modeOf(const QString& path) { return stat(QStringLiteral("%a"), path); }

bool sameBytes(const QString& a, const QString& b)
{
    return runTool(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}).exitCode == 0;
}

void chmodTo(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << qPrintable(path);
}

// The package's entry names as unzip lists them (GBK names decoded).
QStringList entriesOf(const QString& package)
{
    const auto r = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    QStringList out;
    QStringDecoder gbk("GBK");
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.isEmpty())
            out << gbk.decode(line);
    return out;
}

QByteArray entryBytes(const QString& package, const QString& entry)
{
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), package, entry}).out;
}

void replaceInFile(const QString& file, const QByteArray& from, const QByteArray& to)
{
    QByteArray b = readFile(file);
    ASSERT_TRUE(b.contains(from)) << qPrintable(file) << " lacks " << from.constData();
    b.replace(from, to);
    ASSERT_TRUE(writeFile(file, b));
}

// Folders and files below dir that group or others may reach.
QStringList reachableByOthers(const QString& dir)
{
    const auto r = runTool(QStringLiteral("find"), {dir, QStringLiteral("-perm"), QStringLiteral("/077")});
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class PrivateFilesTest : public SamplePackageTest {
protected:
    void SetUp() override
    {
        SUITE_REQUIRE_TOOL("stat");
        SUITE_REQUIRE_TOOL("unzip");
        SamplePackageTest::SetUp();
    }
};

} // namespace

TEST_F(PrivateFilesTest, WorkFoldersAreTheUsersAloneAndTheProgramKeepsThemInItsPrivateTempFolder)
{
    SUITE_REQUIRE_TOOL("find");
    OpenRun run(workRoot);
    ASSERT_EQ(run.open(pkg), OpenOutcome::Opened) << qPrintable(run.messages().join(QLatin1Char('|')));
    const QString work = run.state.gWorkDir;
    for (const QString& dir : {workRoot, work, run.state.gPdfOutputDir, run.state.gTbFilePutDir,
                               run.state.gPdfOutputDir + QStringLiteral("Back"), work + QStringLiteral("/resources")})
        EXPECT_EQ(modeOf(dir), QStringLiteral("700")) << qPrintable(dir);
    EXPECT_EQ(modeOf(work + QLatin1Char('/') + kProjectFile), QStringLiteral("600"));
    EXPECT_EQ(reachableByOthers(workRoot), QStringList());

    // The program's work root lies in the user's own folder of the temp folder.
    const ProgramPaths paths = ComputeProgramPaths(QStringLiteral("/opt/orlinde"), platform::privateTempDir());
    const QString own = QDir::tempPath() + QStringLiteral("/orlinde-") + QString::number(::geteuid());
    EXPECT_EQ(paths.TempDir, own + QLatin1Char('/'));
    EXPECT_EQ(paths.WorkRoot, own + QStringLiteral("/orlinde/temp/"));
    EXPECT_EQ(paths.YdbTemplateFile, QStringLiteral("/opt/orlinde/db/mbydb.YDB"));
    EXPECT_EQ(stat(QStringLiteral("%a %u"), own), QStringLiteral("700 ") + QString::number(::geteuid()));
}

// A work root another user could reach or swap is refused before anything
// is removed or made in it: the write failure box with the reason, and no
// word about a damaged package.
TEST_F(PrivateFilesTest, AWorkRootThatIsNotPrivateStopsTheOpenWithTheWriteFailure)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void(const QString& base, const QString& workRoot)> prepare;
        const char* reason;
        bool needsRoot;
    };
    const std::vector<Case> cases = {
        {"a file in its place", [](auto&, auto& w) { writeFile(w, "x"); }, "is not a folder", false},
        {"a link to another folder",
         [](auto& b, auto& w) { QDir().mkpath(b + "/elsewhere"); QFile::link(b + "/elsewhere", w); },
         "is a symbolic link", false},
        {"a folder above that is not a folder",
         [](auto&, auto& w) {
             QDir().rmdir(QFileInfo(w).path());
             writeFile(QFileInfo(w).path(), "x");
         },
         "Not a directory", false},
        {"another user's folder",
         [](auto&, auto& w) {
             QDir().mkpath(w + "/tender");
             writeFile(w + "/tender/theirs.txt", "theirs");
             ASSERT_EQ(::chown(QFile::encodeName(w).constData(), 65534, 65534), 0);
         },
         "belongs to another user (uid 65534)", true},
        {"under another user's folder",
         [](auto&, auto& w) {
             QDir().mkpath(w);
             ASSERT_EQ(::chown(QFile::encodeName(QFileInfo(w).path()).constData(), 65534, 65534), 0);
         },
         "belongs to another user (uid 65534)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue;   // only root can give a folder away
        suite::test::ScratchDir dir;
        const QString base = dir.path();
        const QString w = dir.file(QStringLiteral("temp/orlinde/temp"));
        QDir().mkpath(QFileInfo(w).path());
        c.prepare(base, w);
        const QStringList before = listTree(base);
        OpenRun run(w);
        run.prompter.defaultAnswer = platform::Prompter::Answer::Yes;   // a restore question would be taken
        ASSERT_TRUE(QFile::copy(pkg, dir.file(QStringLiteral("tender.egp"))));
        ASSERT_TRUE(QFile::copy(pkg, dir.file(QStringLiteral("tender.bak"))));
        EXPECT_EQ(run.open(dir.file(QStringLiteral("tender.egp"))), OpenOutcome::Stopped);
        QStringList shown = run.messages();
        shown.removeAll(QString());   // the file chooser
        ASSERT_EQ(shown.size(), 1) << qPrintable(shown.join(QLatin1Char('|')));
        EXPECT_TRUE(shown.first().startsWith(kWriteFailure + QStringLiteral("\n["))) << qPrintable(shown.first());
        EXPECT_TRUE(shown.first().contains(QString::fromUtf8(c.reason))) << qPrintable(shown.first());
        EXPECT_FALSE(run.state.gTenderOpen);
        // Nothing was made or removed under the refused root.
        QStringList after = listTree(base);
        after.removeAll(QStringLiteral("tender.egp"));
        after.removeAll(QStringLiteral("tender.bak"));
        EXPECT_EQ(after, before);
    }
}

// The work folder taken away while the package is extracted: the box with
// the reason, then the road stops; no backup is offered, no damaged package
// blamed.
TEST_F(PrivateFilesTest, AWorkFolderThatTakesNoMoreFilesStopsAfterTheWriteFailure)
{
    struct Saboteur : RecordingHooks {
        OpenBidState* state = nullptr;
        bool done = false;
        void progress(int percent) override
        {
            if (done || percent <= 0 || percent >= 100)
                return;
            done = true;
            QDir().rename(state->gWorkDir, state->gWorkDir + QStringLiteral(".gone"));
            writeFile(state->gWorkDir, "no folder");
        }
    };
    const QString big = scratch.file(QStringLiteral("big.egp"));
    ASSERT_TRUE(makeSample(big, scratch.file(QStringLiteral("bigsrc")), 24));
    ASSERT_TRUE(QFile::copy(big, scratch.file(QStringLiteral("big.bak"))));
    OpenRun run(workRoot);
    run.prompter.defaultAnswer = platform::Prompter::Answer::Yes;
    Saboteur hooks;
    hooks.state = &run.state;
    run.prompter.queuePath(big);
    EXPECT_EQ(actOpenExecute(run.state, run.prompter, hooks, run.options), OpenOutcome::Stopped);
    ASSERT_TRUE(hooks.done);
    QStringList shown = run.messages();
    shown.removeAll(QString());
    ASSERT_EQ(shown.size(), 1) << qPrintable(shown.join(QLatin1Char('|')));
    EXPECT_TRUE(shown.first().startsWith(kWriteFailure + QStringLiteral("\n["))) << qPrintable(shown.first());
    EXPECT_TRUE(sameBytes(big, scratch.file(QStringLiteral("big.bak"))));   // no restore ran
}

// Two users open the same package name with the same temp folder: each
// gets a work folder of their own, and the first one's stays as it was.
// The second user is a real second uid where the test may switch to one,
// and the same user with another temp folder always.
TEST_F(PrivateFilesTest, TwoUsersOpenTheSamePackageWhileTheFirstHoldsItsWorkFolder)
{
    const QString shared = scratch.file(QStringLiteral("shared-tmp"));
    QDir().mkpath(shared);
    chmodTo(shared, 01777);   // as /tmp is
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(shared));
    const ProgramPaths mine = ComputeProgramPaths(scratch.path(), platform::privateTempDir());
    qputenv("TMPDIR", oldTmp);
    OpenRun first(mine.WorkRoot);
    ASSERT_EQ(first.open(pkg), OpenOutcome::Opened) << qPrintable(first.messages().join(QLatin1Char('|')));
    const QString firstWork = first.state.gWorkDir;
    EXPECT_TRUE(firstWork.startsWith(shared + QStringLiteral("/orlinde-") + QString::number(::geteuid()) + QLatin1Char('/')));
    const QStringList firstFiles = listTree(firstWork);
    const QByteArray firstProject = readFile(first.state.gProjectXmlFile);

    struct Second {
        const char* name;
        QStringList command;      // before opensave-run
        QString tmp;
        uid_t uid;
    };
    std::vector<Second> seconds;
    const QString otherTmp = scratch.file(QStringLiteral("other-tmp"));
    QDir().mkpath(otherTmp);
    seconds.push_back({"same user, another temp folder", {}, otherTmp, ::geteuid()});
    // The second user must reach the program, the shared folder and a
    // package of their own: the test's own folders let them pass, the
    // folders above them must already; the program is staged for them,
    // since the build may sit in a folder only its owner enters.
    QString program = QStringLiteral(OPENSAVE_RUN_EXE);
    QString noSecondUid = suite::test::otherUserUnavailable();
    if (noSecondUid.isEmpty())
        noSecondUid = suite::test::letOtherUserReach(shared);
    if (noSecondUid.isEmpty()) {
        program = suite::test::stageForOtherUser(QStringLiteral(OPENSAVE_RUN_EXE), scratch.path());
        if (program.isEmpty())
            noSecondUid = QStringLiteral("opensave-run cannot be staged for another user");
    }
    if (noSecondUid.isEmpty())
        seconds.push_back({"another uid, the same temp folder", suite::test::asOtherUser(), shared,
                           uid_t(suite::test::kOtherUid)});
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        const Second& s = seconds[i];
        SCOPED_TRACE(s.name);
        const QString home = scratch.file(QStringLiteral("home-%1").arg(i));
        QDir().mkpath(home);
        const QString theirs = home + QStringLiteral("/tender.egp");
        ASSERT_TRUE(QFile::copy(pkg, theirs));
        if (s.uid != ::geteuid()) {
            ASSERT_EQ(::chown(QFile::encodeName(home).constData(), s.uid, s.uid), 0);
            ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), s.uid, s.uid), 0);
        }
        QStringList command = s.command;
        command << QStringLiteral("env") << QStringLiteral("-i") << QStringLiteral("PATH=/usr/bin:/bin")
                << QStringLiteral("HOME=") + home << QStringLiteral("TMPDIR=") + s.tmp
                << (s.uid == ::geteuid() ? QStringLiteral(OPENSAVE_RUN_EXE) : program) << QStringLiteral("save")
                << theirs << QStringLiteral("--default") << QStringLiteral("no");
        const auto r = runTool(command.takeFirst(), command, {}, suite::test::kPatienceMs, home);
        const QString out = QString::fromUtf8(r.out);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(out) << r.err.constData();
        const QString ownRoot = s.tmp + QStringLiteral("/orlinde-") + QString::number(s.uid);
        EXPECT_TRUE(out.contains(QStringLiteral("outcome: opened")));
        EXPECT_TRUE(out.contains(QStringLiteral("work folder: ") + ownRoot + QStringLiteral("/orlinde/temp/tender")))
            << qPrintable(out);
        EXPECT_TRUE(out.contains(QStringLiteral("save: 保存内容:成功"))) << qPrintable(out);
        EXPECT_EQ(stat(QStringLiteral("%a %u"), ownRoot), QStringLiteral("700 ") + QString::number(s.uid));
    }
    // The first user's work folder, still held, is untouched and private.
    EXPECT_EQ(listTree(firstWork), firstFiles);
    EXPECT_EQ(readFile(first.state.gProjectXmlFile), firstProject);
    EXPECT_EQ(stat(QStringLiteral("%a %u"), shared + QStringLiteral("/orlinde-") + QString::number(::geteuid())),
              QStringLiteral("700 ") + QString::number(::geteuid()));
    if (!noSecondUid.isEmpty())
        GTEST_SKIP() << "the same user passed; a second uid cannot run here: " << noSecondUid.toStdString();
}

// The .bak and the safety copy are as private as the package; saving keeps
// the package's mode.
TEST_F(PrivateFilesTest, CopiesBesideThePackageTakeItsModeAndSavingKeepsIt)
{
    struct UmaskScope {
        mode_t old = ::umask(022);
        ~UmaskScope() { ::umask(old); }
    } mask;
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0644)}) {
        SCOPED_TRACE(mode);
        suite::test::ScratchDir dir;
        const QString p = dir.file(QStringLiteral("bid.egp"));
        const QString b = dir.file(QStringLiteral("bid.bak"));
        ASSERT_TRUE(QFile::copy(pkg, p));
        chmodTo(p, mode);
        const QString want = QString::number(mode, 8);
        OpenRun run(dir.file(QStringLiteral("work")));
        ASSERT_EQ(run.open(p), OpenOutcome::Opened);
        EXPECT_EQ(modeOf(b), want);
        run.state.ContentChanged = true;
        ASSERT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, true), SaveOutcome::Saved);
        EXPECT_EQ(modeOf(p), want);
        EXPECT_EQ(modeOf(b), want);
        EXPECT_TRUE(sameBytes(p, b));
        velCommon::UnlockProjectFile();
    }
    // A save that fails leaves its safety copy: private as well.
    {
        suite::test::ScratchDir dir;
        const QString p = dir.file(QStringLiteral("bid.egp"));
        ASSERT_TRUE(QFile::copy(pkg, p));
        chmodTo(p, 0600);
        OpenRun run(dir.file(QStringLiteral("work")));
        ASSERT_EQ(run.open(p), OpenOutcome::Opened);
        QFile::remove(run.state.gWorkDir + QStringLiteral("/resources/pfbz.xml"));   // a listed file gone
        run.state.ContentChanged = true;
        EXPECT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, true), SaveOutcome::Failed);
        EXPECT_EQ(modeOf(dir.file(QStringLiteral("~bid.bak"))), QStringLiteral("600"));
        velCommon::UnlockProjectFile();
    }
}

// A package opened through a link is saved into the file the link names;
// the link stays, and the companions lie beside the real file.
TEST_F(PrivateFilesTest, APackageOpenedThroughALinkIsSavedIntoTheRealFile)
{
    SUITE_REQUIRE_TOOL("readlink");
    const QString realDir = scratch.file(QStringLiteral("real"));
    const QString linkDir = scratch.file(QStringLiteral("links"));
    QDir().mkpath(realDir);
    QDir().mkpath(linkDir);
    const QString real = realDir + QStringLiteral("/tender.egp");
    const QString link = linkDir + QStringLiteral("/my-bid.egp");
    ASSERT_TRUE(QFile::copy(pkg, real));
    ASSERT_EQ(::symlink("../real/tender.egp", QFile::encodeName(link).constData()), 0);

    OpenRun run(workRoot);
    ASSERT_EQ(run.open(link), OpenOutcome::Opened) << qPrintable(run.messages().join(QLatin1Char('|')));
    EXPECT_EQ(run.state.gTenderFile, QFileInfo(real).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(realDir + QStringLiteral("/tender.bak")).isFile());
    // Opening it again by either name finds it open.
    run.prompter.clear();
    EXPECT_EQ(run.open(real), OpenOutcome::AlreadyOpen);
    EXPECT_EQ(run.open(link), OpenOutcome::AlreadyOpen);

    run.state.ContentChanged = true;
    ASSERT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, true), SaveOutcome::Saved);
    EXPECT_EQ(stat(QStringLiteral("%F"), link), QStringLiteral("symbolic link"));
    EXPECT_EQ(QString::fromUtf8(runTool(QStringLiteral("readlink"), {link}).out).trimmed(),
              QStringLiteral("../real/tender.egp"));
    EXPECT_FALSE(sameBytes(real, pkg));   // the real file holds the saved bid
    EXPECT_TRUE(sameBytes(link, real));
    EXPECT_TRUE(sameBytes(real, realDir + QStringLiteral("/tender.bak")));
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), real}).exitCode, 0);
    EXPECT_EQ(QDir(linkDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("my-bid.egp")});
}

// Paths the save would list but could never pack (a file of a kind the
// open does not require that is missing or outside the work folder, an
// item path outside it or naming no file) leave the bid at open: it opens,
// saves, and the saved package opens again.
TEST_F(PrivateFilesTest, PathsASaveCouldNeverPackAreDroppedAtOpen)
{
    SUITE_REQUIRE_TOOL("xmllint");
    const QByteArray answer = "resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A72.docx";
    struct Case {
        const char* name;
        std::function<void(const QString& src)> prepare;
        QString dropped;      // the path no longer in the saved package
    };
    const std::vector<Case> cases = {
        {"a kind-0 file missing", [](auto& f) { QFile::remove(f + "/zbwj/招标文件.pdf"); },
         QStringLiteral("zbwj/招标文件.pdf")},
        {"a kind-0 path leaving the work folder",
         [](auto& f) {
             replaceInFile(f + "/filelist.xml", "WJM=\"zbwj/招标文件.pdf\"", "WJM=\"../outside.pdf\"");
         },
         QStringLiteral("../outside.pdf")},
        {"an item path leaving the work folder",
         [&](auto& f) { replaceInFile(f + "/zbxm.xml", "<NRZ>" + answer + "</NRZ>", "<NRZ>../outside.docx</NRZ>"); },
         QStringLiteral("../outside.docx")},
        {"an item path naming no file",
         [&](auto& f) {
             replaceInFile(f + "/zbxm.xml", "<NRZ>" + answer + "</NRZ>", "<NRZ>resources/tb/gone.docx</NRZ>");
         },
         QStringLiteral("resources/tb/gone.docx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        suite::test::ScratchDir dir;
        const QString p = dir.file(QStringLiteral("tender.egp"));
        const QString f = dir.file(QStringLiteral("src"));
        ASSERT_TRUE(makeSample(p, f));
        // Where the outside paths lead from the work folder: files are there.
        writeFile(dir.file(QStringLiteral("work/root/outside.pdf")), "outside");
        writeFile(dir.file(QStringLiteral("work/root/outside.docx")), "outside");
        c.prepare(f);
        ASSERT_TRUE(zipFolder(f, p));

        OpenRun run(dir.file(QStringLiteral("work/root")));
        ASSERT_EQ(run.open(p), OpenOutcome::Opened) << qPrintable(run.messages().join(QLatin1Char('|')));
        run.state.ContentChanged = true;
        ASSERT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, true), SaveOutcome::Saved);
        EXPECT_EQ(run.state.statusSaveText, QStringLiteral("保存内容:成功"));
        velCommon::UnlockProjectFile();

        const QStringList entries = entriesOf(p);
        EXPECT_TRUE(entries.contains(QStringLiteral("filelist.xml")));
        EXPECT_TRUE(entries.contains(kProjectFile));
        EXPECT_FALSE(entries.contains(c.dropped)) << qPrintable(entries.join(QLatin1Char('|')));
        const QByteArray manifest = entryBytes(p, QStringLiteral("filelist.xml"));
        EXPECT_FALSE(manifest.contains(c.dropped.toUtf8()));
        EXPECT_FALSE(entryBytes(p, kProjectFile).contains(c.dropped.toUtf8()));
        // Every file the saved manifest lists is in the package.
        const auto listed = runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("//FILE/@WJM"),
                                                                QStringLiteral("-")}, manifest);
        for (QString line : QString::fromUtf8(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            line = line.trimmed();
            const QString wjm = line.mid(5, line.size() - 6);
            EXPECT_TRUE(entries.contains(wjm)) << qPrintable(wjm);
        }

        OpenRun again(dir.file(QStringLiteral("work/again")));
        EXPECT_EQ(again.open(p), OpenOutcome::Opened) << qPrintable(again.messages().join(QLatin1Char('|')));
        again.state.ContentChanged = true;
        EXPECT_EQ(actSaveExecute(again.state, again.prompter, again.hooks, true), SaveOutcome::Saved);
    }
}

// A project file that is not well-formed XML (a bare "&" in a text) is
// refused at open; the .bak is there, nothing is rewritten and the work
// folder goes.
TEST_F(PrivateFilesTest, AProjectWithABareAmpersandIsRefusedAndNothingRewritten)
{
    SUITE_REQUIRE_TOOL("xmllint");
    replaceInFile(folder + QLatin1Char('/') + kProjectFile, "示例招标代理有限公司", "示例招标代理&咨询有限公司");
    ASSERT_NE(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), folder + QLatin1Char('/') + kProjectFile})
                  .exitCode,
              0);
    ASSERT_TRUE(zipFolder(folder, pkg));
    const QString before = scratch.file(QStringLiteral("before.egp"));
    ASSERT_TRUE(QFile::copy(pkg, before));

    OpenRun run(workRoot);
    EXPECT_EQ(run.open(pkg), OpenOutcome::NoTender);
    QStringList shown = run.messages();
    shown.removeAll(QString());
    EXPECT_EQ(shown, QStringList{QStringLiteral("绑定招标xml文件发生错误")});
    EXPECT_FALSE(run.state.gTenderOpen);
    EXPECT_TRUE(sameBytes(scratch.file(QStringLiteral("tender.bak")), before));
    EXPECT_TRUE(sameBytes(pkg, before));
    // The refused tender's work folder, with its unrewritten copy, is gone.
    EXPECT_FALSE(QFileInfo::exists(run.state.gWorkDir));
}
