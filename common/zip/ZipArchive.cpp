#include "common/zip/ZipArchive.h"

#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringConverter>
#include <QTemporaryDir>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

ArchivePtr openForReading(const QString& archive, ZipResult* result)
{
    int err = 0;
    const QByteArray path = QFile::encodeName(archive);
    zip_t* z = zip_open(path.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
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

struct PlannedEntry {
    zip_uint64_t index = 0;
    QString name;       // cleaned, "/" separated
    bool directory = false;
    zip_uint64_t size = 0;
};

// Checks every entry before anything is written.
ZipResult planExtraction(zip_t* z, const ExtractLimits& limits, std::vector<PlannedEntry>* plan)
{
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0)
        return fail(ZipStatus::Damaged, QStringLiteral("no central directory"));
    if (static_cast<zip_uint64_t>(n) > limits.maxEntries)
        return fail(ZipStatus::TooLarge, QStringLiteral("too many entries (%1)").arg(n));
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(z, i, ZIP_FL_ENC_RAW);
        if (!raw)
            return fail(ZipStatus::Damaged, QStringLiteral("entry %1 has no name").arg(i));
        const QString stored = decodeEntryName(QByteArray(raw));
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
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return fail(ZipStatus::Damaged, QStringLiteral("encrypted entry"), 0, stored);
        if (!directory && (st.valid & ZIP_STAT_COMP_METHOD)
            && !zip_compression_method_supported(st.comp_method, 0))
            return fail(ZipStatus::Damaged, QStringLiteral("unsupported compression"), 0, stored);
        QString cleaned;
        if (!cleanEntryName(stored, &cleaned)) {
            // A bare "./" style directory entry names the folder itself.
            if (directory && !stored.contains(QLatin1String("..")) && cleaned.isEmpty()
                && !stored.startsWith(QLatin1Char('/')) && !stored.startsWith(QLatin1Char('\\')))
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
        }
        plan->push_back({static_cast<zip_uint64_t>(i), cleaned, directory, size});
    }
    return {};
}

// Creates the folder below root, refusing to pass through a link.
bool makeFolder(const QString& root, const QString& rel, QSet<QString>& made, QString* error)
{
    if (rel.isEmpty() || made.contains(rel))
        return true;
    const int slash = rel.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makeFolder(root, rel.left(slash), made, error))
        return false;
    const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + rel);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            *error = QStringLiteral("not a folder: %1").arg(rel);
            return false;
        }
    } else if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    made.insert(rel);
    return true;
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

QString decodeEntryName(const QByteArray& raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(raw);
    if (!utf8.hasError())
        return asUtf8;
    QStringDecoder gbk("GB18030");
    return gbk.decode(raw);
}

QByteArray encodeEntryName(const QString& name)
{
    QStringEncoder gbk("GB18030");
    return gbk.encode(name);
}

ZipResult listEntries(const QString& archive, QStringList* names)
{
    ZipResult r;
    ArchivePtr z = openForReading(archive, &r);
    if (!z)
        return r;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(z.get(), i, ZIP_FL_ENC_RAW);
        names->append(raw ? decodeEntryName(QByteArray(raw)) : QString());
    }
    r.fileCount = static_cast<int>(n);
    return r;
}

ZipResult extractAll(const QString& archive, const QString& targetDir, const Progress& progress,
                     const ExtractLimits& limits)
{
    ZipResult r;
    ArchivePtr z = openForReading(archive, &r);
    if (!z)
        return r;
    std::vector<PlannedEntry> plan;
    r = planExtraction(z.get(), limits, &plan);
    if (!r.ok())
        return r;
    if (!QDir().mkpath(targetDir))
        return fail(ZipStatus::FileFailure, QStringLiteral("cannot create %1").arg(targetDir));
    const QString root = QFileInfo(targetDir).absoluteFilePath();

    std::uint64_t total = 0;
    for (const PlannedEntry& e : plan)
        total += e.size;
    std::uint64_t done = 0;
    if (progress && !progress(0))
        return fail(ZipStatus::Cancelled, QStringLiteral("cancelled"));

    QSet<QString> made;
    std::vector<char> buffer(1 << 20);
    int lastPercent = 0;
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

        EntryPtr in(zip_fopen_index(z.get(), e.index, 0));
        if (!in)
            return fail(ZipStatus::Damaged, libzipError(zip_get_error(z.get())), 0, e.name);
        const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + e.name);
        FdCloser out;
        out.fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out.fd < 0)
            return fail(ZipStatus::FileFailure, QString::fromLocal8Bit(std::strerror(errno)), errno, e.name);
        zip_uint64_t written = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
            if (got < 0) {
                zip_error_t* ze = zip_file_get_error(in.get());
                return fail(ZipStatus::Damaged, libzipError(ze), zip_error_code_zip(ze), e.name);
            }
            if (got == 0)
                break;
            written += static_cast<zip_uint64_t>(got);
            if (written > e.size)
                return fail(ZipStatus::Damaged, QStringLiteral("entry longer than declared"), 0, e.name);
            const char* p = buffer.data();
            zip_int64_t left = got;
            while (left > 0) {
                const ssize_t w = ::write(out.fd, p, static_cast<size_t>(left));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    return fail(ZipStatus::FileFailure, QString::fromLocal8Bit(std::strerror(errno)),
                                errno, e.name);
                }
                p += w;
                left -= w;
            }
            done += static_cast<std::uint64_t>(got);
            if (progress && total > 0) {
                const int percent = static_cast<int>(done * 100 / total);
                if (percent != lastPercent) {
                    lastPercent = percent;
                    if (!progress(percent))
                        return fail(ZipStatus::Cancelled, QStringLiteral("cancelled"));
                }
            }
        }
        if (written != e.size)
            return fail(ZipStatus::Damaged, QStringLiteral("entry shorter than declared"), 0, e.name);
        if (::close(out.fd) != 0) {
            out.fd = -1;
            return fail(ZipStatus::FileFailure, QString::fromLocal8Bit(std::strerror(errno)), errno, e.name);
        }
        out.fd = -1;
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

} // namespace

