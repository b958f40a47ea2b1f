/*
 * Opens an .xlsx archive under size limits and gives out its parts as bytes, as a pugixml tree, or
 * as events from one streaming pass. Package::open() comes first; a caller then goes from
 * officeDocument() to that part's relationships and on to the parts they name. The tree and the
 * event pass both refuse text that is not well-formed or holds a DTD. Failures leave as
 * WorkbookLoadError with the file, the part and a reason to show. A streamed entry of 4 MiB or
 * more is inflated on a second thread while the caller's thread parses.
 */
#include "common/workbook/XlsxParts.h"

#include "common/workbook/XlsxReader.h"
#include "common/xml/XmlWellFormed.h"

#include <QFileInfo>
#include <QStringList>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace workbook::xlsx {

// The prefix ends at the first colon, so "x:row" matches "row"; text, comments and the empty node
// match nothing.
bool is(const pugi::xml_node& n, const char* local)
{
    if (n.type() != pugi::node_element)
        return false;
    const char* name = n.name();
    if (const char* colon = std::strchr(name, ':'))
        name = colon + 1;
    return std::strcmp(name, local) == 0;
}

// The empty node returned on no match can itself be asked for children and attributes, so callers
// chain lookups without a test.
pugi::xml_node child(const pugi::xml_node& n, const char* local)
{
    for (pugi::xml_node c : n.children())
        if (is(c, local))
            return c;
    return {};
}

QString zipReason(const ziplayer::ZipResult& r)
{
    switch (r.status) {
    case ziplayer::ZipStatus::TooLarge: return QStringLiteral("超出工作簿的大小限制（%1）").arg(r.message);
    case ziplayer::ZipStatus::Unsafe: return QStringLiteral("压缩包条目不安全（%1）").arg(r.message);
    case ziplayer::ZipStatus::Missing: return QStringLiteral("部件不存在");
    case ziplayer::ZipStatus::WrongPassword: return QStringLiteral("部件已加密");
    case ziplayer::ZipStatus::FileFailure: return QStringLiteral("文件不能读取（%1）").arg(r.message);
    default: return QStringLiteral("压缩包已损坏（%1）").arg(r.message);
    }
}

bool Relationship::isType(const char* kind) const
{
    return type.section(u'/', -1) == QLatin1String(kind);
}

const Relationship* Relationships::byId(const QString& id) const
{
    for (const Relationship& r : items)
        if (r.id == id)
            return &r;
    return nullptr;
}

const Relationship* Relationships::byType(const char* kind) const
{
    // External targets name no part of the package, so a search by type passes over them.
    for (const Relationship& r : items)
        if (!r.external && r.isType(kind))
            return &r;
    return nullptr;
}

