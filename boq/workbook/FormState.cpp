/*
 * Keeps the shown workbook and the .xlsx package behind it in step. While no cell is edited,
 * currentPackage answers with the package that was read; otherwise it writes the edits into a
 * temporary copy. recalculate builds on that copy, lets the office compute it, and then makes it
 * the new book and package.
 */
#include "boq/workbook/FormState.h"

#include "common/workbook/CellText.h"
#include "common/workbook/XlsxCellWriter.h"
#include "common/workbook/XlsxReader.h"

namespace boq::workbook {

bool TShownWorkbook::edited() const
{
    for (const ::workbook::Sheet& sheet : book.sheets)
        if (!sheet.edited().empty())
            return true;
    return false;
}

namespace {

bool holdsFormulas(const ::workbook::Workbook& book)
{
    bool found = false;
    for (const ::workbook::Sheet& sheet : book.sheets)
        sheet.forEachCell([&](int, int, const ::workbook::Cell& cell) { found = found || cell.hasFormula; });
    return found;
}

} // namespace

bool currentPackage(const TShownWorkbook& shown, TWorkbookOffice& office, QString* package, QString* error)
{
    if (!shown.edited()) {
        *package = shown.package;
        return true;
    }
    const QString copy = office.tempFile(QStringLiteral(".xlsx"));
    if (!::workbook::XlsxCellWriter::save(shown.book, shown.package, copy, error))
        return false;
    *package = copy;
    return true;
}

void recalculate(TShownWorkbook& shown, TWorkbookOffice& office)
{
    if (!shown.edited() || !holdsFormulas(shown.book))
        return;
    QString copy, error;
    // There is no error result here, so a failed save turns into an exception, with shown still
    // unchanged.
    if (!currentPackage(shown, office, &copy, &error))
        throw ::workbook::WorkbookLoadError(shown.package, shown.package, error);
    office.use([&](docgen::office::OfficeWorkbookBridge& bridge) { bridge.calculateAll(copy); });
    // The package follows only after a successful load; if the load throws, book and package still
    // match.
    shown.book = ::workbook::XlsxReader::load(copy);
    shown.package = copy;
}

model::sheets::SheetCells sheetCells(const ::workbook::Sheet& sheet)
{
    model::sheets::SheetCells cells(size_t(sheet.rowCount()));
    sheet.forEachCell([&](int row, int column, const ::workbook::Cell&) {
        QStringList& line = cells[size_t(row)];
        // Fills skipped columns with blanks: a lone cell in column 3 gives four entries. Cells
        // must therefore come in ascending column order within a row.
        while (line.size() < column)
            line.append(QString());
        line.append(::workbook::GetCellData(sheet, column, row));
    });
    return cells;
}

} // namespace boq::workbook
