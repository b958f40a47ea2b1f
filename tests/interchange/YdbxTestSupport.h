#pragma once
// What the interface-file tests share: the fixture file tests/fixtures/ydbx
// zipped with zip (optionally with edits), sqlite3's CSV read back into
// cells, the expected CSV written by hand, and a dump of the working tables.

#include "tests/dbfixture/ImportSupport.h"
#include "tests/support/TestSupport.h"

#include <QList>
#include <QString>
#include <QStringList>

// Texts in failures as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace ydbxtest {

struct Edit {
    QString file;       // a member of the fixture, e.g. "u1.xml"
    QByteArray from;    // replaced once; it must be there
    QByteArray to;
};

// The members of the fixture in the order zip gets them.
QStringList fixtureMembers();

// The fixture copied into dir/<name>.src with the edits applied, then zipped
// by `zip` into dir/<name>.YDBX (only the given members; the default is all).
QString makeYdbx(const suite::test::ScratchDir& dir, const QString& name, const QList<Edit>& edits = {},
                 const QStringList& members = fixtureMembers());

using importtest::lines;
using importtest::parseCsv;
using importtest::projectDump;
using importtest::sqliteValue;
using importtest::workingDump;
// A query's rows through `sqlite3 -csv -header`.
QList<QStringList> sqliteRows(const QString& db, const QString& sql);
// tests/fixtures/ydbx/expected/<name>.csv.
QList<QStringList> expectedRows(const QString& name);
// What an import runs on: the database fixture's project in dir/p.sdb and
// a work folder holding the kept copy of an earlier import.
struct ImportScene : importtest::ImportScene {
    static constexpr const char* kPrevious = "PREVIOUS.YDBX";
    explicit ImportScene(const suite::test::ScratchDir& dir) : importtest::ImportScene(dir, kPrevious) {}
};

} // namespace ydbxtest
