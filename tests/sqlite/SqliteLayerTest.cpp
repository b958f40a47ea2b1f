// The SQLite layer: values never become SQL text, units of work roll back,
// ATTACH takes its path as a value, and a backup of a live database is a
// faithful copy as the sqlite3 tool sees it.

#include "common/sqlite/CheckScript.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Query.h"
#include "common/sqlite/RowScan.h"
#include "common/sqlite/Transaction.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

using namespace suite::test;

namespace {

// Asks the sqlite3 tool in a process of its own, so the answer shows what the database file holds
// for others and not what the test's connection believes. A non-zero exit marks the test as failed
// but still returns the output. The tool ends its output with a newline, hence the trimmed() where
// callers compare with a fixed text.
QString sqliteCli(const QString& db, const QString& sql)
{
    const ToolResult r = runTool(QStringLiteral("sqlite3"), {db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QString::fromUtf8(r.out);
}

} // namespace

// Each test gets a new object and so a new database with two empty tables. The columns of t cover
// integer, text, real and blob values; keep holds nothing and serves as a witness, since SQL
// smuggled in through a value or a second statement would drop it.
class SqliteLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file(QStringLiteral("a.sdb"));
        // The file does not exist yet, and opening without a create mode throws for a missing
        // file.
        db.open(path, sqlite::Connection::OpenMode::ReadWriteCreate);
        db.executeScript("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, amount REAL, data BLOB);"
                         "CREATE TABLE keep (x)");
    }
    // Members are destroyed in reverse order, so the connection goes before the folder that holds
    // its file.
    ScratchDir dir;
    QString path;
    sqlite::Connection db;
};

