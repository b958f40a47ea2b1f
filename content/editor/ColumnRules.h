#pragma once
// What a column's data type makes of its editor: masks, bounds, formats,
// hints and widths. Numbers are read and written with "." whatever the
// locale.

#include "common/workbook/NumberMask.h"

#include <QString>

namespace content::editor {

// The amount types, shown with a currency editor.
bool isAmountType(const QString& sjlx);
bool isNumberType(const QString& sjlx);   // "N", "81", "82"

// "￥,0" for no decimals, else "￥,0." and one zero per decimal.
QString amountDisplayFormat(int xsw);
// The largest amount as text: CD - XSW nines (22 when there are none),
// then the decimals' nines.
QString amountMaxValueText(int cd, int xsw);

// The mask of a number editor (kind "N") or of a quote's amount (kind "B").
QString numberMask(const QString& kind, int cd, int xsw);
// The discount-rate mask, percent with up to XSW decimals.
QString rateMask(int xsw);
// What a currency editor takes while typing: digits, and no more decimals
// than the column has.
QString amountMask(int xsw);

// CD x 8 pixels, at most the page width less 400, at least 40.
int editorWidth(int cd, int pageWidth);

QString numberHint(const QString& zdsm, const QString& cdText, int xsw);
QString textHint(const QString& zdsm, int cd);

// A decimal text with "." (blanks around allowed); false when not one.
bool readNumber(const QString& text, double* value);

// The mask engine, shared with the workbook's number checks.
using workbook::checkMask;
using workbook::MaskState;

} // namespace content::editor
