// Two processes: the peer program holds the instance lock, the shared block
// and a message channel; this test process is the second program.
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/MessageChannel.h"
#include "platform/ProcessRunner.h"
#include "platform/SharedMemoryBlock.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <csignal>
#include <unistd.h>

namespace {
const QString kPeer = QStringLiteral(PLATFORM_PEER_EXE);

// ctest runs test cases in parallel: every name carries our pid.
QString uniqueName(const char* base)
{
    return QStringLiteral("%1-test-%2").arg(QLatin1String(base)).arg(::getpid());
}

bool waitFor(const std::function<bool()>& condition, int ms = suite::test::kPatienceMs)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// The link record of the bill tool: five little-endian 32-bit integers.
QByteArray linkRecord(qint32 valid, qint32 wnd, qint32 state, qint32 reserved, qint32 ack)
{
    QByteArray rec(20, '\0');
    const qint32 v[5] = {valid, wnd, state, reserved, ack};
    for (int i = 0; i < 5; ++i)
        qToLittleEndian<qint32>(v[i], rec.data() + 4 * i);
    return rec;
}

struct Peer {
    QString lock = uniqueName("velEPS");
    QString shm = uniqueName("velQuarvel_ShareMem_A");
    QString channel = uniqueName("velDefMessage_Quarvel");
    suite::test::ScratchDir scratch;
    QString ready = scratch.file(QStringLiteral("ready"));
    qint64 pid = 0;

    bool start(const QByteArray& bytes)
    {
        if (!platform::startDetached(kPeer, {QStringLiteral("hold"), lock, shm,
                                             QString::fromLatin1(bytes.toHex()), channel, ready},
                                     {}, &pid))
            return false;
        return waitFor([this] { return QFile::exists(ready); });
    }
    QByteArray received() const { return suite::test::readFile(ready + QStringLiteral(".msg")); }
    ~Peer()
    {
        if (pid > 0 && platform::processAlive(pid))
            platform::terminateStarted(pid, 500);
    }
};
} // namespace

TEST(CrossProcess, SecondProcessSeesLockMemoryAndMessages)
{
    Peer peer;
    const QByteArray record = linkRecord(1, 4242, 1, 0, 0);
    ASSERT_TRUE(peer.start(record));

    // The lock is held: by this process and by a third one.
    platform::InstanceLock lock(peer.lock);
    EXPECT_FALSE(lock.tryLock());
    EXPECT_TRUE(QFile::exists(platform::InstanceLock::lockFilePath(peer.lock)));
    EXPECT_EQ(platform::runAndWait(kPeer, {QStringLiteral("trylock"), peer.lock}).exitCode, 3);

    // Same bytes in both processes, both ways.
    QByteArray seen(20, '\0');
    ASSERT_TRUE(platform::readSharedMemory(peer.shm, seen.data(), 20));
    EXPECT_EQ(seen.toHex(), record.toHex());
    const QByteArray ack = linkRecord(1, 4242, 1, 0, 1);
    ASSERT_TRUE(platform::writeSharedMemory(peer.shm, ack.constData(), 20));
    const auto read = platform::runAndWait(kPeer, {QStringLiteral("shm-read"), peer.shm, QStringLiteral("20")});
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.out, ack.toHex());

    // This process to the peer's fixed channel.
    EXPECT_TRUE(platform::sendMessage(peer.channel, QStringLiteral("velDefMessage_Quarvel"), 0, 2));
    EXPECT_TRUE(waitFor([&] { return peer.received().contains("velDefMessage_Quarvel 0 2"); }));

    // The peer to a channel of ours named by id, as a window handle travels
    // on a command line; our events run through the wait's pump.
    platform::MessageReceiver receiver;
    const qint64 id = receiver.listen();
    ASSERT_GT(id, 0);
    ASSERT_LE(id, 0x7FFFFFFF);
    QStringList got;
    QObject::connect(&receiver, &platform::MessageReceiver::messageReceived,
                     [&](const QString& m, qint64 w, qint64 l) {
                         got << QStringLiteral("%1 %2 %3").arg(m).arg(w).arg(l);
                     });
    platform::RunOptions opts;
    opts.timeoutMs = suite::test::kPatienceMs;
    opts.pump = [] { QCoreApplication::processEvents(); };
    const auto sent = platform::runAndWait(
        kPeer, {QStringLiteral("send"), QString::number(id), QStringLiteral("velDefMessage_Quarvel"),
                QStringLiteral("-5"), QStringLiteral("9000000000")}, opts);
    EXPECT_EQ(sent.exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return !got.isEmpty(); }, suite::test::kPatienceMs));
    EXPECT_EQ(got, QStringList{QStringLiteral("velDefMessage_Quarvel -5 9000000000")});

    // The peer ends in order; the lock is free again.
    EXPECT_TRUE(platform::sendMessage(peer.channel, QStringLiteral("quit"), 0, 0));
    EXPECT_TRUE(waitFor([&] { return !platform::processAlive(peer.pid); }));
    EXPECT_TRUE(lock.tryLock());
}

