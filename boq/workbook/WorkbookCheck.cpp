/*
 * Checks a bid workbook against its sheet map and the tender's template and collects the findings.
 * checkBidData loads the template tables, clears the old findings and runs one SheetPass for each
 * sheet of a known kind. A pass must find its columns first, because the duplicate test, the cell
 * rules, the template comparison and the totals all read cells through them. The row loop then
 * builds up m_sum, the template's match flags and the stated total, which are evaluated after the
 * last row. Template findings on main materials go to a second table and are added to the result
 * list as warnings once the verdict is fixed.
 */
#include "boq/workbook/WorkbookCheck.h"

#include "boq/workbook/CellRules.h"
#include "common/workbook/CellText.h"
#include "model/XmlText.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace boq::workbook {

using model::sheets::MainMaterials;
using model::sheets::MeasureItems;
using model::sheets::SubItemWorks;
using namespace model::SheetInfo;

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kCheckIt = QStringLiteral("请确认是否有误！");

int intOr(const QString& text, int fallback)
{
    int value = 0;
    bool overflow = false;
    // Only the return value decides, so text that parseInt32 rejects gives the fallback; the
    // callers use 0 for counts and -1 for a kind, which then matches no sheet kind.
    return xmlbind::parseInt32(text, &value, &overflow) ? value : fallback;
}

// The words of the template findings of a kind.
struct TemplateWords {
    const char* code;          // column element of the code
    const char* attributes[3]; // name, characteristic or size, unit
    QString codeIs;
    QString names[3];
    QString addIs;
    QString addSM;
};

// The entries of attributes and names are paired by index with fld3, fld4 and fld5 in
// compareWithTemplate, so the three orders must stay the same.
const TemplateWords& templateWords(int kind)
{
    static const TemplateWords kWorks = {
        "XMBMSZL",
        {"XMMCSZL", "XMTZSZL", "JLDWSZL"},
        QStringLiteral("项目编码为："),
        {QStringLiteral("项目名称"), QStringLiteral("项目特征"), QStringLiteral("计量单位")},
        QStringLiteral("请确认是否需要添加项目编码为："),
        QStringLiteral("不能增加、删除、修改项目编码！"),
    };
    static const TemplateWords kMaterials = {
        "CLBMSZL",
        {"CLMCSZL", "GGSZL", "DWSZL"},
        QStringLiteral("材料编码为："),
        {QStringLiteral("主材名称"), QStringLiteral("规格"), QStringLiteral("单位")},
        QStringLiteral("请确认是否需要添加材料编码为："),
        QStringLiteral("不能缺少或者增加项！"),
    };
    return kind == SubItemWorks ? kWorks : kMaterials;
}

// The total column and its number format, by kind.
struct TotalColumn {
    const char* element;
    int decimals;
};

// One sheet's pass: steps a to h.
class SheetPass {
public:
    SheetPass(int kind, const ::workbook::Sheet& sheet, const IXMLSheetInfo_File_Sheet& record, int position,
              const TGCLQDProperties& props, TTemplateTables& templates, TGCLQDJYJGTables& results)
        : m_kind(kind), m_sheet(sheet), m_record(record), m_props(props), m_templates(templates), m_results(results),
          m_layout(model::sheets::sheetLayout(record, kind)), m_columns(checkColumns(kind)),
          m_label(record->SheetName() + QLatin1Char('_') + QString::number(position))
    {
    }

    void run()
    {
        findColumns();
        findRepeatedKeys();
        // Both leaves are cleared in the map first, so a sheet that has lost its total row does
        // not keep the figures of an earlier check.
        setLeaf("ZHJSZH", QStringLiteral("0"));
        setLeaf("ZHJZ", QStringLiteral("0"));
        m_totalRow = 0;
        m_sum = 0;
        // Bill items are always compared with the template, main materials only in a run with
        // FIsZAV set to 1, and measure items not at all.
        const bool compared = m_kind == SubItemWorks || (m_kind == MainMaterials && m_props.FIsZAV == 1);
        if (compared)
            m_templates.resetMatches(table());

        const auto tags = m_record->FirstColumnInfo();
        // A row needs both a place in the sheet and a tag: with a RowsCount of 120 and 100 tags,
        // 100 rows are walked. An unreadable count walks none.
        const int rows = std::min(intOr(m_record->RowsCount(), 0), tags->Count());
        for (int r = 0; r < rows; ++r) {
            const QString tag = tags->Item(r);
            if (tag == model::sheets::kTagValidData) {
                if (compared)
                    compareWithTemplate(r);
                runRules(cellRules(m_kind), r);
                if (m_props.FqdJYBZ == 1)
                    runRules(emptyCellRules(m_kind), r);
            } else if (tag == model::sheets::kTagTotal && m_kind != MainMaterials) {
                totalRow(r);
            }
        }

        // Needs the whole loop behind it, since a template row counts as left over only when no
        // valid row carried its code.
        if (compared)
            reportLeftovers();
        if (m_kind != MainMaterials && m_props.FqdJYBZ == 1)
            compareTotals();
    }

private:
    TemplateTable table() const { return m_kind == SubItemWorks ? TemplateTable::Fbfx : TemplateTable::Zycl; }
    TotalColumn total() const { return m_kind == SubItemWorks ? TotalColumn{"HJSZL", 4} : TotalColumn{"JESZL", 2}; }

