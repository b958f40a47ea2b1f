#pragma once
// Whether a folder can take files of a given size before a long road writes
// them: a probe file is made and removed in it (so permissions, read-only
// mounts and quotas answer as the real writes would), and the space the
// file system gives this user is compared with what is needed.

#include <QString>

namespace platform {

struct FolderState {
    enum class Problem {
        None,
        Missing,        // no such folder (or a file of that name)
        NoPermission,   // EACCES, EPERM, EROFS
        NoSpace,        // ENOSPC, EDQUOT, or less free than needed
        Other,
    };
    Problem problem = Problem::None;
    qint64 availableBytes = -1;   // free for this user; -1 when unknown
    QString detail;               // the system's text, for the log
};

FolderState probeFolder(const QString& folder, qint64 neededBytes);

// Test seam: the next probe fails as if its probe file could not be made
// with this errno (0 disarms). Root writes into any folder, so the tests
// of the messages cannot rely on permission bits alone.
namespace folderfault {
void failNextProbe(int error);
} // namespace folderfault

} // namespace platform