TEST(CrossProcess, KilledHolderLeavesNothingStale)
{
    Peer peer;
    ASSERT_TRUE(peer.start(linkRecord(1, 77, 2, 0, 1)));
    ASSERT_EQ(::kill(static_cast<pid_t>(peer.pid), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return !platform::processAlive(peer.pid); }));

    platform::InstanceLock lock(peer.lock);
    EXPECT_TRUE(lock.tryLock());

    // A block left by a crashed program starts afresh, as a new mapping would.
    platform::SharedMemoryBlock block(peer.shm);
    ASSERT_TRUE(block.create(20));
    QByteArray now(20, '\x55');
    ASSERT_TRUE(block.read(now.data(), 20));
    EXPECT_EQ(now, QByteArray(20, '\0'));

    // The dead receiver's socket does not keep its name taken.
    platform::MessageReceiver receiver;
    EXPECT_TRUE(receiver.listen(peer.channel));
    EXPECT_FALSE(platform::sendMessage(uniqueName("nobody-listens"), QStringLiteral("x"), 0, 0, 300));
}

TEST(CrossProcess, ChildOfTheHolderDoesNotKeepTheLock)
{
    // The main program starts the updater and ends; the lock must go with it.
    const QString name = uniqueName("velEPS-spawn");
    const auto r = platform::runAndWait(kPeer, {QStringLiteral("lock-spawn"), name});
    ASSERT_EQ(r.exitCode, 0);
    const qint64 child = r.out.toLongLong();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(platform::processAlive(child));
    platform::InstanceLock lock(name);
    EXPECT_TRUE(lock.tryLock());
    if (platform::processAlive(child))
        ::kill(static_cast<pid_t>(child), SIGKILL);
}

TEST(CrossProcess, AnyChannelNameCarriesMessages)
{
    for (const QString& name : {uniqueName("short"),
                                uniqueName("清单投标客户端消息通道") + QString(120, QLatin1Char('n'))}) {
        platform::MessageReceiver receiver;
        ASSERT_TRUE(receiver.listen(name)) << name.size();
        QStringList got;
        QObject::connect(&receiver, &platform::MessageReceiver::messageReceived,
                         [&](const QString& m, qint64 w, qint64 l) {
                             got << QStringLiteral("%1 %2 %3").arg(m).arg(w).arg(l);
                         });
        // A second receiver cannot take a live name.
        platform::MessageReceiver rival;
        EXPECT_FALSE(rival.listen(name));

        platform::RunOptions opts;
        opts.timeoutMs = suite::test::kPatienceMs;
        opts.pump = [] { QCoreApplication::processEvents(); };
        const auto r = platform::runAndWait(kPeer, {QStringLiteral("send"), name, QStringLiteral("消息"),
                                                    QStringLiteral("1"), QStringLiteral("2")}, opts);
        EXPECT_EQ(r.exitCode, 0) << name.size();
        // Within the process the message is delivered at once.
        EXPECT_TRUE(platform::sendMessage(name, QStringLiteral("local"), 3, 4));
        EXPECT_TRUE(waitFor([&] { return got.size() == 2; }, suite::test::kPatienceMs));
        EXPECT_EQ(got, (QStringList{QStringLiteral("消息 1 2"), QStringLiteral("local 3 4")}));
    }
}

TEST(InstanceLock, OneHolderPerNameAndNamesStayInTheRuntimeFolder)
{
    const QString name = uniqueName("velZT_KZJ");
    platform::InstanceLock a(name), b(name);
    ASSERT_TRUE(a.tryLock());
    EXPECT_TRUE(a.tryLock());            // holding already
    EXPECT_FALSE(b.tryLock());
    a.unlock();
    EXPECT_FALSE(a.isLocked());
    EXPECT_TRUE(b.tryLock());

    for (const char* hostile : {"../../etc/passwd", "a/b", "..", "", "锁 name"}) {
        const QString path = platform::InstanceLock::lockFilePath(QString::fromUtf8(hostile));
        const QString dir = platform::runtimeDir();
        ASSERT_TRUE(path.startsWith(dir)) << hostile;
        const QString file = path.mid(dir.size());
        EXPECT_FALSE(file.contains(QLatin1Char('/'))) << hostile;
        EXPECT_FALSE(file.startsWith(QLatin1Char('.'))) << hostile;
    }
}

TEST(SharedMemoryBlock, RangesAndMissingBlocks)
{
    const QString name = uniqueName("block");
    char buf[8] = {};
    EXPECT_FALSE(platform::readSharedMemory(name, buf, 4));
    EXPECT_FALSE(platform::writeSharedMemory(name, buf, 4));

    platform::SharedMemoryBlock block(name);
    EXPECT_FALSE(block.attach());
    ASSERT_TRUE(block.create(20));
    EXPECT_EQ(block.size(), 20);
    struct Case { int count, offset; bool ok; };
    for (const Case c : {Case{4, 16, true}, Case{4, 17, false}, Case{0, 20, true},
                         Case{-1, 0, false}, Case{4, -4, false}, Case{8, 0, true}}) {
        EXPECT_EQ(block.write(buf, c.count, c.offset), c.ok) << c.count << "@" << c.offset;
        EXPECT_EQ(block.read(buf, c.count, c.offset), c.ok) << c.count << "@" << c.offset;
    }
    // A second object of the same name gets the existing block.
    platform::SharedMemoryBlock again(name);
    ASSERT_TRUE(again.create(20));
    const char hello[] = "hello";
    ASSERT_TRUE(block.write(hello, 5, 3));
    char back[6] = {};
    ASSERT_TRUE(again.read(back, 5, 3));
    EXPECT_STREQ(back, "hello");
}
