/*
 * Collects the check's findings in two tables and looks for repeated values in one column of a
 * sheet. CheckDuplicateCell walks the rows tagged as valid data, remembers where each value first
 * stood, and reports through appendSjjy. Both append methods cut their texts to the field widths
 * before storing them.
 */
#include "boq/workbook/CheckFindings.h"

#include "common/velCommon.h"
#include "common/workbook/CellText.h"
#include "model/sheets/SheetCaptionLists.h"

#include <QHash>

namespace boq::workbook {

namespace {

// The widths count bytes, not characters, so Chinese text reaches them sooner.
QString cut(const QString& text, int width)
{
    return velCommon::TruncateAnsiBytes(text, width, QString());
}

} // namespace

void TGCLQDJYJGTables::appendSjjy(const QString& TSLX, const QString& SheetNa, const QString& NR, const QString& SM)
{
    // The row takes TSLX last although it is the first parameter.
    sjjyMemTable.push_back({cut(SheetNa, kSheetNaWidth), cut(NR, kNRWidth), cut(SM, kSMWidth), cut(TSLX, kTSLXWidth)});
}

void TGCLQDJYJGTables::appendWzxjy(const QString& SheetNa, const QString& NR, const QString& SM)
{
    wzxjyTable.push_back({cut(SheetNa, kSheetNaWidth), cut(NR, kNRWidth), cut(SM, kSMWidth)});
}

QString findingSheetLabel(const model::SheetInfo::IXMLSheetInfo_File_Sheet& sheet)
{
    return sheet->SheetName() + QLatin1Char('_') + sheet->SheetXH();
}

// Returns 1 at the first repeat, leaving later ones unreported, and 0 when there is none.
int CheckDuplicateCell(const ::workbook::Sheet& AbookSheet, int ACol,
                       const model::SheetInfo::IXMLSheetInfo_File_Sheet& ASheetInfo, int AClearData,
                       const QString& ABz, TGCLQDJYJGTables& tables)
{
    if (AClearData == 1)
        tables.sjjyMemTable.clear();
    bool ok = false;
    // A count that is no number is taken as no rows, giving 0.
    int n = ASheetInfo->RowsCount().trimmed().toInt(&ok);
    if (!ok)
        n = 0;
    const auto rowKinds = ASheetInfo->FirstColumnInfo();
    const int tagged = rowKinds->Count();
    QHash<QString, int> firstRow;   // value -> its first row, 1-based
    for (int r = 0; r < n && r < tagged; ++r) {
        if (rowKinds->Item(r) != model::sheets::kTagValidData)
            continue;
        // Empty text gets no exception: two valid rows that both give "" count as repeated.
        const QString v = ::workbook::GetCellData(AbookSheet, ACol, r);
        const auto seen = firstRow.constFind(v);
        if (seen != firstRow.constEnd()) {
            // Equal values at r = 2 and r = 6 are reported as rows 7 and 3, the later one first.
            tables.appendSjjy(kFindingError, findingSheetLabel(ASheetInfo),
                              ABz + QStringLiteral("列不能有重复行，") + QStringLiteral("第") + QString::number(r + 1)
                                  + QStringLiteral("行和第") + QString::number(*seen) + QStringLiteral("行重复。"),
                              QStringLiteral("请确认是否有误！"));
            return 1;
        }
        firstRow.insert(v, r + 1);
    }
    return 0;
}

} // namespace boq::workbook
