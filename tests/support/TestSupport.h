#pragma once
// Helpers every test may use: where the fixtures and the staged run-time
// tree are, a scratch folder per test, and running outside checkers.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace suite::test {

// tests/fixtures in the source tree.
QString fixturesDir();
QString fixturePath(const QString& relative);
// The staged run-time tree (programs, plugs/, html/, db/ ...).
QString stageDir();

// Whether a program is on PATH.
bool haveTool(const QString& program);

struct ToolResult {
    int exitCode = -1;       // -1 when the program could not be started or timed out
    QByteArray out;
    QByteArray err;
};
// Runs a program with an argument list (no shell) and waits for it.
ToolResult runTool(const QString& program, const QStringList& args,
                   const QByteArray& input = {}, int timeoutMs = 120000,
                   const QString& workDir = {});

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

} // namespace suite::test

// Skips the current test when an outside checker is missing.
#define SUITE_REQUIRE_TOOL(program)                                              \
    do {                                                                         \
        if (!::suite::test::haveTool(program))                                   \
            GTEST_SKIP() << "outside tool not installed: " << (program);         \
    } while (0)
