#include "docgen/pdf/LargeStreams.h"

#include "platform/pdf/FileSource.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QUtil.hh>

// RC4 through libcrypto's own cipher: the library's provider (nettle's
// byte loop) takes half as long again over a bid's scans.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace docgen::pdf {

namespace {

// Below this a stream costs the writer little; the page contents stay its.
constexpr long long kLarge = 64 * 1024;
constexpr int kMaxThreads = 8;

// The end of a stream the writer wrote empty, as it writes it.
constexpr std::string_view kEmptyEnd = "/Length 0 >>\nstream\nendstream\nendobj\n";
constexpr std::string_view kStreamEnd = "endstream\nendobj\n";

bool keptFilter(QPDFObjectHandle filter)
{
    if (!filter.isName())
        return false;
    const std::string name = filter.getName();
    return name == "/FlateDecode" || name == "/Fl" || name == "/DCTDecode" || name == "/DCT";
}

bool qualifies(QPDFObjectHandle stream)
{
    QPDFObjectHandle dict = stream.getDict();
    if (stream.isDataModified() || !stream.getFilterOnWrite() || dict.isDictionaryOfType("/Metadata"))
        return false;
    if (!keptFilter(dict.getKey("/Filter")))
        return false;
    QPDFObjectHandle length = dict.getKey("/Length");
    return length.isInteger() && length.getIntValue() >= kLarge;
}

bool putAt(int fd, std::string_view bytes, off_t at)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Writes a stream's data, encrypted on the way when there is a key, into
// its place in the file, in pieces as the library reads them, through
// buffer (kPiece bytes, the caller's: one for all the streams it writes).
class IntoFile : public Pipeline {
public:
    static constexpr size_t kPiece = 256 * 1024;

    IntoFile(int fd, off_t at, size_t expected, const std::string& key, unsigned char* buffer)
        : Pipeline("stream data into its place", nullptr), m_fd(fd), m_at(at), m_expected(expected), m_buffer(buffer)
    {
        if (!key.empty()) {
            m_encrypt = true;
            RC4_set_key(&m_rc4, int(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
        }
    }

    void write(unsigned char const* data, size_t len) override
    {
        if (m_done + m_filled + len > m_expected)
            throw std::runtime_error("stream data longer than its /Length");
        while (len > 0) {
            const size_t n = std::min(len, kPiece - m_filled);
            unsigned char* to = m_buffer + m_filled;
            if (m_encrypt)
                RC4(&m_rc4, n, data, to);
            else
                std::memcpy(to, data, n);
            data += n;
            len -= n;
            m_filled += n;
            if (m_filled == kPiece)
                flush();
        }
    }
    void finish() override { flush(); }
    // Once the library has given all: the length it said, sent on to the disk.
    void complete()
    {
        flush();
        if (m_done != m_expected)
            throw std::runtime_error("stream data shorter than its /Length");
        // Only a start: the flush at the commit is what makes it durable.
        ::sync_file_range(m_fd, m_at, off_t(m_done), SYNC_FILE_RANGE_WRITE);
    }

private:
    void flush()
    {
        if (!putAt(m_fd, {reinterpret_cast<const char*>(m_buffer), m_filled}, m_at + off_t(m_done)))
            throw std::runtime_error(std::string("the document could not be written: ") + std::strerror(errno));
        m_done += m_filled;
        m_filled = 0;
    }

    int m_fd;
    off_t m_at;
    size_t m_expected;
    size_t m_done = 0;
    unsigned char* m_buffer;   // never cleared: each byte is written before it is sent
    size_t m_filled = 0;
    bool m_encrypt = false;
    RC4_KEY m_rc4{};
};

struct Noted {
    QPDFObjectHandle local;   // the copy in out, emptied
    int input = 0;
    QPDFObjGen foreign;
    size_t length = 0;        // its data's, as the input gives it
    long long dataAt = -1;    // in the input file; -1: through the library
    LargeStreams::Found::FileId file;
};

LargeStreams::Found::FileId fileIdOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// Whoever reads stream data holds a parse of its own of the input, or,
// for data read as it lies in the file, the file itself.
class InputReader {
public:
    InputReader(const QStringList& inputs, const std::string& password) : m_inputs(inputs), m_password(password) {}
    ~InputReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    void pipe(const Noted& n, Pipeline& into)
    {
        if (n.dataAt < 0) {
            pipe(n.input, n.foreign, into);
            return;
        }
        if (n.input != m_fdOf) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fdOf = -1;
            m_fd = ::open(QFile::encodeName(m_inputs.at(n.input)).constData(), O_RDONLY | O_CLOEXEC);
            struct stat st;
            if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !(fileIdOf(st) == n.file))
                throw std::runtime_error(QFile::encodeName(m_inputs.at(n.input)).toStdString() +
                                         " is no longer the file that was merged");
            m_fdOf = n.input;
        }
        if (!m_piece)
            m_piece = std::make_unique_for_overwrite<unsigned char[]>(kPiece);
        for (size_t done = 0; done < n.length;) {
            const size_t want = std::min(kPiece, n.length - done);
            size_t got = 0;
            while (got < want) {
                const ssize_t r = ::pread(m_fd, m_piece.get() + got, want - got, off_t(n.dataAt) + off_t(done + got));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    throw std::runtime_error("stream " + n.foreign.unparse(' ') + " of " +
                                             QFile::encodeName(m_inputs.at(n.input)).toStdString() + " cannot be read");
                got += size_t(r);
            }
            into.write(m_piece.get(), want);
            done += want;
        }
        into.finish();
    }

