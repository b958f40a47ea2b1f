/*
 * Wraps one SQLite handle: opening and closing it, running statements with or without values, and
 * copying the database elsewhere. Calls that need a handle first make sure there is one, so a
 * closed connection raises SqliteError instead of passing null to SQLite. Single statements go
 * through prepare and a Statement, whereas scripts are compiled and stepped directly, piece by
 * piece. The handle has one owner at a time and passes on by moving. A copy to a file opens a
 * second connection on a temporary file and reuses the copy between connections.
 */
#include "common/sqlite/Connection.h"

#include "platform/FileReplace.h"

#include <sqlite3.h>

namespace sqlite {

namespace {
constexpr int kDefaultBusyTimeoutMs = 5000;

void requireOpen(sqlite3* db)
{
    if (!db)
        throw SqliteError(SQLITE_MISUSE, QStringLiteral("database connection is closed"));
}
} // namespace

Connection::Connection(const QString& path, OpenMode mode, Threading threading)
{
    open(path, mode, threading);
}

Connection::~Connection()
{
    close();
}

// The moved-from connection counts as closed, so its destructor leaves the handle alone.
Connection::Connection(Connection&& other) noexcept
    : m_db(other.m_db), m_path(std::move(other.m_path))
{
    other.m_db = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    // Without this test, assigning a connection to itself would close the handle it is about to
    // keep.
    if (this != &other) {
        close();
        m_db = other.m_db;
        m_path = std::move(other.m_path);
        other.m_db = nullptr;
    }
    return *this;
}

void Connection::open(const QString& path, OpenMode mode, Threading threading)
{
    // Nothing here asks SQLite how much memory it holds: without the count
    // its allocations take no lock of their own. Only possible before the
    // library's first connection.
    static const bool counted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK;
    Q_UNUSED(counted);
    // The old database is closed first, so when opening fails the connection is left closed, with
    // path() still giving the earlier file.
    close();
    int flags = threading == Threading::Serialized ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite mostly hands out a handle even when opening fails, and the message belongs to it.
        // It is copied before the close; without a handle the code's general text serves, and
        // closing null does nothing.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db))
                                   : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw SqliteError(rc, message + QStringLiteral(": ") + path);
    }
    // From here on errors carry the detailed code, such as 2067 for a broken unique constraint
    // instead of the plain 19.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kDefaultBusyTimeoutMs);
    m_db = db;
    m_path = path;
}

void Connection::close()
{
    // Closing twice is harmless. The path is kept.
    if (m_db) {
        // close_v2 defers the close until statements still alive are finalised.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// Zero or a negative number turns waiting off, so a locked database is reported at once.
void Connection::setBusyTimeout(int milliseconds)
{
    requireOpen(m_db);
    check(sqlite3_busy_timeout(m_db, milliseconds));
}

void Connection::setForeignKeys(bool on)
{
    executeScript(on ? QStringLiteral("PRAGMA foreign_keys = ON")
                     : QStringLiteral("PRAGMA foreign_keys = OFF"));
}

Statement Connection::prepare(const QString& sql)
{
    requireOpen(m_db);
    return Statement(m_db, sql);
}

// Rows changed are counted with the triggers' changes, so a write through a
// view with INSTEAD OF triggers reports the rows it reached.
int Connection::execute(const QString& sql, const QVariantList& values)
{
    Statement st = prepare(sql);
    st.bindAll(values);
    // The counter runs over the connection's whole life, so the difference is this statement's
    // share: 40 before and 43 after give 3.
    const qint64 before = sqlite3_total_changes64(m_db);
    st.run();
    return int(sqlite3_total_changes64(m_db) - before);
}

int Connection::insert(const QString& table, const QStringList& columns, const QVariantList& values)
{
    // The markers are counted from the columns, not the values: three columns give "?,?,?".
    return execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, columns.join(QLatin1Char(',')),
                            QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                   values);
}

int Connection::execute(const QString& sql, const QVariantMap& values)
{
    Statement st = prepare(sql);
    st.bindAll(values);
    const qint64 before = sqlite3_total_changes64(m_db);
    st.run();
    return int(sqlite3_total_changes64(m_db) - before);
}

// Each statement is compiled only when its turn comes, so it can use a table made by the one
// before. There is no transaction around the script: if a later statement fails, the earlier ones
// stand unless the caller has opened one.
void Connection::executeScript(const QString& sql)
{
    requireOpen(m_db);
    const QByteArray text = sql.toUtf8();
    const char* tail = text.constData();
    while (tail && *tail) {
        sqlite3_stmt* raw = nullptr;
        const char* next = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, tail, -1, &raw, &next);
        // The error quotes the failing statement when SQLite tells where it ends, otherwise the
        // whole rest of the script.
        if (rc != SQLITE_OK)
            throw SqliteError(rc, QString::fromUtf8(sqlite3_errmsg(m_db)),
                              QString::fromUtf8(tail, next && next > tail ? int(next - tail) : -1));
        // A stretch of blanks or comments compiles to no statement and is stepped over.
        if (raw) {
            const QString one = QString::fromUtf8(tail, int(next - tail));
            int step;
            // Rows a statement returns are discarded; stepping on to the end is what completes it.
            while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
            }
            if (step != SQLITE_DONE) {
                // The message is copied before the statement is finalised, since later calls on
                // the connection may replace it.
                const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
                sqlite3_finalize(raw);
                throw SqliteError(step, message, one.trimmed());
            }
            sqlite3_finalize(raw);
        }
        tail = next;
    }
}

