#pragma once
// What the program knows of the project (bid) database's layout beyond the
// template itself: its schema version, the bringing up to date of a database
// made from an older template, and the order of the code columns.

#include <QString>
#include <QStringList>

namespace sqlite {

class Connection;

// PRAGMA user_version of the template db/bid.sdb.
constexpr int kProjectSchemaVersion = 2;

// The tables whose XH holds a code or number text of the documents (a unit
// project's 编号, a fee row's 序号, a material's 编号), in each family.
QStringList projectCodeTables();

// Brings a project database made from an older template up to date, all or
// nothing: each XH of projectCodeTables() that was declared INTEGER becomes
// TEXT (its table rebuilt with the same columns, rows and indexes; numbers
// already stored keep their digits as text), then user_version is set.
// Returns true when it changed the database; false when it was current or is
// no project database. A database error raises SqliteError.
bool upgradeProjectDatabase(Connection& db);

// Creates the lookup indexes of the tender snapshot (M_), staging (Y_) and
// working bill and material tables that a database made from an older
// template lacks, or has on fewer columns (the rule runs and merges pair
// rows by them; without one SQLite scans the table once per row). True when
// it made one. A database error raises SqliteError.
bool ensureLookupIndexes(Connection& db);

// The suffixes of the project tables every family has (ZT_, Y_, K_, M_),
// in the order a tender list hands them to a new project.
const QStringList& projectTableSuffixes();

// Why a project database (a file) cannot be used, for the log; empty when it
// can. It must read, pass SQLite's integrity check and hold every table and
// view of the template (the ZT_ working tables when the template does not
// read). Both files are only read.
QString projectDatabaseDamage(const QString& databaseFile, const QString& templateFile);

// ORDER BY terms for a code column: by its leading number first, so "2"
// comes before "10" and "2.1" after "2", then by the text itself.
QString codeOrder(const QString& column);

} // namespace sqlite
