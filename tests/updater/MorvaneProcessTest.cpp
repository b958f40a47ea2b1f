// The staged morvane as a process, messages on stderr: the roads that need
// no download, and the main program's instance lock.
#include "tools/updater/UpdateRun.h"

#include "platform/LockHolder.h"
#include "platform/ProcessRunner.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the staged morvane as a child process in a scratch program folder and judges it by its
// stderr, the files it leaves and the state of the instance lock. SetUp puts a copy of morvane
// beside a peer executable named orlinde; a test then writes a list, calls startMorvane and
// finished, and looks for the marker the restarted peer leaves. The list lies outside the scratch
// folder under a fixed name, so the tests share that path and it is cleared before and after each
// one. The lock tests first start a peer that holds velEPS.
class MorvaneProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString staged = suite::test::stageDir() + QStringLiteral("/morvane");
        ASSERT_TRUE(QFileInfo(staged).isExecutable()) << "morvane not staged";
        // The trailing slash belongs to the value: paths are built by appending a bare file name.
        m_prog = m_dir.file(QStringLiteral("prog")) + QLatin1Char('/');
        QDir().mkpath(m_prog);
        ASSERT_TRUE(QFile::copy(staged, m_prog + QStringLiteral("morvane")));
        // The restart target: a stand-in that records where it started.
        ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_PEER_EXE), m_prog + QStringLiteral("orlinde")));
        m_list = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/VEL_AutoUp_A.xml");
        // A list left by an earlier run would feed the case that expects none.
        QFile::remove(m_list);
    }
    void TearDown() override
    {
        // The decoy is still running when its test passes, and a failed ASSERT can leave the
        // others alive.
        for (QProcess* p : {&m_morvane, &m_holder, &m_decoy})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        QFile::remove(m_list);
    }

    // The entries are raw XML for the inside of the files element; an empty string gives a list
    // that names a restart target and no file. Both arguments go in with one arg call, so a %1
    // inside the entries would not be replaced.
    void writeList(const QString& entries)
    {
        suite::test::writeFile(m_list, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UpdateFiles>\n"
                                                      "  <files MainAppName=\"%1orlinde\">%2</files>\n</UpdateFiles>\n")
                                           .arg(m_prog, entries)
                                           .toUtf8());
    }

    // A failed ASSERT in here returns from this helper only, and the test body goes on.
    void startMorvane()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MORVANE_PROMPTER"), QStringLiteral("stderr"));
        env.insert(QStringLiteral("MORVANE_TRACE"), QStringLiteral("1"));
        m_morvane.setProcessEnvironment(env);
        m_morvane.setWorkingDirectory(m_prog);
        m_morvane.start(m_prog + QStringLiteral("morvane"), {});
        ASSERT_TRUE(m_morvane.waitForStarted());
    }
    // Waits for morvane to end; its stderr.
    QString finished()
    {
        // Waiting through the event loop lets QProcess notice the exit. After 60 s the check
        // fails, and the text read so far is still returned.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_morvane.state() == QProcess::NotRunning; }, 60000));
        // Appended, since a test may already have drained part of stderr into m_err while morvane
        // ran.
        m_err += QString::fromUtf8(m_morvane.readAllStandardError());
        return m_err;
    }
    // The marker comes from the started orlinde, not from morvane, so it can appear after morvane
    // has ended; tests that expect it poll for it.
    bool restarted() const { return QFileInfo::exists(m_prog + QStringLiteral("orlinde-started")); }

    // The name may carry a subfolder: "main/orlinde" becomes a peer with the main program's file
    // name, but outside m_prog.
    void startHolder(QProcess& p, const QString& name, const QStringList& args)
    {
        const QString exe = m_dir.file(name);
        QDir().mkpath(QFileInfo(exe).absolutePath());
        QFile::copy(QStringLiteral(UPDATER_PEER_EXE), exe);
        p.start(exe, args);
        ASSERT_TRUE(p.waitForStarted());
    }

    suite::test::ScratchDir m_dir;
    QString m_prog, m_list, m_err;
    // Declared after m_dir, so the processes are destroyed before the folder they run from.
    QProcess m_morvane, m_holder, m_decoy;
};

} // namespace

