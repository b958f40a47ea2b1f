#pragma once
// Failures of the SQLite layer. The message is SQLite's own text; the
// statement, when there is one, says where it happened.

#include <QString>

#include <stdexcept>

namespace sqlite {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const QString& message, const QString& sql = {});

    int code() const { return m_code; }              // primary or extended result code
    const QString& message() const { return m_message; }
    const QString& sql() const { return m_sql; }

private:
    int m_code;
    QString m_message;
    QString m_sql;
};

} // namespace sqlite
