#pragma once
// Value forms of the package documents: how one column value of the project
// database becomes attribute text. Every number goes through one rounding
// rule (see formatCostNumber), and "." is the decimal point in any locale.

#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace cost {

// A column value that a form cannot take (text where a number belongs, an
// integer beyond 32 bits, a missing column). The package writer stops.
class CostValueError : public std::runtime_error {
public:
    explicit CostValueError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }
private:
    QString m_message;
};

// Masks of the package documents: "0.##", "0.####", "0.#####", "0.######".
enum class NumberMask { D2 = 2, D4 = 4, D5 = 5, D6 = 6 };

// The one rounding rule: the value's shortest decimal digits (the text that
// reads back as the same double, so 1234.565 is seen as written) rounded
// half away from zero to the mask's decimals; trailing zeros and a bare
// decimal point dropped; no grouping; "." always; "-0" never.
QString formatCostNumber(double value, NumberMask mask);

// number with a mask: NULL and empty text read as 0; text must be a number.
QString numberForm(const QVariant& value, NumberMask mask, const char* column = "");
// The value as a number (NULL and blank text are 0); text must be a number.
double numberValue(const QVariant& value, const char* column = "");
// integer: 32-bit, decimal, "-" before negatives. NULL and empty read as 0;
// a REAL is rounded by the same rule as numbers.
QString integerForm(const QVariant& value, const char* column = "");
// flag: "1" for true, "0" for false (never "true").
QString flagForm(const QVariant& value, const char* column = "");
// text: the column's text unchanged; an INTEGER in decimal; a REAL through
// the widest mask, never SQLite's own text ("100.0").
QString textForm(const QVariant& value);
// date: "yyyy-mm-dd" from the stored date (ISO text, with or without time,
// "yyyymmdd" or "yyyy/m/d"); other text stays as stored. NULL is day zero
// of the date scale the peers read, 1899-12-30; blank text gives "".
QString dateForm(const QVariant& value);

// A new GUID as 32 upper-case hexadecimal digits, no braces or dashes.
QString newGuidHex();

// Where the new GUID texts of a run come from (new file names, new row
// GUIDs): newGuidHex unless a caller gives its own sequence.
using GuidSource = std::function<QString()>;
QString nextGuid(const GuidSource& source);

} // namespace cost
