#pragma once
// A small HTTPS server for the tests of platform clients: 127.0.0.1, a
// certificate made by openssl for the test, fixed answers per path, and a
// record of the requests it saw.

#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>

class HttpsTestServer : public QTcpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool withLength = true;   // false: no Content-Length, the body ends with the connection
        int delayMs = 0;          // the answer waits this long
        QByteArray contentType = "text/xml; charset=utf-8";
    };
    QSslCertificate certificate;
    QSslKey key;
    QMap<QByteArray, Answer> answers;   // by path
    // Answers taken in turn for a path before `answers` serves it.
    QMap<QByteArray, QList<Answer>> sequences;
    QStringList requests;               // "METHOD path"
    QList<qint64> requestTimes;         // ms since the server was made, per request
    QList<QMap<QByteArray, QByteArray>> requestHeaders;
    QList<QByteArray> requestBodies;

    // A certificate for 127.0.0.1 made by openssl into dir (cert.pem,
    // key.pem); false when openssl failed.
    static bool makeCertificate(const QString& dir)
    {
        const auto r = suite::test::runTool(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), dir + QStringLiteral("/key.pem"), QStringLiteral("-out"),
             dir + QStringLiteral("/cert.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        return r.exitCode == 0;
    }
    // Takes the certificate made by makeCertificate(dir).
    bool loadCertificate(const QString& dir)
    {
        certificate = QSslCertificate::fromData(suite::test::readFile(dir + QStringLiteral("/cert.pem")), QSsl::Pem).value(0);
        key = QSslKey(suite::test::readFile(dir + QStringLiteral("/key.pem")), QSsl::Ec);
        return !certificate.isNull() && !key.isNull();
    }
    // A new certificate of its own; false when openssl is missing or fails.
    bool makeCertificate()
    {
        QTemporaryDir dir;
        return makeCertificate(dir.path()) && loadCertificate(dir.path());
    }
    // Takes the certificate made by makeCertificate(dir) and listens on 127.0.0.1.
    bool startWith(const QString& dir)
    {
        return loadCertificate(dir) && listen(QHostAddress::LocalHost);
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->abort(); });
        socket->startServerEncryption();
    }

private:
    void serve(QSslSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        QMap<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        const QList<QByteArray> request = lines[0].trimmed().split(' ');
        const QByteArray method = request.value(0);
        const QByteArray path = request.value(1);
        requests << QString::fromLatin1(method + ' ' + path);
        requestTimes << m_clock.elapsed();
        requestHeaders << headers;
        requestBodies << buffer.mid(end + 4, length);
        m_buffers.remove(socket);
        // An answer set for the bare path also serves it with a query.
        const QByteArray bare = path.left(path.indexOf('?'));
        Answer a = answers.value(path, answers.value(bare, Answer{404, "not here"}));
        for (const QByteArray& key : {path, bare})
            if (!sequences.value(key).isEmpty()) {
                a = sequences[key].takeFirst();
                break;
            }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: " + a.contentType + "\r\n";
        if (a.withLength)
            response += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        response += "Connection: close\r\n\r\n";
        if (method != "HEAD")
            response += a.body;
        QPointer<QSslSocket> peer(socket);
        auto send = [peer, response] {
            if (!peer)
                return;
            peer->write(response);
            peer->disconnectFromHost();
        };
        if (a.delayMs > 0)
            QTimer::singleShot(a.delayMs, this, send);
        else
            send();
    }

    QHash<QSslSocket*, QByteArray> m_buffers;
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};
