/*
 * Turns UTF-16 text into stored column bytes and back, and date-times into day numbers. Writing
 * measures first, then fills a buffer grown by exactly that size, so the measuring and writing
 * loops must count alike. Both readers share one unit-by-unit decoder that tells the two forms
 * apart by a leading FF FE; one collects the units as they come, the other joins surrogate pairs
 * and emits UTF-8. The append functions keep what the buffer already holds.
 */
#include "platform/access/Jet4Text.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <cstring>

namespace platform::access {

void appendText(QStringView text, bool mayCompress, std::string& out)
{
    const qsizetype n = text.size();
    const char16_t* units = text.utf16();
    // The compressed form's size, counted before a byte is written: it is
    // taken only when strictly shorter than UCS-2.
    bool compressible = mayCompress && n > 0 && n <= kMaxCompressedChars;
    // Starts at 2 for the FF FE mark; each change of width adds one byte for the 00 switch.
    qsizetype compressed = 2;
    bool narrow = true;
    for (qsizetype i = 0; compressible && i < n; ++i) {
        const char16_t u = units[i];
        // A zero low byte reads as the switch; surrogates stay in UCS-2.
        if ((u & 0xFF) == 0 || QChar::isSurrogate(u)) {
            compressible = false;
            break;
        }
        const bool isNarrow = u < 0x100;
        if (isNarrow != narrow) {
            ++compressed;
            narrow = isNarrow;
        }
        compressed += isNarrow ? 1 : 2;
    }
    const std::size_t from = out.size();
    // "abc" takes 2 + 3 = 5 bytes against 6 and is compressed; "ab" takes 4 against 4 and stays
    // UCS-2.
    if (compressible && compressed < 2 * n) {
        out.resize(from + std::size_t(compressed));
        char* p = out.data() + from;
        *p++ = '\xFF';
        *p++ = '\xFE';
        // The reader also starts in one-byte mode, so a text that opens with a wide character
        // begins with a switch.
        narrow = true;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = units[i];
            if ((u < 0x100) != narrow) {
                *p++ = '\0';
                narrow = !narrow;
            }
            *p++ = char(u & 0xFF);
            if (!narrow)
                *p++ = char(u >> 8);
        }
        return;
    }
    out.resize(from + 2 * std::size_t(n));
    char* p = out.data() + from;
    for (qsizetype i = 0; i < n; ++i) {
        *p++ = char(units[i] & 0xFF);
        *p++ = char(units[i] >> 8);
    }
}

void appendAsciiText(const char* text, qsizetype size, bool mayCompress, std::string& out)
{
    // Every unit is narrow: the compressed form is FF FE and the bytes,
    // unless a zero byte would read as the switch.
    const std::size_t n = std::size_t(size), from = out.size();
    // size > 2 is the "strictly shorter" test solved for narrow text: 2 + n < 2n. Keep it in step
    // with appendText, or the two would store the same text differently.
    if (mayCompress && size > 2 && size <= kMaxCompressedChars && !std::memchr(text, 0, n)) {
        out.append("\xFF\xFE", 2);
        out.append(text, n);
        return;
    }
    out.resize(from + 2 * n);
    char* p = out.data() + from;
    for (std::size_t i = 0; i < n; ++i) {
        *p++ = text[i];
        *p++ = '\0';
    }
}

QByteArray encodeText(QStringView text, bool mayCompress)
{
    std::string out;
    appendText(text, mayCompress, out);
    return QByteArray(out.data(), qsizetype(out.size()));
}

namespace {

// The UTF-16 units of a stored text, in order, to each.
template <typename Each>
void eachUnit(const char* bytes, qsizetype size, Each each)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool narrow = true;
        for (qsizetype i = 2; i < size;) {
            // Tested before the width, so a 00 in the low-byte position switches in either mode
            // and is never delivered as a character.
            if (p[i] == 0) {
                narrow = !narrow;
                ++i;
            } else if (narrow) {
                each(char16_t(p[i++]));
            } else if (i + 1 < size) {
                each(char16_t(p[i] | p[i + 1] << 8));
                i += 2;
            } else {
                // Half a unit at the end is dropped, as the loop for plain UCS-2 also does.
                break;
            }
        }
        return;
    }
    for (qsizetype i = 0; i + 1 < size; i += 2)
        each(char16_t(p[i] | p[i + 1] << 8));
}

// Writes one code point in one to four bytes: U+20AC becomes E2 82 AC. Surrogates must be joined
// or replaced by the caller, since they are not checked here.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

QString decodeText(const char* bytes, qsizetype size)
{
    QString out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // An upper bound for either form: compressed text yields at most one unit per byte, UCS-2 one
    // per two bytes.
    out.reserve(size >= 2 && p[0] == 0xFF && p[1] == 0xFE ? size : size / 2);
    eachUnit(bytes, size, [&](char16_t u) { out.append(QChar(u)); });
    return out;
}

void appendTextUtf8(const char* bytes, qsizetype size, std::string& out)
{
    constexpr char32_t kReplacement = 0xFFFD;
    // The high surrogate waiting for its partner; 0 means none, which cannot clash because 0 is
    // not a surrogate.
    char16_t high = 0;
    eachUnit(bytes, size, [&](char16_t u) {
        if (high) {
            if (QChar::isLowSurrogate(u)) {
                appendUtf8(out, QChar::surrogateToUcs4(high, u));
                high = 0;
                return;
            }
            // The waiting half stayed alone. The current unit is still handled below, as it may
            // itself open a pair: D83D 0041 gives U+FFFD and then "A".
            appendUtf8(out, kReplacement);
            high = 0;
        }
        if (QChar::isHighSurrogate(u))
            high = u;
        else
            appendUtf8(out, QChar::isLowSurrogate(u) ? kReplacement : char32_t(u));
    });
    if (high)
        appendUtf8(out, kReplacement);
}

QStringView cutText(QStringView text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    qsizetype n = maxUnits;
    // With maxUnits 2, "a" followed by a surrogate pair is cut to "a" alone. The test for n > 0
    // keeps a limit of 0 from indexing before the text.
    if (n > 0 && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

double oleDate(const QDateTime& value)
{
    static const QDate kEpoch(1899, 12, 30);
    const double days = double(kEpoch.daysTo(value.date()));
    const double fraction = value.time().msecsSinceStartOfDay() / 86400000.0;
    // 1899-12-31 06:00 gives 1.25; 1899-12-29 18:00 gives -1 - 0.75 = -1.75, not -0.25.
    return days < 0 ? days - fraction : days + fraction;
}

} // namespace platform::access