namespace {

// Files of at least this size are deflated on worker threads into scratch
// archives first; the final archive then takes their compressed bytes as
// they are.
constexpr qint64 kParallelMinSize = 1 << 20;

struct Precompression {
    std::vector<QString> archives;   // per source index; empty when not precompressed
    ZipResult result;
};

Precompression precompress(const QStringList& sources, const std::vector<qint64>& sizes,
                           const QString& scratch, ProgressState& state, qint64 totalBytes)
{
    Precompression out;
    out.archives.resize(static_cast<size_t>(sources.size()));
    std::vector<int> big;
    for (int i = 0; i < sources.size(); ++i)
        if (sizes[static_cast<size_t>(i)] >= kParallelMinSize)
            big.push_back(i);
    if (big.size() < 2)
        return out;
    std::atomic<size_t> next{0};
    std::atomic<qint64> doneBytes{0};
    std::atomic<size_t> finished{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable wake;
    auto worker = [&] {
        for (;;) {
            const size_t k = next.fetch_add(1);
            if (k >= big.size() || stop.load())
                break;
            const int i = big[k];
            const QString archive = scratch + QStringLiteral("/%1.zip").arg(i);
            int err = 0;
            zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_EXCL, &err);
            QString error;
            if (!z) {
                error = QStringLiteral("scratch archive: error %1").arg(err);
            } else {
                zip_source_t* src = zip_source_file(z, QFile::encodeName(sources.at(i)).constData(), 0, -1);
                const zip_int64_t idx = src ? zip_file_add(z, "f", src, 0) : -1;
                if (idx < 0) {
                    if (src)
                        zip_source_free(src);
                    error = libzipError(zip_get_error(z));
                    zip_discard(z);
                } else {
                    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 1);
                    if (zip_close(z) != 0) {
                        error = libzipError(zip_get_error(z));
                        zip_discard(z);
                    }
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!error.isEmpty() && out.result.ok()) {
                    out.result = fail(ZipStatus::FileFailure, error, 0, sources.at(i));
                    stop = true;
                } else if (error.isEmpty()) {
                    out.archives[static_cast<size_t>(i)] = archive;
                }
            }
            doneBytes += sizes[static_cast<size_t>(i)];
            ++finished;
            wake.notify_all();
        }
    };
    const unsigned n = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(),
                                                       static_cast<unsigned>(std::min<size_t>(big.size(), 8))));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < n; ++t)
        threads.emplace_back(worker);
    // The caller's thread reports progress (it may pump events) while the
    // workers run; the compression is the bulk of the work.
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (finished.load() < big.size() && !stop.load()) {
            wake.wait_for(lock, std::chrono::milliseconds(50));
            lock.unlock();
            onProgress(nullptr, totalBytes > 0 ? 0.9 * double(doneBytes.load()) / double(totalBytes) : 0.0, &state);
            if (state.cancelled)
                stop = true;
            lock.lock();
        }
    }
    stop = stop.load() || state.cancelled;
    for (std::thread& t : threads)
        t.join();
    if (state.cancelled && out.result.ok())
        out.result = fail(ZipStatus::Cancelled, QStringLiteral("cancelled"));
    return out;
}

} // namespace

