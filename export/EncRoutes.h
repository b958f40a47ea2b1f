#pragma once
// The scan-code route (CA type 11) and the cloud-certificate route (CA type
// 15) of the encryption component. Each wraps only the supplier's key share:
// the scan-code route through the mobile-certificate client, the cloud route
// through an envelope tool for the certificate the bidder scanned in the
// mutual-recognition app. Both write the same encrypted bid file as the
// USB-key route; the cloud route adds the scan-code record YDZSJMINFO.enc.
//
// What the routes use of the program comes in TEncRouteContext, which the
// encryption step hands to the component (TEncPack::routeContext).

#include <QString>

#include <functional>

namespace encpack {

class TEncPack;
class TShowEwmnrZzhl;

struct TEncRouteContext {
    // ---- the cloud-certificate route
    TShowEwmnrZzhl* qrDialog = nullptr;   // the program's QR dialog
    QString getJmQrcode;                  // [PZ] ca_zzhl_getJmQrcode: the QR request address
    QString encryptGmExe;                 // tool/Encryption/kelvoran (SM2 certificates)
    QString encryptRsaExe;                // tool/Encryption/rosquin (RSA certificates)
    QString tempDir;                      // the private temp folder (the tool's output goes there)
    // Keeps the windows alive while a tool runs.
    std::function<void()> pump;
    // ---- the scan-code route: the trading platform's mobile-certificate
    // service (gMobileQrCodeUrl, gMobileCertInfoUrl, gMobileFinishUrl)
    QString mobileQrCodeUrl;
    QString mobileCertInfoUrl;
    QString mobileFinishUrl;
};

// Registers the two routes with the component's dispatch, once per
// process.
void registerEncRoutes();

// The routes themselves; they set pack.ErrCode.
void EncFile_ZZHL(TEncPack& pack, const QString& fname, const QString& encfname, const QString& bakdir);
void EncFile_BJCAHT_SMJM(TEncPack& pack, const QString& fname, const QString& encfname, const QString& bakdir);

} // namespace encpack
