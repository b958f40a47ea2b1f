// The cell rules of a valid row, one row per case: a row that keeps every
// rule with one cell changed, and every finding written by hand (the
// decided texts where the limit and its text disagreed).

#include "tests/workbook/WorkbookTestSupport.h"

#include "boq/workbook/CellRules.h"

#include <map>
#include <string>

using namespace boq::workbook;

namespace {

using Row = std::map<std::string, QString>;

// The amount is 10 * 12.5 = 125, so 125 is the expected sum of each bill item case that leaves
// HJSZL alone.
const Row kWorks = {{"XHSZL", "1"},     {"XMBMSZL", "010101001001"}, {"XMMCSZL", "平整场地"}, {"XMTZSZL", "特征"},
                    {"JLDWSZL", "m3"},  {"GCSLSZL", "10"},           {"ZHDJSZL", "12.5"},     {"HJSZL", "125"}};
// Materials have no amount cell, and their expected sum stays 0 whatever the quantity and price.
const Row kMaterials = {{"XHSZL", "1"},      {"CLMCSZL", "钢筋"}, {"CLBMSZL", "C01"}, {"GGSZL", "HRB400"},
                        {"DWSZL", "t"},      {"SLSZL", "12.5"},   {"DJSZL", "4200"}};
// JESZL feeds the sum here, hence 700 in the cases that change another cell.
const Row kMeasures = {{"XHSZL", "1"}, {"XMMCSZL", "安全文明施工费"}, {"JSSMSZL", "人工费"}, {"FLSZL", "3.5"},
                       {"JESZL", "700"}};

// A case replaces one cell of the base row for its kind. The findings are compared in order, with
// those of the empty-cell rules after those of the cell rules.
struct RuleCase {
    int kind;
    const char* element;
    QString text;
    bool empties;          // the empty-cell rules run too (FqdJYBZ 1)
    QStringList findings;  // NR|SM
    double sum;            // the running sum after the row
};

// Name limits count bytes: cn(100) is 200 bytes and passes the limit of 200, cn(101) is 202 and
// fails, just as 201 Latin letters do.
QString cn(int n) { return QString(n, QChar(0x4E2D)); }   // n Chinese characters, 2n bytes

// The leading bar is the separator between NR and SM, so a message followed by this tail has the
// same shape as the lines built from the findings.
const QString kOk = QStringLiteral("|请确认是否有误！");

} // namespace

