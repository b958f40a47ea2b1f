#include "common/zip/ZipArchive.h"

#include "common/zip/LittleEndian.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QThread>

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ziplayer {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* z) const { if (z) zip_discard(z); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* f) const { if (f) zip_fclose(f); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

struct FdCloser {
    int fd = -1;
    ~FdCloser() { if (fd >= 0) ::close(fd); }
};

QString libzipError(zip_error_t* e)
{
    return QString::fromLocal8Bit(zip_error_strerror(e));
}

ZipResult fail(ZipStatus s, const QString& message, int code = 0, const QString& entry = {})
{
    ZipResult r;
    r.status = s;
    r.message = message;
    r.code = code;
    r.entry = entry;
    return r;
}

// libzip 1.7 fills static tables on its first zip_open without a lock: two
// opens at once (the deflating workers below) can leave an archive opened
// read-only. Every open goes through here, one at a time.
zip_t* openArchive(const QString& path, int flags, int* err)
{
    static std::mutex opening;
    const std::lock_guard<std::mutex> lock(opening);
    return zip_open(QFile::encodeName(path).constData(), flags, err);
}

ArchivePtr openForReading(const QString& archive, ZipResult* result)
{
    int err = 0;
    zip_t* z = openArchive(archive, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        *result = fail(err == ZIP_ER_OPEN || err == ZIP_ER_READ || err == ZIP_ER_NOENT
                           ? ZipStatus::FileFailure : ZipStatus::Damaged,
                       libzipError(&e), err);
        zip_error_fini(&e);
    }
    return ArchivePtr(z);
}

// A new archive at path (truncated when there is one); null with *result set.
ArchivePtr createArchive(const QString& path, ZipResult* result)
{
    int err = 0;
    zip_t* z = openArchive(path, ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        *result = fail(ZipStatus::FileFailure, libzipError(&e), err);
        zip_error_fini(&e);
    }
    return ArchivePtr(z);
}

using le::u16;
using le::u32;
using le::u64;

// One entry's name as the central directory holds it.
struct StoredName {
    QByteArray raw;      // every byte, a NUL included
    quint16 flags = 0;   // general-purpose bits
    QByteArray extra;    // central extra fields
    qint64 record = 0;   // file offset of the central record
    quint64 local = 0;   // file offset of the local header
};

// The data of the first extra field with that id; false when there is none
// or the fields run past their end.
bool extraField(const QByteArray& extra, quint16 id, QByteArray* data)
{
    for (qsizetype p = 0; extra.size() - p >= 4;) {
        const qsizetype len = u16(extra.constData() + p + 2);
        if (extra.size() - p - 4 < len)
            return false;
        if (u16(extra.constData() + p) == id) {
            *data = extra.mid(p + 4, len);
            return true;
        }
        p += 4 + len;
    }
    return false;
}

// The local header offset of a central record; a Zip64 field holds it when
// the record's own field is full, after the sizes that overflow likewise.
quint64 localOffset(const char* record, const QByteArray& extra)
{
    const quint64 local = u32(record + 42);
    QByteArray z64;
    if (local != 0xFFFFFFFF || !extraField(extra, 0x0001, &z64))
        return local;
    qsizetype at = 0;
    if (u32(record + 24) == 0xFFFFFFFF) at += 8;
    if (u32(record + 20) == 0xFFFFFFFF) at += 8;
    return z64.size() >= at + 8 ? u64(z64.constData() + at) : local;
}

// Reads the names straight from the central directory: libzip hands names
// back as C strings with a NUL turned into a space, and folds the Unicode
// Path field into the name, so neither can be seen through it.
bool readStoredNames(const QString& archive, std::vector<StoredName>* out, QString* error)
{
    QFile f(archive);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    const qint64 size = f.size();
    const qint64 tailLen = std::min<qint64>(size, 0xFFFF + 22);
    if (tailLen < 22 || !f.seek(size - tailLen)) {
        *error = QStringLiteral("no end of central directory");
        return false;
    }
    const QByteArray tail = f.read(tailLen);
    qsizetype eocd = -1;
    for (qsizetype p = tail.size() - 22; p >= 0; --p) {
        if (tail.at(p) != 'P' || !tail.mid(p, 4).startsWith("PK\x05\x06")) continue;
        if (eocd < 0) eocd = p;   // the last one, unless one ends the file exactly
        if (p + 22 + u16(tail.constData() + p + 20) == tail.size()) {
            eocd = p;
            break;
        }
    }
    if (eocd < 0) {
        *error = QStringLiteral("no end of central directory");
        return false;
    }
    const char* e = tail.constData() + eocd;
    quint64 count = u16(e + 10);
    quint64 cdSize = u32(e + 12);
    quint64 cdOffset = u32(e + 16);
    if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
        const char* loc = e - 20;
        if (eocd < 20 || QByteArray(loc, 4) != "PK\x06\x07" || !f.seek(qint64(u64(loc + 8)))) {
            *error = QStringLiteral("no Zip64 end of central directory");
            return false;
        }
        const QByteArray z64 = f.read(56);
        if (z64.size() != 56 || !z64.startsWith("PK\x06\x06")) {
            *error = QStringLiteral("no Zip64 end of central directory");
            return false;
        }
        count = u64(z64.constData() + 32);
        cdSize = u64(z64.constData() + 40);
        cdOffset = u64(z64.constData() + 48);
    }
    if (cdOffset > quint64(size) || cdSize > quint64(size) - cdOffset || cdSize > (1u << 30)
        || !f.seek(qint64(cdOffset))) {
        *error = QStringLiteral("central directory outside the file");
        return false;
    }
    const QByteArray cd = f.read(qint64(cdSize));
    qsizetype pos = 0;
    out->clear();
    while (out->size() < count) {
        const char* h = cd.constData() + pos;
        if (cd.size() - pos < 46 || QByteArray(h, 4) != "PK\x01\x02") {
            *error = QStringLiteral("central directory damaged");
            return false;
        }
        const qsizetype nameLen = u16(h + 28), extraLen = u16(h + 30), commentLen = u16(h + 32);
        if (cd.size() - pos - 46 < nameLen + extraLen + commentLen) {
            *error = QStringLiteral("central directory damaged");
            return false;
        }
        const QByteArray extra = cd.mid(pos + 46 + nameLen, extraLen);
        out->push_back({cd.mid(pos + 46, nameLen), u16(h + 8), extra, qint64(cdOffset) + pos, localOffset(h, extra)});
        pos += 46 + nameLen + extraLen + commentLen;
    }
    return true;
}

// The UTF-8 name of an Info-ZIP Unicode Path field (0x7075) that belongs to
// raw: version 1 and the CRC-32 of raw; false when there is none.
bool unicodePathName(const QByteArray& raw, const QByteArray& extra, QByteArray* name)
{
    QByteArray d;
    if (!extraField(extra, 0x7075, &d) || d.size() < 5 || d.at(0) != 1)
        return false;
    const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef*>(raw.constData()), uInt(raw.size())));
    if (u32(d.constData() + 1) != crc)
        return false;
    *name = d.mid(5);
    return true;
}

bool validUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(bytes);
    return !utf8.hasError();
}

// The decoded names of the archive's entries in libzip's order. A NUL in a
// name refuses the archive; so does a central directory that reads
// otherwise than libzip reads it.
ZipResult entryNames(zip_t* z, const QString& archive, QStringList* names,
                     std::vector<StoredName>* storedOut = nullptr)
{
    std::vector<StoredName> local;
    std::vector<StoredName>& stored = storedOut ? *storedOut : local;
    QString error;
    if (!readStoredNames(archive, &stored, &error))
        return fail(ZipStatus::Damaged, error);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0 || stored.size() != static_cast<size_t>(n))
        return fail(ZipStatus::Damaged, QStringLiteral("central directory damaged"));
    names->clear();
    names->reserve(static_cast<qsizetype>(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        const StoredName& s = stored[static_cast<size_t>(i)];
        const QString decoded = decodeEntryName(s.raw, s.flags, s.extra);
        if (s.raw.contains('\0'))
            return fail(ZipStatus::Unsafe, QStringLiteral("NUL in entry name"), 0, decoded);
        const char* seen = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        QByteArray expected;
        if (!unicodePathName(s.raw, s.extra, &expected) || !validUtf8(expected))
            expected = s.raw;
        if (!seen || expected != QByteArray(seen))
            return fail(ZipStatus::Damaged, QStringLiteral("central directory damaged"), 0, decoded);
        names->append(decoded);
    }
    return {};
}

