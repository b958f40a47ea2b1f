/*
 * Turns workbook cells into text and typed text into cells. Reading goes two ways: GetCellData
 * gives the stored value through storedText, while ShownCellText sends numbers and texts through
 * the cell's number format and falls back on storedText for the other kinds. enterCellText goes
 * the opposite way and decides whether a typed text is kept as it is, becomes a number or is left
 * to the sheet.
 */
#include "common/workbook/CellText.h"

#include "common/ClientHelpers.h"
#include "common/workbook/NumberFormat.h"

#include <cmath>

namespace workbook {

namespace {

QString storedText(const Cell& cell)
{
    switch (cell.kind) {
    case CellKind::Number: return numberText(cell.number);
    case CellKind::Boolean: return cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellKind::Text:
    case CellKind::Error: return cell.text;
    case CellKind::Empty: break;
    }
    return {};
}

} // namespace

QString GetCellData(const Sheet& bookSheet, int ACol, int ARow)
{
    if (ACol < 0 || ARow < 0)
        return {};
    const Cell* cell = bookSheet.cell(ARow, ACol);
    return cell ? storedText(*cell) : QString();
}

QString ShownCellText(const Workbook& book, const Sheet& sheet, int row, int column)
{
    const Cell* cell = sheet.cell(row, column);
    if (!cell)
        return {};
    switch (cell->kind) {
    case CellKind::Number: return formatNumber(cell->number, book.formatCode(*cell), book.date1904);
    case CellKind::Text: return formatText(cell->text, book.formatCode(*cell));
    default: return storedText(*cell);
    }
}

QString trimBlanks(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from).unicode() <= u' ')
        ++from;
    while (to > from && text.at(to - 1).unicode() <= u' ')
        --to;
    return text.mid(from, to - from);
}

void enterCellText(const Workbook& book, Sheet& sheet, int row, int column, const QString& text)
{
    // The cell may not exist yet, so a probe carrying its style is enough to ask for the format
    // code.
    Cell probe;
    probe.style = sheet.styleAt(row, column);
    if (book.formatCode(probe).trimmed() == u"@") {
        sheet.setPlainText(row, column, text);
        return;
    }
    if (text.startsWith(QLatin1Char('\''))) {
        sheet.setPlainText(row, column, text.mid(1));
        return;
    }
    bool isNumber = false;
    const double value = text.trimmed().toDouble(&isNumber);
    if (isNumber && std::isfinite(value))
        sheet.setNumber(row, column, value);
    else
        sheet.setText(row, column, text);
}

QString cellValueFormate(const QString& AValue)
{
    QString s = trimBlanks(AValue);
    // Trimming has already taken line breaks at the ends, so these are inner ones; the pieces join
    // without a blank, "12" and "34" on two lines giving "1234".
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

QString GetMaskStr(const QString& AType, const QString& Acs1, const QString& Acs2)
{
    return ClientHelpers::NumberRegexPattern(AType, Acs1, Acs2);
}

} // namespace workbook
