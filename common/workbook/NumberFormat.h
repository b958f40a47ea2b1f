#pragma once
// What a cell shows through its number format. No column is laid out, so
// a number never turns into a run of "#" signs for want of width; only a
// date outside the calendar shows as one, as it does in any width.

#include <QString>

namespace workbook {

// The code of a built-in number format id, the Chinese locale's where the
// id is a locale's own; "General" for an id without one.
QString builtinFormatCode(int id);

// The stored value of a number as text: the shortest form with at most 15
// significant digits, "." whatever the locale, never an exponent (it goes
// into bill documents and project texts as it is).
QString numberText(double value);
// A value as a stored workbook holds it: rounded to 15 significant digits
// (a whole number of at most 15 digits as it is).
double storedNumber(double value);

// A number through a format code (sections, conditions, digits, grouping,
// percent, scientific, dates and times, literals).
QString formatNumber(double value, const QString& code, bool date1904);
// A text through a format code's text section ("@").
QString formatText(const QString& text, const QString& code);

} // namespace workbook
