#pragma once
// Blocks of rows handed from one thread to another through a short queue,
// so the two overlap as the ends of a pipe (one reads while the other
// writes). The producer hands a filled block over and gets an emptied one
// back; the consumer takes the next block and gives the one it held back
// emptied. The blocks' memory is allocated once and freed by neither thread
// while the other uses it. The consumer can give up early (stop()), after
// which the producer's hand() says no; the producer ends the stream with
// close().
//
// Block: movable, default-constructible, with clear() that keeps its memory.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace common {

template <typename Block>
class BlockPipe {
public:
    explicit BlockPipe(std::size_t depth = 8) : m_depth(depth) {}

    // Producer: queues block (waiting while the queue is full) and leaves an
    // emptied one in its place. False, with block as it was, once the
    // consumer stopped.
    bool hand(Block& block)
    {
        std::unique_lock<std::mutex> held(m_lock);
        m_changed.wait(held, [&] { return m_queue.size() < m_depth || m_stopped; });
        if (m_stopped)
            return false;
        m_queue.push_back(std::move(block));
        if (m_spare.empty()) {
            block = Block();
        } else {
            block = std::move(m_spare.back());
            m_spare.pop_back();
        }
        m_changed.notify_all();
        return true;
    }

    // Producer: no block comes after those handed.
    void close()
    {
        std::lock_guard<std::mutex> held(m_lock);
        m_closed = true;
        m_changed.notify_all();
    }

    // Consumer: the next block into block (the one it held goes back,
    // emptied); false once the stream is closed and drained, or stopped.
    bool take(Block& block)
    {
        block.clear();
        std::unique_lock<std::mutex> held(m_lock);
        m_spare.push_back(std::move(block));
        block = Block();
        m_changed.wait(held, [&] { return !m_queue.empty() || m_closed || m_stopped; });
        if (m_stopped || m_queue.empty())
            return false;
        block = std::move(m_queue.front());
        m_queue.pop_front();
        m_changed.notify_all();
        return true;
    }

    // Consumer (or anyone): no more blocks are taken.
    void stop()
    {
        std::lock_guard<std::mutex> held(m_lock);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    const std::size_t m_depth;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Block> m_queue;
    std::vector<Block> m_spare;
    bool m_closed = false;
    bool m_stopped = false;
};

} // namespace common
