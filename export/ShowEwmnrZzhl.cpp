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

std::optional<QJsonObject> parseServiceAnswer(const QString& text)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        doc = QJsonDocument::fromJson(ClientHelpers::decodeHtmlEntities(text).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const QJsonArray one{value};
        const QByteArray json = QJsonDocument(one).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json.mid(1, json.size() - 2));
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

QString qrImageBase64(const QString& qrImg)
{
    static const QString marker = QStringLiteral("base64,");
    const qsizetype at = qrImg.indexOf(marker);
    return at < 0 ? qrImg : qrImg.mid(at + marker.size());
}

QByteArray scanStateBody(const QString& qrCodeId)
{
    // The service's own form: one blank after the first colon, none elsewhere.
    QJsonArray id{qrCodeId};
    const QByteArray text = QJsonDocument(id).toJson(QJsonDocument::Compact);
    return "{\"qrType\": \"1\",\"tid\":" + text.mid(1, text.size() - 2) + "}";
}

QString serviceAddressRefusal(const QString& address)
{
    if (address.trimmed().isEmpty())
        return QStringLiteral("no address set");
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("not an address");
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("not an https address");
    return {};
}

QList<QRect> cornerBars(const QRect& picture)
{
    constexpr int arm = 70;
    constexpr int thick = 8;
    const int l = picture.left() - thick;
    const int t = picture.top() - thick;
    const int r = picture.right() + 1;
    const int b = picture.bottom() + 1;
    return {
        QRect(l, t, arm, thick),              QRect(l, t, thick, arm),                 // top left
        QRect(r + thick - arm, t, arm, thick), QRect(r, t, thick, arm),                // top right
        QRect(l, b, arm, thick),              QRect(l, b + thick - arm, thick, arm),   // bottom left
        QRect(r + thick - arm, b, arm, thick), QRect(r, b + thick - arm, thick, arm),  // bottom right
    };
}

struct TShowEwmnrZzhl::Reply {
    bool exception = true;   // no HTTP answer came (refused, time-out, TLS)
    int status = 0;
    QString text;
};

TShowEwmnrZzhl::TShowEwmnrZzhl(QObject* parent) : QObject(parent)
{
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

void TShowEwmnrZzhl::setTopText(const QString& text)
{
    m_topText = text;
    emit topTextChanged();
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
    if (!m_net)
        m_net = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url.trimmed())};
    request.setRawHeader("Accept-Charset", "utf-8");
    request.setRawHeader("Accept-Encoding", "65001");
    request.setRawHeader("Accept-Language", "zh-CN");
    if (qrRequest) {
        request.setRawHeader("Content-Type", "application/json; charset=UTF-8");
        request.setRawHeader("AcceptEncoding", "65001");
    } else {
        request.setRawHeader("Content-Type", "application/json");
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timings.responseTimeoutMs);
    QNetworkReply* reply = m_net->post(request, body);
    // The connection time-out: the TLS session must stand by then.
    auto* connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::encrypted, connectTimer, &QTimer::stop);
    connectTimer->start(timings.connectTimeoutMs);
    return reply;
}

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

void TShowEwmnrZzhl::pumpFor(int ms)
{
    QEventLoop loop;
    QEventLoop* outer = m_wait;
    m_wait = &loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    m_wait = outer;
}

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
    if (m_wait)
        m_wait->quit();
}

