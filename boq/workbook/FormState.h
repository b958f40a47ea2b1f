#pragma once
// What the bill workbook form hands to its check, its bill export and its
// data view: the form's properties as one plain struct, the workbook it
// shows (read from an .xlsx package: the file itself, or the office's
// working copy of an .xls or .et) and the form's other state, by reference.
// The form owns all of it.

#include "boq/workbook/CheckFindings.h"
#include "boq/workbook/TemplateTables.h"
#include "boq/workbook/WorkbookOffice.h"
#include "common/workbook/Workbook.h"
#include "model/sheets/SheetCaptionLists.h"
#include "model/sheets/SheetMapping.h"

#include <QString>

namespace boq::workbook {

// The form's properties that the check and the export read and write.
struct TGCLQDProperties {
    int FqdJYBZ = 0;          // 1: the empty-cell rules and the totals are checked
    int FIsZAV = 0;           // 1 while the client-mode check runs
    QString FmbXlsFile;       // the tender's template workbook
    QString FmbXmlFile;       // and its sheet map
    // Header values of the exported bill.
    QString qdXMBH;
    QString qdGYSBH;
    QString qdID;
    QString qdGFLX;
    QString qdBBH;
    QString qdWJMC;           // nobody sets it: an empty WJMC
    QString qdDownFileName;   // the workbook the open shows
    QString qdUpFileName;     // where the export saves the workbook
    QString qdSheetInfoFile;  // and the sheet map
    QString qdGCLQDXML;       // the bill's XML text, left by the export
    QString LastMsg;          // the export's last failure
};

// The workbook the form shows and the .xlsx package its cells were read
// from (the cell writer's source).
struct TShownWorkbook {
    ::workbook::Workbook book;
    QString package;

    // Cells edited since the package was read.
    bool edited() const;
};

// Formulas are the office's to compute: a workbook edited since it was
// read, and holding formulas, is written with its edits into a working
// copy in the private folder, recalculated there and read back. Otherwise
// nothing happens. OfficeError and WorkbookLoadError pass through.
void recalculate(TShownWorkbook& shown, TWorkbookOffice& office);

// The package holding the shown cells as they stand: the read package, or
// a working copy with the edits written in. False with *error when that
// copy cannot be written.
bool currentPackage(const TShownWorkbook& shown, TWorkbookOffice& office, QString* package, QString* error);

// A worksheet's stored values as text, row by row up to its last row.
model::sheets::SheetCells sheetCells(const ::workbook::Sheet& sheet);

// The form's state the check, the export and the data view work on.
struct TGCLQDContext {
    model::sheets::SheetChecker& checker;
    TShownWorkbook& shown;
    TGCLQDProperties& props;
    TTemplateTables& templates;
    TGCLQDJYJGTables& results;
    TWorkbookOffice& office;
};

} // namespace boq::workbook
