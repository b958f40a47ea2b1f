/*
 * Keeps a named SQL text together with the rows it last read. open() prepares the text afresh,
 * binds the values and copies the whole result into memory, after which cursor and field lookups
 * work without SQLite. Opening and executing both drop the earlier rows first. The registry finds
 * queries through pointers it does not own, so a query must outlive its use there.
 */
#include "common/sqlite/Query.h"

#include <sqlite3.h>

#include <algorithm>

namespace sqlite {

// An exact key wins over one that differs in case. A missing field gives an invalid QVariant.
QVariant fieldValue(const QVariantMap& row, const QString& name)
{
    auto it = row.constFind(name);
    if (it != row.constEnd())
        return it.value();
    for (auto i = row.constBegin(); i != row.constEnd(); ++i)
        if (i.key().compare(name, Qt::CaseInsensitive) == 0)
            return i.value();
    return {};
}

// Overwrites under the key's existing spelling, so writing "xh" to a row holding "XH" adds no
// second entry.
void setFieldValue(QVariantMap& row, const QString& name, const QVariant& value)
{
    for (auto i = row.begin(); i != row.end(); ++i) {
        if (i.key().compare(name, Qt::CaseInsensitive) == 0) {
            i.value() = value;
            return;
        }
    }
    row.insert(name, value);
}

Query::Query(const QString& name, Connection* connection, const QString& sql)
    : m_name(name), m_connection(connection), m_sql(sql)
{
}

Connection& Query::requireConnection() const
{
    if (!m_connection || !m_connection->isOpen())
        throw SqliteError(SQLITE_MISUSE, m_name + QStringLiteral(": database connection is closed"));
    return *m_connection;
}

void Query::readRows(Statement& st)
{
    m_fields = st.columnNames();
    m_rows.clear();
    while (st.step()) {
        QVector<QVariant> row;
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row.append(st.value(i));
        m_rows.append(std::move(row));
    }
    m_cursor = 0;
    // Set last, so a step that throws leaves the query inactive.
    m_active = true;
}

void Query::open(const QVariantList& values)
{
    // Closed before anything can throw, so a failed open never shows the previous rows.
    close();
    Statement st = requireConnection().prepare(m_sql);
    st.bindAll(values);
    readRows(st);
}

void Query::open(const QVariantMap& values)
{
    close();
    Statement st = requireConnection().prepare(m_sql);
    st.bindAll(values);
    readRows(st);
}

int Query::execSQL(const QVariantList& values)
{
    close();
    Connection& c = requireConnection();
    if (values.isEmpty()) {
        // A script may hold several statements, so its count is the growth of the connection's
        // running total, changes by triggers included: 40 before and 43 after gives 3.
        const qint64 before = sqlite3_total_changes64(c.handle());
        c.executeScript(m_sql);
        return int(sqlite3_total_changes64(c.handle()) - before);
    }
    return c.execute(m_sql, values);
}

int Query::execSQL(const QVariantMap& values)
{
    close();
    return requireConnection().execute(m_sql, values);
}

void Query::close()
{
    m_active = false;
    m_fields.clear();
    m_rows.clear();
    m_cursor = 0;
}

int Query::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void Query::moveTo(int row)
{
    // The row count itself is allowed and means eof: with 3 rows, 9 becomes 3 and -1 becomes 0.
    m_cursor = std::clamp<qsizetype>(row, 0, m_rows.size());
}

QVariant Query::value(int row, const QString& name) const
{
    const int col = fieldIndex(name);
    if (col < 0)
        throw SqliteError(SQLITE_RANGE, m_name + QStringLiteral(": no field named ") + name, m_sql);
    if (row < 0 || row >= m_rows.size())
        throw SqliteError(SQLITE_RANGE, m_name + QStringLiteral(": no current row"), m_sql);
    return m_rows.at(row).at(col);
}

QVariant Query::fieldByName(const QString& name) const
{
    return value(recNo(), name);
}

QVariantMap Query::rowAt(int row) const
{
    // Unlike value(), a row out of range gives an empty map, not an exception.
    QVariantMap map;
    if (row < 0 || row >= m_rows.size())
        return map;
    for (int i = 0; i < m_fields.size(); ++i)
        map.insert(m_fields.at(i), m_rows.at(row).at(i));
    return map;
}

void Query::beforePost(QVariantMap& row) const
{
    if (m_beforePost)
        m_beforePost(row);
}

void QueryRegistry::add(std::initializer_list<Query*> queries)
{
    // emplace keeps the first query registered under a name; a later one with the same name is
    // ignored.
    for (Query* q : queries)
        m_byName.emplace(q->name(), q);
}

Query* QueryRegistry::query(const QString& name) const
{
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

std::vector<QString> QueryRegistry::names() const
{
    std::vector<QString> names;
    for (const auto& [name, q] : m_byName)
        names.push_back(name);
    return names;
}

void QueryRegistry::closeQueriesOn(const Connection* connection)
{
    for (auto& [name, q] : m_byName)
        if (q->connection() == connection)
            q->close();
}

} // namespace sqlite
