#pragma once
// The findings of the workbook check as the result list `TfrmGCLQDJYJG`
// holds them: `sjjyMemTable` (shown) and `wzxjyTable` (collected, not
// shown). Each text is cut to its field's width in GBK bytes, as the
// list's fields hold no more. The window itself lives with the form.

#include "common/workbook/Workbook.h"
#include "model/sheets/SheetInfo.h"

#include <QString>

#include <vector>

namespace boq::workbook {

// Field widths in bytes.
constexpr int kSheetNaWidth = 100;
constexpr int kNRWidth = 200;
constexpr int kSMWidth = 200;
constexpr int kTSLXWidth = 10;

inline const QString kFindingError = QStringLiteral("错误");
inline const QString kFindingWarning = QStringLiteral("警告");

struct SjjyRecord {
    QString SheetNa;
    QString NR;
    QString SM;
    QString TSLX;
};

struct WzxjyRecord {
    QString SheetNa;
    QString NR;
    QString SM;
};

struct TGCLQDJYJGTables {
    std::vector<SjjyRecord> sjjyMemTable;
    std::vector<WzxjyRecord> wzxjyTable;

    void appendSjjy(const QString& TSLX, const QString& SheetNa, const QString& NR, const QString& SM);
    void appendWzxjy(const QString& SheetNa, const QString& NR, const QString& SM);
};

// The label of a sheet in the findings: SheetName + "_" + SheetXH.
QString findingSheetLabel(const model::SheetInfo::IXMLSheetInfo_File_Sheet& sheet);

// 1 when two rows tagged "有效数据" hold the same text in column ACol
// (0-based): the first such pair is reported in sjjyMemTable (emptied
// first when AClearData is 1); 0 otherwise.
int CheckDuplicateCell(const ::workbook::Sheet& AbookSheet, int ACol,
                       const model::SheetInfo::IXMLSheetInfo_File_Sheet& ASheetInfo, int AClearData,
                       const QString& ABz, TGCLQDJYJGTables& tables);

} // namespace boq::workbook
