/*
 * Runs the QR dialog of the cloud certificate: it fetches a code, shows it with a countdown, and
 * polls the scan state until an answer is final. Timer1Timer opens a poll loop, which then
 * alternates between sendPoll, pollFinished and the pause timer until endPollLoop closes the
 * dialog. A refresh stops that loop, waits for a new code and starts again through showCode. Since
 * waits and messages can let other events in, the handlers check isShowing, the flags and the poll
 * generation before they go on.
 */
#include "export/ShowEwmnrZzhl.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

using log4me::LogInfo;

namespace encpack {

namespace {

const QString kCaption = QStringLiteral("错误");
const QString kNoServer = QStringLiteral("连接服务器出错，不能进行移动证书加密！");
const QString kBadAnswer = QStringLiteral("移动证书加密出错，接收数据有误！！");
const QString kBadPicture = QStringLiteral("移动证书加密出错，接收二维码数据有误！！");
const QString kNoCertificate = QStringLiteral("获取证书信息失败，不能进行移动证书加密！！");

QString countdownText(int seconds)
{
    return QStringLiteral("刷新二维码(%1)").arg(seconds);
}

} // namespace

QString qrImageBase64(const QString& qrImg)
{
    static const QString marker = QStringLiteral("base64,");
    const qsizetype at = qrImg.indexOf(marker);
    // "data:image/png;base64,iVBO" gives "iVBO".
    return at < 0 ? qrImg : qrImg.mid(at + marker.size());
}

QByteArray scanStateBody(const QString& qrCodeId)
{
    // The service's own form: one blank after the first colon, none elsewhere.
    QJsonArray id{qrCodeId};
    // Going through a JSON array gets the id quoted and escaped by the library. For the id ab the
    // text is ["ab"], 6 characters, and cutting the first and last leaves "ab" with its quotes.
    const QByteArray text = QJsonDocument(id).toJson(QJsonDocument::Compact);
    return "{\"qrType\": \"1\",\"tid\":" + text.mid(1, text.size() - 2) + "}";
}

struct TShowEwmnrZzhl::Reply {
    bool exception = true;   // no HTTP answer came (refused, time-out, TLS)
    int status = 0;
    QString text;
};

TShowEwmnrZzhl::TShowEwmnrZzhl(QObject* parent) : TQrScanDialog(parent)
{
    // The timers fire once and the handlers start them again, so a slow handler cannot pile up
    // ticks or polls.
    m_timer1.setSingleShot(true);
    m_timer2.setSingleShot(true);
    m_pollPause.setSingleShot(true);
    connect(&m_timer1, &QTimer::timeout, this, &TShowEwmnrZzhl::Timer1Timer);
    connect(&m_timer2, &QTimer::timeout, this, &TShowEwmnrZzhl::Timer2Timer);
    connect(&m_pollPause, &QTimer::timeout, this, &TShowEwmnrZzhl::sendPoll);
}

TShowEwmnrZzhl::~TShowEwmnrZzhl()
{
    for (const QPointer<QNetworkReply>& r : std::as_const(m_qrReplies))
        if (r)
            r->abort();
    if (m_poll)
        m_poll->abort();
}

platform::Prompter& TShowEwmnrZzhl::prompterRef() const
{
    return prompter ? *prompter : platform::Prompter::instance();
}

void TShowEwmnrZzhl::message(const QString& text)
{
    prompterRef().message(text, kCaption, platform::Prompter::Icon::Error);
}

void TShowEwmnrZzhl::clearQrContent()
{
    FEwmBase64.clear();
    FQRCodeId.clear();
    m_picture = QImage();
    emit pictureChanged();
}

QNetworkReply* TShowEwmnrZzhl::post(const QString& url, const QByteArray& body, bool qrRequest)
{
    const qrscan::Headers headers = qrRequest
        ? qrscan::Headers{{"Content-Type", "application/json; charset=UTF-8"}, {"AcceptEncoding", "65001"}}
        : qrscan::Headers{{"Content-Type", "application/json"}};
    return qrscan::post(network(), url, body, headers, timings.connectTimeoutMs, timings.responseTimeoutMs);
}

// Turns a finished request into a Reply. Text is filled only for status 200; a null logName, as
// the polls pass, writes nothing to the log.
TShowEwmnrZzhl::Reply TShowEwmnrZzhl::readReply(QNetworkReply* reply, const char* logName)
{
    Reply out;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (logName)
            LogInfo(QString::fromLatin1(logName) + QStringLiteral(" except:") + reply->errorString());
        return out;
    }
    out.exception = false;
    out.status = status.toInt();
    if (logName)
        LogInfo(QString::fromLatin1(logName) + QStringLiteral(" StatusCode:") + QString::number(out.status));
    if (out.status != 200)
        return out;
    const QByteArray body = reply->readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    out.text = utf8.decode(body);
    // The bytes are read as GBK only when they are broken UTF-8 and the content type names gbk as
    // well; otherwise the UTF-8 reading stands.
    if (utf8.hasError()) {
        const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
        if (type.contains("gbk")) {
            if (logName)
                LogInfo(QString::fromLatin1(logName) + QStringLiteral(" GBK"));
            QStringDecoder gbk("GBK");
            out.text = gbk.decode(body);
        }
    }
    return out;
}