TEST_F(SqliteLayer, BoundValuesRoundTripAndNeverRunAsSql)
{
    // The first value would end a quoted literal and drop keep if it were pasted into the SQL. The
    // fourth looks like format codes and parameters, and the last is a null string.
    const QString hostile[] = {
        QStringLiteral("x'); DROP TABLE keep; --"),
        QStringLiteral("a\"b;c'd"),
        QString::fromUtf8("单引号'；分号;"),
        QStringLiteral("%s %d ?1 :name"),
        QString(),
    };
    for (const QString& v : hostile) {
        // Emptied for each value, so the two inserts below make the expected count exactly 2.
        db.execute("DELETE FROM t");
        // Positional, named and through a query.
        db.execute("INSERT INTO t (name) VALUES (?)", {v});
        db.execute("INSERT INTO t (name) VALUES (:name)", QVariantMap{{"name", v}});
        sqlite::Query q("q", &db, "SELECT name FROM t WHERE name = ?1");
        q.open(QVariantList{v});
        // For the null string this also proves that it is bound as empty text: in SQL, NULL = NULL
        // is not true, so a bound NULL would count 0 rows here.
        EXPECT_EQ(q.recordCount(), 2) << v.toStdString();
        EXPECT_EQ(db.scalar("SELECT count(*) FROM t WHERE name = ?", {v}).toInt(), 2);
        auto st = db.prepare("SELECT name FROM t");
        // The column is named in capitals on purpose, as lookup by name ignores case.
        while (st.step())
            EXPECT_EQ(st.text("NAME"), v.isNull() ? QString() : v);
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_master WHERE name='keep'").toInt(), 1);
}

TEST_F(SqliteLayer, TypesOfBoundValues)
{
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    const QByteArray bytes("\x00\xff'\x01;", 5);
    auto st = db.prepare("INSERT INTO t (id, name, amount, data) VALUES (?, ?, ?, ?)");
    // Parameters are numbered from 1, as in SQLite, while the result columns read below are
    // numbered from 0.
    st.bind(1, 7).bind(2, QString::fromUtf8("名称")).bind(3, 1.25).bindBlob(4, bytes).run();
    // An invalid QVariant stands for SQL NULL, which the second row's checks rely on.
    db.execute("INSERT INTO t (id, name, amount, data) VALUES (?, ?, ?, ?)",
               {qint64(8), QVariant(), 2.5, QByteArray()});

    auto r = db.prepare("SELECT typeof(id), typeof(name), typeof(amount), typeof(data), name, amount, data "
                        "FROM t ORDER BY id");
    ASSERT_TRUE(r.step());
    EXPECT_EQ(r.text(0), "integer");
    EXPECT_EQ(r.text(1), "text");
    EXPECT_EQ(r.text(2), "real");
    EXPECT_EQ(r.text(3), "blob");
    EXPECT_EQ(r.text("name"), QString::fromUtf8("名称"));
    EXPECT_DOUBLE_EQ(r.real("AMOUNT"), 1.25);
    EXPECT_EQ(r.blob("data"), bytes);
    EXPECT_EQ(r.row().value("name").toString(), QString::fromUtf8("名称"));
    ASSERT_TRUE(r.step());
    EXPECT_EQ(r.text(1), "null");
    // Column 4 is name itself and is NULL; column 1 is typeof(name), an ordinary text that reads
    // "null".
    EXPECT_TRUE(r.isNull(4));
    EXPECT_FALSE(r.step());
    // Still allowed after the last row: columnIndex reports an unknown name as -1, while value()
    // throws for it.
    EXPECT_EQ(r.columnIndex("missing"), -1);
    EXPECT_THROW(r.value("missing"), sqlite::SqliteError);
}

TEST_F(SqliteLayer, ErrorsCarrySqliteMessage)
{
    try {
        db.execute("INSERT INTO nowhere VALUES (1)");
        FAIL();
    } catch (const sqlite::SqliteError& e) {
        EXPECT_TRUE(e.message().contains("no such table: nowhere")) << e.what();
        EXPECT_TRUE(e.sql().contains("nowhere"));
    }
    // Wrong count of values, unknown parameter name, two statements in one prepare.
    EXPECT_THROW(db.execute("INSERT INTO t (name) VALUES (?)", {1, 2}), sqlite::SqliteError);
    EXPECT_THROW(db.execute("INSERT INTO t (name) VALUES (:a)", QVariantMap{{"b", 1}}), sqlite::SqliteError);
    // The whole text must be refused, not just its tail ignored, so neither statement runs and
    // keep is still there in the next check.
    EXPECT_THROW(db.prepare("DELETE FROM t; DROP TABLE keep"), sqlite::SqliteError);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_master WHERE name='keep'").toInt(), 1);
    // A missing file is not made when the mode does not allow it.
    EXPECT_THROW(sqlite::Connection(dir.file("missing.sdb")), sqlite::SqliteError);
    EXPECT_FALSE(QFile::exists(dir.file("missing.sdb")));
}

TEST_F(SqliteLayer, TransactionRollsBackUnlessCommitted)
{
    // The exception unwinds tx before the handler is entered, so the rollback is over when the
    // checks below run.
    try {
        sqlite::Transaction tx(db);
        db.execute("INSERT INTO t (name) VALUES ('lost')");
        throw std::runtime_error("failure in the middle");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t").toInt(), 0);

    {
        // The inner unit fails and must undo only its own insert; the outer one stays usable and
        // commits 'kept'. Without the commit, leaving this block would roll back that row too.
        sqlite::Transaction outer(db);
        db.execute("INSERT INTO t (name) VALUES ('kept')");
        try {
            sqlite::Transaction inner(db);
            db.execute("INSERT INTO t (name) VALUES ('inner')");
            throw std::runtime_error("inner failure");
        } catch (const std::runtime_error&) {
        }
        outer.commit();
    }
    // Read by another process after the outer unit has ended, so the row is really committed and
    // not just visible inside the transaction.
    EXPECT_EQ(sqliteCli(path, "SELECT group_concat(name) FROM t").trimmed(), QStringLiteral("kept"));
}

TEST_F(SqliteLayer, MultiStatementScripts)
{
    // The semicolons inside the literal and the comment must not split the script, and the blanks
    // after the last statement must not count as one more.
    db.executeScript("INSERT INTO t (name) VALUES ('a;b');\n-- comment; here\nINSERT INTO t (name) VALUES ('c');  ");
    EXPECT_EQ(db.scalar("SELECT group_concat(name, '|') FROM t").toString(), QStringLiteral("a;b|c"));
    sqlite::Query q("q", &db, "DELETE FROM t WHERE name='c'; DELETE FROM t WHERE name='a;b'");
    // The result is the sum over both statements, 1 + 1 rows; the count of the last statement
    // alone would be 1.
    EXPECT_EQ(q.execSQL(), 2);
    try {
        // The first statement is valid, so the failure comes from the second and the error's SQL
        // has to include it.
        db.executeScript("INSERT INTO t (name) VALUES ('x'); INSERT INTO nowhere VALUES (1)");
        FAIL();
    } catch (const sqlite::SqliteError& e) {
        EXPECT_TRUE(e.sql().contains("nowhere"));
    }
}

TEST_F(SqliteLayer, AttachTakesThePathAsAValue)
{
    // The quotes and the semicolon would break the statement if the path were written into the
    // ATTACH text.
    const QString other = dir.file(QStringLiteral("it's; \"other\".sdb"));
    {
        sqlite::Connection o(other, sqlite::Connection::OpenMode::ReadWriteCreate);
        o.executeScript("CREATE TABLE src (v); INSERT INTO src VALUES ('from the other file')");
    }
    db.attach(other, QStringLiteral("o"));
    EXPECT_EQ(db.scalar("SELECT v FROM o.src").toString(), QStringLiteral("from the other file"));
    db.executeScript("INSERT INTO t (name) SELECT v FROM o.src");
    db.detach(QStringLiteral("o"));
    // After the detach the name o is unknown and the query throws, while the row already copied
    // into t stays.
    EXPECT_THROW(db.scalar("SELECT v FROM o.src"), sqlite::SqliteError);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t").toInt(), 1);
}

TEST_F(SqliteLayer, BackupOfLiveDatabaseEqualsTheSource)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    {
        // One transaction for all 3000 rows, because otherwise each insert would be a commit of
        // its own.
        sqlite::Transaction tx(db);
        auto st = db.prepare("INSERT INTO t (name, amount, data) VALUES (?, ?, ?)");
        for (int i = 0; i < 3000; ++i) {
            // SQLite refuses new values on a statement that is still running, so it is reset
            // before each round of binds.
            st.reset();
            // Blob lengths run from 0 to 49 and start again, so empty blobs are copied too, and
            // every name contains a quote.
            st.bind(1, QStringLiteral("row %1 '").arg(i)).bind(2, i * 0.5).bindBlob(3, QByteArray(i % 50, 'x'));
            st.run();
        }
        tx.commit();
    }
    // The source stays open and in use: another connection is in the middle of a read.
    sqlite::Connection reader(path);
    // Stepped once and left there, this statement keeps its read open while the backup runs.
    auto open = reader.prepare("SELECT * FROM t");
    ASSERT_TRUE(open.step());

    const QString copy = dir.file(QStringLiteral("copy.sdb"));
    QFile::remove(copy);
    db.backupTo(copy);
    // Ends the read before the next write, which its lock could otherwise hold up.
    open.reset();
    db.execute("INSERT INTO t (name) VALUES ('after the copy')");

    // The limit leaves out row 3001, which was added to the source after the backup, so both files
    // must give the same answer.
    const QString q = QStringLiteral("SELECT count(*), sum(amount), group_concat(name), sum(length(data)) FROM t WHERE id <= 3000");
    EXPECT_EQ(sqliteCli(copy, q), sqliteCli(path, q));
    EXPECT_EQ(sqliteCli(copy, "SELECT count(*) FROM t").trimmed(), QStringLiteral("3000"));
    EXPECT_EQ(sqliteCli(copy, "PRAGMA integrity_check").trimmed(), QStringLiteral("ok"));
    EXPECT_EQ(sqliteCli(copy, ".schema"), sqliteCli(path, ".schema"));

    // A failed copy leaves an existing target as it was.
    QFile::remove(copy + ".part");
    ASSERT_TRUE(QFile(copy).exists());
    const QByteArray before = readFile(copy);
    // The schema does not exist, so the backup has to fail; afterwards the old target is unchanged
    // and no ".part" file is left beside it.
    EXPECT_THROW(db.backupTo(copy, QStringLiteral("nosuchschema")), sqlite::SqliteError);
    EXPECT_EQ(readFile(copy), before);
    EXPECT_FALSE(QFile::exists(copy + ".part"));
}

TEST_F(SqliteLayer, ClosedConnectionFailsAndStaysClosed)
{
    // The query is opened once before the close, so its later failure comes from the closed
    // connection and not from its SQL. The last check shows that neither failed call opened the
    // connection again.
    sqlite::Query q("qry_ggcx", &db, "SELECT count(*) FROM t");
    q.open();
    EXPECT_TRUE(q.isActive());
    db.close();
    EXPECT_THROW(q.open(), sqlite::SqliteError);
    EXPECT_THROW(db.execute("SELECT 1"), sqlite::SqliteError);
    EXPECT_FALSE(db.isOpen());
}

// A check read ahead on a read-only connection, then written: JYJG ends as
// the script leaves it, every kind of value as it was, and the file byte
// for byte the same. Only scripts of one "insert into JYJG(...) select"
// statement read ahead; ";" and the keywords inside literals and comments
// do not count.
TEST_F(SqliteLayer, CheckReadAheadWritesWhatTheScriptWrites)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    // The declared types matter: B turns numbers into text and C turns numeric text into real,
    // while A and E keep values as given. The one row already in JYJG is there to show that both
    // ways treat existing rows alike.
    db.executeScript("CREATE TABLE JYJG (A, B TEXT, C REAL, D INTEGER, E);"
                     "INSERT INTO JYJG VALUES ('old', 'old', 0, 0, 0);"
                     "INSERT INTO t(name, amount, data) VALUES ('一;二', 1.5, x'00ff'), (NULL, 2, NULL), ('3', NULL, x'')");
    // Yields four rows: all three of t pass the condition, the one without a name through "name is
    // null", and the union adds one. That last row puts 3 into the text column and '7' into the
    // real one, so the type conversion must also happen when rows read ahead are written.
    const QString script = QStringLiteral(
        "-- rules; one statement\n"
        "insert into JYJG (A,B,C,D,E) /* the; select */\n"
        "select id, name || ' it''s; fine', amount, amount * 2, data from t where name is null or name <> 'x;'\n"
        "union all select '--', 3, '7', 1e300, -0.0;\n");
    // Closed before copying, so both files start from the same finished state.
    db.close();
    const QString copy = dir.file(QStringLiteral("b.sdb"));
    ASSERT_TRUE(QFile::copy(path, copy));
    {
        sqlite::Connection c(path);
        ASSERT_TRUE(sqlite::runCheckScript(c, script).ran);
    }
    // Declared outside the block because the rows must outlive the read-only connection; another
    // connection writes them afterwards.
    std::optional<sqlite::CheckRows> rows;
    {
        sqlite::Connection reader(copy, sqlite::Connection::OpenMode::ReadOnly,
                                  sqlite::Connection::Threading::OneThread);
        rows = sqlite::readCheckRows(reader, script);
    }
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->rows.size(), 4u);
    {
        sqlite::Connection c(copy);
        ASSERT_TRUE(sqlite::runCheckScript(c, *rows).ran);
    }
    // quote() and typeof() tell apart values that print alike, such as 7 and '7', or NULL and an
    // empty text.
    const QString all = QStringLiteral("select quote(A), typeof(A), quote(B), quote(C), typeof(C), quote(D), quote(E) from JYJG");
    EXPECT_EQ(sqliteCli(copy, all), sqliteCli(path, all));
    // A plain truth check, since an equality check would print both files' bytes when it fails.
    EXPECT_TRUE(readFile(copy) == readFile(path));

    sqlite::Connection reader(copy, sqlite::Connection::OpenMode::ReadOnly);
    // Each is refused for its own reason: a delete first, values in place of a select, a second
    // statement, an update, and a literal that never ends.
    for (const char* other : {"delete from JYJG; insert into JYJG(A) select 1", "insert into JYJG values (1)",
                              "insert into JYJG(A) select 1; select 2", "update JYJG set A = 1",
                              "insert into JYJG(A) select 'open"})
        EXPECT_FALSE(sqlite::readCheckRows(reader, QString::fromUtf8(other)).has_value()) << other;
}

