#pragma once
// Writing the XML documents of one deliverable package from the project
// database: the bid-section document, one unit-project document per unit
// project, and their manifest entries (202 per unit project, then 201).
// Copying kept files, the PDF and packing the archive are the writers' own.

#include "cost/model/PackageManifest.h"
#include "cost/model/SectionDocument.h"
#include "cost/model/UnitProjectDocument.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace common { class ProgressState; }
namespace sqlite { class Connection; }

namespace cost {

// Rows of one table for a query; values only as bound parameters.
std::vector<CostRow> selectRows(sqlite::Connection& db, const QString& table, const QString& sql,
                                const QVariantList& values = {});

// The progress of a package's documents: bar 1 over the single projects,
// bar 2 over the units of the current one ("%d/%d" texts), the lines
// "单项工程：…" and "单位工程：…", and per row family its label and row
// counter in the two panes. Units and single projects pump at once; rows
// pump at most every rowInterval milliseconds, as a window cannot show more.
class DocumentsProgress {
public:
    explicit DocumentsProgress(common::ProgressState* state, int rowInterval = 40)
        : m_state(state), m_rowInterval(rowInterval) {}
    bool active() const { return m_state != nullptr; }
    void singleProjects(int count);
    void singleProject(int number, int count, const QString& name);
    void unitProjects(int count);
    void unitProject(int number, int count, const QString& name);
    void row(const QString& label, int number, int count);

private:
    void pump();
    common::ProgressState* m_state;
    int m_rowInterval;
    QElapsedTimer m_clock;
    qint64 m_lastPump = -1;
};

// The rows of a unit project's document: bill rows with content lines, resource
// summary, other items, fee summary and fee details, read for the ZYID that
// the root carries.
void fillUnitProject(sqlite::Connection& db, const ZT_GCLQD::IXMLZT_ZYXX& root, PackageWriterKind writer,
                     const GuidSource& newGuid = {}, DocumentsProgress* progress = nullptr);

// Writes one document (the root's markup) to a file; false with *error on failure.
using DocumentWriter = std::function<bool(const xmlbind::IXMLNode& root, const QString& fileName, QString* error)>;

struct PackageDocumentsRun {
    // Unset: writeCostDocument in the writer's form (documentFormOf), each
    // unit's rows written as they are read (writeCostDocumentWhileFilling).
    DocumentWriter writeDocument;
    // The package's progress window; null: none.
    common::ProgressState* progress = nullptr;
    // How often, at most, the row counters reach the window (milliseconds).
    int rowPumpInterval = 40;
};

struct PackageDocumentsResult {
    bool ok = false;
    QString error;
    QString errorType;         // the failure's class, for the deliverables' exception message
    bool sectionRefused = false;   // the section table holds not exactly one row
    QString sectionFileName;   // WJM of the 201 entry
    int unitCount = 0;
    double bidTotal = 0;       // TBZJ of the bid information (bid-list writer)
};

// Writes the section and unit-project documents into packFolder in the
// writer's form and lists them in manifest. Nothing is listed for a unit
// document that could not be written; a failure stops the run.
PackageDocumentsResult writePackageDocuments(sqlite::Connection& db, PackageWriterKind writer,
                                             const QString& packFolder, PackageManifest& manifest,
                                             const SectionOptions& options = {},
                                             const PackageDocumentsRun& run = {});

} // namespace cost