// May run several times in one wait, so requests can overlap; the first one to settle the wait
// wins, and later calls do nothing.
void TShowEwmnrZzhl::startQrRequest()
{
    if (qj_NetHTTP_zzhl_getqrcode_bz)
        return;
    LogInfo(QStringLiteral("ca_zzhl_sm_pro_get_qrcode URL:") + qj_NetHTTP_zzhl_getqrcode_fs_url);
    QNetworkReply* reply = post(qj_NetHTTP_zzhl_getqrcode_fs_url, qj_NetHTTP_zzhl_getqrcode_fs_nr.toUtf8(), true);
    m_qrReplies << reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { qrRequestFinished(reply); });
}

void TShowEwmnrZzhl::qrRequestFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    m_qrReplies.removeAll(reply);
    if (qj_NetHTTP_zzhl_getqrcode_bz)
        return;
    const Reply r = readReply(reply, "ca_zzhl_sm_pro_get_qrcode");
    if (r.exception)
        return;   // the waiting loop asks again at its next sixth pass
    // Another status settles the wait too, but without a result: the caller gets "" and no message
    // about the connection. An empty 200 answer settles nothing, and the wait goes on.
    if (r.status != 200) {
        qj_NetHTTP_zzhl_getqrcode_bz = true;
    } else {
        LogInfo(QStringLiteral("ca_zzhl_sm_pro_get_qrcode Res test:") + r.text);
        if (r.text.isEmpty())
            return;
        qj_NetHTTP_zzhl_getqrcode_jg_bz = true;
        qj_NetHTTP_zzhl_getqrcode_jg_nr = r.text;
        qj_NetHTTP_zzhl_getqrcode_bz = true;
    }
    m_wait.quit();
}

QString TShowEwmnrZzhl::ca_zzhl_sm_GetData(const QString& Atype, const QString& AfsUrl, const QString& AfsJson)
{
    Q_UNUSED(Atype);
    // The wait below runs an event loop, so a second call can arrive during it. It must leave
    // before the fields are overwritten, as the running wait still uses them.
    if (m_requesting)
        return {};
    qj_NetHTTP_zzhl_getqrcode_fs_url = AfsUrl;
    qj_NetHTTP_zzhl_getqrcode_fs_nr = AfsJson;
    // The first flag means that the wait is settled, the second that an answer text is there. Both
    // must be down before the wait, whose end is tested on the first.
    qj_NetHTTP_zzhl_getqrcode_bz = false;
    qj_NetHTTP_zzhl_getqrcode_jg_bz = false;
    qj_NetHTTP_zzhl_getqrcode_jg_nr.clear();
    const QString refusal = serviceAddressRefusal(AfsUrl);
    if (!refusal.isEmpty()) {
        LogInfo(QStringLiteral("连接服务器出错:") + AfsUrl + QStringLiteral(" (") + refusal + QStringLiteral(")"));
        message(kNoServer);
        return {};
    }
    m_requesting = true;
    // With the default timings requests go out at passes 0, 6, 12 and 18, and the wait gives up
    // after about 21 seconds.
    m_wait.run({timings.requestPasses, timings.requestEvery, timings.passMs, timings.stepMs},
               [this] { startQrRequest(); }, [this] { return qj_NetHTTP_zzhl_getqrcode_bz; });
    // Requests still running are dropped here, so that a late answer cannot change the result
    // fields afterwards.
    qrscan::abortAll(m_qrReplies, this);
    m_requesting = false;
    if (!qj_NetHTTP_zzhl_getqrcode_bz) {
        LogInfo(QStringLiteral("连接服务器出错:") + AfsUrl);
        message(kNoServer);
        return {};
    }
    return qj_NetHTTP_zzhl_getqrcode_jg_bz ? qj_NetHTTP_zzhl_getqrcode_jg_nr : QString();
}

