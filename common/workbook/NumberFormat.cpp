/*
 * Shows a cell value the way its spreadsheet number format code asks. formatNumber cuts the code
 * into sections with splitSections, turns them into tokens with parseSection, picks one section by
 * sign or condition, and hands the value to renderDate or renderNumber, or writes the section's
 * text alone. formatText does the same for texts with the fourth section or a lone section holding
 * "@". renderNumber works on the magnitude, the minus being decided beforehand in formatNumber.
 * Nothing is kept between calls, so the code is parsed anew for each value.
 */
#include "common/workbook/NumberFormat.h"

#include "common/RmbConvert.h"

#include <QDate>
#include <QLocale>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <vector>

namespace workbook {

// Codes of the formats that a workbook names by number alone. 0 and numbers not listed give
// "General".
QString builtinFormatCode(int id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("\"¥\"#,##0;\"¥\"\\-#,##0");
    case 6: return QStringLiteral("\"¥\"#,##0;[Red]\"¥\"\\-#,##0");
    case 7: return QStringLiteral("\"¥\"#,##0.00;\"¥\"\\-#,##0.00");
    case 8: return QStringLiteral("\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/?\?");
    case 14: return QStringLiteral("yyyy/m/d");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy/m/d h:mm");
    case 27: case 36: case 50: case 52: case 57: return QStringLiteral("yyyy\"年\"m\"月\"");
    case 28: case 29: case 51: case 53: case 54: case 58: return QStringLiteral("m\"月\"d\"日\"");
    case 30: return QStringLiteral("m-d-yy");
    case 31: return QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    case 32: return QStringLiteral("h\"时\"mm\"分\"");
    case 33: return QStringLiteral("h\"时\"mm\"分\"ss\"秒\"");
    case 34: case 55: return QStringLiteral("上午/下午h\"时\"mm\"分\"");
    case 35: case 56: return QStringLiteral("上午/下午h\"时\"mm\"分\"ss\"秒\"");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 41: return QStringLiteral("_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ");
    case 42: return QStringLiteral("_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ");
    case 43: return QStringLiteral("_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ");
    case 44: return QStringLiteral("_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("General");
    }
}

// Negative zero equals 0 and so gives "0" too, as do infinities and NaN.
QString numberText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    return RmbConvert::shortestNumberText(value);
}

// Rounds to 15 significant digits by writing the number out and reading it back: 0.1 + 0.2, which
// is 0.30000000000000004, becomes 0.3. Whole numbers below 1e15 have at most 15 digits and skip
// the detour.
double storedNumber(double value)
{
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return value;   // exact as it is
    char text[40];
    // Sign, 15 digits, point, leading zeros and exponent fit well inside the 40 characters, so the
    // error code is not looked at.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
    double out = value;
    std::from_chars(text, end, out);
    return out;
}

