/*
 * Keeps each sheet as rows sorted by index, each holding cells sorted by column, so that lookups
 * are binary searches and blank cells take no space. Readers fill a sheet through appendCell or
 * putCell, which leave no trace in the edited set. The public setters all go through edit(), which
 * makes the cell if needed, records its position and clears the old content before the setter
 * fills in the new. Workbook resolves formats and counts worksheets apart from other sheets, and
 * the free functions convert between 0-based positions and references such as "B3".
 */
#include "common/workbook/Workbook.h"

#include "common/workbook/NumberFormat.h"

#include <algorithm>

namespace workbook {

// The pointer goes straight into the row's vector, so a later append or insertion can leave it
// dangling.
const Cell* Sheet::cell(int row, int column) const
{
    const auto r = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                    [](const Row& a, int b) { return a.index < b; });
    if (r == m_rows.end() || r->index != row)
        return nullptr;
    const auto c = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                                    [](const Placed& a, int b) { return a.column < b; });
    return c == r->cells.end() || c->column != column ? nullptr : &c->cell;
}

// Where areas overlap, the first in the list wins.
const CellRange* Sheet::mergedAreaAt(int row, int column) const
{
    for (const CellRange& area : mergedAreas)
        if (area.contains(row, column))
            return &area;
    return nullptr;
}

double Sheet::columnWidth(int column) const
{
    for (const ColumnSpan& span : columnWidths)
        if (column >= span.first && column <= span.last)
            return span.width;
    return defaultColumnWidth;
}

double Sheet::rowHeight(int row) const
{
    const auto it = rowHeights.find(row);
    return it == rowHeights.end() ? defaultRowHeight : it->second;
}

bool Sheet::appendCell(int row, int column, Cell cell)
{
    if (!m_rows.empty()) {
        const Row& last = m_rows.back();
        // Both vectors must stay ascending for the binary searches, so a cell at or before the
        // last one is turned away with nothing changed.
        if (row < last.index || (row == last.index && !last.cells.empty() && column <= last.cells.back().column))
            return false;
    }
    if (m_rows.empty() || m_rows.back().index != row)
        m_rows.push_back({row, {}});
    m_rows.back().cells.push_back({column, std::move(cell)});
    // Rows end at different columns, so the widest is tracked here: a cell in column 4 makes the
    // count at least 5.
    m_columns = std::max(m_columns, column + 1);
    return true;
}

// Changes made through this pointer are not recorded as edits.
Cell* Sheet::cellForUpdate(int row, int column)
{
    return const_cast<Cell*>(cell(row, column));
}

void Sheet::putCell(int row, int column, Cell cell)
{
    // The cell is passed as a copy, not moved, because it is still needed below when the append is
    // refused.
    if (appendCell(row, column, cell))
        return;
    auto r = std::lower_bound(m_rows.begin(), m_rows.end(), row, [](const Row& a, int b) { return a.index < b; });
    if (r == m_rows.end() || r->index != row)
        r = m_rows.insert(r, Row{row, {}});
    auto c = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                              [](const Placed& a, int b) { return a.column < b; });
    // A cell already at this position is replaced whole, its style included.
    if (c != r->cells.end() && c->column == column)
        c->cell = std::move(cell);
    else
        r->cells.insert(c, Placed{column, std::move(cell)});
    m_columns = std::max(m_columns, column + 1);
}

int Sheet::styleAt(int row, int column) const
{
    // A cell that is present decides alone: its style 0 does not fall back to the row or column.
    if (const Cell* c = cell(row, column))
        return c->style;
    if (const auto r = rowStyles.find(row); r != rowStyles.end())
        return r->second;
    for (const ColumnStyle& span : columnStyles)
        if (column >= span.first && column <= span.last)
            return span.style;
    return 0;
}