ZipResult writeArchiveFiles(const QString& target, const QStringList& sourceFiles,
                            const QStringList& entryNames, const Progress& progress)
{
    if (sourceFiles.size() != entryNames.size())
        return fail(ZipStatus::FileFailure, QStringLiteral("names and files differ in number"));

    // Every listed file must be there before anything is written.
    std::vector<qint64> sizes(static_cast<size_t>(sourceFiles.size()), 0);
    qint64 totalBytes = 0;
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
        totalBytes += st.st_size;
        ++found;
    }
    if (found != sourceFiles.size()) {
        ZipResult r = fail(ZipStatus::Missing, QStringLiteral("listed file missing"), 0, firstMissing);
        r.fileCount = found;
        return r;
    }

    const QFileInfo targetInfo(target);
    const QString dir = targetInfo.absolutePath();
    ProgressState state;
    state.progress = &progress;

    QTemporaryDir scratch(dir + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".XXXXXX"));
    Precompression pre;
    pre.archives.resize(static_cast<size_t>(sourceFiles.size()));
    if (scratch.isValid()) {
        pre = precompress(sourceFiles, sizes, scratch.path(), state, totalBytes);
        if (!pre.result.ok())
            return pre.result;
    }

    if (std::any_of(pre.archives.begin(), pre.archives.end(), [](const QString& a) { return !a.isEmpty(); })) {
        state.base = 0.9;
        state.span = 0.1;
    }
    platform::ReplaceGuard out(target);
    if (!out.isOpen())
        return fail(ZipStatus::FileFailure, out.errorString());
    const QString temp = out.tempFile();
    int err = 0;
    zip_t* raw = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!raw) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        ZipResult r = fail(ZipStatus::FileFailure, libzipError(&e), err);
        zip_error_fini(&e);
        return r;
    }
    ArchivePtr z(raw);
    zip_register_progress_callback_with_state(z.get(), 0.005, onProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(z.get(), onCancel, nullptr, &state);

    std::vector<ArchivePtr> parts;   // must outlive the final archive's close
    int added = 0;
    for (int i = 0; i < sourceFiles.size(); ++i) {
        QString name = entryNames.at(i);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        zip_source_t* source = nullptr;
        bool compressed = false;
        const QString& part = pre.archives[static_cast<size_t>(i)];
        if (!part.isEmpty()) {
            int perr = 0;
            zip_t* p = zip_open(QFile::encodeName(part).constData(), ZIP_RDONLY, &perr);
            if (p) {
                parts.emplace_back(p);
                source = zip_source_zip(z.get(), p, 0, ZIP_FL_COMPRESSED, 0, -1);
                compressed = source != nullptr;
            }
        }
        if (!source)
            source = zip_source_file(z.get(), QFile::encodeName(sourceFiles.at(i)).constData(), 0, -1);
        if (!source)
            return fail(ZipStatus::FileFailure, libzipError(zip_get_error(z.get())), 0, name);
        const QByteArray encoded = encodeEntryName(name);
        const zip_int64_t idx = zip_file_add(z.get(), encoded.constData(), source,
                                             ZIP_FL_ENC_CP437 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(source);
            return fail(ZipStatus::FileFailure, libzipError(zip_get_error(z.get())), 0, name);
        }
        if (!compressed)
            zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 1);
        zip_file_set_external_attributes(z.get(), static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                         (S_IFREG | 0644u) << 16);
        ++added;
    }
    const zip_int64_t entries = zip_get_num_entries(z.get(), 0);
    if (zip_close(z.get()) != 0) {
        const QString message = libzipError(zip_get_error(z.get()));
        const int code = zip_error_code_zip(zip_get_error(z.get()));
        return fail(state.cancelled ? ZipStatus::Cancelled : ZipStatus::FileFailure, message, code);
    }
    z.release();
    parts.clear();
    if (entries == 0) {
        // libzip writes no file for an empty archive: make the empty one.
        static const char emptyZip[22] = {'P', 'K', 5, 6};
        QFile f(temp);
        if (!f.open(QIODevice::WriteOnly) || f.write(emptyZip, 22) != 22)
            return fail(ZipStatus::FileFailure, f.errorString());
    }
    if (!out.commit())
        return fail(ZipStatus::FileFailure, out.errorString());
    if (progress)
        progress(100);
    ZipResult r;
    r.fileCount = added;
    return r;
}

ZipResult writeArchive(const QString& target, const QString& baseDir, const QStringList& names,
                       const Progress& progress)
{
    QStringList sources;
    QStringList entries;
    for (const QString& n : names) {
        QString rel = n;
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        sources << baseDir + QLatin1Char('/') + rel;
        entries << rel;
    }
    return writeArchiveFiles(target, sources, entries, progress);
}

} // namespace ziplayer