namespace {

// One element of a parsed section. Quotes, escapes and brackets are already resolved, so the
// renderers see the meaning and not the spelling.
struct Token {
    // The order counts: kText in parseSection is indexed by these values, so a kind inserted or
    // moved here needs the same change there.
    enum Kind { Literal, Zero, Hash, Question, Point, Comma, Percent, Exponent, At, Date, AmPm, General, Slash };
    Kind kind = Literal;
    QString text;        // Literal: the text; Date: the letter run ("yyyy", "[h]", ".00"); AmPm: the form
    bool plusSign = false;   // Exponent: "E+" shows the sign of a positive exponent
};

// One part of a code between semicolons, with its condition if it has one, as "[>=100]" gives op
// ">=" and operand 100.
struct Section {
    std::vector<Token> tokens;
    bool hasCondition = false;
    QString op;
    double operand = 0;
    // One date or AM/PM token makes the whole section a date; formatNumber asks this before it
    // looks for digits.
    bool isDate() const
    {
        for (const Token& t : tokens)
            if (t.kind == Token::Date || t.kind == Token::AmPm)
                return true;
        return false;
    }
    bool has(Token::Kind k) const
    {
        for (const Token& t : tokens)
            if (t.kind == k)
                return true;
        return false;
    }
    // Meaningful only with hasCondition set. "=" and operators not listed fall through to the test
    // for equality.
    bool matches(double v) const
    {
        if (op == u"<") return v < operand;
        if (op == u"<=") return v <= operand;
        if (op == u">") return v > operand;
        if (op == u">=") return v >= operand;
        if (op == u"<>") return v != operand;
        return v == operand;
    }
};

// Splits at semicolons that are not quoted, bracketed or escaped. Quotes and backslashes stay in
// the pieces because parseSection still needs them. An empty code gives one empty section, so the
// result has at least one entry.
QStringList splitSections(const QString& code)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        // The escaped character is taken along unread, so an escaped quote opens no quotation and
        // an escaped semicolon ends no section.
        if (c == u'\\' && !quoted && i + 1 < code.size()) {
            cur += c;
            cur += code.at(++i);
            continue;
        }
        if (c == u'"' && !bracket)
            quoted = !quoted;
        else if (c == u'[' && !quoted)
            bracket = true;
        else if (c == u']' && !quoted)
            bracket = false;
        if (c == u';' && !quoted && !bracket) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// Besides the usual letters, "e" is a year, "b" the year plus 543 and "a" a Chinese weekday;
// renderDate holds the meaning of each.
bool isDateLetter(QChar c)
{
    switch (c.toLower().unicode()) {
    case u'y': case u'm': case u'd': case u'h': case u's': case u'e': case u'a': case u'b': return true;
    default: return false;
    }
}

// Reads one section from left to right into tokens. The order of the tests matters: "General",
// "AM/PM", "A/P" and the exponent must come before isDateLetter, which would otherwise take their
// letters "a", "e" or "m" as date parts. Characters without a meaning become literals.
Section parseSection(const QString& s)
{
    Section sec;
    // Neighbouring literals are joined into one token.
    auto literal = [&](const QString& text) {
        if (!sec.tokens.empty() && sec.tokens.back().kind == Token::Literal)
            sec.tokens.back().text += text;
        else
            sec.tokens.push_back({Token::Literal, text});
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const QString rest = s.mid(i);
        if (c == u'"') {
            const qsizetype end = s.indexOf(u'"', i + 1);
            // An unclosed quote runs to the end of the section; i is then set to the size, which
            // ends the loop. Brackets below are treated alike.
            literal(s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1));
            i = end < 0 ? s.size() : end;
        } else if (c == u'\\') {
            if (i + 1 < s.size())
                literal(s.at(++i));
        } else if (c == u'_') {
            ++i;   // room for the next character: a blank
            literal(QStringLiteral(" "));
        } else if (c == u'*') {
            ++i;   // fills the column's width, which is not laid out
        } else if (c == u'[') {
            const qsizetype end = s.indexOf(u']', i + 1);
            const QString inner = s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            i = end < 0 ? s.size() : end;
            const QString lower = inner.toLower();
            if (inner.startsWith(u'$')) {
                // A currency mark with a locale: "[$¥-804]" leaves the literal "¥", while
                // "[$-409]" has nothing before the dash and leaves none.
                const QString symbol = inner.mid(1).section(u'-', 0, 0);
                if (!symbol.isEmpty())
                    literal(symbol);
            } else if (!inner.isEmpty() && (inner.at(0) == u'<' || inner.at(0) == u'>' || inner.at(0) == u'=')) {
                qsizetype k = 0;
                // Takes the whole run of operator characters, so ">=" is not cut to ">". An
                // operand that is no number reads as 0.
                while (k < inner.size() && QStringLiteral("<>=").contains(inner.at(k)))
                    ++k;
                sec.hasCondition = true;
                sec.op = inner.left(k);
                sec.operand = QLocale::c().toDouble(inner.mid(k).trimmed());
            } else if (!lower.isEmpty()
                       && (lower.count(u'h') == lower.size() || lower.count(u'm') == lower.size()
                           || lower.count(u's') == lower.size())) {
                // Elapsed time. The run is reduced to one letter, so "[hh]" and "[h]" are the same
                // token and renderDate has three spellings to know.
                sec.tokens.push_back({Token::Date, QLatin1Char('[') + lower.left(1) + QLatin1Char(']')});
            }
            // Colours, DBNum and the like change no characters here.
        } else if (rest.startsWith(QLatin1String("General"), Qt::CaseInsensitive)) {
            sec.tokens.push_back({Token::General, {}});
            // One less than the length of the word, since the loop's own step adds the last one;
            // the AM/PM forms below count the same way.
            i += 6;
        } else if (rest.startsWith(QLatin1String("AM/PM"), Qt::CaseInsensitive)) {
            sec.tokens.push_back({Token::AmPm, QStringLiteral("AM/PM")});
            i += 4;
        } else if (rest.startsWith(QLatin1String("A/P"), Qt::CaseInsensitive)) {
            sec.tokens.push_back({Token::AmPm, QStringLiteral("A/P")});
            i += 2;
        } else if (rest.startsWith(QStringLiteral("上午/下午"))) {
            sec.tokens.push_back({Token::AmPm, QStringLiteral("上午/下午")});
            i += 4;
        } else if ((c == u'E' || c == u'e') && i + 1 < s.size() && (s.at(i + 1) == u'+' || s.at(i + 1) == u'-')) {
            // A sign must follow the letter. A bare "e" goes on to the date letters and is a year.
            Token t{Token::Exponent, {}};
            t.plusSign = s.at(i + 1) == u'+';
            sec.tokens.push_back(t);
            ++i;
        } else if (isDateLetter(c)) {
            qsizetype j = i;
            // The run ignores case, and its length chooses the form later: "m", "mm" and "mmm" are
            // one token each, not one, two and three.
            while (j < s.size() && s.at(j).toLower() == c.toLower())
                ++j;
            sec.tokens.push_back({Token::Date, s.mid(i, j - i).toLower()});
            i = j - 1;
        } else if (c == u'0') {
            sec.tokens.push_back({Token::Zero, {}});
        } else if (c == u'#') {
            sec.tokens.push_back({Token::Hash, {}});
        } else if (c == u'?') {
            sec.tokens.push_back({Token::Question, {}});
        } else if (c == u'.') {
            sec.tokens.push_back({Token::Point, {}});
        } else if (c == u',') {
            sec.tokens.push_back({Token::Comma, {}});
        } else if (c == u'%') {
            sec.tokens.push_back({Token::Percent, {}});
        } else if (c == u'@') {
            sec.tokens.push_back({Token::At, {}});
        } else if (c == u'/') {
            sec.tokens.push_back({Token::Slash, {}});
        } else {
            literal(QString(c));
        }
    }
    // In a date section ".0" after seconds are tenths of a second, and the
    // other number characters are plain text.
    if (sec.isDate()) {
        // This pass has to wait until the whole section is read, as a date letter may follow the
        // characters it changes. In "yyyy/m/d" the slashes were read as fraction bars and become
        // plain "/" here; in "mm:ss.0" the point and the zero become one date token ".0".
        std::vector<Token> merged;
        for (size_t k = 0; k < sec.tokens.size(); ++k) {
            const Token& t = sec.tokens[k];
            if (t.kind == Token::Point && k + 1 < sec.tokens.size() && sec.tokens[k + 1].kind == Token::Zero) {
                QString frac = QStringLiteral(".");
                while (k + 1 < sec.tokens.size() && sec.tokens[k + 1].kind == Token::Zero) {
                    frac += QLatin1Char('0');
                    ++k;
                }
                merged.push_back({Token::Date, frac});
            } else if (t.kind == Token::Zero || t.kind == Token::Hash || t.kind == Token::Point
                       || t.kind == Token::Comma || t.kind == Token::Slash || t.kind == Token::Question) {
                // Indexed by Token::Kind; the kinds let in by the condition above are exactly
                // those with a character here.
                static const char kText[] = {0, '0', '#', '?', '.', ',', 0, 0, 0, 0, 0, 0, '/'};
                merged.push_back({Token::Literal, QString(QLatin1Char(kText[t.kind]))});
            } else {
                merged.push_back(t);
            }
        }
        sec.tokens = std::move(merged);
    }
    return sec;
}

