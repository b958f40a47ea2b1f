// A project database of the first template (XH of the code tables INTEGER)
// brought up to date: the template's layout, every row and value kept, the
// codes as text from then on; and the order of code columns.

#include "common/sqlite/Connection.h"
#include "common/sqlite/ProjectSchema.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace suite::test;

namespace {

QString cli(const QString& db, const QString& sql, bool csv = true)
{
    QStringList args;
    if (csv)
        args << QStringLiteral("-csv");
    const ToolResult r = runTool(QStringLiteral("sqlite3"), args << db << sql);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QString::fromUtf8(r.out);
}

// Every row of every table of the four families, as sqlite3 prints them.
QString allRows(const QString& db)
{
    QString out;
    for (const QString& t : sqlite::projectCodeTables())
        out += t + QLatin1Char('\n') + cli(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t));
    return out;
}

QString layout(const QString& db)
{
    return cli(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
}

} // namespace

TEST(ProjectSchema, FirstTemplateDatabaseIsBroughtUpToDate)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString old = dir.file(QStringLiteral("old.sdb"));
    dbfixture::ProjectFixture::createFirstTemplate(old);
    {
        sqlite::Connection db(old);
        dbfixture::ProjectFixture::fill(db);
        db.execute(QStringLiteral("INSERT INTO ZYXX (XMID,ZYID,XH,ZYMC) VALUES (1,9,'001','甲'),(1,10,'A-1','乙')"));
        db.execute(QStringLiteral("INSERT INTO CJHZB (ZYID,XH,BZ1,CJMC) VALUES (9,'04130141',1,'料'),(9,'1.10',3,'工')"));
        db.execute(QStringLiteral("INSERT INTO Y_ZYFYMXB (ZYID,XH,FYLB) VALUES (9,'011707001001',21)"));
    }
    // The INTEGER columns kept numbers: what the older databases hold.
    ASSERT_EQ(cli(old, QStringLiteral("SELECT typeof(XH), XH FROM ZT_ZYXX WHERE ZYID IN (9,10) ORDER BY ZYID")),
              QStringLiteral("integer,1\ntext,A-1\n"));
    const QString rowsBefore = allRows(old);
    const QString otherTablesBefore = cli(old, QStringLiteral(".dump ZT_HLB ZT_XMXX ZT_QTXMQD"), false);

    sqlite::Connection db(old);
    ASSERT_TRUE(sqlite::upgradeProjectDatabase(db));
    EXPECT_FALSE(sqlite::upgradeProjectDatabase(db));   // once only
    db.close();

    // The template's own layout: tables, indexes, views and their triggers.
    const QString fresh = dir.file(QStringLiteral("fresh.sdb"));
    dbfixture::ProjectFixture::createTemplate(fresh);
    EXPECT_EQ(layout(old), layout(fresh));
    EXPECT_EQ(cli(old, QStringLiteral("PRAGMA user_version")), QStringLiteral("2\n"));
    EXPECT_EQ(cli(old, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok\n"));

    // The same rows and values; the numbers now text with the digits kept.
    EXPECT_EQ(allRows(old), rowsBefore);
    EXPECT_EQ(cli(old, QStringLiteral(".dump ZT_HLB ZT_XMXX ZT_QTXMQD"), false), otherTablesBefore);
    EXPECT_EQ(cli(old, QStringLiteral("SELECT DISTINCT typeof(XH) FROM ZT_ZYFYB UNION SELECT typeof(XH) FROM ZT_CJHZB "
                                      "WHERE XH IS NOT NULL UNION SELECT typeof(XH) FROM Y_ZYFYMXB")),
              QStringLiteral("text\n"));
    EXPECT_EQ(cli(old, QStringLiteral("SELECT XH FROM ZT_CJHZB WHERE ZYID=9 ORDER BY BZ1")),
              QStringLiteral("4130141\n1.1\n"));

    // New codes keep their zeros, written through either name.
    sqlite::Connection again(old);
    again.execute(QStringLiteral("INSERT INTO ZYXX (XMID,ZYID,XH,ZYMC) VALUES (1,11,'007','丙')"));
    again.execute(QStringLiteral("UPDATE ZT_CJHZB SET XH='04130141' WHERE ZYID=9 AND BZ1=1"));
    EXPECT_EQ(cli(old, QStringLiteral("SELECT XH FROM ZT_ZYXX WHERE ZYID=11 UNION ALL "
                                      "SELECT XH FROM CJHZB WHERE ZYID=9 AND BZ1=1")),
              QStringLiteral("007\n04130141\n"));
}

TEST(ProjectSchema, CodesOrderByTheirNumberFirst)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::createTemplate(path);
    sqlite::Connection db(path);
    EXPECT_FALSE(sqlite::upgradeProjectDatabase(db));   // already current
    for (const char* xh : {"10", "2.1", "001", "2", "9", "2.1.1"})
        db.execute(QStringLiteral("INSERT INTO ZT_ZYFYB (ZYID,XH) VALUES (1,?)"), {QString::fromLatin1(xh)});
    QStringList order;
    auto st = db.prepare(QStringLiteral("SELECT XH FROM ZT_ZYFYB ORDER BY ") + sqlite::codeOrder(QStringLiteral("XH")));
    while (st.step())
        order << st.text(0);
    EXPECT_EQ(order, QString::fromLatin1("001 2 2.1 2.1.1 9 10").split(QLatin1Char(' ')));
}

