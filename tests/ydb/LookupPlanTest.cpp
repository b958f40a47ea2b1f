// Every statement the YDB merge rules run once per row finds its rows by an
// index (the mapping table, a few rows, and a view's own result may be
// scanned), and the staging reads the large tables window by window and
// writes the norm rows' parent marks with them.

#include "YdbTestSupport.h"

#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/InterfaceMerge.h"
#include "common/sqlite/ProjectSchema.h"
#include "common/sqlite/Transaction.h"
#include "cost/interchange/YdbImport.h"
#include "platform/access/AccessFile.h"
#include "platform/access/AccessFileWriter.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ydbtest;
using suite::test::ScratchDir;

namespace {

// A writable copy of the interface-file template in dir, to be filled.
QString templateCopy(ScratchDir& dir, const char* name)
{
    const QString file = dir.file(QString::fromLatin1(name));
    QFile::copy(templateFile(), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

// A copy of the template in dir with rows written into one of its tables.
using Rows = std::vector<QList<platform::access::AccessValue>>;
testing::AssertionResult filledCopy(ScratchDir& dir, const char* name, const QString& table,
                                    const QStringList& columns, const Rows& rows, QString* file)
{
    *file = templateCopy(dir, name);
    platform::access::AccessFileWriter w;
    if (!w.open(*file))
        return testing::AssertionFailure() << qPrintable(w.errorString());
    const int ins = w.prepareInsert(table, columns);
    for (const auto& r : rows)
        if (!w.insertRow(ins, r))
            return testing::AssertionFailure() << qPrintable(w.errorString());
    if (!w.commit())
        return testing::AssertionFailure() << qPrintable(w.errorString());
    return testing::AssertionSuccess();
}

} // namespace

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
    QStringList lookups;
    for (const QString& sql : cost::interchange::YdbMergePolicy::perRowStatements())
        if (!sql.startsWith(QLatin1String("insert"), Qt::CaseInsensitive))   // a row added finds nothing
            lookups << sql;
    importtest::expectIndexedLookups(dbPath, lookups, allowedScans);
}

// The staging of a bill with keys 1, 5000, 12001 and a NULL key: three
// windows from 1, the rows in key order, the NULL key left out, the counter
// running across the windows to the table's row count; on one processor
// (the rows read on the staging's own thread) as on many.
TEST(YdbStaging, TheBillIsStagedWindowByWindowWithoutNullKeys)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    QString file;
    {
        const platform::access::AccessValue none;
        ASSERT_TRUE(filledCopy(dir, "keys.YDB", QStringLiteral("FBFXQD"),
                               {QStringLiteral("ZMID"), QStringLiteral("ZYID"), QStringLiteral("XMMC"), QStringLiteral("XMTZ")},
                               {{12001, 1, QStringLiteral("末"), none}, {none, 1, QStringLiteral("无键"), none},
                                {1, 1, QStringLiteral("首"), none}, {5000, 1, QStringLiteral("中"), none}},
                               &file));
    }
    for (const int cpus : {1, suite::test::kAllCpus}) {
        SCOPED_TRACE(cpus == 1 ? "one processor" : "every processor");
        const QString dbPath = dir.file(QStringLiteral("p%1.sdb").arg(cpus));
        dbfixture::ProjectFixture::create(dbPath);
        QStringList windows;
        common::ProgressState progress;
        suite::test::onCpus(cpus, [&] {
            sqlite::Connection db(dbPath);
            platform::access::AccessFile f;
            ASSERT_TRUE(f.open(file));
            cost::interchange::YdbStaging staging(db, f, progress);
            staging.window = [&](const QString& table, qint64 start) {
                if (table == QLatin1String("FBFXQD"))
                    windows << QString::number(start);
            };
            staging.stageTables();
        });
        EXPECT_EQ(windows, (QStringList{"1", "5001", "10001"}));
        EXPECT_EQ(lines(sqliteRows(dbPath, QStringLiteral("select ZMID,XMMC,XMTZ='',BJBZ,length(GUID) from Y_FBFXQD order by rowid"))),
                  (QStringList{"1|首|1|0|32", "5000|中|1|0|32", "12001|末|1|0|32"}));
        EXPECT_EQ(progress.bar1.position, 12);
        EXPECT_EQ(progress.pane1, QStringLiteral("项目特征:"));
    }
}

