#pragma once
// A named query of a data module: its statement is set at each use, it is
// opened with values for its parameters (rows are read into memory and walked
// with a cursor) or executed. A query on a closed connection fails; nothing
// reconnects on its own. Grids check a row with the query's before-post rule
// before they write it.

#include <initializer_list>
#include <map>
#include <vector>
#include "common/sqlite/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <stdexcept>

namespace sqlite {

// A row refused by a before-post rule; the message is shown to the user.
class PostRefused : public std::runtime_error {
public:
    explicit PostRefused(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Case-insensitive access to a field of a row map, as field names are
// written in either case by the statements.
QVariant fieldValue(const QVariantMap& row, const QString& name);
void setFieldValue(QVariantMap& row, const QString& name, const QVariant& value);

class Query {
public:
    using BeforePost = std::function<void(QVariantMap&)>;

    explicit Query(const QString& name, Connection* connection = nullptr, const QString& sql = {});

    const QString& name() const { return m_name; }
    Connection* connection() const { return m_connection; }
    void setConnection(Connection* connection) { close(); m_connection = connection; }

    const QString& sql() const { return m_sql; }
    void setSQL(const QString& sql) { close(); m_sql = sql; }
    void clearSQL() { setSQL({}); }

    // Runs the statement and keeps its rows; values by position or by name.
    void open(const QVariantList& values = {});
    void open(const QVariantMap& values);
    // Runs the statement for its effect. Without values the text may hold
    // several statements.
    int execSQL(const QVariantList& values = {});
    int execSQL(const QVariantMap& values);
    void close();
    bool isActive() const { return m_active; }

    int recordCount() const { return int(m_rows.size()); }
    const QStringList& fieldNames() const { return m_fields; }
    int fieldIndex(const QString& name) const;

    // Cursor over the rows read by open().
    bool eof() const { return m_cursor >= m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void first() { m_cursor = 0; }
    void next() { if (m_cursor < m_rows.size()) ++m_cursor; }
    int recNo() const { return int(m_cursor); }
    void moveTo(int row);
    QVariant fieldByName(const QString& name) const;
    QVariant value(int row, const QString& name) const;
    QVariantMap rowAt(int row) const;
    QVariantMap currentRow() const { return rowAt(recNo()); }

    void setBeforePost(BeforePost rule) { m_beforePost = std::move(rule); }
    bool hasBeforePost() const { return bool(m_beforePost); }
    // Runs the rule on a row about to be written; throws PostRefused when
    // the rule refuses it.
    void beforePost(QVariantMap& row) const;

private:
    Connection& requireConnection() const;
    void readRows(Statement& st);

    QString m_name;
    Connection* m_connection = nullptr;
    QString m_sql;
    bool m_active = false;
    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
    qsizetype m_cursor = 0;
    BeforePost m_beforePost;
};

// The named queries of a data module, found by name; closes the queries
// of a connection before that connection goes.
class QueryRegistry {
public:
    void add(std::initializer_list<Query*> queries);
    Query* query(const QString& name) const;
    std::vector<QString> names() const;
    void closeQueriesOn(const Connection* connection);

private:
    std::map<QString, Query*> m_byName;
};

// The Access connection of the interface files. Only its settings live in
// the data modules; the interface-file import and export open it.
struct AccessConnection {
    QString driverName = QStringLiteral("MSAcc");
    QString database;
    bool connected = false;
    void close() { connected = false; }
};

} // namespace sqlite
