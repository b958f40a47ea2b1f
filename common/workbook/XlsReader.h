#pragma once
// Reading an Excel 97-2003 workbook (BIFF8 records in a compound file)
// into the workbook model as the office hands it on: sheets with their
// state, every cell's stored value (a formula cell its cached result, its
// text left out; a Boolean or error result as such), each cell's number
// format and the merged areas; no column widths or row heights. A cell
// that only carries a format is not a cell here, and a merged area's last
// cell belongs to the used area. The file is outside input: every sector
// chain, record and string is checked against the bytes there are, and a
// workbook of more than ten million cells is refused (WorkbookLoadError).
// What the reader does not take (an encrypted workbook, one older than
// BIFF8, a damaged file) raises XlsUnreadable: the caller takes the
// office's road for it.

#include "common/workbook/XlsxReader.h"

#include <QByteArray>
#include <QString>

namespace workbook {

class XlsUnreadable : public WorkbookLoadError {
public:
    using WorkbookLoadError::WorkbookLoadError;
};

class XlsReader {
public:
    // True when a file's first bytes are a compound file's (an .xls, an
    // .et, an encrypted .xlsx).
    static bool isCompoundFile(const QByteArray& head);
    // Raises XlsUnreadable.
    static Workbook load(const QString& file);
};

} // namespace workbook
