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

QString platformAddressRefusal(const QString& address)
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

std::optional<QJsonObject> parseAnswer(const QString& text)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        doc = QJsonDocument::fromJson(ClientHelpers::decodeHtmlEntities(text).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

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

QString memberText(const QJsonObject& object, const QString& name)
{
    const QJsonValue value = object.value(name);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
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

QList<QRect> scanCornerBars(const QRect& code)
{
    constexpr int arm = 70;
    constexpr int thick = 3;
    const int l = code.left() - thick;
    const int t = code.top() - thick;
    const int r = code.right() + 1;
    const int b = code.bottom() + 1;
    return {
        QRect(l, t, arm, thick),               QRect(l, t, thick, arm),
        QRect(r + thick - arm, t, arm, thick), QRect(r, t, thick, arm),
        QRect(l, b, arm, thick),               QRect(l, b + thick - arm, thick, arm),
        QRect(r + thick - arm, b, arm, thick), QRect(r, b + thick - arm, thick, arm),
    };
}

QNetworkReply* postToPlatform(QNetworkAccessManager& manager, const QString& url, const QByteArray& body,
                              const QList<std::pair<QByteArray, QByteArray>>& headers, const TYdzsTimings& timings)
{
    QNetworkRequest request{QUrl(url.trimmed())};
    request.setRawHeader("Accept-Charset", "utf-8");
    request.setRawHeader("Accept-Encoding", "65001");
    request.setRawHeader("Accept-Language", "zh-CN");
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timings.responseTimeoutMs);
    QNetworkReply* reply = manager.post(request, body);
    // The connection time-out: the TLS session must stand by then.
    auto* connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    QObject::connect(connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::encrypted, connectTimer, &QTimer::stop);
    connectTimer->start(timings.connectTimeoutMs);
    return reply;
}

TShowEwmnr::TShowEwmnr(QObject* parent) : QObject(parent)
{
    m_timer1.setSingleShot(true);
    connect(&m_timer1, &QTimer::timeout, this, &TShowEwmnr::Timer1Timer);
    connect(&m_scheduler, &QTimer::timeout, this, &TShowEwmnr::schedulerTick);
}

TShowEwmnr::~TShowEwmnr()
{
    for (const QPointer<QNetworkReply>& r : std::as_const(m_polls))
        if (r) {
            r->disconnect(this);
            r->abort();
        }
}

void TShowEwmnr::setTopText(const QString& text)
{
    m_topText = text;
    emit topTextChanged();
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
    m_showing = true;
    emit contentChanged();
    m_timer1.start(timings.timer1Ms);
}

void TShowEwmnr::ShowModal()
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

void TShowEwmnr::Timer1Timer()
{
    m_timer1.stop();
    if (!m_showing)
        return;
    m_ticksSinceStart = 0;
    m_scheduler.start(timings.tickMs);
    schedulerTick();
}

void TShowEwmnr::schedulerTick()
{
    if (!m_showing || m_stopping)
        return;
    m_polls.removeAll(nullptr);
    ++m_ticksSinceStart;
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
    if (!platformAddressRefusal(certInfoUrl).isEmpty())
        return;   // nothing is asked of an address that is not https
    if (!m_net)
        m_net = new QNetworkAccessManager(this);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("qrCode"), FEwmnr}}).toJson(QJsonDocument::Compact);
    const QByteArray token = ServiceToken::MakeWeekServiceToken(QUuid::createUuid().toString()).toUtf8();
    QNetworkReply* reply = postToPlatform(*m_net, certInfoUrl, body,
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
    if (!m_showing || gScanDone)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;   // time-outs and a missing network do not count
    if (status.toInt() != 200) {
        ++FJSQ;
        if (FJSQ > 5)
            FisClosing = true;
        setTopText(QStringLiteral("网络连接出错！") + QString::number(status.toInt()));
        return;
    }
    const QString text = QString::fromUtf8(reply->readAll());
    if (text.isEmpty())
        return;
    const std::optional<QJsonObject> answer = parseAnswer(text);
    if (!answer || memberText(*answer, QStringLiteral("state")).toLower() != QLatin1String("1"))
        return;
    const std::optional<QJsonObject> data = objectMember(*answer, QStringLiteral("data"));
    if (!data || memberText(*data, QStringLiteral("qrCodeStatus")) != QLatin1String("6"))
        return;
    const QJsonValue cert = data->value(QStringLiteral("getEncryptCertResponse"));
    if (!cert.isObject())
        return;
    gScanCertResponse = QString::fromUtf8(QJsonDocument(cert.toObject()).toJson(QJsonDocument::Compact));
    gScanDone = true;
}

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
        if (!m_showing)
            return;   // closed meanwhile by a second close
    }
    const QList<QPointer<QNetworkReply>> abandoned = m_polls;
    m_polls.clear();
    for (const QPointer<QNetworkReply>& r : abandoned)
        if (r) {
            r->disconnect(this);
            r->abort();
            r->deleteLater();
        }
    if (gScanDone && !FisClosing)
        gScanDone = false;
    closeDialog();
}

bool TShowEwmnr::FormCloseQuery()
{
    if (!m_showing)
        return true;
    if (!FisClosing) {
        FisClosing = true;
        return false;
    }
    m_timer1.stop();
    m_scheduler.stop();
    closeDialog();
    return true;
}

void TShowEwmnr::closeDialog()
{
    if (!m_showing)
        return;
    m_showing = false;
    m_timer1.stop();
    m_scheduler.stop();
    for (const QPointer<QNetworkReply>& r : std::as_const(m_polls))
        if (r) {
            r->disconnect(this);
            r->abort();
            r->deleteLater();
        }
    m_polls.clear();
    emit closeRequested();
    if (m_modal)
        m_modal->quit();
}

} // namespace exportca
