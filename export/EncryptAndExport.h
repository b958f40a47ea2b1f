#pragma once
// The export run behind the export page's "加密并导出文件": the scoring-link
// check, the target folder, the printable copies, the manifest, the choice
// of the encryption certificate, the key test, packing, encryption, the
// content copies, the verification and the report. Every question and
// message goes through the prompter, every status text and log line through
// the hooks, so the run needs no window. The new bid file is written under
// a temporary name and put in place only once it has been verified, so a
// failed run leaves the bidder's earlier file as it was.

#include "export/BidFileVerify.h"
#include "export/EgpPack.h"
#include "export/ExportBid.h"
#include "export/ExportState.h"

#include <QString>

#include <functional>

namespace platform { class Prompter; }
namespace encpack { class TEncPack; }

namespace exportpack {

// Positions of the encryption dialog's buttons (left, top).
struct EncCertButtonLayout {
    int usbX = 0, usbY = 0, appX = 0, appY = 0, cloudX = 0, cloudY = 0;
    bool cloudMoved = false;    // false: the cloud button keeps the form's place
    int okX = 0, cancelX = 0;
};
// panel: the buttons' panel; with supplier-key kind 8 two buttons share the
// row, otherwise three of buttonWidth.
EncCertButtonLayout layoutEncCertButtons(int supplierKeyKind, int panelWidth, int panelHeight, int usbWidth,
                                         int appWidth, int buttonWidth, int buttonHeight, int okWidth,
                                         int cancelWidth);

// Refused and WrongPassword both end the export after one message that
// names the cause; the bid stays open.
enum class KeyTestResult { Passed, Refused, WrongPassword };

struct ExportRunHooks {
    std::function<void()> saveBid;                 // actSaveExecute
    std::function<void(const QString&)> showWait;
    std::function<void()> hideWait;
    std::function<void()> pumpMessages;
    // The certificate-kind dialog in encryption mode: sets the encryption
    // kind, its remember flag and CertChoiceConfirmed; true when confirmed.
    std::function<bool()> chooseEncCert;
    // The component's provider: Init(7) and UnInit(7) unless replaced.
    std::function<void(encpack::TEncPack&)> initComponent;
    std::function<void(encpack::TEncPack&)> releaseComponent;
    // The run's component (EncPackx): set at its start, null at its end.
    std::function<void(encpack::TEncPack*)> componentChanged;
    // Tfrm_Login_Bjcaht: the typed password into the argument.
    std::function<void(QString& password)> passwordDialog;
    BillWriter tb_sctbwj;
    // EgpPack_Ex unless replaced.
    std::function<bool(const QString& file, BidDataContext& context)> pack;
    // EncPack: the package into the encrypted file with the run's component.
    std::function<bool(const QString& package, const QString& encrypted, const QString& backupDir,
                       encpack::TEncPack* component)>
        encPack;
    VerifyContext verify;
    // placeNewBidFile unless replaced (a test fails its moves).
    std::function<bool(const QString& newFile, const QString& bidFile, const QString& newPackage,
                       const QString& backupPackage, QString* error)>
        placeBidFile;
    // Markup for veljk_dclj after a successful export.
    std::function<void(const QString& html)> showExportPath;
    std::function<void(const QString&)> status;    // RzStatusPane4
    std::function<void(const QString&)> log;       // LogInfo
    std::function<bool()> isWindows61;
};

struct ExportRunContext {
    ExportBid* bid = nullptr;
    ExportState* state = nullptr;
    ExportRunHooks hooks;
    platform::Prompter* prompter = nullptr;
};

struct ExportRunResult {
    bool exported = false;
    QString exportDir;
    QString bidFile;       // the file that stays (encrypted name when encrypted)
};

// The names the run uses, from the picked folder and the project.
struct ExportNames {
    QString exportDir, backupDir, attachmentsDir, bidFile;
};
ExportNames exportNames(const QString& pickedFolder, const model::BIDDATA::IXMLPROJECT& project);

// The key test of the supplier's USB key; messages through the prompter.
// A test that does not pass forgets the key's values (ExportState::forgetKey).
KeyTestResult runKeyTest(ExportRunContext& context);

ExportRunResult EncryptAndExportBid(ExportRunContext& context);

} // namespace exportpack