struct PlannedEntry {
    zip_uint64_t index = 0;
    QString name;       // cleaned, "/" separated
    bool directory = false;
    zip_uint64_t size = 0;
    bool encrypted = false;
    zip_uint16_t method = ZIP_CM_STORE;
    zip_uint64_t compSize = 0;
    zip_uint32_t crc = 0;
    bool known = false;   // method, sizes and CRC all stated
    quint64 local = 0;    // file offset of the local header
};

// "./", ".//." and the like: only empty and "." segments, not absolute.
bool namesTheFolderItself(const QString& stored)
{
    if (stored.startsWith(QLatin1Char('/')) || stored.startsWith(QLatin1Char('\\')))
        return false;
    QString s = stored;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& seg : s.split(QLatin1Char('/')))
        if (!seg.isEmpty() && seg != QLatin1String("."))
            return false;
    return true;
}

// Checks every entry before anything is written.
ZipResult planExtraction(zip_t* z, const QString& archive, const ExtractLimits& limits, bool havePassword,
                         std::vector<PlannedEntry>* plan)
{
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0)
        return fail(ZipStatus::Damaged, QStringLiteral("no central directory"));
    if (static_cast<zip_uint64_t>(n) > limits.maxEntries)
        return fail(ZipStatus::TooLarge, QStringLiteral("too many entries (%1)").arg(n));
    QStringList names;
    std::vector<StoredName> records;
    if (ZipResult r = entryNames(z, archive, &names, &records); !r.ok())
        return r;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString& stored = names.at(static_cast<qsizetype>(i));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, i, 0, &st) != 0)
            return fail(ZipStatus::Damaged, libzipError(zip_get_error(z)), 0, stored);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) != 0)
            return fail(ZipStatus::Damaged, libzipError(zip_get_error(z)), 0, stored);
        bool directory = stored.endsWith(QLatin1Char('/')) || stored.endsWith(QLatin1Char('\\'));
        if (opsys == ZIP_OPSYS_UNIX) {
            const unsigned mode = attributes >> 16;
            const unsigned type = mode & S_IFMT;
            if (type == S_IFDIR)
                directory = true;
            else if (type != 0 && type != S_IFREG)
                return fail(ZipStatus::Unsafe, QStringLiteral("special entry (link or device)"), 0, stored);
        } else if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS || opsys == ZIP_OPSYS_VFAT) {
            if (attributes & 0x10)
                directory = true;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            if (!havePassword)
                return fail(ZipStatus::WrongPassword, QStringLiteral("encrypted entry"), 0, stored);
            if (!zip_encryption_method_supported(st.encryption_method, 0))
                return fail(ZipStatus::Damaged, QStringLiteral("unsupported encryption"), 0, stored);
        }
        if (!directory && (st.valid & ZIP_STAT_COMP_METHOD)
            && !zip_compression_method_supported(st.comp_method, 0))
            return fail(ZipStatus::Damaged, QStringLiteral("unsupported compression"), 0, stored);
        QString cleaned;
        if (!cleanEntryName(stored, &cleaned)) {
            // A bare "./" style directory entry names the folder itself.
            if (directory && namesTheFolderItself(stored))
                continue;
            return fail(ZipStatus::Unsafe, QStringLiteral("entry name leaves the folder"), 0, stored);
        }
        const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (!directory) {
            if (size > limits.maxEntrySize)
                return fail(ZipStatus::TooLarge, QStringLiteral("entry too large"), 0, stored);
            total += size;
            if (total > limits.maxTotalSize)
                return fail(ZipStatus::TooLarge, QStringLiteral("package too large"), 0, stored);
            if (limits.maxInflateRatio > 0 && size > limits.ratioFloor) {
                const zip_uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
                if (packed == 0 || double(size) / double(packed) > limits.maxInflateRatio)
                    return fail(ZipStatus::TooLarge, QStringLiteral("inflate ratio beyond the bound"), 0, stored);
            }
        }
        const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        PlannedEntry e{static_cast<zip_uint64_t>(i), cleaned, directory, size, encrypted};
        const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        e.known = (st.valid & needed) == needed;
        e.method = st.comp_method;
        e.compSize = st.comp_size;
        e.crc = st.crc;
        e.local = records[static_cast<size_t>(i)].local;
        plan->push_back(e);
    }
    return {};
}

// A path the system can create: below PATH_MAX bytes, no segment above
// NAME_MAX. Checked first, so a name of thousands of levels fails before
// anything is written rather than half way.
bool fitsTheSystem(const QString& root, const QString& rel)
{
    const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + rel);
    if (path.size() >= PATH_MAX)
        return false;
    for (const QByteArray& seg : path.split('/'))
        if (seg.size() > NAME_MAX)
            return false;
    return true;
}

// Creates the folder below root and the folders above it, refusing to pass
// through a link. A loop, not recursion: a name may hold any number of levels.
bool makeFolder(const QString& root, const QString& rel, QSet<QString>& made, QString* error)
{
    if (rel.isEmpty() || made.contains(rel))
        return true;
    // Start below the deepest folder already made.
    qsizetype from = 0;
    for (qsizetype slash = rel.lastIndexOf(QLatin1Char('/')); slash > 0;
         slash = rel.lastIndexOf(QLatin1Char('/'), slash - 1)) {
        if (made.contains(rel.left(slash))) {
            from = slash + 1;
            break;
        }
    }
    for (qsizetype end = rel.indexOf(QLatin1Char('/'), from);; end = rel.indexOf(QLatin1Char('/'), end + 1)) {
        const QString part = end < 0 ? rel : rel.left(end);
        const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + part);
        struct stat st;
        if (::lstat(path.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                *error = QStringLiteral("not a folder: %1").arg(part);
                return false;
            }
        } else if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        made.insert(part);
        if (end < 0)
            return true;
    }
}

// Bytes that grow without being zeroed first (realloc moves large blocks
// by remapping them).
struct Bytes {
    unsigned char* p = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    Bytes() = default;
    Bytes(Bytes&& o) noexcept : p(o.p), size(o.size), capacity(o.capacity) { o.p = nullptr; o.size = o.capacity = 0; }
    Bytes& operator=(Bytes&& o) noexcept
    {
        std::swap(p, o.p);
        std::swap(size, o.size);
        std::swap(capacity, o.capacity);
        return *this;
    }
    ~Bytes() { std::free(p); }
    bool reserve(size_t n)
    {
        if (n <= capacity)
            return true;
        auto* q = static_cast<unsigned char*>(std::realloc(p, n));
        if (!q)
            return false;
        p = q;
        capacity = n;
        return true;
    }
    void shrink(size_t n)
    {
        if (n == 0 || n >= capacity)
            return;
        if (auto* q = static_cast<unsigned char*>(std::realloc(p, n))) {
            p = q;
            capacity = n;
        }
    }
    void release()
    {
        std::free(p);
        p = nullptr;
        size = capacity = 0;
    }
};

