/*
 * Carries one message per connection over a local socket named after the channel. The sender
 * writes a length-prefixed frame and waits for one acknowledging byte; the receiver gathers bytes
 * until the frame is whole, checks it, acknowledges it and emits messageReceived. A mutex-guarded
 * table of this process's receivers lets a sender in the receiver's own thread skip the socket.
 * Listening enters a receiver in that table, closing takes it out. Delivery by socket needs a
 * running event loop in the receiver's thread.
 */
#include "platform/MessageChannel.h"

#include "platform/Paths.h"
#include "platform/SafeName.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
// Frame: 4-byte big-endian payload length, then the payload written by
// QDataStream: magic, message name, wParam, lParam. The receiver answers one
// byte once it has taken the message.
constexpr quint32 kMagic = 0x56454C4D;     // "VELM"
constexpr int kMaxPayload = 64 * 1024;
constexpr char kAck = 'A';
constexpr int kIdleMs = 5000;               // a silent peer is dropped

QString socketPath(const QString& channelName)
{
    // A socket path holds at most 107 bytes.
    return runtimeDir() + QStringLiteral("chan-") + detail::safeFileName(channelName, 48);
}

// The length counts the payload without its own 4 bytes. For "ab" the payload is 4 (magic) + 4
// (string length) + 4 (two UTF-16 units) + 16 (two integers) = 28 bytes, so the frame is 32.
QByteArray encodeFrame(const QString& message, qint64 wParam, qint64 lParam)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // Must match the version set in the reader, so that programs built with different Qt 6
    // releases agree on the encoding.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << message << wParam << lParam;
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), frame.data());
    return frame + payload;
}

// Whether the peer of a connected socket runs as this user.
bool peerIsSameUser(qintptr fd)
{
    // The kernel fills this in, not the peer; if it cannot be read, the peer is refused.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

// Receivers of this process by channel name, so a message to our own
// channel is delivered directly instead of waiting on ourselves.
QMutex& localMutex()
{
    static QMutex m;
    return m;
}
QHash<QString, QPointer<MessageReceiver>>& localReceivers()
{
    // Touch only with localMutex() held. The QPointer turns null should its receiver be destroyed.
    static QHash<QString, QPointer<MessageReceiver>> map;
    return map;
}
} // namespace

// A null server means not listening; channelId stays 0 for a receiver on a fixed name.
struct MessageReceiver::Impl {
    QLocalServer* server = nullptr;
    QString channelName;
    qint64 channelId = 0;
};

MessageReceiver::MessageReceiver(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
}

MessageReceiver::~MessageReceiver()
{
    close();
}

QString MessageReceiver::channelNameForId(qint64 id)
{
    return QStringLiteral("velwnd-%1").arg(id);
}

qint64 MessageReceiver::listen()
{
    close();
    // Ids travel where a window handle did (32-bit, positive).
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The upper bound is exclusive and 0 is never drawn, which keeps 0 free to mean failure.
        const qint64 id = QRandomGenerator::global()->bounded(1, 0x7FFFFFFF);
        const QString name = channelNameForId(id);
        if (QFile::exists(socketPath(name)))
            continue;
        if (listen(name)) {
            // Set after listen(name), which resets the id to 0.
            d->channelId = id;
            return id;
        }
    }
    return 0;
}