// Text of a number in the General form. From 1e15 up and below 1e-9, zero excepted, it is written
// with an exponent and up to 15 significant digits: 1.5e20 gives "1.5E+20". Other magnitudes go to
// numberText.
QString generalText(double v)
{
    const double a = std::fabs(v);
    if (v != 0 && (a >= 1e15 || a < 1e-9)) {
        QString s = QString::number(v, 'E', 14);
        const qsizetype e = s.indexOf(u'E');
        QString mantissa = s.left(e);
        // Fourteen decimals guarantee a point, so the loop stops there at the latest and no zero
        // of the integer part is lost.
        while (mantissa.endsWith(u'0'))
            mantissa.chop(1);
        if (mantissa.endsWith(u'.'))
            mantissa.chop(1);
        return mantissa + s.mid(e);
    }
    return numberText(v);
}

const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                               "August", "September", "October", "November", "December"};
// Monday first, as QDate::dayOfWeek counts from 1 for Monday; both day lists are read at weekday -
// 1.
const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char16_t* const kChineseDays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

// Fills up with zeros but does not cut: 5 in width 2 gives "05", 123 stays "123". Callers pass
// numbers that are not negative.
QString pad(qint64 n, int width)
{
    return QString::number(n).rightJustified(width, u'0');
}

QString renderDate(double value, const Section& sec, bool date1904)
{
    // Days from the system's epoch; 1900's day 60 is the 29 February that
    // never was, kept for the count's sake.
    if (value < 0 || value >= 2958466)
        return QStringLiteral("########");
    // The longest run of decimals of a second sets the unit in which the time is counted.
    int fractionDigits = 0;
    for (const Token& t : sec.tokens)
        if (t.kind == Token::Date && t.text.startsWith(u'.'))
            fractionDigits = std::max<int>(fractionDigits, int(t.text.size() - 1));
    const double scale = std::pow(10.0, fractionDigits);
    // The whole value is rounded once, in the smallest unit, before it is split, so a carry
    // reaches the day. 1.999999 days are 172799.9136 seconds, rounded to 172800: day 2 at 0:00:00,
    // not day 1 at 24:00:00.
    const double totalUnits = std::round(value * 86400.0 * scale);
    const qint64 dayUnits = qint64(86400 * scale);
    qint64 days = qint64(totalUnits) / dayUnits;
    qint64 units = qint64(totalUnits) % dayUnits;
    const qint64 fraction = units % qint64(scale);
    const qint64 seconds = units / qint64(scale);

    int year = 1900, month = 1, day = 0, weekday = 0;
    if (date1904) {
        const QDate d = QDate(1904, 1, 1).addDays(days);
        year = d.year(); month = d.month(); day = d.day(); weekday = d.dayOfWeek();
    } else if (days == 60) {
        year = 1900; month = 2; day = 29; weekday = 3;
    } else if (days == 0) {
        year = 1900; month = 1; day = 0; weekday = 6;
    } else {
        const QDate d = QDate(1899, 12, 31).addDays(days < 60 ? days : days - 1);
        year = d.year(); month = d.month(); day = d.day(); weekday = d.dayOfWeek();
    }
    // An AM/PM mark anywhere in the section, even after the hour, switches the hours to the
    // 12-hour clock.
    const bool twelveHour = sec.has(Token::AmPm);
    const qint64 hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;

    QString out;
    for (size_t k = 0; k < sec.tokens.size(); ++k) {
        const Token& t = sec.tokens[k];
        if (t.kind == Token::Literal) {
            out += t.text;
            continue;
        }
        if (t.kind == Token::AmPm) {
            const bool pm = hour >= 12;
            if (t.text == u"A/P")
                out += pm ? QStringLiteral("P") : QStringLiteral("A");
            else if (t.text == u"AM/PM")
                out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
            else
                out += pm ? QStringLiteral("下午") : QStringLiteral("上午");
            continue;
        }
        // Other kinds, such as a percent sign, show nothing in a date section.
        if (t.kind != Token::Date)
            continue;
        const QString& x = t.text;
        const int n = int(x.size());
        switch (x.at(0).unicode()) {
        case u'[':
            // Elapsed units include the whole days: 1.5 under "[h]:mm" has days 1 and hour 12 and
            // shows "36:00".
            if (x == u"[h]") out += QString::number(days * 24 + hour);
            else if (x == u"[m]") out += QString::number((days * 24 + hour) * 60 + minute);
            else out += QString::number(((days * 24 + hour) * 60 + minute) * 60 + second);
            break;
        case u'.':
            // n counts the point as well. The fraction is padded to the longest run first, so 5
            // hundredths give ".05", and a shorter run in the same section shows the leading
            // digits of it.
            out += QLatin1Char('.') + pad(fraction, fractionDigits).left(n - 1);
            break;
        case u'y': case u'e':
            // One or two "y" give two digits, 2024 becoming "24"; longer runs and "e" give the
            // full year.
            out += n <= 2 && x.at(0) == u'y' ? pad(year % 100, 2) : QString::number(year);
            break;
        case u'b':
            out += QString::number(year + 543);
            break;
        case u'd':
            if (n == 1) out += QString::number(day);
            else if (n == 2) out += pad(day, 2);
            else if (n == 3) out += QString::fromLatin1(kDays[weekday - 1]).left(3);
            else out += QString::fromLatin1(kDays[weekday - 1]);
            break;
        case u'a':
            // "aaaa" gives "星期一" and "aaa" gives "周一" for a Monday; shorter runs are no weekday
            // and appear as typed.
            if (n >= 4) out += QStringLiteral("星期");
            else if (n == 3) out += QStringLiteral("周");
            if (n >= 3) out += QString::fromUtf16(kChineseDays[weekday - 1]);
            else out += x;
            break;
        case u'h': {
            qint64 h = hour;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            out += n >= 2 ? pad(h, 2) : QString::number(h);
            break;
        }
        case u's':
            out += n >= 2 ? pad(second, 2) : QString::number(second);
            break;
        case u'm': {
            // Minutes right after hours or right before seconds, else the month.
            auto dateNeighbour = [&](int step) -> const Token* {
                // Literals and AM/PM marks are passed over, so the colon in "h:mm" does not hide
                // the hour.
                for (int j = int(k) + step; j >= 0 && j < int(sec.tokens.size()); j += step)
                    if (sec.tokens[size_t(j)].kind == Token::Date)
                        return &sec.tokens[size_t(j)];
                return nullptr;
            };
            const Token* before = dateNeighbour(-1);
            const Token* after = dateNeighbour(1);
            // In "yyyy/m/d h:mm" the first "m" stands between year and day and is the month, while
            // "mm" follows the hour and is minutes. Three letters or more are a month whatever
            // stands beside them.
            const bool minutes = n <= 2 && ((before && (before->text.startsWith(u'h') || before->text == u"[h]"))
                                            || (after && (after->text.startsWith(u's') || after->text == u"[s]")));
            if (minutes) out += n == 2 ? pad(minute, 2) : QString::number(minute);
            else if (n == 1) out += QString::number(month);
            else if (n == 2) out += pad(month, 2);
            else if (n == 3) out += QString::fromLatin1(kMonths[month - 1]).left(3);
            else if (n == 4) out += QString::fromLatin1(kMonths[month - 1]);
            else out += QString::fromLatin1(kMonths[month - 1]).left(1);
            break;
        }
        default:
            break;
        }
    }
    return out;
}