    void pipe(int input, QPDFObjGen og, Pipeline& into)
    {
        if (input != m_open || !m_pdf) {
            m_pdf.reset();
            auto pdf = std::make_unique<QPDF>();
            pdf->setSuppressWarnings(true);
            pdf->processInputSource(platform::pdf::openFileSource(QFile::encodeName(m_inputs.at(input)).toStdString()),
                                    m_password.c_str());
            m_pdf = std::move(pdf);
            m_open = input;
        }
        QPDFObjectHandle stream = m_pdf->getObjectByObjGen(og);
        bool filtered = false;
        if (!stream.isStream() || !stream.pipeStreamData(&into, &filtered, 0, qpdf_dl_none))
            throw std::runtime_error("stream " + og.unparse(' ') + " of " +
                                     QFile::encodeName(m_inputs.at(input)).toStdString() + " cannot be read");
    }

    std::string read(int input, QPDFObjGen og)
    {
        std::string data;
        Pl_String into("stream data", nullptr, data);
        pipe(input, og, into);
        return data;
    }

private:
    static constexpr size_t kPiece = 256 * 1024;

    const QStringList& m_inputs;
    std::string m_password;
    std::unique_ptr<QPDF> m_pdf;
    int m_open = -1;
    int m_fd = -1;
    int m_fdOf = -1;
    std::unique_ptr<unsigned char[]> m_piece;
};


// The written document as the splice needs it: where each object starts,
// the cross-reference table and what follows its offset.
struct Skeleton {
    std::string_view bytes;
    qpdf_offset_t xref = 0;        // the "xref" keyword
    size_t entriesAt = 0;          // the first entry
    int size = 0;                  // entries
    size_t xrefNumberAt = 0;       // the offset's digits after "startxref"
    size_t xrefNumberEnd = 0;
    std::vector<qpdf_offset_t> offsets;   // per object number, -1 when free

    static qpdf_offset_t number(std::string_view s, size_t at, size_t* end)
    {
        size_t i = at;
        qpdf_offset_t v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - at < 18)
            v = v * 10 + (s[i++] - '0');
        *end = i;
        return i > at ? v : -1;
    }

    // False when the bytes are not laid out as the writer lays them out.
    bool parse(std::string_view b)
    {
        bytes = b;
        const size_t sx = b.rfind("startxref\n");
        if (sx == std::string_view::npos)
            return false;
        xrefNumberAt = sx + 10;
        xref = number(b, xrefNumberAt, &xrefNumberEnd);
        if (xref < 0 || b.substr(xrefNumberEnd) != "\n%%EOF\n" || b.substr(size_t(xref), 7) != "xref\n0 ")
            return false;
        size_t end = 0;
        const qpdf_offset_t n = number(b, size_t(xref) + 7, &end);
        if (n <= 0 || end >= b.size() || b[end] != '\n')
            return false;
        size = int(n);
        entriesAt = end + 1;
        if (entriesAt + size_t(size) * 20 > sx)
            return false;
        offsets.assign(size_t(size), -1);
        for (int i = 0; i < size; ++i) {
            const std::string_view e = b.substr(entriesAt + size_t(i) * 20, 20);
            if (e[10] != ' ' || e[16] != ' ' || e[18] != ' ' || e[19] != '\n')
                return false;
            if (e[17] == 'n') {
                size_t digitsEnd = 0;
                offsets[size_t(i)] = number(e, 0, &digitsEnd);
                if (digitsEnd != 10 || offsets[size_t(i)] >= xref)
                    return false;
            } else if (e[17] != 'f') {
                return false;
            }
        }
        return b.substr(entriesAt + size_t(size) * 20, 8) == "trailer ";
    }
};

