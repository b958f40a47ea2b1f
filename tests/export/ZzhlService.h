#pragma once
// A fake mutual-recognition service for the cloud certificate's QR dialog
// and route: the HTTPS test server on the loopback address with a
// certificate made by openssl, trusted in-process for the test's lifetime;
// the QR request and the scan-state poll at two paths.

#include "export/ShowEwmnrZzhl.h"

#include "tests/support/HttpsTestServer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace zzhltest {

inline const QByteArray kQrPath = "/zzhl/getJmQrcode";
inline const QByteArray kStatePath = "/zzhl/getJmQrzt";

// The certificate of every server of the test program, made once.
inline QString serverCertDir()
{
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir;
        HttpsTestServer::makeCertificate(d->path());
        return d;
    }();
    return dir->path();
}

// Waits measured in milliseconds; the dialog's rhythm kept in proportion.
inline encpack::TQrDialogTimings fastTimings()
{
    encpack::TQrDialogTimings t;
    t.passMs = 40;
    t.stepMs = 10;
    t.pollStartMs = 30;
    t.tickMs = 10;
    t.refreshSeconds = 5;
    t.pollPauseMs = 60;
    t.connectTimeoutMs = 3000;
    t.responseTimeoutMs = 400;
    return t;
}

// A small PNG as Base64.
inline QByteArray pngBase64()
{
    QImage image(21, 21, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int i = 0; i < 21; ++i)
        image.setPixel(i, i, 0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

inline QByteArray qrBody(const QString& qrId, bool withMarker = true, const QString& state = QStringLiteral("1"))
{
    const QString img = (withMarker ? QStringLiteral("data:image/png;base64,") : QString()) + QString::fromLatin1(pngBase64());
    return QJsonDocument(QJsonObject{{"state", state}, {"data", QJsonObject{{"qrId", qrId}, {"qrImg", img}}}})
        .toJson(QJsonDocument::Compact);
}

inline HttpsTestServer::Answer stateAnswer(const QString& state, const QJsonObject& data = {})
{
    HttpsTestServer::Answer a;
    a.body = QJsonDocument(QJsonObject{{"state", state}, {"data", data}}).toJson(QJsonDocument::Compact);
    a.contentType = "application/json; charset=utf-8";
    return a;
}

class ZzhlService {
public:
    ZzhlService()
    {
        m_saved = QSslConfiguration::defaultConfiguration();
        started = server.startWith(serverCertDir());
        QSslConfiguration trusted = m_saved;
        trusted.addCaCertificates(QList<QSslCertificate>{server.certificate});
        QSslConfiguration::setDefaultConfiguration(trusted);
        // Not final until a test says otherwise.
        server.answers.insert(kStatePath, stateAnswer(QStringLiteral("0")));
    }
    ~ZzhlService() { QSslConfiguration::setDefaultConfiguration(m_saved); }
    ZzhlService(const ZzhlService&) = delete;
    ZzhlService& operator=(const ZzhlService&) = delete;

    QString qrUrl() const { return server.url(QString::fromLatin1(kQrPath)); }
    QString stateUrl() const { return server.url(QString::fromLatin1(kStatePath)); }

    void answerQr(const QByteArray& body, int status = 200, int delayMs = 0,
                  const QByteArray& contentType = "application/json; charset=utf-8")
    {
        HttpsTestServer::Answer a;
        a.status = status;
        a.body = body;
        a.delayMs = delayMs;
        a.contentType = contentType;
        server.answers.insert(kQrPath, a);
    }
    void answerStates(const QList<HttpsTestServer::Answer>& sequence, const HttpsTestServer::Answer& last)
    {
        server.sequences.insert(kStatePath, sequence);
        server.answers.insert(kStatePath, last);
    }

    // The requests the server saw of a path, with their bodies and times.
    int count(const QByteArray& path) const
    {
        int n = 0;
        for (const QString& r : server.requests)
            n += r.endsWith(QString::fromLatin1(path)) ? 1 : 0;
        return n;
    }
    QList<qint64> times(const QByteArray& path) const
    {
        QList<qint64> t;
        for (int i = 0; i < server.requests.size(); ++i)
            if (server.requests[i].endsWith(QString::fromLatin1(path)))
                t << server.requestTimes[i];
        return t;
    }

    HttpsTestServer server;
    bool started = false;

private:
    QSslConfiguration m_saved;
};

} // namespace zzhltest
