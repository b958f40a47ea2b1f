#pragma once
// Reading a sheet mapping the way the workbook checker does: the kind of a
// sheet, its layout element, and the header search of the workbook import.

#include "model/sheets/SheetInfo.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace model::sheets {

class SheetChecker;
struct SheetCell;

// Cells of one workbook sheet as text: cells[row - 1][column - 1]; cells
// beyond a row's end read as empty.
using SheetCells = std::vector<QStringList>;
QString cellText(const SheetCells& cells, int row, int column);

// Rows a walk of the sheet's tagged rows takes: up to its last row, and no
// further than its row tags (FirstColumnInfo) reach.
int walkedRows(const model::SheetInfo::IXMLSheetInfo_File_Sheet& sheet, const SheetCells& cells);

// 0, 1 or 2 for the bill kinds; -1 for any other QDType (3, empty, not a number).
int sheetKind(const model::SheetInfo::IXMLSheetInfo_File_Sheet& sheet);

// The layout element of a bill kind (FBFXInfo, ZYCLInfo, CSXMInfo);
// nullptr for other kinds.
xmlbind::IXMLNode sheetLayout(const model::SheetInfo::IXMLSheetInfo_File_Sheet& sheet, int kind);

// A column number leaf ("XHSZL" ...) as an integer; below 1 or not a
// number gives 0 (the column is not present).
int layoutColumn(const xmlbind::IXMLNode& layout, const QString& prefix);

// The only File of a mapping; nullptr unless there is exactly one.
model::SheetInfo::IXMLSheetInfo_File singleFile(const model::SheetInfo::IXMLSheetInfo& info);

// Import of a workbook sheet of a bill kind: for each header caption of the
// kind, in vocabulary order, the first cell (row by row, left to right)
// whose text without blanks equals or contains the caption gives its SZL
// column (the checker's NoColumn when none does); HH becomes the row of the
// last caption found and SJKSH the largest row of all found; ZHbz becomes
// "1". Every blank (QChar::isSpace) goes before the comparison, not only
// U+0020, so a caption split by a full-width blank or a line break is found.
// The checker's vocabulary must be filled (InitSheetCaptionLists).
void deriveHeaderLayout(const SheetChecker& checker, const model::SheetInfo::IXMLSheetInfo_File_Sheet& sheet,
                        const SheetCells& cells);
// The same over a sheet's cell table (records row by row).
void deriveHeaderLayout(const SheetChecker& checker, const model::SheetInfo::IXMLSheetInfo_File_Sheet& sheet,
                        const std::vector<SheetCell>& table);

} // namespace model::sheets
