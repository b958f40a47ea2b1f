/*
 * Converts text and numbers between program values and what an XML document can hold. walkXmlChars
 * is the common pass behind isValidXmlText and stripInvalidXmlChars, while isCleanXmlUtf8 applies
 * the same character ranges to raw UTF-8 bytes. Number output goes from formatDecimals to
 * formatDecimalsAscii, which rounds on the decimal digits themselves; number input goes through
 * trimmedLatin1, which refuses non-ASCII text before a digit is read.
 */
#include "model/XmlText.h"

#include "common/RmbConvert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace xmlbind {

QString escapeEntities(const QString& text)
{
    auto special = [](QChar c) {
        const char16_t u = c.unicode();
        return u == '&' || u == '<' || u == '>' || u == '\'' || u == '"';
    };
    // Most texts need nothing: they come back as they are, without a copy.
    const auto plain = std::find_if(text.cbegin(), text.cend(), special);
    if (plain == text.cend() && !text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    // The head before the first special character is copied in one piece; only the rest goes
    // through the switch.
    out += QStringView(text.cbegin(), plain);
    for (QChar c : QStringView(plain, text.cend())) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeEntities(const QString& text)
{
    static const struct { const char* ref; QChar ch; } refs[] = {
        {"&amp;", QLatin1Char('&')}, {"&lt;", QLatin1Char('<')}, {"&gt;", QLatin1Char('>')},
        {"&apos;", QLatin1Char('\'')}, {"&quot;", QLatin1Char('"')},
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == QLatin1Char('&')) {
            bool matched = false;
            for (const auto& r : refs) {
                const QLatin1String ref(r.ref);
                if (QStringView(text).mid(i).startsWith(ref)) {
                    out += r.ch;
                    // Stepping over the whole reference keeps the "&" just produced from starting
                    // another one: "&amp;lt;" gives "&lt;" and not "<".
                    i += ref.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out += text[i++];
    }
    return out;
}

static bool allowedCodePoint(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Calls sink(position, length) for each allowed character, with length 2 for a surrogate pair. A
// pair needs no range check, since every pair lies in U+10000 to U+10FFFF. A bad character is
// skipped and makes the result false, but the walk goes on so that a caller can collect what is
// left.
template <class Sink>
static bool walkXmlChars(const QString& text, Sink sink)
{
    bool clean = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            sink(i, 2);
            ++i;
            continue;
        }
        if (c.isSurrogate() || !allowedCodePoint(c.unicode())) {
            clean = false;
            continue;
        }
        sink(i, 1);
    }
    return clean;
}

bool isValidXmlText(const QString& text)
{
    return walkXmlChars(text, [](qsizetype, int) {});
}

bool isCleanXmlUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD)
                return false;
            ++p;
            continue;
        }
        // Lead byte: length and the smallest code point it may carry
        // (overlong forms are not UTF-8).
        int n;
        char32_t c, least;
        if ((b & 0xE0) == 0xC0) { n = 1; c = b & 0x1F; least = 0x80; }
        else if ((b & 0xF0) == 0xE0) { n = 2; c = b & 0x0F; least = 0x800; }
        else if ((b & 0xF8) == 0xF0) { n = 3; c = b & 0x07; least = 0x10000; }
        else return false;
        // The lead byte and n more are needed; a sequence cut off by the end of the data is
        // refused before p[k] is read.
        if (end - p <= n)
            return false;
        for (int k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[k] & 0x3F);
        }
        // C0 80 decodes to 0, below the least value 0x80, and is refused as overlong; ED A0 80
        // decodes to U+D800, a surrogate, which allowedCodePoint refuses.
        if (c < least || !allowedCodePoint(c))
            return false;
        p += n + 1;
    }
    return true;
}

QString stripInvalidXmlChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // The copy is built during the walk and dropped when nothing had to go, so valid text comes
    // back as the caller's own string.
    if (walkXmlChars(text, [&](qsizetype i, int n) { out += QStringView(text).mid(i, n); }))
        return text;
    return out;
}

QString formatNumber(double value)
{
    return RmbConvert::shortestNumberText(value);
}

QString formatDecimals(double value, int maxDecimals)
{
    if (!std::isfinite(value)) return formatNumber(value);
    return QString::fromLatin1(formatDecimalsAscii(value, maxDecimals).c_str());
}

std::string formatDecimalsAscii(double value, int maxDecimals)
{
    if (!std::isfinite(value)) return formatNumber(value).toStdString();
    // Work on the shortest decimal digits so that 0.125 rounds as it reads.
    char buf[64];
    // The sign is left out here and put back at the end, so the digit rounding below moves away
    // from zero for negative values too.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    std::string digits(buf, res.ptr);
    const auto dot = digits.find('.');
    std::string intPart = dot == std::string::npos ? digits : digits.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : digits.substr(dot + 1);
    if (int(frac.size()) > maxDecimals) {
        const bool up = frac[maxDecimals] >= '5';
        frac.resize(maxDecimals);
        if (up) {
            // Integer and fraction digits are joined so that a carry can cross the point. 9.996
            // with two places becomes "999", rounds to "000", gets a leading 1 and splits again
            // into "10" and "00", which ends as "10".
            std::string all = intPart + frac;
            int i = int(all.size()) - 1;
            for (; i >= 0; --i) {
                if (all[i] == '9') { all[i] = '0'; continue; }
                ++all[i];
                break;
            }
            if (i < 0) all.insert(all.begin(), '1');
            intPart = all.substr(0, all.size() - frac.size());
            frac = all.substr(all.size() - frac.size());
        }
    }
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string out = intPart.empty() ? "0" : intPart;
    if (!frac.empty()) out += "." + frac;
    // A negative value rounded to nothing, such as -0.000001 with five places, stays "0" and never
    // becomes "-0".
    if (value < 0 && out != "0") out.insert(out.begin(), '-');
    return out;
}

static QByteArray trimmedLatin1(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    *ok = true;
    // toLatin1 cannot keep characters outside Latin-1, so the check is made on the QString;
    // full-width digits therefore count as no number.
    for (QChar c : t)
        if (c.unicode() > 0x7f) *ok = false;
    return t.toLatin1();
}

bool parseNumber(const QString& text, double* value)
{
    bool ascii = false;
    const QByteArray b = trimmedLatin1(text, &ascii);
    if (!ascii || b.isEmpty()) return false;
    const char* first = b.constData();
    const char* last = first + b.size();
    // from_chars accepts a minus sign but no plus sign.
    if (*first == '+') ++first;
    double v = 0;
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    // The whole text must be used up, so "12abc" fails, and "inf" and "nan" are refused as not
    // finite. *value is written only on success.
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool parseInt32(const QString& text, int* value, bool* overflow)
{
    *overflow = false;
    bool ascii = false;
    const QByteArray b = trimmedLatin1(text, &ascii);
    if (!ascii || b.isEmpty()) return false;
    const char* first = b.constData();
    const char* last = first + b.size();
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    if (first == last) return false;
    long long v = 0;
    for (const char* p = first; p != last; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Once v has passed 32 bits by far, further digits are checked but no longer added. So v
        // cannot overflow however long the text is, and a stray letter late in it still makes it
        // no number.
        if (v < 10000000000LL) v = v * 10 + (*p - '0');
    }
    if (negative) v = -v;
    // The sign is applied first, so -2147483648 fits while 2147483648 sets *overflow.
    if (v > 2147483647LL || v < -2147483648LL) {
        *overflow = true;
        return false;
    }
    *value = int(v);
    return true;
}

} // namespace xmlbind
