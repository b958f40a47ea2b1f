#include "platform/access/Jet4Text.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace platform::access {

namespace {

void appendUnit(QByteArray& out, char16_t u)
{
    out.append(char(u & 0xFF));
    out.append(char(u >> 8));
}

QByteArray ucs2(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text)
        appendUnit(out, c.unicode());
    return out;
}

} // namespace

QByteArray encodeText(QStringView text, bool mayCompress)
{
    bool compressible = mayCompress && !text.isEmpty() && text.size() <= kMaxCompressedChars;
    for (qsizetype i = 0; compressible && i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A zero low byte reads as the switch; surrogates stay in UCS-2.
        compressible = (u & 0xFF) != 0 && !QChar::isSurrogate(u);
    }
    if (!compressible)
        return ucs2(text);

    QByteArray out("\xFF\xFE", 2);
    bool narrow = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x100) != narrow) {
            out.append('\0');
            narrow = !narrow;
        }
        if (narrow)
            out.append(char(u));
        else
            appendUnit(out, u);
        if (out.size() >= text.size() * 2)
            return ucs2(text);
    }
    return out;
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
            if (p[i] == 0) {
                narrow = !narrow;
                ++i;
            } else if (narrow) {
                each(char16_t(p[i++]));
            } else if (i + 1 < size) {
                each(char16_t(p[i] | p[i + 1] << 8));
                i += 2;
            } else {
                break;
            }
        }
        return;
    }
    for (qsizetype i = 0; i + 1 < size; i += 2)
        each(char16_t(p[i] | p[i + 1] << 8));
}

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
    out.reserve(size >= 2 && p[0] == 0xFF && p[1] == 0xFE ? size : size / 2);
    eachUnit(bytes, size, [&](char16_t u) { out.append(QChar(u)); });
    return out;
}

void appendTextUtf8(const char* bytes, qsizetype size, std::string& out)
{
    constexpr char32_t kReplacement = 0xFFFD;
    char16_t high = 0;
    eachUnit(bytes, size, [&](char16_t u) {
        if (high) {
            if (QChar::isLowSurrogate(u)) {
                appendUtf8(out, QChar::surrogateToUcs4(high, u));
                high = 0;
                return;
            }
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
    if (n > 0 && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

double oleDate(const QDateTime& value)
{
    static const QDate kEpoch(1899, 12, 30);
    const double days = double(kEpoch.daysTo(value.date()));
    const double fraction = value.time().msecsSinceStartOfDay() / 86400000.0;
    return days < 0 ? days - fraction : days + fraction;
}

} // namespace platform::access
