/*
 * Asks a service again and again whether a QR code has been scanned and keeps the certificate
 * answer when it comes. FormShow resets the state and starts a delay, after which a repeating tick
 * sends the polls and watches two flags. pollFinished only sets those flags, gScanDone for success
 * and FisClosing for too many errors; the next tick then closes through stopAndClose. Callbacks
 * test isShowing first, since they can still arrive after the dialog has closed.
 */
#include "export/ca/ShowEwmnr.h"

#include "common/ClientHelpers.h"
#include "common/ServiceToken.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUuid>

namespace exportca {

// A member {"a":1} and a member holding the text "{\"a\":1}" give the same object; a text that
// holds an array or does not parse gives nullopt.
std::optional<QJsonObject> objectMember(const QJsonObject& object, const QString& name)
{
    const QJsonValue value = object.value(name);
    if (value.isObject())
        return value.toObject();
    if (value.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
        if (doc.isObject())
            return doc.object();
    }
    return std::nullopt;
}

TShowEwmnr::TShowEwmnr(QObject* parent) : TQrScanDialog(parent)
{
    m_timer1.setSingleShot(true);
    connect(&m_timer1, &QTimer::timeout, this, &TShowEwmnr::Timer1Timer);
    connect(&m_scheduler, &QTimer::timeout, this, &TShowEwmnr::schedulerTick);
}

TShowEwmnr::~TShowEwmnr()
{
    for (const QPointer<QNetworkReply>& r : std::as_const(m_polls))
        if (r) {
            // abort emits finished at once, which would run pollFinished on an object being
            // destroyed and change m_polls inside this loop, so the connection is cut first.
            r->disconnect(this);
            r->abort();
        }
}

void TShowEwmnr::FormShow()
{
    gScanDone = false;
    FJSQ = 0;
    m_polls.clear();
    FisClosing = false;
    m_stopping = false;
    m_ticksSinceStart = 0;
    m_pollsSent = 0;
    beginShowing();
    emit contentChanged();
    m_timer1.start(timings.timer1Ms);
}

void TShowEwmnr::Timer1Timer()
{
    m_timer1.stop();
    if (!isShowing())
        return;
    m_ticksSinceStart = 0;
    m_scheduler.start(timings.tickMs);
    // Without this direct call the first poll would wait one more tick, 4 s after showing instead
    // of 3 s with the default timings.
    schedulerTick();
}

void TShowEwmnr::schedulerTick()
{
    if (!isShowing() || m_stopping)
        return;
    // A QPointer turns null when its reply is deleted; such entries must not count as running
    // polls.
    m_polls.removeAll(nullptr);
    ++m_ticksSinceStart;
    // startPoll sets the counter to 1, so with pollEveryTicks 6 it reaches 7 on the sixth tick
    // after a poll and a second one starts beside a slow one. Once the running poll has finished,
    // the next tick starts another.
    if (!FisClosing && !gScanDone && (m_polls.isEmpty() || m_ticksSinceStart > timings.pollEveryTicks))
        startPoll();
    if (gScanDone || FisClosing)
        stopAndClose();
}

void TShowEwmnr::startPoll()
{
    if (gScanDone)
        return;
    m_ticksSinceStart = 1;
    if (!qrscan::addressRefusal(certInfoUrl).isEmpty())
        return;   // nothing is asked of an address that is not https
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("qrCode"), FEwmnr}}).toJson(QJsonDocument::Compact);
    const QByteArray token = ServiceToken::MakeWeekServiceToken(QUuid::createUuid().toString()).toUtf8();
    QNetworkReply* reply = postToPlatform(network(), certInfoUrl, body,
                                          {{"token", token},
                                           {"Content-Type", "application/json"},
                                           {"tx_msg", QStringLiteral("客户端(Dunmere)取证书信息").toUtf8()},
                                           {"tx_lx", "Dunmere_ZAV_QZSXX"}},
                                          timings);
    ++m_pollsSent;
    m_polls << reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pollFinished(reply); });
}

void TShowEwmnr::pollFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    m_polls.removeAll(reply);
    if (!isShowing() || gScanDone)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;   // time-outs and a missing network do not count
    if (status.toInt() != 200) {
        ++FJSQ;
        // The sixth status other than 200 ends the showing. Good answers in between do not reset
        // the count; only FormShow does.
        if (FJSQ > 5)
            FisClosing = true;
        setTopText(QStringLiteral("网络连接出错！") + QString::number(status.toInt()));
        return;
    }
    const QString text = QString::fromUtf8(reply->readAll());
    if (text.isEmpty())
        return;
    const std::optional<QJsonObject> answer = parseAnswer(text);
    // An answer that is not ready, or lacks an expected member, is dropped silently and polling
    // goes on.
    if (!answer || memberText(*answer, QStringLiteral("state")).toLower() != QLatin1String("1"))
        return;
    const std::optional<QJsonObject> data = objectMember(*answer, QStringLiteral("data"));
    if (!data || memberText(*data, QStringLiteral("qrCodeStatus")) != QLatin1String("6"))
        return;
    const QJsonValue cert = data->value(QStringLiteral("getEncryptCertResponse"));
    if (!cert.isObject())
        return;
    // The response is stored before the flag is raised, so whoever sees gScanDone finds the text
    // in place.
    gScanCertResponse = QString::fromUtf8(QJsonDocument(cert.toObject()).toJson(QJsonDocument::Compact));
    gScanDone = true;
}

// Gives running polls time to finish before aborting them: at most 16 rounds of 500 ms, 8 s by
// default, with a round ending early when a reply finishes. The nested loop keeps the window
// responsive, so m_stopping has to be set first to keep further ticks out, and the dialog may be
// closed during a wait.
void TShowEwmnr::stopAndClose()
{
    m_stopping = true;
    m_scheduler.stop();
    for (int i = 0; i < timings.stopWaitSteps; ++i) {
        m_polls.removeAll(nullptr);
        if (m_polls.isEmpty())
            break;
        QEventLoop loop;
        QTimer::singleShot(timings.stopWaitMs, &loop, &QEventLoop::quit);
        for (const QPointer<QNetworkReply>& r : std::as_const(m_polls))
            connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
        if (!isShowing())
            return;   // closed meanwhile by a second close
    }
    qrscan::abortAll(m_polls, this);
    if (gScanDone && !FisClosing)
        gScanDone = false;
    closeDialog();
}

// Ends the timers and the running polls immediately, without the waiting rounds of stopAndClose.
void TShowEwmnr::stopPolling()
{
    m_timer1.stop();
    m_scheduler.stop();
    qrscan::abortAll(m_polls, this);
}

} // namespace exportca