QString relationshipsPartOf(const QString& part)
{
    // Without a slash lastIndexOf gives -1, so the folder is left(0), empty, and mid(0) is the
    // whole name.
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QString relationshipId(const pugi::xml_node& n)
{
    for (pugi::xml_attribute a : n.attributes()) {
        const char* colon = std::strchr(a.name(), ':');
        if (colon && !std::strcmp(colon + 1, "id"))
            return QString::fromUtf8(a.value());
    }
    return {};
}

namespace {

// A target relative to the folder of the part that names it.
QString resolveTarget(const QString& sourcePart, const QString& target)
{
    // From "xl/workbook.xml", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml"; a
    // leading slash counts from the package root. A ".." with no folder left is dropped, so the
    // result stays inside the package.
    QString path = target.startsWith(u'/') ? target.mid(1) : sourcePart.left(sourcePart.lastIndexOf(u'/') + 1) + target;
    QStringList out;
    for (const QString& seg : path.split(u'/')) {
        if (seg.isEmpty() || seg == u".")
            continue;
        if (seg == u"..") {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << seg;
    }
    return out.join(u'/');
}

} // namespace

ziplayer::ExtractLimits workbookLimits()
{
    ziplayer::ExtractLimits limits;
    // Equal to the total, so one huge sheet may use the whole allowance.
    limits.maxEntrySize = kMaxInflatedBytes;
    limits.maxTotalSize = kMaxInflatedBytes;
    limits.maxEntries = 100000;
    // Sheet XML deflates some 10 to 50 times; a zip bomb a thousand times.
    limits.maxInflateRatio = 300;
    return limits;
}

namespace {

[[noreturn]] void notWellFormed(const QString& file, const QString& part, int line, const QString& reason)
{
    throw WorkbookLoadError(file, part, QStringLiteral("不是规范的 XML（第 %1 行：%2）").arg(line).arg(reason));
}

[[noreturn]] void withDoctype(const QString& file, const QString& part)
{
    throw WorkbookLoadError(file, part, QStringLiteral("含有 DTD（文档类型声明）"));
}

} // namespace

pugi::xml_document parsePart(const QString& file, const QString& part, const QByteArray& bytes, bool keepMarkup)
{
    QString reason;
    int line = 0;
    // pugixml accepts some text that is not well-formed, so the strict check runs first; it also
    // gives the line for the message.
    if (!xmlbind::checkWellFormed(bytes, &reason, &line))
        notWellFormed(file, part, line, reason);
    pugi::xml_document doc;
    // parse_doctype keeps the DTD as a node, without which the loop below would find none;
    // parse_full includes it. parse_ws_pcdata keeps texts made of blanks alone. load_buffer
    // copies, so the tree outlives bytes.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                        (keepMarkup ? pugi::parse_full : pugi::parse_default | pugi::parse_doctype) | pugi::parse_ws_pcdata);
    if (!parsed)
        throw WorkbookLoadError(file, part, QStringLiteral("不是规范的 XML（%1）").arg(QString::fromUtf8(parsed.description())));
    for (pugi::xml_node n : doc.children())
        if (n.type() == pugi::node_doctype)
            withDoctype(file, part);
    if (!doc.document_element())
        throw WorkbookLoadError(file, part, QStringLiteral("没有根元素"));
    return doc;
}

void Package::open(const QString& path)
{
    file = path;
    const ziplayer::ZipResult r = m_zip.open(path, workbookLimits());
    if (!r.ok())
        throw WorkbookLoadError(path, r.entry.isEmpty() ? QFileInfo(path).fileName() : r.entry, zipReason(r));
}

QByteArray Package::read(const QString& part)
{
    QByteArray bytes;
    const ziplayer::ZipResult r = m_zip.read(part, &bytes);
    if (!r.ok())
        throw WorkbookLoadError(file, part, zipReason(r));
    return bytes;
}

pugi::xml_document Package::parse(const QString& part, bool keepMarkup)
{
    return parsePart(file, part, read(part), keepMarkup);
}

namespace {

// A large entry inflated on a thread of its own, a few pieces ahead of the
// parser that reads it. The thread always reads the entry to its end, so
// its size and CRC are checked whatever the parser took.
class InflateAhead {
public:
    explicit InflateAhead(ziplayer::EntryReader::Stream& in) : m_in(in), m_thread([this] { run(); }) {}
    // Joins also when an event handler throws; a std::thread destroyed while joinable would end
    // the program.
    ~InflateAhead() { finish(); }

    // Gives at most the rest of the front piece, so it may return less than size; 0 at the end, -1
    // on a failure, after the pieces queued before it.
    qint64 read(char* buffer, qint64 size)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_pieces.empty() || m_done; });
        if (m_pieces.empty())
            return m_failed ? -1 : 0;
        QByteArray& front = m_pieces.front();
        const qint64 n = std::min<qint64>(size, front.size() - m_offset);
        std::memcpy(buffer, front.constData() + m_offset, size_t(n));
        m_offset += n;
        // A piece used up makes room, which the thread may be waiting for.
        if (m_offset == front.size()) {
            m_pieces.pop_front();
            m_offset = 0;
            m_changed.notify_all();
        }
        return n;
    }

    // The reader is done: the rest is read and dropped.
    void finish()
    {
        {
            // The flag releases a thread that waits on a full queue; without it the join below
            // could hang.
            std::lock_guard lock(m_mutex);
            m_dropping = true;
            m_pieces.clear();
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static constexpr qint64 kPiece = 256 << 10;
    // Pieces in the queue: 8 of 256 KiB, so 2 MiB wait at most.
    static constexpr size_t kAhead = 8;

    void run()
    {
        for (;;) {
            QByteArray piece(kPiece, Qt::Uninitialized);
            // Read outside the lock, so the parser can take pieces meanwhile.
            const qint64 n = m_in.read(piece.data(), kPiece);
            std::unique_lock lock(m_mutex);
            if (n <= 0) {
                m_done = true;
                m_failed = n < 0;
                m_changed.notify_all();
                return;
            }
            if (m_dropping)
                continue;
            piece.truncate(qsizetype(n));
            m_changed.wait(lock, [this] { return m_pieces.size() < kAhead || m_dropping; });
            if (!m_dropping)
                m_pieces.push_back(std::move(piece));
            m_changed.notify_all();
        }
    }

    // Belongs to the thread until finish() has joined it; the caller reads it again after that.
    ziplayer::EntryReader::Stream& m_in;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_pieces;
    qint64 m_offset = 0;
    bool m_done = false, m_failed = false, m_dropping = false;
    std::thread m_thread;   // last: starts once the rest is in place
};

} // namespace

// Events reach the handler before the entry's end is checked, so a caller must discard what it
// gathered when this throws.
void Package::walk(const QString& part, xmlbind::XmlEvents& events)
{
    // Inflated piece by piece as the parser reads: a large sheet is never
    // held whole, and is inflated beside the parse.
    ziplayer::EntryReader::Stream in(m_zip, part);
    if (!in.result().ok())
        throw WorkbookLoadError(file, part, zipReason(in.result()));
    QString reason;
    int line = 0;
    bool wellFormed = false;
    if (in.size() >= quint64(4 << 20)) {
        // The block ends with the join, so the stream is back on this thread before it is drained
        // below.
        InflateAhead ahead(in);
        wellFormed = xmlbind::readWellFormed([&ahead](char* buffer, qint64 size) { return ahead.read(buffer, size); },
                                             events, &reason, &line);
    } else {
        wellFormed = xmlbind::readWellFormed([&in](char* buffer, qint64 size) { return in.read(buffer, size); },
                                             events, &reason, &line);
    }
    // A damaged entry is refused as such, whatever the parser made of it,
    // as reading it whole refused it first.
    char rest[64 << 10];
    // Draining makes the end-of-entry checks run where the parser stopped early on an error.
    while (in.result().ok() && in.read(rest, sizeof rest) > 0) {
    }
    if (!in.result().ok())
        throw WorkbookLoadError(file, part, zipReason(in.result()));
    if (!wellFormed)
        notWellFormed(file, part, line, reason);
    if (events.hadDoctype)
        withDoctype(file, part);
}

Relationships Package::relationships(const QString& part)
{
    Relationships rels;
    // Set even when the part is absent, as officeDocument() names it in its error.
    rels.partName = relationshipsPartOf(part);
    if (!contains(rels.partName))
        return rels;
    const pugi::xml_document doc = parse(rels.partName);
    for (pugi::xml_node n : doc.document_element().children()) {
        if (!is(n, "Relationship"))
            continue;
        Relationship r;
        r.id = QString::fromUtf8(n.attribute("Id").value());
        r.type = QString::fromUtf8(n.attribute("Type").value());
        r.external = QByteArray(n.attribute("TargetMode").value()) == "External";
        const QString target = QString::fromUtf8(n.attribute("Target").value());
        // Targets count from the folder of part, not of its .rels; external ones stay raw, as
        // resolving would drop an empty segment of a URL.
        r.target = r.external ? target : resolveTarget(part, target);
        rels.items.push_back(r);
    }
    return rels;
}

QString Package::officeDocument()
{
    const Relationships root = relationships(QString());
    if (const Relationship* r = root.byType("officeDocument"))
        return r->target;
    // Packages without root relationships are no packages at all.
    throw WorkbookLoadError(file, root.partName, QStringLiteral("没有指明工作簿部件"));
}

} // namespace workbook::xlsx
