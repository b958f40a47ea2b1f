/*
 * Wraps one prepared SQLite statement, from compiling its text to finalizing it. Values are bound
 * by position (from 1) or by name, step() moves through the rows, and the column readers (from 0)
 * look at the row step() last reached. Result codes that mean failure become SqliteError with the
 * statement's text. After stepping, reset() must come before new values are bound, since SQLite
 * refuses to bind on a statement that is still under way or has finished without a reset.
 */
#include "common/sqlite/Statement.h"

#include "common/sqlite/SqliteError.h"

#include <sqlite3.h>

namespace sqlite {

// Accepts exactly one statement. A throwing constructor gets no destructor call, so each failure
// after preparing finalizes the handle itself.
Statement::Statement(sqlite3* db, const QString& sql) : m_db(db), m_sql(sql)
{
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw SqliteError(rc, message, sql);
    }
    // SQLite reports success but gives no handle for text that is empty or only a comment.
    if (!m_stmt)
        throw SqliteError(SQLITE_MISUSE, QStringLiteral("no statement in the text"), sql);
    // A second statement in the text would be silently dropped.
    if (tail) {
        // SQLite ends the first statement after its semicolon, so "SELECT 1;" leaves nothing and
        // "SELECT 1;;" leaves ";", which is let through. Anything else left over, even a comment,
        // is refused.
        const QByteArray rest = QByteArray(tail).trimmed();
        if (!rest.isEmpty() && rest != ";") {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw SqliteError(SQLITE_MISUSE,
                              QStringLiteral("more than one statement; run scripts with executeScript"), sql);
        }
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_sql(std::move(other.m_sql))
{
    // The source loses its handle, so only one object finalizes it; finalizing null does nothing.
    other.m_stmt = nullptr;
    other.m_db = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // The statement held until now is finalized first, or its handle would leak.
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_sql = std::move(other.m_sql);
        other.m_stmt = nullptr;
        other.m_db = nullptr;
    }
    return *this;
}

void Statement::check(int rc) const
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    // A moved-from statement has no connection to ask, so the general text for the code is used.
    throw SqliteError(rc, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                               : QString::fromUtf8(sqlite3_errstr(rc)), m_sql);
}