// The written document's file key (empty: not protected).
struct Protection {
    std::string file;
    int V = 0, R = 0;
};

// One stream's data on its way into its place.
struct Job {
    const Noted* noted = nullptr;
    int object = 0;
    qpdf_offset_t end = 0;   // where the next object starts in the skeleton
    off_t dataAt = 0;        // where the data goes in the file
    std::exception_ptr error;
};

// Reads, encrypts and writes the jobs' data on threads that each own some
// of the inputs (all on the calling thread where one core is all there
// is), each job's failure kept for the caller.
void fillHoles(std::vector<Job>& jobs, int fd, const QStringList& inputs, const std::string& password,
               const Protection& key, const std::function<void()>& meanwhile)
{
    auto run = [&](const std::vector<size_t>& list) {
        InputReader reader(inputs, password);
        const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(IntoFile::kPiece);
        for (size_t j : list) {
            Job& job = jobs[j];
            try {
                const std::string objectKey =
                    key.file.empty() ? std::string() : QPDF::compute_data_key(key.file, job.object, 0, false, key.V, key.R);
                IntoFile into(fd, job.dataAt, job.noted->length, objectKey, buffer.get());
                reader.pipe(*job.noted, into);
                into.complete();
            } catch (...) {
                job.error = std::current_exception();
            }
        }
    };
    std::map<int, size_t> owner;
    for (const Job& j : jobs)
        owner.emplace(j.noted->input, owner.size());
    // The writing thread keeps one core; one core alone does it all itself.
    const int threads = std::clamp(std::min(QThread::idealThreadCount() - 1, int(owner.size())), 0, kMaxThreads);
    std::vector<std::vector<size_t>> lists(static_cast<size_t>(std::max(threads, 1)));
    for (size_t j = 0; j < jobs.size(); ++j)
        lists[owner[jobs[j].noted->input] % lists.size()].push_back(j);
    if (threads == 0) {
        meanwhile();
        run(lists[0]);
        return;
    }
    std::vector<std::thread> pool;
    for (const std::vector<size_t>& list : lists)
        pool.emplace_back(run, std::cref(list));
    struct Join {
        std::vector<std::thread>& pool;
        ~Join()
        {
            for (std::thread& t : pool)
                t.join();
        }
    } join{pool};
    meanwhile();
}

// The memory the skeleton is written to, through a stdio stream: room
// taken up front (only what is written is touched), no copy on growing.
struct MemoryFile {
    std::string data;
    FILE* file = nullptr;
    MemoryFile()
    {
        data.reserve(size_t(32) << 20);
        const cookie_io_functions_t io{nullptr, &MemoryFile::write, nullptr, nullptr};
        file = ::fopencookie(this, "wb", io);
        if (file)
            std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
    }
    ~MemoryFile()
    {
        if (file)
            std::fclose(file);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string_view close()
    {
        if (file && std::fclose(file) != 0)
            throw std::runtime_error("the document could not be kept in memory");
        file = nullptr;
        return data;
    }

private:
    static ssize_t write(void* cookie, const char* bytes, size_t size)
    {
        static_cast<MemoryFile*>(cookie)->data.append(bytes, size);
        return ssize_t(size);
    }
};

} // namespace

struct LargeStreams::Impl {
    QStringList inputs;
    std::string password;
    std::vector<Noted> noted;
    int placed = 0;

