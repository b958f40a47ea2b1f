// The cell texts the workbook roads read, golden cases written by hand:
// stored values, what a format shows, the text clean-up of the check, the
// number pattern and the mask engine on it.

#include "common/workbook/CellText.h"
#include "common/workbook/NumberFormat.h"
#include "common/workbook/NumberMask.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace workbook;

namespace {

// The style is an index into Workbook::cellFormats, not a format id: style 1 in
// ShownTextGoesThroughTheCellsFormat leads to id 164 there. GetCellData is called without the
// workbook, so the style cannot change the text it gives.
Cell number(double v, int style = 0)
{
    Cell c;
    c.kind = CellKind::Number;
    c.number = v;
    c.style = style;
    return c;
}

// Booleans carry their value in the number, 1 or 0, and leave the text empty; errors carry their
// code in the text.
Cell of(CellKind kind, const QString& text, double v = 0)
{
    Cell c;
    c.kind = kind;
    c.text = text;
    c.number = v;
    return c;
}

} // namespace

// The cases go into row 0, one column apiece, in array order. Mind the argument order: putCell
// takes row then column, GetCellData takes column then row.
TEST(CellText, GetCellDataGivesTheStoredValue)
{
    Sheet sheet;
    Cell formula = number(6);
    formula.hasFormula = true;
    formula.formula = QStringLiteral("A1*2");
    Cell pending;   // a formula the file gives no result for
    pending.hasFormula = true;
    pending.formula = QStringLiteral("A1+1");
    struct Case {
        const char* what;
        Cell cell;
        const char* text;
    };
    // 0.1 + 0.2 is held as 0.30000000000000004 and comes out as 0.3 at 15 significant digits;
    // 1234567.891234567 has 16 digits and loses one to rounding. The 18-digit whole number is not
    // cut to 15: its text keeps 17 digits and ends in a zero.
    const Case cases[] = {
        {"a number too wide for its column", number(1234567.5), "1234567.5"},
        {"binary noise of a sum", number(0.1 + 0.2), "0.3"},
        {"15 significant digits", number(1234567.891234567), "1234567.89123457"},
        // Plain digits whatever the size: the text goes into documents.
        {"a large number in full", number(123456789012345678.0), "123456789012345680"},
        {"a tiny one without an exponent", number(0.00001), "0.00001"},
        {"a whole number", number(42), "42"},
        {"negative zero", number(-0.0), "0"},
        {"a small decimal", number(-0.000125), "-0.000125"},
        {"a date is its serial number", number(45292), "45292"},
        {"text as stored", of(CellKind::Text, QStringLiteral(" 平整场地 ")), " 平整场地 "},
        {"true", of(CellKind::Boolean, {}, 1), "TRUE"},
        {"false", of(CellKind::Boolean, {}, 0), "FALSE"},
        {"an error keeps its code", of(CellKind::Error, QStringLiteral("#DIV/0!")), "#DIV/0!"},
        {"a formula's cached value", formula, "6"},
        {"a formula without a result", pending, ""},
    };
    int column = 0;
    for (const Case& c : cases)
        sheet.putCell(0, column++, c.cell);
    // The count starts again so that the second walk meets the columns in the order the first one
    // filled them.
    column = 0;
    for (const Case& c : cases)
        EXPECT_EQ(GetCellData(sheet, column++, 0), QString::fromUtf8(c.text)) << c.what;
    // Indexes outside the table give an empty text, no failure. QString compares null and empty as
    // equal, so these lines do not tell the two apart.
    EXPECT_EQ(GetCellData(sheet, 0, -1), QString()) << "row -1";
    EXPECT_EQ(GetCellData(sheet, -1, 0), QString()) << "column -1";
    EXPECT_EQ(GetCellData(sheet, 0, 5), QString()) << "a row that is not there";
    EXPECT_EQ(GetCellData(sheet, 40, 0), QString()) << "a cell that is not there";
}

