#pragma once
// Zip packages of the suite. Entry names are written in GBK without the
// UTF-8 flag, as the peers read them; entries are Deflate at the fastest
// level unless the writer is told to store them. Extraction takes only regular files whose cleaned name stays inside
// the target folder and refuses the whole archive otherwise, before anything
// is written.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace ziplayer {

// Progress in percent (0..100); the callback may pump the event loop.
// Returning false asks the operation to stop.
using Progress = std::function<bool(double percent)>;

// What went wrong, for the caller's message.
enum class ZipStatus {
    Ok,
    Damaged,      // not a zip archive, truncated, CRC or size mismatch
    Unsafe,       // an entry name leaving the folder, a link or other special entry
    TooLarge,     // beyond the size or count bounds
    FileFailure,  // a file could not be written, read or added
    Missing,      // a listed file does not exist (nothing was written)
    Cancelled,
    WrongPassword, // an encrypted entry the password does not open
};

struct ZipResult {
    ZipStatus status = ZipStatus::Ok;
    int code = 0;            // libzip or system error code when there is one
    QString message;         // details (entry name and reason)
    QString entry;           // the entry concerned, when one is
    int fileCount = 0;       // files extracted or added
    bool ok() const { return status == ZipStatus::Ok; }
};

struct ExtractLimits {
    std::uint64_t maxEntrySize = 4ull << 30;     // 4 GiB per file
    std::uint64_t maxTotalSize = 32ull << 30;    // 32 GiB per package
    std::uint64_t maxEntries = 200000;
    // Inflated bytes per stored byte an entry may declare (0: no bound);
    // entries of at most ratioFloor bytes are not held to it, as they can
    // do no harm whatever their ratio.
    double maxInflateRatio = 0;
    std::uint64_t ratioFloor = 1ull << 20;
};

// Cleans a stored entry name: "\" and "/" both separate folders, "." and
// empty segments go. False for an absolute name, a drive letter, a ".."
// segment or a NUL.
bool cleanEntryName(const QString& name, QString* cleaned);

// Decodes a stored entry name: UTF-8 when the entry's language-encoding
// flag (general-purpose bit 11) is set; else the UTF-8 name of an Info-ZIP
// Unicode Path extra field (0x7075) whose CRC-32 matches the raw name; else
// GBK (GB18030, its superset), the form our packer writes.
QString decodeEntryName(const QByteArray& raw, quint16 flags = 0, const QByteArray& extraFields = {});
// Encodes a name for the archive: GBK, with GB18030 for characters GBK
// lacks so that nothing is lost.
QByteArray encodeEntryName(const QString& name);

// Extracts every entry into targetDir (created when missing). The archive
// is checked first; an unsafe or oversized entry refuses the whole archive
// and nothing is written. Files are made 0600 and folders 0700 (less the
// umask): what a package holds is the user's alone.
// With a password, encrypted entries are read with it; one it does not
// open gives WrongPassword.
ZipResult extractAll(const QString& archive, const QString& targetDir,
                     const Progress& progress = {}, const ExtractLimits& limits = {},
                     const QString& password = {});

// Names (decoded, as stored) of the archive's entries in order; a damaged
// archive gives status Damaged.
ZipResult listEntries(const QString& archive, QStringList* names);

// The bytes the archive's entries declare inflated, all together: what an
// extraction will write.
ZipResult inflatedSize(const QString& archive, quint64* bytes);

// Writes a new archive holding the files baseDir + "/" + name for every
// name, under the entry name (with "/" separators). The archive is written
// under a temporary name beside target and renamed over it only when
// complete, so a failure leaves an existing target untouched. A listed file
// that does not exist gives Missing (fileCount tells how many were found)
// and nothing is written; a file that exists but cannot be read gives
// FileFailure.
// A non-empty password encrypts every entry with the traditional PKWARE
// scheme, which the peers read.
ZipResult writeArchive(const QString& target, const QString& baseDir, const QStringList& names,
                       const Progress& progress = {}, const QString& password = {});

// The same with full source paths and their entry names side by side.
// Entries whose flag in `stored` is true go in without compression (data
// that does not compress, such as cipher text); the rest are deflated. An
// empty `stored` deflates everything.
ZipResult writeArchiveFiles(const QString& target, const QStringList& sourceFiles,
                            const QStringList& entryNames, const Progress& progress = {},
                            const QString& password = {}, const QList<bool>& stored = {});

// Entries of one archive read into memory. open() checks the whole
// archive first, as extraction does (entry names, links, sizes, count and
// inflate ratio against the limits), so nothing is inflated from an archive
// that fails; read() then inflates one entry, never past its declared size.
class EntryReader {
public:
    EntryReader();
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    ZipResult open(const QString& archive, const ExtractLimits& limits = {});
    // Cleaned names ("/" separated) of the files, in archive order.
    QStringList names() const;
    // Names compare without regard to ASCII case, as package part names do.
    bool contains(const QString& name) const;
    // Missing when there is no such entry.
    ZipResult read(const QString& name, QByteArray* bytes);

    // One entry read piece by piece as a reader asks for it, never held
    // whole, with read()'s checks: never past the declared size, and at the
    // end its size and CRC. The reader must outlive it.
    class Stream {
    public:
        Stream(EntryReader& reader, const QString& name);
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        // The next bytes into buffer: how many, 0 at the end of a sound
        // entry, -1 on failure (result() says why).
        qint64 read(char* buffer, qint64 size);
        const ZipResult& result() const { return m_result; }
        quint64 size() const { return m_size; }

    private:
        void* m_file = nullptr;
        quint64 m_size = 0;
        quint64 m_got = 0;
        bool m_ended = false;
        QString m_name;
        ZipResult m_result;
    };

private:
    struct State;
    State* m_state = nullptr;
};

// Writes target as a copy of source in which the entries named in replaced
// hold the given bytes (deflated; one source lacks is added at the end) and
// those named in removed are left out. Every other entry keeps its stored
// bytes, name and attributes, copied without inflating. Written through
// the file-replacement unit: a failure leaves an existing target as it was.
ZipResult copyPackage(const QString& source, const QString& target,
                      const QMap<QString, QByteArray>& replaced, const QStringList& removed = {});

// Every deflated entry takes and frees some 270 KB of compressor state.
// With glibc's moving thresholds that turns into an mmap/munmap pair or a
// heap trim per entry, which for small files costs far more than the
// compression (seconds for thousands of files). A program that packs calls
// this once at start: fixed thresholds keep the memory for reuse. It sets
// the whole process's allocator, so it is the program's choice, not the
// library's.
void keepCompressorMemory();

// Gives the allocator's free memory back to the system. Under the fixed
// thresholds above, what a large step frees (the open, a save's project
// write or pack) stays with the process; a program calls this between such
// steps so the next one needs little beyond what the last one did.
void giveBackFreeMemory();

} // namespace ziplayer
