#pragma once
// What the interface-file import tests share (compiled into each of their
// programs): sqlite3's CSV read back into cells, single values and the dump
// of the working tables through sqlite3, and the scene an import runs on.

#include "common/sqlite/InterfaceMerge.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace sqlite { class ProjectDataModule; }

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
// `sqlite3 .dump` of every project table, one table after another in the
// order of their names: all but the staging (Y_), the zip file's extras (X_)
// and the catalogue mapping MLDY, which each import fills anew.
QString projectTablesDump(const QString& db);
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

// What a refused or failed import is run with and must leave: the mapping
// an earlier import left in MLDY, the project's dump before, the prompter
// and progress the import reports to; the mapping dialog (cancelled when
// asked) and the merge's fault at a point, for the import's seams.
class RefusedImport {
public:
    RefusedImport(const ImportScene& scene, const char* previous);

    // The dialog on the import's data module, cancelled when cancel.
    static std::function<void()> mapping(std::function<sqlite::ProjectDataModule&()> dataModule, bool cancel);
    // Throws std::runtime_error("injected") at the point; none for nullptr.
    static std::function<void(const char*)> faultAt(const char* point);

    // No progress left shown, the project's tables and MLDY as they were,
    // the work folder holding only the earlier kept copy, unchanged.
    void expectLeftAsItWas() const;

    platform::ScriptedPrompter prompts;
    sqlite::merge::MergeProgress progress;

private:
    const ImportScene& m_scene;
    const char* m_previous;
    QString m_before;
};

// Each statement's query plan on the database searches by an index and
// scans only the tables allowed.
void expectIndexedLookups(const QString& db, const QStringList& statements, const QStringList& allowedScans);

} // namespace importtest
