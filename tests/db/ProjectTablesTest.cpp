// The two names of the project tables address the same rows, whole-row
// copies keep column order, and the fixture project is consistent.

#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace suite::test;
using dbfixture::ProjectFixture;

namespace {

// Writes project rows through Connection and reads them back, under either table name or, for
// whole rows, with the sqlite3 program. SetUp gives each test its own file holding the bare
// template; two tests close that connection and let ProjectFixture::create rebuild the file at the
// same path with a filled project. sqliteQuery runs in another process, so it sees committed rows
// only. A failed call still returns what was printed, and the exit code check keeps two failed
// queries from passing as equal.
QString sqliteQuery(const QString& db, const QString& sql)
{
    const ToolResult r = runTool(QStringLiteral("sqlite3"), {db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QString::fromUtf8(r.out).trimmed();
}

} // namespace

// googletest builds a new object for each test, so no rows carry over from one test to the next.
// createTemplate has closed its own connection by the time db opens the file.
class ProjectTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file(QStringLiteral("project.sdb"));
        ProjectFixture::createTemplate(path);
        db.open(path);
    }
    ScratchDir dir;
    QString path;
    // Declared after dir, so it is destroyed first and the connection is gone before the directory
    // object.
    sqlite::Connection db;
};

// SQLite writes to a view only through INSTEAD OF triggers. Two rows per table put the insert,
// update and delete triggers to work, and each result is read under the other name.
TEST_F(ProjectTables, RowWrittenThroughOneNameIsReadThroughTheOther)
{
    struct Case {
        const char* table;
        const char* key;
        const char* column;
    };
    // Each case gives a table, its key and one text column to write. BDXX_BCB is absent because
    // the test needs an unprefixed view.
    const Case cases[] = {
        {"BDXX", "ID", "BDMC"},       {"XMXX", "XMID", "XMMC"},   {"ZYXX", "ZYID", "ZYMC"},
        {"ZYFYB", "ID", "FYMC"},      {"ZYFYMXB", "ID", "MC"},    {"FBFXQD", "ZMID", "XMMC"},
        {"HLB", "HLID", "CJMC"},      {"MXB", "ID", "CJMC"},      {"CJHZB", "ID", "CJMC"},
        {"QTXMQD", "ID", "XMMC"},     {"QTXX", "ID", "WJMC"},     {"XMTZB", "ID", "TZMC"},
    };
    for (const Case& c : cases) {
        const QString plain = QString::fromLatin1(c.table);
        const QString working = QStringLiteral("ZT_") + plain;
        const QString key = QString::fromLatin1(c.key);
        const QString col = QString::fromLatin1(c.column);
        SCOPED_TRACE(c.table);

        // Unprefixed -> ZT_: insert without a key, the key is given by the working table.
        db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(plain, col), {QString::fromUtf8("甲")});
        // The key is looked up by the value just written; the table was empty before, so one row
        // matches. last_insert_rowid would not serve, since SQLite restores its old value when a
        // trigger ends.
        const qint64 k1 = db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(key, working, col),
                                    {QString::fromUtf8("甲")}).toLongLong();
        EXPECT_GT(k1, 0);

        // ZT_ -> unprefixed.
        db.execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(working, key, col),
                   {k1 + 10, QString::fromUtf8("乙")});
        // The gap of 10 keeps the keys apart: with k1 = 1 the second row gets 11, and the view
        // must show it under 11.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(col, plain, key), {k1 + 10}).toString(),
                  QString::fromUtf8("乙"));

        // Updates and deletes through the view reach exactly the addressed row.
        EXPECT_EQ(db.execute(QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?").arg(plain, col, key),
                             {QString::fromUtf8("丙"), k1}),
                  1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(col, working, key), {k1}).toString(),
                  QString::fromUtf8("丙"));
        // The second row must still hold its own value; a trigger that ignored the key would have
        // overwritten both.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(col, working, key), {k1 + 10}).toString(),
                  QString::fromUtf8("乙"));
        db.execute(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(plain, key), {k1});
        // Two rows less the one deleted through the view leaves 1, so the delete stopped at k1.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(working)).toInt(), 1);
        db.execute(QStringLiteral("DELETE FROM %1").arg(working));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(plain)).toInt(), 0);
    }
}

// An import stages whole rows and copies them in with "SELECT *"; through
// the view the copy lands column for column, keys included.
TEST_F(ProjectTables, WholeRowCopiesKeepColumnOrderThroughTheView)
{
    // The given values all differ, so a column that landed one place off would show in the printed
    // row.
    db.execute("INSERT INTO Y_FBFXQD (ZMID,ZYID,XH,SJLB,XMBM,XMMC,GCSL,HJ,BZ3,SXH,FGUID,ZGXJ) "
               "VALUES (7,3,1,2,'010101001001','平整场地',12.5,88.25,'x',4,'F',99.5)");
    db.executeScript(QStringLiteral("INSERT INTO FBFXQD SELECT * FROM Y_FBFXQD"));
    EXPECT_EQ(sqliteQuery(path, "SELECT * FROM ZT_FBFXQD"), sqliteQuery(path, "SELECT * FROM Y_FBFXQD"));
    db.executeScript(QStringLiteral("INSERT INTO M_FBFXQD SELECT * FROM FBFXQD"));
    // Compared with the staging row and not with ZT_FBFXQD, so this covers both hops: Y_ into the
    // view, then the view into M_.
    EXPECT_EQ(sqliteQuery(path, "SELECT * FROM M_FBFXQD"), sqliteQuery(path, "SELECT * FROM Y_FBFXQD"));
}