    // Writes to the sheet map's record, not to the pass, so the value outlives the check;
    // compareTotals reads ZHJZ back from there.
    void setLeaf(const char* element, const QString& value)
    {
        m_layout->setString(xmlbind::ItemForm::TextChild, element, value);
    }

    int column(const char* element) const
    {
        // m_found runs parallel to m_columns. The names are compared by content because equal
        // string literals need not share an address. The answer is 1-based, with 0 for an element
        // that is absent or not in this kind's list.
        for (size_t i = 0; i < m_columns.size(); ++i)
            if (std::strcmp(m_columns[i].element, element) == 0)
                return m_found[i];
        return 0;
    }

    QString cell(const char* element, int row) const
    {
        // The row is 0-based already, while the column comes 1-based from column().
        return ::workbook::GetCellData(m_sheet, column(element) - 1, row);
    }

    void error(const QString& NR, const QString& SM) { m_results.appendSjjy(kFindingError, m_label, NR, SM); }

    // Steps a to c: the column elements from the tags, the rightmost tag
    // winning, then the required columns that are missing.
    void findColumns()
    {
        m_found.assign(m_columns.size(), 0);
        const auto tags = m_record->FirstRowInfo();
        const int columns = std::min(intOr(m_record->ColumnsCount(), 0), tags->Count());
        for (int c = 0; c < columns; ++c) {
            const QString tag = tags->Item(c);
            // The loop does not stop at the first match, so one tag can serve several elements.
            for (size_t i = 0; i < m_columns.size(); ++i) {
                if (!m_columns[i].tags.contains(tag))
                    continue;
                // Reported at each further occurrence: a tag on columns 2, 5 and 7 gives two
                // findings and leaves 7 as the column.
                if (m_found[i] > 0) {
                    const QString caption = m_columns[i].caption();
                    error(caption + QStringLiteral(" 所在列被重复选择！"),
                          caption == u"序号" ? QStringLiteral("请将无效列设置为无效！")
                                              : QStringLiteral("请将无效列设置为:") + model::sheets::kTagInvalid
                                                    + QStringLiteral("！"));
                }
                m_found[i] = c + 1;
            }
        }
        for (size_t i = 0; i < m_columns.size(); ++i) {
            // The number is stored even when it is 0, which overwrites a column found by an
            // earlier check.
            setLeaf(m_columns[i].element, QString::number(m_found[i]));
            if (m_columns[i].required && m_found[i] == 0)
                error(QStringLiteral("不存在：") + m_columns[i].caption() + QStringLiteral(" 数据列！"),
                      QStringLiteral("请设置:") + m_columns[i].caption() + QStringLiteral(" 所在的列！"));
        }
    }

    // Step d: the key column's values must not repeat.
    void findRepeatedKeys()
    {
        const char* key = m_kind == SubItemWorks ? "XMBMSZL" : m_kind == MeasureItems ? "XHSZL" : nullptr;
        // The null test must come first, because column() hands its argument to strcmp. Main
        // materials have no key and skip the test.
        if (key && column(key) > 0)
            CheckDuplicateCell(m_sheet, column(key) - 1, m_record, 0, checkCaption(m_kind, key), m_results);
    }

