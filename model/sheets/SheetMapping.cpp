/*
 * Interprets a sheet mapping and fills its layout from the header captions found in the cells. The
 * QDType text selects the kind, the kind selects the layout element, and that element's SZL leaves
 * hold the column numbers. Both public header searches reduce their input to non-empty texts in
 * reading order and share one search. That search relies on the order, because the first match
 * wins.
 */
#include "model/sheets/SheetMapping.h"

#include "model/sheets/SheetCaptionLists.h"
#include "model/XmlText.h"

#include <algorithm>

namespace model::sheets {

using namespace model::SheetInfo;

QString cellText(const SheetCells& cells, int row, int column)
{
    // Bounds are checked before the subtraction. A column past the row's end needs no check, as
    // value() then returns an empty string.
    if (row < 1 || column < 1 || size_t(row) > cells.size()) return {};
    return cells[size_t(row) - 1].value(column - 1);
}

int walkedRows(const IXMLSheetInfo_File_Sheet& sheet, const SheetCells& cells)
{
    return std::min(sheet->FirstColumnInfo()->Count(), int(cells.size()));
}

int sheetKind(const IXMLSheetInfo_File_Sheet& sheet)
{
    int kind = -1;
    bool overflow = false;
    if (!xmlbind::parseInt32(sheet->QDType(), &kind, &overflow)) return -1;
    // The range check matters because the kind is used as an array index by sheetVocabulary.
    return kind >= 0 && kind < kSheetKindCount ? kind : -1;
}

xmlbind::IXMLNode sheetLayout(const IXMLSheetInfo_File_Sheet& sheet, int kind)
{
    switch (kind) {
    case SubItemWorks: return sheet->FBFXInfo();
    case MainMaterials: return sheet->ZYCLInfo();
    case MeasureItems: return sheet->CSXMInfo();
    default: return nullptr;
    }
}

int layoutColumn(const xmlbind::IXMLNode& layout, const QString& prefix)
{
    int column = 0;
    bool overflow = false;
    const QByteArray leaf = (prefix + QStringLiteral("SZL")).toUtf8();
    if (!xmlbind::parseInt32(layout->getString(xmlbind::ItemForm::TextChild, leaf.constData()), &column, &overflow))
        return 0;
    // Negative numbers fold into 0 as well, for which cellText returns an empty text.
    return column < 1 ? 0 : column;
}

IXMLSheetInfo_File singleFile(const IXMLSheetInfo& info)
{
    return info && info->File()->Count() == 1 ? info->File()->Item(0) : nullptr;
}

namespace {

QString withoutBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace()) out += c;
    return out;
}

} // namespace

namespace {

// A cell's text without blanks at its 1-based row and column.
struct CompactCell {
    int row;
    int column;
    QString text;
};

// The captions looked up over the cells that hold a text, row by row and
// left to right: a sheet's empty area costs nothing.
void deriveHeaderLayout(const SheetChecker& checker, const IXMLSheetInfo_File_Sheet& sheet,
                        const std::vector<CompactCell>& cells)
{
    const int kind = sheetKind(sheet);
    const SheetVocabulary* vocabulary = checker.sheetVocabulary(kind);
    // A sheet outside the bill is left unchanged, ZHbz included.
    if (!vocabulary) return;
    const xmlbind::IXMLNode layout = sheetLayout(sheet, kind);

    int lastRow = 0;
    int dataStart = 0;
    for (const QString& caption : vocabulary->headerCaptions) {
        int foundRow = 0;
        int foundColumn = checker.NoColumn;
        for (const CompactCell& c : cells) {
            // A longer text matches too: "计量单位" satisfies the caption "单位". A title above the
            // header that contains a caption therefore wins over the header cell.
            if (c.text.contains(caption)) {
                foundRow = c.row;
                foundColumn = c.column;
                break;
            }
        }
        const QByteArray leaf = (vocabulary->prefixOf(caption) + QStringLiteral("SZL")).toUtf8();
        // Written for a missing caption as well, so a column number from an earlier import does
        // not linger.
        layout->setString(xmlbind::ItemForm::TextChild, leaf.constData(), QString::number(foundColumn));
        if (foundRow) {
            // The two rows can differ. If captions are found in vocabulary order on rows 4, 5 and
            // 3, HH becomes 3 and SJKSH 5. Both stay 0 when nothing is found.
            lastRow = foundRow;
            dataStart = std::max(dataStart, foundRow);
        }
    }
    layout->setString(xmlbind::ItemForm::TextChild, "HH", QString::number(lastRow));
    layout->setString(xmlbind::ItemForm::TextChild, "SJKSH", QString::number(dataStart));
    sheet->setZHbz(QStringLiteral("1"));
}

void addCompact(std::vector<CompactCell>& cells, int row, int column, const QString& text)
{
    // Blanks inside the text go too, so "序 号" is compared as "序号". A cell of blanks only is
    // dropped.
    QString compact = withoutBlanks(text);
    if (!compact.isEmpty())
        cells.push_back({row, column, std::move(compact)});
}

} // namespace

void deriveHeaderLayout(const SheetChecker& checker, const IXMLSheetInfo_File_Sheet& sheet, const SheetCells& cells)
{
    std::vector<CompactCell> texts;
    // The nested loops already yield reading order, so no sort is needed here.
    for (size_t r = 0; r < cells.size(); ++r)
        for (qsizetype c = 0; c < cells[r].size(); ++c)
            addCompact(texts, int(r) + 1, int(c) + 1, cells[r].at(c));
    deriveHeaderLayout(checker, sheet, texts);
}

void deriveHeaderLayout(const SheetChecker& checker, const IXMLSheetInfo_File_Sheet& sheet,
                        const std::vector<SheetCell>& table)
{
    std::vector<CompactCell> texts;
    for (const SheetCell& c : table)
        if (c.HH >= 1 && c.LH >= 1)
            addCompact(texts, c.HH, c.LH, c.NR);
    // The table's records may come in another order, which would change which cell is found first.
    // Records at the same position keep their table order.
    std::stable_sort(texts.begin(), texts.end(), [](const CompactCell& a, const CompactCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    deriveHeaderLayout(checker, sheet, texts);
}

} // namespace model::sheets
