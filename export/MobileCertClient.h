#pragma once
// What the scan-code route of the encryption component asks of the
// mobile-certificate client: the client shows a QR code, waits until the
// bidder has scanned it with the regional trading app, reads the scanned
// certificate, wraps a text for its encryption public key and tells the
// service that the encryption ended. The client of the trading platform
// implements this and registers its maker; without one the route finds no
// client ready.
//
// The client keeps the waits' message loop running; it may show its own
// messages. It never raises for a failure of the service: it answers 1, ""
// or leaves the fields empty.

#include <QString>

#include <functional>
#include <memory>

namespace platform { class Prompter; }

namespace encpack {

class IMobileCertClient {
public:
    virtual ~IMobileCertClient() = default;

    // The outside control could be made.
    virtual bool isOK() const = 0;

    // Service addresses of the QR code, the certificate poll and the end
    // notice (gMobileQrCodeUrl, gMobileCertInfoUrl, gMobileFinishUrl).
    QString sm_url_tm;
    QString sm_url_js;
    QString sm_url_fs;
    // The QR-code request succeeded; cleared by the caller before the scan.
    bool sm_tm_bz = false;
    bool sm_js_bz = false;
    // The QR content received.
    QString sm_Ydzsjm_ewm;

    // The scanned certificate.
    QString SMZSXX_status;
    QString SMZSXX_encryptCert;
    QString SMZSXX_encryptPubKey;
    QString SMZSXX_encryptSerialNum;
    QString SMZSXX_signCert;
    QString SMZSXX_signPubKey;
    QString SMZSXX_signSerialNum;
    QString SMZSXX_certAlgorithmType;
    QString SMZSXX_openId;
    QString SMZSXX_enterpriseName;
    QString SMZSXX_licenseNumber;
    QString SMZSXX_orgCode;
    QString SMZSXX_type;

    // Fetches the QR code: 0 received, 1 not (the client said so).
    virtual int fun_getEwmnr() = 0;
    // Shows the QR code and reads the scanned certificate: 0 read, 1 not.
    virtual int fun_getCertInfo() = 0;
    // The text wrapped for the public key; "" on failure.
    virtual QString fun_EncryptString(const QString& AinData, const QString& APubCert) = 0;
    // Tells the service the encryption ended (Astatus 1: a share was
    // wrapped, 0: not): 0 accepted, 1 not.
    virtual int fun_Quit(int Astatus) = 0;
};

// Makes the client (Create); null when none can be made.
using MobileCertClientFactory = std::function<std::unique_ptr<IMobileCertClient>(platform::Prompter&)>;
// The client's maker; an empty function leaves the route without a client.
void setMobileCertClientFactory(MobileCertClientFactory factory);
std::unique_ptr<IMobileCertClient> makeMobileCertClient(platform::Prompter& prompter);

} // namespace encpack