int Statement::parameterCount() const
{
    // SQLite gives the highest parameter number here, not how many are written: "?5" alone counts
    // as 5.
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

QString Statement::parameterName(int index) const
{
    const char* name = m_stmt ? sqlite3_bind_parameter_name(m_stmt, index) : nullptr;
    if (!name)
        return {};
    // The prefix is dropped so that ":xh", "@xh" and "$xh" all read "xh". A plain "?" has no name
    // and gives an empty string above.
    QString s = QString::fromUtf8(name);
    if (!s.isEmpty() && (s[0] == QLatin1Char(':') || s[0] == QLatin1Char('@') || s[0] == QLatin1Char('$')))
        s.remove(0, 1);
    return s;
}

// Picks the SQLite storage class from the variant's type: whole numbers and bool as integer,
// floating point as real, byte arrays as blob, everything else as its string form. An invalid
// variant binds NULL.
Statement& Statement::bind(int index, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return bind(index, nullptr);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return bind(index, qint64(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return bind(index, qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QByteArray:
        return bindBlob(index, value.toByteArray());
    default:
        return bind(index, value.toString());
    }
}

// A null QString is stored as empty text, not as NULL; pass nullptr to store NULL. Lengths go to
// SQLite in bytes, two per UTF-16 unit.
Statement& Statement::bind(int index, const QString& value)
{
    // SQLITE_TRANSIENT: SQLite takes its own copy of the text.
    if (value.isNull())
        check(sqlite3_bind_text16(m_stmt, index, u"", 0, SQLITE_TRANSIENT));
    else
        check(sqlite3_bind_text16(m_stmt, index, value.utf16(), int(value.size() * sizeof(char16_t)),
                                  SQLITE_TRANSIENT));
    return *this;
}

// SQLite keeps only the pointer, so the string must stay alive and unchanged until the parameter
// is bound again or the statement is finalized. A null string takes the copying path.
Statement& Statement::bindStatic(int index, const QString& value)
{
    if (value.isNull())
        return bind(index, value);
    check(sqlite3_bind_text16(m_stmt, index, value.utf16(), int(value.size() * sizeof(char16_t)), SQLITE_STATIC));
    return *this;
}

// The bytes are not copied and must outlive the binding. A null data pointer would bind NULL, so
// "" stands in and the value stays empty text.
Statement& Statement::bindStaticUtf8(int index, QByteArrayView utf8)
{
    check(sqlite3_bind_text(m_stmt, index, utf8.data() ? utf8.data() : "", int(utf8.size()), SQLITE_STATIC));
    return *this;
}

// As with the text form, a null pointer becomes an empty blob and not NULL; the bytes must outlive
// the binding.
Statement& Statement::bindStaticBlob(int index, QByteArrayView bytes)
{
    check(sqlite3_bind_blob(m_stmt, index, bytes.data() ? bytes.data() : "", int(bytes.size()), SQLITE_STATIC));
    return *this;
}

Statement& Statement::bindUtf8Static(int index, const char* utf8, int bytes)
{
    // With a null pointer the length is forced to 0 as well, so bytes is not applied to the
    // one-character "".
    check(sqlite3_bind_text(m_stmt, index, utf8 ? utf8 : "", utf8 ? bytes : 0, SQLITE_STATIC));
    return *this;
}

Statement& Statement::bind(int index, int value)
{
    check(sqlite3_bind_int(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

Statement& Statement::bindBlob(int index, const QByteArray& bytes)
{
    check(sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                              SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(const QString& name, const QVariant& value)
{
    return bind(parameterIndex(name), value);
}

// Tries SQLite's exact lookup first, with each prefix in turn when the name has none, then
// compares without case. For "xh" and a parameter ":XH", the three exact tries fail and the loop
// matches "XH". Indexes start at 1, so 0 means not found.
int Statement::parameterIndex(const QString& name) const
{
    int index = 0;
    if (!name.isEmpty() && (name[0] == QLatin1Char(':') || name[0] == QLatin1Char('@') || name[0] == QLatin1Char('$'))) {
        index = sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
    } else {
        for (const char* prefix : {":", "@", "$"}) {
            index = sqlite3_bind_parameter_index(m_stmt, (QByteArray(prefix) + name.toUtf8()).constData());
            if (index)
                break;
        }
    }
    if (index == 0) {
        // Parameter names are matched without regard to case, as the callers write them.
        for (int i = 1; i <= parameterCount(); ++i) {
            if (parameterName(i).compare(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name,
                                         Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
    }
    if (index == 0)
        throw SqliteError(SQLITE_RANGE, QStringLiteral("no parameter named ") + name, m_sql);
    return index;
}

Statement& Statement::bindAll(const QVariantList& values)
{
    // Too few values would leave parameters NULL or with older values, so the count must match
    // exactly.
    if (values.size() != parameterCount())
        throw SqliteError(SQLITE_RANGE,
                          QStringLiteral("%1 values for %2 parameters").arg(values.size()).arg(parameterCount()),
                          m_sql);
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
    return *this;
}

// Goes by the statement's parameters, so map entries it does not use are ignored, while a
// parameter with no value or no name raises. Keys may carry a leading colon: ":xh" serves the
// parameter "XH".
Statement& Statement::bindAll(const QVariantMap& values)
{
    const int count = parameterCount();
    for (int i = 1; i <= count; ++i) {
        const QString name = parameterName(i);
        auto it = values.constFind(name);
        if (it == values.constEnd()) {
            for (auto j = values.constBegin(); j != values.constEnd(); ++j) {
                QString key = j.key();
                if (key.startsWith(QLatin1Char(':')))
                    key.remove(0, 1);
                if (key.compare(name, Qt::CaseInsensitive) == 0) {
                    it = j;
                    break;
                }
            }
        }
        if (name.isEmpty() || it == values.constEnd())
            throw SqliteError(SQLITE_RANGE, QStringLiteral("no value for parameter %1").arg(i), m_sql);
        bind(i, it.value());
    }
    return *this;
}

// Every parameter reads as NULL afterwards. reset() alone keeps the bound values.
Statement& Statement::clearBindings()
{
    check(sqlite3_clear_bindings(m_stmt));
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is copied before the reset, and the reset leaves the statement ready to be bound
    // and run again after the failure.
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw SqliteError(rc, message, m_sql);
}

void Statement::run()
{
    // Rows are discarded. The statement is left finished, not reset, so call reset() before
    // binding the next values.
    while (step()) {
    }
}

void Statement::reset()
{
    // The result code is ignored because it only repeats the failure of the last step, which
    // step() has already raised.
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

QStringList Statement::columnNames() const
{
    QStringList names;
    for (int i = 0; i < columnCount(); ++i)
        names << columnName(i);
    return names;
}

int Statement::columnIndex(const QString& name) const
{
    // When two columns share a name, the first one is found.
    for (int i = 0; i < columnCount(); ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Statement::requireColumn(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw SqliteError(SQLITE_RANGE, QStringLiteral("no column named ") + name, m_sql);
    return i;
}

bool Statement::isNull(int index) const
{
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

Statement::Kind Statement::kind(int index) const
{
    // This is the type of the value in the current row, not the column's declared type, so it can
    // change from row to row.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER: return Kind::Integer;
    case SQLITE_FLOAT: return Kind::Real;
    case SQLITE_TEXT: return Kind::Text;
    case SQLITE_BLOB: return Kind::Blob;
    default: return Kind::Null;
    }
}

// The view points into SQLite's memory: it ends with the next step or reset, and reading the same
// column as UTF-16 through text() may also move it. NULL gives a view without data.
QByteArrayView Statement::utf8(int index) const
{
    const unsigned char* data = sqlite3_column_text(m_stmt, index);
    if (!data)
        return {};
    return QByteArrayView(reinterpret_cast<const char*>(data), sqlite3_column_bytes(m_stmt, index));
}

QVariant Statement::value(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, index));
    case SQLITE_TEXT: return QVariant(text(index));
    case SQLITE_BLOB: return QVariant(blob(index));
    default: return QVariant();
    }
}

QVariant Statement::value(const QString& name) const { return value(requireColumn(name)); }

QString Statement::text(int index) const
{
    // The text is fetched before its size, since the fetch may convert the value and the size must
    // be that of the UTF-16 form: 6 bytes make 3 characters. NULL gives a null QString, empty text
    // an empty one.
    const void* data = sqlite3_column_text16(m_stmt, index);
    const int bytes = sqlite3_column_bytes16(m_stmt, index);
    if (!data)
        return {};
    return QString(reinterpret_cast<const QChar*>(data), bytes / int(sizeof(QChar)));
}

QString Statement::text(const QString& name) const { return text(requireColumn(name)); }

// SQLite converts other types: NULL reads as 0 and the text "12abc" as 12. Use isNull() or kind()
// to tell NULL from a real zero.
qint64 Statement::integer(int index) const { return sqlite3_column_int64(m_stmt, index); }
qint64 Statement::integer(const QString& name) const { return integer(requireColumn(name)); }
double Statement::real(int index) const { return sqlite3_column_double(m_stmt, index); }
double Statement::real(const QString& name) const { return real(requireColumn(name)); }

QByteArray Statement::blob(int index) const
{
    // SQLite returns a null pointer for a zero-length blob too, so it reads the same as NULL here;
    // kind() tells them apart.
    const void* data = sqlite3_column_blob(m_stmt, index);
    const int bytes = sqlite3_column_bytes(m_stmt, index);
    return data ? QByteArray(static_cast<const char*>(data), bytes) : QByteArray();
}

QByteArray Statement::blob(const QString& name) const { return blob(requireColumn(name)); }

// Columns with the same name share one key and the last value stays, whereas lookup by name reads
// the first.
QVariantMap Statement::row() const
{
    QVariantMap map;
    for (int i = 0; i < columnCount(); ++i)
        map.insert(columnName(i), value(i));
    return map;
}

} // namespace sqlite
