#pragma once
// The mobile-certificate client of the trading platform: it fetches a QR
// code from the platform, shows it in the scan dialog until the bidder's
// app has answered with the certificates, wraps a text for the scanned SM2
// encryption key and tells the platform that the encryption ended.
//
// Requests are asynchronous on the main thread's event loop; the waiting
// loops keep that loop running. Only https addresses are asked, the peer's
// certificate is checked, and nothing of an answer reaches a path, a
// command or a log beyond the QR answer's log line.

#include "export/MobileCertClient.h"
#include "export/ca/ShowEwmnr.h"

#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform { class Prompter; }

namespace exportca {

class TDunmereYdzsApp final : public QObject, public encpack::IMobileCertClient {
    Q_OBJECT
public:
    // Create. The dialog is the program's scan dialog (a window-free one of
    // its own when null); the prompter the process one when null.
    explicit TDunmereYdzsApp(TShowEwmnr* dialog = nullptr, platform::Prompter* prompter = nullptr);
    ~TDunmereYdzsApp() override;

    bool isOK() const override { return FisOK; }

    bool sm_fs_bz = false;
    bool sm_error = false;
    QString sm_Ydzsjm_token;
    QString sm_Ydzsjm_quit_Status;
    QString FqrCodeStatus;
    QString FEncryptCertResponse;
    TYdzsTimings timings;

    static QString RandomFileName();

    int fun_getEwmnr() override;
    int fun_getCertInfo() override;
    QString fun_EncryptString(const QString& AinData, const QString& APubCert) override;
    int fun_Quit(int Astatus) override;

    TShowEwmnr& dialog() { return *m_dialog; }

private:
    platform::Prompter& prompter() const;
    // The passes of fun_getEwmnr and fun_Quit: a request at pass 0 and every
    // sixth, until done() holds.
    void waitPasses(const std::function<void()>& request, const std::function<bool()>& done);
    void requestQrCode();
    void requestQuit();

    bool FisOK = true;
    TShowEwmnr* m_dialog;
    std::unique_ptr<TShowEwmnr> m_ownDialog;
    platform::Prompter* m_prompter;
    QNetworkAccessManager* m_net = nullptr;
    qrscan::PassWait m_wait;
};

// Makes the encryption component's scan route use this client with the
// program's scan dialog (null: a window-free one per client) and waits.
void installMobileCertClient(TShowEwmnr* dialog, const TYdzsTimings& timings = {});

} // namespace exportca
