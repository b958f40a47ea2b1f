/*
 * Turns a field's type code, total length cd and decimal count xsw into what an editor needs: type
 * tests, display formats, maximum values, input patterns, widths and hint texts. The functions
 * share no mutable state and can be called in any order. The patterns are returned as text, while
 * readNumber parses typed text itself.
 */
#include "content/editor/ColumnRules.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace content::editor {

bool isAmountType(const QString& sjlx)
{
    static const QStringList types = {"A", "S", "G", "F", "Z", "J", "Q"};
    return types.contains(sjlx);
}

bool isNumberType(const QString& sjlx)
{
    static const QStringList types = {"N", "81", "82"};
    return types.contains(sjlx);
}

QString amountDisplayFormat(int xsw)
{
    return xsw <= 0 ? QStringLiteral("￥,0") : QStringLiteral("￥,0.") + QString(xsw, QLatin1Char('0'));
}

QString amountMaxValueText(int cd, int xsw)
{
    // The decimals come out of the total length: cd 10 with xsw 2 gives 99999999.99. With no
    // integer digits left, 22 nines stand in as the integer part.
    const int k = std::max(0, cd - xsw);
    QString text = k == 0 ? QString(22, QLatin1Char('9')) : QString(k, QLatin1Char('9'));
    if (xsw > 0)
        text += QLatin1Char('.') + QString(xsw, QLatin1Char('9'));
    return text;
}

QString numberMask(const QString& kind, int cd, int xsw)
{
    const int n = std::max(1, cd - std::max(0, xsw));
    const int d = std::max(0, xsw);
    // A quote's amount may not end in a zero decimal.
    const QString last = kind == QLatin1String("B") ? QStringLiteral("[1-9]") : QStringLiteral("[0-9]");
    // D1 is "-1" when d is 0, so the return for whole numbers must stay ahead of its first use.
    const QString N = QString::number(n), N1 = QString::number(n - 1), D1 = QString::number(d - 1);
    if (d == 0)
        return n >= 2 ? QStringLiteral("-?[1-9]|[1-9][0-9]{0,") + N + QStringLiteral("}|0")
                      : QStringLiteral("-?[1-9][0-9]{0,") + N + QStringLiteral("}|0");
    const QString decimals = d > 1 ? QStringLiteral("[0-9]{0,") + D1 + QLatin1Char('}') + last : QStringLiteral("[0-9]");
    const QString smallDecimals = d > 1 ? decimals : last;
    if (n >= 2)
        return QStringLiteral("-?[1-9]{0,") + N + QStringLiteral("}|-?[1-9][0-9]{0,") + N1 + QStringLiteral("}|-?[1-9][0-9]{0,") + N1
               + QStringLiteral("}\\.") + decimals + QStringLiteral("|-?0|-?[0-9]\\.") + smallDecimals;
    // One integer digit: only the "N" form with one decimal lets it be 0.
    const QString one = kind == QLatin1String("B") || d > 1 ? QStringLiteral("[1-9]") : QStringLiteral("[0-9]");
    return QStringLiteral("-?[1-9]{0,") + N + QStringLiteral("}|-?") + one + QStringLiteral("|-?") + one + QStringLiteral("\\.") + decimals
           + QStringLiteral("|-?0|-?[0-9]\\.") + smallDecimals;
}

QString rateMask(int xsw)
{
    // "\d{1,0}" is no valid quantifier: without decimals the rate is whole.
    if (xsw < 1)
        return QStringLiteral("(\\d{1,2}|100|100\\.0|100\\.00)");
    // With xsw 2 this takes 7, 99.25 and 100.00, but not 100.5.
    return QStringLiteral("(\\d{1,2}(\\.\\d{1,") + QString::number(xsw) + QStringLiteral("})?|100|100\\.0|100\\.00)");
}

QString amountMask(int xsw)
{
    // Every part is optional, so empty text, a lone minus and "12." match too.
    return QStringLiteral("-?\\d*") + (xsw > 0 ? QStringLiteral("(\\.\\d{0,%1})?").arg(xsw) : QString());
}

int editorWidth(int cd, int pageWidth)
{
    const int w = cd * 8;
    const int a = pageWidth - 400;
    // The lower bound is applied last and wins: cd 100 on a 1000 wide page gives 600, on a 420
    // wide page 40.
    return std::max(40, std::min(w, a));
}

QString numberHint(const QString& zdsm, const QString& cdText, int xsw)
{
    return zdsm + QStringLiteral("(请输入数值,长度:") + cdText + QStringLiteral(",小数位数:") + QString::number(xsw) + QLatin1Char(')');
}

QString textHint(const QString& zdsm, int cd)
{
    return zdsm + QStringLiteral("(字符型，限制长度") + QString::number(cd / 2) + QStringLiteral("个字)");
}

bool readNumber(const QString& text, double* value)
{
    static const QRegularExpression decimal(QStringLiteral("\\A\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)\\s*\\z"));
    if (!decimal.match(text).hasMatch())
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // On failure the caller's value stays untouched; a null pointer just tests the text.
    if (ok && value)
        *value = v;
    return ok;
}

} // namespace content::editor
