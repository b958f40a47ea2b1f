#pragma once
// Opening a tender package: the road of actOpenExecute without its window.
// The package is extracted into a work folder under the work root, checked
// (manifest, listed files, region, client version, the platform's version
// answer), the project document and the work log are bound, and the package
// stays locked until the bid is closed.

#include <QString>

#include <functional>

#include "common/zip/ZipArchive.h"
#include "model/TBWorkListRules.h"
#include "bid/OpenBidState.h"
#include "bid/PackageFiles.h"
#include "common/update/VersionCheck.h"

namespace platform { class Prompter; }
namespace model { class ProductTables; }

namespace opensave {


// Collects the record of this PC (machine identity routines); the file
// version is the program's.
model::TBWorkList::MachineFingerprint collectMachineRecord(const QString& programVersion,
                                                           const QString& clientCode);

struct OpenOptions {
    QString workRoot;                 // the program paths' WorkRoot
    QString appTitle;                 // caption of the boxes owned by the application
    QString programVersion;           // the program's file version (SUITE_VERSION when empty)
    QString versionServiceUrl;        // empty: the platform is not asked
    HttpTimeouts timeouts;
    bool fromCommandLine = false;     // OpenDialog1.Tag == -1
    QString cmdLineFile;              // the main state's CmdLineFile
    QString clientCode;               // the main state's ClientCode
    QString openDialogDir;
    model::ProductTables* productTables = nullptr;   // filled from the project; none when null
    std::function<model::TBWorkList::MachineFingerprint()> machineRecord; // collectMachineRecord when empty
    ziplayer::ExtractLimits limits;
    // Saves the changed bid before another package replaces it (the save
    // road); without it the question is asked and nothing is saved.
    std::function<void(OpenBidState&)> saveBid;
    // The temp folder's room is asked before anything is extracted (the
    // test driver turns it off to reach the later steps on a full disk).
    bool checkRoom = true;
};

enum class OpenOutcome {
    NothingDone,      // cancelled, or the open file named again from the command line
    AlreadyOpen,      // "此文件已经被打开!"
    Stopped,          // a failure box was shown; the main window stays
    NoTender,         // no project document: no tender open
    ProgramCloses,    // region, client version or platform version refused
    Opened,
};

// Why a stage of the open stopped the road (the message beside it is what
// the user was shown).
enum class OpenFailure {
    None,
    Cancelled,              // no file chosen, or the open one named again on the command line
    AlreadyOpen,            // "此文件已经被打开!"
    WorkFolderBusy,         // the old work folder cannot be removed
    WorkFolderUnwritable,   // the work folder cannot be made private or written
    TempFolderFull,         // the temp folder has no room for the tender
    ExtractFailed,          // the package (and its .bak) does not extract
    ManifestMissing,        // no filelist.xml in the package
    AttachmentsIncomplete,  // a listed file is missing and was not recovered
    TenderDataMissing,      // the manifest lists no project document
    ProjectUnbound,         // the project document does not bind
    RegionRefused,          // the tender belongs to another region's client
    ProgramTooOld,          // the tender asks for a newer program
    VersionOutdated,        // the platform knows a newer version of the tender
};
// What the main window sees of a failure.
OpenOutcome outcomeOf(OpenFailure failure);

// The whole open road, in stages: offer to save the changed bid, choose the
// file, prepare the work folder, extract with recovery, walk the manifest,
// bind and check the project, show it and open the work log. Errors that the
// road does not handle itself (a malformed manifest, a product list that
// does not convert) propagate after the clean-up, for the application's
// handler.
// The caller clears OpenDialog1.Tag and the command-line file afterwards.
OpenOutcome actOpenExecute(OpenBidState& state, platform::Prompter& prompter, OpenBidHooks& hooks,
                           const OpenOptions& options);

// Our own helpers of the road, public for tests.
QString workDirFor(const QString& workRoot, const QString& packageFile);

} // namespace opensave
