#include "model/XmlFile.h"
#include "model/NodeRecords.h"

#include "common/DigestThread.h"
#include "common/xml/XmlEncoding.h"

#include "platform/FileReplace.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xmlbind {

namespace {

bool isUtf8Name(const QString& name)
{
    return name.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
}

// Length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF), 0 when there is none.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned c = p[0];
    if (c < 0x80) return 1;
    auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;
        if (c == 0xED && p[1] > 0x9F) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;
        if (c == 0xF4 && p[1] > 0x8F) return 0;
        return 4;
    }
    return 0;
}

// Decodes bytes as decodeXmlBytes describes, handing the text to sink in
// pieces that end at line ends (so no piece splits a character).
template <class Sink>
bool decodeInPieces(const QByteArray& bytes, QString* error, int* errorLine, Sink sink)
{
    *errorLine = 0;
    qsizetype skip = 0;
    const QString name = xmlEncodingOf(bytes, &skip);
    const QByteArray codec = name.toLatin1();
    QStringDecoder decoder(codec.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        *error = QStringLiteral("System does not support the specified encoding \"%1\".").arg(name);
        *errorLine = 1;
        return false;
    }
    const QByteArrayView body = QByteArrayView(bytes).sliced(skip);
    const bool asciiLines = !name.startsWith(QLatin1String("UTF-16")) && !name.startsWith(QLatin1String("UTF-32"));
    const bool utf8 = isUtf8Name(name);
    if (!asciiLines) {
        const QString text = decoder.decode(body);
        if (decoder.hasError()) {
            *error = QStringLiteral("An invalid character was found in text content.");
            return false;
        }
        sink(QStringView(text));
        return true;
    }
    // Blocks of whole lines; no multi-byte sequence of these encodings
    // contains the LF byte. A block that does not decode is gone through
    // line by line to report the line of the bad byte.
    constexpr qsizetype kBlock = qsizetype(1) << 20;
    int line = 1;
    bool first = true;
    qsizetype start = 0;
    while (start < body.size() || (start == 0 && body.isEmpty())) {
        qsizetype end = start + kBlock >= body.size() ? body.size() : body.indexOf('\n', start + kBlock);
        end = end < 0 ? body.size() : (end < body.size() && body[end] == '\n' ? end + 1 : end);
        const QByteArrayView block = body.sliced(start, end - start);
        QString piece = decoder.decode(block);
        if (decoder.hasError()) {
            QStringDecoder again(codec.constData(), QStringDecoder::Flag::Stateless);
            qsizetype from = 0;
            for (;;) {
                qsizetype to = block.indexOf('\n', from);
                to = to < 0 ? block.size() : to + 1;
                const QString decoded = again.decode(block.sliced(from, to - from));   // decodes when converted
                if (again.hasError() || to >= block.size()) break;
                from = to;
                ++line;
            }
            *error = QStringLiteral("An invalid character was found in text content.");
            *errorLine = line;
            return false;
        }
        line += int(block.count('\n'));
        // Line by line, Qt's UTF-8 decoder dropped a byte-order mark at the
        // start of every line; the text stays as it was read then.
        if (utf8 && piece.contains(QChar(0xFEFF)))
            piece.replace(QStringLiteral("\n\uFEFF"), QStringLiteral("\n"));
        QStringView view(piece);
        if (first && !view.isEmpty()) {
            if (view.front() == QChar(0xFEFF)) view = view.sliced(1);
            first = false;
        }
        sink(view);
        if (end >= body.size()) break;
        start = end;
    }
    return true;
}

} // namespace

bool plainUtf8Start(const QByteArray& bytes, qsizetype* start)
{
    qsizetype skip = 0;
    if (!isUtf8Name(xmlEncodingOf(bytes, &skip)))
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    const auto* q = p + skip;
    // Up to two marks go at the start: the decoder's and the loader's own.
    for (int i = 0; i < 2 && end - q >= 3 && q[0] == 0xEF && q[1] == 0xBB && q[2] == 0xBF; ++i)
        q += 3;
    *start = q - p;
    while (q < end) {
        // Eight plain bytes at once; a line end in the last of them is left
        // to the byte-wise test, as a mark may follow it.
        if (end - q >= 8) {
            std::uint64_t word;
            std::memcpy(&word, q, 8);
            if ((word & 0x8080808080808080ull) == 0 && q[7] != '\n') {
                q += 8;
                continue;
            }
        }
        if (*q < 0x80) {
            // A mark right after a line end went with line-by-line decoding.
            if (*q == '\n' && end - q >= 4 && q[1] == 0xEF && q[2] == 0xBB && q[3] == 0xBF)
                return false;
            ++q;
            continue;
        }
        const int n = utf8SequenceLength(q, end);
        if (n == 0)
            return false;
        q += n;
    }
    return true;
}

bool decodeXmlBytes(const QByteArray& bytes, QString* text, QString* error, int* errorLine)
{
    QString out;
    const bool ok = decodeInPieces(bytes, error, errorLine, [&](QStringView piece) {
        if (out.isEmpty()) out.reserve(bytes.size());
        out += piece;
    });
    if (ok) *text = out;
    return ok;
}

bool decodeXmlBytesToUtf8(const QByteArray& bytes, QByteArray* utf8, QString* error, int* errorLine)
{
    QByteArray out;
    const bool ok = decodeInPieces(bytes, error, errorLine, [&](QStringView piece) {
        if (out.isEmpty()) out.reserve(bytes.size() + bytes.size() / 2);
        out += piece.toUtf8();
    });
    if (ok) *utf8 = std::move(out);
    return ok;
}

FileForm FileForm::readable()
{
    FileForm f;
    f.rawFallback = true;
    return f;
}

FileForm FileForm::packageIndented()
{
    FileForm f;
    f.byteOrderMark = true;
    f.declarationOnOwnLine = false;
    return f;
}

FileForm FileForm::compact(bool byteOrderMark)
{
    FileForm f;
    f.layout = Layout::Compact;
    f.byteOrderMark = byteOrderMark;
    f.declarationOnOwnLine = false;
    return f;
}

FileForm FileForm::indentedTwoSpaces()
{
    FileForm f;
    f.indent = QStringLiteral("  ");
    return f;
}

