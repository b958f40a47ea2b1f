#pragma once
// Replacing a file. The new bytes go to a temporary file in the target's
// folder, are flushed to disk and renamed over the target, so a reader sees
// the old file or the new one, never part of one, and a failure leaves the
// old file as it was. The target is never removed first, and no temporary
// file is left behind on failure.
//
// Modes: a replaced file keeps its permission bits. A new file gets newMode
// less the process umask, as any file a program creates (0666 gives 0644
// under the usual umask 022); a caller that writes a program passes 0777.
// A target that is a symbolic link is written through: the file it names
// is replaced and the link stays.
//
// The core needs no Qt, so the console tools can use it; the QString forms
// at the end are there when the includer builds with Qt Core.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#ifdef QT_CORE_LIB
#include <QByteArray>
#include <QFile>
#include <QString>
#endif

namespace platform {

constexpr mode_t kNewFileMode = 0666;

// How far a replacement goes before the rename. Durable: the new bytes and
// the folder's entry are flushed to disk. Scratch: a file the program makes
// again from elsewhere whenever it is lost (a work folder's files, made anew
// from the package at every open and packed into it by every save): written
// beside its name and renamed over it whole all the same, but left to the
// system to write out, since forcing it to disk costs the save the time of
// writing every byte twice and guards nothing. The fault seam counts the
// flush step either way.
enum class Durability { Durable, Scratch };
// For replaceFileWithCopy: a new target takes the source's permission bits
// (less the umask), so a copy of a private file is private too.
constexpr mode_t kSourceMode = static_cast<mode_t>(-1);
// The same for an existing target too, which gives up its own bits: a
// recovery copy stays exactly as private as what it copies.
constexpr mode_t kSourceModeAlways = static_cast<mode_t>(-2);

// Replaces target with bytes.
bool replaceFileContents(const std::string& target, std::string_view bytes, std::string* error = nullptr,
                         mode_t newMode = kNewFileMode, Durability durability = Durability::Durable);

// Replaces target with parts written one after another. Each part is its
// own counted write step of the fault seam, so a writer that hands its
// pages one by one can be failed at any of them; parts that follow each
// other in memory still go to the file in one write.
bool replaceFileParts(const std::string& target, const std::vector<std::string_view>& parts,
                      std::string* error = nullptr, mode_t newMode = kNewFileMode);

// Replaces target with a copy of source (source itself is left alone): a
// clone that shares the blocks copy-on-write where the file system offers
// one (FICLONE: btrfs, XFS), else a copy by the kernel. Either way target
// is a file of its own: rewriting source in place leaves it as it was,
// which is what a recovery copy needs.
bool replaceFileWithCopy(const std::string& source, const std::string& target, std::string* error = nullptr,
                         mode_t newMode = kNewFileMode);

// Copies the bytes of source into target, an existing file (a guard's
// temporary file), cloned or by the kernel as replaceFileWithCopy does;
// nothing is flushed or renamed (the guard's commit does that).
bool copyFileInto(const std::string& source, const std::string& target, std::string* error = nullptr);

// Replaces target with a second name of source's file (a hard link, made
// under a temporary name and renamed over the target), so no byte is
// copied; where the file system has no such links (another device, FAT),
// with a copy as replaceFileWithCopy makes it with kSourceMode. Only for
// files that are replaced by rename, never changed in place: the two names
// share their bytes until one of them is replaced, and a program that
// rewrites one in place changes both. So never for a copy meant to outlive
// the moment (a recovery copy): that is replaceFileWithCopy's.
bool replaceFileWithLink(const std::string& source, const std::string& target, std::string* error = nullptr);

// A file's bytes kept aside while a save replaces the file, so a failed
// save can put them back: a copy of its own (cloned where the file system
// can) under a hidden name in asideFolder, else, where no copy can be made
// there, the bytes in memory. restore() puts them back over the file (the
// aside renamed back where it can be, so a full disk does not stop it), or
// removes the file when there was none; the aside goes with the object.
// Replaced: the file is only ever replaced by rename while it is kept, never
// changed in place; the aside is then a second name of its file (a hard
// link), so no byte is copied, and a copy only where the file system has
// no such links.
class KeptFile {
public:
    enum class While { Any, Replaced };
    KeptFile(const std::string& file, const std::string& asideFolder, While kept = While::Any);
    ~KeptFile();
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    KeptFile(KeptFile&& other) noexcept;
    KeptFile& operator=(KeptFile&&) = delete;