// The integer and decimal digits of a rounded magnitude.
void splitDigits(double magnitude, int decimals, QString* integer, QString* fraction)
{
    // The rounding to the shown decimals happens here, so 9.99 with one decimal arrives as "10.0"
    // and its carry is already in the integer digits.
    const QString s = QString::number(magnitude, 'f', decimals);
    const qsizetype point = s.indexOf(u'.');
    *integer = point < 0 ? s : s.left(point);
    *fraction = point < 0 ? QString() : s.mid(point + 1);
    // A lone zero counts as no digit, which lets the placeholder decide: 0.5 shows ".5" under
    // "#.0" and "0.5" under "0.0".
    if (*integer == u"0")
        integer->clear();
}

// Places that take a digit. They differ only when there is none: "0" shows a zero, "#" nothing and
// "?" a blank.
bool isPlaceholder(const Token& t)
{
    return t.kind == Token::Zero || t.kind == Token::Hash || t.kind == Token::Question;
}

// Integer placeholders filled right to left; the leftmost takes every
// digit left over.
QString renderInteger(const std::vector<Token>& tokens, const QString& digits, bool grouping)
{
    // The count tells the loop below which placeholder is the leftmost, as it walks from the
    // right.
    int placeholders = 0;
    for (const Token& t : tokens)
        placeholders += isPlaceholder(t);
    QString out;
    qsizetype next = digits.size();   // digits[next - 1] is the next to place
    int emitted = 0;
    // Puts one digit in front, with a comma after every third one. For 1234567 under "#,##0" the
    // fourth and the seventh digit each find a multiple of three behind them, which gives
    // "1,234,567". Blanks from "?" are not counted.
    auto put = [&](QChar d) {
        if (grouping && emitted > 0 && emitted % 3 == 0)
            out.prepend(u',');
        out.prepend(d);
        ++emitted;
    };
    int seen = 0;
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        const Token& t = *it;
        if (isPlaceholder(t)) {
            ++seen;
            if (next > 0)
                put(digits.at(--next));
            else if (t.kind == Token::Zero)
                put(u'0');
            else if (t.kind == Token::Question)
                out.prepend(u' ');
            if (seen == placeholders)
                while (next > 0)
                    put(digits.at(--next));
        } else if (t.kind == Token::Literal) {
            // Literals keep their place among the digits: 5551234 under "000-0000" gives
            // "555-1234".
            out.prepend(t.text);
        } else if (t.kind == Token::Percent) {
            out.prepend(u'%');
        }
    }
    return out;
}

