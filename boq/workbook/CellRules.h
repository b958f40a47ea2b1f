#pragma once
// The column vocabulary of the workbook check and the rules one valid row's
// cells must keep, as data: each rule names its column, its test, and the
// pieces of its finding; one evaluator runs them. Lengths are bytes of the
// GBK form, numbers are read with "." whatever the locale, and a number's
// format is tested with the number mask.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace boq::workbook {

// A bill column of a sheet kind as the check finds it by its tag.
struct CheckColumn {
    QStringList tags;      // the first names the column in findings
    const char* element;   // column element of the kind's record (XHSZL ...)
    bool required;
    QString caption() const { return tags.constFirst(); }
};

// The kind's columns in their order (0 bill items, 1 main materials,
// 2 measures); empty for any other kind.
const std::vector<CheckColumn>& checkColumns(int kind);
// The caption of a column element of the kind ("" when it has none).
QString checkCaption(int kind, const char* element);

enum class RuleTest {
    TooLong,              // more bytes than the limit
    NotInteger,           // no 32-bit integer (an empty text is none)
    FilledNotInteger,     // not empty and no 32-bit integer
    FilledBadFormat,      // not empty and refused by the number mask
    FilledNumberBadFormat,// not empty, a number, refused by the number mask
    FilledNotNumber,      // not empty and no number
    Blank,                // empty once trimmed
};

struct CellRule {
    const char* element;  // the column the rule reads
    RuleTest test;
    int limit = 0;        // bytes (TooLong) or integer digits (format tests)
    int decimals = 0;     // decimals of the format tests
    bool trimmed = false; // tests the trimmed text
    bool sums = false;    // a number adds to the sheet's running sum
    bool bracket = false; // the caption stands in brackets
    QString suffix;
    QString SM;           // "请确认是否有误！" when empty
};

// The kind's rules in table order, and its empty-cell rules.
const std::vector<CellRule>& cellRules(int kind);
const std::vector<CellRule>& emptyCellRules(int kind);

struct RuleFinding {
    QString NR;
    QString SM;
};

// The number-format test: every character of text continues a match of
// GetMaskStr("N", digits, decimals).
bool fitsNumberFormat(const QString& text, int digits, int decimals);

// Runs rules on the valid row `row` (1-based) whose cells `cell` gives by
// column element (an absent column gives ""): findings in rule order, a
// rule with two outcomes giving at most one; numbers of summing rules are
// added to *sum even when their format fails.
void runCellRules(int kind, const std::vector<CellRule>& rules, int row,
                  const std::function<QString(const char* element)>& cell, double* sum,
                  std::vector<RuleFinding>& findings);

} // namespace boq::workbook