TEST_F(ProjectTables, RollbackUndoesWritesThroughTheViews)
{
    try {
        // Lives inside the try block so that unwinding destroys it before the handler runs. With
        // commit() not reached, the test expects that to roll back.
        sqlite::Transaction tx(db);
        db.execute("INSERT INTO XMXX (XMID,XMMC) VALUES (1,'a')");
        db.execute("INSERT INTO XMXX (XMID,XMMC) VALUES (1,'b')");  // same key: fails
        tx.commit();
        FAIL() << "duplicate key accepted";
    } catch (const sqlite::SqliteError& e) {
        // Makes sure the duplicate key was what failed, and not some other SQL error.
        EXPECT_TRUE(e.message().contains(QLatin1String("UNIQUE"))) << e.what();
    }
    // 0 and not 1: the first insert was valid by itself and must be undone along with the second.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM ZT_XMXX").toInt(), 0);
}

TEST_F(ProjectTables, FixtureProjectIsConsistent)
{
    // create() deletes the file and builds a new one, so a connection left open would stay on the
    // old file or block its removal, depending on the platform.
    db.close();
    ProjectFixture::create(path);
    db.open(path);

    EXPECT_EQ(db.scalar("SELECT count(*) FROM ZT_BDXX").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT id FROM ZT_BDXX WHERE ROWID=1").toInt(), ProjectFixture::kSectionId);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM XMXX").toInt(), 2);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM ZYXX").toInt(), 3);
    for (int sjlb = 1; sjlb <= 5; ++sjlb)
        EXPECT_GT(db.scalar("SELECT count(*) FROM FBFXQD WHERE SJLB=?", {sjlb}).toInt(), 0) << sjlb;
    // Every norm row names its item by BZ3 and FGUID; every content line its item by ZMID and FGUID.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM FBFXQD n JOIN FBFXQD p ON p.ZMID = CAST(n.BZ3 AS INTEGER) "
                        "AND p.GUID = n.FGUID AND p.SJLB = n.SJLB - 1 WHERE n.SJLB IN (3,5)").toInt(),
              db.scalar("SELECT count(*) FROM FBFXQD WHERE SJLB IN (3,5)").toInt());
    // A join drops rows without a partner, so equal counts mean each line found its item. With
    // three units of three items and three contents each, both sides are 27.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM HLB h JOIN FBFXQD f ON f.ZMID=h.ZMID AND f.GUID=h.FGUID").toInt(),
              db.scalar("SELECT count(*) FROM HLB").toInt());
    EXPECT_GT(db.scalar("SELECT count(*) FROM MXB m JOIN HLB h ON h.HLID=m.HLID").toInt(), 0);
    // Counting distinct ZYID asks that each of the three unit projects has the kind. Kind 51 is
    // there only because computeTotals adds it.
    for (int fylb : {21, 31, 321, 322, 331, 332, 333, 34, 41, 51})
        EXPECT_EQ(db.scalar("SELECT count(DISTINCT ZYID) FROM ZYFYMXB WHERE FYLB=?", {fylb}).toInt(), 3) << fylb;
    for (int bz1 : {1, 2, 3})
        EXPECT_GT(db.scalar("SELECT count(*) FROM CJHZB WHERE BZ1=?", {bz1}).toInt(), 0) << bz1;
    EXPECT_EQ(db.scalar("SELECT count(*) FROM QTXMQD").toInt(), 21);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM ZYFYMXB WHERE BJBZ=0").toInt(), 3);

    // Totals: fee summary rows pair with the unit project's totals, the
    // single projects and the section add up.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM ZYXX z JOIN ZYFYB f ON f.ZYID=z.ZYID AND f.BZ='FBFX' "
                        "WHERE abs(f.JE - z.FBFXQD) < 0.005 AND z.FBFXQD > 0").toInt(), 3);
    // The tolerance of half a hundredth absorbs binary rounding, since both sides hold amounts
    // kept to two decimals.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM ZYXX z JOIN ZYFYB f ON f.ZYID=z.ZYID AND f.BZ='GCZJ' "
                        "WHERE abs(f.JE - z.ZYZJ) < 0.005").toInt(), 3);
    EXPECT_NEAR(db.scalar("SELECT XMZJ FROM BDXX").toDouble(), db.scalar("SELECT sum(ZYZJ) FROM ZYXX").toDouble(), 0.005);
    EXPECT_NEAR(db.scalar("SELECT sum(XMZJ) FROM GCXMBJHZB").toDouble(), db.scalar("SELECT XMZJ FROM BDXX").toDouble(), 0.005);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM DXGCBJHZB WHERE LB=1").toInt(), 3);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM DXGCBJHZB WHERE LB=2").toInt(), 2);

    // The tender snapshot is a copy of the working rows.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM (SELECT * FROM M_FBFXQD EXCEPT SELECT * FROM ZT_FBFXQD)").toInt(), 0);
    // EXCEPT finds only snapshot rows that differ from the working ones; the equal count rules out
    // working rows that the snapshot lacks.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM M_FBFXQD").toInt(), db.scalar("SELECT count(*) FROM ZT_FBFXQD").toInt());
}

TEST_F(ProjectTables, FixtureAndTemplatePassIntegrityCheck)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    EXPECT_EQ(sqliteQuery(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    db.close();
    ProjectFixture::create(path);
    EXPECT_EQ(sqliteQuery(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    // foreign_key_check prints one row per violation, so empty output means none.
    EXPECT_EQ(sqliteQuery(path, "PRAGMA foreign_key_check"), QString());
}