void TShowEwmnrZzhl::showPicture()
{
    m_picture = QImage::fromData(QByteArray::fromBase64(FEwmBase64.toLatin1()), "PNG");
    emit pictureChanged();
}

// Shared by the first showing and a refresh: both restart the countdown and put off the first poll
// by pollStartMs.
void TShowEwmnrZzhl::showCode()
{
    showPicture();
    FShuaXinJiShi = timings.refreshSeconds;
    m_refreshEnabled = false;
    m_refreshText = countdownText(FShuaXinJiShi);
    emit refreshButtonChanged();
    m_timer1.start(timings.pollStartMs);
    m_timer2.start(timings.tickMs);
}

// FEwmBase64 and FQRCodeId must be set before this call, as they are used here and not reset. The
// certificate of an earlier showing is dropped.
void TShowEwmnrZzhl::FormShow()
{
    QCoreApplication::processEvents();
    FJSQ = 0;
    FisClosing = false;
    FisStopping = false;
    m_scanCertInfo.clear();
    beginShowing();
    showCode();
}

void TShowEwmnrZzhl::Timer2Timer()
{
    if (!isShowing())
        return;
    // The button is usable once the whole countdown has passed.
    if (FShuaXinJiShi > 0)
        --FShuaXinJiShi;
    if (FShuaXinJiShi < 1) {
        m_refreshEnabled = true;
        m_refreshText = QStringLiteral("刷新二维码");
    } else {
        m_refreshText = countdownText(FShuaXinJiShi);
    }
    emit refreshButtonChanged();
    QCoreApplication::processEvents();
    // Handling events may have closed the dialog, and a timer started then would outlive the
    // showing.
    if (isShowing())
        m_timer2.start(timings.tickMs);
}

void TShowEwmnrZzhl::Timer1Timer()
{
    m_timer1.stop();
    if (!isShowing())
        return;
    // Lifts the stop that a refresh has set; until then sendPoll does nothing.
    FisStopping = false;
    const QString refusal = serviceAddressRefusal(getJmQrzt);
    if (!refusal.isEmpty()) {
        LogInfo(QStringLiteral("连接服务器出错:") + getJmQrzt + QStringLiteral(" (") + refusal + QStringLiteral(")"));
        message(kNoServer);
        closeDialog();
        return;
    }
    // A new number for this loop makes replies of earlier loops stale.
    ++m_pollGeneration;
    sendPoll();
}

void TShowEwmnrZzhl::sendPoll()
{
    if (!isShowing() || FisStopping)
        return;
    qj_NetHTTP_zzhl_getsmjg_fs_url = getJmQrzt;
    qj_NetHTTP_zzhl_getsmjg_fs_nr = QString::fromUtf8(scanStateBody(FQRCodeId));
    // The reply carries the number of the loop that sent it, which pollFinished compares with the
    // current one.
    const int generation = m_pollGeneration;
    QNetworkReply* reply = post(qj_NetHTTP_zzhl_getsmjg_fs_url, qj_NetHTTP_zzhl_getsmjg_fs_nr.toUtf8(), false);
    m_poll = reply;
    connect(reply, &QNetworkReply::finished, this, [this, generation, reply] { pollFinished(generation, reply); });
}