    bool existed() const { return m_existed; }
    bool restore(std::string* error = nullptr) const;

private:
    std::string m_file;
    mutable std::string m_aside;   // renamed back by restore()
    mutable bool m_renamedBack = false;
    std::string m_bytes;
    bool m_existed = false;
    bool m_lost = false;   // there, but its bytes could not be kept
};

// Renames source over target, both in one file system: one counted rename
// step of the fault seam. On failure both files stay as they were.
bool moveFile(const std::string& source, const std::string& target, std::string* error = nullptr);

// For writers that want a file name rather than bytes (libzip, SQLite, a
// stream): the guard makes an empty temporary file in the target's folder;
// the writer fills tempPath() (it may also rename its own file over it);
// commit() flushes it and renames it over the target. A guard that is not
// committed removes its temporary file when it goes.
class ReplaceGuard {
public:
    explicit ReplaceGuard(const std::string& target, mode_t newMode = kNewFileMode,
                          Durability durability = Durability::Durable);
    ~ReplaceGuard();
    ReplaceGuard(const ReplaceGuard&) = delete;
    ReplaceGuard& operator=(const ReplaceGuard&) = delete;

    // False when the temporary file could not be made (see error()).
    bool isOpen() const { return !m_temp.empty(); }
    const std::string& tempPath() const { return m_temp; }
    const std::string& target() const { return m_target; }
    // Flushes the temporary file, gives it the target's mode and renames it
    // over the target. On failure the temporary file goes and the target
    // stays as it was.
    bool commit();
    // The first half of commit() alone, for a file still being read under
    // its temporary name: its mode and its flush to disk; commit() then
    // only renames it. On failure the temporary file goes.
    bool flush();
    // Removes the temporary file now; the target stays as it was.
    void cancel();
    const std::string& error() const { return m_error; }

    // Writes bytes at offset of the temporary file (a counted write step)
    // and lets the disk start taking them, so the flush of commit() finds
    // little left: for a writer that hands its file over piece by piece.
    // On failure the temporary file goes.
    bool writeAt(unsigned long long offset, const char* bytes, std::size_t size);

private:
    void closeFile();

    std::string m_target;
    std::string m_temp;
    std::string m_error;
    int m_fd = -1;   // the temporary file, while writeAt() writes it
    mode_t m_mode = 0;
    bool m_keepMode = false;   // m_mode is set on the new file at commit
    bool m_flushed = false;    // flush() did the first half of commit()
    Durability m_durability = Durability::Durable;

#ifdef QT_CORE_LIB
public:
    explicit ReplaceGuard(const QString& target, mode_t newMode = kNewFileMode,
                          Durability durability = Durability::Durable);
    QString tempFile() const;
    QString errorString() const;
#endif
};

// Test seam, in the spirit of SQLite's fault tests: every write, flush and
// rename step of this unit in the process is counted, and the n-th step
// after arm(n) fails once with EIO, as a full or failing disk would.
namespace filefault {
enum class Step { Write, Flush, Rename };
void arm(long n);        // 0 disarms; the count starts again at 0
long steps();            // steps taken since the last arm()
bool fired();            // the armed failure has happened
} // namespace filefault

} // namespace platform

#ifdef QT_CORE_LIB
namespace platform {

inline std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

inline bool replaceFileContents(const QString& target, const QByteArray& bytes, QString* error = nullptr,
                                mode_t newMode = kNewFileMode, Durability durability = Durability::Durable)
{
    std::string e;
    const bool ok = replaceFileContents(nativePath(target), std::string_view(bytes.constData(), bytes.size()),
                                        &e, newMode, durability);
    if (!ok && error)
        *error = QString::fromLocal8Bit(e);
    return ok;
}

inline bool replaceFileWithLink(const QString& source, const QString& target, QString* error = nullptr)
{
    std::string e;
    const bool ok = replaceFileWithLink(nativePath(source), nativePath(target), &e);
    if (!ok && error)
        *error = QString::fromLocal8Bit(e);
    return ok;
}

inline bool replaceFileWithCopy(const QString& source, const QString& target, QString* error = nullptr,
                                mode_t newMode = kNewFileMode)
{
    std::string e;
    const bool ok = replaceFileWithCopy(nativePath(source), nativePath(target), &e, newMode);
    if (!ok && error)
        *error = QString::fromLocal8Bit(e);
    return ok;
}

inline bool copyFileInto(const QString& source, const QString& target, QString* error = nullptr)
{
    std::string e;
    const bool ok = copyFileInto(nativePath(source), nativePath(target), &e);
    if (!ok && error)
        *error = QString::fromLocal8Bit(e);
    return ok;
}

inline bool moveFile(const QString& source, const QString& target, QString* error = nullptr)
{
    std::string e;
    const bool ok = moveFile(nativePath(source), nativePath(target), &e);
    if (!ok && error)
        *error = QString::fromLocal8Bit(e);
    return ok;
}

inline ReplaceGuard::ReplaceGuard(const QString& target, mode_t newMode, Durability durability)
    : ReplaceGuard(nativePath(target), newMode, durability)
{
}

inline QString ReplaceGuard::tempFile() const
{
    return QFile::decodeName(QByteArray::fromStdString(m_temp));
}

inline QString ReplaceGuard::errorString() const
{
    return QString::fromLocal8Bit(m_error);
}

} // namespace platform
#endif
