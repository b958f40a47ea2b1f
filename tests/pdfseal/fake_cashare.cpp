// fake-cashare: a stand-in for the local CA-sharing component, for the
// tests and for trying the cloud seal by hand. It listens for the request
// on a loopback WebSocket, seals the input into the output through the seal
// engine with a test token, and posts the callback to the address the
// request names, as given.
//
//   fake-cashare --port N [--token DIR --pin PIN] [--record FILE]
//                [--mode sealed|wrong-path|zero-count|no-file|no-callback]
//                [--delay MS]
//
// Prints "ready" once it listens, "request" when one came, then
// "callback <status> <answer>" after each callback; runs until ended.
#include "platform/seal/SealEngine.h"
#include "platform/seal/SoftwareToken.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstdio>

namespace {

// Command-line values fill one Options object, which the socket handlers then read by reference
// for as long as main runs its event loop. Each text message goes through the same path: record,
// parse, seal, then a timer that posts the callback. Sealing runs inside the message handler, so
// the output is finished or has failed before the callback timer starts. Progress is reported as
// stdout lines that another process can wait on.
struct Options {
    quint16 port = 0;
    QString token, pin, record, mode = QStringLiteral("sealed");
    int delayMs = 0;
};

// Flushes each line because stdout to a pipe is block-buffered, and a parent waiting for "ready"
// would otherwise see nothing.
void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Opens the token afresh on each call. The chain of open, place and save stops at the first
// failure, so a document that did not open is never saved. The rectangle is x, y, width, height,
// so it spans 72 to 192 on both axes.
bool sealInto(const Options& o, const QString& in, const QString& out)
{
    platform::SoftwareToken token;
    QString error;
    if (token.openWithPin(o.token, true, o.pin.toUtf8(), &error) != platform::SoftwareToken::Status::Ok) {
        say("seal failed: " + error.toUtf8());
        return false;
    }
    platform::SealEngine engine;
    if (!engine.open(in, &error) || !engine.placeSeal(0, QRectF(72, 72, 120, 120)) || !engine.save(out, token, &error)) {
        say("seal failed: " + error.toUtf8());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Options o;
    // Takes options in pairs. An odd argument stays in the list and leads to the usage text:
    // "--port 9000 --pin" leaves "--pin" and exits with 2.
    while (args.size() >= 2) {
        const QString opt = args.takeFirst();
        const QString value = args.takeFirst();
        if (opt == QLatin1String("--port"))
            o.port = static_cast<quint16>(value.toUInt());
        else if (opt == QLatin1String("--token"))
            o.token = value;
        else if (opt == QLatin1String("--pin"))
            o.pin = value;
        else if (opt == QLatin1String("--record"))
            o.record = value;
        else if (opt == QLatin1String("--mode"))
            o.mode = value;
        else if (opt == QLatin1String("--delay"))
            o.delayMs = value.toInt();
    }
    // Port 0 covers both a missing --port and a value that is not a number, since toUInt then
    // gives 0.
    if (!args.isEmpty() || o.port == 0) {
        std::fputs("usage: fake-cashare --port N [--token DIR --pin PIN] [--record FILE] [--mode MODE] [--delay MS]\n",
                   stderr);
        return 2;
    }

    QWebSocketServer server(QStringLiteral("fake-cashare"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, o.port)) {
        say("listen failed: " + server.errorString().toUtf8());
        return 1;
    }
    QNetworkAccessManager http;
    // Keeps an application-wide proxy from taking the callback.
    http.setProxy(QNetworkProxy::NoProxy);
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        QWebSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [&, socket](const QString& text) {
            say("request");
            // Truncation leaves only the latest request in the file, and the block closes it
            // before sealing starts.
            if (!o.record.isEmpty()) {
                QFile f(o.record);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    f.write(text.toUtf8());
            }
            const QJsonObject key = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("keyParameter")).toObject();
            const QJsonObject doc = key.value(QStringLiteral("document")).toArray().first().toObject();
            const QString in = doc.value(QStringLiteral("awaitingSignatureFilePath")).toString();
            // Folder "/tmp/out", name "a" and type "pdf" give "/tmp/out/a.pdf".
            const QString out = doc.value(QStringLiteral("signatureFileSavePath")).toString() + QLatin1Char('/')
                + doc.value(QStringLiteral("signatureFileName")).toString() + QLatin1Char('.')
                + doc.value(QStringLiteral("awaitingSignatureFileType")).toString();
            QUrl callback(key.value(QStringLiteral("tradingSystemConfig")).toObject().value(QStringLiteral("callbackRequestUrl")).toString());
            // Without a token nothing is sealed, yet the callback still goes out as the mode says.
            if (o.mode != QLatin1String("no-file") && !o.token.isEmpty())
                sealInto(o, in, out);
            if (o.mode == QLatin1String("no-callback"))
                return;
            // Only the path changes; host, port and query stay as the request gave them.
            if (o.mode == QLatin1String("wrong-path"))
                callback.setPath(QStringLiteral("/CAShare/Other"));
            // The first element's count is not a number and is skipped.
            const QByteArray body = o.mode == QLatin1String("zero-count")
                ? QByteArray("{\"document\":[{\"fileTotalSealCount\":0}]}")
                : QByteArray("\xEF\xBB\xBF{\"document\":[{\"fileTotalSealCount\":\"x\"},{\"fileTotalSealCount\":2}]}");
            // Copies the address and body, as the handler has returned when the timer fires. With
            // http as context, the post still happens if the socket has closed by then.
            QTimer::singleShot(o.delayMs, &http, [&http, callback, body] {
                QNetworkRequest request(callback);
                request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
                QNetworkReply* reply = http.post(request, body);
                QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
                    // Without an HTTP response the attribute is unset and the status prints as 0.
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    say("callback " + QByteArray::number(status) + ' ' + reply->readAll());
                    reply->deleteLater();
                });
            });
        });
    });
    say("ready");
    return app.exec();
}