// The parent marks the staging writes with the bill rows are the ones the
// merge's first bill pass works out: in the order of unit (NULL first), the
// number XH (NULL first; a text by its leading number, then as text) and the
// key, the trails running on across units. The keys are out of that order on
// purpose.
TEST(YdbStaging, NormRowsGoInMarkedWithTheItemAboveThem)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    QString file;
    using platform::access::AccessValue;
    {
        const auto xh = [](const char* text) { return AccessValue(QString::fromLatin1(text)); };
        const Rows rows = {
            {10, 1, xh("2"), 2},  {5, 1, xh("3"), 3},  {11, 1, xh("3"), 3},  {7, 1, AccessValue(), 2},
            {8, 1, AccessValue(), 3}, {20, 1, xh("4"), 4}, {21, 1, xh("5"), 5}, {22, 1, xh("6"), 3},
            {23, 1, xh("7"), 1},  {24, 1, xh("8"), 3},  {25, 1, xh("9"), 2},  {40, 2, xh("1"), 3},
            {30, AccessValue(), xh("1"), 2},          {31, AccessValue(), xh("2"), 3},
            // "9" before "010" and "10", which come as texts, then "10a".
            {50, 3, xh("10"), 2}, {51, 3, xh("9"), 3}, {52, 3, xh("010"), 3}, {53, 3, xh("10a"), 3}};
        ASSERT_TRUE(filledCopy(dir, "marks.YDB", QStringLiteral("FBFXQD"),
                               {QStringLiteral("ZMID"), QStringLiteral("ZYID"), QStringLiteral("XH"), QStringLiteral("SJLB")},
                               rows, &file));
    }
    const QStringList expected = {"5|10", "7|",  "8|7",   "10|", "11|10", "20|",   "21|20", "22|",   "23|",
                                  "24|",  "25|", "30|",   "31|30", "40|25", "50|", "51|25", "52|25", "53|50"};
    for (const bool staged : {true, false}) {
        SCOPED_TRACE(staged ? "marked by the staging" : "marked by the merge");
        const QString dbPath = dir.file(staged ? QStringLiteral("staged.sdb") : QStringLiteral("merged.sdb"));
        dbfixture::ProjectFixture::create(dbPath);
        {
            sqlite::Connection db(dbPath);
            platform::access::AccessFile f;
            ASSERT_TRUE(f.open(file));
            common::ProgressState progress;
            cost::interchange::YdbStaging staging(db, f, progress);
            staging.parentMarks = staged;
            staging.stageTables();
            if (!staged) {
                sqlite::merge::MergeProgress mergeProgress;
                cost::interchange::YdbMergePolicy policy;
                sqlite::merge::InterfaceMerge(db, mergeProgress, policy).billRows();
            }
        }
        EXPECT_EQ(lines(sqliteRows(dbPath, QStringLiteral("select ZMID,ifnull(BZ3,'') from Y_FBFXQD order by ZMID"))),
                  expected);
    }
}

