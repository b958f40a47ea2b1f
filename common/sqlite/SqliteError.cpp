/*
 * Builds the what() text of a database failure from the message and, if given, the statement.
 */
#include "common/sqlite/SqliteError.h"

namespace sqlite {

namespace {
std::string whatText(const QString& message, const QString& sql)
{
    if (sql.isEmpty())
        return message.toStdString();
    // Only what() is cut to 200 characters; sql() keeps the whole statement.
    return (message + QStringLiteral(" [") + sql.left(200) + QLatin1Char(']')).toStdString();
}
} // namespace

SqliteError::SqliteError(int code, const QString& message, const QString& sql)
    : std::runtime_error(whatText(message, sql)), m_code(code), m_message(message), m_sql(sql)
{
}

} // namespace sqlite
