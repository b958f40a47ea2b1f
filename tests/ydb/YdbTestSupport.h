#pragma once
// What the .YDB tests share: the fixture project exported through the
// export, sqlite3's CSV read back into cells, a dump of the working tables,
// and the scene an import runs on.

#include "tests/dbfixture/ImportSupport.h"
#include "tests/support/TestSupport.h"

#include <QList>
#include <QString>
#include <QStringList>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace ydbtest {

// The committed interface-file template.
QString templateFile();

using importtest::lines;
using importtest::parseCsv;
using importtest::projectDump;
using importtest::sqliteValue;
using importtest::workingDump;
// A query's rows through `sqlite3 -csv` (no header).
QList<QStringList> sqliteRows(const QString& db, const QString& sql);

// `sqlite3 .dump` of the staging (Y_) tables.
QString stagingDump(const QString& db);

// Exports the project database into file through YdbExport; the messages.
QStringList exportProject(const QString& db, const QString& file);

// The database fixture's project in dir/p.sdb and a work folder holding the
// kept copy of an earlier import.
struct ImportScene : importtest::ImportScene {
    static constexpr const char* kPrevious = "PREVIOUS.YDB";
    explicit ImportScene(const suite::test::ScratchDir& dir) : importtest::ImportScene(dir, kPrevious) {}
};

} // namespace ydbtest
