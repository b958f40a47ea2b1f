#include "common/DigestThread.h"

#include <openssl/evp.h>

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

Md5Thread::Md5Thread(size_t maxQueued) : m_maxQueued(std::max<size_t>(maxQueued, 1)), m_thread([this] { run(); }) {}

Md5Thread::~Md5Thread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Md5Thread::feed(Chunk chunk, qint64 n, qint64 capacity)
{
    push({std::move(chunk), n, capacity});
}

void Md5Thread::feedCopy(const char* data, qint64 n)
{
    // In chunks of one size, so that the spare ones always fit.
    constexpr qint64 kCopy = qint64(256) << 10;
    for (qint64 at = 0; at < n; at += kCopy) {
        const qint64 part = std::min(kCopy, n - at);
        Chunk chunk = spare(kCopy);
        std::memcpy(chunk.get(), data + at, static_cast<size_t>(part));
        push({std::move(chunk), part, kCopy});
    }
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
            if (item.capacity >= n)
                return std::move(item.chunk);
        }
    }
    return newChunk(n);
}

QStringList Md5Thread::results()
{
    std::unique_lock<std::mutex> lock(m_mutex);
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
        try {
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

} // namespace common