// Reads want bytes from offset into buf at `at` (to the end of the file when
// toEnd, growing buf); the count read, or -1 with errno set.
qint64 readRange(int fd, qint64 offset, size_t want, bool toEnd, Bytes* buf, size_t at)
{
    if (!buf->reserve(at + want + 1)) {
        errno = ENOMEM;
        return -1;
    }
    size_t got = 0;
    for (;;) {
        if (!toEnd && got == want)
            break;
        if (at + got == buf->capacity && !buf->reserve(buf->capacity + (buf->capacity >> 1) + (1 << 16))) {
            errno = ENOMEM;
            return -1;
        }
        size_t room = buf->capacity - at - got;
        if (!toEnd)
            room = std::min(room, want - got);
        const ssize_t n = ::pread(fd, buf->p + at + got, room, off_t(offset + qint64(got)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    return qint64(got);
}

// Stored and deflated entries without encryption are read straight from the
// archive: one up to this size whole and inflated in one call (the
// whole-buffer inflater is about twice as fast as the streaming one), a
// larger one streamed through the streaming inflater in small pieces.
constexpr zip_uint64_t kDirectWholeBytes = 8 << 20;
constexpr size_t kDirectPiece = 1 << 20;

bool directRoad(const PlannedEntry& e)
{
    return !e.encrypted && e.known && (e.method == ZIP_CM_DEFLATE || e.method == ZIP_CM_STORE);
}

int writeFully(int fd, const unsigned char* p, size_t n);

// What the direct road keeps from entry to entry.
struct DirectReader {
    int fd = -1;
    quint64 archiveSize = 0;
    libdeflate_decompressor* inflater = nullptr;
    z_stream stream{};
    bool streamReady = false;
    Bytes packed, plain;
    ~DirectReader()
    {
        libdeflate_free_decompressor(inflater);
        if (streamReady)
            inflateEnd(&stream);
    }
};

// Writes entry e, read straight from the archive, to the file out, checked
// against its stated sizes and CRC; advance(n) tells of n bytes written
// and false from it cancels.
ZipResult copyDirect(DirectReader* r, const PlannedEntry& e, int out, const std::function<bool(std::uint64_t)>& advance)
{
    auto damaged = [&](const char* why) { return fail(ZipStatus::Damaged, QString::fromLatin1(why), 0, e.name); };
    auto systemFailure = [&](int code) {
        return fail(ZipStatus::FileFailure, QString::fromLocal8Bit(std::strerror(code)), code, e.name);
    };
    char head[30];
    if (::pread(r->fd, head, sizeof head, off_t(e.local)) != qint64(sizeof head)
        || std::memcmp(head, "PK\x03\x04", 4) != 0)
        return damaged("local header damaged");
    const quint64 data = e.local + 30 + u16(head + 26) + u16(head + 28);
    if (data > r->archiveSize || e.compSize > r->archiveSize - data)
        return damaged("entry data outside the file");
    if (e.method == ZIP_CM_STORE && e.compSize != e.size)
        return damaged("stored entry of two sizes");

    if (e.size <= kDirectWholeBytes && e.compSize <= kDirectWholeBytes) {
        const qint64 got = readRange(r->fd, qint64(data), size_t(e.compSize), false, &r->packed, 0);
        if (got < 0)
            return systemFailure(errno);
        if (zip_uint64_t(got) != e.compSize)
            return damaged("entry data outside the file");
        const unsigned char* bytes = r->packed.p;
        if (e.method == ZIP_CM_DEFLATE) {
            if (!r->plain.reserve(size_t(e.size) + 1))
                return systemFailure(ENOMEM);
            switch (libdeflate_deflate_decompress(r->inflater, r->packed.p, size_t(e.compSize), r->plain.p,
                                                  size_t(e.size), nullptr)) {
            case LIBDEFLATE_SUCCESS:
                break;
            case LIBDEFLATE_SHORT_OUTPUT:
                return damaged("entry shorter than declared");
            case LIBDEFLATE_INSUFFICIENT_SPACE:
                return damaged("entry longer than declared");
            default:
                return damaged("compressed data damaged");
            }
            bytes = r->plain.p;
        }
        if (libdeflate_crc32(0, bytes, size_t(e.size)) != e.crc)
            return damaged("CRC error");
        if (const int code = writeFully(out, bytes, size_t(e.size)))
            return systemFailure(code);
        if (!advance(e.size))
            return fail(ZipStatus::Cancelled, QStringLiteral("cancelled"));
        return {};
    }

    z_stream& z = r->stream;
    if (e.method == ZIP_CM_DEFLATE) {
        if (!r->streamReady) {
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
                return systemFailure(ENOMEM);
            r->streamReady = true;
        } else if (inflateReset(&z) != Z_OK) {
            return systemFailure(EIO);
        }
        if (!r->plain.reserve(kDirectPiece))
            return systemFailure(ENOMEM);
    }
    quint64 readAt = data;
    zip_uint64_t left = e.compSize;    // packed bytes not yet read
    zip_uint64_t written = 0;
    uint32_t crc = 0;
    bool ended = false;
    z.avail_in = 0;
    while (!ended) {
        if (z.avail_in == 0 && left > 0) {
            const size_t want = size_t(std::min<zip_uint64_t>(left, kDirectPiece));
            const qint64 got = readRange(r->fd, qint64(readAt), want, false, &r->packed, 0);
            if (got < 0)
                return systemFailure(errno);
            if (size_t(got) != want)
                return damaged("entry data outside the file");
            readAt += want;
            left -= want;
            z.next_in = r->packed.p;
            z.avail_in = uInt(want);
        }
        const unsigned char* bytes = nullptr;
        size_t n = 0;
        if (e.method == ZIP_CM_STORE) {
            bytes = z.next_in;
            n = z.avail_in;
            z.avail_in = 0;
            ended = left == 0;
        } else {
            z.next_out = r->plain.p;
            z.avail_out = uInt(kDirectPiece);
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                ended = true;
            else if (rc == Z_BUF_ERROR && left == 0 && z.avail_in == 0)
                return damaged("entry shorter than declared");
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                return damaged("compressed data damaged");
            bytes = r->plain.p;
            n = kDirectPiece - z.avail_out;
        }
        written += n;
        if (written > e.size)
            return damaged("entry longer than declared");
        crc = libdeflate_crc32(crc, bytes, n);
        if (const int code = writeFully(out, bytes, n))
            return systemFailure(code);
        if (n > 0 && !advance(n))
            return fail(ZipStatus::Cancelled, QStringLiteral("cancelled"));
    }
    if (written != e.size)
        return damaged("entry shorter than declared");
    if (crc != e.crc)
        return damaged("CRC error");
    return {};
}

// 0, or the errno of a failed write.
int writeFully(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += w;
        n -= size_t(w);
    }
    return 0;
}

} // namespace

bool cleanEntryName(const QString& name, QString* cleaned)
{
    cleaned->clear();
    if (name.isEmpty() || name.contains(QChar(0)))
        return false;
    QString s = name;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (s.startsWith(QLatin1Char('/')))
        return false;
    if (s.size() >= 2 && s.at(1) == QLatin1Char(':'))
        return false;
    QStringList parts;
    for (const QString& seg : s.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String(".."))
            return false;
        parts << seg;
    }
    if (parts.isEmpty())
        return false;
    *cleaned = parts.join(QLatin1Char('/'));
    return true;
}

QString decodeEntryName(const QByteArray& raw, quint16 flags, const QByteArray& extraFields)
{
    if (flags & 0x0800)
        return QString::fromUtf8(raw);
    QByteArray unicode;
    if (unicodePathName(raw, extraFields, &unicode) && validUtf8(unicode))
        return QString::fromUtf8(unicode);
    // One converter per thread: opening one costs more than decoding a name.
    thread_local QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    return gbk.decode(raw);
}

QByteArray encodeEntryName(const QString& name)
{
    thread_local QStringEncoder gbk("GB18030", QStringEncoder::Flag::Stateless);
    return gbk.encode(name);
}

ZipResult listEntries(const QString& archive, QStringList* names)
{
    ZipResult r;
    ArchivePtr z = openForReading(archive, &r);
    if (!z)
        return r;
    QStringList found;
    r = entryNames(z.get(), archive, &found);
    if (!r.ok())
        return r;
    names->append(found);
    r.fileCount = static_cast<int>(found.size());
    return r;
}

ZipResult inflatedSize(const QString& archive, quint64* bytes)
{
    ZipResult r;
    ArchivePtr z = openForReading(archive, &r);
    if (!z)
        return r;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    if (n < 0)
        return fail(ZipStatus::Damaged, QStringLiteral("central directory damaged"));
    quint64 total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total += st.size;
    }
    *bytes = total;
    r.fileCount = static_cast<int>(n);
    return r;
}

namespace {

// The progress of an extraction in whole percent of the planned bytes;
// false from the caller's progress cancels.
struct ExtractProgress {
    const Progress& progress;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    int lastPercent = 0;

    bool advance(std::uint64_t bytes)
    {
        done += bytes;
        if (progress && total > 0) {
            const int percent = static_cast<int>(done * 100 / total);
            if (percent != lastPercent) {
                lastPercent = percent;
                if (!progress(percent))
                    return false;
            }
        }
        return true;
    }
};

ZipResult systemFailure(int code, const QString& entry)
{
    return fail(ZipStatus::FileFailure, QString::fromLocal8Bit(std::strerror(code)), code, entry);
}

// An entry's file under root, made new, never through a link.
ZipResult openTarget(const QString& root, const PlannedEntry& e, FdCloser& out)
{
    const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + e.name);
    out.fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    return out.fd < 0 ? systemFailure(errno, e.name) : ZipResult();
}

