// Every statement the YDB merge rules run once per row finds its rows by an
// index (the mapping table, a few rows, and a view's own result may be
// scanned), and the staging reads the large tables window by window.

#include "YdbTestSupport.h"

#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/ProjectSchema.h"
#include "cost/interchange/YdbImport.h"
#include "platform/access/AccessFile.h"
#include "platform/access/AccessFileWriter.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ydbtest;
using suite::test::ScratchDir;

TEST(YdbMerge, PerRowLookupsUseAnIndex)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString dbPath = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(dbPath);
    {
        sqlite::Connection db(dbPath);
        sqlite::ensureLookupIndexes(db);
    }
    const QStringList allowedScans = {QStringLiteral("B"),      QStringLiteral("ML"),      QStringLiteral("MLDY"),
                                      QStringLiteral("ZYFYB"),  QStringLiteral("ZYFYMXB"), QStringLiteral("CJHZB"),
                                      QStringLiteral("QTXMQD"), QStringLiteral("XMXX"),    QStringLiteral("ZYXX")};
    for (const QString& sql : cost::interchange::YdbMergePolicy::perRowStatements()) {
        if (sql.startsWith(QLatin1String("insert"), Qt::CaseInsensitive))
            continue;   // a row added finds nothing
        SCOPED_TRACE(sql.toStdString());
        const QString plan = sqliteValue(dbPath, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH"))) << plan.toStdString();
        const QRegularExpression scan(QStringLiteral("SCAN (\\S+)"));
        for (auto it = scan.globalMatch(plan); it.hasNext();) {
            const QString table = it.next().captured(1);
            EXPECT_TRUE(allowedScans.contains(table)) << "scans " << table.toStdString() << "\n" << plan.toStdString();
        }
    }
}

// The staging of a bill with keys 1, 5000, 12001 and a NULL key: three
// windows from 1, the rows in key order, the NULL key left out, the counter
// running across the windows to the table's row count.
TEST(YdbStaging, TheBillIsStagedWindowByWindowWithoutNullKeys)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString file = dir.file(QStringLiteral("keys.YDB"));
    QFile::copy(templateFile(), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    {
        platform::access::AccessFileWriter w;
        ASSERT_TRUE(w.open(file)) << qPrintable(w.errorString());
        const int ins = w.prepareInsert(QStringLiteral("FBFXQD"), {QStringLiteral("ZMID"), QStringLiteral("ZYID"),
                                                                   QStringLiteral("XMMC"), QStringLiteral("XMTZ")});
        for (const auto& [key, name] : std::vector<std::pair<platform::access::AccessValue, QString>>{
                 {12001, QStringLiteral("末")}, {platform::access::AccessValue(), QStringLiteral("无键")},
                 {1, QStringLiteral("首")}, {5000, QStringLiteral("中")}})
            ASSERT_TRUE(w.insertRow(ins, {key, 1, name, platform::access::AccessValue()}));
        ASSERT_TRUE(w.commit());
    }
    const QString dbPath = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(dbPath);
    QStringList windows;
    common::ProgressState progress;
    {
        sqlite::Connection db(dbPath);
        platform::access::AccessFile f;
        ASSERT_TRUE(f.open(file));
        cost::interchange::YdbStaging staging(db, f, progress);
        staging.window = [&](const QString& table, qint64 start) {
            if (table == QLatin1String("FBFXQD"))
                windows << QString::number(start);
        };
        staging.stageTables();
    }
    EXPECT_EQ(windows, (QStringList{"1", "5001", "10001"}));
    EXPECT_EQ(lines(sqliteRows(dbPath, QStringLiteral("select ZMID,XMMC,XMTZ='',BJBZ,length(GUID) from Y_FBFXQD order by rowid"))),
              (QStringList{"1|首|1|0|32", "5000|中|1|0|32", "12001|末|1|0|32"}));
    EXPECT_EQ(progress.bar1.position, 12);
    EXPECT_EQ(progress.pane1, QStringLiteral("项目特征:"));
}
