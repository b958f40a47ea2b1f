#pragma once
// A select read row by row inside the statement: each row's columns are
// the arguments of one call of a function of ours, where they are read in
// place. For readers of millions of values: reading a row column by column
// through the statement takes SQLite a call with its checks per value (and
// another per part of it). The function (suite_scan) is made once per
// connection and reaches its scan through a pointer bound to the statement,
// which SQL text cannot forge.

#include "common/sqlite/Statement.h"

#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <string>

struct sqlite3_context;
struct sqlite3_value;

namespace sqlite {

class Connection;

// One row of a scan, valid while the scan's callback runs; read as a
// statement's row reads.
class ScanRow {
public:
    using Kind = Statement::Kind;
    // A value as SQLite holds it. data and size: a text's UTF-8 or a blob's
    // bytes.
    struct Cell {
        Kind kind = Kind::Null;
        qint64 integer = 0;
        double real = 0;
        const char* data = nullptr;
        int size = 0;
    };

    int columnCount() const { return m_count; }
    Cell cell(int index) const;
    // Every column's cell, columnCount() of them, into out.
    void cells(Cell* out) const;
    // Appends the text of a Text cell of column index as UTF-16, as
    // text(index) gives it, without a QString: valid UTF-8 (the usual case)
    // decoded here, anything else through SQLite's own conversion.
    void appendText(const Cell& cell, int index, std::u16string& out) const;
    QVariant value(int index) const;   // as Statement::value
    QString text(int index) const;     // as Statement::text

private:
    friend class RowScan;
    ScanRow(int count, sqlite3_value** values) : m_count(count), m_values(values) {}
    int m_count;
    sqlite3_value** m_values;
};

class RowScan {
public:
    // "SELECT <columns> FROM <from>": from names the table and what follows
    // it (its values bound by position through statement()). each is called
    // for every row before step() returns it; what each raises, step()
    // raises.
    RowScan(Connection& db, const QString& columns, const QString& from, std::function<void(const ScanRow&)> each);
    RowScan(const RowScan&) = delete;
    RowScan& operator=(const RowScan&) = delete;

    Statement& statement() { return m_statement; }
    bool step();

private:
    static void call(sqlite3_context* context, int count, sqlite3_value** values);

    std::function<void(const ScanRow&)> m_each;
    std::exception_ptr m_failure;
    Statement m_statement;
};

} // namespace sqlite
