// A stand-in for the bid composer's side of the link, for the tests: it
// creates the shared block as the composer does at its start, listens on a
// channel of its own and prints its id, answers the link message by
// acknowledging at once ("ack"), after a while ("late") or never ("never"),
// and prints the record when asked ("read" on stdin); "quit" ends it.

#include "common/QuarvelLink.h"
#include "common/velCommon.h"
#include "platform/MessageChannel.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
void say(const QByteArray& line)
{
    std::fputs((line + "\n").constData(), stdout);
    std::fflush(stdout);
}

QByteArray recordHex()
{
    QByteArray bytes(QuarvelLink::kShareMemSize, '\0');
    if (!velCommon::ReadShareMem(QString::fromLatin1(QuarvelLink::kShareMemName), bytes.data(), bytes.size()))
        return "none";
    return bytes.toHex();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = app.arguments().value(1, QStringLiteral("ack"));
    velCommon::ShareMemHandle block = velCommon::CreateShareMem(
        QString::fromLatin1(QuarvelLink::kShareMemName), QuarvelLink::kShareMemSize);
    platform::MessageReceiver receiver;
    const qint64 id = receiver.listen();
    if (!block || id == 0) {
        say("failed");
        return 1;
    }
    QObject::connect(&receiver, &platform::MessageReceiver::messageReceived,
                     [&](const QString& message, qint64 w, qint64 l) {
                         say("message " + message.toLatin1() + ' ' + QByteArray::number(w) + ' '
                             + QByteArray::number(l) + " record " + recordHex());
                         if (message != QLatin1String(QuarvelLink::kMessageName))
                             return;
                         if (mode == QLatin1String("ack"))
                             say(QuarvelLink::AcknowledgeQuarvelMessage() ? "acked" : "ack failed");
                         else if (mode == QLatin1String("late"))
                             QTimer::singleShot(300, [] {
                                 say(QuarvelLink::AcknowledgeQuarvelMessage() ? "acked" : "ack failed");
                             });
                     });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        const QList<QByteArray> lines = QByteArray(buffer, int(n)).split('\n');
        for (const QByteArray& line : lines) {
            if (line.trimmed() == "read")
                say("record " + recordHex());
            else if (line.trimmed() == "quit")
                app.quit();
        }
    });
    say("channel " + QByteArray::number(id));
    const int rc = app.exec();
    velCommon::FreeShareMem(block);
    return rc;
}
