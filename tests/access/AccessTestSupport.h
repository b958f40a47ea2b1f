#pragma once
// What the interface-file tests share: the committed template, a working
// copy of it, the Debian Access tools as the reader that checks our files,
// and how mdb-export prints a value we wrote.

#include "platform/access/AccessFileWriter.h"
#include "platform/access/Jet4Table.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace accesstest {

using platform::access::AccessColumnKind;
using platform::access::AccessValue;

// resources/db/mbydb.YDB and resources/db/mbydb-tables.txt in the source tree.
QString committedTemplate();
QString tableList();

// Copies the committed template to dir/name; the copy's path.
QString workingCopy(const QString& dir, const QString& name = QStringLiteral("work.YDB"));

// The rows of a table as mdb-export prints them, header dropped: one list
// of fields per row, quotes and escapes undone, dates as
// "yyyy-MM-dd HH:mm:ss", bytes as upper-case hex. mdb-export prints NULL
// and the empty text alike, as an empty field.
std::vector<QStringList> mdbExport(const QString& file, const QString& table);
// mdb-count: the row count the table's definition holds.
long long mdbCount(const QString& file, const QString& table);

// The field mdb-export prints for a value written to a column of this kind
// (a Text column holding textLength characters). Numbers are compared by
// value (sameField), the rest as text.
QString exportedText(const AccessValue& v, AccessColumnKind kind, int textLength);
bool sameField(const QString& printed, const AccessValue& v, AccessColumnKind kind, int textLength);

// Compares every row of a table in the file with the rows written (in the
// order of the table's columns); an empty result when all agree, else the
// first differences.
QString compareTable(const QString& file, const QString& table, const std::vector<QList<AccessValue>>& rows);

// Whether each stored row of a table holds a value (not NULL) in column;
// read from the rows' null masks, the one place the empty text and NULL
// differ (the Debian tools show both as empty).
std::vector<bool> storedNotNull(const QString& file, const QString& table, const QString& column);

// A table's definition and its data pages as its map lists them, in a file
// held as pages (for tests that damage one).
struct TablePages {
    platform::access::Jet4TableDef def;
    std::vector<std::uint32_t> data;
};
TablePages pagesOf(const platform::access::Jet4Image& image, const QString& table);

// The file's bytes with one change made to its pages.
QByteArray damaged(const QByteArray& file, const std::function<void(platform::access::Jet4Image&)>& damage);

} // namespace accesstest
