// The store's tables and its three routines, checked with sqlite3.

#include "CreditSupport.h"

#include "boq/pricedbill/TDM.h"

#include <QProcess>

using namespace credittest;
using credit::CountLocalDbRows;
using credit::ExecLocalDbSql;
using credit::OpenLocalDb;

namespace {

const QString CXK = QStringLiteral("CXK");

TEST_F(CreditTest, CreatesTheSixTablesOnce)
{
    boq::TDM dm;
    ASSERT_EQ(OpenLocalDb(dm, CXK, db), 0);
    QStringList expected;
    // sqlite3's .schema prints each statement with a closing semicolon, so one is added to compare
    // the text exactly.
    for (const QString& table : credit::cxkTableNames())
        expected << credit::cxkCreateStatement(table) + QLatin1Char(';');
    // SQLite creates this table itself along with the first AUTOINCREMENT table, so it comes
    // second in the listing.
    expected.insert(1, QStringLiteral("CREATE TABLE sqlite_sequence(name,seq);"));
    EXPECT_EQ(sql(QStringLiteral(".schema")), expected);
    // Index 2 is the second credit table, since the line inserted above moved it on by one. The
    // double blank is part of the expected text.
    EXPECT_TRUE(expected[2].contains(QStringLiteral("MLID string(64),  UGUID string(64)")));
    // This row is the marker: if the second open created the tables again, it would be gone.
    ExecLocalDbSql(dm, CXK, QStringLiteral("insert into CXK_ZZXX(LB, ZZMC, UGUID) values(?, ?, ?)"),
                   {QStringLiteral("0"), QStringLiteral("kept"), QStringLiteral("u")});
    ASSERT_EQ(OpenLocalDb(dm, CXK, db), 0);
    EXPECT_EQ(sql(QStringLiteral("select ZZMC from CXK_ZZXX")), QStringList{QStringLiteral("kept")});
}

TEST_F(CreditTest, AStoreWithoutTheScopeKeyStartsAgain)
{
    // An older layout whose CXK_ZZXX lacks scope columns such as MLID and UGUID. Opening must
    // replace it, and the attachments in CXK_FJ go with it.
    sql(QStringLiteral("CREATE TABLE CXK_ZZXX(ID integer PRIMARY KEY, LB string(32), ZZMC string(500));"
                       "INSERT INTO CXK_ZZXX(LB, ZZMC) VALUES('0', 'old');"
                       "CREATE TABLE CXK_FJ(ID integer PRIMARY KEY, XZTP blob);"
                       "INSERT INTO CXK_FJ(XZTP) VALUES(x'00');"));
    boq::TDM dm;
    ASSERT_EQ(OpenLocalDb(dm, CXK, db), 0);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from CXK_ZZXX")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(sql(QStringLiteral("select count(*) from CXK_FJ")), QStringList{QStringLiteral("0")});
    // sqlite_master keeps the statement without a semicolon, so none is added here.
    EXPECT_EQ(sql(QStringLiteral("select sql from sqlite_master where name = 'CXK_ZZXX'")),
              QStringList{credit::cxkCreateStatement(QStringLiteral("CXK_ZZXX"))});
}

TEST_F(CreditTest, ALockedStoreLosesNothing)
{
    {
        // The inner block ends this connection before another process asks for the exclusive lock.
        boq::TDM dm;
        ASSERT_EQ(OpenLocalDb(dm, CXK, db), 0);
        ExecLocalDbSql(dm, CXK, QStringLiteral("insert into CXK_ZZXX(ZZMC, XZBZ) values(?, 1)"), {QStringLiteral("ticked")});
        ExecLocalDbSql(dm, CXK, QStringLiteral("insert into CXK_FJ(FJID, SFXZ, XZTP) values('p', 1, x'89504e47')"));
    }
    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), {db});
    ASSERT_TRUE(holder.waitForStarted());
    // The SELECT runs after BEGIN EXCLUSIVE, so seeing its output proves that the lock is held.
    // The transaction stays open as long as the process waits for more input.
    holder.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    // Also ends when the process dies, so a failed start of the lock cannot hang the test.
    while (!holder.readAllStandardOutput().contains("locked") && holder.state() == QProcess::Running)
        holder.waitForReadyRead(1000);

    boq::TDM dm;
    // A locked store gives 1 and one message and leaves the connection closed. It must not be
    // taken for an old layout, which would be emptied.
    EXPECT_EQ(OpenLocalDb(dm, CXK, db), 1);
    ASSERT_EQ(prompter->shown().size(), 1u);
    EXPECT_EQ(prompter->shown().front().caption, QStringLiteral("提示"));
    EXPECT_FALSE(dm.conGGDB.isOpen());
    // End of input makes sqlite3 exit, which releases the lock; sql() could not read the file
    // before that.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(suite::test::kPatienceMs));

    EXPECT_EQ(sql(QStringLiteral("select ZZMC, XZBZ from CXK_ZZXX")), QStringList{QStringLiteral("ticked|1")});
    EXPECT_EQ(sql(QStringLiteral("select FJID, hex(XZTP) from CXK_FJ")), QStringList{QStringLiteral("p|89504E47")});
}

TEST_F(CreditTest, StoreNameEmptyStatementAndClosedConnection)
{
    boq::TDM dm;
    const QString count = QStringLiteral("select * from CXK_JBXX");
    // The store name is compared with its case, so "cxk" is refused with -1 and nothing is opened.
    EXPECT_EQ(OpenLocalDb(dm, QStringLiteral("cxk"), db), -1);
    EXPECT_FALSE(dm.conGGDB.isOpen());
    EXPECT_EQ(ExecLocalDbSql(dm, CXK, QStringLiteral("delete from CXK_JBXX")), -1);   // closed
    // Counting gives 0 where executing gives -1, so a caller cannot tell a closed store from an
    // empty one by the count.
    EXPECT_EQ(CountLocalDbRows(dm, CXK, count), 0);
    ASSERT_EQ(OpenLocalDb(dm, CXK, db), 0);
    // A refused name must leave the connection that is already open alone.
    EXPECT_EQ(OpenLocalDb(dm, QStringLiteral("OTHER"), db), -1);
    EXPECT_TRUE(dm.conGGDB.isOpen());
    EXPECT_EQ(ExecLocalDbSql(dm, QStringLiteral("OTHER"), QStringLiteral("delete from CXK_JBXX")), -1);
    // A statement of blanks counts as empty and is refused without reaching SQLite.
    EXPECT_EQ(ExecLocalDbSql(dm, CXK, QStringLiteral("  ")), -1);
    EXPECT_EQ(CountLocalDbRows(dm, QStringLiteral("OTHER"), count), 0);
    EXPECT_EQ(CountLocalDbRows(dm, CXK, QString()), 0);
    // On success the result is the number of rows changed, here 1.
    EXPECT_EQ(ExecLocalDbSql(dm, CXK, QStringLiteral("insert into CXK_JBXX(LB) values(?)"), {QStringLiteral("0")}), 1);
    EXPECT_EQ(CountLocalDbRows(dm, CXK, count), 1);
    EXPECT_EQ(CountLocalDbRows(dm, CXK, count + QStringLiteral(" where LB = ?"), {QStringLiteral("9")}), 0);
    // Counting must not leave its query active on the shared TDM.
    EXPECT_FALSE(dm.qry_ggdb1.isActive());
    // A statement SQLite rejects throws; -1 is the answer for a wrong name, a blank statement or a
    // closed store.
    EXPECT_THROW(ExecLocalDbSql(dm, CXK, QStringLiteral("delete from NOWHERE")), sqlite::SqliteError);
}

} // namespace
