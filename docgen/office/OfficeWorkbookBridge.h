#pragma once
// Workbooks through the office: whatever workbook it opens (.xls, .et,
// .xlsx) turned into a working .xlsx that our reader takes, a working .xlsx
// stored back as .xls or .xlsx under the host's name, recalculation, and
// the values the office holds (for tests). Runs on one office instance (the
// shared one, with its time-outs and private profile); macros never run and
// links are never updated. Every file written goes through the
// file-replacement unit: a failed conversion or store leaves the earlier
// file as it was. Failures raise OfficeError.

#include "common/workbook/Workbook.h"
#include "docgen/office/OfficeInstance.h"

#include <QList>
#include <QString>

namespace docgen::office {

struct OfficeCellValue {
    int row = 0;        // 0-based
    int column = 0;
    QString text;       // stored value: 15 significant digits, TRUE/FALSE, error code
};

struct OfficeSheetValues {
    QString name;
    bool visible = true;
    QList<OfficeCellValue> cells;   // row by row
};

struct WorkbookConversion {
    bool dropHiddenSheets = false;   // the import's copy holds only visible sheets
    bool recalculate = false;        // results computed before storing
};

class OfficeWorkbookBridge {
public:
    explicit OfficeWorkbookBridge(OfficeInstance& office) : m_office(office) {}

    using Conversion = WorkbookConversion;
    // source as a working .xlsx at target.
    void toWorkingXlsx(const QString& source, const QString& target, Conversion how = {});
    // A working .xlsx stored at target in the format of target's extension:
    // ".xls" (Excel 97) or ".xlsx"; any other raises.
    void storeWorkbook(const QString& workingXlsx, const QString& target);
    // Recalculates every formula of the workbook and stores it in place.
    void calculateAll(const QString& file);
    // Each sheet's cells holding a value or formula, as the office holds
    // them; recalculated first when asked.
    QList<OfficeSheetValues> sheetValues(const QString& file, bool calculate = false);

    // The workbook as the office holds it, read in one request without a
    // working copy: sheets with their names and visibility (a very hidden
    // sheet reads as hidden, as in a working copy), used areas, stored
    // values, formula cells (their text left out: the reading roads look at
    // results), error codes, Booleans, the number formats in the office's
    // notation and the merged areas. No column widths or row heights: a
    // form that shows or edits a workbook takes a working copy.
    ::workbook::Workbook readWorkbook(const QString& file);
    // The workbook read into the model as readWorkbook gives it: an .xlsx
    // package by our reader, an Excel 97-2003 workbook (BIFF8 in a compound
    // file, as an .xls and most .et are) by our BIFF reader, and only what
    // neither takes (encrypted, older than Excel 97, damaged, any other
    // format) through the office by readWorkbook.
    ::workbook::Workbook loadWorkbook(const QString& file);
    // Where the last readWorkbook spent its time, in milliseconds.
    struct ReadSteps {
        qint64 open = 0;     // the office's load (0: part of data)
        qint64 data = 0;     // the bridge's request (load, values, close), its answer parsed
        qint64 build = 0;    // the model made from it
        qint64 close = 0;    // (0: part of data)
    };
    ReadSteps lastRead() const { return m_lastRead; }

    // Conversions made (toWorkingXlsx calls that got as far as the office).
    int conversions() const { return m_conversions; }

private:
    void storeThrough(const QString& source, const QString& target, const QString& filter, Conversion how);

    OfficeInstance& m_office;
    int m_conversions = 0;
    ReadSteps m_lastRead;
};

} // namespace docgen::office