// Runs a value through a format code with no workbook or cell behind it, so the result rests on
// value, code and date system alone.
TEST(CellText, FormatsShowWhatTheCellShows)
{
    struct Case {
        const char* code;
        double value;
        const char* shown;
        bool date1904 = false;
    };
    // Halves round away from zero: 2.5 gives 3, and 0.00125 as 0.125% gives 0.13%. A trailing
    // comma divides by 1000: 1234567 shows 1,235. With ##0 the exponent moves in steps of three:
    // 12.3E+3. Serial 43831 in the 1904 system is 1462 days later than in the 1900 one, so it
    // shows 2024-01-02. Serial 60 is the 29 February 1900 that the 1900 system counts, and a
    // negative date has no text but a row of # signs.
    const Case cases[] = {
        {"General", 1234567.5, "1234567.5"},
        {"General", 1e20, "1E+20"},
        {"General", -3, "-3"},
        {"0", 2.5, "3"},
        {"0.00", 3.14159, "3.14"},
        {"0.00", -0.004, "-0.00"},
        {"#,##0.00", 1234567.5, "1,234,567.50"},
        {"#,##0", 999.6, "1,000"},
        {"0.0#", 2.5, "2.5"},
        {"0.0#", 2.456, "2.46"},
        {"#.##", 0.5, ".5"},
        {"000000", 42, "000042"},
        {"0%", 0.256, "26%"},
        {"0.00%", 0.00125, "0.13%"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.00012345, "1.23E-04"},
        {"##0.0E+0", 12345, "12.3E+3"},
        {"#,##0,", 1234567, "1,235"},
        {"0\"元\"", 5, "5元"},
        {"\\¥#,##0.00;\\¥-#,##0.00", -1234.5, "¥-1,234.50"},
        {"0;(0)", -5, "(5)"},
        {"0;-0;\"零\"", 0, "零"},
        {"[>=100]\"大\";[<0]\"负\";0", 150, "大"},
        {"[>=100]\"大\";[<0]\"负\";0", -1, "负"},
        {"[>=100]\"大\";[<0]\"负\";0", 7, "7"},
        {"[Red]0.00", 1.5, "1.50"},
        {"_(* #,##0_)", 1000, " 1,000 "},
        {"[$¥-804]#,##0.00", 8, "¥8.00"},
        {"yyyy-mm-dd", 45292, "2024-01-01"},
        {"yyyy-mm-dd", 43831, "2024-01-02", true},
        {"yyyy/m/d h:mm", 45292.75, "2024/1/1 18:00"},
        {"d-mmm-yy", 45292, "1-Jan-24"},
        {"mmmm d, yyyy", 45300, "January 9, 2024"},
        {"h:mm:ss AM/PM", 0.5 + 1.0 / 86400, "12:00:01 PM"},
        {"[h]:mm", 1.5, "36:00"},
        {"mm:ss.0", 0.000123, "00:10.6"},
        {"yyyy\"年\"m\"月\"d\"日\" aaaa", 45292, "2024年1月1日 星期一"},
        {"上午/下午h\"时\"mm\"分\"", 0.25, "上午6时00分"},
        {"yyyy-mm-dd", 60, "1900-02-29"},
        {"yyyy-mm-dd", -1, "########"},
        {"@", 12, "12"},
    };
    // The codes and the expected texts hold Chinese, so both are decoded as UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(c.value, QString::fromUtf8(c.code), c.date1904), QString::fromUtf8(c.shown))
            << c.code << " " << c.value;

    // The built-in ids have their codes without any entry in the workbook's numberFormats.
    EXPECT_EQ(builtinFormatCode(14), QStringLiteral("yyyy/m/d"));
    EXPECT_EQ(formatNumber(45292, builtinFormatCode(31), false), QStringLiteral("2024年1月1日"));
    EXPECT_EQ(formatNumber(0.5, builtinFormatCode(32), false), QStringLiteral("12时00分"));
    // For a text, @ stands for the text itself and the fourth section is the one that applies. A
    // code with neither, such as 0.00, leaves the text as it is.
    EXPECT_EQ(formatText(QStringLiteral("ab"), QStringLiteral("\"[\"@\"]\"")), QStringLiteral("[ab]"));
    EXPECT_EQ(formatText(QStringLiteral("ab"), QStringLiteral("0;0;0;\"文字：\"@")), QStringLiteral("文字：ab"));
    EXPECT_EQ(formatText(QStringLiteral("ab"), QStringLiteral("0.00")), QStringLiteral("ab"));
}

