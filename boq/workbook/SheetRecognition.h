#pragma once
// Recognition of the sheets of an imported bill workbook: each chosen
// sheet's cell table (the texts of its cells, row by row), then for the bill
// kinds the columns found by their captions, the key-column check, the
// column labels and the row kinds. Works on the checker's state; messages
// go through the prompter.

#include "common/workbook/Workbook.h"
#include "model/sheets/SheetCaptionLists.h"

#include <QString>

namespace boq::workbook {

using model::sheets::SheetCellTable;
using model::sheets::SheetChecker;

// A new empty cell table in slot `slot`; false when the slot is outside
// the checker's 101.
bool CreateCellTable(SheetChecker& checker, int slot);
void AppendCellRecord(SheetCellTable& ATable, qint64 AID, int ARow, int ACol, QString AText);
// Slot i filled from the sheet: one record per cell that holds a text, row
// by row, ID r * n + c + 1 (n the used area's columns), the text
// GetCellData gives (uncut). A cell not in the table reads as "".
bool FillCellTable(SheetChecker& checker, int slot, const ::workbook::Sheet& sheet);

// The column record of the sheet's kind from its captions, and ZHbz "1".
void DetectSheetColumns(const SheetChecker& checker, const SheetCellTable& ATable,
                        const model::SheetInfo::IXMLSheetInfo_File_Sheet& ASheet);
// FirstColumnInfo: one row kind per row of the sheet (RowsCount, at least
// to the table's last row, at least one); false for a QDType outside 0..3.
bool FillRowKinds(const SheetChecker& checker, const SheetCellTable& ATable,
                  const model::SheetInfo::IXMLSheetInfo_File_Sheet& ASheet);

// The recognition of Sheet record i (kinds 0, 1, 2) on cell table i: false
// when the kind's key column is missing, after the message (caption
// "错误提示") and with the checker's sheet map dropped.
bool RecognizeSheet(SheetChecker& checker, int i);

// The key-column message for a sheet of that caption and kind.
QString keyColumnMessage(const QString& sheetCaption, int kind);

} // namespace boq::workbook
