#pragma once
// Things that can stand where a small file is expected: a FIFO, a link to
// /dev/zero, a sparse 200 MB file, a folder, a file one byte over the
// settings limit. Readers must refuse them at once, never wait on them or
// read them whole.

#include "common/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace suite::test {

enum class Special { Fifo, DevZeroLink, Sparse200MB, Folder, OneByteTooMany };

inline const char* specialName(Special s)
{
    switch (s) {
    case Special::Fifo: return "FIFO";
    case Special::DevZeroLink: return "link to /dev/zero";
    case Special::Sparse200MB: return "200 MB file";
    case Special::Folder: return "folder";
    case Special::OneByteTooMany: return "1 MiB + 1 byte";
    }
    return "";
}

// Puts the special thing at `path` (the sized ones start with `content`);
// false when the system does not allow it.
inline bool makeSpecial(Special s, const QString& path, const QByteArray& content = {})
{
    const QByteArray p = QFile::encodeName(path);
    switch (s) {
    case Special::Fifo:
        return ::mkfifo(p.constData(), 0600) == 0;
    case Special::DevZeroLink:
        return ::symlink("/dev/zero", p.constData()) == 0;
    case Special::Sparse200MB:
    case Special::OneByteTooMany: {
        // Sparse: the size is there, the disk blocks are not.
        if (!writeFile(path, content))
            return false;
        const off_t size = s == Special::Sparse200MB ? off_t(200) * 1000 * 1000
                                                     : off_t(common::IniFile::kMaxFileSize) + 1;
        return ::truncate(p.constData(), size) == 0;
    }
    case Special::Folder:
        return QDir().mkdir(path);
    }
    return false;
}

inline constexpr Special kSpecials[] = {Special::Fifo, Special::DevZeroLink,
                                        Special::Sparse200MB, Special::Folder,
                                        Special::OneByteTooMany};

// Around a call that must not block: a hang ends the test process (the
// default action of SIGALRM) and so fails the run instead of holding it.
// Generous on purpose; it is no measure of speed.
struct HangWatchdog {
    HangWatchdog() { ::alarm(120); }
    ~HangWatchdog() { ::alarm(0); }
};

} // namespace suite::test
