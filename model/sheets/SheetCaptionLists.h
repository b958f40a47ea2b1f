#pragma once
// Vocabulary by which the bill-of-quantities workbook checker recognises and
// tags the columns and rows of bill sheets, and the checker's state (current
// documents and per-sheet tables), held by one SheetChecker that its owner
// passes to the routines that need it.

#include "model/sheets/SheetInfo.h"
#include "model/sheets/gclqd411.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace model::sheets {

// QDType of a bill sheet; any other value marks a sheet outside the bill.
enum SheetKind { SubItemWorks = 0, MainMaterials = 1, MeasureItems = 2 };
constexpr int kSheetKindCount = 3;

// Row tags.
inline const QString kTagValidData = QStringLiteral("有效数据");
inline const QString kTagInvalid = QStringLiteral("无效");
inline const QString kTagTotal = QStringLiteral("合计");

struct TableField {
    QString name;
    int width = 0;   // characters
};

struct SheetVocabulary {
    // Column captions, "无效" first, and the layout prefix paired with each
    // ("" for "无效"): XH pairs with XHMC / XHSZL and so on.
    QStringList columnCaptions;
    QStringList columnPrefixes;
    // Captions the workbook import looks for in a sheet's header.
    QStringList headerCaptions;
    // Column tags the sheet view offers, in its order.
    QStringList offeredColumnTags;
    QStringList rowTags;
    // Fields of the checker's in-memory table of this kind.
    std::vector<TableField> tableFields;

    // Prefix paired with a caption; "" when the caption is not one of the kind's.
    QString prefixOf(const QString& caption) const;
    // The offered column tags as the sheet view takes them.
    QString offeredColumnTagText() const { return offeredColumnTags.join(QLatin1Char(',')); }
};

// One cell of a sheet: cell number (row-major in the used area, from 1),
// 1-based row and column, text.
struct SheetCell {
    qint64 ID = 0;
    int HH = 0;
    int LH = 0;
    QString NR;
};
using SheetCellTable = std::vector<SheetCell>;

// A table the data view shows for one sheet.
struct SheetShowTable {
    std::vector<TableField> fields;
    std::vector<QStringList> rows;
};

constexpr int kMaxSheets = 100;
inline const QString kSheetCountMessage =
    QStringLiteral("打开文件失败！工作表数量超出最大限制或者没有选择工作表！");
// A workbook the import accepts: 1 to 100 sheets.
inline bool sheetCountAllowed(int sheets) { return sheets >= 1 && sheets <= kMaxSheets; }

// The workbook checker: its vocabulary and its state.
class SheetChecker {
public:
    // Start-up: fills the vocabulary and sets NoColumn to 0.
    void InitSheetCaptionLists();
    // Shutdown: clears the vocabulary and TotalRowAmount and drops every
    // document reference the checker holds.
    void DoneSheetCaptionLists();

    // The checker's form was created: a new empty mapping, tag indexes -1.
    void checkerCreated();
    // The active sheet changed to a sheet of this kind (-1: no bill sheet):
    // the row-tag indexes follow the kind's row tags.
    void activeSheetKindChanged(int kind);
    // SheetFileEntry follows SheetInfo: its single File, else nullptr.
    void refreshSheetFileEntry();
    // Drops the per-sheet tables (before an import rebuilds them).
    void clearSheetTables();

    // The vocabulary of a kind; nullptr for a sheet that is not part of the bill.
    const SheetVocabulary* sheetVocabulary(int kind) const;

    // Filled by InitSheetCaptionLists, emptied by DoneSheetCaptionLists.
    std::array<SheetVocabulary, kSheetKindCount> SheetCaptions;
    // Column number recorded for a caption missing from a sheet's header.
    int NoColumn = 0;

    model::SheetInfo::IXMLSheetInfo SheetInfo;
    model::SheetInfo::IXMLSheetInfo_File SheetFileEntry;
    model::gclqd411::IXMLGCLQDS GCLQDS;
    QString TotalRowAmount;
    std::array<std::shared_ptr<SheetCellTable>, kMaxSheets + 1> SheetCellTables;
    std::array<std::shared_ptr<SheetShowTable>, kMaxSheets + 1> SheetShowTables;
    // Sheets of the current workbook (after an import, the sheets chosen).
    int SheetCount = 0;
    // The active sheet before a check, made active again after it.
    int CheckSheetIndex = 0;
    int ValidTagIndex = -1;
    int InvalidTagIndex = -1;
    int TotalTagIndex = -1;
};

} // namespace model::sheets
