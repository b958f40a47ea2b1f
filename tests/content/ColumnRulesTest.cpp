// What a column's data type makes of its editor: the masks run through the
// same validator the editors use, bounds, formats, widths and hints.

#include "ContentFixtures.h"
#include "content/editor/ColumnRules.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace content::editor;

namespace {

// The settings of one mask, with inputs and the state expected for each. Partial means that the
// text does not match yet but could with more typing.
struct MaskCase {
    const char* kind;   // "N", "B", or "Y" for the rate mask
    int cd, xsw;
    std::vector<std::pair<const char*, MaskState>> inputs;
};

// The rate mask depends on the decimals alone, so cd is ignored for "Y" and its cases put 0 there.
QString maskOf(const MaskCase& c)
{
    return QLatin1String(c.kind) == QLatin1String("Y") ? rateMask(c.xsw) : numberMask(QLatin1String(c.kind), c.cd, c.xsw);
}

} // namespace

TEST(ColumnRules, MasksAcceptAndRefuseAsTheirRulesSay)
{
    constexpr auto A = MaskState::Accepted, P = MaskState::Partial, R = MaskState::Refused;
    // With CD 5 and XSW 2 three integer digits remain: 999.99 passes and 1234 is refused. "12." is
    // partial because a digit may follow. For "B", 1.0 is partial with two decimals, as it can
    // still become 1.01, while 12.50 is full and refused.
    const std::vector<MaskCase> cases = {
        // three integer digits, two decimals
        {"N", 5, 2, {{"123", A}, {"-12.5", A}, {"0.05", A}, {"999.99", A}, {"0", A}, {"1234", R}, {"12.345", R},
                     {"01", R}, {"abc", R}, {"12.", P}}},
        // no decimals: n + 1 digits pass, a negative needs a single digit
        {"N", 3, 0, {{"1234", A}, {"-5", A}, {"0", A}, {"12345", R}, {"-12", R}, {"1.5", R}}},
        {"N", 1, 0, {{"99", A}, {"-9", A}, {"100", R}}},
        {"N", 2, 1, {{"0.5", A}, {"7", A}, {"10", R}, {"1.55", R}}},
        // quote amounts may not end in a zero decimal
        {"B", 5, 2, {{"12.5", A}, {"0.05", A}, {"100.01", A}, {"12.50", R}, {"1.0", P}}},
        {"B", 3, 1, {{"10.0", A}, {"0.5", A}, {"0.0", R}}},
        {"B", 2, 1, {{"1.5", A}, {"0.5", A}, {"1.0", A}, {"0.0", R}}},
        {"B", 4, 0, {{"12345", A}, {"123456", R}}},
        // discount rates in percent
        {"Y", 0, 0, {{"55", A}, {"100", A}, {"100.00", A}, {"5.5", R}, {"101", R}}},
        {"Y", 0, 2, {{"12.34", A}, {"100.0", A}, {"100.5", R}, {"12.345", R}}},
    };
    for (const MaskCase& c : cases) {
        const QString mask = maskOf(c);
        // Stops the test here, because the results for an invalid pattern would say nothing about
        // the rule.
        ASSERT_TRUE(QRegularExpression(mask).isValid()) << c.kind << c.cd << "/" << c.xsw << " " << mask.toStdString();
        for (const auto& [input, state] : c.inputs)
            EXPECT_EQ(checkMask(mask, QLatin1String(input)), state)
                << c.kind << " CD " << c.cd << " XSW " << c.xsw << " input " << input << " mask " << mask.toStdString();
    }
    // Pins the exact text. 0.05 matches through the last alternative, and 01 matches none of them.
    EXPECT_EQ(numberMask(QStringLiteral("N"), 5, 2),
              QStringLiteral("-?[1-9]{0,3}|-?[1-9][0-9]{0,2}|-?[1-9][0-9]{0,2}\\.[0-9]{0,1}[0-9]|-?0|-?[0-9]\\.[0-9]{0,1}[0-9]"));
    // With one decimal the zero is barred just in the last alternative: 1.0 passes through the
    // third, 0.0 is refused.
    EXPECT_EQ(numberMask(QStringLiteral("B"), 2, 1), QStringLiteral("-?[1-9]{0,1}|-?[1-9]|-?[1-9]\\.[0-9]|-?0|-?[0-9]\\.[1-9]"));

    // The rate mask's decimal part with no decimals is no valid pattern;
    // every mask this code builds is one.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("\\d{1,0}")).isValid());
    // Includes a negative number of decimals and more decimals than digits, such as 0 and 4.
    for (int cd = 0; cd <= 12; ++cd)
        for (int xsw = -1; xsw <= 4; ++xsw) {
            EXPECT_TRUE(QRegularExpression(numberMask(QStringLiteral("N"), cd, xsw)).isValid()) << cd << "/" << xsw;
            EXPECT_TRUE(QRegularExpression(numberMask(QStringLiteral("B"), cd, xsw)).isValid()) << cd << "/" << xsw;
            EXPECT_TRUE(QRegularExpression(rateMask(xsw)).isValid()) << xsw;
        }
}

TEST(ColumnRules, AmountBoundsFormatsWidthsAndHints)
{
    struct Amount {
        int cd, xsw;
        const char *format, *bound;
    };
    const QString nines22(22, QLatin1Char('9'));
    // CD minus XSW gives the nines before the point: 10 and 2 give eight. At zero or below, as for
    // 2 and 2, the bound falls back to 22 nines.
    for (const Amount& a : {Amount{10, 2, "￥,0.00", "99999999.99"}, Amount{8, 0, "￥,0", "99999999"},
                            Amount{1, 3, "￥,0.000", nullptr}, Amount{2, 2, "￥,0.00", nullptr}}) {
        EXPECT_EQ(amountDisplayFormat(a.xsw), QString::fromUtf8(a.format));
        const QString bound = a.bound ? QLatin1String(a.bound) : nines22 + QLatin1Char('.') + QString(a.xsw, QLatin1Char('9'));
        EXPECT_EQ(amountMaxValueText(a.cd, a.xsw), bound) << a.cd << "/" << a.xsw;
    }

    struct Width {
        int cd, page, width;
    };
    // The values fit 8 per character, at most the page less 400, at least 40: 60 characters want
    // 480 but get 400 on a page of 800.
    for (const Width& w : {Width{21, 1000, 168}, Width{21, 500, 100}, Width{2, 1000, 40}, Width{21, 300, 40},
                           Width{60, 800, 400}})
        EXPECT_EQ(editorWidth(w.cd, w.page), w.width) << w.cd << " on " << w.page;

    EXPECT_EQ(numberHint(QStringLiteral("数量"), QStringLiteral("10"), 2), QStringLiteral("数量(请输入数值,长度:10,小数位数:2)"));
    EXPECT_EQ(textHint(QStringLiteral("名称"), 21), QStringLiteral("名称(字符型，限制长度10个字)"));
}

TEST(ColumnRules, NumbersAreReadWithAPointWhateverTheLocale)
{
    const QLocale before;
    // German uses a decimal comma, so a reader that followed the default locale would accept 1,5.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    double v = 0;
    EXPECT_TRUE(readNumber(QStringLiteral(" 12.5 "), &v));
    EXPECT_DOUBLE_EQ(v, 12.5);
    for (const char* bad : {"1,5", "abc", "", "1e5", "1.2.3"})
        EXPECT_FALSE(readNumber(QLatin1String(bad), &v)) << bad;
    // The default locale is process-wide. The checks above are EXPECT and not ASSERT, so a failure
    // still reaches this line.
    QLocale::setDefault(before);
}
