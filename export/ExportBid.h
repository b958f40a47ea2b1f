#pragma once
// What the export page, its part PDFs and the export run read and change of
// the open bid. The main window owns the values; this record points at them
// so the routines run without a window.

#include "model/Annex.h"
#include "model/BIDDATA.h"

#include <QString>

#include <functional>

namespace exportpack {

struct ExportBid {
    QString workDir;          // gWorkDir, no trailing "/"
    QString workRoot;         // gWorkRoot: the parent of the work folders
    QString projectXmlFile;   // gProjectXmlFile
    QString fileListXml;      // gFileListXml
    QString workListFile;     // gWorkListFile
    QString scoringItemsFile; // gScoringItemsFile: WJM of the kind-60 entry
    model::Annex::IXMLANNEX fileList;      // gFileList
    model::BIDDATA::IXMLPROJECT project;   // gProject

    bool* contentChanged = nullptr;
    bool* locked = nullptr;           // isLocked
    bool* tenderOpen = nullptr;       // gTenderOpen
    bool* hasNonPricePart = nullptr;
    bool* hasPricePart = nullptr;
    bool* hasAnonymousPart = nullptr;
    int supplierKeyKind = 0;
    QString appGovern;                // gAppGovern: the manifest's "Govern"
    QString* certcode = nullptr;

    // The certificate choices of the export dialogs.
    int* sealCertKind = nullptr;
    int* encCertKind = nullptr;
    bool* sealCertKindRemembered = nullptr;
    bool* encCertKindRemembered = nullptr;
    bool* certChoiceConfirmed = nullptr;

    void setChanged() const { if (contentChanged) *contentChanged = true; }
    void setLocked(bool on) const { if (locked) *locked = on; }
    bool isLocked() const { return locked && *locked; }
    static bool flag(const bool* f) { return f && *f; }
};

// Manifest helpers shared by the page, the part PDFs and the export run.
// The kind of an entry; -1 when WJLB is absent or no number.
int kindOf(const model::Annex::IXMLFILE_& entry);
QString entryAttr(const model::Annex::IXMLFILE_& entry, const char* name);
// Removes every entry whose kind the test accepts, last to first; the
// number removed.
int removeEntries(const model::Annex::IXMLANNEX& fileList, const std::function<bool(int)>& kind);
// The work-folder file of a stored name; empty when it leaves the folder.
QString workPath(const ExportBid& bid, const QString& wjm);
// Upper-case MD5 of the file; empty when it cannot be read.
QString upperMd5(const QString& file);

// Before packing: the project document's entry (kind 1) takes the digest
// of the project file as last saved, and every entry without a digest whose
// file is in the work folder takes its own, so the package lists what it
// holds and passes its verification. Every road that packs the whole bid
// runs it.
void refreshEntryDigests(const model::Annex::IXMLANNEX& fileList, const QString& workDir,
                         const QString& projectXmlFile);

// Puts a verified new bid file in the place of the earlier one (bidFile)
// and, for an encrypted one, its plain package into the backup folder
// (backupPackage). The package goes into the backup folder under a name of
// its own first, so until the new bid file has its name nothing earlier has
// changed: when a move fails, the new files go and the earlier bid file and
// backup stay as they were (false, with the reason). Every road places its
// bid files through this.
bool placeNewBidFile(const QString& newFile, const QString& bidFile, const QString& newPackage = {},
                     const QString& backupPackage = {}, QString* error = nullptr);

} // namespace exportpack