namespace {

// The bytes escapeInto writes as references (and the end, 0), by kind:
// 1 in text and attribute values, 2 in attribute values only.
constexpr std::array<unsigned char, 256> kEscaped = [] {
    std::array<unsigned char, 256> t{};
    t[0] = t[static_cast<unsigned char>('&')] = t[static_cast<unsigned char>('<')] = 1;
    t[static_cast<unsigned char>('>')] = t[static_cast<unsigned char>('\r')] = 1;
    t[static_cast<unsigned char>('"')] = t[static_cast<unsigned char>('\n')] = t[static_cast<unsigned char>('\t')] = 2;
    return t;
}();

// The length of the run of text from s on that escapeInto copies as it is.
size_t plainTextRun(const char* s)
{
    const char* p = s;
    while (kEscaped[static_cast<unsigned char>(*p)] != 1)
        ++p;
    return size_t(p - s);
}

void escapeInto(std::string& out, const char* s, bool attribute)
{
    // Runs of plain bytes go out in one append; only the few special ones
    // are looked at one by one.
    const unsigned char stop = attribute ? 2 : 1;
    for (;;) {
        const char* run = s;
        while (kEscaped[static_cast<unsigned char>(*s)] == 0 || kEscaped[static_cast<unsigned char>(*s)] > stop)
            ++s;
        if (s != run) out.append(run, size_t(s - run));
        if (!*s) return;
        switch (*s) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Kept as references: a parser turns literal CR (and, in attribute
        // values, tab and LF) into something else.
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += "&#10;"; break;
        case '\t': out += "&#9;"; break;
        default: break;
        }
        ++s;
    }
}

// CR LF and lone CR as LF, as the parser reads them in CDATA and comments.
std::string lineFeeds(const char* v)
{
    std::string out;
    for (; *v; ++v) {
        if (*v != '\r') {
            out += *v;
            continue;
        }
        out += '\n';
        if (v[1] == '\n') ++v;
    }
    return out;
}

// A node other than an element; asRead: as reading the markup back gives it.
template <class Node>
void writeLeaf(std::string& out, Node n, bool asRead)
{
    switch (n.type()) {
    case pugi::node_pcdata:
        escapeInto(out, n.value(), false);
        return;
    case pugi::node_cdata: {
        std::string v = asRead ? lineFeeds(n.value()) : std::string(n.value());
        out += "<![CDATA[";
        size_t pos = 0, hit;
        while ((hit = v.find("]]>", pos)) != std::string::npos) {
            out.append(v, pos, hit + 2 - pos);
            out += "]]><![CDATA[";
            pos = hit + 2;
        }
        out.append(v, pos, std::string::npos);
        out += "]]>";
        return;
    }
    case pugi::node_comment:
        out += "<!--";
        out += asRead ? lineFeeds(n.value()) : std::string(n.value());
        out += "-->";
        return;
    case pugi::node_pi:
        out += "<?";
        out += n.name();
        if (*n.value()) {
            out += ' ';
            out += n.value();
        }
        out += "?>";
        return;
    default:
        return;
    }
}


// All of a run of adjacent text nodes starting at s holds nothing but blanks.
template <class Node>
bool blankFrom(Node s)
{
    for (; s.type() == pugi::node_pcdata; s = s.next_sibling())
        if (!blankText(s.value())) return false;
    return true;
}

// The element's own text heads the run of text nodes that follows it.
template <class Node>
bool ownTextBlank(Node e)
{
    const char* own = ownTextIn(e);
    return own && blankText(own) && blankFrom(e.first_child());
}

// A text node of a run of adjacent text nodes that holds nothing but blanks
// as written (CR goes out as a reference): reading the markup back drops it.
template <class Node>
bool inBlankRun(Node c)
{
    if (c.type() != pugi::node_pcdata) return false;
    Node s = c;
    while (s.previous_sibling().type() == pugi::node_pcdata) s = s.previous_sibling();
    if (!s.previous_sibling() && ownTextIn(s.parent()) && !blankText(ownTextIn(s.parent()))) return false;
    return blankFrom(s);
}

class SourceFile;

// The children a writer walks: all of them, or (asRead) those reading the
// markup back would give; and where the compact writer may copy elements'
// markup from the file they were loaded from.
struct Children {
    bool asRead = false;
    const SourceFile* source = nullptr;
    template <class Node>
    Node skip(Node c) const
    {
        while (asRead && c && inBlankRun(c)) c = c.next_sibling();
        return c;
    }
    template <class Node>
    Node first(Node n) const { return skip(n.first_child()); }
    template <class Node>
    Node next(Node n) const { return skip(n.next_sibling()); }
    // The element's own text as written, or nullptr.
    template <class Node>
    const char* text(Node n) const
    {
        const char* own = ownTextIn(n);
        return own && asRead && ownTextBlank(n) ? nullptr : own;
    }
};

// Hands the markup made so far on to a sink once it is this large.
constexpr size_t kFlushAt = 1 << 20;
constexpr size_t kStartWritingAt = 8 << 20;
using MarkupSink = std::function<void(std::string&)>;

// The file a document was loaded from, open for copying the markup of the
// elements listed (SourceMarkup).
quint64 fileIdOf(const struct stat& st)
{
    return quint64(st.st_dev) << 32 ^ quint64(st.st_ino);
}

qint64 fileTimeOf(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

class SourceFile {
public:
public:
    explicit SourceFile(const SourceMarkup& markup) : m_markup(markup)
    {
        const QByteArray name = QFile::encodeName(markup.file);
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        // Only the file as it was loaded: its markup is what was read then.
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || fileIdOf(st) != markup.fileId || qint64(st.st_size) != markup.fileSize
                          || fileTimeOf(st) != markup.fileTime)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SourceFile()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    bool usable() const { return m_fd >= 0; }
    const SourceMarkup::Extent* extentOf(pugi::xml_node n) const { return m_markup.find(n); }
    // Reads up to size bytes at offset into buffer (fewer at the end of the
    // file); how many, -1 on an error.
    qint64 read(char* buffer, qint64 offset, qint64 size) const
    {
        qint64 got = 0;
        while (got < size) {
            const ssize_t n = ::pread(m_fd, buffer + got, size_t(size - got), off_t(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            got += n;
        }
        return got;
    }

private:
    const SourceMarkup& m_markup;
    int m_fd = -1;
};

// One writer's copying from a SourceFile: the pieces of a run stand one
// after another in the file, so they are read a window at a time.
class SourceCopy {
public:
    enum class Found { Piece, Frame, None };

    explicit SourceCopy(const SourceFile* file) : m_file(file) {}
    explicit operator bool() const { return m_file != nullptr; }

    // A listed piece's markup appended to out (Piece), an element of the
    // frame (its children may be listed), or neither (written from the DOM,
    // and so is all below it).
    template <class Node>
    Found look(Node n, std::string& out)
    {
        const SourceMarkup::Extent* e = m_file->extentOf(libraryNode(n));
        if (!e) return Found::None;
        if (e->size < 0) return Found::Frame;
        if (e->size > kWindow) {
            // A large piece is read straight behind the markup so far.
            const size_t at = out.size();
            out.resize(at + size_t(e->size));
            if (m_file->read(out.data() + at, e->offset, e->size) == e->size) return Found::Piece;
            out.resize(at);
            return Found::None;
        }
        if (m_at < 0 || e->offset < m_at || e->offset + e->size > m_at + m_held) {
            // A window from the piece on: the next pieces of the run follow it.
            if (!m_window) m_window = std::make_unique_for_overwrite<char[]>(size_t(kWindow));
            m_held = m_file->read(m_window.get(), e->offset, kWindow);
            if (m_held < e->size) {
                m_at = -1;
                return Found::None;
            }
            m_at = e->offset;
        }
        out.append(m_window.get() + (e->offset - m_at), size_t(e->size));
        return Found::Piece;
    }

private:
    static constexpr qint64 kWindow = 64 << 10;
    const SourceFile* m_file;
    std::unique_ptr<char[]> m_window;   // read into, never cleared first
    qint64 m_held = 0;
    qint64 m_at = -1;
};

// Walks a tree without recursion, so no nesting depth can exhaust the
// stack. Indented: an element with children none of which is text has each
// child on a line of its own; every other node goes on one line as compact
// markup, so that no whitespace enters content. A sink, when given, takes
// the markup between nodes and empties it. Each node's parts are asked of
// the DOM once: this writer is the time of saving a large document.
template <class Node>
class TreeWriter {
public:
    TreeWriter(std::string& out, Children kids, const MarkupSink* sink)
        : m_out(out), m_kids(kids), m_sink(sink), m_copy(kids.source)
    {
    }

    void compact(Node top) { compactFrom(top, top); }

    // baseDepth: the depth top stands at (its indent), for a part of a document.
    void indented(Node top, const std::string& indent, const std::string& nl, bool indentFirst,
                  int baseDepth = 0)
    {
        m_indent = &indent;
        m_baseDepth = baseDepth;
        // The names of the elements open above, for their end tags; every
        // DOM call is a call into the library, asked once per node here.
        m_names.clear();
        Node n = top;
        int depth = 0;
        for (;;) {
            const bool padded = depth > 0 || indentFirst;
            if (n.type() == pugi::node_element) {
                const Node first = n.first_child();
                const char* text = ownTextOf(n, first);
                const Node c = first ? m_kids.skip(first) : first;
                const char* name = n.name();
                const size_t length = std::strlen(name);
                if (!c && leafLine(padded ? depth : -1, n, name, length, text, nl)) {
                    // written whole
                } else {
                    if (padded) pad(depth);
                    if (!text && c && noTextFrom(c)) {
                        open(name, length, n);
                        m_out += '>';
                        m_out += nl;
                        m_names.emplace_back(name, length);
                        n = c;
                        ++depth;
                        continue;
                    }
                    if (const Node below = element(n, name, length, text, c)) compactFrom(n, below);
                    m_out += nl;
                }
            } else {
                if (padded) pad(depth);
                writeLeaf(m_out, n, m_kids.asRead);
                m_out += nl;
            }
            for (;;) {
                // Only top stands at depth 0.
                if (depth == 0) return;
                if (const Node next = m_kids.next(n)) {
                    n = next;
                    break;
                }
                n = n.parent();
                --depth;
                pad(depth);
                close(m_names.back().first, m_names.back().second);
                m_names.pop_back();
                m_out += nl;
            }
            flushIfLarge();
        }
    }

private:
    void flushIfLarge()
    {
        if (m_sink && m_out.size() >= kFlushAt) (*m_sink)(m_out);
    }

    void pad(int depth)
    {
        const size_t size = size_t(m_baseDepth + depth) * m_indent->size();
        while (m_pads.size() < size) m_pads += *m_indent;
        m_out.append(m_pads, 0, size);
    }

    // A line of an element with no attributes and no children: its indent
    // (depth -1: none), <name>text</name> or <name/>, and the line end,
    // made in one piece; false (nothing written) where the element has
    // attributes or its text has bytes to escape. Most lines of an
    // indented document are such elements.
    bool leafLine(int depth, Node e, const char* name, size_t length, const char* text,
                  const std::string& nl)
    {
        const size_t textLength = text ? plainTextRun(text) : 0;
        if ((text && text[textLength]) || e.first_attribute()) return false;
        const size_t padLength = depth < 0 ? 0 : size_t(m_baseDepth + depth) * m_indent->size();
        while (m_pads.size() < padLength) m_pads += *m_indent;
        const size_t at = m_out.size();
        m_out.resize(at + padLength + (text ? 2 * length + 5 + textLength : length + 3) + nl.size());
        char* o = m_out.data() + at;
        std::memcpy(o, m_pads.data(), padLength);
        o += padLength;
        *o++ = '<';
        std::memcpy(o, name, length);
        o += length;
        if (text) {
            *o++ = '>';
            std::memcpy(o, text, textLength);
            o += textLength;
            *o++ = '<';
            *o++ = '/';
            std::memcpy(o, name, length);
            o += length;
            *o++ = '>';
        } else {
            *o++ = '/';
            *o++ = '>';
        }
        std::memcpy(o, nl.data(), nl.size());
        return true;
    }

    // The element's own text as written, or nullptr; first is its first child.
    const char* ownTextOf(Node e, Node first) const
    {
        const char* own = e.value();
        if (!*own) return nullptr;
        return m_kids.asRead && blankText(own) && blankFrom(first) ? nullptr : own;
    }

    // No text node among c and the children after it that the walk writes
    // (those skip() passes over are none).
    bool noTextFrom(Node c) const
    {
        for (; c; c = c.next_sibling()) {
            const auto type = c.type();
            if (type == pugi::node_cdata || (type == pugi::node_pcdata && !(m_kids.asRead && inBlankRun(c))))
                return false;
        }
        return true;
    }

    void open(const char* name, size_t length, Node e)
    {
        m_out += '<';
        m_out.append(name, length);
        for (auto a = e.first_attribute(); a; a = a.next_attribute()) {
            m_out += ' ';
            m_out += a.name();
            m_out.append("=\"", 2);
            escapeInto(m_out, a.value(), true);
            m_out += '"';
        }
    }
    void open(const char* name, Node e) { open(name, std::strlen(name), e); }

    void close(const char* name, size_t length)
    {
        m_out.append("</", 2);
        m_out.append(name, length);
        m_out += '>';
    }
    void close(const char* name) { close(name, std::strlen(name)); }

    // Writes the start of element e with its own text; returns the first
    // child to walk, or closes e and returns a null node.
    Node element(Node e, const char* name, size_t length, const char* text, Node c)
    {
        open(name, length, e);
        if (!text && !c) {
            m_out.append("/>", 2);
            return {};
        }
        m_out += '>';
        if (text) escapeInto(m_out, text, false);
        if (!c) close(name, length);
        return c;
    }
    Node element(Node e, const char* text, Node c)
    {
        const char* name = e.name();
        return element(e, name, std::strlen(name), text, c);
    }

    // Compact markup of top's subtree from n on (top itself, or a child of
    // top when top's start is written). Elements whose markup the source
    // lists go over as that markup; below an element it does not list
    // (neither piece nor frame), none is looked up.
    void compactFrom(Node top, Node n)
    {
        int depth = 0;
        int unlistedAt = -1;   // depth of the unlisted element being walked, or -1
        for (;;) {
            Node below;
            if (n.type() == pugi::node_element) {
                SourceCopy::Found found = SourceCopy::Found::None;
                if (m_copy && unlistedAt < 0) {
                    found = m_copy.look(n, m_out);
                    if (found == SourceCopy::Found::None) unlistedAt = depth;
                }
                if (found != SourceCopy::Found::Piece) {
                    const Node first = n.first_child();
                    below = element(n, ownTextOf(n, first), m_kids.skip(first));
                }
            } else {
                writeLeaf(m_out, n, m_kids.asRead);
            }
            if (below) {
                n = below;
                ++depth;
                continue;
            }
            for (;;) {
                if (n == top) return;
                if (const Node next = m_kids.next(n)) {
                    n = next;
                    break;
                }
                n = n.parent();
                --depth;
                close(n.name());
            }
            if (unlistedAt >= depth) unlistedAt = -1;
            flushIfLarge();
        }
    }

    std::string& m_out;
    const Children m_kids;
    const MarkupSink* const m_sink;
    SourceCopy m_copy;
    const std::string* m_indent = nullptr;
    int m_baseDepth = 0;
    std::string m_pads;   // indents enough for the deepest line so far
    std::vector<std::pair<const char*, size_t>> m_names;
};

void writeCompact(std::string& out, pugi::xml_node top, Children kids = {}, const MarkupSink* sink = nullptr)
{
    if (recordsReadable()) TreeWriter<RecordNode>(out, kids, sink).compact(RecordNode(top));
    else TreeWriter<pugi::xml_node>(out, kids, sink).compact(top);
}

void writeIndented(std::string& out, pugi::xml_node top, const std::string& indent, const std::string& nl,
                   bool indentFirst, Children kids = {}, const MarkupSink* sink = nullptr, int baseDepth = 0)
{
    if (recordsReadable())
        TreeWriter<RecordNode>(out, kids, sink).indented(RecordNode(top), indent, nl, indentFirst, baseDepth);
    else
        TreeWriter<pugi::xml_node>(out, kids, sink).indented(top, indent, nl, indentFirst, baseDepth);
}

// The same markup made on worker threads: the elements with many children
// are cut into runs of children, each run written (as above) on a thread
// of its own, and the runs handed on in document order between the tags
// around them; at most a few runs per thread wait, so memory stays small.
// Only for a sink: the markup goes out in pieces anyway.
class MarkupInPieces {
public:
    MarkupInPieces(Children kids, const std::string* indent, const std::string* nl)
        : m_kids(kids), m_indent(indent), m_nl(nl)
    {
    }

    // Writes top as writeCompact (indent null) or writeIndented would, the
    // markup so far in out; false (nothing written) when top has too few
    // children to share out.
    bool write(std::string& out, pugi::xml_node top, const MarkupSink& sink)
    {
        const int threads = std::min(kMostThreads, QThread::idealThreadCount());
        if (threads < 2 || !splittable(top, 1)) return false;
        plan(top, 0);
        size_t jobs = 0;
        for (const Segment& s : m_segments) jobs += s.job ? 1 : 0;
        if (jobs < 2) return false;
        {
            std::vector<std::jthread> workers;
            for (int i = 0; i < threads; ++i)
                workers.emplace_back([this, window = size_t(threads) * 4] { work(window); });
            const auto stop = qScopeGuard([&] {
                std::lock_guard lock(m_mutex);
                m_stop = true;
                m_changed.notify_all();
            });
            for (size_t i = 0; i < m_segments.size(); ++i) {
                Segment& s = m_segments[i];
                if (s.job) {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return s.done || m_error; });
                    if (m_error) break;
                }
                const size_t size = s.text.size();
                if (size >= kFlushAt) {
                    // A long run goes out as it is, not copied into out.
                    sink(out);
                    sink(s.text);
                } else {
                    out += s.text;
                }
                std::string().swap(s.text);
                if (s.job) {
                    std::lock_guard lock(m_mutex);
                    ++m_handed;
                    m_waiting -= size;
                    m_changed.notify_all();
                }
                if (out.size() >= kFlushAt) sink(out);
            }
        }
        if (m_error) std::rethrow_exception(m_error);
        return true;
    }

private:
    static constexpr int kMostThreads = 4;
    static constexpr unsigned kSplitAt = 32;     // children that make an element below the top worth cutting
    static constexpr unsigned kRun = 64;         // children written by one job
    static constexpr size_t kMostWaiting = 4 << 20;  // bytes of runs written and waiting their turn

    struct Segment {
        std::string text;        // tags around runs, or a job's markup once done
        pugi::xml_node first;    // a job's first child
        unsigned count = 0;      // and how many
        int depth = 0;
        bool job = false;
        bool done = false;
    };

    // An element the indented writer puts its children of on lines of
    // their own: children, none of them text, and no text of its own.
    bool structural(pugi::xml_node e) const
    {
        if (m_kids.text(e) || !m_kids.first(e)) return false;
        for (auto c = m_kids.first(e); c; c = m_kids.next(c))
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) return false;
        return true;
    }

    static void startTag(std::string& out, pugi::xml_node e)
    {
        out += '<';
        out += e.name();
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            out += ' ';
            out += a.name();
            out += "=\"";
            escapeInto(out, a.value(), true);
            out += '"';
        }
    }

