// The staged program: one instance only, no stale lock after a crash, and
// the forms in their order.
#include "shell/FormTable.h"

#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// One private runtime and config folder for the processes of a test, so the
// lock is not shared with anything else running on the machine.
class OrlindeRun {
public:
    OrlindeRun()
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_env.insert(QStringLiteral("ORLINDE_PROMPTER"), QStringLiteral("stderr"));
        m_env.insert(QStringLiteral("ORLINDE_TRACE"), QStringLiteral("1"));
        // The Office probe is tested on its own; keep these starts quick.
        m_env.insert(QStringLiteral("ORLINDE_SOFFICE"), m_home.filePath(QStringLiteral("no-soffice")));
    }

    std::unique_ptr<QProcess> start()
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(m_env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QStringLiteral(ORLINDE_EXE), {});
        return p;
    }

    // Reads stderr until `line` shows up or the process ends.
    static bool waitForLine(QProcess& p, QByteArray& seen, const QByteArray& line, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            seen += p.readAllStandardError();
            if (seen.contains(line))
                return true;
            if (p.state() == QProcess::NotRunning)
                return false;
            p.waitForReadyRead(200);
        }
        return false;
    }

    static void stop(QProcess& p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
};

QStringList createdForms(const QByteArray& trace)
{
    QStringList names;
    for (const QByteArray& line : trace.split('\n')) {
        if (line.startsWith("orlinde: form created: "))
            names << QString::fromUtf8(line.mid(23)).trimmed();
    }
    return names;
}

} // namespace

TEST(OrlindeStartup, SecondInstanceIsRefusedAndCrashLeavesNoStaleLock)
{
    OrlindeRun run;
    auto first = run.start();
    QByteArray firstErr;
    ASSERT_TRUE(OrlindeRun::waitForLine(*first, firstErr, "orlinde: message loop")) << firstErr.constData();

    // Start-up created the whole table, in its order.
    EXPECT_EQ(createdForms(firstErr), TFormTable::classNames());

    auto second = run.start();
    ASSERT_TRUE(second->waitForFinished(60000));
    const QByteArray secondErr = second->readAllStandardError();
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(secondErr.contains("提示: 投标客户端程序已经打开！")) << secondErr.constData();
    // Refused before anything else: no probe, no form.
    EXPECT_FALSE(secondErr.contains("office probe"));
    EXPECT_FALSE(secondErr.contains("form created"));

    // A killed first instance leaves nothing that refuses the next one.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    auto third = run.start();
    QByteArray thirdErr;
    EXPECT_TRUE(OrlindeRun::waitForLine(*third, thirdErr, "orlinde: message loop")) << thirdErr.constData();
    EXPECT_FALSE(thirdErr.contains("投标客户端程序已经打开"));
    OrlindeRun::stop(*third);
}

TEST(OrlindeStartup, FormTableOrder)
{
    const QStringList names = TFormTable::classNames();
    ASSERT_EQ(names.size(), 38);
    EXPECT_EQ(names.first(), QStringLiteral("TfrmMain"));
    EXPECT_EQ(names.last(), QStringLiteral("TFormGCLQD"));
    EXPECT_EQ(names.indexOf(QStringLiteral("TfrmContent")), 20);
    EXPECT_EQ(names.indexOf(QStringLiteral("TfrmWait")), 6);
    EXPECT_EQ(names.indexOf(QStringLiteral("Tfrm_tsmsg")), 21);
    QStringList unique = names;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}