// Decimal places are filled from the left, but which zeros to hide is known only from the right,
// so the places are decided in a first pass and written with their literals in a second.
QString renderFraction(const std::vector<Token>& tokens, const QString& digits)
{
    std::vector<const Token*> places;
    for (const Token& t : tokens)
        if (isPlaceholder(t))
            places.push_back(&t);
    // Trailing zeros go under "#" and turn into blanks under "?".
    std::vector<QChar> shown(places.size());
    bool trimming = true;
    for (int j = int(places.size()) - 1; j >= 0; --j) {
        const QChar d = j < digits.size() ? digits.at(j) : QChar(u'0');
        // Hiding ends at the first digit that is not zero or the first "0" place. With "50" under
        // ".0#" the last place is hidden and ".5" remains; under ".0?" it becomes a blank, which
        // keeps columns aligned. A null character marks a hidden place.
        if (trimming && d == u'0' && places[size_t(j)]->kind != Token::Zero)
            shown[size_t(j)] = places[size_t(j)]->kind == Token::Question ? QChar(u' ') : QChar();
        else {
            trimming = false;
            shown[size_t(j)] = d;
        }
    }
    QString out;
    size_t j = 0;
    for (const Token& t : tokens) {
        if (isPlaceholder(t)) {
            if (!shown[j].isNull())
                out += shown[j];
            ++j;
        } else if (t.kind == Token::Literal) {
            out += t.text;
        } else if (t.kind == Token::Percent) {
            out += u'%';
        }
    }
    return out;
}

