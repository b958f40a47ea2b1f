#pragma once
// The package manifest (root ANNEX) of the cost workbench's deliverables:
// entry kinds, which entries each writer lists and in which order, and how a
// stored file name is joined to the package folder.

#include "cost/model/Annex.h"
#include "cost/model/CostFileForms.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace cost {

// Values of WJLB.
enum class TAnnexFileKind {
    akSectionXml = 201,   // bid-section document (ZT_BDXX), one per package
    akUnitWorkXml = 202,  // one unit-project document (ZT_ZYXX) per unit project
    akSourceYdb = 203,    // kept source of the last import (.YDB or exchange file)
    akClientDb = 204,     // project database
    akSourceZbwj = 205,   // kept tender-list file the project started from
    akSourceYdbx = 206,   // kept zip interface file
    akBidPdf = 207,       // merged bid-list PDF
    akBidPdfToc = 208,    // page index of that PDF (JSON text, ".txt")
};

// Who writes a manifest.
enum class PackageWriterKind {
    ControlPrice,   // .kzj, filelistkzj.xml
    BidList,        // .tbqdwj, filelisttbwj.xml
    TenderList,     // .zbqdwj, filelistzbwj.xml
    WorkbenchSave,  // .tkzj / .vel, filelistkzj.xml
};

QString manifestFileName(PackageWriterKind kind);
// Compact for all but the tender-list writer, which writes indented.
CostFileForm documentFormOf(PackageWriterKind kind);
// WJLX written into the section and unit-project documents: "3", "2", "1".
QString fileKindCode(PackageWriterKind kind);

// A new GUID file name: 32 upper-case hexadecimal digits and the extension
// (".xml", ".pdf", ".db" ... given with its dot, or empty).
QString newGuidFileName(const QString& extension);

// The path of a manifest's WJM inside folder, or empty when WJM is no bare
// file name (any "/" or "\", "..", an absolute or drive path, NUL) or would
// leave the folder through a link. An empty result counts as a missing file.
QString packageFilePath(const QString& folder, const QString& wjm);

// Files kept with the project that a writer lists when they exist.
struct KeptFiles {
    QString sourceFile;       // 203: .YDB or exchange-standard file
    QString databaseFile;     // 204: project database
    QString tenderListFile;   // 205
    QString ydbxFile;         // 206
    // The deliverables' WJM of the database; empty: a new GUID name with the
    // database file's extension.
    QString databaseName;
    // How the database reaches the package folder (a live database is
    // copied consistently by its connection); unset: a file copy.
    std::function<bool(const QString& source, const QString& target, QString* error)> copyDatabase;
};

// One manifest being written. Entries are added in the writer's order; the
// setters are called in the order WJLB, NRMC, WJM, then BXH where the writer
// sets it, so the written attributes stand in that order.
class PackageManifest {
public:
    // bxh: the bid-list writer's fourth command-line argument (trimmed here).
    explicit PackageManifest(PackageWriterKind kind, const QString& bxh = {});

    PackageWriterKind kind() const { return m_kind; }
    Annex::IXMLANNEX root() const { return m_root; }

    Annex::IXMLFILE_ addUnitWork(const QString& unitName, const QString& fileName);
    Annex::IXMLFILE_ addSection(const QString& sectionName, const QString& fileName);

    // Entries 203 to 206 in the writer's order for the files that exist,
    // each copied into packFolder under its WJM (the workbench's save packs
    // its work folder itself and copies nothing). Returns false with *error
    // when a copy fails; entries added before stay.
    bool addKeptFiles(const KeptFiles& files, const QString& packFolder, QString* error = nullptr);

    // Bid-list writer only: 207 with the merged PDF and 208 with its page
    // index (written from tocJson), both under new GUID names in packFolder.
    // bidTotal is TBZJ of the section's bid information. Nothing is added
    // when pdfFile does not exist. withTotal false: 207 without BXH (the
    // tender edition's form).
    bool addBidPdf(const QString& pdfFile, const QString& tocJson, double bidTotal,
                   const QString& packFolder, QString* error = nullptr, bool withTotal = true);

    // Writes the manifest into packFolder under manifestFileName(kind()).
    bool write(const QString& packFolder, QString* error = nullptr) const;

private:
    Annex::IXMLFILE_ add(TAnnexFileKind kind, const QString& nrmc, const QString& wjm, bool withBxh,
                         const QString& bxh);
    bool addCopied(TAnnexFileKind kind, const QString& nrmc, const QString& source,
                   const QString& wjm, bool withBxh, const QString& packFolder, QString* error,
                   const KeptFiles* copier = nullptr);

    PackageWriterKind m_kind;
    QString m_bxh;
    Annex::IXMLANNEX m_root;
};

} // namespace cost
