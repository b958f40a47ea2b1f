#pragma once
// Helpers every test may use: where the fixtures and the staged run-time
// tree are, a scratch folder per test, running outside checkers, waiting
// for an event, and what a missing piece means under CI.

#include <QByteArray>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace suite::test {

// How long a test waits for an event it needs before it gives up: enough
// for a machine loaded many times over. A passing test never waits it out,
// so it costs nothing; it is no measure of speed.
inline constexpr int kPatienceMs = 120000;

// Turns the event loop until `condition` holds; false once timeoutMs passed.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kPatienceMs);

// Runs f with this thread on the first cpus processors it may use (its own
// set again afterwards): the roads a program takes on one processor.
// kAllCpus: every processor it may use.
inline constexpr int kAllCpus = 1 << 20;
void onCpus(int cpus, const std::function<void()>& f);

// Delivers the queued calls and events, and those they queue in turn, up
// to `rounds` deep; no clock involved, so a loaded machine changes nothing.
void deliverQueued(int rounds = 10);

// A CI run (CI=true, as CI services set it): there, everything `make test`
// installs or stages must be present, and a test that lacks it fails.
bool ciRun();

// tests/fixtures in the source tree.
QString fixturesDir();
QString fixturePath(const QString& relative);
// The staged run-time tree (programs, plugs/, html/, db/ ...).
QString stageDir();

// Whether a program is on PATH.
bool haveTool(const QString& program);
// For an outside check a test makes where the tool is there: whether it
// is; under CI=true its absence is also a failure of the test, naming it.
bool haveChecker(const QString& program);

struct ToolResult {
    int exitCode = -1;       // -1 when the program could not be started or timed out
    QByteArray out;
    QByteArray err;
};
// Runs a program with an argument list (no shell) and waits for it; vars
// are added to the environment it inherits.
ToolResult runTool(const QString& program, const QStringList& args,
                   const QByteArray& input = {}, int timeoutMs = 120000,
                   const QString& workDir = {}, const QProcessEnvironment& vars = {});

QByteArray readFile(const QString& path);
// The ids of this process's children that run the program (its real file).
QList<qint64> childrenRunning(const QString& program);
bool writeFile(const QString& path, const QByteArray& bytes);

// A scratch folder removed with the object.
class ScratchDir {
public:
    ScratchDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
private:
    QTemporaryDir m_dir;
};

// A private, writable copy of a staged file (stage/<relative>) in dir: a
// test opens the copy, as opening a package writes beside it (its .bak).
QString stagedCopy(const QString& relative, const ScratchDir& dir);

} // namespace suite::test

// For a piece `make test` always installs or stages (an outside tool, the
// office, a staged file): without it the current test skips saying so, and
// under CI=true it fails, naming the piece.
#define SUITE_MISSING_PIECE(what)                                                \
    do {                                                                         \
        if (::suite::test::ciRun())                                              \
            GTEST_FAIL() << "missing in a CI run: " << (what);                   \
        GTEST_SKIP() << (what);                                                  \
    } while (0)

// Skips the current test when the build did not stage `relative` (a file
// below the stage, e.g. "db/bid.sdb"); fails in CI, naming it.
#define SUITE_REQUIRE_STAGED(relative)                                           \
    do {                                                                         \
        if (!QFileInfo(::suite::test::stageDir() + QLatin1Char('/') + QString(relative)).isFile()) \
            SUITE_MISSING_PIECE(QString(relative).toStdString() + " is not staged"); \
    } while (0)

// Skips the current test when an outside checker is missing (fails in CI).
#define SUITE_REQUIRE_TOOL(program)                                              \
    do {                                                                         \
        if (!::suite::test::haveTool(program))                                   \
            SUITE_MISSING_PIECE(std::string("outside tool not installed: ")      \
                                + QString(program).toStdString());               \
    } while (0)
