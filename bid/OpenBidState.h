#pragma once
// The open bid: what opening a tender package sets and saving rewrites, the
// main window's flags that both touch, and the seams through which the open
// and save roads reach the windows. The roads themselves (TenderOpen,
// BidSave) need no window; the main window holds the one OpenBidState,
// implements OpenBidHooks and lends the state to whatever reads it.

#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>

#include "model/Annex.h"
#include "model/BIDDATA.h"
#include "model/TBWorkList.h"
#include "model/XmlBinding.h"

namespace platform { class Prompter; }

namespace opensave {

struct OpenBidState {
    // --- the open bid --------------------------------------------------------
    QString gTenderFile;           // the package file, locked while open
    QString gWorkDir;              // work folder, no trailing "/"
    QString gPdfOutputDir;         // gWorkDir + "/pdfoutput"
    QString gTbFilePutDir;         // gWorkDir + "/tbFilePut"
    QString gQzFileDir;            // gWorkDir + "/qzFile"
    QString gFileListXml;          // gWorkDir + "/filelist.xml"
    QString gProjectXmlFile;       // the project document's file
    QString gTenderDbFile;         // gWorkDir + "/khddb.s3db"
    QString gWorkListFile;         // gWorkDir + "/TBWorkList.xml"
    QString gScoringStandardFile;  // WJM of the kind-60 entry
    QMap<QString, QString> gManifestFiles;  // kind-21 workbook name -> WJM

    model::Annex::IXMLANNEX gFileList;        // root ANNEX of filelist.xml
    model::BIDDATA::IXMLPROJECT gProject;     // root PROJECT (gProjectDoc is the same)
    model::TBWorkList::IXMLTBWORK gWorkList;
    model::TBWorkList::IXMLTBWORK_WORKITEM gWorkItem;
    model::TBWorkList::IXMLTBWORK_WORKITEM_CONTENTS_CONTENT gWorkContent;   // the entry appended last

    bool gTenderOpen = false;
    bool gSinglePackage = false;
    std::uint8_t SupplierKeyKind = 0;
    std::uint8_t AgencyKeyKind = 0;
    std::uint8_t ServerKeyKind = 0;
    QString GysKeyid;
    bool HasNonPricePart = false;   // part flags of the export page
    bool HasPricePart = false;
    bool HasAnonymousPart = false;

    // --- main-window state ------------------------------------------------
    bool ContentChanged = false;
    bool isLocked = false;
    bool isSelectedPackage = false;
    int FSaveCount = 0;
    int FCreatePdfCount = -1;
    QString certcode;
    bool showPackageHint = false;   // lbl_xmfbTsxx visible
    QString statusSaveText;         // RzStatusPane4
};

// What the roads ask of the windows. Every member has a harmless default so
// that tests and the command-line driver run without any window.
class OpenBidHooks {
public:
    virtual ~OpenBidHooks() = default;
    // Wait window: shown with a message, hidden.
    virtual void showWait(const QString& message) {}
    virtual void hideWait() {}
    // Progress of extraction and packing (0..100); the main window moves
    // RzProgressStatus1 and pumps messages.
    virtual void progress(int percent) {}
    // Pending events are processed (the road's own pump points).
    virtual void pumpMessages() {}
    // The main window closes (which ends the program).
    virtual void closeMainWindow() {}
    virtual void showPage(const QString& pageName) {}
    // The opened tender in the windows: updateProgress, ShowOpenedTender.
    virtual void refreshOpenedTender(OpenBidState& state) {}
    // Content workbench: document holder's work folder, trees cleared, tabs hidden.
    virtual void contentSetWorkDir(const QString& workDirSlashes) {}
    virtual void contentClearTrees() {}
    virtual void contentHideTabs() {}
    virtual void disableOpenButton() {}
    // Save: the embedded workbook is closed; the smart message after a save.
    virtual void closeExcelPage() {}
    virtual void smartMessage(const QString& text) {}
    // Save: the page noted before the save is shown again.
    virtual void reshowContentNode() {}
};

} // namespace opensave