bool MessageReceiver::listen(const QString& channelName)
{
    // The old channel is given up first, so it is gone even when the new name is refused.
    close();
    if (channelName.isEmpty())
        return false;
    const QString path = socketPath(channelName);
    if (QFile::exists(path)) {
        // A live receiver keeps its name; a file left by a crashed one goes.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
        QLocalServer::removeServer(path);
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    d->server = server;
    d->channelName = channelName;
    d->channelId = 0;
    {
        // Entered only once the socket listens; an earlier entry of the same name is replaced.
        QMutexLocker lock(&localMutex());
        localReceivers().insert(channelName, this);
    }

    connect(server, &QLocalServer::newConnection, this, [this, server] {
        // One signal may stand for several connections, so the queue is drained.
        while (QLocalSocket* sock = server->nextPendingConnection()) {
            if (!peerIsSameUser(sock->socketDescriptor())) {
                sock->abort();
                sock->deleteLater();
                continue;
            }
            auto buffer = std::make_shared<QByteArray>();
            auto* idle = new QTimer(sock);
            idle->setSingleShot(true);
            // Started once and not restarted by arriving data: the peer has 5 s for the whole
            // exchange.
            idle->start(kIdleMs);
            connect(idle, &QTimer::timeout, sock, [sock] { sock->abort(); });
            connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
            auto onData = [this, sock, buffer] {
                buffer->append(sock->readAll());
                if (buffer->size() < 4)
                    return;
                const quint32 len = qFromBigEndian<quint32>(buffer->constData());
                // Checked before waiting for the rest, so a huge announced length is not buffered
                // up to.
                if (len > static_cast<quint32>(kMaxPayload)) {
                    sock->abort();
                    return;
                }
                // A 32-byte frame arriving as 20 and then 12 bytes returns here the first time and
                // is decoded the second.
                if (buffer->size() < 4 + static_cast<qsizetype>(len))
                    return;
                QDataStream in(buffer->mid(4, len));
                in.setVersion(QDataStream::Qt_6_0);
                quint32 magic = 0;
                QString message;
                qint64 wParam = 0, lParam = 0;
                in >> magic >> message >> wParam >> lParam;
                if (in.status() != QDataStream::Ok || magic != kMagic) {
                    sock->abort();
                    return;
                }
                // Emptied so that a further readyRead cannot deliver the same message twice.
                buffer->clear();
                // Acknowledged before the handlers run, so a slow handler does not use up the
                // sender's timeout.
                sock->write(&kAck, 1);
                sock->flush();
                sock->disconnectFromServer();
                Q_EMIT messageReceived(message, wParam, lParam);
            };
            connect(sock, &QLocalSocket::readyRead, this, onData);
            // Bytes that came before readyRead was connected would raise no signal of their own.
            if (sock->bytesAvailable() > 0)
                onData();
        }
    });
    return true;
}

void MessageReceiver::close()
{
    if (!d->server)
        return;
    {
        QMutexLocker lock(&localMutex());
        auto it = localReceivers().find(d->channelName);
        // The name may by now belong to another receiver, whose entry must stay.
        if (it != localReceivers().end() && it.value() == this)
            localReceivers().erase(it);
    }
    d->server->close();
    // Accepted sockets are children of the server and go with it.
    delete d->server;
    d->server = nullptr;
    d->channelName.clear();
    d->channelId = 0;
}

QString MessageReceiver::channelName() const
{
    return d->channelName;
}

qint64 MessageReceiver::channelId() const
{
    return d->channelId;
}

bool sendMessage(const QString& channelName, const QString& message,
                 qint64 wParam, qint64 lParam, int timeoutMs)
{
    if (channelName.isEmpty())
        return false;
    {
        // Copied out so the mutex is free during the emit; a handler that listens, closes or sends
        // would otherwise deadlock on it.
        QPointer<MessageReceiver> local;
        {
            QMutexLocker lock(&localMutex());
            local = localReceivers().value(channelName);
        }
        if (local && local->thread() == QThread::currentThread()) {
            Q_EMIT local->messageReceived(message, wParam, lParam);
            return true;
        }
    }

    // A negative timeout waits forever: remainingTime() is then -1, which the socket waits take as
    // no limit.
    const QDeadlineTimer deadline(timeoutMs < 0 ? -1 : timeoutMs);
    QLocalSocket sock;
    sock.connectToServer(socketPath(channelName));
    if (!sock.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    sock.write(encodeFrame(message, wParam, lParam));
    while (sock.bytesToWrite() > 0) {
        if (!sock.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    // Written bytes have only reached the kernel; the ack shows that the receiver decoded them.
    // After a timeout here the message may still be delivered.
    while (sock.bytesAvailable() < 1) {
        if (!sock.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    char ack = 0;
    const bool ok = sock.read(&ack, 1) == 1 && ack == kAck;
    sock.abort();
    return ok;
}

bool sendMessage(qint64 channelId, const QString& message,
                 qint64 wParam, qint64 lParam, int timeoutMs)
{
    // Zero is what listen() returns on failure, so it never names a channel.
    if (channelId <= 0)
        return false;
    return sendMessage(MessageReceiver::channelNameForId(channelId), message, wParam, lParam,
                       timeoutMs);
}

} // namespace platform
