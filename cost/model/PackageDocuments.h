#pragma once
// Writing the XML documents of one deliverable package from the project
// database: the bid-section document, one unit-project document per unit
// project, and their manifest entries (202 per unit project, then 201).
// Copying kept files, the PDF and packing the archive are the writers' own.

#include "cost/model/PackageManifest.h"
#include "cost/model/SectionDocument.h"
#include "cost/model/UnitProjectDocument.h"

#include <QString>

namespace sqlite { class Connection; }

namespace cost {

// Rows of one table for a query; values only as bound parameters.
std::vector<CostRow> selectRows(sqlite::Connection& db, const QString& table, const QString& sql,
                                const QVariantList& values = {});

// Steps 3 to 5 of a unit project: bill rows with content lines, resource
// summary, other items, fee summary and fee details, read for the ZYID that
// the root carries.
void fillUnitProject(sqlite::Connection& db, const ZT_GCLQD::IXMLZT_ZYXX& root, PackageWriterKind writer);

struct PackageDocumentsResult {
    bool ok = false;
    QString error;
    QString sectionFileName;   // WJM of the 201 entry
    int unitCount = 0;
    double bidTotal = 0;       // TBZJ of the bid information (bid-list writer)
};

// Writes the section and unit-project documents into packFolder in the
// writer's form and lists them in manifest. Nothing is listed for a unit
// document that could not be written; a failure stops the run.
PackageDocumentsResult writePackageDocuments(sqlite::Connection& db, PackageWriterKind writer,
                                             const QString& packFolder, PackageManifest& manifest,
                                             const SectionOptions& options = {});

} // namespace cost
