// Amounts in Chinese capital figures, both ways.

#include "common/RmbConvert.h"
#include "common/velCommon.h"

#include <gtest/gtest.h>

#include <cmath>

using RmbConvert::ChineseUpperToNumberText;
using RmbConvert::CurrencyToChineseUpper;
using velCommon::MoneyToChineseUpper;

// Checks the converters between amounts and Chinese capital figures. Three table-driven tests fix
// exact texts for the two writers and the reader; the last one feeds each writer's text to the
// reader and compares with the shortest decimal text of the amount. MoneyToChineseUpper rounds to
// the fen, while CurrencyToChineseUpper keeps digits beyond it, so their tables differ on purpose.
TEST(Amounts, MoneyToChineseUpper)
{
    // 整 closes a text without fen. A 零 also precedes the jiao when the yuan figure ends in zero:
    // 100.5 gives 壹佰元零伍角整, but 12.3 gives 叁角整 without it. The double 1.005 lies slightly below
    // that figure, so rounding its binary value would lose the fen.
    const struct { double amount; const char* text; } cases[] = {
        {0, "零元整"},           // zero yuan, not a bare "整"
        {0.5, "伍角整"},
        {0.05, "伍分"},
        {1.05, "壹元零伍分"},    // the 零 of the empty jiao
        {10, "壹拾元整"},
        {100, "壹佰元整"},
        {101, "壹佰零壹元整"},
        {100.5, "壹佰元零伍角整"},
        {100.05, "壹佰元零伍分"},
        {10010, "壹万零壹拾元整"},
        {1000000, "壹佰万元整"},
        {100010000, "壹亿零壹万元整"},
        {123456789.12, "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
        {1.005, "壹元零壹分"},   // "#.00" rounds the decimal figure half up
        {12.3, "壹拾贰元叁角整"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MoneyToChineseUpper(c.amount), QString::fromUtf8(c.text)) << c.amount;
    // A negative amount reads as its amount after "负"; one that rounds to
    // nothing has no sign.
    const struct { double amount; const char* text; } negatives[] = {
        {-1, "负壹元整"},
        {-1.05, "负壹元零伍分"},
        {-123456789.12, "负壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
        {-0.5, "负伍角整"},
        {-0.004, "零元整"},
    };
    for (const auto& c : negatives)
        EXPECT_EQ(MoneyToChineseUpper(c.amount), QString::fromUtf8(c.text)) << c.amount;
    // NaN has no reading, so it must raise rather than return some text.
    EXPECT_THROW(MoneyToChineseUpper(std::nan("")), std::invalid_argument);
}

TEST(Amounts, CurrencyToChineseUpper)
{
    // Unlike the other writer, this one starts an amount below one yuan with 零, and zero has no 元.
    // The fourth decimal follows 厘 without a place word: 1.2345 ends in 肆厘伍.
    const struct { double amount; const char* text; } cases[] = {
        {0, "零整"},
        {0.5, "零伍角整"},
        {0.05, "零伍分"},
        {1.05, "壹元零伍分"},
        {10.5, "壹拾元零伍角整"},
        {10.05, "壹拾元零伍分"},
        {101, "壹佰零壹元整"},
        {10010, "壹万零壹拾元整"},
        {100000, "壹拾万元整"},
        {1000001, "壹佰万零壹元整"},
        {100000001, "壹亿零壹元整"},
        {1.2345, "壹元贰角叁分肆厘伍"},
        {1.234, "壹元贰角叁分肆厘"},
        {-3.2, "负叁元贰角整"},
        {1000000000000, "壹兆元整"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurrencyToChineseUpper(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

TEST(Amounts, ChineseUpperToNumberText)
{
    // Multipliers stack: 三万万 is 3 × 10000 × 10000, and 一万亿 equals 壹兆. Place words outrank a 零
    // before them, so 零伍角 is still 0.5, whereas after 点 position alone counts. Text without
    // figures gives "0", not an error.
    const struct { const char* text; const char* number; } cases[] = {
        {"壹万贰仟叁佰肆拾伍元陆角柒分", "12345.67"},
        {"一百元五角", "100.5"},
        {"伍角", "0.5"},
        {"一百零五", "105"},
        {"一亿二千万", "120000000"},
        {"五块五毛", "5.5"},
        {"三万万", "300000000"},
        {"", "0"},
        {"十五", "15"},               // a place word alone counts one
        {"壹元零伍分", "1.05"},       // the 零 holds the jiao place
        {"一点零五", "1.05"},
        {"壹拾元零伍角整", "10.5"},
        {"零伍分", "0.05"},
        {"负叁元贰角整", "-3.2"},
        {"一万亿", "1000000000000"},
        {"壹兆元整", "1000000000000"},
        {"壹元贰角叁分肆厘伍", "1.2345"},
        {"abc", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChineseUpperToNumberText(QString::fromUtf8(c.text)), QString::fromLatin1(c.number))
            << c.text;
}

TEST(Amounts, ConvertersRoundTrip)
{
    // At most two decimals here, since MoneyToChineseUpper would round away more. 2000300040005.6
    // leaves zeros inside each group of four digits: 2, 0003, 0004, 0005.
    const double amounts[] = {0, 0.01, 0.05, 0.1, 0.5, 0.99, 1, 1.05, 1.5, 9.09, 10, 10.01, 10.05,
                              10.5, 15, 20, 101, 110, 1000, 1001, 1010, 10010, 10100, 100000,
                              100001, 1000001, 10000000.07, 100000001, 100010000, 120000000,
                              123456789.12, 987654321.98, 1000000000000, 2000300040005.6};
    for (double a : amounts) {
        EXPECT_EQ(ChineseUpperToNumberText(MoneyToChineseUpper(a)), RmbConvert::shortestNumberText(a))
            << a << " " << MoneyToChineseUpper(a).toStdString();
        EXPECT_EQ(ChineseUpperToNumberText(CurrencyToChineseUpper(a)), RmbConvert::shortestNumberText(a))
            << a << " " << CurrencyToChineseUpper(a).toStdString();
        // Taking one off keeps the value negative even for a = 0, which becomes -1.
        EXPECT_EQ(ChineseUpperToNumberText(CurrencyToChineseUpper(-a - 1)), RmbConvert::shortestNumberText(-a - 1));
    }
    // Four decimals go through CurrencyToChineseUpper alone. Zeros between the figures, as in
    // 3.0405, check that empty places are kept on the way back.
    for (double a : {1.2345, 0.0005, 3.0405, 10.0001})
        EXPECT_EQ(ChineseUpperToNumberText(CurrencyToChineseUpper(a)), RmbConvert::shortestNumberText(a))
            << a << " " << CurrencyToChineseUpper(a).toStdString();
}
