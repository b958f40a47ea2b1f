/*
 * Converts amounts between figures and Chinese capital figures by way of plain decimal text. The
 * way to capitals rounds first, takes the text from shortestNumberText and walks it digit by
 * digit, the integer part in groups of four from the right. The way back normalises the wording,
 * adds up the units in one pass and hands the sum to shortestNumberText again. valueText uses the
 * same text for stored floating-point values. No function keeps state between calls.
 */
#include "common/RmbConvert.h"

#include <QList>

#include <cmath>

namespace RmbConvert {

namespace {

const QChar kDigits[] = {u'零', u'壹', u'贰', u'叁', u'肆', u'伍', u'陆', u'柒', u'捌', u'玖'};

QString digitWord(QChar d)
{
    return QString(kDigits[d.digitValue()]);
}

} // namespace

QString shortestNumberText(double value)
{
    // Zero has no logarithm, so it must leave before log10 below.
    if (value == 0)
        return QStringLiteral("0");
    if (!std::isfinite(value))
        return QString::number(value);   // "inf", "-inf", "nan"
    // Decimals so that at most 15 significant digits are written.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // 1234.5 has exponent 3 and gets 11 decimals; 0.05 has exponent -2 and gets 16. From 10^14 up
    // there are none.
    const int decimals = std::max(0, 14 - exponent);
    QString s = QString::number(value, 'f', decimals);
    // Without a point the zeros belong to the integer, so 100000000000000 must keep them.
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString CurrencyToChineseUpper(double amount)
{
    // Rounding comes before the sign is looked at, so -0.00001 becomes plain 0 and gets no 负.
    const double a = std::nearbyint(amount * 10000.0);   // ties to even
    QString s = shortestNumberText(a / 10000.0);
    bool negative = false;
    if (s.startsWith(QLatin1Char('-'))) {
        negative = true;
        s.remove(0, 1);
    }
    const int dot = s.indexOf(QLatin1Char('.'));
    const QString I = dot < 0 ? s : s.left(dot);
    const QString F = dot < 0 ? QString() : s.mid(dot + 1);
    // z holds when the integer part ends in 0: a single 零 then goes before the decimals and a
    // leading decimal 0 is not written again, so 0.05 gives 零伍分.
    const bool z = I.endsWith(QLatin1Char('0'));

    static const QString places[] = {QString(), QString(), QStringLiteral("拾"), QStringLiteral("佰"),
                                     QStringLiteral("仟")};
    static const QString groups[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"),
                                     QStringLiteral("兆")};
    QString result;
    // Z says that the digit to the right was 0 or that there was none; it carries over from group
    // to group. A run of zeros thus gives one 零 and trailing zeros give none: 100500 becomes
    // 壹拾万零伍佰元整.
    bool Z = true;
    int g = 0;
    for (int end = I.size(); end > 0; end -= 4, ++g) {
        const int start = std::max(0, end - 4);
        QString groupText;
        int k = 1;
        for (int i = end - 1; i >= start; --i, ++k) {
            const QChar d = I[i];
            if (d == u'0') {
                if (!Z && k != 1)
                    groupText.prepend(QStringLiteral("零"));
                Z = true;
            } else {
                groupText.prepend(places[k]);
                groupText.prepend(digitWord(d));
                Z = false;
            }
        }
        // A group of four zeros gets no unit but leaves one 零 between its neighbours: 100001000
        // becomes 壹亿零壹仟元整.
        if (groupText.isEmpty()) {
            if (!result.isEmpty() && !result.startsWith(u'零'))
                result.prepend(QStringLiteral("零"));
        } else if (g < 4) {
            result.prepend(groupText + groups[g]);
        }
    }
    if (!result.isEmpty())
        result += QStringLiteral("元");
    if (!F.isEmpty()) {
        if (z)
            result += QStringLiteral("零");
        for (int p = 0; p < F.size(); ++p) {
            const QChar d = F[p];
            if (!(d == u'0' && z))
                result += digitWord(d);
            if (p == 0 && d != u'0')
                result += QStringLiteral("角");
            else if (p == 1)
                result += QStringLiteral("分");
            else if (p == 2)
                result += QStringLiteral("厘");
        }
    }
    // Only a plain 0 gets here empty, and ends as 零整.
    if (result.isEmpty())
        result = QStringLiteral("零");
    if (negative)
        result.prepend(QStringLiteral("负"));
    // 整 closes sums that, in whole hundredths, divide by ten: 3.2 gives 320 and gets it, 3.25
    // gives 325 and does not.
    const double hundredths = std::nearbyint(a * 100.0 / 10000.0);
    if (std::fmod(hundredths, 10.0) == 0)
        result += QStringLiteral("整");
    return result;
}

QString ChineseUpperToNumberText(const QString& input)
{
    QString t = input;
    t.replace(QStringLiteral("万万"), QStringLiteral("亿"));
    t.replace(u'点', u'元');
    t.replace(u'块', u'元');
    t.replace(u'毛', u'角');
    static const QString capitals = QStringLiteral("壹贰叁肆伍陆柒捌玖拾佰仟");
    static const QString plain = QStringLiteral("一二三四五六七八九十百千");
    for (int i = 0; i < capitals.size(); ++i)
        t.replace(capitals[i], plain[i]);

    static const QString digits = QStringLiteral("一二三四五六七八九");
    double T = 0;        // integer part collected so far
    double S = 0;        // the current section below ten thousand
    double D = 0;        // pending digit
    double frac = 0;     // decimals
    int K = 0;           // next decimal place; 0 while in the integer part
    int pending = -1;    // a decimal digit waiting for its unit
    bool negative = false;

    for (const QChar ch : std::as_const(t)) {
        const int dv = digits.indexOf(ch) + 1;
        if (K > 0) {
            // Decimals: a digit takes the unit that follows it (角, 分, 厘),
            // else its place; 零 holds a place too ("一点零五" is 1.05).
            if (dv > 0 || ch == u'零') {
                // Two digits in a row mean the first had no unit, so it takes the current place
                // and K moves on.
                if (pending >= 0)
                    frac += pending * std::pow(10.0, -K++);
                pending = dv > 0 ? dv : 0;
                continue;
            }
            const int n = ch == u'角' ? 1 : ch == u'分' ? 2 : ch == u'厘' ? 3 : 0;
            if (n > 0) {
                if (pending >= 0)
                    frac += pending * std::pow(10.0, -n);
                pending = -1;
                K = n + 1;
            } else if (ch == u'负') {
                negative = true;
            }
            continue;
        }
        if (dv > 0) {
            D = dv;
            continue;
        }
        if (ch == u'十' || ch == u'百' || ch == u'千') {
            const int n = ch == u'十' ? 1 : ch == u'百' ? 2 : 3;
            // A place word with no digit before it counts one ("十五" is 15).
            S += (D == 0 ? 1 : D) * std::pow(10.0, n);
        } else if (ch == u'万' || ch == u'亿' || ch == u'兆') {
            const double unit = ch == u'万' ? 1e4 : ch == u'亿' ? 1e8 : 1e12;
            double cur = S + D;
            // A bare unit counts once, so 万 alone is 10000.
            if (cur == 0 && T == 0)
                cur = 1;
            // "一万亿": a bigger unit multiplies what came before it.
            if (T < unit)
                T = (T + cur) * unit;
            else
                T += cur * unit;
            S = 0;
        } else if (ch == u'角' || ch == u'分' || ch == u'厘') {
            const int n = ch == u'角' ? 1 : ch == u'分' ? 2 : 3;
            frac += (S + D) * std::pow(10.0, -n);
            S = 0;
            K = n + 1;
        } else if (ch == u'元') {
            T += S + D;
            S = 0;
            K = 1;
        } else if (ch == u'负') {
            negative = true;
        }
        // The digit is used up; if kept, 二十 would add its 2 again at the end and give 22.
        D = 0;
    }
    // A last digit without a unit: 一点零五 ends with 5 pending and K at 2, which adds 0.05.
    if (K > 0 && pending >= 0)
        frac += pending * std::pow(10.0, -K);
    // S and D still hold what no 万 or 元 has closed: 十五 leaves 10 and 5.
    const double value = T + S + D + frac;
    return shortestNumberText(negative ? -value : value);
}

QString valueText(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return shortestNumberText(value.toDouble());
    return value.toString();
}

} // namespace RmbConvert