// A database made before the tender snapshot's and the staging tables'
// lookup indexes existed gets them when it is opened; a current one is left
// alone.
TEST(ProjectSchema, MissingLookupIndexesAreCreated)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString db = dir.file(QStringLiteral("old.sdb"));
    dbfixture::ProjectFixture::createTemplate(db);
    const QString indexes = QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND (tbl_name LIKE 'M\\_%' ESCAPE '\\' OR tbl_name LIKE 'Y\\_%' ESCAPE '\\') ORDER BY name");
    const QString current = cli(db, indexes);
    {
        sqlite::Connection c(db);
        EXPECT_FALSE(sqlite::ensureLookupIndexes(c));
        c.execute(QStringLiteral("DROP INDEX Y_HLB_ZMID"));
        c.execute(QStringLiteral("DROP INDEX M_ZYFYB_ZYID"));
    }
    ASSERT_NE(cli(db, indexes), current);
    {
        sqlite::Connection c(db);
        EXPECT_TRUE(sqlite::ensureLookupIndexes(c));
        EXPECT_FALSE(sqlite::ensureLookupIndexes(c));
    }
    EXPECT_EQ(cli(db, indexes), current);
    EXPECT_TRUE(cli(db, QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM Y_HLB WHERE ZMID = 1"))
                    .contains(QStringLiteral("Y_HLB_ZMID")));

    // The working bill items' index on unit and kind only, as the first
    // template had it, is widened to the code; the tender's is added.
    {
        sqlite::Connection c(db);
        c.execute(QStringLiteral("DROP INDEX ZT_FBFXQD_ZYID"));
        c.execute(QStringLiteral("CREATE INDEX ZT_FBFXQD_ZYID ON ZT_FBFXQD(ZYID, SJLB)"));
        c.execute(QStringLiteral("DROP INDEX M_FBFXQD_ZYID"));
        EXPECT_TRUE(sqlite::ensureLookupIndexes(c));
        EXPECT_FALSE(sqlite::ensureLookupIndexes(c));
    }
    for (const char* table : {"ZT_FBFXQD", "M_FBFXQD"})
        EXPECT_TRUE(cli(db, QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM %1 WHERE ZYID=1 AND SJLB=2 AND XMBM='x'")
                                .arg(QLatin1String(table)))
                        .contains(QStringLiteral("(ZYID=? AND SJLB=? AND XMBM=?)")))
            << table;
}
