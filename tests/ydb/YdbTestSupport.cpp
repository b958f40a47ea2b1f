#include "YdbTestSupport.h"

#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "cost/interchange/YdbExport.h"
#include "platform/Prompter.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sched.h>

namespace ydbtest {

using suite::test::runTool;

QString templateFile()
{
    return QDir(suite::test::fixturesDir()).absoluteFilePath(QStringLiteral("../../resources/db/mbydb.YDB"));
}

QList<QStringList> sqliteRows(const QString& db, const QString& sql)
{
    const auto r = runTool(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return parseCsv(r.out);
}

QString stagingDump(const QString& db)
{
    const auto r = runTool(QStringLiteral("sqlite3"), {db, QStringLiteral(".dump Y_%")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

QStringList exportProject(const QString& db, const QString& file)
{
    sqlite::Connection c(db);
    platform::ScriptedPrompter prompts;
    common::ProgressState progress;
    cost::interchange::YdbExport run(c, prompts, progress);
    run.templateFile = templateFile();
    run.runFile(file);
    return prompts.messages();
}

void onCpus(int cpus, const std::function<void()>& f)
{
    cpu_set_t all, few;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&few);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < cpus; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &few);
            ++n;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof few, &few), 0);
    f();
    EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

} // namespace ydbtest
