#include "platform/FileReplace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace platform {

namespace {

std::atomic<long> g_steps{0};
std::atomic<long> g_failAt{0};
std::atomic<bool> g_fired{false};

// One counted step; false (errno EIO) when the seam fails it.
bool step(filefault::Step)
{
    const long n = ++g_steps;
    long at = g_failAt.load();
    if (at > 0 && n == at && g_failAt.compare_exchange_strong(at, 0)) {
        g_fired = true;
        errno = EIO;
        return false;
    }
    return true;
}

bool setError(std::string* error, int code)
{
    if (error)
        *error = std::strerror(code);
    return false;
}

// The file a write lands in: a link is written through to what it names.
std::string resolveTarget(const std::string& target)
{
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (::realpath(target.c_str(), buf))
            return buf;
    }
    return target;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode the new file must end with; keep is false for a new target,
// whose mode the kernel sets from newMode and the umask at creation.
mode_t targetMode(const std::string& target, mode_t newMode, bool* keep)
{
    struct stat st;
    *keep = ::stat(target.c_str(), &st) == 0;
    return *keep ? (st.st_mode & 07777) : newMode;
}

// Makes a file named stem and six letters no file has yet: make(name) is
// tried with new letters while it fails with EEXIST, at most 100 times.
// 0 with the name in *name, or the errno.
template <typename Make>
int makeUniquelyNamed(const std::string& stem, std::string* name, const Make& make)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, int(sizeof kChars) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem;
        for (int i = 0; i < 6; ++i)
            candidate += kChars[pick(rng)];
        if (make(candidate)) {
            *name = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// A new, empty file beside the target (hidden, unique); -1 with errno set.
// A device, FIFO or folder at the target is never replaced by a file.
int createTemp(const std::string& target, mode_t createMode, std::string* temp)
{
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    int fd = -1;
    const std::string stem = folderOf(target) + "/." + nameOf(target) + ".";
    const int code = makeUniquelyNamed(stem, temp, [&](const std::string& name) {
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        return fd >= 0;
    });
    if (code) {
        errno = code;
        return -1;
    }
    return fd;
}

// The rest of in copied into out at their offsets, by the kernel where it
// can (copy_file_range), else through a buffer.
bool copyAll(int in, int out)
{
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break;   // the buffer then, from where the kernel stopped
        return false;
    }
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        for (const char* p = buf.data(); p < buf.data() + n;) {
            const ssize_t w = ::write(out, p, std::size_t(buf.data() + n - p));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            p += w;
        }
    }
}

// The whole of in as the whole of out (an empty file): a clone sharing the
// blocks copy-on-write where the file system offers one, else a copy. Both
// ways give out bytes of its own: writing in place into one file never
// changes the other.
bool cloneAll(int in, int out)
{
    if (::ioctl(out, FICLONE, in) == 0)
        return true;
    // No clone here (another file system, ext4, tmpfs): nothing was written.
    if (::ftruncate(out, 0) != 0 || ::lseek(in, 0, SEEK_SET) != 0 || ::lseek(out, 0, SEEK_SET) != 0)
        return false;
    return copyAll(in, out);
}