QVariant Connection::scalar(const QString& sql, const QVariantList& values)
{
    Statement st = prepare(sql);
    st.bindAll(values);
    // Only the first row is fetched, however many the query would give.
    if (!st.step())
        return {};
    return st.value(0);
}

qint64 Connection::lastInsertRowId() const
{
    requireOpen(m_db);
    return sqlite3_last_insert_rowid(m_db);
}

// Unlike execute, this leaves out changes made by triggers and covers only the latest insert,
// update or delete.
int Connection::changes() const
{
    requireOpen(m_db);
    return sqlite3_changes(m_db);
}

bool Connection::inTransaction() const
{
    requireOpen(m_db);
    // Autocommit is off between BEGIN and its end. Asking SQLite also covers a transaction it has
    // rolled back itself after a severe error.
    return sqlite3_get_autocommit(m_db) == 0;
}

void Connection::attach(const QString& path, const QString& schemaName)
{
    execute(QStringLiteral("ATTACH DATABASE ?1 AS ?2"), {path, schemaName});
}

void Connection::detach(const QString& schemaName)
{
    execute(QStringLiteral("DETACH DATABASE ?1"), {schemaName});
}

// The schema name picks the source; the target's main database is always the one overwritten.
void Connection::backupTo(Connection& target, const QString& schemaName)
{
    requireOpen(m_db);
    requireOpen(target.m_db);
    const QByteArray schema = schemaName.toUtf8();
    sqlite3_backup* backup = sqlite3_backup_init(target.m_db, "main", m_db, schema.constData());
    if (!backup)
        throw SqliteError(sqlite3_errcode(target.m_db), QString::fromUtf8(sqlite3_errmsg(target.m_db)));
    int rc;
    // Copy in steps so a writer on the source can go on between them; a
    // change by another connection restarts the copy, one by this one is
    // carried over by SQLite.
    do {
        // Up to 256 pages are copied per step. OK means more are left, and DONE ends the loop, as
        // does any error other than busy or locked.
        rc = sqlite3_backup_step(backup, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(10);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Finishing releases the backup whatever the outcome, so it comes before either throw.
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw SqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    if (finish != SQLITE_OK)
        throw SqliteError(finish, QString::fromUtf8(sqlite3_errmsg(target.m_db)));
}

void Connection::backupTo(const QString& targetPath, const QString& schemaName)
{
    // Checked before the guard is created, so a closed connection fails before the target path is
    // touched.
    requireOpen(m_db);
    platform::ReplaceGuard copy(targetPath);
    if (!copy.isOpen())
        throw SqliteError(SQLITE_CANTOPEN, QStringLiteral("cannot write the copy: ") + targetPath);
    {
        // Closed before the commit, so every page is in the file.
        Connection target(copy.tempFile(), OpenMode::ReadWriteCreate);
        // If this raises, the commit below is never reached.
        backupTo(target, schemaName);
    }
    if (!copy.commit())
        throw SqliteError(SQLITE_CANTOPEN, QStringLiteral("cannot write the copy: ") + targetPath);
}

// The text comes from the connection's latest error, so this belongs directly after the call that
// returned rc.
void Connection::check(int rc, const QString& sql) const
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    throw SqliteError(rc, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                               : QString::fromUtf8(sqlite3_errstr(rc)), sql);
}

} // namespace sqlite