// Writes the magnitude of value through a number section; the sign comes from minus alone, so a
// negative section can show brackets instead.
QString renderNumber(double value, const Section& sec, bool minus)
{
    if (sec.has(Token::Slash))   // fractions are left to the general form
        return (minus ? QStringLiteral("-") : QString()) + generalText(std::fabs(value));
    if (sec.has(Token::General)) {
        QString out;
        // Only the literals beside the word are kept: 5 under General"m" shows "5m".
        for (const Token& t : sec.tokens)
            out += t.kind == Token::General ? generalText(std::fabs(value)) : t.kind == Token::Literal ? t.text : QString();
        return (minus ? QStringLiteral("-") : QString()) + out;
    }
    // Regions: before the point, between point and exponent, after it.
    std::vector<Token> intPart, decPart, expPart;
    const Token* exponent = nullptr;
    bool point = false;
    int percent = 0;
    // Tokens go to the region they stand in, literals included, so that text between digits is
    // printed where the code has it.
    for (const Token& t : sec.tokens) {
        if (t.kind == Token::Exponent) {
            exponent = &t;
            continue;
        }
        if (t.kind == Token::Point && !exponent && !point) {
            point = true;
            continue;
        }
        // The sign is counted for the scaling and still passed on, as the renderers print it at
        // its place.
        if (t.kind == Token::Percent)
            ++percent;
        (exponent ? expPart : point ? decPart : intPart).push_back(t);
    }
    // A comma between integer placeholders groups thousands; commas after
    // the last one scale by a thousand each.
    bool grouping = false;
    int scaling = 0;
    std::vector<Token> integer;
    for (size_t k = 0; k < intPart.size(); ++k) {
        if (intPart[k].kind != Token::Comma) {
            integer.push_back(intPart[k]);
            continue;
        }
        bool later = false;
        // In "#,##0," the first comma has placeholders after it and groups, while the last has
        // none and scales: 1234567 becomes 1234.567 and shows "1,235".
        for (size_t j = k + 1; j < intPart.size(); ++j)
            later = later || isPlaceholder(intPart[j]);
        if (later)
            grouping = true;
        else
            ++scaling;
    }
    // The number of decimal places is the number of placeholders after the point; the value is
    // rounded to it in splitDigits.
    int decimals = 0;
    for (const Token& t : decPart)
        decimals += isPlaceholder(t);
    int intSlots = 0, intZeros = 0;
    bool intHash = false;
    for (const Token& t : integer) {
        intSlots += isPlaceholder(t);
        intZeros += t.kind == Token::Zero;
        intHash = intHash || t.kind == Token::Hash;
    }

    // Each percent sign multiplies by 100 and each scaling comma divides by 1000: 0.125 under
    // "0.0%" shows "12.5%".
    double v = std::fabs(value) * std::pow(100.0, percent) / std::pow(1000.0, scaling);
    // Removes the noise of the multiplication before the decimals are cut: 1.005 * 100 is
    // 100.49999999999999 and becomes 100.5.
    v = QString::number(v, 'g', 15).toDouble();   // 15 significant digits, as stored
    QString out = minus ? QStringLiteral("-") : QString();
    if (exponent) {
        // Zero has no logarithm and takes exponent 0.
        int exp = v == 0 ? 0 : int(std::floor(std::log10(v)));
        // Integer digits the mantissa shall have: the number of "0" places, at least one. 12345
        // under "0.00E+00" has exponent 4 and shows "1.23E+04"; under "00.0E+00" it gives up one
        // power and shows "12.3E+03".
        const int lead = std::max(1, intSlots > 1 && intHash ? 1 : std::max(1, intZeros));
        if (intSlots > 1 && intHash) {   // engineering: exponent a multiple of the places
            // Under "##0.0E+0" the exponent moves in steps of three, so 12345 shows "12.3E+3". The
            // division is done in floating point and rounded down because an integer division
            // would round a negative exponent towards zero: -4 must become -6, giving "120.0E-6"
            // for 0.00012.
            exp = int(std::floor(double(exp) / intSlots)) * intSlots;
        } else {
            exp -= lead - 1;
        }
        double mantissa = v == 0 ? 0 : v / std::pow(10.0, exp);
        QString i, f;
        splitDigits(mantissa, decimals, &i, &f);
        // 9.999 under "0.00E+00" rounds to "10.00", one digit too many; the exponent goes up by
        // one and the digits are taken again, giving "1.00E+01". The engineering form is left out,
        // since its mantissa may have several integer digits.
        if (!(intSlots > 1 && intHash) && i.size() > lead) {   // rounding carried a digit
            ++exp;
            splitDigits(mantissa / 10, decimals, &i, &f);
        }
        out += renderInteger(integer, i, grouping);
        if (point)
            out += QLatin1Char('.') + renderFraction(decPart, f);
        // "E-" in the code shows the sign of negative exponents only, "E+" that of both.
        out += QLatin1Char('E') + QString(exp < 0 ? QStringLiteral("-") : exponent->plusSign ? QStringLiteral("+") : QString());
        int expZeros = 0;
        for (const Token& t : expPart)
            expZeros += t.kind == Token::Zero || t.kind == Token::Hash;
        // The exponent has at least one digit and grows beyond its places when needed, 1e100
        // ending in "E+100" under "0E+00".
        out += pad(std::abs(exp), std::max(1, expZeros));
        return out;
    }
    QString i, f;
    splitDigits(v, decimals, &i, &f);
    out += renderInteger(integer, i, grouping);
    // The point stays even when the decimals after it are hidden: 3 under "0.##" shows "3.".
    if (point)
        out += QLatin1Char('.') + renderFraction(decPart, f);
    return out;
}

} // namespace

