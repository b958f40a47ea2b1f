#pragma once
// A prepared statement. Values are bound by position (1-based) or by name;
// rows are read by column index or name. Finalised in the destructor.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstddef>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    bool isValid() const { return m_stmt != nullptr; }
    sqlite3_stmt* handle() const { return m_stmt; }
    const QString& sql() const { return m_sql; }
    int parameterCount() const;
    // Name of the 1-based parameter without its prefix (":ZYID" gives "ZYID").
    QString parameterName(int index) const;

    // Binding: index is 1-based. QVariant maps null to NULL, integers and
    // bool to INTEGER, floating point to REAL, QByteArray to BLOB, anything
    // else to TEXT.
    Statement& bind(int index, const QVariant& value);
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const char* utf8) = delete;  // be explicit about text
    Statement& bind(int index, int value);
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::nullptr_t);
    Statement& bindBlob(int index, const QByteArray& bytes);
    // The text without SQLite's copy: it must stay as it is until the
    // statement is stepped and reset or bound again (rows written by the
    // hundred thousand).
    Statement& bindStatic(int index, const QString& value);
    // UTF-8 text and bytes the same way; a view without data binds an
    // empty text or blob, not NULL.
    Statement& bindStaticUtf8(int index, QByteArrayView utf8);
    Statement& bindStaticBlob(int index, QByteArrayView bytes);
    // UTF-8 text taken as it is (no trip through UTF-16), under the same
    // rule as bindStatic: the bytes stay until the step and reset.
    Statement& bindUtf8Static(int index, const char* utf8, int bytes);
    // By name: ":NAME", "@NAME", "$NAME" or the bare NAME (tried with ':').
    Statement& bind(const QString& name, const QVariant& value);
    // Positional values in parameter order; a count that differs from the
    // statement's parameter count is an error.
    Statement& bindAll(const QVariantList& values);
    // Named values; every parameter of the statement must be given.
    Statement& bindAll(const QVariantMap& values);
    Statement& clearBindings();

    // Advances to the next row: true while there is one.
    bool step();
    // Steps to the end, for statements that return no rows.
    void run();
    // Back to before the first row; bindings are kept.
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    QStringList columnNames() const;
    // Index of a column by name, ignoring case; -1 when there is none.
    int columnIndex(const QString& name) const;

    bool isNull(int index) const;
    // How SQLite holds the value: Integer, Real, Text, Blob or Null.
    enum class Kind { Integer, Real, Text, Blob, Null };
    Kind kind(int index) const;
    // The text's UTF-8 bytes as SQLite holds them; valid until the next
    // step or reset. Readers of many values save the trip through UTF-16.
    QByteArrayView utf8(int index) const;
    QVariant value(int index) const;              // natural type of the value
    QVariant value(const QString& name) const;
    QString text(int index) const;
    QString text(const QString& name) const;
    qint64 integer(int index) const;
    qint64 integer(const QString& name) const;
    double real(int index) const;
    double real(const QString& name) const;
    QByteArray blob(int index) const;
    QByteArray blob(const QString& name) const;
    // The current row as name -> value.
    QVariantMap row() const;

private:
    int requireColumn(const QString& name) const;
    void check(int rc) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
};

} // namespace sqlite