Cell& Sheet::edit(int row, int column)
{
    if (!cell(row, column)) {
        Cell fresh;
        // The style must be looked up before the cell is put in place; afterwards styleAt() would
        // find the new cell and return its own 0.
        fresh.style = styleAt(row, column);
        putCell(row, column, std::move(fresh));
    }
    m_edited.insert({row, column});
    // The style is kept, but so is the old kind, so each setter must set the kind itself.
    Cell& c = *cellForUpdate(row, column);
    c.hasFormula = false;
    c.formula.clear();
    c.text.clear();
    c.number = 0;
    return c;
}

void Sheet::setNumber(int row, int column, double value)
{
    Cell& c = edit(row, column);
    c.kind = CellKind::Number;
    c.number = value;
}

void Sheet::setText(int row, int column, const QString& text)
{
    if (!text.startsWith(QLatin1Char('='))) {
        setPlainText(row, column, text);
        return;
    }
    Cell& c = edit(row, column);
    // There is no cached result until something calculates the formula.
    c.kind = CellKind::Empty;
    c.hasFormula = true;
    c.formula = text.mid(1);
}

void Sheet::setPlainText(int row, int column, const QString& text)
{
    Cell& c = edit(row, column);
    c.kind = text.isEmpty() ? CellKind::Empty : CellKind::Text;
    c.text = text;
}

QString Workbook::formatCode(const Cell& cell) const
{
    // A style outside the table counts as format id 0.
    const int id = cell.style >= 0 && size_t(cell.style) < cellFormats.size() ? cellFormats[size_t(cell.style)] : 0;
    // A format defined in the workbook takes precedence over the built-in one with the same id.
    const auto own = numberFormats.find(id);
    return own != numberFormats.end() ? own->second : builtinFormatCode(id);
}

int Workbook::worksheetCount() const
{
    return int(std::count_if(sheets.begin(), sheets.end(), [](const Sheet& s) { return s.type == SheetType::Worksheet; }));
}

const Sheet* Workbook::worksheet(int index) const
{
    // The index drops only on worksheets, since && skips it for other types. With a worksheet, a
    // chart sheet and a worksheet, index 1 gives the third entry.
    for (const Sheet& s : sheets)
        if (s.type == SheetType::Worksheet && index-- == 0)
            return &s;
    return nullptr;
}

Sheet* Workbook::worksheet(int index)
{
    // std::as_const selects the const overload; without it this function would call itself.
    return const_cast<Sheet*>(std::as_const(*this).worksheet(index));
}

const Sheet* Workbook::sheetByName(const QString& name) const
{
    for (const Sheet& s : sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

// Letters may be of either case. The outputs are written only on success, so the caller's values
// survive a refusal.
bool parseCellReference(QStringView text, int* row, int* column)
{
    qsizetype i = 0;
    int col = 0;
    // Four letters are enough to exceed the column limit without overflowing col; a fifth is then
    // refused as a non-digit.
    while (i < text.size() && i < 4) {
        const QChar ch = text.at(i);
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        // Letters act as digits from 1 to 26, with no zero: "AB" gives 1 * 26 + 2 = 28, which is
        // column 27.
        col = col * 26 + (u - u'A' + 1);
        ++i;
    }
    if (i == 0 || col > kMaxColumns || i == text.size())
        return false;
    qint64 r = 0;
    const qsizetype digitsFrom = i;
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9' || i - digitsFrom >= 8)
            return false;
        r = r * 10 + (u - u'0');
    }
    if (r < 1 || r > kMaxRows || text.at(digitsFrom) == QLatin1Char('0'))
        return false;
    *row = int(r - 1);
    *column = col - 1;
    return true;
}

QString columnLetters(int column)
{
    if (column < 0)
        return {};
    QString letters;
    // Taking 1 off before each division makes up for the missing zero digit. Column 27 starts as n
    // = 28: 27 % 26 = 1 gives "B", then n = 27 / 26 = 1 gives "A" in front.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString cellReference(int row, int column)
{
    return columnLetters(column) + QString::number(row + 1);
}

} // namespace workbook