TEST(CellText, ShownTextGoesThroughTheCellsFormat)
{
    Workbook book;
    // The way from cell to code has two steps: style 1 gives id 164, which numberFormats maps to
    // 0.00, so 2 shows as 2.00; style 2 gives the built-in id 14, so 45292 shows as 2024/1/1.
    // Style 0 gives id 0, General.
    book.cellFormats = {0, 164, 14};
    book.numberFormats[164] = QStringLiteral("0.00");
    Sheet& sheet = book.sheets.emplace_back();
    sheet.putCell(0, 0, number(1234567.5));
    sheet.putCell(0, 1, number(2, 1));
    sheet.putCell(0, 2, number(45292, 2));
    sheet.putCell(0, 3, of(CellKind::Error, QStringLiteral("#N/A")));
    sheet.putCell(0, 4, of(CellKind::Text, QStringLiteral("文字")));
    EXPECT_EQ(ShownCellText(book, sheet, 0, 0), QStringLiteral("1234567.5"));
    EXPECT_EQ(ShownCellText(book, sheet, 0, 1), QStringLiteral("2.00"));
    EXPECT_EQ(ShownCellText(book, sheet, 0, 2), QStringLiteral("2024/1/1"));
    EXPECT_EQ(ShownCellText(book, sheet, 0, 3), QStringLiteral("#N/A"));
    EXPECT_EQ(ShownCellText(book, sheet, 0, 4), QStringLiteral("文字"));
    EXPECT_EQ(ShownCellText(book, sheet, 0, 5), QString());
}

TEST(CellText, CheckTextsAndTheNumberMask)
{
    // Line breaks go from the middle of the text too, and the parts join without a space between
    // them. Full-width spaces stay, even at the ends.
    EXPECT_EQ(cellValueFormate(QStringLiteral("  a\r\nb  ")), QStringLiteral("ab"));
    EXPECT_EQ(cellValueFormate(QStringLiteral("\t 项目\n特征 \x01")), QStringLiteral("项目特征"));
    EXPECT_EQ(cellValueFormate(QStringLiteral("　全角　")), QStringLiteral("　全角　")) << "only blanks and controls go";

    // The two numbers become the upper bounds of the digits before and after the point. The
    // fraction group is not optional in the pattern, so 12 is only the start of a match; it passes
    // because checkMask refuses a text only when nothing typed after it could make it match.
    const QString mask = GetMaskStr(QStringLiteral("N"), QStringLiteral("14"), QStringLiteral("4"));
    EXPECT_EQ(mask, QStringLiteral("\\-?\\d{1,14}(\\.\\d{1,4})"));
    EXPECT_EQ(GetMaskStr(QStringLiteral("C"), QStringLiteral("14"), QStringLiteral("4")), QString());

    // A text passes while each character can still continue a match.
    for (const char* pass : {"-", "12", "12.", "-12345678901234.5678", ""})
        EXPECT_NE(checkMask(mask, QString::fromLatin1(pass)), MaskState::Refused) << pass;
    // These fail on a fifth decimal, a fifteenth whole digit, or a character the pattern has no
    // place for.
    for (const char* fail : {"12.34567", "123456789012345", "+5", " 12", "1,000", "1E5"})
        EXPECT_EQ(checkMask(mask, QString::fromLatin1(fail)), MaskState::Refused) << fail;
    EXPECT_EQ(checkMask(mask, QStringLiteral("12.5")), MaskState::Accepted);
    // With two whole digits the third character of 100 could only be the point.
    EXPECT_EQ(checkMask(GetMaskStr(QStringLiteral("N"), QStringLiteral("2"), QStringLiteral("2")), QStringLiteral("100")),
              MaskState::Refused);
    // This pairs with the empty mask GetMaskStr gives for type C: such a field takes any text.
    EXPECT_EQ(checkMask(QString(), QStringLiteral("anything")), MaskState::Accepted) << "no mask";
}
