/*
 * Runs the peer program as a child process to check arguments, input, output, time-outs and
 * termination. The first argument is a command word that picks what the peer does, and the tests
 * judge the run by what it printed or the code it exited with. runAndWait stays until the child is
 * done, while startDetached hands back a pid that terminateStarted accepts until that process has
 * ended.
 */
#include "platform/ProcessRunner.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {
const QString kPeer = QStringLiteral(PLATFORM_PEER_EXE);
}

TEST(ProcessRunner, ArgumentsReachTheChildVerbatim)
{
    // Anything a shell would interpret arrives as plain text.
    const QStringList args = {QStringLiteral("two words"), QStringLiteral("\"quoted\""),
                              QStringLiteral("$HOME"), QStringLiteral("; rm -rf /tmp/x"),
                              QStringLiteral("*"), QStringLiteral("`id`"), QStringLiteral("投标")};
    // The peer prints one argument per line, so splitting its output gives the list back as long
    // as no argument is empty or holds a line break.
    const auto r = platform::runAndWait(kPeer, QStringList{QStringLiteral("args")} + args);
    ASSERT_TRUE(r.ok()) << r.errorText.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), args);
}

TEST(ProcessRunner, OutcomesOfARun)
{
    struct Case {
        const char* name;
        QStringList args;
        int timeoutMs;
        QByteArray input;
        bool started, timedOut;
        int exitCode;
        QByteArray out;
    };
    // In the last case the peer would sleep 20 s but gets 300 ms: it did start, yet has no exit
    // code of its own, so -1 is expected.
    const Case cases[] = {
        {"exit code", {"exit", "7"}, -1, {}, true, false, 7, {}},
        {"success", {"exit", "0"}, 5000, {}, true, false, 0, {}},
        {"stdin", {"cat"}, 5000, "line one\nline two", true, false, 0, "line one\nline two"},
        {"time-out", {"sleep", "20000"}, 300, {}, true, true, -1, {}},
    };
    for (const Case& c : cases) {
        platform::RunOptions opts;
        opts.timeoutMs = c.timeoutMs;
        opts.input = c.input;
        QDeadlineTimer took;
        const auto r = platform::runAndWait(kPeer, c.args, opts);
        EXPECT_EQ(r.started, c.started) << c.name;
        EXPECT_EQ(r.timedOut, c.timedOut) << c.name;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.ok(), c.exitCode == 0 && !c.timedOut) << c.name;
    }

    // A program that cannot be started is reported through the result, with a text, and not
    // through an exit code.
    const auto missing = platform::runAndWait(QStringLiteral("/nonexistent/program"), {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.errorText.isEmpty());
    EXPECT_FALSE(missing.ok());
}

TEST(ProcessRunner, PumpRunsWhileWaiting)
{
    int pumped = 0;
    platform::RunOptions opts;
    opts.pump = [&] { ++pumped; };
    const auto r = platform::runAndWait(kPeer, {QStringLiteral("sleep"), QStringLiteral("450")}, opts);
    EXPECT_TRUE(r.ok());
    // Two calls within 450 ms show that the pump is called repeatedly; the exact interval is left
    // open.
    EXPECT_GE(pumped, 2);
}

TEST(ProcessRunner, TerminatesOnlyWhatItStarted)
{
    // Never a process we did not start: our parent, init, ourselves.
    for (const qint64 pid : {static_cast<qint64>(::getppid()), qint64(1), static_cast<qint64>(::getpid()), qint64(0)})
        EXPECT_FALSE(platform::terminateStarted(pid, 100)) << pid;
    // The refused calls above must not have signalled the parent.
    EXPECT_TRUE(platform::processAlive(::getppid()));

    qint64 pid = 0;
    // The sleep far outlasts the test, so the end seen below comes from terminateStarted.
    ASSERT_TRUE(platform::startDetached(kPeer, {QStringLiteral("sleep"), QStringLiteral("20000")}, {}, &pid));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(platform::processAlive(pid));
    EXPECT_TRUE(platform::terminateStarted(pid, suite::test::kPatienceMs));
    EXPECT_FALSE(platform::processAlive(pid));
    // Once ended it is forgotten: a reused pid would not be ours.
    EXPECT_FALSE(platform::terminateStarted(pid, 100));
}