bool writeAll(int fd, const char* p, std::size_t left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The rename is only durable once the folder's entry is on disk too.
void syncFolder(const std::string& target)
{
    const int dir = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Gives fd (the temporary file) its mode, flushes it (to disk when durable)
// and closes it; 0 or the error.
int flushTemp(int fd, mode_t mode, bool keepMode, Durability durability)
{
    int code = 0;
    if (keepMode && ::fchmod(fd, mode) != 0)
        code = errno;
    if (!code && (!step(filefault::Step::Flush) || (durability == Durability::Durable && ::fsync(fd) != 0)))
        code = errno;
    if (::close(fd) != 0 && !code)
        code = errno;
    return code;
}

// Gives temp (the new file) the target's name; 0 or the error. A scratch
// file changes places with the file it replaces, which then goes, rather
// than being renamed over it: ext4 writes a file renamed over another out
// with the next commit of its journal, so every flush to disk that follows
// (the package's, at a save) would wait for the work folder's megabytes.
int renameInto(const std::string& temp, const std::string& target, Durability durability)
{
    struct stat st;
    if (durability == Durability::Scratch && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(temp.c_str());   // the old bytes, under the temporary name now
        return 0;
    }
    return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// Flushes and closes fd (the temporary file), then renames it over the
// target. Removes the temporary file on failure.
bool finish(int fd, const std::string& temp, const std::string& target, mode_t mode, bool keepMode,
            std::string* error, Durability durability = Durability::Durable)
{
    int code = flushTemp(fd, mode, keepMode, durability);
    if (!code && !step(filefault::Step::Rename))
        code = errno;
    if (!code)
        code = renameInto(temp, target, durability);
    if (code) {
        ::unlink(temp.c_str());
        return setError(error, code);
    }
    if (durability == Durability::Durable)
        syncFolder(target);
    return true;
}

// Writes through fill (which returns false with errno set) into a temporary
// file, then finishes the replacement.
// With overMode an existing target takes newMode too, rather than keeping
// its own.
template <typename Fill>
bool replaceWith(const std::string& givenTarget, mode_t newMode, std::string* error, Fill fill,
                 bool overMode = false, Durability durability = Durability::Durable)
{
    const std::string target = resolveTarget(givenTarget);
    bool keep = false;
    mode_t mode = targetMode(target, newMode, &keep);
    if (keep && overMode)
        mode = newMode;
    std::string temp;
    const int fd = createTemp(target, keep ? 0600 : mode, &temp);
    if (fd < 0)
        return setError(error, errno);
    if (!step(filefault::Step::Write) || !fill(fd)) {
        const int code = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return setError(error, code);
    }
    return finish(fd, temp, target, mode, keep, error, durability);
}

} // namespace

bool replaceFileContents(const std::string& target, std::string_view bytes, std::string* error, mode_t newMode,
                         Durability durability)
{
    return replaceWith(
        target, newMode, error, [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); }, false,
        durability);
}

bool replaceFileParts(const std::string& target, const std::vector<std::string_view>& parts, std::string* error,
                      mode_t newMode)
{
    return replaceWith(target, newMode, error, [&](int fd) {
        // Each part is its own step (the first part's is the one replaceWith
        // takes), but parts that lie one after another in memory go out in
        // one write: page-sized writes cost more to write and to flush.
        constexpr std::size_t kMaxRun = std::size_t(8) << 20;
        const char* run = nullptr;
        std::size_t length = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0 && !step(filefault::Step::Write))
                return false;
            const std::string_view part = parts[i];
            if (run && run + length == part.data() && length + part.size() <= kMaxRun) {
                length += part.size();
                continue;
            }
            if (run && !writeAll(fd, run, length))
                return false;
            run = part.data();
            length = part.size();
        }
        return !run || writeAll(fd, run, length);
    });
}

bool replaceFileWithCopy(const std::string& source, const std::string& target, std::string* error,
                         mode_t newMode)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return setError(error, errno);
    const bool overMode = newMode == kSourceModeAlways;
    if (newMode == kSourceMode || overMode) {
        struct stat st;
        if (::fstat(in, &st) != 0) {
            const int code = errno;
            ::close(in);
            return setError(error, code);
        }
        newMode = st.st_mode & 0777;
    }
    const bool ok = replaceWith(target, newMode, error, [&](int fd) { return cloneAll(in, fd); }, overMode);
    ::close(in);
    return ok;
}

bool copyFileInto(const std::string& source, const std::string& target, std::string* error)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return setError(error, errno);
    const int out = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return setError(error, code);
    }
    int code = cloneAll(in, out) ? 0 : errno;
    if (::close(out) != 0 && !code)
        code = errno;
    ::close(in);
    return code ? setError(error, code) : true;
}

