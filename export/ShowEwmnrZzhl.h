#pragma once
// The cloud certificate's QR dialog without its window (the window is
// TfrmShowEwmnr_zzhl in export/forms). The cloud route asks the
// mutual-recognition service for a QR code through ca_zzhl_sm_GetData,
// gives the dialog the picture and shows it modally; the dialog counts
// down its refresh button, polls the service for the scan state about once
// a second and closes itself when the state is final, leaving the scanned
// certificate in gScanCertInfo.
//
// The showing, the answers, the requests and the waits are the QR scans'
// own (export/QrScan.h); every wait comes from TQrDialogTimings, so tests
// run the dialog in milliseconds.

#include "export/QrScan.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;

namespace platform { class Prompter; }

namespace encpack {

struct TQrDialogTimings {
    int requestPasses = 21;      // ca_zzhl_sm_GetData: passes of about a second
    int requestEvery = 6;        // a new QR request at pass 0 and every sixth
    int passMs = 1000;
    int stepMs = 200;
    int pollStartMs = 3000;      // Timer1: from showing or a refresh to the first poll
    int tickMs = 1000;           // Timer2: one second of the countdown
    int refreshSeconds = 120;    // the countdown of the refresh button
    int pollPauseMs = 1000;      // between two polls, after a failed one as well
    int connectTimeoutMs = 5000;
    int responseTimeoutMs = 7000;
};

using qrscan::jsonText;
inline std::optional<QJsonObject> parseServiceAnswer(const QString& text)
{
    return qrscan::parseAnswer(text);
}
// The Base64 picture of a qrImg data text: the part after "base64,", or the
// whole text when the marker is missing.
QString qrImageBase64(const QString& qrImg);
// The scan-state poll's body: {"qrType": "1","tid":"<id>"}.
QByteArray scanStateBody(const QString& qrCodeId);
inline QString serviceAddressRefusal(const QString& address)
{
    return qrscan::addressRefusal(address);
}
// The eight bars of the corner marks just outside the picture, arms 70 px
// long and 8 px thick, in the colour kCornerBarRgb.
inline QList<QRect> cornerBars(const QRect& picture)
{
    return qrscan::cornerBars(picture, 8);
}
inline constexpr unsigned kCornerBarRgb = 0x3B64B0;   // red 59, green 100, blue 176

class TShowEwmnrZzhl : public qrscan::TQrScanDialog {
    Q_OBJECT
public:
    explicit TShowEwmnrZzhl(QObject* parent = nullptr);
    ~TShowEwmnrZzhl() override;

    // ---- the dialog's fields
    QString FEwmBase64;     // Base64 PNG of the current QR code
    QString FQRCodeId;      // its qrId; the caller reads it back
    QString FQMSJ;          // set and cleared by the caller
    QString FToken;         // set and cleared by the caller
    int FShuaXinJiShi = 0;  // seconds before the refresh button is usable
    bool FisStopping = false;
    QString qj_NetHTTP_zzhl_getqrcode_fs_url;
    QString qj_NetHTTP_zzhl_getqrcode_fs_nr;
    bool qj_NetHTTP_zzhl_getqrcode_bz = false;
    bool qj_NetHTTP_zzhl_getqrcode_jg_bz = false;
    QString qj_NetHTTP_zzhl_getqrcode_jg_nr;
    QString qj_NetHTTP_zzhl_getqrcode_sx_nr;
    QString qj_NetHTTP_zzhl_getsmjg_fs_url;
    QString qj_NetHTTP_zzhl_getsmjg_fs_nr;

    // ---- what the program gives it
    QString getJmQrzt;                        // the scan-state address ([PZ] ca_zzhl_getJmQrzt)
    platform::Prompter* prompter = nullptr;   // the process prompter when null
    TQrDialogTimings timings;

    // ---- what the window shows (topText: pnl_top_xx)
    const QImage& picture() const { return m_picture; }   // img_ewm
    QString refreshText() const { return m_refreshText; }   // btn_shuaxin
    bool refreshEnabled() const { return m_refreshEnabled; }
    // Clears the picture and its id (the QR content).
    void clearQrContent();

    // The scanned certificate of the last showing (gScanCertInfo): the JSON
    // text of the answer's data, "" without a certificate.
    QString gScanCertInfo() const { return m_scanCertInfo; }
    void clearScanCertInfo() { m_scanCertInfo.clear(); }

    // ---- operations
    // Sends the QR request AfsJson to AfsUrl and waits for its answer; the
    // answer text, "" when none came (after its own message when the
    // service could not be reached). Atype names the request only.
    QString ca_zzhl_sm_GetData(const QString& Atype, const QString& AfsUrl, const QString& AfsJson);

    // ---- the window's events (the first close is refused, and the poll
    // loop then closes the dialog)
    void FormShow() override;
    void btn_shuaxinClick();
    void Timer1Timer();
    void Timer2Timer();

Q_SIGNALS:
    void pictureChanged();
    void refreshButtonChanged();

protected:
    void stopPolling() override;
    // While the loop waits between two polls it closes the dialog at once.
    void closeRefused() override;

private:
    struct Reply;
    platform::Prompter& prompterRef() const;
    void message(const QString& text);
    QNetworkReply* post(const QString& url, const QByteArray& body, bool qrRequest);
    Reply readReply(QNetworkReply* reply, const char* logName);
    void startQrRequest();
    void qrRequestFinished(QNetworkReply* reply);
    void showPicture();
    // The picture of FEwmBase64, the countdown from its start, the poll 3 s later.
    void showCode();
    void sendPoll();
    void pollFinished(int generation, QNetworkReply* reply);
    void endPollLoop();

    QTimer m_timer1;
    QTimer m_timer2;
    QTimer m_pollPause;
    QList<QPointer<QNetworkReply>> m_qrReplies;
    QPointer<QNetworkReply> m_poll;
    int m_pollGeneration = 0;
    qrscan::PassWait m_wait;
    bool m_requesting = false;
    QImage m_picture;
    QString m_refreshText;
    bool m_refreshEnabled = false;
    QString m_scanCertInfo;
};

} // namespace encpack