    // The data back into out (the writer copies it as it is).
    void restore()
    {
        InputReader reader(inputs, password);
        for (Noted& n : noted) {
            QPDFObjectHandle dict = n.local.getDict();
            n.local.replaceStreamData(reader.read(n.input, n.foreign), dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
        }
        noted.clear();
    }

    bool splice(QPDF& out, const OutputTarget& target, const std::function<void(QPDFWriter&)>& setup);
};

LargeStreams::LargeStreams(const QStringList& inputs, const QString& password) : d(std::make_unique<Impl>())
{
    d->inputs = inputs;
    d->password = password.toStdString();
}

LargeStreams::~LargeStreams() = default;

int LargeStreams::placed() const
{
    return d->placed;
}

namespace {

// Where a stream's data starts in its file, read again as the library
// reads it from the object's offset ("n g obj", the dictionary, "stream"
// and a CR LF or LF) and checked as it checks it ("endstream" after the
// data); -1 where anything differs (the library has then mended the
// stream's length, or read it some other way).
long long dataStart(const std::shared_ptr<InputSource>& file, QPDF& input, qpdf_offset_t objectAt, QPDFObjGen og,
                    long long length)
{
    static const std::string what = "large stream";
    QPDFTokenizer tokens;
    file->seek(objectAt, SEEK_SET);
    auto integer = [&](int value) {
        const QPDFTokenizer::Token t = tokens.readToken(file, what);
        return t.getType() == QPDFTokenizer::tt_integer && QUtil::string_to_ll(t.getValue().c_str()) == value;
    };
    if (!integer(og.getObj()) || !integer(og.getGen()) || !tokens.readToken(file, what).isWord("obj"))
        return -1;
    bool empty = false;
    QPDFObjectHandle dict = QPDFObjectHandle::parse(file, what, tokens, empty, nullptr, &input);
    if (empty || !dict.isDictionary() || !tokens.readToken(file, what).isWord("stream"))
        return -1;
    char c = 0;
    if (file->read(&c, 1) != 1 || (c == '\r' && (file->read(&c, 1) != 1 || c != '\n')) || c != '\n')
        return -1;
    const qpdf_offset_t at = file->tell();
    file->seek(at + length, SEEK_SET);
    return tokens.readToken(file, what).isWord("endstream") ? at : -1;
}

} // namespace

std::vector<LargeStreams::Found> LargeStreams::find(QPDF& input)
{
    // A stream's data lies between its object's start and the next
    // object's: only an object with kLarge bytes or more before the next
    // one (or the last one) can hold a large stream.
    std::vector<std::pair<qpdf_offset_t, QPDFObjGen>> starts;
    for (const auto& [og, entry] : input.getXRefTable())
        if (entry.getType() == 1)
            starts.emplace_back(entry.getOffset(), og);
    std::sort(starts.begin(), starts.end());
    std::vector<Found> found;
    // An encrypted input's data is read through its decryption.
    std::shared_ptr<InputSource> file;
    Found::FileId id;
    if (!input.isEncrypted()) {
        struct stat st;
        if (::stat(input.getFilename().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            id = fileIdOf(st);
            try {
                file = platform::pdf::openFileSource(input.getFilename());
            } catch (const std::exception&) {
            }
        }
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        if (i + 1 < starts.size() && starts[i + 1].first - starts[i].first < kLarge)
            continue;
        try {
            QPDFObjectHandle h = input.getObjectByObjGen(starts[i].second);
            if (!h.isStream())
                continue;
            // The file's own structure is no page's.
            QPDFObjectHandle dict = h.getDict();
            if (dict.isDictionaryOfType("/XRef") || dict.isDictionaryOfType("/ObjStm") || !qualifies(h))
                continue;
            Found f{h, -1, id};
            if (file) {
                try {
                    f.dataAt = dataStart(file, input, starts[i].first, starts[i].second,
                                         dict.getKey("/Length").getIntValue());
                } catch (const std::exception&) {
                    f.dataAt = -1;
                }
            }
            found.push_back(f);
        } catch (const std::exception&) {
            // Left to the writer: a page that needs it meets the fault there.
        }
    }
    return found;
}

void LargeStreams::take(QPDF& out, const std::vector<Found>& found, int index)
{
    // A stream the pages reach has its copy in out already; any other is
    // copied anew, numbered past everything copied so far, and is never
    // written (nothing refers to it).
    const size_t copied = out.getObjectCount();
    for (const Found& f : found) {
        QPDFObjectHandle h = f.stream;
        QPDFObjectHandle local;
        try {
            local = out.copyForeignObject(h);
        } catch (const std::exception&) {
            continue;
        }
        if (size_t(local.getObjectID()) > copied)
            continue;
        QPDFObjectHandle dict = local.getDict();
        local.replaceStreamData(std::string(), dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
        local.setFilterOnWrite(false);
        d->noted.push_back({local, index, h.getObjGen(), size_t(h.getDict().getKey("/Length").getIntValue()),
                            f.dataAt, f.file});
    }
}

namespace {

// The library's writer with the noted streams empty, into memory; the
// jobs of the streams it wrote (a stream no page reaches is not written).
std::vector<Job> writeSkeleton(QPDF& out, const OutputTarget& target, const std::function<void(QPDFWriter&)>& setup,
                               const std::vector<Noted>& noted, MemoryFile& memory)
{
    std::vector<Job> jobs;
    QPDFWriter w(out);
    w.setOutputFile(target.tempPath.c_str(), memory.file, false);
    if (setup)
        setup(w);
    w.write();
    for (const Noted& n : noted) {
        const int object = w.getRenumberedObjGen(n.local.getObjGen()).getObj();
        if (object > 0)
            jobs.push_back({&n, object, 0, 0, {}});
    }
    return jobs;
}

// Where each job's object ends in the skeleton, the jobs in file order;
// false where an object is not there or does not end as an emptied
// stream does.
bool findJobEnds(const Skeleton& sk, std::vector<Job>& jobs)
{
    std::vector<qpdf_offset_t> starts;
    for (qpdf_offset_t o : sk.offsets)
        if (o >= 0)
            starts.push_back(o);
    std::sort(starts.begin(), starts.end());
    for (Job& j : jobs) {
        if (j.object >= sk.size || sk.offsets[size_t(j.object)] < 0)
            return false;
        const qpdf_offset_t at = sk.offsets[size_t(j.object)];
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        j.end = next == starts.end() ? sk.xref : *next;
        if (j.end - at < qpdf_offset_t(kEmptyEnd.size()) ||
            sk.bytes.substr(size_t(j.end) - kEmptyEnd.size(), kEmptyEnd.size()) != kEmptyEnd)
            return false;
    }
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.end < b.end; });
    return true;
}

// The file key, as a reader of the written document finds it (empty: not
// protected); none where the streams are not RC4's alone (AES starts each
// with a random block, so only RC4 encrypts a stream on its own).
std::optional<Protection> fileKeyOf(std::string_view bytes)
{
    Protection key;
    QPDF written;
    written.setSuppressWarnings(true);
    written.processMemoryFile("written document", bytes.data(), bytes.size());
    int P = 0;
    QPDF::encryption_method_e streams = QPDF::e_none, strings = QPDF::e_none, files = QPDF::e_none;
    if (written.isEncrypted(key.R, P, key.V, streams, strings, files)) {
        // Below V 4 there are no crypt filters: RC4 throughout.
        if (key.V >= 4 && streams != QPDF::e_rc4)
            return std::nullopt;
        key.file = written.getEncryptionKey();
    }
    return key;
}

// A run of the written file's bytes and where it goes.
struct FilePiece {
    std::string_view bytes;
    std::string own;
    off_t at;
};

// Where everything goes: the skeleton's pieces, each stream's head with
// its length, a hole for its data (the job's dataAt), its end; then the
// rest up to the table, the table with its offsets moved, the trailer and
// the table's new offset. None where an offset outgrows the table's ten
// digits (the writer then writes its own table).
std::optional<std::vector<FilePiece>> layOut(const Skeleton& sk, std::vector<Job>& jobs)
{
    const std::string_view bytes = sk.bytes;
    std::vector<FilePiece> pieces;
    // (end of a job's object in the skeleton, growth of the file up to there)
    std::vector<std::pair<qpdf_offset_t, qpdf_offset_t>> growth;
    qpdf_offset_t cursor = 0, grown = 0;
    for (Job& j : jobs) {
        const qpdf_offset_t emptyAt = j.end - qpdf_offset_t(kEmptyEnd.size());
        std::string head = "/Length " + std::to_string(j.noted->length) + " >>\nstream\n";
        pieces.push_back({bytes.substr(size_t(cursor), size_t(emptyAt - cursor)), {}, off_t(cursor + grown)});
        const off_t headAt = off_t(emptyAt + grown);
        j.dataAt = headAt + off_t(head.size());
        pieces.push_back({kStreamEnd, {}, j.dataAt + off_t(j.noted->length)});
        pieces.push_back({{}, std::move(head), headAt});
        grown += qpdf_offset_t(pieces.back().own.size() + j.noted->length + kStreamEnd.size()) -
                 qpdf_offset_t(kEmptyEnd.size());
        growth.emplace_back(j.end, grown);
        cursor = j.end;
    }
    auto movedTo = [&](qpdf_offset_t o) {
        const auto it = std::upper_bound(growth.begin(), growth.end(), std::make_pair(o, qpdf_offset_t(-1)),
                                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return it == growth.begin() ? o : o + std::prev(it)->second;
    };
    std::string table(bytes.substr(size_t(sk.xref), sk.entriesAt + size_t(sk.size) * 20 - size_t(sk.xref)));
    const size_t first = sk.entriesAt - size_t(sk.xref);
    for (int i = 0; i < sk.size; ++i) {
        if (sk.offsets[size_t(i)] < 0)
            continue;
        const std::string digits = std::to_string(movedTo(sk.offsets[size_t(i)]));
        if (digits.size() > 10)
            return std::nullopt;
        table.replace(first + size_t(i) * 20, 10, std::string(10 - digits.size(), '0') + digits);
    }
    const size_t afterTable = sk.entriesAt + size_t(sk.size) * 20;
    pieces.push_back({bytes.substr(size_t(cursor), size_t(sk.xref - cursor)), {}, off_t(cursor + grown)});
    const off_t tableAt = off_t(sk.xref + grown);
    pieces.push_back({{}, std::move(table), tableAt});
    const off_t trailerAt = tableAt + off_t(pieces.back().own.size());
    pieces.push_back({bytes.substr(afterTable, sk.xrefNumberAt - afterTable), {}, trailerAt});
    pieces.push_back({{},
                      std::to_string(sk.xref + grown) + std::string(bytes.substr(sk.xrefNumberEnd)),
                      trailerAt + off_t(sk.xrefNumberAt - afterTable)});
    return pieces;
}

} // namespace

bool LargeStreams::Impl::splice(QPDF& out, const OutputTarget& target, const std::function<void(QPDFWriter&)>& setup)
{
    MemoryFile memory;
    if (!memory.file)
        throw std::runtime_error("no memory for the document");
    std::vector<Job> jobs = writeSkeleton(out, target, setup, noted, memory);
    Skeleton sk;
    if (!sk.parse(memory.close()) || !findJobEnds(sk, jobs))
        return false;
    const std::optional<Protection> key = fileKeyOf(sk.bytes);
    if (!key)
        return false;
    const std::optional<std::vector<FilePiece>> pieces = layOut(sk, jobs);
    if (!pieces)
        return false;
    bool written = true;
    fillHoles(jobs, target.fd, inputs, password, *key, [&] {
        for (const FilePiece& p : *pieces)
            written = written && putAt(target.fd, p.own.empty() ? p.bytes : std::string_view(p.own), p.at);
    });
    if (!written)
        throw std::runtime_error(std::string("the document could not be written: ") + std::strerror(errno));
    for (const Job& j : jobs)
        if (j.error)
            std::rethrow_exception(j.error);
    placed = int(jobs.size());
    return true;
}

bool LargeStreams::write(QPDF& out, const QString& target, const std::function<void(QPDFWriter&)>& setup,
                         QString* detail)
{
    const bool written = d->noted.empty() ? writeFileOver(target, [&](const OutputTarget& t) {
        writePdfTo(out, t, setup);
        return true;
    }) : writeFileOver(target, [&](const OutputTarget& t) {
        try {
            if (d->splice(out, t, setup))
                return true;
        } catch (const std::exception& e) {
            // Written in part, or an input that no longer reads as it did:
            // the writer starts again on its own and says what fails.
            if (detail)
                *detail = QString::fromLocal8Bit(e.what());
        }
        d->placed = 0;
        if (::ftruncate(t.fd, 0) != 0)
            throw std::runtime_error(std::string("the document could not be written: ") + std::strerror(errno));
        d->restore();
        writePdfTo(out, t, setup);
        if (detail)
            detail->clear();
        return true;
    });
    d->noted.clear();   // handles into out
    return written;
}

} // namespace docgen::pdf