ZipResult closeTarget(FdCloser& out, const QString& entry)
{
    const int closed = ::close(out.fd);
    out.fd = -1;
    return closed != 0 ? systemFailure(errno, entry) : ZipResult();
}

// The entry read through libzip (encrypted ones, unknown methods).
ZipResult extractThroughLibzip(zip_t* z, const QString& root, const PlannedEntry& e, std::vector<char>& buffer,
                               ExtractProgress& progress)
{
    EntryPtr in(zip_fopen_index(z, e.index, 0));
    if (!in) {
        zip_error_t* ze = zip_get_error(z);
        const int code = zip_error_code_zip(ze);
        const bool password = code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD;
        return fail(password ? ZipStatus::WrongPassword : ZipStatus::Damaged, libzipError(ze), code, e.name);
    }
    FdCloser out;
    if (ZipResult opened = openTarget(root, e, out); !opened.ok())
        return opened;
    // A wrong traditional password passes the header check one time in 256;
    // the data then decrypts to garbage, so any fault in an encrypted
    // entry's data means the password.
    const ZipStatus garbled = e.encrypted ? ZipStatus::WrongPassword : ZipStatus::Damaged;
    zip_uint64_t written = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            zip_error_t* ze = zip_file_get_error(in.get());
            const int code = zip_error_code_zip(ze);
            return fail(garbled, libzipError(ze), code, e.name);
        }
        if (got == 0)
            break;
        written += static_cast<zip_uint64_t>(got);
        if (written > e.size)
            return fail(garbled, QStringLiteral("entry longer than declared"), 0, e.name);
        if (const int code = writeFully(out.fd, reinterpret_cast<const unsigned char*>(buffer.data()), size_t(got)))
            return systemFailure(code, e.name);
        if (!progress.advance(static_cast<std::uint64_t>(got)))
            return fail(ZipStatus::Cancelled, QStringLiteral("cancelled"));
    }
    if (written != e.size)
        return fail(garbled, QStringLiteral("entry shorter than declared"), 0, e.name);
    return closeTarget(out, e.name);
}

// The archive opened with its password and every entry planned, checked and
// given room before anything is written.
ZipResult planArchive(const QString& archive, const QString& targetDir, const ExtractLimits& limits,
                      const QString& password, ArchivePtr& z, std::vector<PlannedEntry>& plan)
{
    ZipResult r;
    z = openForReading(archive, &r);
    if (!z)
        return r;
    if (!password.isEmpty() && zip_set_default_password(z.get(), password.toLatin1().constData()) != 0)
        return fail(ZipStatus::FileFailure, libzipError(zip_get_error(z.get())));
    r = planExtraction(z.get(), archive, limits, !password.isEmpty(), &plan);
    if (!r.ok())
        return r;
    const QString root = QFileInfo(targetDir).absoluteFilePath();
    for (const PlannedEntry& e : plan)
        if (!fitsTheSystem(root, e.name))
            return fail(ZipStatus::TooLarge, QStringLiteral("entry name too long"), 0, e.name);
    if (!QDir().mkpath(targetDir))
        return fail(ZipStatus::FileFailure, QStringLiteral("cannot create %1").arg(targetDir));
    return r;
}

// The direct road reads the archive's own descriptor; without one every
// entry goes through libzip.
void openDirectReader(const QString& archive, FdCloser& archiveFd, DirectReader& direct)
{
    archiveFd.fd = ::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC);
    struct stat archiveStat;
    if (archiveFd.fd >= 0 && ::fstat(archiveFd.fd, &archiveStat) == 0) {
        direct.fd = archiveFd.fd;
        direct.archiveSize = quint64(archiveStat.st_size);
        direct.inflater = libdeflate_alloc_decompressor();
    }
}

} // namespace

ZipResult extractAll(const QString& archive, const QString& targetDir, const Progress& progress,
                     const ExtractLimits& limits, const QString& password)
{
    ArchivePtr z;
    std::vector<PlannedEntry> plan;
    ZipResult r = planArchive(archive, targetDir, limits, password, z, plan);
    if (!r.ok())
        return r;
    const QString root = QFileInfo(targetDir).absoluteFilePath();
    ExtractProgress state{progress};
    for (const PlannedEntry& e : plan)
        state.total += e.size;
    if (progress && !progress(0))
        return fail(ZipStatus::Cancelled, QStringLiteral("cancelled"));

    QSet<QString> made;
    std::vector<char> buffer(1 << 20);
    const std::function<bool(std::uint64_t)> advance = [&state](std::uint64_t bytes) { return state.advance(bytes); };
    FdCloser archiveFd;
    DirectReader direct;
    openDirectReader(archive, archiveFd, direct);
    for (const PlannedEntry& e : plan) {
        QString error;
        if (e.directory) {
            if (!makeFolder(root, e.name, made, &error))
                return fail(ZipStatus::FileFailure, error, 0, e.name);
            continue;
        }
        const int slash = e.name.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && !makeFolder(root, e.name.left(slash), made, &error))
            return fail(ZipStatus::FileFailure, error, 0, e.name);
        ZipResult written;
        if (direct.inflater && directRoad(e)) {
            FdCloser out;
            written = openTarget(root, e, out);
            if (written.ok())
                written = copyDirect(&direct, e, out.fd, advance);
            if (written.ok())
                written = closeTarget(out, e.name);
        } else {
            written = extractThroughLibzip(z.get(), root, e, buffer, state);
        }
        if (!written.ok())
            return written;
        ++r.fileCount;
    }
    if (progress)
        progress(100);
    return r;
}

namespace {

struct ProgressState {
    const Progress* progress = nullptr;
    bool cancelled = false;
    int lastPercent = -1;
    double base = 0.0;   // the final archive's share of the whole
    double span = 1.0;
};

void onProgress(zip_t*, double fraction, void* ud)
{
    auto* s = static_cast<ProgressState*>(ud);
    const int percent = static_cast<int>((s->base + s->span * fraction) * 100.0 + 0.5);
    if (percent <= s->lastPercent)
        return;
    s->lastPercent = percent;
    if (s->progress && *s->progress && !(*s->progress)(percent))
        s->cancelled = true;
}

int onCancel(zip_t*, void* ud)
{
    return static_cast<ProgressState*>(ud)->cancelled ? 1 : 0;
}

// Non-ASCII bytes that are valid UTF-8 ("目录" in GBK is C4 BF C2 BC).
bool readsAsUtf8(const QByteArray& name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; }) && validUtf8(name);
}

// Clears the language-encoding flag (bit 11) in every central record and
// local header of an archive just written (only of the names in `only`
// when given): our names are GBK.
bool clearUtf8Flags(const QString& archive, QString* error, const QSet<QByteArray>* only = nullptr)
{
    std::vector<StoredName> names;
    if (!readStoredNames(archive, &names, error))
        return false;
    QFile f(archive);
    if (!f.open(QIODevice::ReadWrite)) {
        *error = f.errorString();
        return false;
    }
    auto clearAt = [&](qint64 headerOffset, int flagsAt, const char* signature) {
        if (!f.seek(headerOffset))
            return false;
        const QByteArray head = f.read(flagsAt + 2);
        if (head.size() != flagsAt + 2 || !head.startsWith(signature))
            return false;
        const quint16 flags = u16(head.constData() + flagsAt) & ~0x0800;
        const char bytes[2] = {char(flags & 0xFF), char(flags >> 8)};
        return f.seek(headerOffset + flagsAt) && f.write(bytes, 2) == 2;
    };
    for (const StoredName& n : names) {
        if (!(n.flags & 0x0800) || (only && !only->contains(n.raw)))
            continue;
        if (!clearAt(n.record, 8, "PK\x01\x02") || !clearAt(qint64(n.local), 6, "PK\x03\x04")) {
            *error = QStringLiteral("cannot clear the UTF-8 flag");
            return false;
        }
    }
    return f.flush();
}

} // namespace