    void compareWithTemplate(int r)
    {
        const TemplateWords& words = templateWords(m_kind);
        // The template's codes were stored trimmed, so the lookup needs the trimmed text; the raw
        // one is kept for the message, which shows the cell as it was filled.
        const QString raw = cell(words.code, r);
        const QString code = ::workbook::trimBlanks(raw);
        const QString row = QStringLiteral("第") + QString::number(r + 1) + QStringLiteral("行选择为有效行。");
        std::vector<std::pair<QString, QString>> found;
        if (const std::optional<TemplateRow> t = m_templates.lookup(table(), code)) {
            const QString expected[3] = {t->fld3, t->fld4, t->fld5};
            for (int a = 0; a < 3; ++a) {
                // An empty template field demands nothing, so neither a missing column nor a
                // different text is reported for it.
                const QString want = ::workbook::trimBlanks(expected[a]);
                if (want.isEmpty())
                    continue;
                // Tested before the cell is read, so a missing column is named as such instead of
                // showing up as a wrong value. The finding is repeated for each valid row the
                // template knows.
                if (column(words.attributes[a]) == 0) {
                    found.emplace_back(row + QStringLiteral("不存在") + words.names[a] + QStringLiteral("列。"),
                                       QStringLiteral("请选择") + words.names[a] + QStringLiteral("所在列。"));
                } else if (::workbook::cellValueFormate(want)
                           != ::workbook::cellValueFormate(cell(words.attributes[a], r))) {
                    found.emplace_back(row + words.codeIs + code + QStringLiteral("所在行的“") + words.names[a]
                                           + QStringLiteral("”有误！"),
                                       QStringLiteral("不能修改“") + words.names[a] + QStringLiteral("”内容。"));
                }
            }
            // Marked even when attributes differ: the code is present, and reporting it as missing
            // as well would be a second finding for one mistake.
            m_templates.markMatched(table(), code);
        } else {
            found.emplace_back(row + words.addIs + raw + QStringLiteral(" 的项！"), words.addSM);
        }
        for (const auto& [NR, SM] : found)
            templateFinding(NR, SM);
    }

    // Bill items' template findings are errors; main materials' go to the
    // second table and become warnings.
    void templateFinding(const QString& NR, const QString& SM)
    {
        if (m_kind == SubItemWorks)
            error(NR, SM);
        else
            m_results.appendWzxjy(m_label, NR, SM);
    }

    void reportLeftovers()
    {
        for (const TemplateRow& t : m_templates.unmatched(table()))
            templateFinding(QStringLiteral("不存在项目编码为：") + t.fld2 + QStringLiteral(" 的项！"),
                            QStringLiteral("不能缺少或者增加项！"));
    }

    void runRules(const std::vector<CellRule>& rules, int r)
    {
        // The vector is shared by all calls to spare allocations, so findings of the previous rule
        // set must go first or they would be reported twice.
        m_findings.clear();
        // The rules get the 1-based row for their messages and read cells by element name through
        // the lambda. m_sum is handed on by address and keeps growing from row to row until
        // compareTotals.
        runCellRules(m_kind, rules, r + 1, [&](const char* element) { return cell(element, r); }, &m_sum, m_findings);
        for (const RuleFinding& f : m_findings)
            error(f.NR, f.SM);
    }

    void totalRow(int r)
    {
        const int row = r + 1;
        const QString prefix = QStringLiteral("第") + QString::number(row) + QStringLiteral("行选择为合计，但是");
        const QString caption = checkCaption(m_kind, total().element);
        // Each further total row is reported together with the one before it and then takes its
        // place, so the last one is named in ZHJSZH and in later messages.
        if (m_totalRow != 0)
            error(QStringLiteral("合计行重复，第") + QString::number(row) + QStringLiteral("行")
                      + QString::number(m_totalRow) + QStringLiteral("行都选择为合计"),
                  QStringLiteral("只能有一行为合计行！"));
        m_totalRow = row;
        setLeaf("ZHJSZH", QString::number(row));
        const QString text = ::workbook::trimBlanks(cell(total().element, r));
        // Only the success of the parse matters here; the map keeps the text. ZHJZ is written for
        // numeric text alone, even when it has too many digits, and otherwise keeps what it held.
        double number = 0;
        if (text.isEmpty()) {
            if (m_props.FqdJYBZ == 1)
                error(prefix + caption + QStringLiteral(" 数据值为空！"), kCheckIt);
        } else if (xmlbind::parseNumber(text, &number)) {
            setLeaf("ZHJZ", text);
            if (!fitsNumberFormat(text, 14, total().decimals))
                error(prefix + QLatin1Char('[') + caption
                          + QStringLiteral("] 数据为数值型，并且最大整数位为14位，最大小数位为%1位").arg(total().decimals),
                      kCheckIt);
        } else {
            error(prefix + caption + QStringLiteral(" 数据不是数值型数据！"), QStringLiteral("请将数据改为有效数值！"));
        }
    }

