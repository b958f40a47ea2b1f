/*
 * Computes MD5 in two ways: from chunks passed through a bounded queue, and from a growing file
 * read back behind its writer. In Md5Thread, callers queue chunks and end marks, run() digests
 * them in order, and used buffers can go back to the callers. In Md5Follower, the writer only
 * reports a byte count, and a Reader catches up with it, either on a second thread or inside the
 * writer's calls. State shared between threads sits behind one mutex per object, with one
 * condition variable for all wake-ups. Digest failures are kept as text and thrown from results()
 * or result().
 */
#include "common/DigestThread.h"

#include <QThread>

#include <openssl/evp.h>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace common {

namespace {

struct DigestCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using DigestCtx = std::unique_ptr<EVP_MD_CTX, DigestCtxFree>;

DigestCtx newMd5()
{
    DigestCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 initialisation failed");
    return ctx;
}

void digestUpdate(EVP_MD_CTX* ctx, const void* data, qint64 n)
{
    if (ctx && n > 0 && EVP_DigestUpdate(ctx, data, static_cast<size_t>(n)) != 1)
        throw std::runtime_error("MD5 failed");
}

QString digestHex(EVP_MD_CTX* ctx)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, md, &len) != 1)
        throw std::runtime_error("MD5 failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(len)).toHex())
        .toUpper();
}

} // namespace

Chunk newChunk(qint64 n)
{
    return Chunk(new char[static_cast<size_t>(n)]);
}

// At least one slot is forced: with a limit of 0, the test in push() could never hold and feed()
// would block for good.
Md5Thread::Md5Thread(size_t maxQueued) : m_maxQueued(std::max<size_t>(maxQueued, 1)), m_thread([this] { run(); }) {}

// Stopping drops no queued work: run() returns only once the queue is empty, so join() waits until
// the rest is digested.
Md5Thread::~Md5Thread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// The chunk is shared, not copied, so its bytes must stay unchanged until digested. A negative n
// would be taken for the end mark that cut() queues.
void Md5Thread::feed(Chunk chunk, qint64 n, qint64 capacity)
{
    push({std::move(chunk), n, capacity});
}

void Md5Thread::cut()
{
    push({Chunk(), -1});
}

Chunk Md5Thread::spare(qint64 n)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (!m_spare.empty()) {
            Item item = std::move(m_spare.back());
            m_spare.pop_back();
            // A buffer that is too small is released here, not put back, so asking for a larger
            // size thins out the spares.
            if (item.capacity >= n)
                return std::move(item.chunk);
        }
    }
    return newChunk(n);
}

QStringList Md5Thread::results()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue is not enough, because run() removes an item before digesting it; m_busy
    // covers that gap. Bytes fed after the last cut() yield no entry, and the list is not cleared
    // between calls.
    m_wake.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    if (!m_error.isEmpty())
        throw std::runtime_error(m_error.toStdString());
    return m_results;
}

void Md5Thread::push(Item item)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_queue.size() < m_maxQueued; });
    m_queue.push_back(std::move(item));
    // Feeders, run() and results() wait on the same variable for different conditions, so waking
    // just one could pick the wrong waiter.
    m_wake.notify_all();
}

void Md5Thread::run()
{
    DigestCtx ctx;
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            item = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            m_wake.notify_all();
        }
        QString done;
        QString error;
        // Hashing runs without the lock, so feeders can go on queueing. An exception leaving the
        // thread would end the program, hence the text.
        try {
            // A context is made for the first item after a cut, so two cuts in a row give the MD5
            // of empty input for the second.
            if (!ctx)
                ctx = newMd5();
            if (item.n < 0) {
                done = digestHex(ctx.get());
                ctx.reset();
            } else {
                digestUpdate(ctx.get(), item.chunk.get(), item.n);
            }
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only chunks fed with a capacity are kept; with the default limit of 8, at most ten are
        // held.
        if (item.capacity > 0 && m_spare.size() < m_maxQueued + 2)
            m_spare.push_back(std::move(item));
        if (!done.isEmpty())
            m_results << done;
        if (!error.isEmpty() && m_error.isEmpty())
            m_error = error;
        m_busy = false;
        m_wake.notify_all();
    }
}

// The reading back and the digest, on the follower's thread or in the
// writer's own calls.
struct Md5Follower::Reader {
    static constexpr qint64 kRead = qint64(256) << 10;

    Reader()
    {
        try {
            ctx = newMd5();
            buffer = std::make_unique_for_overwrite<char[]>(size_t(kRead));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }

    void readUpTo(int fd, qint64 until)
    {
        while (error.isEmpty() && at < until) {
            // pread leaves the descriptor's own offset alone, so the writer's position does not
            // move. Short reads simply loop: from 0 to 600000, full reads take 262144, 262144 and
            // 75712 bytes. End of file before `until` counts as an error.
            const ssize_t n = ::pread(fd, buffer.get(), size_t(std::min(kRead, until - at)), off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = QStringLiteral("cannot read the file back for its digest");
                break;
            }
            try {
                digestUpdate(ctx.get(), buffer.get(), n);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            at += n;
        }
    }

    // The digest, or "" with the error set.
    QString finish()
    {
        if (!error.isEmpty())
            return {};
        try {
            return digestHex(ctx.get());
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        return {};
    }

    qint64 at = 0;
    QString error;
    DigestCtx ctx;
    std::unique_ptr<char[]> buffer;
};

Md5Follower::Md5Follower(int fd) : m_fd(fd)
{
    // With one core to run on, a thread of its own would only take turns
    // with the writer: the digest follows in the writer's calls instead.
    if (QThread::idealThreadCount() < 2)
        m_inline = std::make_unique<Reader>();
    else
        m_thread = std::thread([this] { run(); });
}

Md5Follower::~Md5Follower()
{
    // Without an earlier result(), the thread still reads up to the last reported total here, so
    // the descriptor must remain open until the join.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Md5Follower::written(qint64 total)
{
    if (m_inline) {
        m_written = total;
        // Smaller gains are left to gather, and result() reads whatever remains.
        if (total - m_inline->at >= Reader::kRead)
            m_inline->readUpTo(m_fd, total);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_written = total;
    }
    m_wake.notify_all();
}

QString Md5Follower::result()
{
    if (m_inline) {
        m_inline->readUpTo(m_fd, m_written);
        const QString done = m_inline->finish();
        if (!m_inline->error.isEmpty())
            throw std::runtime_error(m_inline->error.toStdString());
        return done;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done = true;
    m_wake.notify_all();
    m_wake.wait(lock, [this] { return m_finished; });
    if (!m_error.isEmpty())
        throw std::runtime_error(m_error.toStdString());
    return m_result;
}

void Md5Follower::run()
{
    Reader reader;
    for (;;) {
        qint64 until;
        bool last;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // A whole buffer's worth, or the rest once the writer is done.
            m_wake.wait(lock, [&] { return m_done || m_written - reader.at >= Reader::kRead; });
            // Both values are taken under one lock, so when `last` is true, `until` is the final
            // total. All reported bytes are read, not just one buffer: at 300000 written, the
            // first pass takes 262144 and then 37856.
            until = m_written;
            last = m_done;
        }
        reader.readUpTo(m_fd, until);
        if (last)
            break;
    }
    const QString done = reader.finish();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = done;
    m_error = reader.error;
    m_finished = true;
    m_wake.notify_all();
}

} // namespace common