namespace {

// Files are deflated on worker threads into memory, in archive order and
// a bounded window ahead of the writer; the archive's own writer then takes
// each entry's compressed bytes as they are, so the archive is the one
// file written (no scratch archives to merge).
constexpr qint64 kWindowBytes = 32 << 20;
// A file up to this size is read whole and deflated in one call: the
// whole-buffer compressor is about twice as fast as the streaming one.
constexpr qint64 kWholeBytes = 8 << 20;
// A larger one is cut into pieces deflated side by side. Each piece is
// primed with the 32 KB before it and ends on a byte boundary (the last one
// ends the stream), so the pieces join into one deflate stream.
constexpr qint64 kPieceBytes = 2 << 20;
constexpr qint64 kDictionaryBytes = 32 << 10;
// With one worker pieces gain nothing: a file up to this size is read whole,
constexpr qint64 kWholeAloneBytes = 64 << 20;
// and one up to this size whose start deflates to half its size or less
// (read from its mapping, its compressed bytes few; the streaming
// compressor took two and a half times as long for a 116 MB project).
constexpr qint64 kWholeAloneCompressibleBytes = 256 << 20;
constexpr qint64 kProbeBytes = 1 << 20;
// Beyond this a piecewise entry is written in Zip64 form from the start: its
// compressed size is only known at the end and may pass 4 GiB.
constexpr qint64 kZip64FromBytes = qint64(0xF0000000u);

// A whole file from this size on is deflated from a mapping of it.
constexpr qint64 kMapFromBytes = 1 << 20;

// A file mapped for reading whole, unmapped when it goes.
struct FileMapping {
    void* data = nullptr;
    size_t size = 0;
    FileMapping() = default;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping()
    {
        if (data)
            ::munmap(data, size);
    }
    // The file's size once mapped; -1 (nothing mapped) where it cannot be.
    qint64 map(int fd)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
            return -1;
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED)
            return -1;
        ::madvise(p, size_t(st.st_size), MADV_SEQUENTIAL);
        data = p;
        size = size_t(st.st_size);
        return qint64(size);
    }
};

// One unit of the workers' work: a whole file, or one piece of a large one.
struct Job {
    int source = 0;        // index in the source list
    qint64 offset = 0;
    qint64 length = 0;     // input bytes planned
    bool whole = false;
    bool last = false;     // the file's last piece: read to the file's end
};

struct Deflated {
    Bytes data;                        // raw deflate (a whole stream, or a piece of one)
    uLong crc = 0;                     // of the input bytes
    zip_uint64_t size = 0;             // input bytes
    zip_uint64_t compSize = 0;         // kept when the data goes
    bool done = false;
    bool failed = false;
    int code = 0;
};

// One entry's jobs, in order.
struct EntryJobs {
    size_t first = 0;
    size_t count = 0;
    bool whole = false;
    qint64 size = 0;                   // as listed
    time_t mtime = 0;
};

// Qt counts the CPUs of the affinity mask, so a pinned run gets one.
unsigned workerCount()
{
    return static_cast<unsigned>(std::clamp(QThread::idealThreadCount(), 1, 8));
}

// A worker's compressors, made once and used for all its jobs.
struct Compressors {
    libdeflate_compressor* whole = nullptr;
    z_stream stream{};
    bool streamReady = false;
    // A piece's reads: the same buffer for every piece.
    Bytes in;
    ~Compressors()
    {
        libdeflate_free_compressor(whole);
        if (streamReady)
            deflateEnd(&stream);
    }
};

class DeflatePipeline {
public:
    DeflatePipeline(const QStringList& sources, std::vector<Job> jobs, unsigned workers)
        : m_sources(sources), m_jobs(std::move(jobs)), m_out(m_jobs.size()), m_taken(m_jobs.size(), 0),
          m_released(m_jobs.size(), 0)
    {
        // A worker for every piece's worth of bytes or every few dozen
        // files to deflate, so a few small files do not make (and fill) a
        // compressor on every core.
        qint64 bytes = 0;
        for (const Job& job : m_jobs)
            bytes += job.length;
        const size_t wanted = std::max<size_t>({size_t((bytes + kPieceBytes - 1) / kPieceBytes), (m_jobs.size() + 63) / 64, 1});
        const unsigned n = std::min<unsigned>(workers, static_cast<unsigned>(std::min(wanted, std::max<size_t>(m_jobs.size(), 1))));
        for (unsigned t = 0; t < n && !m_jobs.empty(); ++t)
            m_threads.emplace_back([this] { work(); });
    }
    ~DeflatePipeline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    // Waits for job k; its failed flag and code tell how it went.
    Deflated* wait(size_t k)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] { return m_out[k].done; });
        return &m_out[k];
    }
    // The writer has taken job k's bytes (or gives them up): they go, and
    // the window moves on.
    void release(size_t k)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_released[k])
                return;
            m_released[k] = 1;
            m_out[k].data.release();
            if (m_taken[k])
                m_pending -= m_jobs[k].length;
            while (m_head < m_out.size() && m_released[m_head])
                ++m_head;
        }
        m_wake.notify_all();
    }

private:
    void work()
    {
        Compressors c;
        for (;;) {
            size_t k = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_stop || m_next >= m_jobs.size())
                    return;
                k = m_next++;
                const qint64 size = m_jobs[k].length;
                // The job the writer waits for always goes ahead.
                m_wake.wait(lock, [&] { return m_stop || k == m_head || m_pending + size <= kWindowBytes; });
                if (m_stop)
                    return;
                if (m_released[k]) {
                    m_out[k].done = true;
                    continue;
                }
                m_taken[k] = 1;
                m_pending += size;
            }
            Deflated d;
            run(m_jobs[k], &c, &d);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_released[k])
                    m_out[k] = std::move(d);
                m_out[k].done = true;
            }
            m_wake.notify_all();
        }
    }

    void run(const Job& job, Compressors* c, Deflated* d) const
    {
        FdCloser in;
        in.fd = ::open(QFile::encodeName(m_sources.at(job.source)).constData(), O_RDONLY | O_CLOEXEC);
        if (in.fd < 0) {
            d->failed = true;
            d->code = errno;
            return;
        }
        if (job.whole)
            deflateWhole(in.fd, job, c, d);
        else
            deflatePiece(in.fd, job, c, d);
        d->compSize = d->data.size;
    }

    static void deflateWhole(int fd, const Job& job, Compressors* c, Deflated* d)
    {
        // A large file is deflated from its mapping: read into memory it
        // would be copied, and every page of the copy new memory.
        Bytes in;
        FileMapping mapped;
        qint64 got = job.length >= kMapFromBytes ? mapped.map(fd) : -1;
        if (got >= 0) {
            in.p = static_cast<unsigned char*>(mapped.data);
        } else {
            got = readRange(fd, 0, size_t(job.length), true, &in, 0);
        }
        const auto unborrow = qScopeGuard([&] {
            if (mapped.data)
                in.p = nullptr;
        });
        if (got < 0) {
            d->failed = true;
            d->code = errno;
            return;
        }
        if (!c->whole && !(c->whole = libdeflate_alloc_compressor(1))) {
            d->failed = true;
            d->code = ENOMEM;
            return;
        }
        d->size = zip_uint64_t(got);
        d->crc = libdeflate_crc32(0, in.p, size_t(got));
        const size_t bound = libdeflate_deflate_compress_bound(c->whole, size_t(got));
        if (!d->data.reserve(bound)) {
            d->failed = true;
            d->code = ENOMEM;
            return;
        }
        d->data.size = libdeflate_deflate_compress(c->whole, in.p, size_t(got), d->data.p, bound);
        if (d->data.size == 0) {
            d->failed = true;
            d->code = EIO;
        }
    }

    // Streams the piece through the compressor in small reads, so a worker
    // holds little more than the piece's compressed bytes.
    static void deflatePiece(int fd, const Job& job, Compressors* c, Deflated* d)
    {
        auto failWith = [d](int code) {
            d->failed = true;
            d->code = code;
        };
        z_stream& z = c->stream;
        if (!c->streamReady) {
            if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return failWith(ENOMEM);
            c->streamReady = true;
        } else if (deflateReset(&z) != Z_OK) {
            return failWith(EIO);
        }
        Bytes& in = c->in;
        Bytes& out = d->data;
        const size_t dictionary = size_t(std::min(job.offset, kDictionaryBytes));
        if (dictionary > 0) {
            const qint64 got = readRange(fd, job.offset - qint64(dictionary), dictionary, false, &in, 0);
            if (got < 0)
                return failWith(errno);
            if (got != qint64(dictionary))
                return failWith(EIO);   // the file changed
            if (deflateSetDictionary(&z, in.p, uInt(dictionary)) != Z_OK)
                return failWith(EIO);
        }
        if (!out.reserve(deflateBound(&z, uLong(job.length)) + 64))
            return failWith(ENOMEM);
        // Small reads: a worker holds one, beside its compressor's own state.
        constexpr size_t kRead = 64 << 10;
        uLong crc = ::crc32(0, nullptr, 0);
        size_t used = 0;
        qint64 at = job.offset;
        for (;;) {
            // The last piece reads to the file's end, the others their length.
            const qint64 left = job.offset + job.length - at;
            const size_t want = job.last ? kRead : size_t(std::min<qint64>(left, qint64(kRead)));
            const qint64 got = want > 0 ? readRange(fd, at, want, false, &in, 0) : 0;
            if (got < 0)
                return failWith(errno);
            if (!job.last && got < qint64(want))
                return failWith(EIO);   // the file changed
            at += got;
            const bool end = job.last ? got == 0 : at == job.offset + job.length;
            crc = libdeflate_crc32(crc, in.p, size_t(got));
            z.next_in = in.p;
            z.avail_in = uInt(got);
            const int flush = !end ? Z_NO_FLUSH : job.last ? Z_FINISH : Z_SYNC_FLUSH;
            int rc = Z_OK;
            do {
                if (out.capacity == used && !out.reserve(out.capacity + (out.capacity >> 1) + (1 << 16)))
                    return failWith(ENOMEM);
                const size_t room = std::min<size_t>(out.capacity - used, 1u << 30);
                z.next_out = out.p + used;
                z.avail_out = uInt(room);
                rc = deflate(&z, flush);
                used += room - z.avail_out;
            } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
            // A flush that had just filled the room answers a repeated call
            // with "no progress": nothing was left to give.
            const bool fine = rc == Z_STREAM_END || ((rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_in == 0);
            if (!fine || (end && job.last && rc != Z_STREAM_END))
                return failWith(rc == Z_MEM_ERROR ? ENOMEM : EIO);
            if (end)
                break;
        }
        // Kept at its own size while it waits for the writer: the rest of
        // the room (most of it, for text) goes back at once.
        out.shrink(used);
        d->data.size = used;
        d->size = zip_uint64_t(at - job.offset);
        d->crc = crc;
    }

    const QStringList& m_sources;
    const std::vector<Job> m_jobs;          // in archive order
    std::vector<Deflated> m_out;
    std::vector<char> m_taken;              // a worker has counted it in the window
    std::vector<char> m_released;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::thread> m_threads;
    size_t m_next = 0;                      // the next job a worker takes
    size_t m_head = 0;                      // the first job not released
    qint64 m_pending = 0;                   // input bytes of jobs taken, not released
    bool m_stop = false;
};

