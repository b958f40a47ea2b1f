#include "common/sqlite/RowScan.h"

#include "common/sqlite/Connection.h"

#include <sqlite3.h>


namespace sqlite {

namespace {

// Appends UTF-8 that is valid in SQLite's sense too as UTF-16; false, with
// out as it was, where SQLite's own conversion might read it differently (a
// bad or overlong sequence, a surrogate, U+FFFE and U+FFFF, which SQLite
// turns into U+FFFD).
bool appendUtf8(const unsigned char* p, std::size_t size, std::u16string& out)
{
    const std::size_t from = out.size();
    out.resize(from + size);   // never more units than bytes
    char16_t* o = out.data() + from;
    const unsigned char* end = p + size;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            ++p;
            continue;
        }
        const auto continuation = [&](std::size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF && continuation(1)) {
            *o++ = char16_t((c & 0x1F) << 6 | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        if (c >= 0xE0 && c <= 0xEF && continuation(1) && continuation(2)) {
            const unsigned u = (c & 0x0F) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            if (u >= 0x800 && (u < 0xD800 || u > 0xDFFF) && u < 0xFFFE) {
                *o++ = char16_t(u);
                p += 3;
                continue;
            }
        } else if (c >= 0xF0 && c <= 0xF4 && continuation(1) && continuation(2) && continuation(3)) {
            const unsigned u = (c & 0x07) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
            if (u >= 0x10000 && u <= 0x10FFFF) {
                *o++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
                *o++ = char16_t(0xDC00 + (u & 0x3FF));
                p += 4;
                continue;
            }
        }
        out.resize(from);
        return false;
    }
    out.resize(std::size_t(o - out.data()));
    return true;
}

constexpr const char* kFunction = "suite_scan";
constexpr const char* kPointerType = "suite::RowScan";
// The parameter the scan's pointer is bound to, out of the way of those the
// caller binds: the last one of SQLite's old limit. Not higher: the statement
// holds a value for every number up to it (56 bytes each, cleared when it is
// made), and a scan is made per table read.
constexpr int kPointerParameter = 999;


} // namespace

namespace {

// In the loop of cells() too: a call per value is what a reader of
// millions of them saves.
[[gnu::always_inline]] inline void read(sqlite3_value* v, ScanRow::Cell& c)
{
    using Kind = ScanRow::Kind;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        c.kind = Kind::Integer;
        c.integer = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        c.kind = Kind::Real;
        c.real = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT:
        c.kind = Kind::Text;
        c.data = reinterpret_cast<const char*>(sqlite3_value_text(v));
        c.size = sqlite3_value_bytes(v);
        break;
    case SQLITE_BLOB:
        c.kind = Kind::Blob;
        c.data = static_cast<const char*>(sqlite3_value_blob(v));
        c.size = sqlite3_value_bytes(v);
        break;
    default:
        c.kind = Kind::Null;
        break;
    }
}

} // namespace

ScanRow::Cell ScanRow::cell(int index) const
{
    Cell c;
    read(m_values[index], c);
    return c;
}

void ScanRow::cells(Cell* out) const
{
    for (int i = 0; i < m_count; ++i)
        read(m_values[i], out[i]);
}

void ScanRow::appendText(const Cell& cell, int index, std::u16string& out) const
{
    if (appendUtf8(reinterpret_cast<const unsigned char*>(cell.data), std::size_t(cell.size), out))
        return;
    const void* units = sqlite3_value_text16(m_values[index]);
    if (units)
        out.append(static_cast<const char16_t*>(units), std::size_t(sqlite3_value_bytes16(m_values[index]) / 2));
}

QString ScanRow::text(int index) const
{
    const void* data = sqlite3_value_text16(m_values[index]);
    const int bytes = sqlite3_value_bytes16(m_values[index]);
    if (!data)
        return {};
    return QString(reinterpret_cast<const QChar*>(data), bytes / int(sizeof(QChar)));
}

QVariant ScanRow::value(int index) const
{
    sqlite3_value* v = m_values[index];
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT: return QVariant(text(index));
    case SQLITE_BLOB: {
        const void* data = sqlite3_value_blob(v);
        const int bytes = sqlite3_value_bytes(v);
        return QVariant(data ? QByteArray(static_cast<const char*>(data), bytes) : QByteArray());
    }
    default: return QVariant();
    }
}

RowScan::RowScan(Connection& db, const QString& columns, const QString& from, std::function<void(const ScanRow&)> each)
    : m_each(std::move(each))
{
    // Made on the connection's first scan: making it again would expire
    // every statement the connection holds.
    sqlite3_stmt* probe = nullptr;
    const QByteArray sql = QByteArray("SELECT ") + kFunction + "()";
    const bool made = sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (!made)
        db.check(sqlite3_create_function_v2(db.handle(), kFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                            &RowScan::call, nullptr, nullptr, nullptr));
    m_statement = db.prepare(
        QStringLiteral("SELECT %1(?%2, %3) FROM %4").arg(QLatin1String(kFunction)).arg(kPointerParameter).arg(columns, from));
    db.check(sqlite3_bind_pointer(m_statement.handle(), kPointerParameter, this, kPointerType, nullptr));
}

void RowScan::call(sqlite3_context* context, int count, sqlite3_value** values)
{
    // The pointer is checked at the statement's first row and kept with its
    // bound argument from then on (SQLite drops it when the argument changes).
    auto* scan = count > 0 ? static_cast<RowScan*>(sqlite3_get_auxdata(context, 0)) : nullptr;
    if (!scan && count > 0) {
        scan = static_cast<RowScan*>(sqlite3_value_pointer(values[0], kPointerType));
        if (scan)
            sqlite3_set_auxdata(context, 0, scan, nullptr);
    }
    if (!scan) {
        sqlite3_result_error(context, "suite_scan is for row scans only", -1);
        return;
    }
    // Nothing may escape into SQLite's frames: the failure ends the
    // statement and step() raises it.
    try {
        scan->m_each(ScanRow(count - 1, values + 1));
        sqlite3_result_null(context);
    } catch (...) {
        scan->m_failure = std::current_exception();
        sqlite3_result_error(context, "row scan stopped", -1);
    }
}

bool RowScan::step()
{
    try {
        return m_statement.step();
    } catch (...) {
        if (m_failure) {
            std::exception_ptr failure = m_failure;
            m_failure = nullptr;
            std::rethrow_exception(failure);
        }
        throw;
    }
}

} // namespace sqlite
