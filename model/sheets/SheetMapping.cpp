#include "model/sheets/SheetMapping.h"

#include "model/sheets/SheetCaptionLists.h"
#include "model/XmlText.h"

#include <algorithm>

namespace model::sheets {

using namespace model::SheetInfo;

QString cellText(const SheetCells& cells, int row, int column)
{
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

void deriveHeaderLayout(const SheetChecker& checker, const IXMLSheetInfo_File_Sheet& sheet, const SheetCells& cells)
{
    const int kind = sheetKind(sheet);
    const SheetVocabulary* vocabulary = checker.sheetVocabulary(kind);
    if (!vocabulary) return;
    const xmlbind::IXMLNode layout = sheetLayout(sheet, kind);

    std::vector<QStringList> compact;
    compact.reserve(cells.size());
    for (const QStringList& row : cells) {
        QStringList texts;
        for (const QString& t : row) texts << withoutBlanks(t);
        compact.push_back(texts);
    }

    int lastRow = 0;
    int dataStart = 0;
    for (const QString& caption : vocabulary->headerCaptions) {
        int foundRow = 0;
        int foundColumn = checker.NoColumn;
        for (size_t r = 0; r < compact.size() && !foundRow; ++r) {
            for (int c = 0; c < compact[r].size(); ++c) {
                if (compact[r][c].contains(caption)) {
                    foundRow = int(r) + 1;
                    foundColumn = c + 1;
                    break;
                }
            }
        }
        const QByteArray leaf = (vocabulary->prefixOf(caption) + QStringLiteral("SZL")).toUtf8();
        layout->setString(xmlbind::ItemForm::TextChild, leaf.constData(), QString::number(foundColumn));
        if (foundRow) {
            lastRow = foundRow;
            dataStart = std::max(dataStart, foundRow);
        }
    }
    layout->setString(xmlbind::ItemForm::TextChild, "HH", QString::number(lastRow));
    layout->setString(xmlbind::ItemForm::TextChild, "SJKSH", QString::number(dataStart));
    sheet->setZHbz(QStringLiteral("1"));
}

void deriveHeaderLayout(const SheetChecker& checker, const IXMLSheetInfo_File_Sheet& sheet,
                        const std::vector<SheetCell>& table)
{
    SheetCells cells;
    for (const SheetCell& c : table) {
        if (c.HH < 1 || c.LH < 1)
            continue;
        if (cells.size() < size_t(c.HH))
            cells.resize(size_t(c.HH));
        QStringList& row = cells[size_t(c.HH) - 1];
        while (row.size() < c.LH)
            row.append(QString());
        row[c.LH - 1] = c.NR;
    }
    deriveHeaderLayout(checker, sheet, cells);
}

} // namespace model::sheets