// One entry's source for the archive writer: the compressed bytes of its
// jobs in turn, with their CRC and sizes, so the writer copies them as they
// are. A piecewise entry tells its CRC and compressed size once read; the
// writer asks again then and rewrites the entry's header.
struct DeflatedSource {
    DeflatePipeline* pipeline = nullptr;
    const EntryJobs* entry = nullptr;
    size_t piece = 0;                  // the job being read
    size_t at = 0;                     // in it
    bool finished = false;
    uLong crc = 0;
    zip_uint64_t size = 0;
    zip_uint64_t compSize = 0;
    zip_error_t error;

    void releaseRest()
    {
        for (size_t j = piece; j < entry->count; ++j)
            pipeline->release(entry->first + j);
    }
};

zip_int64_t deflatedSourceCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* s = static_cast<DeflatedSource*>(ud);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: {
        const Deflated* d = s->pipeline->wait(s->entry->first);
        if (d->failed) {
            zip_error_set(&s->error, ZIP_ER_READ, d->code);
            return -1;
        }
        s->piece = 0;
        s->at = 0;
        s->finished = false;
        s->crc = ::crc32(0, nullptr, 0);
        s->size = s->compSize = 0;
        return 0;
    }
    case ZIP_SOURCE_READ: {
        size_t copied = 0;
        while (copied < len && s->piece < s->entry->count) {
            const size_t k = s->entry->first + s->piece;
            const Deflated* d = s->pipeline->wait(k);
            if (d->failed) {
                zip_error_set(&s->error, ZIP_ER_READ, d->code);
                return -1;
            }
            const size_t n = std::min<size_t>(len - copied, d->data.size - s->at);
            std::memcpy(static_cast<char*>(data) + copied, d->data.p + s->at, n);
            s->at += n;
            copied += n;
            if (s->at == d->data.size) {
                s->crc = s->piece == 0 ? d->crc : crc32_combine(s->crc, d->crc, z_off_t(d->size));
                s->size += d->size;
                s->compSize += d->data.size;
                s->pipeline->release(k);
                ++s->piece;
                s->at = 0;
            }
        }
        s->finished = s->piece == s->entry->count;
        return zip_int64_t(copied);
    }
    case ZIP_SOURCE_CLOSE:
        s->releaseRest();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->mtime = s->entry->mtime;
        if (s->finished) {
            st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
            st->size = s->size;
            st->comp_size = s->compSize;
            st->crc = zip_uint32_t(s->crc);
        } else if (s->entry->whole) {
            const Deflated* d = s->pipeline->wait(s->entry->first);
            if (d->failed) {
                zip_error_set(&s->error, ZIP_ER_READ, d->code);
                return -1;
            }
            st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
            st->size = d->size;
            st->comp_size = d->compSize;
            st->crc = zip_uint32_t(d->crc);
        } else {
            // Sizes known from the listing; without one, Zip64 from the start.
            st->size = zip_uint64_t(s->entry->size);
            if (s->entry->size >= kZip64FromBytes)
                st->valid &= ~ZIP_STAT_SIZE;
        }
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        auto* a = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, &s->error);
        if (!a)
            return -1;
        // Deflate at the fastest level, as the writer's own deflating marks it.
        a->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        a->general_purpose_bit_flags = 0x0004;
        a->general_purpose_bit_mask = 0x0006;
        return 0;
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        s->releaseRest();
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_source_t* deflatedSource(zip_t* z, DeflatePipeline* pipeline, const EntryJobs* entry)
{
    auto* s = new DeflatedSource;
    s->pipeline = pipeline;
    s->entry = entry;
    zip_error_init(&s->error);
    zip_source_t* src = zip_source_function(z, deflatedSourceCallback, s);
    if (!src) {
        zip_error_fini(&s->error);
        delete s;
    }
    return src;
}

} // namespace