namespace {

// A second name of source's file, stem and six letters no file has yet;
// 0 or the errno.
int linkTemp(const std::string& source, const std::string& stem, std::string* temp)
{
    return makeUniquelyNamed(stem, temp, [&](const std::string& name) {
        return ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
}

} // namespace

bool replaceFileWithLink(const std::string& source, const std::string& givenTarget, std::string* error)
{
    const std::string target = resolveTarget(givenTarget);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return setError(error, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        // Already a name of that file (rename would leave the temporary name).
        struct stat from;
        if (::stat(source.c_str(), &from) == 0 && from.st_dev == st.st_dev && from.st_ino == st.st_ino)
            return true;
    }
    std::string temp;
    int code = linkTemp(source, folderOf(target) + "/." + nameOf(target) + ".", &temp);
    if (code == EXDEV || code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS)
        return replaceFileWithCopy(source, target, error, kSourceMode);
    if (code)
        return setError(error, code);
    if (!step(filefault::Step::Write) || !step(filefault::Step::Rename)
        || ::rename(temp.c_str(), target.c_str()) != 0) {
        code = errno;
        ::unlink(temp.c_str());
        return setError(error, code);
    }
    syncFolder(target);
    return true;
}

KeptFile::KeptFile(const std::string& file, const std::string& asideFolder, While kept) : m_file(file)
{
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        // A file that is there but cannot be read is not removed by restore().
        m_existed = m_lost = errno != ENOENT;
        return;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_existed = m_lost = true;
        ::close(in);
        return;
    }
    m_existed = true;
    std::string aside;
    if (kept == While::Replaced && linkTemp(file, asideFolder + "/.kept-" + nameOf(file) + ".", &aside) == 0) {
        ::close(in);
        m_aside = aside;
        return;
    }
    const int out = createTemp(asideFolder + "/.kept-" + nameOf(file), 0600, &aside);
    if (out >= 0) {
        // With the file's own mode, so that restore() can rename it back.
        const bool copied = cloneAll(in, out) && ::fchmod(out, st.st_mode & 07777) == 0;
        if (::close(out) == 0 && copied)
            m_aside = aside;
        else
            ::unlink(aside.c_str());
    }
    if (m_aside.empty()) {
        // No room for a copy there: the bytes are held instead.
        std::vector<char> buf(1 << 16);
        ::lseek(in, 0, SEEK_SET);
        for (;;) {
            const ssize_t n = ::read(in, buf.data(), buf.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_lost = n < 0;
                break;
            }
            m_bytes.append(buf.data(), std::size_t(n));
        }
    }
    ::close(in);
}

KeptFile::KeptFile(KeptFile&& other) noexcept
    : m_file(std::move(other.m_file)), m_aside(std::move(other.m_aside)), m_renamedBack(other.m_renamedBack),
      m_bytes(std::move(other.m_bytes)), m_existed(other.m_existed), m_lost(other.m_lost)
{
    other.m_aside.clear();
}

KeptFile::~KeptFile()
{
    if (!m_aside.empty())
        ::unlink(m_aside.c_str());
}

bool KeptFile::restore(std::string* error) const
{
    if (!m_existed) {
        if (::unlink(m_file.c_str()) != 0 && errno != ENOENT)
            return setError(error, errno);
        return true;
    }
    if (m_lost)
        return setError(error, EIO);
    if (m_renamedBack)
        return true;   // put back once; the aside is the file again
    if (m_aside.empty())
        return replaceFileContents(m_file, m_bytes, error);
    // The aside lies on the same file system as a rule: renamed back, which
    // needs no room on a disk that has run full, else copied.
    if (moveFile(m_aside, m_file)) {
        m_aside.clear();
        m_renamedBack = true;
        return true;
    }
    return replaceFileWithCopy(m_aside, m_file, error);
}

ReplaceGuard::ReplaceGuard(const std::string& target, mode_t newMode, Durability durability)
    : m_target(resolveTarget(target)), m_durability(durability)
{
    m_mode = targetMode(m_target, newMode, &m_keepMode);
    std::string temp;
    const int fd = createTemp(m_target, m_keepMode ? 0600 : m_mode, &temp);
    if (fd < 0) {
        setError(&m_error, errno);
        return;
    }
    // The writer may put a file of its own mode in place of this one: the
    // mode the kernel gave this one (newMode less the umask) is put back.
    struct stat st;
    if (!m_keepMode && ::fstat(fd, &st) == 0) {
        m_mode = st.st_mode & 07777;
        m_keepMode = true;
    }
    ::close(fd);
    if (!step(filefault::Step::Write)) {
        setError(&m_error, errno);
        ::unlink(temp.c_str());
        return;
    }
    m_temp = temp;
}

ReplaceGuard::~ReplaceGuard()
{
    cancel();
}

void ReplaceGuard::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ReplaceGuard::cancel()
{
    closeFile();
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
}

bool ReplaceGuard::writeAt(unsigned long long offset, const char* bytes, std::size_t size)
{
    if (m_temp.empty()) {
        if (m_error.empty())
            setError(&m_error, EBADF);
        return false;
    }
    if (m_fd < 0)
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CLOEXEC);
    int code = m_fd < 0 ? errno : 0;
    for (std::size_t done = 0; !code && done < size;) {
        if (done == 0 && !step(filefault::Step::Write)) {
            code = errno;
            break;
        }
        const ssize_t n = ::pwrite(m_fd, bytes + done, size - done, off_t(offset + done));
        if (n < 0 && errno != EINTR)
            code = errno;
        else if (n > 0)
            done += std::size_t(n);
    }
    if (code) {
        setError(&m_error, code);
        cancel();
        return false;
    }
    // Written back from now on, while the writer goes on.
    ::sync_file_range(m_fd, off_t(offset), off_t(size), SYNC_FILE_RANGE_WRITE);
    return true;
}

