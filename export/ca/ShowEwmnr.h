#pragma once
// The scan dialog of the mobile certificate without its window (the window
// is TfrmShowEwmnr in export/forms): it shows the QR content, and from 3 s
// after showing it polls the trading platform once a second tick for the
// scan, a new poll when none is running or six ticks after the last one.
// It closes when the certificate came, when the user closes it (the first
// close is refused and takes effect at the next tick) or after the sixth
// HTTP error of the showing. The showing, the answers and the requests are
// the QR scans' own (export/QrScan.h); every wait comes from TYdzsTimings.

#include "export/QrScan.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace exportca {

struct TYdzsTimings {
    int passes = 31;             // fun_getEwmnr and fun_Quit: passes of about a second
    int requestEvery = 6;        // a new request at pass 0 and every sixth
    int passMs = 1000;
    int stepMs = 200;
    int timer1Ms = 3000;         // from showing to the scheduler's start
    int tickMs = 1000;           // the scheduler's tick
    int pollEveryTicks = 6;      // a new poll while one runs
    int stopWaitSteps = 16;      // waiting for running polls when stopping
    int stopWaitMs = 500;
    int connectTimeoutMs = 2000;
    int responseTimeoutMs = 5000;
};

// A service answer as a JSON object: the raw text first, the text with its
// HTML character references decoded only when that does not parse.
using qrscan::parseAnswer;
// A member holding a JSON object, either as an object or as a text that
// parses to one.
std::optional<QJsonObject> objectMember(const QJsonObject& object, const QString& name);
// A member as text (strings as they are, numbers in JSON form, "" absent).
inline QString memberText(const QJsonObject& object, const QString& name)
{
    return qrscan::jsonText(object.value(name));
}
// The eight bars of the corner marks just outside the QR code: arms 70 px
// long, 3 px thick, in kCornerRgb.
inline QList<QRect> scanCornerBars(const QRect& code)
{
    return qrscan::cornerBars(code, 3);
}
inline constexpr unsigned kCornerRgb = 0x3B64B0;   // red 59, green 100, blue 176

// Posts a request with the platform's common headers and the two
// time-outs; the reply belongs to manager.
inline QNetworkReply* postToPlatform(QNetworkAccessManager& manager, const QString& url, const QByteArray& body,
                                     const qrscan::Headers& headers, const TYdzsTimings& timings)
{
    return qrscan::post(manager, url, body, headers, timings.connectTimeoutMs, timings.responseTimeoutMs);
}

class TShowEwmnr : public qrscan::TQrScanDialog {
    Q_OBJECT
public:
    explicit TShowEwmnr(QObject* parent = nullptr);
    ~TShowEwmnr() override;

    // ---- fields
    QString FEwmnr;             // the QR content shown
    // The hand-over to the client (gScanCertResponse, gScanDone).
    QString gScanCertResponse;
    bool gScanDone = false;

    // ---- what the program gives it
    QString certInfoUrl;        // gMobileCertInfoUrl
    TYdzsTimings timings;

    // ---- what the window shows
    int pollsSent() const { return m_pollsSent; }

    void FormShow() override;
    void Timer1Timer();

Q_SIGNALS:
    void contentChanged();

protected:
    void stopPolling() override;

private:
    void schedulerTick();
    void startPoll();
    void pollFinished(QNetworkReply* reply);
    void stopAndClose();

    QTimer m_timer1;
    QTimer m_scheduler;
    QList<QPointer<QNetworkReply>> m_polls;
    int m_ticksSinceStart = 0;
    int m_pollsSent = 0;
    bool m_stopping = false;
};

} // namespace exportca
