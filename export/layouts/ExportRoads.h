#pragma once
// The export roads of the menu command "导出文件" and of the layouts that
// cut the bid into several bid files, without windows. The main window
// implements IExportHooks (wait window, status pane, success window,
// check-result list, save, encryption step, sealing) and lends the open bid
// and the outputs of the last generation to one run.
//
// Every road writes its new bid file under a temporary name beside the
// target, verifies it and only then renames it over the earlier one, so a
// failed packing, encryption or verification leaves the earlier bid file
// as it was.

#include "bid/OpenBidState.h"
#include "docgen/pdf/BidPdfOutputs.h"
#include "export/BidFileVerify.h"
#include "export/EgpPack.h"
#include "export/ExportState.h"

#include <QString>
#include <QStringList>

#include <set>

namespace platform { class Prompter; }

namespace exportroads {

// What the key test of the generate button's default export found. Both
// failures end the export after one message that names the cause; the bid
// stays open.
enum class KeyTestResult {
    Passed,
    Refused,
    WrongPassword,
};

class IExportHooks {
public:
    virtual ~IExportHooks() = default;
    virtual void showWait(const QString& text) {}
    virtual void hideWait() {}
    virtual void status(const QString& text) {}       // RzStatusPane4 and the log
    virtual void pageStatus(const QString& text) {}   // the bid-file page's label
    virtual void pumpMessages() {}
    virtual void busyCursor(bool busy) {}
    virtual void lockChanged(bool locked) {}
    virtual void contentChanged() {}
    // The export-success window (TfrmExportMsg.setInfo), modal or not.
    virtual void showExportSuccess(const QString& info, const QString& printable, bool modal) {}
    // The whole-bid check: true when it found problems; then the list.
    virtual bool checkBidData() { return false; }
    virtual void showCheckResults() {}
    // actSave: saves and raises FSaveCount.
    virtual void saveBid() {}
    // The run's encryption component (EncPackx): created with the tender's
    // fields, Init(7) when init; released with UnInit(7) when uninit.
    virtual void createEncryption(bool init) {}
    virtual void releaseEncryption(bool uninit) {}
    // The encryption step (EncPack); false after its own message.
    virtual bool encPack(const QString& fname, const QString& encfname, const QString& bakdir, const QString& Abid,
                         const QString& ADuanID, const QString& Adbdclx)
    {
        return false;
    }
    // DovIvod_XZCA: 1 when the sealed PDF stands at out.
    virtual int seal(const QString& in, const QString& out, int total, int current) { return 0; }
    // CreatePdfByDir of the content workbench.
    virtual void createPdfByDir(const QString& folder) {}
    // The verification of an exported bid file; the default unpacks it
    // again (VerifyExportedFile) against the open project and what the
    // run's encryption component wrote.
    virtual bool verify(const QString& file, QString& message, const opensave::OpenBidState& bid);
    // What the run's encryption component (EncPackx) wrote last; null
    // without one.
    virtual const exportpack::WrittenBidFile* writtenBidFile() { return nullptr; }
    // The key password dialog (Tfrm_Login_Bjcaht, as the program installs
    // it): false when cancelled.
    virtual bool askKeyPassword(QString* password);
    // The bid-file page shows its tab tbwj_tsComplete.
    virtual void showCompletePage() {}
    // The bill writer of bids with a priced bill (tb_sctbwj).
    virtual exportpack::BillWriter billWriter() { return {}; }
};

// One run's borrowed state.
struct ExportRun {
    opensave::OpenBidState& bid;
    docgen::pdf::BidPdfOutputs& pdfs;
    platform::Prompter& prompter;
    IExportHooks& hooks;
    int EncCertKind = -1;                              // 0 USB key, 1 scan code, 2 cloud certificate
    exportpack::ExportState* exportState = nullptr;    // wiped when the road ends

    void setLocked(bool locked);
    void markChanged();
    // Removes the entries of the kinds from gFileList; each removal marks
    // the bid changed.
    void removeKinds(const std::set<int>& kinds);
    // The tender, read through its binding (an empty one without a bid).
    const model::BIDDATA::TXMLPROJECT& project() const;
};

// What every export road of a run reads all along, and the steps they
// begin with alike.
class ExportRoad {
protected:
    explicit ExportRoad(ExportRun& run);
    // Encryption neither off nor a number of key holders would encrypt
    // without a component: refused before anything is written.
    bool hasKeyValid() const;
    // The folder dialog from start (asked) or start itself, then the folder
    // check before anything is sealed or packed; sets chosen and encrypt.
    bool chooseFolder(const QString& start, bool ask);

    ExportRun& run;
    opensave::OpenBidState& bid;
    docgen::pdf::BidPdfOutputs& pdfs;
    IExportHooks& hooks;
    const model::BIDDATA::TXMLPROJECT& tender;
    const QString HASKEY, PSLB;
    QString chosen;
    bool encrypt = false;
};

// The supplier's key test of the generate button's one-file export: the
// key's certificate, the holder number, the holder's name, the password and
// a test signature. A test that does not pass forgets the key's values.
KeyTestResult keyTestForExport(ExportRun& run);

// The export entries every road removes before and after.
const std::set<int>& exportEntryKinds();

// ---- shared rules
// Encrypt when HASKEY is neither empty nor "0", or is "0" with JMLX "128".
bool encrypts(const QString& HASKEY, const QString& JMLX);
// HASKEY empty, "0" or a positive integer.
bool validHasKey(const QString& HASKEY);
// A chosen folder with '/' separators and no trailing '/' (the root stays).
QString chosenFolder(const QString& folder);
// The tender asks for sealed part PDFs (HASKEY "2" or SFQZ "1").
bool asksSealedParts(const QString& HASKEY, const QString& SFQZ);
// ".wzs"/".bin" and ".mzs"/".file" by PSLB.
QString plainExtension(const QString& PSLB);
QString encryptedExtension(const QString& PSLB);
// A path component made from tender or generated text: sanitised, and
// "", "." or ".." become "_".
QString safeComponent(const QString& text);
// Cut to maxBytes GBK bytes; a cut name gets "_" and the next counter.
QString cutName(const QString& name, int maxBytes, int& counter);
// The part PDF's printable copies, manifest work files and attachments go
// through the replace unit; false when the copy failed.
bool copyOver(const QString& source, const QString& target);
// Removes the new files of a run that failed (empty names are none).
void removeTemps(const QString& plain, const QString& encrypted);
// A fresh name in folder with the extension (NewRandomKeyHex).
QString freshName(const QString& folder, const QString& extension);
// Copies the Word and then the Excel attachments (kind 2) of gFileList into
// folder under their content names; then removes the attachment folder and
// the backup folder when they stay empty.
void copyAttachments(const opensave::OpenBidState& bid, const QString& attachmentFolder,
                     const QString& backupFolder);
// The context of the packers over the open bid.
exportpack::LayoutPackContext layoutPackContext(ExportRun& run);

// Before anything is sealed or packed: true when the folder can take the
// export of the last generation; otherwise the bidder was told why.
bool folderTakesExport(ExportRun& run, const QString& folder, bool encrypt);
// kNotPacked, or the folder's own cause when it shows one (full, read-only).
QString notPackedIn(const QString& folder);

inline const QString kNotPacked = QStringLiteral("投标文件打包失败，请重新选择目录导出！");

} // namespace exportroads
