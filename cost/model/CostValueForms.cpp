#include "cost/model/CostValueForms.h"

#include "model/XmlText.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <limits>

namespace cost {

namespace {

QString where(const char* column)
{
    return (column && *column) ? QStringLiteral(" (%1)").arg(QString::fromUtf8(column)) : QString();
}

// Bool counts as an integer here, so true becomes "1" in textForm as well as in numberForm.
bool isIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isRealType(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// The value as a double: NULL and blank text are 0.
double toDouble(const QVariant& value, const char* column)
{
    if (value.isNull()) return 0;
    if (isIntegerType(value)) return double(value.toLongLong());
    if (isRealType(value)) return value.toDouble();
    const QString text = value.toString();
    if (text.trimmed().isEmpty()) return 0;
    double v = 0;
    if (!xmlbind::parseNumber(text, &v))
        throw CostValueError(QStringLiteral("数值格式错误%1: %2").arg(where(column), text));
    return v;
}

} // namespace

double numberValue(const QVariant& value, const char* column)
{
    return toDouble(value, column);
}

QString formatCostNumber(double value, NumberMask mask)
{
    return xmlbind::formatDecimals(value, int(mask));
}

QString numberForm(const QVariant& value, NumberMask mask, const char* column)
{
    return formatCostNumber(toDouble(value, column), mask);
}

QString integerForm(const QVariant& value, const char* column)
{
    qint64 v = 0;
    if (value.isNull()) {
        v = 0;
    } else if (isIntegerType(value)) {
        v = value.toLongLong();
    } else {
        const QString text = value.toString();
        int i = 0;
        bool overflow = false;
        // Whole-number text is taken directly. A REAL skips this step so that it always meets the
        // common rounding: 2.5 gives 3 and -2.5 gives -3.
        if (!isRealType(value) && xmlbind::parseInt32(text, &i, &overflow)) return QString::number(i);
        // A REAL or decimal text: the number rule's rounding, to no decimals.
        const QString rounded = formatCostNumber(toDouble(value, column), NumberMask(0));
        bool ok = false;
        v = rounded.toLongLong(&ok);
        // Catches what does not fit even 64 bits, such as a REAL of 1e19; the range check further
        // down handles smaller excesses such as 3000000000.
        if (!ok)
            throw CostValueError(QStringLiteral("整数溢出%1: %2").arg(where(column), text));
    }
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw CostValueError(QStringLiteral("整数溢出%1: %2").arg(where(column)).arg(v));
    return QString::number(v);
}

// A number is tested unrounded, so a REAL of 0.4 gives "1". Text may be true or false in any
// letter case, or a number; other non-blank text throws.
QString flagForm(const QVariant& value, const char* column)
{
    if (value.isNull()) return QStringLiteral("0");
    if (isIntegerType(value) || isRealType(value))
        return toDouble(value, column) != 0 ? QStringLiteral("1") : QStringLiteral("0");
    const QString t = value.toString().trimmed();
    if (t.isEmpty()) return QStringLiteral("0");
    if (t.compare(u"true", Qt::CaseInsensitive) == 0) return QStringLiteral("1");
    if (t.compare(u"false", Qt::CaseInsensitive) == 0) return QStringLiteral("0");
    return toDouble(value, column) != 0 ? QStringLiteral("1") : QStringLiteral("0");
}

QString textForm(const QVariant& value)
{
    if (value.isNull()) return {};
    if (isIntegerType(value)) return QString::number(value.toLongLong());
    if (isRealType(value)) return formatCostNumber(value.toDouble(), NumberMask::D6);
    if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

QString dateForm(const QVariant& value)
{
    if (value.isNull()) return QStringLiteral("1899-12-30");
    if (value.typeId() == QMetaType::QDate) return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    // Going through textForm lets an INTEGER such as 20260301 match yyyyMMdd below. Trimming first
    // keeps a leading space from leaving the date part empty.
    const QString text = textForm(value).trimmed();
    if (text.isEmpty()) return {};
    static const char* const formats[] = {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyyMMdd", "yyyy.M.d"};
    // A time part ("2026-03-01 10:20:00", "2026-03-01T10:20:00") is dropped.
    const QString datePart = text.section(QRegularExpression(QStringLiteral("[ T]")), 0, 0);
    for (const char* f : formats) {
        // The whole date part has to fit the format and be a real date: 2026/3/1 gives 2026-03-01,
        // while 2026-02-30 fits none and comes back as stored, apart from the trimming.
        const QDate d = QDate::fromString(datePart, QString::fromLatin1(f));
        if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return text;
}

QString newGuidHex()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

// An empty std::function throws when called, so it is tested first.
QString nextGuid(const GuidSource& source)
{
    return source ? source() : newGuidHex();
}

} // namespace cost