    static void endTag(std::string& out, pugi::xml_node e)
    {
        out += "</";
        out += e.name();
        out += '>';
    }

    bool splittable(pugi::xml_node e, unsigned atLeast = kSplitAt) const
    {
        if (e.type() != pugi::node_element || (m_indent && !structural(e))) return false;
        unsigned n = 0;
        for (auto c = m_kids.first(e); c && n < atLeast; c = m_kids.next(c)) ++n;
        return n >= atLeast;
    }

    std::string& literal()
    {
        if (m_segments.empty() || m_segments.back().job) m_segments.emplace_back();
        return m_segments.back().text;
    }

    void pad(std::string& out, int depth) const
    {
        for (int i = 0; i < depth; ++i) out += *m_indent;
    }

    void plan(pugi::xml_node e, int depth)
    {
        std::string& open = literal();
        if (m_indent) pad(open, depth);
        startTag(open, e);
        open += '>';
        if (m_indent) {
            open += *m_nl;
        } else if (const char* text = m_kids.text(e)) {
            escapeInto(open, text, false);
        }
        size_t run = 0;
        bool inRun = false;
        for (auto c = m_kids.first(e); c; c = m_kids.next(c)) {
            if (splittable(c)) {
                plan(c, depth + 1);
                inRun = false;
                continue;
            }
            if (!inRun || m_segments[run].count == kRun) {
                Segment job;
                job.job = true;
                job.first = c;
                job.depth = depth + 1;
                m_segments.push_back(std::move(job));
                run = m_segments.size() - 1;
                inRun = true;
            }
            ++m_segments[run].count;
        }
        std::string& close = literal();
        if (m_indent) pad(close, depth);
        endTag(close, e);
        if (m_indent) close += *m_nl;
    }