QString TShowEwmnrZzhl::ca_zzhl_sm_GetData(const QString& Atype, const QString& AfsUrl, const QString& AfsJson)
{
    Q_UNUSED(Atype);
    if (m_requesting)
        return {};
    qj_NetHTTP_zzhl_getqrcode_fs_url = AfsUrl;
    qj_NetHTTP_zzhl_getqrcode_fs_nr = AfsJson;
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
    const int steps = std::max(1, timings.passMs / std::max(1, timings.stepMs));
    for (int i = 0; i < timings.requestPasses && !qj_NetHTTP_zzhl_getqrcode_bz; ++i) {
        QCoreApplication::processEvents();
        if (i % std::max(1, timings.requestEvery) == 0)
            startQrRequest();
        for (int s = 0; s < steps && !qj_NetHTTP_zzhl_getqrcode_bz; ++s)
            pumpFor(timings.stepMs);
    }
    const QList<QPointer<QNetworkReply>> running = m_qrReplies;
    m_qrReplies.clear();
    for (const QPointer<QNetworkReply>& r : running)
        if (r) {
            r->disconnect(this);
            r->abort();
            r->deleteLater();
        }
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

void TShowEwmnrZzhl::FormShow()
{
    QCoreApplication::processEvents();
    FJSQ = 0;
    FisClosing = false;
    FisStopping = false;
    m_scanCertInfo.clear();
    m_showing = true;
    showCode();
}

void TShowEwmnrZzhl::ShowModal()
{
    FormShow();
    if (modalRunner) {
        modalRunner();
    } else if (m_showing) {
        QEventLoop loop;
        m_modal = &loop;
        loop.exec();
        m_modal = nullptr;
    }
    closeDialog();
}

void TShowEwmnrZzhl::Timer2Timer()
{
    if (!m_showing)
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
    if (m_showing)
        m_timer2.start(timings.tickMs);
}

void TShowEwmnrZzhl::Timer1Timer()
{
    m_timer1.stop();
    if (!m_showing)
        return;
    FisStopping = false;
    const QString refusal = serviceAddressRefusal(getJmQrzt);
    if (!refusal.isEmpty()) {
        LogInfo(QStringLiteral("连接服务器出错:") + getJmQrzt + QStringLiteral(" (") + refusal + QStringLiteral(")"));
        message(kNoServer);
        closeDialog();
        return;
    }
    ++m_pollGeneration;
    sendPoll();
}

void TShowEwmnrZzhl::sendPoll()
{
    if (!m_showing || FisStopping)
        return;
    qj_NetHTTP_zzhl_getsmjg_fs_url = getJmQrzt;
    qj_NetHTTP_zzhl_getsmjg_fs_nr = QString::fromUtf8(scanStateBody(FQRCodeId));
    const int generation = m_pollGeneration;
    QNetworkReply* reply = post(qj_NetHTTP_zzhl_getsmjg_fs_url, qj_NetHTTP_zzhl_getsmjg_fs_nr.toUtf8(), false);
    m_poll = reply;
    connect(reply, &QNetworkReply::finished, this, [this, generation, reply] { pollFinished(generation, reply); });
}

void TShowEwmnrZzhl::pollFinished(int generation, QNetworkReply* reply)
{
    reply->deleteLater();
    if (m_poll == reply)
        m_poll = nullptr;
    if (generation != m_pollGeneration || !m_showing)
        return;   // a refresh or the close ended this loop
    const Reply r = readReply(reply, nullptr);
    bool final = false;
    if (!r.exception && r.status == 200 && !r.text.isEmpty()) {
        const std::optional<QJsonObject> answer = parseServiceAnswer(r.text);
        const QString state = answer ? jsonText(answer->value(QLatin1String("state"))).toLower() : QString();
        if (answer && state != QLatin1String("0") && state != QLatin1String("1")) {
            final = true;
            m_scanCertInfo = state == QLatin1String("3") ? jsonText(answer->value(QLatin1String("data"))) : QString();
        }
    }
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
    if (FisStopping)
        return;
    if (!FisClosing && m_scanCertInfo.isEmpty())
        message(kNoCertificate);
    closeDialog();
}

bool TShowEwmnrZzhl::FormCloseQuery()
{
    if (!m_showing)
        return true;
    if (!FisClosing) {
        FisClosing = true;
        // The poll loop closes the dialog; while it waits between two polls
        // it does so at once.
        if (m_pollPause.isActive())
            endPollLoop();
        return false;
    }
    closeDialog();
    return true;
}

void TShowEwmnrZzhl::btn_shuaxinClick()
{
    if (!m_showing || m_requesting)
        return;
    m_timer2.stop();
    FisStopping = true;
    ++m_pollGeneration;
    m_pollPause.stop();
    const QString answer = ca_zzhl_sm_GetData(QStringLiteral("get-qrcode"), qj_NetHTTP_zzhl_getqrcode_fs_url,
                                              qj_NetHTTP_zzhl_getqrcode_fs_nr);
    qj_NetHTTP_zzhl_getqrcode_sx_nr = answer;
    if (!m_showing)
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
    FQRCodeId = id;
    FEwmBase64 = picture;
    showCode();
}

void TShowEwmnrZzhl::closeDialog()
{
    if (!m_showing)
        return;
    m_showing = false;
    m_timer1.stop();
    m_timer2.stop();
    m_pollPause.stop();
    ++m_pollGeneration;
    if (m_poll) {
        m_poll->abort();
        m_poll = nullptr;
    }
    emit closeRequested();
    if (m_modal)
        m_modal->quit();
}

} // namespace encpack
