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
#include <stdexcept>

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

// `_xHHHH_` escapes of spreadsheet texts decoded ("_x000D_" is a CR,
// "_x005F_" an underscore).
QString decodeEscapes(const QString& text);

// A formula of one cell as it reads from another: relative references
// moved by the rows and columns between them ("A1*2" from B1 to B3 is
// "A3*2"); a reference moved off the sheet becomes #REF!.
QString shiftFormula(const QString& formula, int rows, int columns);

} // namespace workbook
