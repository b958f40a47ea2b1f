#pragma once
// One value handed to the Access file writer: NULL, an integer, a number, a
// Boolean, a text, bytes or a date-time. The column it goes to decides how
// it is stored (a text is cut to a Text column's length, stored whole in a
// Memo column).

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <variant>
#include <vector>

namespace platform::access {

class AccessValue {
public:
    enum class Kind { Null, Integer, Double, Boolean, Text, Bytes, DateTime };

    AccessValue() = default;
    AccessValue(std::nullptr_t) {}
    AccessValue(int v) : m_v(qint64(v)) {}
    AccessValue(qint64 v) : m_v(v) {}
    AccessValue(double v) : m_v(v) {}
    AccessValue(bool v) : m_v(v) {}
    AccessValue(const QString& v) : m_v(v) {}
    AccessValue(const char*) = delete;   // be explicit about text
    AccessValue(const QByteArray& v) : m_v(v) {}
    AccessValue(const QDateTime& v) : m_v(v) {}

    Kind kind() const { return Kind(m_v.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    qint64 toInteger() const { return std::get<qint64>(m_v); }
    double toDouble() const { return std::get<double>(m_v); }
    bool toBool() const { return std::get<bool>(m_v); }
    const QString& toText() const { return std::get<QString>(m_v); }
    const QByteArray& toBytes() const { return std::get<QByteArray>(m_v); }
    const QDateTime& toDateTime() const { return std::get<QDateTime>(m_v); }

private:
    // Alternatives in the order of Kind.
    std::variant<std::monostate, qint64, double, bool, QString, QByteArray, QDateTime> m_v;
};

// One row's values for the writer, set by position and reused row after
// row, so a row costs no allocation: texts, bytes and date-times are only
// referred to, and must stay as they are until the row is inserted.
class AccessRowValues {
public:
    using Kind = AccessValue::Kind;

    explicit AccessRowValues(qsizetype count = 0) { resize(count); }
    void resize(qsizetype count) { m_slots.assign(std::size_t(count), Slot{}); }
    qsizetype size() const { return qsizetype(m_slots.size()); }

    void setNull(qsizetype i) { m_slots[std::size_t(i)] = Slot{}; }
    void setInteger(qsizetype i, qint64 v) { put(i, Kind::Integer).integer = v; }
    void setDouble(qsizetype i, double v) { put(i, Kind::Double).number = v; }
    void setBoolean(qsizetype i, bool v) { put(i, Kind::Boolean).integer = v ? 1 : 0; }
    void setText(qsizetype i, QStringView v) { view(put(i, Kind::Text), v.utf16(), v.size()); }
    void setBytes(qsizetype i, QByteArrayView v) { view(put(i, Kind::Bytes), v.data(), v.size()); }
    void setDateTime(qsizetype i, const QDateTime& v) { put(i, Kind::DateTime).data = &v; }
    // Refers to v's text, bytes or date-time the same way.
    void set(qsizetype i, const AccessValue& v);

    Kind kind(qsizetype i) const { return m_slots[std::size_t(i)].kind; }
    qint64 integer(qsizetype i) const { return m_slots[std::size_t(i)].integer; }
    double number(qsizetype i) const { return m_slots[std::size_t(i)].number; }
    bool boolean(qsizetype i) const { return m_slots[std::size_t(i)].integer != 0; }
    QStringView text(qsizetype i) const
    {
        const Slot& s = m_slots[std::size_t(i)];
        return QStringView(static_cast<const char16_t*>(s.data), s.size);
    }
    QByteArrayView bytes(qsizetype i) const
    {
        const Slot& s = m_slots[std::size_t(i)];
        return QByteArrayView(static_cast<const char*>(s.data), s.size);
    }
    const QDateTime& dateTime(qsizetype i) const { return *static_cast<const QDateTime*>(m_slots[std::size_t(i)].data); }

private:
    struct Slot {
        Kind kind = Kind::Null;
        qint64 integer = 0;
        double number = 0;
        const void* data = nullptr;
        qsizetype size = 0;
    };
    Slot& put(qsizetype i, Kind kind)
    {
        Slot& s = m_slots[std::size_t(i)];
        s.kind = kind;
        return s;
    }
    static void view(Slot& s, const void* data, qsizetype size)
    {
        s.data = data;
        s.size = size;
    }
    std::vector<Slot> m_slots;
};

inline void AccessRowValues::set(qsizetype i, const AccessValue& v)
{
    switch (v.kind()) {
    case Kind::Null:
        setNull(i);
        break;
    case Kind::Integer:
        setInteger(i, v.toInteger());
        break;
    case Kind::Double:
        setDouble(i, v.toDouble());
        break;
    case Kind::Boolean:
        setBoolean(i, v.toBool());
        break;
    case Kind::Text:
        setText(i, v.toText());
        break;
    case Kind::Bytes:
        setBytes(i, v.toBytes());
        break;
    case Kind::DateTime:
        setDateTime(i, v.toDateTime());
        break;
    }
}

} // namespace platform::access