bool ReplaceGuard::flush()
{
    closeFile();
    if (m_temp.empty()) {
        if (m_error.empty())
            setError(&m_error, EBADF);
        return false;
    }
    const int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC);
    const int code = fd < 0 ? errno : flushTemp(fd, m_mode, m_keepMode, m_durability);
    if (code) {
        setError(&m_error, code);
        cancel();
        return false;
    }
    m_flushed = true;
    return true;
}

bool ReplaceGuard::commit()
{
    closeFile();
    if (m_temp.empty()) {
        if (m_error.empty())
            setError(&m_error, EBADF);
        return false;
    }
    if (m_flushed) {
        const std::string temp = m_temp;
        m_temp.clear();
        const int code = step(filefault::Step::Rename) ? renameInto(temp, m_target, m_durability) : errno;
        if (code) {
            setError(&m_error, code);
            ::unlink(temp.c_str());
            return false;
        }
        if (m_durability == Durability::Durable)
            syncFolder(m_target);
        return true;
    }
    // The writer may have put its own file in place of the one made here.
    const int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(&m_error, errno);
        cancel();
        return false;
    }
    const std::string temp = m_temp;
    m_temp.clear();   // finish() removes it on failure; on success it is the target
    return finish(fd, temp, m_target, m_mode, m_keepMode, &m_error, m_durability);
}

bool moveFile(const std::string& source, const std::string& target, std::string* error)
{
    if (!step(filefault::Step::Rename) || ::rename(source.c_str(), target.c_str()) != 0)
        return setError(error, errno);
    return true;
}

namespace filefault {

void arm(long n)
{
    g_failAt = n > 0 ? n : 0;
    g_steps = 0;
    g_fired = false;
}

long steps()
{
    return g_steps.load();
}

bool fired()
{
    return g_fired.load();
}

} // namespace filefault

} // namespace platform
