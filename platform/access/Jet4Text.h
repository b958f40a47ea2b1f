#pragma once
// Text and date values of JET4 files.
//
// Text is UCS-2 little-endian (UTF-16 code units, so characters beyond the
// basic plane take a surrogate pair), or, where the column allows it, the
// "compressed unicode" form: FF FE, then one byte per character below
// U+0100, a 00 byte switching to two-byte units and the next 00 back.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <string>

namespace platform::access {

// Texts longer than this are never compressed.
constexpr qsizetype kMaxCompressedChars = 1024;

// The stored bytes of a text: compressed when allowed and strictly
// shorter, else UCS-2.
QByteArray encodeText(QStringView text, bool mayCompress);
// The same bytes appended to out.
void appendText(QStringView text, bool mayCompress, std::string& out);
// The same for a text of ASCII bytes (one unit each), without the units.
void appendAsciiText(const char* text, qsizetype size, bool mayCompress, std::string& out);
// Reads either form back.
QString decodeText(const char* bytes, qsizetype size);
// Reads either form back as UTF-8, appended to out (a pair of surrogates
// makes one character; a lone surrogate becomes U+FFFD).
void appendTextUtf8(const char* bytes, qsizetype size, std::string& out);

// The first maxUnits UTF-16 units of text, one less where the cut would
// split a surrogate pair.
QStringView cutText(QStringView text, qsizetype maxUnits);

// Date/time as stored: days since 1899-12-30 00:00, the time of day as the
// fraction (before that day the fraction still counts forward from
// midnight, so the sign applies to the days alone). The wall-clock date and
// time are taken as they are; the time zone plays no part.
double oleDate(const QDateTime& value);

} // namespace platform::access
