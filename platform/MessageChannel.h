#pragma once
// Named message channel between processes, standing in for a registered
// window message sent to another program's window. Messages carry the
// message name and two integers (wParam, lParam). The channel is a local
// socket that only the same user can reach. Where a window handle travels on
// a command line, the integer is the receiver's channel id.

#include <QObject>
#include <QString>
#include <memory>

namespace platform {

class MessageReceiver : public QObject {
    Q_OBJECT
public:
    explicit MessageReceiver(QObject* parent = nullptr);
    ~MessageReceiver() override;

    // Listens on a new channel with a fresh id; returns the id (0 on failure).
    qint64 listen();
    // Listens on a fixed channel name (for well-known receivers).
    bool listen(const QString& channelName);
    void close();
    QString channelName() const;
    qint64 channelId() const;

    static QString channelNameForId(qint64 id);

Q_SIGNALS:
    void messageReceived(const QString& message, qint64 wParam, qint64 lParam);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Delivers one message; true when the receiver took it. Blocks at most
// timeoutMs. The receiver answers as soon as it holds the message and runs
// its handlers after; a receiver in this thread is called directly.
bool sendMessage(const QString& channelName, const QString& message,
                 qint64 wParam, qint64 lParam, int timeoutMs = 2000);
bool sendMessage(qint64 channelId, const QString& message,
                 qint64 wParam, qint64 lParam, int timeoutMs = 2000);

} // namespace platform
