#pragma once
// Text rules shared by the documents: the second escaping some items carry,
// characters XML 1.0 cannot hold, and numbers written with "." whatever the
// locale.

#include <QByteArrayView>
#include <QString>

#include <string>

namespace xmlbind {

// Replaces & < > ' " by their five entity references (one pass).
QString escapeEntities(const QString& text);
// Exact inverse of escapeEntities: one pass, case-sensitive; anything that
// is not one of the five references stays as it is. So a user's literal
// "&lt;" survives escape, save, load and unescape.
QString unescapeEntities(const QString& text);

// True when every character may stand in an XML 1.0 document.
bool isValidXmlText(const QString& text);
// Drops characters XML 1.0 cannot hold (controls other than tab, LF, CR,
// U+FFFE, U+FFFF, lone surrogates). Setters pass every value through it.
QString stripInvalidXmlChars(const QString& text);
// True when the bytes are well-formed UTF-8 of characters XML 1.0 can hold:
// such text goes into a document as it is, without a trip through QString.
bool isCleanXmlUtf8(QByteArrayView bytes);

// Plain decimal text of a double, never an exponent: at most 15 significant
// digits (whole numbers beyond that in full), no trailing zeros ("-1",
// "1234.5", "0.0000001", "100000", "0.3" for 0.1 + 0.2).
QString formatNumber(double value);
// Mask "0.#####" with maxDecimals places: rounded half away from zero, no
// trailing zeros, no separator when nothing follows it ("1200", "0.12346").
QString formatDecimals(double value, int maxDecimals = 5);
// The same digits as ASCII, for writers that put them straight into a tree.
std::string formatDecimalsAscii(double value, int maxDecimals = 5);
// Decimal text with "." (blanks around allowed); false for anything else.
bool parseNumber(const QString& text, double* value);
// Optionally signed decimal integer, blanks around allowed. Returns false for
// no number; sets *overflow when it is one but does not fit in 32 bits.
bool parseInt32(const QString& text, int* value, bool* overflow);

} // namespace xmlbind
