#pragma once
// Vocabulary by which the bill-of-quantities workbook checker recognises and
// tags the columns and rows of bill sheets, and the checker's shared state
// (current documents and per-sheet tables). Main thread only.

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

// Filled by InitSheetCaptionLists, emptied by DoneSheetCaptionLists.
extern std::array<SheetVocabulary, kSheetKindCount> gSheetCaptions;
// The vocabulary of a kind; nullptr for a sheet that is not part of the bill.
const SheetVocabulary* sheetVocabulary(int kind);

// Column number recorded for a caption missing from a sheet's header.
extern int gNoColumn;

// One cell of a sheet: cell number, 1-based row and column, text.
struct SheetCell {
    int ID = 0;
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

// Checker state.
extern model::SheetInfo::IXMLSheetInfo gSheetInfo;
extern model::SheetInfo::IXMLSheetInfo_File gSheetFileEntry;
extern model::gclqd411::IXMLGCLQDS gGCLQDS;
extern int gSheetCount;
extern int gActiveSheetBeforeCheck;
extern int gCheckError;
extern QString gTotalRowAmount;
extern std::array<std::shared_ptr<SheetCellTable>, kMaxSheets + 1> gSheetCellTables;
extern std::array<std::shared_ptr<SheetShowTable>, kMaxSheets + 1> gSheetShowTables;
extern int gValidTagIndex;
extern int gInvalidTagIndex;
extern int gTotalTagIndex;

// Start-up: fills the vocabulary and sets gNoColumn to 0.
void InitSheetCaptionLists();
// Shutdown: clears the vocabulary and gTotalRowAmount and drops every
// document reference this module holds.
void DoneSheetCaptionLists();

// The checker's form was created: a new empty mapping, tag indexes -1.
void checkerCreated();
// The active sheet changed to a sheet of this kind (-1: no bill sheet):
// the row-tag indexes follow the kind's row tags.
void activeSheetKindChanged(int kind);
// gSheetFileEntry follows gSheetInfo: its single File, else nullptr.
void refreshSheetFileEntry();
// Drops the per-sheet tables (before an import rebuilds them).
void clearSheetTables();

} // namespace model::sheets
