/*
 * Turns a worksheet into a table of its non-empty texts and works out from it which column holds
 * what and which rows are data. FillCellTable has to fill slot i before RecognizeSheet handles
 * record i, because an unfilled slot is read as a sheet without texts. RecognizeSheet finds the
 * columns, gives up when the key column is missing, appends one label per column to the Sheet
 * record and ends in FillRowKinds, which appends one tag per row. Workbook cells count from 0,
 * table cells and layout columns from 1.
 */
#include "boq/workbook/SheetRecognition.h"

#include "common/workbook/CellText.h"
#include "model/sheets/SheetMapping.h"
#include "platform/Prompter.h"

#include <algorithm>

namespace boq::workbook {

using model::sheets::MainMaterials;
using model::sheets::MeasureItems;
using model::sheets::SubItemWorks;
using namespace model::SheetInfo;

namespace {

// The caption of each kind's key column, whose values identify a row.
QString keyCaption(int kind)
{
    switch (kind) {
    case SubItemWorks: return QStringLiteral("项目编码");
    case MainMaterials: return QStringLiteral("编码");
    case MeasureItems: return QStringLiteral("项目名称");
    default: return {};
    }
}

// Gives 0 when the kind has no vocabulary or the sheet no layout; callers read 0 as "no such
// column".
int columnOf(const SheetChecker& checker, const IXMLSheetInfo_File_Sheet& sheet, int kind, const QString& caption)
{
    const auto* vocabulary = checker.sheetVocabulary(kind);
    const xmlbind::IXMLNode layout = model::sheets::sheetLayout(sheet, kind);
    return vocabulary && layout ? model::sheets::layoutColumn(layout, vocabulary->prefixOf(caption)) : 0;
}

// A sequence text is a whole number when it is digits only: no blanks, no
// sign, no point ("1" and "12" are, "1.1", "" and "1 2" are not).
bool wholeNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A bill item key needs at least 10 characters after trimming, so a code of nine does not make a
// data row. For the other kinds one non-blank character is enough.
bool keyHolds(int kind, const QString& key)
{
    const QString trimmed = ::workbook::trimBlanks(key);
    return kind == SubItemWorks ? trimmed.size() >= 10 : !trimmed.isEmpty();
}

// Blanks around the number are accepted: " 12 " gives 12, while an empty text or "a" gives 0.
int numberOr0(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

bool CreateCellTable(SheetChecker& checker, int slot)
{
    if (slot < 0 || size_t(slot) >= checker.SheetCellTables.size())
        return false;
    // The slot gets a new table instead of having the old one emptied, so another holder of the
    // old pointer keeps its data.
    checker.SheetCellTables[size_t(slot)] = std::make_shared<SheetCellTable>();
    return true;
}

void AppendCellRecord(SheetCellTable& ATable, qint64 AID, int ARow, int ACol, QString AText)
{
    ATable.push_back({AID, ARow, ACol, std::move(AText)});
}

bool FillCellTable(SheetChecker& checker, int slot, const ::workbook::Sheet& sheet)
{
    if (!CreateCellTable(checker, slot))
        return false;
    SheetCellTable& table = *checker.SheetCellTables[size_t(slot)];
    // Only the cells that hold a text, in row order: a sheet with one cell
    // far down and right takes one record, not one per cell of its area.
    const qint64 n = sheet.columnCount();
    // With n = 5, the cell at row index 2 and column index 1 gets ID 12, row 3 and column 2.
    sheet.forEachCell([&](int r, int c, const ::workbook::Cell&) {
        QString text = ::workbook::GetCellData(sheet, c, r);
        if (!text.isEmpty())
            AppendCellRecord(table, qint64(r) * n + c + 1, r + 1, c + 1, std::move(text));
    });
    return true;
}

void DetectSheetColumns(const SheetChecker& checker, const SheetCellTable& ATable, const IXMLSheetInfo_File_Sheet& ASheet)
{
    model::sheets::deriveHeaderLayout(checker, ASheet, ATable);
}

bool FillRowKinds(const SheetChecker& checker, const SheetCellTable& ATable, const IXMLSheetInfo_File_Sheet& ASheet)
{
    const QString type = ASheet->QDType();
    // Type 3 sheets get no row tags, which counts as success.
    if (type == u"3")
        return true;
    const int kind = model::sheets::sheetKind(ASheet);
    if (kind < 0)
        return false;
    const auto kinds = ASheet->FirstColumnInfo();
    const xmlbind::IXMLNode layout = model::sheets::sheetLayout(ASheet, kind);
    const int h = numberOr0(layout->getString(xmlbind::ItemForm::TextChild, "SJKSH"));
    const int k = columnOf(checker, ASheet, kind, keyCaption(kind));
    // Without a key column no row can qualify, so the rows are tagged invalid without looking at
    // the cells.
    if (k == 0) {
        for (int r = numberOr0(ASheet->RowsCount()); r > 0; --r)
            kinds->Append(model::sheets::kTagInvalid);
        return true;
    }
    // If this column is missing the value is 0, which matches no cell written by FillCellTable;
    // the sequence then stays empty and every row becomes invalid.
    const int sequenceColumn = columnOf(checker, ASheet, kind, QStringLiteral("序号"));
    // Rows without a cell in the table are rows without a text: invalid.
    const int last = std::max({numberOr0(ASheet->RowsCount()), ATable.empty() ? 0 : ATable.back().HH, 1});
    int row = 1;
    QString sequence;
    bool keyOk = false;
    // Closes the current row: appends its tag and clears what was gathered for it. With h = 2, row
    // 3 with sequence "1" and a sufficient key is valid; with sequence "1.1" it is not.
    auto finish = [&] {
        const bool valid = row > h && keyOk && wholeNumber(sequence);
        kinds->Append(valid ? model::sheets::kTagValidData : model::sheets::kTagInvalid);
        sequence.clear();
        keyOk = false;
        ++row;
    };
    for (const model::sheets::SheetCell& cell : ATable) {
        // Closes the rows before this cell's row, including those without any text, so that tags
        // and rows stay aligned. This needs the table in ascending row order.
        while (row < cell.HH)
            finish();
        // Cells up to row h are not evaluated, but their rows still get an invalid tag from
        // finish.
        if (row <= h)
            continue;
        if (cell.LH == sequenceColumn)
            sequence = cell.NR;
        if (cell.LH == k)
            keyOk = keyHolds(kind, cell.NR);
    }
    // The last row that has cells is still open here; it is closed together with the empty rows
    // after it.
    while (row <= last)
        finish();
    return true;
}

QString keyColumnMessage(const QString& sheetCaption, int kind)
{
    const QString q = QStringLiteral("\"");
    QString kindPart, hint;
    switch (kind) {
    case SubItemWorks:
        kindPart = QStringLiteral("被指定为分部分项,");
        hint = QStringLiteral("分部分项清单文件中必须存在列名称为：") + q + QStringLiteral("项目编码") + q
               + QStringLiteral("的列，请设置项目编码列的列标题为：项目编码！");
        break;
    case MainMaterials:
        kindPart = QStringLiteral("被指定为主要材料,");
        hint = QStringLiteral("主要材料清单文件中必须存在列名称为：") + q + QStringLiteral("编码") + q
               + QStringLiteral("的列，请设置编码列的列标题为：编码！");
        break;
    // Any kind not named above gets the measure items wording, whereas keyCaption gives an empty
    // text for an unknown kind.
    default:
        kindPart = QStringLiteral("被指定为措施费,");
        hint = QStringLiteral("措施费清单文件中必须存在列名称为：") + q + QStringLiteral("项目名称") + q
               + QStringLiteral("的列，请设置项目名称列的列标题为：项目名称！");
        break;
    }
    return QStringLiteral("工作表：") + q + sheetCaption + q + kindPart + hint;
}

bool RecognizeSheet(SheetChecker& checker, int i)
{
    if (!checker.SheetFileEntry || i < 0 || i >= checker.SheetFileEntry->Count())
        return false;
    const IXMLSheetInfo_File_Sheet sheet = checker.SheetFileEntry->Item(i);
    const int kind = model::sheets::sheetKind(sheet);
    const auto* vocabulary = checker.sheetVocabulary(kind);
    if (!vocabulary)
        return true;   // kind "3" keeps what the import wrote
    static const SheetCellTable kEmpty;
    const auto& slot = checker.SheetCellTables[size_t(i)];
    const SheetCellTable& table = slot ? *slot : kEmpty;

    DetectSheetColumns(checker, table, sheet);
    if (columnOf(checker, sheet, kind, keyCaption(kind)) == 0) {
        platform::Prompter::instance().message(keyColumnMessage(sheet->SheetName(), kind), QStringLiteral("错误提示"),
                                               platform::Prompter::Icon::Error);
        // Without the File entry, later calls for the remaining sheets return false at the first
        // check.
        checker.SheetInfo.reset();
        checker.SheetFileEntry.reset();
        return false;
    }
    // Labels in the kind's order, the first matching element winning; the
    // size column is in the order though no caption search fills it.
    QStringList labels = vocabulary->columnCaptions.mid(1);
    // Main materials have no label for this caption, so its column stays invalid unless another
    // caption claims it.
    if (kind == MainMaterials)
        labels.removeAll(QStringLiteral("合价"));
    std::vector<int> columns;
    for (const QString& caption : labels)
        columns.push_back(columnOf(checker, sheet, kind, caption));
    const auto firstRow = sheet->FirstRowInfo();
    const int count = numberOr0(sheet->ColumnsCount());
    // A caption that was not found has column 0 and matches nothing, as j + 1 starts at 1. Columns
    // 1, 0, 3 with a count of 4 give the first label, invalid, the third label, invalid.
    for (int j = 0; j < count; ++j) {
        QString label = model::sheets::kTagInvalid;
        for (size_t e = 0; e < columns.size(); ++e)
            if (columns[e] == j + 1) {
                label = labels.at(qsizetype(e));
                break;
            }
        firstRow->Append(label);
    }
    return FillRowKinds(checker, table, sheet);
}

} // namespace boq::workbook
