#pragma once
// Who holds an instance lock, and asking that one process to end. The
// holder is found by the lock file's device and inode in /proc/locks, never
// by a process name, so no other program that happens to share the name is
// touched.

#include <QString>

namespace platform {

// The id of the process holding the instance lock of that name; 0 when it
// is free, or when the holder cannot be told (no lock file, /proc unreadable).
qint64 instanceLockHolder(const QString& name);

// Asks the holder of the lock to end (SIGTERM to that process, addressed
// through a pidfd so a reused id is never hit) and waits up to waitMs for
// the lock to be free. True when it is free at the end; a holder that does
// not end is left running.
bool endInstanceLockHolder(const QString& name, int waitMs);

} // namespace platform
