#include "platform/SharedMemoryBlock.h"

#include <QFile>
#include <QSharedMemory>

#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace platform {

namespace {
// The uid keeps two users' blocks of one name apart.
QString keyForName(const QString& name)
{
    return QStringLiteral("tender-suite-%1-%2").arg(::getuid()).arg(name);
}

// System V id of the segment behind a QSharedMemory (same ftok as Qt uses),
// -1 when there is none.
int segmentId(const QSharedMemory& mem)
{
    const key_t key = ::ftok(QFile::encodeName(mem.nativeKey()).constData(), 'Q');
    if (key == -1)
        return -1;
    return ::shmget(key, 0, 0);
}

// Number of processes attached to the segment, -1 when unknown.
int attachCount(const QSharedMemory& mem)
{
    const int id = segmentId(mem);
    if (id < 0)
        return -1;
    shmid_ds ds{};
    if (::shmctl(id, IPC_STAT, &ds) != 0)
        return -1;
    return static_cast<int>(ds.shm_nattch);
}
} // namespace

struct SharedMemoryBlock::Impl {
    QString name;
    QSharedMemory mem;
};

SharedMemoryBlock::SharedMemoryBlock(const QString& name) : d(std::make_unique<Impl>())
{
    d->name = name;
    d->mem.setKey(keyForName(name));
}

SharedMemoryBlock::~SharedMemoryBlock()
{
    detach();
}

bool SharedMemoryBlock::create(int size)
{
    if (size <= 0)
        return false;
    if (d->mem.isAttached())
        return d->mem.size() >= size;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (d->mem.create(size)) {
            // A fresh segment is zero-filled by the kernel.
            return true;
        }
        if (d->mem.error() != QSharedMemory::AlreadyExists)
            return false;
        if (!d->mem.attach()) {
            if (d->mem.error() == QSharedMemory::NotFound)
                continue;           // the last user just left; create again
            return false;
        }
        // A named mapping dies with its last user; a System V segment
        // outlives processes that crashed. When nobody else is attached the
        // block is left over from such a run: start it afresh.
        if (!d->mem.lock()) {
            d->mem.detach();
            return false;
        }
        const bool leftOver = attachCount(d->mem) == 1;
        if (leftOver && d->mem.size() == size) {
            std::memset(d->mem.data(), 0, static_cast<size_t>(d->mem.size()));
            d->mem.unlock();
            return true;
        }
        if (leftOver) {
            // Wrong size: remove the old segment and make a new one.
            const int id = segmentId(d->mem);
            if (id >= 0)
                ::shmctl(id, IPC_RMID, nullptr);
            d->mem.unlock();
            d->mem.detach();
            continue;
        }
        d->mem.unlock();
        if (d->mem.size() < size) {
            d->mem.detach();
            return false;
        }
        return true;
    }
    return false;
}

bool SharedMemoryBlock::attach()
{
    if (d->mem.isAttached())
        return true;
    return d->mem.attach();
}

void SharedMemoryBlock::detach()
{
    if (d->mem.isAttached())
        d->mem.detach();
}

bool SharedMemoryBlock::isAttached() const
{
    return d->mem.isAttached();
}

int SharedMemoryBlock::size() const
{
    return d->mem.isAttached() ? static_cast<int>(d->mem.size()) : 0;
}

bool SharedMemoryBlock::read(void* buffer, int count, int offset) const
{
    if (!d->mem.isAttached() || count < 0 || offset < 0 || !buffer)
        return false;
    if (static_cast<qint64>(offset) + count > d->mem.size())
        return false;
    if (!d->mem.lock())
        return false;
    std::memcpy(buffer, static_cast<const char*>(d->mem.constData()) + offset,
                static_cast<size_t>(count));
    d->mem.unlock();
    return true;
}

bool SharedMemoryBlock::write(const void* buffer, int count, int offset)
{
    if (!d->mem.isAttached() || count < 0 || offset < 0 || !buffer)
        return false;
    if (static_cast<qint64>(offset) + count > d->mem.size())
        return false;
    if (!d->mem.lock())
        return false;
    std::memcpy(static_cast<char*>(d->mem.data()) + offset, buffer, static_cast<size_t>(count));
    d->mem.unlock();
    return true;
}

QString SharedMemoryBlock::name() const
{
    return d->name;
}

bool readSharedMemory(const QString& name, void* buffer, int count)
{
    SharedMemoryBlock block(name);
    return block.attach() && block.read(buffer, count);
}

bool writeSharedMemory(const QString& name, const void* buffer, int count)
{
    SharedMemoryBlock block(name);
    return block.attach() && block.write(buffer, count);
}

} // namespace platform
