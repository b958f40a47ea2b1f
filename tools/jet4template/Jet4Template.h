#pragma once
// The generator of the interface-file template db/mbydb.YDB: an Access 2000
// (JET4) database with the engine's four system tables, its catalog and
// permission rows, and one empty table per line of the table list. A fixed
// creation date makes the bytes the same on every run, so the template is
// committed and checked against a fresh run.

#include "platform/access/Jet4Pages.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <vector>

namespace jet4template {

// A table of the list: "NAME: COL K, COL K, ..." with the kinds
// I Long Integer, T Text(255), N Double, D Date/Time, B Yes/No, M Memo,
// Y OLE.
struct TableColumn {
    QString name;
    QChar kind;
};

struct TemplateTable {
    QString name;
    std::vector<TableColumn> columns;
    // Column positions of a non-unique index on the table (none in the
    // product's list; a test makes one to see it refused).
    std::vector<int> indexColumns;
};

// Reads the table list; raises platform::access::Jet4Error on a line it
// cannot read. Lines starting with # are comments.
std::vector<TemplateTable> readTableList(const QString& path);

// The whole template file.
QByteArray buildTemplate(const std::vector<TemplateTable>& tables);

} // namespace jet4template