    void work(size_t window)
    {
        for (;;) {
            size_t take = 0;
            {
                std::unique_lock lock(m_mutex);
                for (;;) {
                    while (m_next < m_segments.size() && !m_segments[m_next].job) ++m_next;
                    if (m_stop || m_error || m_next >= m_segments.size()) return;
                    // Runs written and waiting their turn are bounded in
                    // bytes too: a run of large children can be megabytes.
                    if (m_taken - m_handed < window && (m_waiting < kMostWaiting || m_taken == m_handed)) break;
                    m_changed.wait(lock);
                }
                take = m_next++;
                ++m_taken;
            }
            Segment& s = m_segments[take];
            std::string text;
            try {
                pugi::xml_node c = s.first;
                for (unsigned k = 0; k < s.count; ++k, c = m_kids.next(c)) {
                    if (m_indent) writeIndented(text, c, *m_indent, *m_nl, true, m_kids, nullptr, s.depth);
                    else writeCompact(text, c, m_kids);
                }
            } catch (...) {
                std::lock_guard lock(m_mutex);
                if (!m_error) m_error = std::current_exception();
                m_changed.notify_all();
                return;
            }
            std::lock_guard lock(m_mutex);
            m_waiting += text.size();
            s.text = std::move(text);
            s.done = true;
            m_changed.notify_all();
        }
    }

