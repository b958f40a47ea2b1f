#pragma once
// MD5 on a thread of its own, fed the chunks of a stream in order, so that
// a digest costs a writer or a cipher no time where a core is free.

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace common {

using Chunk = std::shared_ptr<char[]>;

// A chunk of n bytes, not zeroed: it is filled at once.
Chunk newChunk(qint64 n);

// cut() closes the current digest (32 upper-case hex digits) and starts the
// next; results() waits for everything fed and gives the digests closed.
class Md5Thread {
public:
    // At most maxQueued chunks wait (and as many again are kept spare), so
    // memory stays bounded.
    explicit Md5Thread(size_t maxQueued = 8);
    ~Md5Thread();
    Md5Thread(const Md5Thread&) = delete;
    Md5Thread& operator=(const Md5Thread&) = delete;

    // The first n bytes of chunk; `capacity`, when given, is the chunk's
    // size: it comes back through spare() once digested.
    void feed(Chunk chunk, qint64 n, qint64 capacity = 0);
    void cut();
    // A chunk of at least n bytes the digest is done with, so a stream can
    // go round a few buffers instead of touching fresh memory for each
    // chunk; a new one when none is free.
    Chunk spare(qint64 n);
    // Waits for everything fed; the digests closed by cut(), in order.
    // Raises what the digest raised.
    QStringList results();

private:
    struct Item {
        Chunk chunk;
        qint64 n = 0;
        qint64 capacity = 0;
    };
    void push(Item item);
    void run();

    const size_t m_maxQueued;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    std::vector<Item> m_spare;   // digested chunks given with their size
    QStringList m_results;
    QString m_error;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;   // last: starts once the rest is set up
};

// The MD5 of a file as it is written, read back from the file (the system's
// cache) a little behind the writer on a thread of its own, or in the
// writer's own calls where there is one core to run on: no copy of the
// writer's bytes is held. The writer says how far the file is written.
class Md5Follower {
public:
    // fd: the file being written, from its start; it stays open until result().
    explicit Md5Follower(int fd);
    ~Md5Follower();
    Md5Follower(const Md5Follower&) = delete;
    Md5Follower& operator=(const Md5Follower&) = delete;

    // The first `total` bytes are in the file.
    void written(qint64 total);
    // After the last written(): the digest (32 upper-case hex digits).
    // Raises when the file could not be read back.
    QString result();

private:
    struct Reader;
    void run();

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    qint64 m_written = 0;
    bool m_done = false;      // no more is written
    bool m_finished = false;  // the digest is made
    QString m_result;
    QString m_error;
    std::unique_ptr<Reader> m_inline;   // with one core: no thread, the writer's calls digest
    std::thread m_thread;               // started once the rest is set up
};

} // namespace common
