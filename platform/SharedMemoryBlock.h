#pragma once
// Named shared memory block standing in for a named file mapping
// ("velQuarvel_ShareMem_A": five 32-bit integers). Same name and byte layout
// in every process of the user.

#include <QString>
#include <memory>

namespace platform {

class SharedMemoryBlock {
public:
    explicit SharedMemoryBlock(const QString& name);
    ~SharedMemoryBlock();               // detaches; the last process out frees it
    SharedMemoryBlock(const SharedMemoryBlock&) = delete;
    SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;

    // Creates the block zero-filled, or attaches when it exists already.
    bool create(int size);
    // Attaches to an existing block; false when there is none.
    bool attach();
    void detach();
    bool isAttached() const;
    int size() const;

    // Copy bytes in or out under the block's lock; false when not attached
    // or the range is outside the block.
    bool read(void* buffer, int count, int offset = 0) const;
    bool write(const void* buffer, int count, int offset = 0);

    QString name() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One-shot helpers in the shape the callers use: open by name, copy, close.
bool readSharedMemory(const QString& name, void* buffer, int count);
bool writeSharedMemory(const QString& name, const void* buffer, int count);

} // namespace platform
