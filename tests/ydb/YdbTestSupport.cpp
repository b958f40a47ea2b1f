/*
 * Supplies the two sides that the .YDB tests compare: the export, run in process on a project
 * database, and the sqlite3 tool, started to read what a database holds. A failing sqlite3 is
 * recorded as a test failure, but the helper still returns what was printed, so its caller carries
 * on.
 */
#include "YdbTestSupport.h"

#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "cost/interchange/YdbExport.h"
#include "platform/Prompter.h"

#include <QDir>

#include <gtest/gtest.h>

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
    // Has to be set before runFile, which is given the target alone.
    run.templateFile = templateFile();
    run.runFile(file);
    return prompts.messages();
}

} // namespace ydbtest