// An empty code counts as "General". Without conditions the sections stand for positive, negative
// and zero values; with two sections zero uses the first. A condition in one of the first two
// sections replaces that choice by the search below.
QString formatNumber(double value, const QString& code, bool date1904)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    std::vector<Section> sections;
    for (const QString& s : splitSections(code.isEmpty() ? QStringLiteral("General") : code))
        sections.push_back(parseSection(s));
    // The number sections (a fourth one is for texts).
    const size_t count = std::min<size_t>(sections.size(), 3);
    // Points into sections, which must not grow from here on.
    const Section* chosen = &sections[0];
    bool ownSign = false;   // the negative section: it shows its own sign, if any
    const bool conditions = sections[0].hasCondition || (count > 1 && sections[1].hasCondition);
    if (conditions) {
        chosen = nullptr;
        // The first section whose condition holds wins, then the first without a condition. Under
        // "[>=100]0;0.0" the value 150 shows "150" and 5 shows "5.0"; under "[>=100]0" alone 5
        // finds no section and shows as a filled cell.
        for (size_t k = 0; k < count && !chosen; ++k)
            if (sections[k].hasCondition && sections[k].matches(value))
                chosen = &sections[k];
        for (size_t k = 0; k < count && !chosen; ++k)
            if (!sections[k].hasCondition)
                chosen = &sections[k];
        if (!chosen)
            return QStringLiteral("########");
    } else if (value < 0 && count >= 2) {
        chosen = &sections[1];
        // -5 under "0;(0)" shows "(5)": the brackets stand for the sign, so no minus is added.
        ownSign = true;
    } else if (value == 0 && count >= 3) {
        chosen = &sections[2];
    }
    // Only the first section (and the only one) gets a minus of ours.
    const bool minus = value < 0 && !ownSign && (!conditions || chosen == &sections[0]);
    // Dates are asked first and take no minus, as renderDate refuses negative values.
    if (chosen->isDate())
        return renderDate(value, *chosen, date1904);
    const bool hasNumber = chosen->has(Token::Zero) || chosen->has(Token::Hash) || chosen->has(Token::Question)
                           || chosen->has(Token::General) || chosen->has(Token::Slash);
    // An empty section ends here with an empty text, which is how "0;;" hides negative values and
    // zeros.
    if (!hasNumber) {   // a section of text only shows that text
        QString out;
        for (const Token& t : chosen->tokens)
            if (t.kind == Token::Literal)
                out += t.text;
            else if (t.kind == Token::Percent)
                out += u'%';
            else if (t.kind == Token::At)   // a text format shows a number in the general form
                out += generalText(std::fabs(value));
        return (minus ? QStringLiteral("-") : QString()) + out;
    }
    return renderNumber(value, *chosen, minus);
}

// A fourth section is used for texts even when it is empty, so ";;;" hides them. A single section
// counts only if it holds "@"; with other codes the text comes back unchanged. Under "0;0;0;"x"@"
// the text "ab" shows "xab".
QString formatText(const QString& text, const QString& code)
{
    const QStringList parts = splitSections(code);
    Section sec;
    if (parts.size() >= 4)
        sec = parseSection(parts.at(3));
    else if (parts.size() == 1 && parseSection(parts.at(0)).has(Token::At))
        sec = parseSection(parts.at(0));
    else
        return text;
    QString out;
    // Tokens other than "@" and literals have no digits to show for a text and are passed over.
    for (const Token& t : sec.tokens)
        if (t.kind == Token::At)
            out += text;
        else if (t.kind == Token::Literal)
            out += t.text;
    return out;
}

} // namespace workbook
