#pragma once
// The texts the bill workbook roads read from cells, one routine each.

#include "common/workbook/Workbook.h"

#include <QString>

namespace workbook {

// The cell's stored value as text, not what its format shows: numbers in
// numberText's form, Booleans "TRUE" or "FALSE", errors as their code, a
// formula's cached value. Empty for a negative row or column and for a cell
// that is not there. ACol and ARow are 0-based.
QString GetCellData(const Sheet& bookSheet, int ACol, int ARow);

// What the cell shows: its value through its number format (an error its
// code). Empty for a cell that is not there.
QString ShownCellText(const Workbook& book, const Sheet& sheet, int row, int column);

// Leading and trailing characters up to the blank (blanks and control
// characters) removed, then every CR and LF.
QString cellValueFormate(const QString& AValue);

// The number pattern of a checked column: "N" gives \-?\d{1,Acs1}(\.\d{1,Acs2}),
// any other type the empty text.
QString GetMaskStr(const QString& AType, const QString& Acs1, const QString& Acs2);

// Leading and trailing characters up to and including the blank removed.
QString trimBlanks(const QString& text);

// A text typed into a cell, stored as a spreadsheet stores it. A cell
// formatted as text ("@", its own format or, for a new cell, its row's or
// column's) keeps the text as typed, "=" and leading zeros included.
// Elsewhere a leading apostrophe keeps the rest as a text, "=" starts a
// formula, a finite number in the C locale's form (blanks around allowed)
// becomes that number, and anything else, "inf", "nan" and "1e400" among
// them, stays a text. Row and column are 0-based.
void enterCellText(const Workbook& book, Sheet& sheet, int row, int column, const QString& text);

} // namespace workbook
