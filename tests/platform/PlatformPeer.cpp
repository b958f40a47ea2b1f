// The other process of the cross-process platform tests.
//
//   peer hold <lock> <shm> <hex bytes> <channel> <ready file>
//       takes the lock (exit 3 when busy), creates the block with the bytes,
//       listens on the channel, then writes the ready file; every message
//       received is appended to <ready file>.msg as "name wParam lParam";
//       the message "quit" ends it. Gives up after 30 s.
//   peer trylock <lock>             exit 0 when taken, 3 when busy
//   peer lock-spawn <lock>          takes the lock, starts "peer sleep 5000"
//                                   detached, prints its pid and dies
//                                   without unlocking
//   peer send <channel|id> <message> <wParam> <lParam>   exit 0 when taken, 4 not
//   peer shm-read <shm> <count>     prints the bytes in hex, exit 5 when none
//   peer args <arg>...              prints each argument on its own line
//   peer exit <code>                exits with the code
//   peer sleep <ms>                 sleeps
//   peer cat                        copies stdin to stdout
#include "platform/InstanceLock.h"
#include "platform/MessageChannel.h"
#include "platform/ProcessRunner.h"
#include "platform/SharedMemoryBlock.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <iostream>

namespace {
int hold(const QStringList& a)
{
    if (a.size() < 5)
        return 2;
    platform::InstanceLock lock(a[0]);
    if (!lock.tryLock())
        return 3;
    const QByteArray bytes = QByteArray::fromHex(a[2].toLatin1());
    platform::SharedMemoryBlock block(a[1]);
    if (!block.create(static_cast<int>(bytes.size())) || !block.write(bytes.constData(), static_cast<int>(bytes.size())))
        return 6;
    platform::MessageReceiver receiver;
    if (!receiver.listen(a[3]))
        return 7;
    const QString ready = a[4];
    QObject::connect(&receiver, &platform::MessageReceiver::messageReceived,
                     [ready](const QString& msg, qint64 w, qint64 l) {
                         QFile f(ready + QStringLiteral(".msg"));
                         if (f.open(QIODevice::Append))
                             f.write(QStringLiteral("%1 %2 %3\n").arg(msg).arg(w).arg(l).toUtf8());
                         f.close();
                         if (msg == QLatin1String("quit"))
                             QCoreApplication::quit();
                     });
    QFile r(ready);
    if (!r.open(QIODevice::WriteOnly))
        return 8;
    r.write("ready");
    r.close();
    QTimer::singleShot(30000, [] { QCoreApplication::exit(9); });
    return QCoreApplication::exec();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString cmd = args.takeFirst();
    if (cmd == QLatin1String("hold"))
        return hold(args);
    if (cmd == QLatin1String("trylock") && args.size() == 1) {
        platform::InstanceLock lock(args[0]);
        return lock.tryLock() ? 0 : 3;
    }
    if (cmd == QLatin1String("lock-spawn") && args.size() == 1) {
        platform::InstanceLock lock(args[0]);
        if (!lock.tryLock())
            return 3;
        qint64 pid = 0;
        if (!platform::startDetached(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("sleep"), QStringLiteral("5000")}, {}, &pid))
            return 4;
        std::cout << pid << std::flush;
        ::_exit(0);             // as a crash would: no unlock
    }
    if (cmd == QLatin1String("send") && args.size() == 4) {
        bool isId = false;
        const qint64 id = args[0].toLongLong(&isId);
        const bool ok = isId ? platform::sendMessage(id, args[1], args[2].toLongLong(), args[3].toLongLong())
                             : platform::sendMessage(args[0], args[1], args[2].toLongLong(), args[3].toLongLong());
        return ok ? 0 : 4;
    }
    if (cmd == QLatin1String("shm-read") && args.size() == 2) {
        QByteArray buf(args[1].toInt(), '\0');
        if (!platform::readSharedMemory(args[0], buf.data(), static_cast<int>(buf.size())))
            return 5;
        std::cout << buf.toHex().constData() << std::flush;
        return 0;
    }
    if (cmd == QLatin1String("args")) {
        for (const QString& a : std::as_const(args))
            std::cout << a.toStdString() << '\n';
        return 0;
    }
    if (cmd == QLatin1String("exit") && args.size() == 1)
        return args[0].toInt();
    if (cmd == QLatin1String("sleep") && args.size() == 1) {
        QThread::msleep(args[0].toULong());
        return 0;
    }
    if (cmd == QLatin1String("cat")) {
        QFile in, out;
        in.open(stdin, QIODevice::ReadOnly);
        out.open(stdout, QIODevice::WriteOnly);
        out.write(in.readAll());
        return 0;
    }
    return 2;
}