// With processors to spare, the contents are staged on a thread into a
// scratch database and copied in whole: the same rows as staged in place
// (NULLs, texts, numbers, yes/no, keys across windows, a NULL key left out),
// new GUIDs, the table's indexes whole. A scratch the thread cannot write
// is an error of the staging, and the transaction's rollback leaves the
// contents staged before.
TEST(YdbStaging, TheContentsStagedAsideAreTheRowsStagedInPlace)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    QString file;
    using platform::access::AccessValue;
    {
        Rows rows;
        for (int key : {12001, 3, 5000, 1, 7777})
            rows.push_back({key, key % 7, QStringLiteral("C%1").arg(key), QStringLiteral("材料%1").arg(key), key * 0.125,
                            key % 2 == 0});
        rows.push_back({AccessValue(), 1, QStringLiteral("无键"), AccessValue(), AccessValue(), false});
        rows.push_back({9, AccessValue(), QString(), AccessValue(), 0.0, AccessValue()});
        ASSERT_TRUE(filledCopy(dir, "contents.YDB", QStringLiteral("HLB"),
                               {QStringLiteral("HLID"), QStringLiteral("ZMID"), QStringLiteral("CJBH"),
                                QStringLiteral("CJMC"), QStringLiteral("HL"), QStringLiteral("SPLB")},
                               rows, &file));
    }
    const QString rows = QStringLiteral("select HLID,ZMID,CJBH,CJMC,HL,SPLB,typeof(HL),length(GUID) from Y_HLB order by HLID");
    const QString indexes = QStringLiteral("select name,sql from sqlite_master where tbl_name='Y_HLB' order by name");
    QList<QStringList> inPlace, inPlaceIndexes;
    for (const bool aside : {false, true}) {
        SCOPED_TRACE(aside ? "staged aside" : "staged in place");
        const QString dbPath = dir.file(aside ? QStringLiteral("aside.sdb") : QStringLiteral("in-place.sdb"));
        dbfixture::ProjectFixture::create(dbPath);
        suite::test::onCpus(aside ? suite::test::kAllCpus : 1, [&] {
            sqlite::Connection db(dbPath);
            platform::access::AccessFile f;
            ASSERT_TRUE(f.open(file));
            common::ProgressState progress;
            cost::interchange::YdbStaging staging(db, f, progress);
            if (aside) {
                // An empty file, as the import makes it.
                const QString scratch = dir.file(QStringLiteral("scratch.sdb"));
                suite::test::writeFile(scratch, QByteArray());
                db.execute(QStringLiteral("ATTACH '%1' AS scratch").arg(scratch));
                staging.scratchSchema = QStringLiteral("scratch");
                staging.scratchPath = scratch;
            }
            staging.stageTables();
            EXPECT_EQ(progress.bar1.position, 12);
        });
        if (!aside) {
            inPlace = sqliteRows(dbPath, rows);
            inPlaceIndexes = sqliteRows(dbPath, indexes);
            ASSERT_EQ(inPlace.size(), 6);
            EXPECT_EQ(inPlace.front().join(QLatin1Char('|')), QStringLiteral("1|1|C1|材料1|0.125|0|real|32"));
            EXPECT_EQ(inPlace[1].join(QLatin1Char('|')), QStringLiteral("3|3|C3|材料3|0.375|0|real|32"));
            EXPECT_EQ(inPlace[2].join(QLatin1Char('|')), QStringLiteral("9||||0.0|0|real|32"));
            continue;
        }
        EXPECT_EQ(sqliteRows(dbPath, rows), inPlace);
        EXPECT_EQ(sqliteRows(dbPath, indexes), inPlaceIndexes);
        EXPECT_EQ(sqliteRows(dbPath, QStringLiteral("pragma integrity_check")), (QList<QStringList>{{"ok"}}));
        EXPECT_EQ(sqliteRows(dbPath, QStringLiteral("select count(distinct GUID) from Y_HLB")),
                  (QList<QStringList>{{"6"}}));
    }

    // A scratch that cannot be written: the staging fails, the rollback
    // keeps what was staged before.
    const QString dbPath = dir.file(QStringLiteral("aside.sdb"));
    const QList<QStringList> before = sqliteRows(dbPath, rows);
    suite::test::onCpus(suite::test::kAllCpus, [&] {
        sqlite::Connection db(dbPath);
        platform::access::AccessFile f;
        ASSERT_TRUE(f.open(file));
        common::ProgressState progress;
        const QString scratch = dir.file(QStringLiteral("scratch-folder"));
        ASSERT_TRUE(QDir().mkpath(scratch));
        db.execute(QStringLiteral("ATTACH ':memory:' AS scratch"));
        sqlite::Transaction tx(db);
        cost::interchange::YdbStaging staging(db, f, progress);
        staging.scratchSchema = QStringLiteral("scratch");
        staging.scratchPath = scratch;
        EXPECT_THROW(staging.stageTables(), std::exception);
        tx.rollback();
    });
    EXPECT_EQ(sqliteRows(dbPath, rows), before);
}
