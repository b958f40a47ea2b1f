#pragma once
// A workbook as the bill roads read it: sheets in order with their state,
// each sheet's cells (stored value, formula text, style), merged areas,
// column widths and row heights. Rows and columns are 0-based here; the
// used area runs from A1 to the last cell present. Edits are recorded so
// that the cell writer changes only those cells of the source package.

#include <QString>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace workbook {

// What a cell holds; a formula cell holds its cached value's kind (Empty
// when the file carries no result).
enum class CellKind { Empty, Number, Text, Boolean, Error };
enum class SheetState { Visible, Hidden, VeryHidden };
enum class SheetType { Worksheet, Chartsheet, Other };

// The format's limits: a sheet may declare no more.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0;       // Number; Boolean as 0 or 1
    QString text;            // Text; an Error's code ("#DIV/0!")
    bool hasFormula = false;
    QString formula;         // without the leading "="
    int style = 0;           // index into Workbook::cellFormats
};

struct CellRange {
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
    bool contains(int row, int column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
};

// Column widths in characters of the default font, as the file gives them.
struct ColumnSpan {
    int first = 0;
    int last = 0;
    double width = 0;
};

// The style a column gives its cells that the file leaves out.
struct ColumnStyle {
    int first = 0;
    int last = 0;
    int style = 0;
};

class Sheet {
public:
    QString name;
    SheetState state = SheetState::Visible;
    SheetType type = SheetType::Worksheet;
    QString partName;        // "xl/worksheets/sheet1.xml"; empty for a new sheet
    std::vector<CellRange> mergedAreas;
    std::vector<ColumnSpan> columnWidths;
    std::map<int, double> rowHeights;    // points
    std::vector<ColumnStyle> columnStyles;
    std::map<int, int> rowStyles;        // rows that format their cells (customFormat)
    double defaultColumnWidth = 8.43;
    double defaultRowHeight = 15;

    const Cell* cell(int row, int column) const;
    // Rows and columns of the used area (from A1 to the last cell present).
    int rowCount() const { return m_rows.empty() ? 0 : m_rows.back().index + 1; }
    int columnCount() const { return m_columns; }
    // The merged area holding the cell, or nullptr.
    const CellRange* mergedAreaAt(int row, int column) const;
    double columnWidth(int column) const;
    double rowHeight(int row) const;
    // The style of a cell: its own, else its row's, else its column's, as a
    // spreadsheet formats a cell typed where the file had none.
    int styleAt(int row, int column) const;

    // Calls f(row, column, cell) for every cell present, row by row.
    template <typename F>
    void forEachCell(F&& f) const
    {
        for (const Row& r : m_rows)
            for (const Placed& p : r.cells)
                f(r.index, p.column, p.cell);
    }

    // Edits; a new cell takes the style styleAt() gives. A text starting
    // with "=" becomes a formula without a result; setPlainText keeps any
    // text as a text.
    void setNumber(int row, int column, double value);
    void setText(int row, int column, const QString& text);
    void setPlainText(int row, int column, const QString& text);
    // Cells changed by the edits above, as (row, column).
    const std::set<std::pair<int, int>>& edited() const { return m_edited; }

    // For readers: appends a cell below and right of every cell so far
    // (false when it is not), or puts it in place.
    bool appendCell(int row, int column, Cell cell);
    void putCell(int row, int column, Cell cell);
    Cell* cellForUpdate(int row, int column);

private:
    struct Placed {
        int column;
        Cell cell;
    };
    struct Row {
        int index;
        std::vector<Placed> cells;   // ascending columns
    };
    Cell& edit(int row, int column);

    std::vector<Row> m_rows;         // ascending row indexes
    int m_columns = 0;
    std::set<std::pair<int, int>> m_edited;
};

class Workbook {
public:
    std::vector<Sheet> sheets;
    bool date1904 = false;
    // Per cell style (xf) index: its number format id.
    std::vector<int> cellFormats;
    // Number formats the file defines, by id.
    std::map<int, QString> numberFormats;

    // The format code of a cell's style ("General" when none is set).
    QString formatCode(const Cell& cell) const;
    // Worksheets only (chart sheets hold no cells), in workbook order.
    int worksheetCount() const;
    const Sheet* worksheet(int index) const;
    Sheet* worksheet(int index);
    const Sheet* sheetByName(const QString& name) const;
};

// "B3" -> row 2, column 1; false for anything else or beyond the limits.
bool parseCellReference(QStringView text, int* row, int* column);
// 0-based column 27 -> "AB"; "" for a negative column.
QString columnLetters(int column);
QString cellReference(int row, int column);

} // namespace workbook
