#pragma once
// Reading an .xlsx package (transitional or strict) into the workbook
// model. The package is outside input: the zip layer checks entry names,
// sizes and inflate ratios before anything is inflated, every XML part
// passes the well-formedness check first and may carry no DTD, and a sheet
// may declare no more than the format's rows and columns. A part that fails
// fails the whole load: no half-read workbook is ever handed out.

#include "common/workbook/Workbook.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace workbook {

// A workbook of more inflated bytes than this is refused.
constexpr std::uint64_t kMaxInflatedBytes = 200ull << 20;

class WorkbookLoadError : public std::runtime_error {
public:
    WorkbookLoadError(const QString& file, const QString& part, const QString& reason);
    const QString& file() const { return m_file; }
    // The package part that failed ("xl/worksheets/sheet1.xml"), or the
    // package's own name when the archive itself fails.
    const QString& part() const { return m_part; }
    const QString& reason() const { return m_reason; }
    // For the user: file, part and reason in one line.
    QString message() const;

private:
    QString m_file;
    QString m_part;
    QString m_reason;
};

class XlsxReader {
public:
    // Raises WorkbookLoadError.
    static Workbook load(const QString& file);
};

// One worksheet's cells as the Excel import reads them, kept compactly: 24
// bytes a cell (its place, kind, style and value, a text by its place in the
// shared strings or in the sheet's own list; no formula text), where the
// model keeps a hundred and more.
class CompactSheet {
public:
    QString name;
    std::vector<CellRange> mergedAreas;

    // The used area, as Sheet gives it.
    int rowCount() const;
    int columnCount() const { return m_columns; }
    const CellRange* mergedAreaAt(int row, int column) const;
    // The cell as the model holds it, its formula left out; false when the
    // sheet has no cell there. One thread at a time: it keeps the row it
    // found last.
    bool cell(int row, int column, Cell* out) const;

    // For the reader: a cell given in any order (a later one at the same
    // place stands), then finish() once all are given.
    void add(int row, int column, Cell& cell, int sharedString);
    void finish();

private:
    friend class CompactWorkbook;
    struct Entry {
        enum From : std::uint8_t { Value, Shared, Own };
        int row = 0;
        int column = 0;
        int style = 0;
        std::uint8_t kind = 0;
        From from = Value;
        union {
            double number = 0;
            std::uint32_t index;
        };
    };
    // By row, then column, in blocks of a fixed size: a sheet of a million
    // cells grows without copying them and without room to spare.
    static constexpr size_t kBlock = 1 << 16;
    std::vector<std::vector<Entry>> m_blocks;
    size_t m_count = 0;
    const Entry& at(size_t i) const { return m_blocks[i / kBlock][i % kBlock]; }
    // The row asked about last and its cells [m_rowFrom, m_rowTo): readers
    // ask for the cells of one row after another.
    mutable int m_row = -1;
    mutable size_t m_rowFrom = 0, m_rowTo = 0;
    std::vector<QString> m_texts;
    std::shared_ptr<const std::vector<QString>> m_shared;
    int m_columns = 0;
    bool m_ordered = true;
};

// A workbook as the Excel import reads it: the model's workbook with its
// sheets but none of their cells (names, states, formats), and every
// worksheet's cells in a CompactSheet. One pass over each sheet's part by
// the well-formedness check's parser reads it, with the same refusals as
// XlsxReader::load.
class CompactWorkbook {
public:
    // Raises WorkbookLoadError.
    static CompactWorkbook load(const QString& file);
    // The same from a workbook another reader made: its worksheets' cells
    // moved into compact sheets, the rest kept.
    static CompactWorkbook fromWorkbook(Workbook book);
    Workbook book;
    std::vector<CompactSheet> worksheets;   // in workbook order
    int worksheetCount() const { return int(worksheets.size()); }
    const CompactSheet* worksheet(int index) const;
};

// `_xHHHH_` escapes of spreadsheet texts decoded ("_x000D_" is a CR,
// "_x005F_" an underscore).
QString decodeEscapes(const QString& text);

// A formula of one cell as it reads from another: relative references
// moved by the rows and columns between them ("A1*2" from B1 to B3 is
// "A3*2"); a reference moved off the sheet becomes #REF!.
QString shiftFormula(const QString& formula, int rows, int columns);

} // namespace workbook