    Children m_kids;
    const std::string* m_indent;   // null: compact
    const std::string* m_nl;
    std::vector<Segment> m_segments;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_next = 0;
    size_t m_taken = 0;
    size_t m_handed = 0;
    size_t m_waiting = 0;          // bytes of runs written, not handed on
    bool m_stop = false;
    std::exception_ptr m_error;
};

void writeCompactTo(std::string& out, pugi::xml_node top, Children kids, const MarkupSink& sink)
{
    if (!MarkupInPieces(kids, nullptr, nullptr).write(out, top, sink))
        writeCompact(out, top, kids, &sink);
}

void writeIndentedTo(std::string& out, pugi::xml_node top, const std::string& indent, const std::string& nl,
                     bool indentFirst, Children kids, const MarkupSink& sink)
{
    // indentFirst only pads the top, which stands at depth 0.
    if (!MarkupInPieces(kids, &indent, &nl).write(out, top, sink))
        writeIndented(out, top, indent, nl, indentFirst, kids, &sink);
}

const unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

} // namespace

bool blankText(const char* v)
{
    for (; *v; ++v)
        if (*v != ' ' && *v != '\t' && *v != '\n') return false;
    return true;
}

const char* ownText(pugi::xml_node n)
{
    return ownTextIn(n);
}

void ownTextToChild(pugi::xml_node element)
{
    const char* own = ownText(element);
    if (!own) return;
    const std::string text(own);
    element.text().set("");   // an empty value is no value
    element.prepend_child(pugi::node_pcdata).set_value(text.c_str());
}

void dropBlankText(pugi::xml_node top)
{
    pugi::xml_node n = top;
    for (;;) {
        if (n.type() == pugi::node_element) {
            const bool ownBlank = ownTextBlank(n);
            std::vector<pugi::xml_node> blank;
            for (auto c = n.first_child(); c; c = c.next_sibling())
                if (inBlankRun(c)) blank.push_back(c);
            for (const auto& c : blank) n.remove_child(c);
            if (ownBlank) n.text().set("");
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
        }
        while (n != top && !n.next_sibling())
            n = n.parent();
        if (n == top) return;
        n = n.next_sibling();
    }
}

bool SourceMarkup::identify(const QString& fileName, int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    file = fileName;
    fileId = fileIdOf(st);
    fileSize = qint64(st.st_size);
    fileTime = fileTimeOf(st);
    return true;
}

void SourceMarkup::add(pugi::xml_node element, qint64 offset, qint64 size)
{
    m_listed.push_back({element.internal_object(), {offset, size}});
}

void SourceMarkup::sort()
{
    std::sort(m_listed.begin(), m_listed.end(), [](const Listed& a, const Listed& b) {
        return std::less<const void*>()(a.element, b.element);
    });
}

const SourceMarkup::Listed* SourceMarkup::listed(const void* element) const
{
    const auto it = std::lower_bound(m_listed.begin(), m_listed.end(), element, [](const Listed& l, const void* k) {
        return std::less<const void*>()(l.element, k);
    });
    return it != m_listed.end() && it->element == element && it->extent.size >= -1 ? &*it : nullptr;
}

const SourceMarkup::Extent* SourceMarkup::find(pugi::xml_node element) const
{
    const Listed* l = listed(element.internal_object());
    return l ? &l->extent : nullptr;
}

void SourceMarkup::forget(pugi::xml_node node)
{
    for (pugi::xml_node n = node; n; n = n.parent()) {
        const Listed* l = listed(n.internal_object());
        if (l && l->extent.size >= 0) {
            m_listed[size_t(l - m_listed.data())].extent.size = -2;   // gone; the order stays
            return;
        }
    }
}

size_t SourceMarkup::pieces() const
{
    return size_t(std::count_if(m_listed.begin(), m_listed.end(), [](const Listed& l) { return l.extent.size >= 0; }));
}

size_t SourceMarkup::frames() const
{
    return size_t(std::count_if(m_listed.begin(), m_listed.end(), [](const Listed& l) { return l.extent.size == -1; }));
}

