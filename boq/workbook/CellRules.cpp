/*
 * Describes, for three sheet kinds, which columns the check knows and which tests their cells must
 * pass, and evaluates those tests on one row. The tables are joined by the kind and the column
 * element: runCellRules uses a rule's element to fetch the cell through the callback and to look
 * up the caption with checkCaption. The caller picks the rule list, from cellRules or
 * emptyCellRules, and must pass the same kind along with it. The tables are built on first use and
 * handed out by reference, while sums and findings accumulate in the caller's variables.
 */
#include "boq/workbook/CellRules.h"

#include "common/velCommon.h"
#include "common/workbook/CellText.h"
#include "common/workbook/NumberMask.h"
#include "model/XmlText.h"

#include <cstring>

namespace boq::workbook {

namespace {

// Both prefixes follow "第" and the row number. kBracket opens a bracket that the rule's suffix has
// to close, so a rule with bracket set needs a suffix starting with "]".
const QString kPlain = QStringLiteral("行选择为有效行，但是");
const QString kBracket = QStringLiteral("行选择为有效行，但是[");
const QString kCheckIt = QStringLiteral("请确认是否有误！");

// chars is only the figure printed in the text; the limit enforced is given to the rule
// separately. bracket must agree with the rule's own bracket flag.
QString tooLong(int chars, bool bracket = false, const char* bangs = "！")
{
    return (bracket ? QStringLiteral("] ") : QStringLiteral(" ")) + QStringLiteral("数据超出了限制范围，最大长度为")
           + QString::number(chars) + QStringLiteral("个字符") + QString::fromUtf8(bangs);
}

QString numberFormat(int digits, int decimals)
{
    return QStringLiteral("] 数据为数值型，并且最大整数位为%1位，最大小数位为%2位").arg(digits).arg(decimals);
}

// "]数据不能为空或者超出了限制范围…" of the main-material columns.
QString emptyOrTooLong(int chars)
{
    return QStringLiteral("]数据不能为空或者超出了限制范围，最大长度为%1个字符！！").arg(chars);
}

// Sets the fields that nearly every rule needs; trimmed, sums and SM keep their defaults unless
// trimmedRule or summing changes them on the copy.
CellRule rule(const char* element, RuleTest test, int limit, int decimals, bool bracket, const QString& suffix)
{
    CellRule r;
    r.element = element;
    r.test = test;
    r.limit = limit;
    r.decimals = decimals;
    r.bracket = bracket;
    r.suffix = suffix;
    return r;
}

// An empty SM leaves the standard request kCheckIt in the finding.
CellRule trimmedRule(CellRule r, bool sums, const QString& SM = {})
{
    r.trimmed = true;
    r.sums = sums;
    r.SM = SM;
    return r;
}

CellRule summing(CellRule r)
{
    r.sums = true;
    return r;
}

using T = RuleTest;

} // namespace

// The order of tags matters, because the first one is the caption: a kind 0 code column found as
// "编码" is still reported as "项目编码", while kind 1 reports "编码". Elements such as XHSZL recur in
// every kind, so an element means nothing without its kind.
const std::vector<CheckColumn>& checkColumns(int kind)
{
    static const std::vector<CheckColumn> kColumns[3] = {
        {
            {{QStringLiteral("序号")}, "XHSZL", true},
            {{QStringLiteral("项目名称")}, "XMMCSZL", true},
            {{QStringLiteral("项目编码"), QStringLiteral("编码")}, "XMBMSZL", true},
            {{QStringLiteral("项目特征")}, "XMTZSZL", true},
            {{QStringLiteral("计量单位")}, "JLDWSZL", true},
            {{QStringLiteral("工程量")}, "GCSLSZL", true},
            {{QStringLiteral("综合单价")}, "ZHDJSZL", true},
            {{QStringLiteral("合价")}, "HJSZL", true},
            {{QStringLiteral("暂估价")}, "ZGJSZL", false},
        },
        {
            {{QStringLiteral("序号")}, "XHSZL", true},
            {{QStringLiteral("材料名称")}, "CLMCSZL", true},
            {{QStringLiteral("编码"), QStringLiteral("材料编码")}, "CLBMSZL", true},
            {{QStringLiteral("规格、型号及特殊要求")}, "GGSZL", true},
            {{QStringLiteral("单位")}, "DWSZL", true},
            {{QStringLiteral("数量")}, "SLSZL", true},
            {{QStringLiteral("单价")}, "DJSZL", true},
        },
        {
            {{QStringLiteral("序号")}, "XHSZL", true},
            {{QStringLiteral("项目名称")}, "XMMCSZL", true},
            {{QStringLiteral("计算基础")}, "JSSMSZL", true},
            {{QStringLiteral("费率（%）")}, "FLSZL", true},
            {{QStringLiteral("金额（元）")}, "JESZL", true},
        },
    };
    static const std::vector<CheckColumn> kNone;
    return kind >= 0 && kind < 3 ? kColumns[kind] : kNone;
}

QString checkCaption(int kind, const char* element)
{
    // strcmp compares the characters, since equal literals in the two tables need not share an
    // address.
    for (const CheckColumn& c : checkColumns(kind))
        if (std::strcmp(c.element, element) == 0)
            return c.caption();
    return {};
}

// Each rule is judged on its own, so one cell can give several findings: 25 letters in SLSZL of
// kind 1 exceed the 20 bytes and are also no number. Where two rules read the same amount column,
// only one may sum, or the amount would count twice. XHSZL of kind 0 uses NotInteger and so fails
// when empty too; the other kinds let an empty one pass here.
const std::vector<CellRule>& cellRules(int kind)
{
    static const std::vector<CellRule> kRules[3] = {
        {
            rule("XHSZL", T::TooLong, 8, 0, false, tooLong(8)),
            rule("XHSZL", T::NotInteger, 0, 0, false, QStringLiteral(" 必须为数值型数据！")),
            rule("XMBMSZL", T::TooLong, 32, 0, false, tooLong(32)),
            rule("XMMCSZL", T::TooLong, 200, 0, false, tooLong(200)),
            // The limit enforced is 2,000 bytes: the text names it in characters.
            rule("XMTZSZL", T::TooLong, 2000, 0, false, tooLong(1000)),
            rule("JLDWSZL", T::TooLong, 10, 0, false, tooLong(10)),
            rule("GCSLSZL", T::FilledBadFormat, 20, 8, true, numberFormat(20, 8)),
            rule("ZHDJSZL", T::FilledBadFormat, 14, 4, true, numberFormat(14, 4)),
            trimmedRule(rule("HJSZL", T::FilledNumberBadFormat, 14, 4, true, numberFormat(14, 4)), true),
            trimmedRule(rule("HJSZL", T::FilledNotNumber, 0, 0, false, QStringLiteral(" 数据不是数值型数据！")), false,
                        QStringLiteral("请将数据改为有效数值！")),
        },
        {
            rule("XHSZL", T::TooLong, 8, 0, false, tooLong(8)),
            rule("XHSZL", T::FilledNotInteger, 0, 0, false, QStringLiteral(" 必须为整数型数据！")),
            rule("CLBMSZL", T::TooLong, 32, 0, false, tooLong(32)),
            rule("CLMCSZL", T::TooLong, 200, 0, false,
                 QStringLiteral(" 数据值为空或者超出了限制范围，最大长度为200个字符！！")),
            rule("GGSZL", T::TooLong, 2000, 0, false, tooLong(1000, false, "！！")),
            rule("DWSZL", T::TooLong, 10, 0, true, emptyOrTooLong(10)),
            rule("SLSZL", T::TooLong, 20, 0, true, emptyOrTooLong(20)),
            rule("SLSZL", T::FilledNumberBadFormat, 20, 8, true, numberFormat(20, 8)),
            rule("SLSZL", T::FilledNotNumber, 0, 0, true, QStringLiteral("]数据必须为整数！")),
            rule("DJSZL", T::TooLong, 20, 0, true, emptyOrTooLong(20)),
            rule("DJSZL", T::FilledNumberBadFormat, 14, 4, true, numberFormat(14, 4)),
            rule("DJSZL", T::FilledNotNumber, 0, 0, true, QStringLiteral("]数据必须为整数！")),
        },
        {
            rule("XHSZL", T::TooLong, 8, 0, true, tooLong(8, true)),
            rule("XHSZL", T::FilledNotInteger, 0, 0, true, QStringLiteral("] 必须为整数型数据！")),
            rule("XMMCSZL", T::TooLong, 200, 0, true, tooLong(200, true)),
            rule("JSSMSZL", T::TooLong, 2000, 0, true, tooLong(1000, true)),
            rule("FLSZL", T::FilledNumberBadFormat, 2, 2, true, numberFormat(2, 2)),
            rule("FLSZL", T::FilledNotNumber, 0, 0, true, QStringLiteral("]数据必须为数值型！")),
            summing(rule("JESZL", T::FilledNumberBadFormat, 14, 4, true, numberFormat(14, 4))),
            rule("JESZL", T::FilledNotNumber, 0, 0, true, QStringLiteral("]数据必须为数值型！")),
        },
    };
    static const std::vector<CellRule> kNone;
    return kind >= 0 && kind < 3 ? kRules[kind] : kNone;
}

// These rules are kept apart from cellRules so that a caller can run the empty-cell test
// separately. Blank uses neither limit nor decimals, hence the zeros.
const std::vector<CellRule>& emptyCellRules(int kind)
{
    const QString empty = QStringLiteral(" 数据值为空！");
    static const std::vector<CellRule> kRules[3] = {
        {
            rule("XHSZL", T::Blank, 0, 0, false, empty),
            rule("XMBMSZL", T::Blank, 0, 0, false, empty),
            rule("XMMCSZL", T::Blank, 0, 0, false, empty),
            rule("HJSZL", T::Blank, 0, 0, false, empty),
        },
        {
            rule("XHSZL", T::Blank, 0, 0, false, empty),
            rule("CLBMSZL", T::Blank, 0, 0, false, empty),
            rule("CLMCSZL", T::Blank, 0, 0, false, empty),
        },
        {
            rule("XHSZL", T::Blank, 0, 0, true, QStringLiteral("] 数据值为空！")),
            rule("XMMCSZL", T::Blank, 0, 0, false, empty),
            rule("JESZL", T::Blank, 0, 0, false, empty),
        },
    };
    static const std::vector<CellRule> kNone;
    return kind >= 0 && kind < 3 ? kRules[kind] : kNone;
}

bool fitsNumberFormat(const QString& text, int digits, int decimals)
{
    const QString mask = ::workbook::GetMaskStr(QStringLiteral("N"), QString::number(digits), QString::number(decimals));
    // Any state but Refused passes, so a text that is only the beginning of a match is accepted as
    // well.
    return ::workbook::checkMask(mask, text) != ::workbook::MaskState::Refused;
}

// Appends to findings and adds to *sum without resetting either, so a caller can go through a
// sheet row by row with the same variables. sum may be null when no total is wanted.
void runCellRules(int kind, const std::vector<CellRule>& rules, int row,
                  const std::function<QString(const char* element)>& cell, double* sum,
                  std::vector<RuleFinding>& findings)
{
    for (const CellRule& r : rules) {
        const QString raw = cell(r.element);
        const QString text = r.trimmed ? ::workbook::trimBlanks(raw) : raw;
        const bool filled = !text.isEmpty();
        double number = 0;
        bool fails = false;
        switch (r.test) {
        case T::TooLong:
            // A text of exactly the limit passes. A Chinese character normally takes two bytes, so
            // a limit of 32 holds 16 of them, and 17 make 34 and fail.
            fails = velCommon::ansiByteCount(text) > r.limit;
            break;
        case T::NotInteger:
        case T::FilledNotInteger: {
            int value = 0;
            bool overflow = false;
            const bool integer = xmlbind::parseInt32(text, &value, &overflow);
            // The two tests part only on empty text: NotInteger fails it, FilledNotInteger lets it
            // through.
            fails = !integer && (r.test == T::NotInteger || filled);
            break;
        }
        case T::FilledBadFormat:
            fails = filled && !fitsNumberFormat(text, r.limit, r.decimals);
            break;
        case T::FilledNumberBadFormat:
            // Text that is no number passes here and adds nothing; the FilledNotNumber rule of the
            // same column reports it.
            if (filled && xmlbind::parseNumber(text, &number)) {
                if (r.sums && sum)
                    *sum += number;
                fails = !fitsNumberFormat(text, r.limit, r.decimals);
            }
            break;
        case T::FilledNotNumber:
            fails = filled && !xmlbind::parseNumber(text, &number);
            break;
        case T::Blank:
            // Trims raw itself, because the empty-cell rules do not set trimmed.
            fails = ::workbook::trimBlanks(raw).isEmpty();
            break;
        }
        if (!fails)
            continue;
        // Row 5 of kind 0 with a bad GCSLSZL starts "第5行选择为有效行，但是[工程量] 数据为数值型", the suffix
        // supplying the closing bracket.
        findings.push_back({QStringLiteral("第") + QString::number(row) + (r.bracket ? kBracket : kPlain)
                                + checkCaption(kind, r.element) + r.suffix,
                            r.SM.isEmpty() ? kCheckIt : r.SM});
    }
}

} // namespace boq::workbook
