/*
 * Asks the platform over an https POST whether a tender file's version is current. The request
 * runs in a local event loop, so the caller gets a plain bool and is held until an answer, an
 * error or one of two timers ends the wait. Status and body then go through a separate rule that
 * needs no network and can be tested alone. The service address is built separately from the
 * settings, and an empty one leads the check to pass without a request.
 */
#include "common/update/VersionCheck.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "suite_version.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace opensave {

namespace {

// Brings a JSON value to lower-case text so that loosely typed answers compare alike: the number 1
// and the text "1" both give "1", true and "TRUE" both give "true".
QString lowerText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString().toLower();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return QString::number(v.toDouble()).toLower();
    if (v.isNull())
        return QStringLiteral("null");
    return QString::fromUtf8(QJsonDocument(v.isObject() ? QJsonDocument(v.toObject())
                                                        : QJsonDocument(v.toArray())).toJson(QJsonDocument::Compact)).toLower();
}

} // namespace

// A body of {"state":1,"data":"True"} gives true; a state of 0, a missing key or any other data
// gives false.
bool tenderVersionAnswer(int httpStatus, const QByteArray& body)
{
    if (httpStatus != 200)
        return true;
    const QString decoded = ClientHelpers::decodeHtmlEntities(QString::fromUtf8(body));
    if (decoded.trimmed().isEmpty())
        return true;
    QJsonParseError err;
    const QJsonDocument json = QJsonDocument::fromJson(decoded.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !json.isObject())
        return false;
    const QJsonObject o = json.object();
    if (!o.contains(QLatin1String("state")) || lowerText(o.value(QLatin1String("state"))) != QLatin1String("1"))
        return false;
    if (!o.contains(QLatin1String("data")))
        return false;
    const QString data = lowerText(o.value(QLatin1String("data")));
    return data == QLatin1String("true");
}

QString tenderVersionServiceUrl()
{
    QString base = common::TOrlindeSettings().platformUrl();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return {};
    return base + QString::fromLatin1(kTenderVersionPath);
}

bool velHttp_zbwjbbh(const QString& Aurl, const QString& Abid, const QString& Axmid,
                     const QString& Abbh, const QString& Apslb, const HttpTimeouts& timeouts)
{
    if (Aurl.trimmed().isEmpty())
        return true;
    const QUrl url(Aurl.trimmed());
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        log4me::LogInfo(QStringLiteral("tender version check skipped: not an https address"));
        return true;
    }
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("xm_zbxm_id"), Axmid);
    form.addQueryItem(QStringLiteral("xm_xmfb_id"), Abid);
    form.addQueryItem(QStringLiteral("pslb"), Apslb);
    form.addQueryItem(QStringLiteral("bbh"), Abbh);
    const QByteArray body = form.query(QUrl::FullyEncoded).toUtf8();

    QNetworkRequest request(url);
    request.setRawHeader("Accept-Charset", "utf-8");
    // Once this header is set by hand, Qt no longer unpacks compressed bodies itself; the bytes
    // are read below as they arrive.
    request.setRawHeader("Accept-Encoding", "65001");
    request.setRawHeader("Accept-Language", "zh-CN");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/html"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Orlinde/") + QByteArrayLiteral(SUITE_VERSION));
    // Follows redirects but refuses one from https to http, so the scheme check above holds for
    // the whole exchange.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeouts.connectMs + timeouts.responseMs);

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(request, body);
    QEventLoop loop;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QTimer responseTimer;
    responseTimer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Splits the wait in two: the connect timer covers everything up to the request being sent,
    // and the response timer starts from there. By default that is 2000 ms, then 5000 ms.
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        connectTimer.stop();
        responseTimer.start(timeouts.responseMs);
    });
    auto onTimeout = [&] {
        // Set before abort(), which makes the reply emit finished and so ends the loop.
        timedOut = true;
        reply->abort();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, onTimeout);
    QObject::connect(&responseTimer, &QTimer::timeout, &loop, onTimeout);
    connectTimer.start(timeouts.connectMs);
    // A reply that is already finished would not emit finished again, and the loop would have
    // nothing to quit it. User input is held back during the wait so that a click cannot start a
    // second action inside this one.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    connectTimer.stop();
    responseTimer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray answer = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    // The flag is tested as well as the status, because a time-out can strike after the headers
    // came: the status would then be 200 with a cut-off body, which the answer rule would read as
    // outdated.
    if (timedOut || !status.isValid()) {
        log4me::LogInfo(QStringLiteral("tender version check: platform not reached (%1)").arg(int(error)));
        return true;
    }
    return tenderVersionAnswer(status.toInt(), answer);
}

} // namespace opensave