namespace {

// A reference the compact writer itself writes at p ('&'): its end, or
// null. Text gets &amp; &lt; &gt; and CR's; attributes also &quot; and
// the references of LF and tab, which a parse would turn into blanks.
const char* writersReference(const char* p, const char* end, bool attribute)
{
    static constexpr std::string_view kText[] = {"&amp;", "&lt;", "&gt;", "&#13;"};
    static constexpr std::string_view kAttribute[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#13;", "&#10;", "&#9;"};
    const std::string_view rest(p, size_t(end - p));
    const std::string_view* const first = attribute ? kAttribute : kText;
    const std::string_view* const last = attribute ? std::end(kAttribute) : std::end(kText);
    for (const std::string_view* r = first; r != last; ++r)
        if (rest.substr(0, r->size()) == *r) return p + r->size();
    return nullptr;
}

inline bool blankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool writesBackAsIs(std::string_view markup)
{
    const char* p = markup.data();
    const char* const end = p + markup.size();
    if (p == end || *p != '<') return false;
    std::vector<std::string_view> open;
    bool justOpened = false;   // the last token was the innermost open element's start tag
    while (p < end) {
        if (*p != '<') {
            // Text: a parse keeps it only where it is not all blanks.
            bool blank = true;
            while (p < end && *p != '<') {
                const char c = *p;
                if (c == '>' || c == '\r') return false;
                if (c == '&') {
                    if (!(p = writersReference(p, end, false))) return false;
                    blank = false;
                    continue;
                }
                blank = blank && blankByte(c);
                ++p;
            }
            if (blank || open.empty()) return false;
            justOpened = false;
            continue;
        }
        if (end - p < 2 || p[1] == '!' || p[1] == '?') return false;
        if (p[1] == '/') {
            const char* const name = p + 2;
            const char* q = name;
            while (q < end && *q != '>' && !blankByte(*q)) ++q;
            if (q >= end || *q != '>' || open.empty() || justOpened) return false;   // <a></a> writes back as <a/>
            if (std::string_view(name, size_t(q - name)) != open.back()) return false;
            open.pop_back();
            p = q + 1;
            if (open.empty()) return p == end;
            justOpened = false;
            continue;
        }
        const char* const name = p + 1;
        const char* q = name;
        while (q < end && !blankByte(*q) && *q != '/' && *q != '>') ++q;
        if (q == name) return false;
        const std::string_view tag(name, size_t(q - name));
        for (;;) {
            if (q >= end) return false;
            if (*q == '>') {
                open.push_back(tag);
                justOpened = true;
                ++q;
                break;
            }
            if (*q == '/') {
                if (end - q < 2 || q[1] != '>') return false;
                q += 2;
                if (open.empty()) return q == end;
                justOpened = false;
                break;
            }
            // One blank, the name, '=' and a value in double quotes.
            if (*q != ' ') return false;
            const char* const attr = ++q;
            while (q < end && *q != '=' && !blankByte(*q) && *q != '/' && *q != '>' && *q != '"') ++q;
            if (q == attr || end - q < 2 || q[0] != '=' || q[1] != '"') return false;
            q += 2;
            while (q < end && *q != '"') {
                const char c = *q;
                if (c == '<' || c == '>' || c == '\t' || c == '\n' || c == '\r') return false;
                if (c == '&') {
                    if (!(q = writersReference(q, end, true))) return false;
                    continue;
                }
                ++q;
            }
            if (q >= end) return false;
            ++q;
        }
        p = q;
    }
    return false;   // the element never closes
}

QString elementMarkup(pugi::xml_node element)
{
    std::string out;
    if (element) writeCompact(out, element);
    return QString::fromStdString(out);
}

bool renderXmlText(const QString& xmlText, const FileForm& form, QByteArray* bytes, QString* error)
{
    if (xmlText.trimmed().isEmpty()) {
        if (error) *error = QStringLiteral("Empty XML text");
        return false;
    }
    QByteArray out;
    if (form.byteOrderMark) out += "\xEF\xBB\xBF";
    if (form.layout == FileForm::Layout::Compact) {
        out += form.declaration.toUtf8();
        if (form.declarationOnOwnLine) out += form.newline.toUtf8();
        out += xmlText.toUtf8();
        *bytes = out;
        return true;
    }
    pugi::xml_document doc;
    const QByteArray utf8 = xmlText.toUtf8();
    const auto res = doc.load_buffer(utf8.constData(), size_t(utf8.size()), kParseOptions, pugi::encoding_utf8);
    if (!res || !doc.document_element()) {
        if (!form.rawFallback) {
            if (error) *error = QString::fromUtf8(res.description());
            return false;
        }
        // The text goes out as it came, behind the declaration.
        out += form.declaration.toUtf8();
        out += utf8;
        *bytes = out;
        return true;
    }
    std::string text = form.declaration.toStdString();
    const std::string nl = form.newline.toStdString();
    if (form.declarationOnOwnLine) text += nl;
    const std::string indent = form.indent.toStdString();
    bool first = true;
    for (auto c : doc.children()) {
        if (c.type() == pugi::node_declaration || c.type() == pugi::node_doctype) continue;
        writeIndented(text, c, indent, nl, !first || form.declarationOnOwnLine);
        first = false;
    }
    out += QByteArray::fromStdString(text);
    *bytes = out;
    return true;
}

namespace {

// The bytes renderXmlNode gives, of a non-null element.
std::string nodeFileText(pugi::xml_node element, const FileForm& form)
{
    std::string text;
    text.reserve(64 << 10);
    if (form.byteOrderMark) text += "\xEF\xBB\xBF";
    text += form.declaration.toStdString();
    if (form.declarationOnOwnLine) text += form.newline.toStdString();
    if (form.layout == FileForm::Layout::Compact)
        writeCompact(text, element);
    else
        writeIndented(text, element, form.indent.toStdString(), form.newline.toStdString(),
                      form.declarationOnOwnLine, Children{true});
    return text;
}

} // namespace

bool renderXmlNode(pugi::xml_node element, const FileForm& form, QByteArray* bytes)
{
    if (!element) return false;
    *bytes = QByteArray::fromStdString(nodeFileText(element, form));
    return true;
}

namespace {

// A file written in pieces through the replacement unit: nothing takes the
// target's name before commit(). With a digest, its MD5 is read back behind
// the writer on a thread of its own.
class PieceFile {
public:
    explicit PieceFile(const QString& fileName, platform::Durability durability = platform::Durability::Durable,
                       bool digest = false)
        : m_guard(fileName, platform::kNewFileMode, durability), m_out(m_guard.tempFile()), m_durability(durability)
    {
        // Open for reading too, and unbuffered: what write() took is in the
        // file for the digest to read back.
        const QIODevice::OpenMode mode = digest ? QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered
                                                : QIODevice::WriteOnly | QIODevice::Truncate;
        m_written = m_guard.isOpen() && m_out.open(mode);
        if (!m_written) m_error = m_guard.isOpen() ? m_out.errorString() : m_guard.errorString();
        else if (digest) m_digest.emplace(m_out.handle());
    }

    bool ok() const { return m_written; }

    // Writes the markup (when nothing failed before) and empties it.
    void write(std::string& markup)
    {
        if (m_written && !markup.empty()) {
            m_written = m_out.write(markup.data(), qint64(markup.size())) == qint64(markup.size());
            m_total += qint64(markup.size());
            if (m_digest) m_digest->written(m_total);
#ifdef __linux__
            // The disk write starts as the file grows, so the flush to disk
            // at the end waits for little more than the last pieces.
            m_unsynced += markup.size();
            if (m_written && m_durability == platform::Durability::Durable && m_unsynced >= kStartWritingAt
                && m_out.flush()) {
                ::sync_file_range(m_out.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
                m_unsynced = 0;
            }
#endif
            if (!m_written) m_error = m_out.errorString();
        }
        markup.clear();
    }

    bool commit(QString* error, QString* md5 = nullptr)
    {
        if (m_written && !m_out.flush()) {
            m_written = false;
            m_error = m_out.errorString();
        }
        if (m_digest && m_written) {
            try {
                if (md5) *md5 = m_digest->result();
            } catch (const std::exception& e) {
                m_written = false;
                m_error = QString::fromUtf8(e.what());
            }
        }
        m_digest.reset();
        m_out.close();
        if (m_written && m_guard.commit()) return true;
        if (m_written) m_error = m_guard.errorString();
        m_guard.cancel();
        if (error) *error = m_error;
        return false;
    }

private:
    platform::ReplaceGuard m_guard;
    QFile m_out;
    platform::Durability m_durability;
    std::optional<common::Md5Follower> m_digest;
    bool m_written = false;
    size_t m_unsynced = 0;
    qint64 m_total = 0;
    QString m_error;
};

std::string fileHead(const FileForm& form)
{
    std::string text;
    if (form.byteOrderMark) text += "\xEF\xBB\xBF";
    text += form.declaration.toStdString();
    if (form.declarationOnOwnLine) text += form.newline.toStdString();
    return text;
}

} // namespace

bool writeXmlNodeFile(pugi::xml_node element, const FileForm& form, const QString& fileName,
                      const std::function<void(const char*, size_t)>& piece, QString* error,
                      platform::Durability durability, QString* md5)
{
    if (!element) {
        if (error) *error = QStringLiteral("Empty XML text");
        return false;
    }
    PieceFile out(fileName, durability, md5 != nullptr);
    if (!out.ok()) return out.commit(error);
    const MarkupSink sink = [&](std::string& markup) {
        if (piece && out.ok() && !markup.empty()) piece(markup.data(), markup.size());
        out.write(markup);
    };
    std::string text;
    text.reserve(kFlushAt + (64 << 10));
    text += fileHead(form);
    if (form.layout == FileForm::Layout::Compact)
        writeCompactTo(text, element, {}, sink);
    else
        writeIndentedTo(text, element, form.indent.toStdString(), form.newline.toStdString(),
                        form.declarationOnOwnLine, Children{true}, sink);
    sink(text);
    return out.commit(error, md5);
}

struct GrowingXmlFile::State {
    State(const QString& name) : file(name) {}
    PieceFile file;
    std::string text;
    bool started = false;
};

GrowingXmlFile::GrowingXmlFile(pugi::xml_node root, const QString& fileName, const FileForm& form, Drop drop)
    : m_root(root), m_fileName(fileName), m_form(form), m_drop(std::move(drop))
{
    // Only the compact form's start tag does not hang on children still to
    // come; an indented document is written whole at the end.
    m_streams = m_root && m_form.layout == FileForm::Layout::Compact;
}

GrowingXmlFile::~GrowingXmlFile() = default;

void GrowingXmlFile::childrenDone()
{
    if (m_streams && ++m_waiting >= kBatch) writeChildren();
}

void GrowingXmlFile::writeChildren()
{
    m_waiting = 0;
    const pugi::xml_node first = m_root.first_child();
    if (!first) return;
    if (!m_state) {
        m_state = std::make_unique<State>(m_fileName);
        m_state->text.reserve(kFlushAt + (64 << 10));
    }
    State& s = *m_state;
    if (!s.started) {
        // What the tree writer puts before the first child of a root that has one.
        s.text += fileHead(m_form);
        s.text += '<';
        s.text += m_root.name();
        for (pugi::xml_attribute a = m_root.first_attribute(); a; a = a.next_attribute()) {
            s.text += ' ';
            s.text += a.name();
            s.text += "=\"";
            escapeInto(s.text, a.value(), true);
            s.text += '"';
        }
        s.text += '>';
        if (const char* own = ownText(m_root)) escapeInto(s.text, own, false);
        s.started = true;
    }
    for (pugi::xml_node c = first; c;) {
        const pugi::xml_node next = c.next_sibling();
        writeCompact(s.text, c);
        if (s.text.size() >= kFlushAt) s.file.write(s.text);
        m_drop(c);
        c = next;
    }
}

bool GrowingXmlFile::finish(QString* error)
{
    if (!m_root) {
        if (error) *error = QStringLiteral("Empty XML text");
        return false;
    }
    if (!m_state) return saveXmlNode(m_root, m_fileName, m_form, error);
    writeChildren();
    State& s = *m_state;
    s.text += "</";
    s.text += m_root.name();
    s.text += '>';
    s.file.write(s.text);
    const bool ok = s.file.commit(error);
    m_state.reset();
    return ok;
}

bool saveXmlNode(pugi::xml_node element, const QString& fileName, const FileForm& form, QString* error)
{
    if (!element) {
        if (error) *error = QStringLiteral("Empty XML text");
        return false;
    }
    // Written from the string it was made in: a large document is not copied again.
    std::string e;
    if (platform::replaceFileContents(platform::nativePath(fileName), nodeFileText(element, form), &e))
        return true;
    if (error) *error = QString::fromLocal8Bit(e);
    return false;
}

bool writeFileAtomic(const QString& fileName, const QByteArray& bytes, QString* error,
                     platform::Durability durability)
{
    return platform::replaceFileContents(fileName, bytes, error, platform::kNewFileMode, durability);
}

bool saveXmlText(const QString& xmlText, const QString& fileName, const FileForm& form, QString* error,
                 platform::Durability durability)
{
    QByteArray bytes;
    if (!renderXmlText(xmlText, form, &bytes, error)) return false;
    return writeFileAtomic(fileName, bytes, error, durability);
}

namespace {

// GBK bytes of the markup; what GBK cannot hold becomes a character reference.
QByteArray toGbkKeepingAll(const QString& markup)
{
    QByteArray out;
    out.reserve(markup.size() * 2);
    QStringEncoder gb18030("GB18030", QStringConverter::Flag::Stateless);
    for (int i = 0; i < markup.size(); ++i) {
        const QChar c = markup.at(i);
        if (c.unicode() < 0x80) {
            out.append(char(c.unicode()));
            continue;
        }
        int len = (c.isHighSurrogate() && i + 1 < markup.size() && markup.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString one = markup.mid(i, len);
        const QByteArray bytes = gb18030.encode(one);
        // One- and two-byte GB18030 sequences are the GBK repertoire.
        if (bytes.size() == 2) {
            out.append(bytes);
        } else {
            out.append("&#x" + QByteArray::number(one.toUcs4().value(0), 16).toUpper() + ';');
        }
        i += len - 1;
    }
    return out;
}

} // namespace

namespace {

const char kGbkDeclaration[] = "<?xml version=\"1.0\" encoding=\"GBK\"?>";

// The GBK bytes of each character, asked of the codec once: a document uses
// a few thousand distinct characters, so each is encoded and decoded back
// once rather than at its every occurrence. The codec is stateless for GBK,
// and every code is whole (one byte, or a lead and a trail byte), so the
// codes of the characters one after another are the codes of the text, and
// decode back to it exactly when each one does.
class GbkCodes {
public:
    GbkCodes() : m_bmp(0x10000, kUnknown)
    {
        // ASCII is copied as it is; a codec that did otherwise is asked
        // about every piece.
        QStringEncoder gbk("GBK");
        for (char16_t c = 0; c < 0x80 && m_asciiSame; ++c) {
            const QByteArray b = gbk.encode(QStringView(&c, 1));
            m_asciiSame = b.size() == 1 && b[0] == char(c) && !gbk.hasError();
        }
    }

    enum class Result { Done, NotGbk, AskCodec };

    // Appends the GBK bytes of the UTF-8 [p, p + n); AskCodec (nothing
    // appended) when the bytes are not well-formed UTF-8. A U+FEFF is a
    // character like any other here (GBK has none), never a mark to drop.
    Result append(const char* data, size_t n, QByteArray* out)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        const auto* end = p + n;
        if (!m_asciiSame)
            return Result::AskCodec;
        const qsizetype start = out->size();
        out->resize(start + qsizetype(n));   // GBK is never longer than UTF-8
        char* o = out->data() + start;
        while (p < end) {
            if (*p < 0x80) {
                *o++ = char(*p++);
                continue;
            }
            const int len = utf8SequenceLength(p, end);
            if (len == 0) {
                out->resize(start);
                return Result::AskCodec;
            }
            char32_t c = 0;
            if (len == 2) c = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            else if (len == 3) c = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            else c = (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
            p += len;
            const std::uint16_t code = c < 0x10000 ? bmpCode(char16_t(c)) : ask(c);
            if (code == kNone) {
                out->resize(start);
                return Result::NotGbk;
            }
            if (code >= 0x100) *o++ = char(code >> 8);
            *o++ = char(code & 0xFF);
        }
        out->resize(o - out->constData());
        return Result::Done;
    }

private:
    // Two-byte codes as lead << 8 | trail (lead 0x81..0xFE), one-byte codes
    // as the byte; 0xFFFF (no GBK lead byte) for no code, 0 not yet asked.
    static constexpr std::uint16_t kUnknown = 0;
    static constexpr std::uint16_t kNone = 0xFFFF;

    std::uint16_t bmpCode(char16_t c)
    {
        std::uint16_t& code = m_bmp[c];
        if (code == kUnknown) code = ask(c);
        return code;
    }

    std::uint16_t ask(char32_t c)
    {
        QString one;
        if (c < 0x10000) {
            one = QChar(char16_t(c));
        } else {
            one.append(QChar(QChar::highSurrogate(c)));
            one.append(QChar(QChar::lowSurrogate(c)));
        }
        QStringEncoder gbk("GBK");
        const QByteArray b = gbk.encode(one);
        if (gbk.hasError() || b.isEmpty() || b.size() > 2 || QStringDecoder("GBK").decode(b) != one)
            return kNone;
        const auto u = [&](int i) { return std::uint16_t(static_cast<unsigned char>(b[i])); };
        const std::uint16_t code = b.size() == 2 ? std::uint16_t(u(0) << 8 | u(1)) : u(0);
        return code == kUnknown || (b.size() == 2 && u(0) == 0) ? kNone : code;
    }

    std::vector<std::uint16_t> m_bmp;
    bool m_asciiSame = true;
};

// GBK bytes of UTF-8 markup appended to out, or false when GBK cannot hold
// all of it (the same test as below: the bytes must decode to the markup
// again). ASCII goes over as it is; the rest through the codes above, or
// in pieces through the codec where those do not apply.
bool appendPlainGbk(const char* data, size_t size, QByteArray* out, GbkCodes& codes)
{
    switch (codes.append(data, size, out)) {
    case GbkCodes::Result::Done: return true;
    case GbkCodes::Result::NotGbk: return false;
    case GbkCodes::Result::AskCodec: break;
    }
    QStringEncoder gbk("GBK");
    QStringDecoder back("GBK");
    constexpr size_t kPiece = 64 * 1024;
    size_t pos = 0;
    while (pos < size) {
        size_t end = std::min(size, pos + kPiece);
        while (end < size && (static_cast<unsigned char>(data[end]) & 0xC0) == 0x80)
            --end;   // not inside a UTF-8 sequence
        const char* p = data + pos;
        const size_t n = end - pos;
        size_t ascii = 0;
        while (ascii < n && static_cast<unsigned char>(p[ascii]) < 0x80) ++ascii;
        if (ascii == n) {
            out->append(p, qsizetype(n));
        } else {
            const QString piece = QString::fromUtf8(p, qsizetype(n));
            const QByteArray bytes = gbk.encode(piece);
            if (gbk.hasError() || back.decode(bytes) != piece)
                return false;
            out->append(bytes);
        }
        pos = end;
    }
    return true;
}

bool utf8ToPlainGbk(const std::string& markup, QByteArray* out)
{
    out->reserve(out->size() + qsizetype(markup.size()));
    GbkCodes codes;
    return appendPlainGbk(markup.data(), markup.size(), out, codes);
}

} // namespace

QByteArray gbkXmlFileBytes(pugi::xml_node root, bool* plainGbk)
{
    std::string markup;
    if (root) writeCompact(markup, root);
    QByteArray out(kGbkDeclaration);
    const bool fits = utf8ToPlainGbk(markup, &out);
    if (plainGbk) *plainGbk = fits;
    if (fits) return out;
    out.clear();
    return gbkXmlFileBytes(QString::fromStdString(markup));
}

bool writeGbkXmlFile(pugi::xml_node root, const QString& file, bool* plainGbk, QString* error,
                     platform::Durability durability, const SourceMarkup* source)
{
    std::optional<SourceFile> from;
    if (source) from.emplace(*source);
    platform::ReplaceGuard guard(file, platform::kNewFileMode, durability);
    QFile out(guard.tempFile());
    if (!guard.isOpen() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = guard.isOpen() ? out.errorString() : guard.errorString();
        return false;
    }
    const QByteArray declaration(kGbkDeclaration);
    bool fits = true;
    bool written = out.write(declaration) == declaration.size();
    QByteArray piece;
    GbkCodes codes;
    const MarkupSink sink = [&](std::string& markup) {
        if (fits && written) {
            piece.clear();
            fits = appendPlainGbk(markup.data(), markup.size(), &piece, codes);
            written = !fits || out.write(piece) == piece.size();
        }
        markup.clear();
    };
    std::string markup;
    if (root) writeCompactTo(markup, root, Children{false, from && from->usable() ? &*from : nullptr}, sink);
    sink(markup);
    written = out.flush() && written;
    out.close();
    if (!written) {
        if (error) *error = out.errorString();
        return false;
    }
    if (plainGbk) *plainGbk = fits;
    if (!fits) {
        // Rare: the whole text is needed to choose how to keep what GBK lacks.
        guard.cancel();
        return writeFileAtomic(file, gbkXmlFileBytes(root), error, durability);
    }
    if (guard.commit()) return true;
    if (error) *error = guard.errorString();
    return false;
}

QByteArray gbkXmlFileBytes(const QString& rootMarkup)
{
    QStringEncoder gbk("GBK");
    const QByteArray plain = gbk.encode(rootMarkup);
    const bool fitsGbk = !gbk.hasError() && QStringDecoder("GBK").decode(plain) == rootMarkup;
    if (fitsGbk)
        return QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?>") + plain;
    if (rootMarkup.contains(QLatin1String("<![CDATA[")))
        return QByteArray("<?xml version=\"1.0\" encoding=\"GB18030\"?>")
            + QStringEncoder("GB18030").encode(rootMarkup);
    return QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?>") + toGbkKeepingAll(rootMarkup);
}

// The records of a document with every kind of node, attributes, an
// element's own text and names the library allocated, read both ways.
bool recordsReadable()
{
    static const bool readable = [] {
        pugi::xml_document doc;
        const char text[] = "<?p q?><a x=\"1\" y=\"\"><b>t</b>u<!--c--><![CDATA[d]]><c/>v<e>w<f/></e></a>";
        const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_embed_pcdata;
        if (!doc.load_string(text, options)) return false;
        pugi::xml_node added = doc.document_element().append_child("g");
        added.append_attribute("z").set_value("2");
        added.text().set("h");
        // A field is compared as a pointer before anything is read through
        // it: under another layout it holds something else. The library
        // answers "" where the record holds none.
        const auto same = [](const char* field, const char* library) {
            return field == library || (!field && !*library);
        };
        const auto sameNode = [](pugi::xml_node a, RecordNode b) { return a.internal_object() == b.library().internal_object(); };
        int nodes = 0;
        for (pugi::xml_node n = doc; n;) {
            const RecordNode r(n);
            const auto* raw = reinterpret_cast<const NodeRecord*>(n.internal_object());
            if (!sameNode(n.parent(), r.parent()) || !sameNode(n.first_child(), r.first_child())
                || !sameNode(n.next_sibling(), r.next_sibling()) || r.type() != n.type()
                || !same(raw->name, n.name()) || !same(raw->value, n.value()))
                return false;
            // A first child's link is to the last child (the document's own
            // is the library's business: no walk asks for its sibling).
            if (n.parent()) {
                const void* cyclic = n.previous_sibling() ? n.previous_sibling().internal_object()
                                                          : n.parent().last_child().internal_object();
                if (static_cast<const void*>(raw->previousCyclic) != cyclic)
                    return false;
            }
            pugi::xml_attribute a = n.first_attribute();
            RecordAttribute ra = r.first_attribute();
            for (; a && ra; a = a.next_attribute(), ra = ra.next_attribute()) {
                const auto* rawA = static_cast<const AttributeRecord*>(ra.record());
                if (a.internal_object() != ra.record() || !same(rawA->name, a.name()) || !same(rawA->value, a.value()))
                    return false;
            }
            if (a || ra) return false;
            ++nodes;
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            while (n && !n.next_sibling()) n = n.parent();
            if (n) n = n.next_sibling();
        }
        return nodes >= 12;
    }();
    return readable;
}

} // namespace xmlbind
