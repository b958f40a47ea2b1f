#pragma once
// One SQLite database connection. Closing happens in the destructor; every
// failure raises SqliteError with SQLite's message. Values reach SQL only as
// bound parameters.

#include "common/sqlite/SqliteError.h"
#include "common/sqlite/Statement.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

struct sqlite3;

namespace sqlite {

class Connection {
public:
    enum class OpenMode {
        ReadWrite,        // the file must exist
        ReadWriteCreate,  // made when missing
        ReadOnly,
    };

    // Whether SQLite guards the connection with its own mutex on every call.
    // A connection that only ever one thread uses at a time can go without
    // (the project's: the imports make millions of calls on it).
    enum class Threading {
        Serialized,
        OneThread,
    };

    Connection() = default;
    explicit Connection(const QString& path, OpenMode mode = OpenMode::ReadWrite,
                        Threading threading = Threading::Serialized);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;

    void open(const QString& path, OpenMode mode = OpenMode::ReadWrite, Threading threading = Threading::Serialized);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // How long a statement waits for another connection's lock (default 5 s).
    void setBusyTimeout(int milliseconds);
    void setForeignKeys(bool on);

    Statement prepare(const QString& sql);
    // Runs one statement with positional values; returns the rows changed,
    // those changed by triggers included.
    int execute(const QString& sql, const QVariantList& values = {});
    // Runs one statement with values by parameter name (":NAME" or "NAME").
    int execute(const QString& sql, const QVariantMap& values);
    // Inserts one row: the values bound to the columns in order. Table and
    // column names are the program's own, never outside text.
    int insert(const QString& table, const QStringList& columns, const QVariantList& values);
    // Runs a script of several statements that take no values.
    void executeScript(const QString& sql);
    // First column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& values = {});

    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    // ATTACH with the file path bound as a value.
    void attach(const QString& path, const QString& schemaName);
    void detach(const QString& schemaName);

    // Copies this (possibly live, possibly changing) database into the file
    // at targetPath through the online backup API. The target is written
    // under a temporary name and renamed, so a failure leaves it untouched.
    void backupTo(const QString& targetPath, const QString& schemaName = QStringLiteral("main"));
    // A scratch copy of the database for an archive that is flushed to disk
    // itself: written in place, never waited for on the disk (neither
    // SQLite's syncs nor a flush before a rename); a failure removes it.
    void scratchCopyTo(const QString& targetPath);
    // The same into another open connection.
    void backupTo(Connection& target, const QString& schemaName = QStringLiteral("main"));

    // Raises SqliteError for a result code that is not OK, ROW or DONE.
    void check(int rc, const QString& sql = {}) const;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

} // namespace sqlite
