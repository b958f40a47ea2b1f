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

} // namespace platform::access