    void compareTotals()
    {
        // Without a total row there is nothing to compare, so this one finding replaces the
        // comparison.
        if (m_totalRow == 0) {
            error(QStringLiteral("没有找到有效的合计行！"), QStringLiteral("请添加合计行数值！"));
            return;
        }
        double stated = 0;
        if (!xmlbind::parseNumber(m_layout->getString(xmlbind::ItemForm::TextChild, "ZHJZ"), &stated))
            stated = 0;
        if (!sameTotal(m_sum, stated))
            error(QStringLiteral("第") + QString::number(m_totalRow)
                      + QStringLiteral("行选择为合计，但是合计值与有效行的合计值的和不相等！"),
                  QStringLiteral("请校验合计值是否有误！"));
    }

    int m_kind;
    const ::workbook::Sheet& m_sheet;
    IXMLSheetInfo_File_Sheet m_record;
    const TGCLQDProperties& m_props;
    TTemplateTables& m_templates;
    TGCLQDJYJGTables& m_results;
    xmlbind::IXMLNode m_layout;
    // The column list of this kind, held by reference, so checkColumns must return a list that
    // outlives the pass.
    const std::vector<CheckColumn>& m_columns;
    QString m_label;
    std::vector<int> m_found;   // 1-based column per entry of m_columns, 0 when absent
    int m_totalRow = 0;
    double m_sum = 0;
    std::vector<RuleFinding> m_findings;
};

void tell(const QString& text)
{
    platform::Prompter::instance().message(text, kCaption);
}

} // namespace

bool sameTotal(double a, double b)
{
    // nearbyint rounds half to even in the default rounding mode.
    return std::nearbyint(a * 1e5) == std::nearbyint(b * 1e5);
}

bool checkBidData(model::sheets::SheetChecker& checker, const ::workbook::Workbook& book,
                  const TGCLQDProperties& props, TTemplateTables& templates, TGCLQDJYJGTables& results)
{
    // Without a map or sheet records the check ends with no message and leaves the previous
    // findings untouched; the form's buttons test for these cases beforehand.
    const IXMLSheetInfo_File file = checker.SheetInfo ? checker.SheetFileEntry : nullptr;
    if (!file || file->Count() == 0)
        return false;

    // Stays -1 when the load throws, so that case shares the message below.
    int loaded = -1;
    try {
        loaded = templates.FileToMemTable(props.FmbXlsFile, props.FmbXmlFile);
    } catch (const std::exception&) {
        // A template that cannot be read is told as one that does not fit;
        // its tables are empty.
    }
    // Missing files (-2 and -3) are not announced. The check goes on in every case, and with empty
    // tables each valid bill item row is reported as an added item.
    if (loaded == -1)
        tell(kTemplateReadError);

    results.sjjyMemTable.clear();
    results.wzxjyTable.clear();

    int billSheets = 0;
    for (int i = 0; i < file->Count(); ++i) {
        const int kind = intOr(file->Item(i)->QDType(), -1);
        if (kind == SubItemWorks || kind == MainMaterials)
            ++billSheets;
    }
    // Measure item sheets do not count here: a map that has only those is refused, although they
    // are checked when a bill sheet is present.
    if (billSheets == 0) {
        tell(kNoBillSheet);
        return false;
    }

    try {
        for (int i = 0; i < checker.SheetCount; ++i) {
            const ::workbook::Sheet* sheet = book.worksheet(i);
            // Sheets and records are paired by index alone. The throw lands in the handler below,
            // which ends the check with its general message and keeps the findings made so far.
            if (!sheet || i >= file->Count())
                throw std::out_of_range("the workbook and its sheet map differ in their sheets");
            const IXMLSheetInfo_File_Sheet record = file->Item(i);
            // Must precede the pass, which takes its row and column limits from these two counts.
            // Sheets of other kinds get their counts as well.
            record->setColumnsCount(QString::number(sheet->columnCount()));
            record->setRowsCount(QString::number(sheet->rowCount()));
            const int kind = intOr(record->QDType(), -1);
            if (kind == SubItemWorks || kind == MainMaterials || kind == MeasureItems)
                SheetPass(kind, *sheet, record, i + 1, props, templates, results).run();
        }
    } catch (const std::exception&) {
        tell(kCheckFailed);
        return false;
    }

    // Taken before the warnings are appended, because they enter the same table and would turn a
    // passed check into a failed one.
    const bool passed = results.sjjyMemTable.empty();
    if (props.FIsZAV == 1)
        for (const WzxjyRecord& w : results.wzxjyTable)
            results.appendSjjy(kFindingWarning, w.SheetNa, w.NR, w.SM);
    return passed;
}

bool checkBidData(TGCLQDContext& form)
{
    recalculate(form.shown, form.office);
    return checkBidData(form.checker, form.shown.book, form.props, form.templates, form.results);
}

} // namespace boq::workbook