namespace {

// Every listed file must be there, and readable, before anything is
// written; their sizes and times.
ZipResult statSources(const QStringList& sourceFiles, const QStringList& entryNames, std::vector<qint64>& sizes,
                      std::vector<time_t>& mtimes)
{
    sizes.assign(static_cast<size_t>(sourceFiles.size()), 0);
    mtimes.assign(static_cast<size_t>(sourceFiles.size()), 0);
    int found = 0;
    QString firstMissing;
    for (int i = 0; i < sourceFiles.size(); ++i) {
        const QByteArray src = QFile::encodeName(sourceFiles.at(i));
        struct stat st;
        if (::stat(src.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (firstMissing.isNull())
                firstMissing = entryNames.at(i);
            continue;
        }
        if (::access(src.constData(), R_OK) != 0)
            return fail(ZipStatus::FileFailure, QString::fromLocal8Bit(std::strerror(errno)), errno,
                        entryNames.at(i));
        sizes[static_cast<size_t>(i)] = st.st_size;
        mtimes[static_cast<size_t>(i)] = st.st_mtime;
        ++found;
    }
    if (found != sourceFiles.size()) {
        ZipResult r = fail(ZipStatus::Missing, QStringLiteral("listed file missing"), 0, firstMissing);
        r.fileCount = found;
        return r;
    }
    return {};
}

// Every file with bytes to deflate goes to the workers, whole or in
// pieces; stored and empty ones are the writer's own (entryOf SIZE_MAX).
struct DeflatePlan {
    std::vector<Job> jobs;
    std::vector<EntryJobs> deflated;
    std::vector<size_t> entryOf;
};

// Whether the file's first kProbeBytes deflate to half their size or less.
bool startCompressesWell(const QString& file)
{
    FdCloser in;
    in.fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        return false;
    Bytes probe;
    const qint64 got = readRange(in.fd, 0, size_t(kProbeBytes), false, &probe, 0);
    if (got <= 0)
        return false;
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    if (!c)
        return false;
    std::vector<unsigned char> out(size_t(got) / 2);
    const size_t n = libdeflate_deflate_compress(c, probe.p, size_t(got), out.data(), out.size());
    libdeflate_free_compressor(c);
    return n > 0;
}

DeflatePlan planDeflate(const std::vector<qint64>& sizes, const std::vector<time_t>& mtimes,
                        const QList<bool>& stored, unsigned workers, const QStringList& sources)
{
    DeflatePlan plan;
    plan.entryOf.assign(sizes.size(), SIZE_MAX);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const qint64 size = sizes[i];
        if (stored.value(qsizetype(i), false) || size == 0)
            continue;
        EntryJobs e;
        e.first = plan.jobs.size();
        e.size = size;
        e.mtime = mtimes[i];
        e.whole = size <= kWholeBytes
            || (workers == 1
                && (size <= kWholeAloneBytes
                    || (size <= kWholeAloneCompressibleBytes && startCompressesWell(sources.at(qsizetype(i))))));
        if (e.whole) {
            plan.jobs.push_back({int(i), 0, size, true, true});
        } else {
            for (qint64 at = 0; at < size; at += kPieceBytes)
                plan.jobs.push_back({int(i), at, std::min(kPieceBytes, size - at), false, at + kPieceBytes >= size});
        }
        e.count = plan.jobs.size() - e.first;
        plan.entryOf[i] = plan.deflated.size();
        plan.deflated.push_back(e);
    }
    return plan;
}

// One file into the archive under its name. Names are unique already:
// ZIP_FL_OVERWRITE would make libzip compare the name with every earlier
// one (its hash is bypassed for CP437 look-ups); CP437 keeps the bytes as
// they are, without the UTF-8 flag. libzip refuses CP437 for bytes that
// also read as UTF-8, so those go in flagged (lookalike) and lose the flag
// once the archive is written.
ZipResult addFile(zip_t* z, const QString& source, QString name, zip_source_t* deflated, bool stored,
                  const QString& password, bool& lookalike)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    zip_source_t* src = deflated ? deflated : zip_source_file(z, QFile::encodeName(source).constData(), 0, -1);
    if (!src)
        return fail(ZipStatus::FileFailure, libzipError(zip_get_error(z)), 0, name);
    const QByteArray encoded = encodeEntryName(name);
    lookalike = readsAsUtf8(encoded);
    const zip_int64_t idx = zip_file_add(z, encoded.constData(), src, lookalike ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_CP437);
    if (idx < 0) {
        zip_source_free(src);
        return fail(ZipStatus::FileFailure, libzipError(zip_get_error(z)), 0, name);
    }
    if (!deflated)
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 stored ? 0 : 1);
    if (!password.isEmpty()
        && zip_file_set_encryption(z, static_cast<zip_uint64_t>(idx), ZIP_EM_TRAD_PKWARE,
                                   password.toLatin1().constData()) != 0)
        return fail(ZipStatus::FileFailure, libzipError(zip_get_error(z)), 0, name);
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16);
    return {};
}

// The archive written into temp: libzip writes no file for an empty one,
// and the flagged names lose their flag.
ZipResult closeArchive(ArchivePtr& z, const QString& temp, const ProgressState& state, bool utf8Lookalikes)
{
    const zip_int64_t entries = zip_get_num_entries(z.get(), 0);
    if (zip_close(z.get()) != 0) {
        const QString message = libzipError(zip_get_error(z.get()));
        const int code = zip_error_code_zip(zip_get_error(z.get()));
        return fail(state.cancelled ? ZipStatus::Cancelled : ZipStatus::FileFailure, message, code);
    }
    z.release();
    if (entries == 0) {
        static const char emptyZip[22] = {'P', 'K', 5, 6};
        QFile f(temp);
        if (!f.open(QIODevice::WriteOnly) || f.write(emptyZip, 22) != 22)
            return fail(ZipStatus::FileFailure, f.errorString());
    }
    if (utf8Lookalikes) {
        QString error;
        if (!clearUtf8Flags(temp, &error))
            return fail(ZipStatus::FileFailure, error);
    }
    return {};
}

} // namespace

ZipResult writeArchiveFiles(const QString& target, const QStringList& sourceFiles,
                            const QStringList& entryNames, const Progress& progress, const QString& password,
                            const QList<bool>& stored)
{
    if (sourceFiles.size() != entryNames.size() || (!stored.isEmpty() && stored.size() != sourceFiles.size()))
        return fail(ZipStatus::FileFailure, QStringLiteral("names and files differ in number"));
    std::vector<qint64> sizes;
    std::vector<time_t> mtimes;
    if (ZipResult checked = statSources(sourceFiles, entryNames, sizes, mtimes); !checked.ok())
        return checked;

    // The pipeline outlives the archive, whose sources read from it.
    const unsigned workers = workerCount();
    DeflatePlan plan = planDeflate(sizes, mtimes, stored, workers, sourceFiles);
    DeflatePipeline pipeline(sourceFiles, std::move(plan.jobs), workers);

    ProgressState state;
    state.progress = &progress;
    platform::ReplaceGuard out(target);
    if (!out.isOpen())
        return fail(ZipStatus::FileFailure, out.errorString());
    const QString temp = out.tempFile();
    ZipResult created;
    ArchivePtr z = createArchive(temp, &created);
    if (!z)
        return created;
    zip_register_progress_callback_with_state(z.get(), 0.005, onProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(z.get(), onCancel, nullptr, &state);

    int added = 0;
    bool utf8Lookalikes = false;
    for (int i = 0; i < sourceFiles.size(); ++i) {
        const size_t job = plan.entryOf[static_cast<size_t>(i)];
        zip_source_t* deflated = nullptr;
        if (job != SIZE_MAX) {
            deflated = deflatedSource(z.get(), &pipeline, &plan.deflated[job]);
            if (!deflated)
                return fail(ZipStatus::FileFailure, libzipError(zip_get_error(z.get())), 0,
                            QString(entryNames.at(i)).replace(QLatin1Char('\\'), QLatin1Char('/')));
        }
        bool lookalike = false;
        if (ZipResult r = addFile(z.get(), sourceFiles.at(i), entryNames.at(i), deflated, stored.value(i, false),
                                  password, lookalike);
            !r.ok())
            return r;
        utf8Lookalikes = utf8Lookalikes || lookalike;
        ++added;
    }
    if (ZipResult closed = closeArchive(z, temp, state, utf8Lookalikes); !closed.ok())
        return closed;
    if (!out.commit())
        return fail(ZipStatus::FileFailure, out.errorString());
    if (progress)
        progress(100);
    ZipResult r;
    r.fileCount = added;
    return r;
}

ZipResult writeArchive(const QString& target, const QString& baseDir, const QStringList& names,
                       const Progress& progress, const QString& password)
{
    QStringList sources;
    QStringList entries;
    for (const QString& n : names) {
        QString rel = n;
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        sources << baseDir + QLatin1Char('/') + rel;
        entries << rel;
    }
    return writeArchiveFiles(target, sources, entries, progress, password);
}

void keepCompressorMemory()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        // One heap for every thread: what a worker frees (a deflated piece,
        // a run of markup) is free for the next step on any thread, and
        // malloc_trim gives it back; a heap of a thread's own keeps its top
        // in memory under the threshold above, and a large save's many
        // workers would each keep megabytes beside the document.
        mallopt(M_ARENA_MAX, 1);
    });
#endif
}

void giveBackFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

struct EntryReader::State {
    ArchivePtr archive;
    std::vector<PlannedEntry> plan;
    QHash<QString, size_t> byName;   // lower-case name -> plan index
};

EntryReader::EntryReader() = default;

EntryReader::~EntryReader()
{
    delete m_state;
}