TEST(CellRules, OneRowPerCase)
{
    // The prefix serves all three kinds, not bill items alone. Its 5 is the row number handed to
    // runCellRules below.
    const QString works = QStringLiteral("第5行选择为有效行，但是");
    // One text can break two rules. 123456789 is too long but still fits a 32-bit integer;
    // 99999999999 does not fit, and also raises the numeric finding. A badly formatted amount
    // still counts: 12.34567 raises a finding and adds 12.34567, while abc and 1,000 add 0. Blanks
    // around the amount pass for bill items but raise a finding for measures. A text of 1000
    // Chinese characters passes and 1001 fails, although the first is already 2000 bytes.
    const std::vector<RuleCase> cases = {
        // Bill items.
        {0, "XHSZL", "1", true, {}, 125},
        {0, "XHSZL", "123456789", false, {works + "序号 数据超出了限制范围，最大长度为8个字符！" + kOk}, 125},
        {0, "XHSZL", "1.5", false, {works + "序号 必须为数值型数据！" + kOk}, 125},
        {0, "XHSZL", "", true, {works + "序号 必须为数值型数据！" + kOk, works + "序号 数据值为空！" + kOk}, 125},
        {0, "XHSZL", "99999999999", false, {works + "序号 数据超出了限制范围，最大长度为8个字符！" + kOk,
                                             works + "序号 必须为数值型数据！" + kOk}, 125},
        {0, "XMBMSZL", QString(33, u'0'), false, {works + "项目编码 数据超出了限制范围，最大长度为32个字符！" + kOk}, 125},
        {0, "XMBMSZL", " ", true, {works + "项目编码 数据值为空！" + kOk}, 125},
        {0, "XMMCSZL", cn(100), false, {}, 125},
        {0, "XMMCSZL", cn(101), false, {works + "项目名称 数据超出了限制范围，最大长度为200个字符！" + kOk}, 125},
        {0, "XMMCSZL", QString(201, u'a'), false, {works + "项目名称 数据超出了限制范围，最大长度为200个字符！" + kOk}, 125},
        {0, "XMTZSZL", cn(1000), false, {}, 125},
        {0, "XMTZSZL", cn(1001), false, {works + "项目特征 数据超出了限制范围，最大长度为1000个字符！" + kOk}, 125},
        {0, "JLDWSZL", cn(6), false, {works + "计量单位 数据超出了限制范围，最大长度为10个字符！" + kOk}, 125},
        {0, "GCSLSZL", "12345678901234567890.12345678", false, {}, 125},
        {0, "GCSLSZL", "1.123456789", false,
         {works + "[工程量] 数据为数值型，并且最大整数位为20位，最大小数位为8位" + kOk}, 125},
        {0, "GCSLSZL", "", true, {}, 125},
        {0, "ZHDJSZL", "12.34567", false, {works + "[综合单价] 数据为数值型，并且最大整数位为14位，最大小数位为4位" + kOk}, 125},
        {0, "ZHDJSZL", "12.", false, {}, 125},
        {0, "ZHDJSZL", "abc", false, {works + "[综合单价] 数据为数值型，并且最大整数位为14位，最大小数位为4位" + kOk}, 125},
        {0, "HJSZL", " 125 ", false, {}, 125},
        {0, "HJSZL", "12.34567", false, {works + "[合价] 数据为数值型，并且最大整数位为14位，最大小数位为4位" + kOk}, 12.34567},
        {0, "HJSZL", "123456789012345", false,
         {works + "[合价] 数据为数值型，并且最大整数位为14位，最大小数位为4位" + kOk}, 123456789012345.0},
        {0, "HJSZL", "abc", false, {works + "合价 数据不是数值型数据！|请将数据改为有效数值！"}, 0},
        {0, "HJSZL", "1,000", false, {works + "合价 数据不是数值型数据！|请将数据改为有效数值！"}, 0},
        {0, "HJSZL", "", true, {works + "合价 数据值为空！" + kOk}, 0},
        // Main materials: an empty sequence number raises only the empty-cell rule.
        {1, "XHSZL", "", false, {}, 0},
        {1, "XHSZL", "", true, {works + "序号 数据值为空！" + kOk}, 0},
        {1, "XHSZL", "1.5", false, {works + "序号 必须为整数型数据！" + kOk}, 0},
        {1, "CLBMSZL", QString(33, u'C'), false, {works + "编码 数据超出了限制范围，最大长度为32个字符！" + kOk}, 0},
        {1, "CLMCSZL", cn(101), false,
         {works + "材料名称 数据值为空或者超出了限制范围，最大长度为200个字符！！" + kOk}, 0},
        {1, "CLMCSZL", "", false, {}, 0},
        {1, "GGSZL", cn(1001), false,
         {works + "规格、型号及特殊要求 数据超出了限制范围，最大长度为1000个字符！！" + kOk}, 0},
        {1, "DWSZL", QString(11, u't'), false,
         {works + "[单位]数据不能为空或者超出了限制范围，最大长度为10个字符！！" + kOk}, 0},
        {1, "DWSZL", "", false, {}, 0},
        {1, "SLSZL", "1.123456789", false,
         {works + "[数量] 数据为数值型，并且最大整数位为20位，最大小数位为8位" + kOk}, 0},
        {1, "SLSZL", "123456789012345678901", false,
         {works + "[数量]数据不能为空或者超出了限制范围，最大长度为20个字符！！" + kOk,
          works + "[数量] 数据为数值型，并且最大整数位为20位，最大小数位为8位" + kOk}, 0},
        {1, "SLSZL", "abc", false, {works + "[数量]数据必须为整数！" + kOk}, 0},
        {1, "DJSZL", "12.34567", false, {works + "[单价] 数据为数值型，并且最大整数位为14位，最大小数位为4位" + kOk}, 0},
        {1, "DJSZL", "12.3456", false, {}, 0},
        {1, "DJSZL", "abc", false, {works + "[单价]数据必须为整数！" + kOk}, 0},
        // Measures.
        {2, "XHSZL", "", false, {}, 700},
        {2, "XHSZL", "", true, {works + "[序号] 数据值为空！" + kOk}, 700},
        {2, "XHSZL", "123456789", false, {works + "[序号] 数据超出了限制范围，最大长度为8个字符！" + kOk}, 700},
        {2, "XHSZL", "1.5", false, {works + "[序号] 必须为整数型数据！" + kOk}, 700},
        {2, "XMMCSZL", QString(201, u'a'), false,
         {works + "[项目名称] 数据超出了限制范围，最大长度为200个字符！" + kOk}, 700},
        {2, "XMMCSZL", "", true, {works + "项目名称 数据值为空！" + kOk}, 700},
        {2, "JSSMSZL", cn(1001), false, {works + "[计算基础] 数据超出了限制范围，最大长度为1000个字符！" + kOk}, 700},
        {2, "FLSZL", "100", false, {works + "[费率（%）] 数据为数值型，并且最大整数位为2位，最大小数位为2位" + kOk}, 700},
        {2, "FLSZL", "99.99", false, {}, 700},
        {2, "FLSZL", "5%", false, {works + "[费率（%）]数据必须为数值型！" + kOk}, 700},
        {2, "JESZL", " 700 ", false,
         {works + "[金额（元）] 数据为数值型，并且最大整数位为14位，最大小数位为4位" + kOk}, 700},
        {2, "JESZL", "abc", false, {works + "[金额（元）]数据必须为数值型！" + kOk}, 0},
        {2, "JESZL", "", true, {works + "金额（元） 数据值为空！" + kOk}, 0},
    };
    for (const RuleCase& c : cases) {
        // The text is cut to 20 characters, since some cases hold over a thousand.
        SCOPED_TRACE(QStringLiteral("kind %1, %2 = \"%3\"").arg(c.kind).arg(c.element).arg(c.text.left(20)).toStdString());
        // A fresh copy of the base row, so no case sees the cell changed by another.
        Row row = c.kind == 0 ? kWorks : c.kind == 1 ? kMaterials : kMeasures;
        row[c.element] = c.text;
        // Looks the cell up in the changed row. An element the row does not hold reads as an empty
        // string.
        const auto cell = [&](const char* element) {
            const auto it = row.find(element);
            return it == row.end() ? QString() : it->second;
        };
        std::vector<RuleFinding> found;
        double sum = 0;
        runCellRules(c.kind, cellRules(c.kind), 5, cell, &sum, found);
        // Both runs share the sum and the list of findings. The first case expects 125 after both,
        // so the empty-cell rules must not add the amount a second time.
        if (c.empties)
            runCellRules(c.kind, emptyCellRules(c.kind), 5, cell, &sum, found);
        QStringList lines;
        for (const RuleFinding& f : found)
            lines << f.NR + u'|' + f.SM;
        EXPECT_EQ(lines, c.findings);
        // Compares with a tolerance of a few units in the last place, because sums such as
        // 12.34567 have no exact binary form.
        EXPECT_DOUBLE_EQ(sum, c.sum);
    }
}

// The limits are 14 digits before the point and 4 after it, and the minus sign does not count
// towards the 14. An empty text, a lone minus and a trailing point pass because more typing could
// complete them.
TEST(CellRules, NumberFormatFollowsTheMask)
{
    // A text passes while it can still become a match.
    for (const char* ok : {"-", "12", "12.", "-12345678901234.5678", ""})
        EXPECT_TRUE(fitsNumberFormat(QString::fromUtf8(ok), 14, 4)) << ok;
    // One reason each: five decimals, fifteen integer digits, a plus sign, a leading blank, a
    // thousands separator, an exponent. The blank fails here although " 125 " as a bill item's
    // amount raises no finding above.
    for (const char* bad : {"12.34567", "123456789012345", "+5", " 12", "1,000", "1E5"})
        EXPECT_FALSE(fitsNumberFormat(QString::fromUtf8(bad), 14, 4)) << bad;
}
