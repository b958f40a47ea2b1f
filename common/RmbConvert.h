#pragma once
// Amounts in figures and in Chinese capital figures, both ways; the logic
// behind the converter window TfrmRMB and the content pages' price texts.

#include <QString>
#include <QVariant>

namespace RmbConvert {

// The amount rounded to ten-thousandths in capital figures ("壹元零伍分",
// "零伍角整", "负叁元贰角整"); meant for absolute values below 10^15.
QString CurrencyToChineseUpper(double amount);
// Capital (or ordinary) Chinese figures to a number text ("12345.67");
// unknown characters are skipped, an empty text gives "0".
QString ChineseUpperToNumberText(const QString& text);

// Shortest decimal text of a value with at most 15 significant digits,
// never with an exponent and with "." in any locale ("1234.5", "100",
// "0.05", "0.0000001"); whole numbers of more digits are written in full.
QString shortestNumberText(double value);

// The text a grid, view or report shows for a stored value: a REAL in the
// plain digits above (SQLite's and Qt's own texts write 200000 as "2e+05"),
// anything else as its own text; NULL as empty.
QString valueText(const QVariant& value);

} // namespace RmbConvert