void TShowEwmnrZzhl::pollFinished(int generation, QNetworkReply* reply)
{
    reply->deleteLater();
    // A newer poll may already be held here, and it must not be forgotten.
    if (m_poll == reply)
        m_poll = nullptr;
    if (generation != m_pollGeneration || !isShowing())
        return;   // a refresh or the close ended this loop
    const Reply r = readReply(reply, nullptr);
    bool final = false;
    if (!r.exception && r.status == 200 && !r.text.isEmpty()) {
        const std::optional<QJsonObject> answer = parseServiceAnswer(r.text);
        const QString state = answer ? jsonText(answer->value(QLatin1String("state"))).toLower() : QString();
        // States "0" and "1" keep the loop going, as does an answer that is no object. Any other
        // state is final, even a missing one, which reads as "". Only "3" stores the data; "2",
        // for example, ends with an empty certificate and so with the kNoCertificate message.
        if (answer && state != QLatin1String("0") && state != QLatin1String("1")) {
            final = true;
            m_scanCertInfo = state == QLatin1String("3") ? jsonText(answer->value(QLatin1String("data"))) : QString();
        }
    }
    // A first close that came while the request was running takes effect here.
    if (!final && !FisClosing && !FisStopping) {
        // The next poll a second later, after a failed one as well.
        m_pollPause.start(timings.pollPauseMs);
        return;
    }
    endPollLoop();
}

void TShowEwmnrZzhl::endPollLoop()
{
    m_pollPause.stop();
    // A refresh is under way, and the dialog must stay open for the new code.
    if (FisStopping)
        return;
    if (!FisClosing && m_scanCertInfo.isEmpty())
        message(kNoCertificate);
    closeDialog();
}

void TShowEwmnrZzhl::closeRefused()
{
    // Only the pause can be cut short. With a poll running, pollFinished sees FisClosing; before
    // the first poll, the close waits for Timer1 and that poll's reply.
    if (m_pollPause.isActive())
        endPollLoop();
}

void TShowEwmnrZzhl::btn_shuaxinClick()
{
    if (!isShowing() || m_requesting)
        return;
    m_timer2.stop();
    // The old loop must be stopped before the wait below, whose event loop would otherwise let its
    // replies and pauses go on.
    FisStopping = true;
    ++m_pollGeneration;
    m_pollPause.stop();
    // Asks again with the address and body of the last request. The arguments refer to the very
    // fields that the call assigns, so it must not clear those first.
    const QString answer = ca_zzhl_sm_GetData(QStringLiteral("get-qrcode"), qj_NetHTTP_zzhl_getqrcode_fs_url,
                                              qj_NetHTTP_zzhl_getqrcode_fs_nr);
    qj_NetHTTP_zzhl_getqrcode_sx_nr = answer;
    // The user may have closed the dialog during the wait.
    if (!isShowing())
        return;
    const std::optional<QJsonObject> object = parseServiceAnswer(answer);
    if (!object || jsonText(object->value(QLatin1String("state"))) != QLatin1String("1")) {
        LogInfo(QStringLiteral("接收数据有误2:") + answer);
        message(kBadAnswer);
        return;
    }
    const QJsonObject data = object->value(QLatin1String("data")).toObject();
    const QString id = jsonText(data.value(QLatin1String("qrId")));
    const QString picture = qrImageBase64(jsonText(data.value(QLatin1String("qrImg"))));
    if (picture.isEmpty()) {
        message(kBadPicture);
        return;
    }
    // Replaced together and only after the checks, so a failed refresh keeps the earlier id with
    // its own picture.
    FQRCodeId = id;
    FEwmBase64 = picture;
    showCode();
}

void TShowEwmnrZzhl::stopPolling()
{
    m_timer1.stop();
    m_timer2.stop();
    m_pollPause.stop();
    // The number must change before the abort, which makes the reply report finished: pollFinished
    // then finds it stale and neither shows a message nor starts another pause.
    ++m_pollGeneration;
    if (m_poll) {
        m_poll->abort();
        m_poll = nullptr;
    }
}

} // namespace encpack