ZipResult EntryReader::open(const QString& archive, const ExtractLimits& limits)
{
    delete m_state;
    m_state = nullptr;
    ZipResult r;
    auto state = std::make_unique<State>();
    state->archive = openForReading(archive, &r);
    if (!state->archive)
        return r;
    r = planExtraction(state->archive.get(), archive, limits, false, &state->plan);
    if (!r.ok())
        return r;
    for (size_t i = 0; i < state->plan.size(); ++i) {
        const PlannedEntry& e = state->plan[i];
        if (e.directory)
            continue;
        // Two entries of one name would let a reader and a checker see different parts.
        if (state->byName.contains(e.name.toLower()))
            return fail(ZipStatus::Damaged, QStringLiteral("entry name stored twice"), 0, e.name);
        state->byName.insert(e.name.toLower(), i);
    }
    m_state = state.release();
    r.fileCount = int(m_state->byName.size());
    return r;
}

QStringList EntryReader::names() const
{
    QStringList out;
    if (m_state)
        for (const PlannedEntry& e : m_state->plan)
            if (!e.directory)
                out << e.name;
    return out;
}

bool EntryReader::contains(const QString& name) const
{
    return m_state && m_state->byName.contains(name.toLower());
}

EntryReader::Stream::Stream(EntryReader& reader, const QString& name)
{
    if (!reader.contains(name)) {
        m_result = fail(ZipStatus::Missing, QStringLiteral("no such entry"), 0, name);
        return;
    }
    const PlannedEntry& e = reader.m_state->plan[reader.m_state->byName.value(name.toLower())];
    m_name = e.name;
    m_size = e.size;
    m_file = zip_fopen_index(reader.m_state->archive.get(), e.index, 0);
    if (!m_file)
        m_result = fail(ZipStatus::Damaged, libzipError(zip_get_error(reader.m_state->archive.get())), 0, e.name);
}

EntryReader::Stream::~Stream()
{
    EntryPtr close(static_cast<zip_file_t*>(m_file));
}

qint64 EntryReader::Stream::read(char* buffer, qint64 size)
{
    if (!m_result.ok())
        return -1;
    if (m_ended || size <= 0)
        return 0;
    zip_file_t* in = static_cast<zip_file_t*>(m_file);
    if (m_got == m_size) {
        // One byte past the declared size must read as the end: that read
        // also makes libzip check the CRC.
        char extra = 0;
        const zip_int64_t n = zip_fread(in, &extra, 1);
        if (n < 0)
            m_result = fail(ZipStatus::Damaged, libzipError(zip_file_get_error(in)), 0, m_name);
        else if (n != 0)
            m_result = fail(ZipStatus::Damaged, QStringLiteral("entry longer than declared"), 0, m_name);
        m_ended = m_result.ok();
        return m_result.ok() ? 0 : -1;
    }
    const zip_int64_t n = zip_fread(in, buffer, std::min<zip_uint64_t>(zip_uint64_t(size), m_size - m_got));
    if (n < 0) {
        m_result = fail(ZipStatus::Damaged, libzipError(zip_file_get_error(in)), 0, m_name);
        return -1;
    }
    if (n == 0) {
        m_result = fail(ZipStatus::Damaged, QStringLiteral("entry shorter than declared"), 0, m_name);
        return -1;
    }
    m_got += zip_uint64_t(n);
    return qint64(n);
}

ZipResult EntryReader::read(const QString& name, QByteArray* bytes)
{
    bytes->clear();
    Stream in(*this, name);
    if (!in.result().ok())
        return in.result();
    QByteArray data(qsizetype(in.size()), Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        // Past the declared size, the read that checks the end.
        char extra = 0;
        const bool full = got == data.size();
        const qint64 n = full ? in.read(&extra, 1) : in.read(data.data() + got, data.size() - got);
        if (n < 0)
            return in.result();
        if (full)
            break;
        got += n;
    }
    *bytes = std::move(data);
    return {};
}

ZipResult copyPackage(const QString& source, const QString& target, const QMap<QString, QByteArray>& replaced,
                      const QStringList& removed)
{
    ZipResult r;
    ArchivePtr src = openForReading(source, &r);
    if (!src)
        return r;
    QStringList names;
    r = entryNames(src.get(), source, &names);
    if (!r.ok())
        return r;
    std::vector<StoredName> stored;
    QString error;
    if (!readStoredNames(source, &stored, &error))
        return fail(ZipStatus::Damaged, error);

    auto key = [](const QString& name) {
        QString cleaned;
        return (cleanEntryName(name, &cleaned) ? cleaned : name).toLower();
    };
    QSet<QString> drop;
    for (const QString& n : removed)
        drop.insert(key(n));
    QMap<QString, QString> replacedKeys;   // key -> name as given
    for (auto it = replaced.begin(); it != replaced.end(); ++it)
        replacedKeys.insert(key(it.key()), it.key());

    platform::ReplaceGuard out(target);
    if (!out.isOpen())
        return fail(ZipStatus::FileFailure, out.errorString());
    ArchivePtr dst = createArchive(out.tempFile(), &r);
    if (!dst)
        return r;
    QSet<QByteArray> flagsToClear;

    // New bytes go in deflated; libzip frees its copy when the archive closes.
    auto bufferSource = [&](const QByteArray& bytes) {
        void* data = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
        if (data)
            std::memcpy(data, bytes.constData(), size_t(bytes.size()));
        zip_source_t* s = data ? zip_source_buffer(dst.get(), data, zip_uint64_t(bytes.size()), 1) : nullptr;
        if (!s)
            std::free(data);
        return s;
    };
    int added = 0;
    auto add = [&](const QByteArray& rawName, bool utf8Flag, zip_source_t* s) -> zip_int64_t {
        if (!s)
            return -1;
        zip_flags_t flags = ZIP_FL_ENC_CP437;
        if (utf8Flag) {
            flags = ZIP_FL_ENC_UTF_8;
        } else if (readsAsUtf8(rawName)) {
            flags = ZIP_FL_ENC_GUESS;
            flagsToClear.insert(rawName);
        }
        const zip_int64_t idx = zip_file_add(dst.get(), rawName.constData(), s, flags);
        if (idx < 0)
            zip_source_free(s);
        else
            ++added;
        return idx;
    };

    QSet<QString> written;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString k = key(names.at(i));
        if (drop.contains(k))
            continue;
        const StoredName& name = stored[size_t(i)];
        const bool utf8 = name.flags & 0x0800;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(src.get(), zip_uint64_t(i), 0, &st) != 0)
            return fail(ZipStatus::Damaged, libzipError(zip_get_error(src.get())), 0, names.at(i));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return fail(ZipStatus::Damaged, QStringLiteral("encrypted entry"), 0, names.at(i));
        zip_int64_t idx = -1;
        if (replacedKeys.contains(k)) {
            idx = add(name.raw, utf8, bufferSource(replaced.value(replacedKeys.value(k))));
            if (idx >= 0)
                zip_set_file_compression(dst.get(), zip_uint64_t(idx), ZIP_CM_DEFLATE, 1);
            written.insert(k);
        } else {
            idx = add(name.raw, utf8, zip_source_zip(dst.get(), src.get(), zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1));
        }
        if (idx < 0)
            return fail(ZipStatus::FileFailure, libzipError(zip_get_error(dst.get())), 0, names.at(i));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(src.get(), zip_uint64_t(i), 0, &opsys, &attributes) == 0)
            zip_file_set_external_attributes(dst.get(), zip_uint64_t(idx), 0, opsys, attributes);
        if (st.valid & ZIP_STAT_MTIME)
            zip_file_set_mtime(dst.get(), zip_uint64_t(idx), st.mtime, 0);
    }
    for (auto it = replacedKeys.begin(); it != replacedKeys.end(); ++it) {
        if (written.contains(it.key()))
            continue;
        QString name = it.value();
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const zip_int64_t idx = add(encodeEntryName(name), false, bufferSource(replaced.value(it.value())));
        if (idx < 0)
            return fail(ZipStatus::FileFailure, libzipError(zip_get_error(dst.get())), 0, name);
        zip_set_file_compression(dst.get(), zip_uint64_t(idx), ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(dst.get()) != 0)
        return fail(ZipStatus::FileFailure, libzipError(zip_get_error(dst.get())));
    dst.release();
    src.reset();
    if (!flagsToClear.isEmpty() && !clearUtf8Flags(out.tempFile(), &error, &flagsToClear))
        return fail(ZipStatus::FileFailure, error);
    if (!out.commit())
        return fail(ZipStatus::FileFailure, out.errorString());
    r = {};
    r.fileCount = added;
    return r;
}

} // namespace ziplayer