// A scan reads each row as the statement reads its columns: texts as text()
// gives them (valid UTF-8 decoded by us, anything else as SQLite converts
// it), numbers, blobs and NULL; what the callback raises comes out of step()
// and ends the scan; SQL text cannot reach the function's scans.
TEST_F(SqliteLayer, ARowScanReadsEachValueAsTheStatementDoes)
{
    // CAST turns raw bytes into text without checking them, so the later rows can hold texts that
    // are not valid UTF-8. Other rows cover empty text, NULL, and text or numbers in the blob
    // column.
    db.executeScript(
        "INSERT INTO t (id, name, amount, data) VALUES"
        " (1, 'plain', 1.5, x'00ff'), (2, '单位工程 𝄞', -2, NULL), (3, '', NULL, x''), (4, NULL, 1e300, 'text'),"
        " (5, CAST(x'41eda08042' AS TEXT), 0, 0), (6, CAST(x'efbfbe' AS TEXT), 3, 4), (7, CAST(x'c0af' AS TEXT), 5, 6),"
        " (8, CAST(x'e4b8' AS TEXT), 7, 8), (9, CAST(x'f4908080' AS TEXT), 9, 10), (10, CAST(x'61006200' AS TEXT), 11, 12)");
    // Stepped once inside the callback for each scanned row, so the two stay in line only while
    // both use the same ORDER BY.
    sqlite::Statement reference = db.prepare("SELECT id, name, amount, data FROM t ORDER BY id");
    int rows = 0;
    sqlite::RowScan scan(db, "id, name, amount, data", "t ORDER BY id", [&](const sqlite::ScanRow& row) {
        ASSERT_TRUE(reference.step());
        ++rows;
        ASSERT_EQ(row.columnCount(), 4);
        for (int i = 0; i < 4; ++i) {
            // Row and column in one number: 52 is row 5, column 2.
            SCOPED_TRACE(rows * 10 + i);
            EXPECT_EQ(row.value(i), reference.value(i));
            EXPECT_EQ(row.text(i), reference.text(i));
            const sqlite::ScanRow::Cell cell = row.cell(i);
            EXPECT_EQ(cell.kind, reference.kind(i));
            if (cell.kind == sqlite::Statement::Kind::Text) {
                // Starts with text already in it to show that appendText adds to the end and does
                // not replace.
                std::u16string units(u"kept");
                row.appendText(cell, i, units);
                EXPECT_EQ(QString::fromStdU16String(units), QStringLiteral("kept") + reference.text(i));
            }
        }
    });
    while (scan.step()) {
    }
    // The comparisons sit in the callback, so a scan that never called it would pass without this
    // count.
    EXPECT_EQ(rows, 10);

    sqlite::RowScan failing(db, "id", "t ORDER BY id", [](const sqlite::ScanRow& row) {
        if (row.cell(0).integer == 3)
            throw std::runtime_error("the third row");
    });
    // Each step hands one row to the callback: ids 1 and 2 pass, and the third step meets id 3 and
    // must throw the callback's own exception.
    EXPECT_TRUE(failing.step());
    EXPECT_TRUE(failing.step());
    try {
        failing.step();
        ADD_FAILURE() << "the callback's failure passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the third row");
    }

    // Reset and bound again, the scan reads the new window's rows.
    QList<qint64> ids;
    sqlite::RowScan windows(db, "id", "t WHERE id>=?1 AND id<?2 ORDER BY id",
                            [&](const sqlite::ScanRow& row) { ids << row.cell(0).integer; });
    // The upper bound is exclusive: 2 to 4 gives 2 and 3, and 8 to 20 gives 8, 9 and 10, where the
    // table ends. The ids are not cleared between windows, so the final list holds both.
    for (const auto& [from, to] : {std::pair{2, 4}, std::pair{8, 20}}) {
        windows.statement().reset();
        windows.statement().bind(1, from);
        windows.statement().bind(2, to);
        while (windows.step()) {
        }
    }
    EXPECT_EQ(ids, (QList<qint64>{2, 3, 8, 9, 10}));

    // The function finds only what a scan bound, never a value of SQL text.
    EXPECT_THROW(db.scalar(QStringLiteral("SELECT suite_scan(1, 2)")), sqlite::SqliteError);
    EXPECT_THROW(db.scalar(QStringLiteral("SELECT suite_scan()")), sqlite::SqliteError);
}
