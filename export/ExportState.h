#pragma once
// What the export roads share across one program run: the certificate kinds
// the bidder chose for sealing and for encryption (kept between exports when
// the bidder ticks "do not ask again") and what the last key test learnt of
// the supplier's USB key: the key chosen, its subject and its password. The
// main window owns it and lends it to the roads and their dialogs. The key's
// values serve the later exports of the open bid (the menu's 导出文件 signs
// with the key the last key test chose and asks no PIN again); they are
// forgotten when the bid closes, when the key is no longer there and when a
// key test fails, and the password is never written or logged.

#include <QString>

namespace exportpack {

// Certificate kinds of SealCertKind and EncCertKind.
enum CertKind : int {
    kCertKindNone = -1,     // nothing chosen yet
    kCertKindUsbKey = 0,
    kCertKindMobile = 1,    // scan code with the regional trading app
    kCertKindCloud = 2,     // scan code with the national mutual-recognition app
};

struct ExportState {
    // Certificate choice, written by the certificate dialogs.
    int SealCertKind = kCertKindNone;
    int EncCertKind = kCertKindNone;
    bool SealCertKindRemembered = false;   // do not ask again, use SealCertKind
    bool EncCertKindRemembered = false;    // do not ask again, use EncCertKind
    bool CertChoiceConfirmed = false;      // the kind dialog was closed with OK

    // Key-test values, kept for the open bid.
    QString gKeyId;          // key id of the USB key (province adapter)
    QString gKeyPassword;    // the key's password: secret, never logged or stored
    QString gCertSubject;    // subject of the signing certificate
    QString gCertHolderNo;   // holder number from the certificate's extension 1.2.86.11.7.14

    // True for 0, 1 and 2.
    static bool isCertKind(int kind);

    // A new part PDF: the next seal and export ask for the kinds again.
    void forgetCertChoice();

    // Overwrites and empties the key password.
    void wipeKeyPassword();

    // The bid closed, the key went or its test failed: the key's values
    // are emptied, the password overwritten first.
    void forgetKey();

    ExportState() = default;
    ExportState(const ExportState&) = default;
    ExportState& operator=(const ExportState&) = default;
    // The password does not outlive its holder either.
    ~ExportState();
};

} // namespace exportpack
