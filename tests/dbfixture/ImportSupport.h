#pragma once
// What the interface-file import tests share (compiled into each of their
// programs): sqlite3's CSV read back into cells, single values and the dump
// of the working tables through sqlite3, and the scene an import runs on.

#include "tests/support/TestSupport.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace importtest {

// CSV cells (quotes and doubled quotes understood; CR LF, LF or CR end a
// line outside quotes), one list per line.
QList<QStringList> parseCsv(const QByteArray& csv);
// One value through sqlite3.
QString sqliteValue(const QString& db, const QString& sql);
// `sqlite3 .dump` of the working (ZT_) tables.
QString workingDump(const QString& db);
// `sqlite3 .dump` of every table but the staging (Y_) ones: the working
// tables, the snapshots, the mapping MLDY and the rest of the project.
QString projectDump(const QString& db);
// A line per row, for readable failures.
QStringList lines(const QList<QStringList>& rows);

// The database fixture's project in dir/p.sdb and a work folder holding the
// kept copy (previous) of an earlier import.
struct ImportScene {
    ImportScene(const suite::test::ScratchDir& dir, const char* previous);
    static constexpr const char* kPreviousBytes = "an earlier import";
    QString db;
    QString work;
};

} // namespace importtest