TEST_F(MorvaneProcessTest, NoListOrARefusedListFailsAndEnds)
{
    // An http address: refused before any request (nothing listens there).
    const QString refused = QStringLiteral("<file path=\"%1data.bin\" url=\"http://127.0.0.1:9/data\" sha256=\"%2\">data.bin</file>")
                                .arg(m_prog, QString(64, QLatin1Char('a')));
    // The empty string stands for no list and has to come first, because the list written for the
    // second round stays on disk.
    for (const QString& list : {QString(), refused}) {
        if (!list.isEmpty())
            writeList(list);
        // finished() appends, so the first round's messages would satisfy the second round's
        // checks.
        m_err.clear();
        startMorvane();
        const QString err = finished();
        EXPECT_TRUE(err.contains(QStringLiteral("更新失败！"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("morvane: end")));
        EXPECT_FALSE(restarted());
        EXPECT_FALSE(QFileInfo::exists(m_prog + QStringLiteral("data.bin")));
    }
}

TEST_F(MorvaneProcessTest, ListWithoutFilesCompletesAndStartsTheMainProgramInItsFolder)
{
    writeList(QString());
    startMorvane();
    const QString err = finished();
    EXPECT_TRUE(err.contains(QStringLiteral("morvane: status 更新完成."))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("更新失败！")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return restarted(); }, suite::test::kPatienceMs));
    // Canonical paths make the trailing slash and symbolic links irrelevant.
    EXPECT_EQ(QDir(QString::fromUtf8(suite::test::readFile(m_prog + QStringLiteral("orlinde-started")))).canonicalPath(),
              QDir(m_prog).canonicalPath());
}

TEST_F(MorvaneProcessTest, WaitsForTheMainProgramToLetGoOfItsLock)
{
    const QString ready = m_dir.file(QStringLiteral("ready"));
    startHolder(m_holder, QStringLiteral("main/orlinde"), {QStringLiteral("hold"), QStringLiteral("velEPS"), ready});
    // Morvane may start only once the lock is held, or it could find it free and run straight
    // through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, suite::test::kPatienceMs));
    EXPECT_EQ(platform::instanceLockHolder(QStringLiteral("velEPS")), m_holder.processId());

    writeList(QString());
    startMorvane();
    // Morvane is at the lock: the run has begun and does not go on.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        // Each poll empties the pipe, so the text is kept in m_err for the checks after
        // finished().
        m_err += QString::fromUtf8(m_morvane.readAllStandardError());
        return m_err.contains(QStringLiteral("status 正在下载文件..."));
    }, suite::test::kPatienceMs));
    // Time enough for a run that ignored the lock to show itself by ending or restarting.
    QTest::qWait(1000);
    EXPECT_EQ(m_morvane.state(), QProcess::Running);
    EXPECT_FALSE(restarted());

    // Creating this file tells the holder to let go.
    suite::test::writeFile(ready + QStringLiteral(".release"), "");
    const QString err = finished();
    EXPECT_TRUE(err.contains(QStringLiteral("status 更新完成."))) << err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return restarted(); }, suite::test::kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_holder.state() == QProcess::NotRunning; }, suite::test::kPatienceMs));
    EXPECT_EQ(m_holder.exitStatus(), QProcess::NormalExit);   // it let go itself
    EXPECT_EQ(m_holder.exitCode(), 0);
}

TEST_F(MorvaneProcessTest, AHolderThatNeverLetsGoIsEndedByItsIdAndNoOtherProcess)
{
    const QString ready = m_dir.file(QStringLiteral("ready"));
    startHolder(m_holder, QStringLiteral("main/orlinde"), {QStringLiteral("hold"), QStringLiteral("velEPS"), ready});
    // Same file name but no lock: ending processes by name would hit this one too.
    startHolder(m_decoy, QStringLiteral("decoy/orlinde"), {QStringLiteral("sleep")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, suite::test::kPatienceMs));

    writeList(QString());
    startMorvane();
    const QString err = finished();
    EXPECT_TRUE(err.contains(QStringLiteral("status 更新完成."))) << err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return restarted(); }, suite::test::kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_holder.state() == QProcess::NotRunning; }, suite::test::kPatienceMs));
    EXPECT_EQ(m_holder.exitStatus(), QProcess::CrashExit);   // ended by a signal
    EXPECT_EQ(m_decoy.state(), QProcess::Running);
    // Zero is the answer when no process holds the lock.
    EXPECT_EQ(platform::instanceLockHolder(QStringLiteral("velEPS")), 0);
}
