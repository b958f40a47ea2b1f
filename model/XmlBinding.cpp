/*
 * Wraps a parsed XML tree in typed node objects that read, create and write items on demand, and
 * loads documents from files, bytes or text. XmlDocument owns the text buffer, the tree and one
 * wrapper per element; nodeFor makes the wrappers, and the parent's wrapper picks the child's
 * type. Structural changes go through childrenChanged, whose stamps tell the ItemRange caches
 * behind the lists when to rescan. Removed elements have their wrappers emptied, after which
 * live() raises an error. loadFramed and loadCompact read a file piecewise and give nullptr where
 * it does not fit that way.
 */
#include "model/XmlBinding.h"

#include "model/XmlFile.h"
#include "model/NodeRecords.h"
#include "common/xml/XmlEncoding.h"
#include "common/xml/XmlWellFormed.h"
#include "model/XmlText.h"
#include "model/XmlXPath.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <cstdint>
#include <unordered_map>
#include <cstring>
#include <limits>
#include <thread>

namespace xmlbind {

// ---------------------------------------------------------------- errors

XmlError::XmlError(ErrorKind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
{
}

XmlError XmlError::interfaceNotSupported()
{
    return XmlError(ErrorKind::InterfaceNotSupported, QStringLiteral("Interface not supported"));
}

XmlError XmlError::notSingleText(const QString& elementName)
{
    return XmlError(ErrorKind::NotSingleText,
                    QStringLiteral("Element \"%1\" does not contain a single text node").arg(elementName));
}

XmlError XmlError::conversion(const char* from, const char* to)
{
    return XmlError(ErrorKind::Conversion, QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                               .arg(QLatin1String(from), QLatin1String(to)));
}

// Adds to the plain conversion error a detail naming the element and item. The text argument
// separates three cases: nullopt for an item that is absent, blank text for one that is empty, and
// anything else is quoted as the wrong value.
XmlError XmlError::conversionAt(const char* from, const char* to, const QString& element, const QString& item,
                                const std::optional<QString>& text)
{
    XmlError e = conversion(from, to);
    // A target type other than Integer or Boolean is described as a number, which is what Double
    // needs.
    const QString type = qstrcmp(to, "Integer") == 0   ? QStringLiteral("整数")
                         : qstrcmp(to, "Boolean") == 0 ? QStringLiteral("逻辑值（true 或 false）")
                                                        : QStringLiteral("数值");
    if (!text)
        e.m_detail = QStringLiteral("元素 %1 缺少 %2，应为%3").arg(element, item, type);
    else if (text->trimmed().isEmpty())
        e.m_detail = QStringLiteral("元素 %1 的 %2 为空，应为%3").arg(element, item, type);
    else
        e.m_detail = QStringLiteral("元素 %1 的 %2 “%3” 不是%4").arg(element, item, *text, type);
    return e;
}

// Gives a copy with the place put before the detail, so calls can be nested from the inside out:
// within("B") and then within("A") reads "A，B，…". An error without a detail comes back unchanged.
XmlError XmlError::within(const QString& place) const
{
    XmlError e = *this;
    if (!m_detail.isEmpty() && !place.isEmpty())
        e.m_detail = place + QStringLiteral("，") + m_detail;
    return e;
}

XmlError XmlError::overflow(const char* from, const char* to)
{
    return XmlError(ErrorKind::Overflow, QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
                                             .arg(QLatin1String(from), QLatin1String(to)));
}

XmlError XmlError::listIndex(int index)
{
    return XmlError(ErrorKind::ListIndex, QStringLiteral("List index out of bounds (%1)").arg(index));
}

XmlError XmlError::nodeNotFound(const QString& name)
{
    return XmlError(ErrorKind::NodeNotFound, QStringLiteral("Node \"%1\" not found").arg(name));
}

namespace {

// parse_embed_pcdata stores text that precedes any child in the element's own value instead of in
// a text node. That is why the code below asks ownText before it looks at children; code that
// looks only at child nodes would miss the text of an ordinary leaf.
const unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration | pugi::parse_embed_pcdata;
const char kText[] = "OleStr";

// "%s%s%s: %d%s%s": reason, line break, "Line", line number, line break, source.
XmlError loadError(const QString& reason, int line, const QString& sourceLine)
{
    return XmlError(ErrorKind::Load, QStringLiteral("%1\n%2: %3\n%4")
                                         .arg(reason, QStringLiteral("Line"), QString::number(line),
                                              sourceLine.left(40)));
}

// Lines are counted from 1; a number outside the text gives an empty string, so an error can be
// reported even when its line is unknown.
QString lineOf(const QString& text, int line)
{
    const auto lines = QStringView(text).split(u'\n');
    if (line < 1 || line > lines.size()) return {};
    QString l = lines[line - 1].toString();
    if (l.endsWith(u'\r')) l.chop(1);
    return l;
}

// Calls f(node, depth) on every node below top, in document order, without
// recursion; top's children are at depth 1. Stops when f returns false.
template <class F>
void forEachDescendant(pugi::xml_node top, F f)
{
    // The walk goes on from n after f returns, so f must leave the node linked where it is.
    pugi::xml_node n = top.first_child();
    int depth = 1;
    while (n) {
        if (!f(n, depth)) return;
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        // Climbs until some level has a next sibling. Reaching top ends the walk, which keeps it
        // from running on into top's own siblings.
        while (n != top && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n == top) return;
        n = n.next_sibling();
    }
}

// Byte offset of the first element nested deeper than kMaxXmlDepth, or -1.
// Text that never came from a file has not passed the file check.
qsizetype firstTooDeep(const pugi::xml_document& dom)
{
    qsizetype offset = -1;
    forEachDescendant(dom, [&](pugi::xml_node n, int depth) {
        // The root element is at depth 1. Only elements are measured, so text or a comment inside
        // an element at the limit does not count as too deep.
        if (n.type() != pugi::node_element || depth <= kMaxXmlDepth) return true;
        offset = qsizetype(n.offset_debug());
        return false;
    });
    return offset;
}

// The name as it stands, or its local part after the first colon; inline,
// as the child scans below run it for every sibling.
bool nameMatches(const char* elementName, const char* wanted)
{
    // "n:ID" answers to both "n:ID" and "ID", but a plain "ID" does not answer to "n:ID": the
    // prefix is dropped on the element's side only.
    const char* a = elementName;
    const char* b = wanted;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return true;
    const char* colon = elementName;
    while (*colon && *colon != ':') ++colon;
    return *colon && std::strcmp(colon + 1, wanted) == 0;
}

// Written once for both node types, the library's xml_node and RecordNode, so that the two ways of
// scanning follow the same matching rule.
template <class Node>
Node firstChildNamedIn(Node parent, const char* name)
{
    // The name first: most siblings differ in it, and text has none.
    for (auto c = parent.first_child(); c; c = c.next_sibling())
        if (nameMatches(c.name(), name) && c.type() == pugi::node_element) return c;
    return {};
}

// Scans through RecordNode where its layout can be read and through the library otherwise. Either
// way the result is a library node, so callers need not know which scan ran.
pugi::xml_node firstChildNamed(pugi::xml_node parent, const char* name)
{
    if (recordsReadable()) return firstChildNamedIn(RecordNode(parent), name).library();
    return firstChildNamedIn(parent, name);
}

// Reads an element that holds at most one text. No text gives an empty string; text mixed with
// other nodes, or a lone child that is not text, raises notSingleText rather than returning part
// of the content.
QString readSingleText(pugi::xml_node e)
{
    const auto first = e.first_child();
    if (const char* own = ownText(e)) {
        if (first) throw XmlError::notSingleText(QString::fromUtf8(e.name()));
        return QString::fromUtf8(own);
    }
    if (!first) return {};
    if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
        throw XmlError::notSingleText(QString::fromUtf8(e.name()));
    return QString::fromUtf8(first.value());
}

// Replaces the single text of an element. The element is checked for mixed content before anything
// is changed, so a refused write leaves it as it was. Characters XML cannot hold are dropped from
// the value first.
void writeSingleText(XmlDocument* doc, pugi::xml_node e, const QString& value)
{
    const QByteArray v = stripInvalidXmlChars(value).toUtf8();
    auto first = e.first_child();
    if (ownText(e)) {
        if (first) throw XmlError::notSingleText(QString::fromUtf8(e.name()));
        e.text().set(v.constData());   // empty: no text, written self-closing
        doc->markModified();
        return;
    }
    if (first && (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)))
        throw XmlError::notSingleText(QString::fromUtf8(e.name()));
    if (!first) {
        if (!v.isEmpty()) e.append_child(pugi::node_pcdata).set_value(v.constData());
    } else if (v.isEmpty() && first.type() == pugi::node_pcdata) {
        // An empty element is written self-closing, as a never-written one.
        e.remove_child(first);
    } else {
        // The node keeps its kind here, so a CDATA section stays one, even when the new value is
        // empty.
        first.set_value(v.constData());
    }
    // No new stamp is drawn through childrenChanged, because the item caches list elements and
    // only text has changed.
    doc->markModified();
}

// An element's own value is text that came before its first child, so adding it ahead of the
// descendants keeps document order. The same holds inside the walk, where value() of an element
// with own text is that text.
void collectText(pugi::xml_node n, QByteArray& out)
{
    if (const char* own = ownText(n)) out += own;
    forEachDescendant(n, [&](pugi::xml_node c, int) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata || ownText(c)) out += c.value();
        return true;
    });
}

bool blankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Runs of blanks between markup are text the parser drops; in a saved
// document (one element a line, indented) they are half its bytes, and the
// buffer the DOM lives in is kept for the document's life. They leave the
// text before it is parsed: compacted in place, its new size returned.
// Whether enough is gained is judged on the start of the text; a document
// type is left as it is (its internal subset is markup of another kind).
qsizetype dropBlankRuns(char* text, qsizetype size)
{
    const char* const end = text + size;
    {
        // The sample is at most 65536 bytes, and compaction goes ahead only if at least one in 64
        // of them is a '>' followed by a blank: 1024 such places in a full sample. A file without
        // line breaks is thus left after a short look.
        const qsizetype sample = std::min<qsizetype>(size, 1 << 16);
        qsizetype blanks = 0;
        for (qsizetype i = 0; i + 1 < sample; ++i)
            if (text[i] == '>' && blankByte(text[i + 1])) ++blanks;
        if (blanks * 64 < sample || std::string_view(text, size_t(size)).find("<!DOCTYPE") != std::string_view::npos)
            return size;
    }
    // Gives the position just past the terminator, or end when it is missing, so that unfinished
    // markup is kept to the last byte and left for the parser to judge.
    auto find = [&](const char* from, std::string_view what) {
        const std::string_view rest(from, size_t(end - from));
        const size_t at = rest.find(what);
        return at == std::string_view::npos ? end : from + at + what.size();
    };
    char* out = text;
    const char* p = text;
    // Source and target lie in the same buffer and can overlap, hence memmove. The write position
    // cannot overtake the read position, since bytes are only left out.
    auto keep = [&](const char* from, const char* to) {
        if (out != from) std::memmove(out, from, size_t(to - from));
        out += to - from;
    };
    while (p < end) {
        if (*p != '<') {
            const void* lt = std::memchr(p, '<', size_t(end - p));
            const char* q = lt ? static_cast<const char*>(lt) : end;
            const char* c = p;
            while (c < q && blankByte(*c)) ++c;
            // Only a run made up wholly of blanks goes; text with anything else in it keeps its
            // own blanks. "<a>\n  <b> x </b>\n</a>" becomes "<a><b> x </b></a>".
            if (c < q) keep(p, q);
            p = q;
            continue;
        }
        const std::string_view head(p, size_t(std::min<qsizetype>(end - p, 9)));
        const char* q;
        if (head.substr(0, 4) == "<!--")
            q = find(p + 4, "-->");
        else if (head == "<![CDATA[")
            q = find(p + 9, "]]>");
        else if (head.substr(0, 2) == "<?")
            q = find(p + 2, "?>");
        else {
            // A tag: its end is the first '>' outside quotes.
            q = p + 1;
            // A '>' may stand inside an attribute value, so the scan remembers which quote is open
            // and accepts only that same character as its end.
            char quote = 0;
            for (; q < end; ++q) {
                if (quote) {
                    if (*q == quote) quote = 0;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '>') {
                    ++q;
                    break;
                }
            }
        }
        keep(p, q);
        p = q;
    }
    return out - text;
}

} // namespace

pugi::xml_node findChildElement(pugi::xml_node parent, const char* name)
{
    return firstChildNamed(parent, name);
}

QString elementText(pugi::xml_node element)
{
    if (const char* own = ownText(element); own && !element.first_child())
        return QString::fromUtf8(own);   // the usual leaf, without gathering
    QByteArray out;
    collectText(element, out);
    return QString::fromUtf8(out);
}

namespace {

// Tells three cases apart: nullptr when the content is not a single text, "" for an empty element,
// otherwise the text. The pointer leads into the document itself and holds only while that text is
// left unchanged and the element stays in place.
template <class Node>
const char* leafUtf8(Node c)
{
    auto first = c.first_child();
    if (const char* own = ownTextIn(c)) return first ? nullptr : own;
    if (!first) return "";
    if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
        return nullptr;
    return first.value();
}

// Size of the found array kept on the stack; findLeavesUtf8 looks up longer name lists one name at
// a time instead.
constexpr size_t kMostLeaves = 64;

// Fills out[i] for each names[i] in a single pass over the children. The first child that answers
// a name settles it, as in findLeafUtf8, even if its content is no single text and the entry stays
// nullptr. The pass ends as soon as no name is open.
template <class Node>
void findLeavesUtf8In(Node parent, const char* const* names, size_t count, const char** out)
{
    bool found[kMostLeaves] = {};
    size_t left = count;
    for (size_t i = 0; i < count; ++i) out[i] = nullptr;
    // Items are usually written in the order asked for: the name after the
    // last one found is tried first.
    size_t next = 0;
    for (auto c = parent.first_child(); c && left > 0; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const char* name = c.name();
        for (size_t k = 0; k < count; ++k) {
            // With names A, B, C and children in that order, each child matches at the first try.
            // A child out of order costs a turn through the list, and the modulo brings next back
            // from count to 0.
            const size_t i = (next + k) % count;
            if (found[i] || !nameMatches(name, names[i])) continue;
            // Every name still open that this child answers takes it (a
            // name asked twice, a prefixed name).
            for (size_t j = 0; j < count; ++j) {
                if (!found[j] && (j == i || nameMatches(name, names[j]))) {
                    found[j] = true;
                    out[j] = leafUtf8(c);
                    --left;
                }
            }
            next = i + 1;
            break;
        }
    }
}

} // namespace

void findLeavesUtf8(pugi::xml_node parent, const char* const* names, size_t count, const char** out)
{
    if (count > kMostLeaves) {
        for (size_t i = 0; i < count; ++i) out[i] = findLeafUtf8(parent, names[i]);
        return;
    }
    if (recordsReadable()) findLeavesUtf8In(RecordNode(parent), names, count, out);
    else findLeavesUtf8In(parent, names, count, out);
}

const char* findLeafUtf8(pugi::xml_node parent, const char* name)
{
    if (recordsReadable()) {
        const RecordNode c = firstChildNamedIn(RecordNode(parent), name);
        return c ? leafUtf8(c) : nullptr;
    }
    const auto c = firstChildNamedIn(parent, name);
    return c ? leafUtf8(c) : nullptr;
}

// Gives nullopt both for a missing child and for one whose content is not a single text; an empty
// child gives an empty string.
std::optional<QString> findLeafText(pugi::xml_node parent, const char* name)
{
    if (const char* text = findLeafUtf8(parent, name)) return QString::fromUtf8(text);
    return std::nullopt;
}

// ---------------------------------------------------------------- items

bool ItemRange::valid(pugi::xml_node holder) const
{
    // The cache serves one holder at a time and counts only while the document's epoch and the
    // holder's stamp are those it was filled under. A change under another holder leaves the
    // stamp, and so the cache, valid.
    return m_cachedHolder == holder && m_epoch == m_doc->epoch() && m_stamp == m_doc->stampOf(holder);
}

void ItemRange::restamp(pugi::xml_node holder) const
{
    m_cachedHolder = holder;
    m_epoch = m_doc->epoch();
    m_stamp = m_doc->stampOf(holder);
}

// Rescans the holder only when the cache is out of date. The tag must equal the name as written,
// prefix included, unlike the child lookups that go through nameMatches.
void ItemRange::refresh(pugi::xml_node holder) const
{
    if (valid(holder)) return;
    m_items.clear();
    for (auto c = holder.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && m_tag == c.name()) m_items.push_back(c);
    restamp(holder);
}

int ItemRange::count(pugi::xml_node holder) const
{
    refresh(holder);
    return int(m_items.size());
}

// Every index is tested against the refreshed list, so a negative one or one equal to the count
// raises listIndex.
pugi::xml_node ItemRange::at(pugi::xml_node holder, int index) const
{
    refresh(holder);
    if (index < 0 || index >= int(m_items.size())) throw XmlError::listIndex(index);
    return m_items[size_t(index)];
}

int ItemRange::indexOf(pugi::xml_node holder, pugi::xml_node item) const
{
    refresh(holder);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == item) return int(i);
    return -1;
}

pugi::xml_node ItemRange::append(pugi::xml_node holder) const
{
    // Asked before the new child is stamped, since childrenChanged makes the old stamp outdated. A
    // cache that was already stale is not patched, as it would lack other changes; the next use
    // rebuilds it.
    const bool wasValid = valid(holder);
    auto n = holder.append_child(m_tag.c_str());
    m_doc->childrenChanged(holder);
    // Keep the cache when it was current, so that a loop of Add stays linear.
    if (wasValid) {
        m_items.push_back(n);
        restamp(holder);
    }
    return n;
}

// The index counts all child nodes of the holder, not just items of this tag. In a holder with own
// text and two elements there are three: index 1 puts the new item before the first element, and 3
// or -1 puts it at the end.
pugi::xml_node ItemRange::insert(pugi::xml_node holder, int index) const
{
    int children = ownText(holder) ? 1 : 0;
    for (auto c = holder.first_child(); c; c = c.next_sibling()) ++children;
    if (index < -1 || index > children) throw XmlError::listIndex(index);
    if (index == -1 || index == children) return append(holder);
    ownTextToChild(holder);   // the text counts as a child here
    auto before = holder.first_child();
    for (int i = 0; i < index; ++i) before = before.next_sibling();
    auto n = holder.insert_child_before(m_tag.c_str(), before);
    // The position among the items is not known here, so the cache is left outdated and the next
    // use rescans.
    m_doc->childrenChanged(holder);
    return n;
}

void ItemRange::removeAt(pugi::xml_node holder, int index) const
{
    // at() checks the index and refreshes the cache first, so the erase below hits the same item.
    // Restamping after the erase keeps a loop of deletions from scanning the holder each time.
    const auto item = at(holder, index);
    m_doc->removeElement(item);
    m_items.erase(m_items.begin() + index);
    restamp(holder);
}

// Removes the items of this tag only; text, comments and elements of other names stay in the
// holder.
void ItemRange::clear(pugi::xml_node holder) const
{
    refresh(holder);
    const auto items = m_items;
    for (const auto& item : items) m_doc->removeElement(item);
    m_items.clear();
    restamp(holder);
}

// ---------------------------------------------------------------- node

TXMLNode::TXMLNode(const NodeInit& init) : m_doc(init.doc), m_node(init.node) {}
TXMLNode::~TXMLNode() = default;

// A plain node knows no types for its children: nullptr makes objectFor wrap them as plain
// TXMLNode.
NodeFactory TXMLNode::childFactory(std::string_view) const { return nullptr; }

std::shared_ptr<XmlDocument> TXMLNode::docHandle() const { return m_doc->shared_from_this(); }

DocumentPtr TXMLNode::ownerDocument() const { return docHandle(); }

IXMLNode TXMLNode::wrap(pugi::xml_node element) const { return m_doc->nodeFor(element); }

// forgetSubtree empties m_node when the element is removed, so a handle kept past the removal
// raises Detached here instead of reaching freed memory. Methods call this first and may use
// m_node directly afterwards.
pugi::xml_node TXMLNode::live() const
{
    if (!m_node)
        throw XmlError(ErrorKind::Detached, QStringLiteral("Node is no longer part of its document"));
    return m_node;
}

QString TXMLNode::nodeName() const { return QString::fromUtf8(live().name()); }

QString TXMLNode::localName() const
{
    const char* n = live().name();
    const char* colon = std::strchr(n, ':');
    return QString::fromUtf8(colon ? colon + 1 : n);
}

QString TXMLNode::text() const
{
    return elementText(live());
}

// Replaces the element's direct text and leaves its child elements and comments alone. The own
// text is turned into a child first, so one loop removes every direct text; the new text then goes
// ahead of the remaining children.
void TXMLNode::setText(const QString& value)
{
    pugi::xml_node e = live();
    ownTextToChild(e);
    for (auto c = e.first_child(); c;) {
        // Taken before the removal, because a removed node no longer leads to its sibling.
        const auto next = c.next_sibling();
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) e.remove_child(c);
        c = next;
    }
    const QByteArray v = stripInvalidXmlChars(value).toUtf8();
    if (!v.isEmpty()) e.prepend_child(pugi::node_pcdata).set_value(v.constData());
    m_doc->childrenChanged(e);
}

QString TXMLNode::xml() const { return elementMarkup(live()); }

IXMLNode TXMLNode::parentNode() const
{
    auto p = live().parent();
    return p.type() == pugi::node_element ? wrap(p) : nullptr;
}

int TXMLNode::childNodeCount() const
{
    // Text held in the element's own value counts as one node, as it would if it were a text
    // child; insert counts the same way.
    int n = ownText(live()) ? 1 : 0;
    for (auto c = live().first_child(); c; c = c.next_sibling()) ++n;
    return n;
}

std::vector<IXMLNode> TXMLNode::childElements() const
{
    std::vector<IXMLNode> out;
    for (auto c = live().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) out.push_back(wrap(c));
    return out;
}

// Finds the child or appends an empty one, so merely asking for a missing child changes the
// document. Use findChild to look without creating, or childNodeOrFail to treat absence as an
// error.
IXMLNode TXMLNode::childNode(const QString& name)
{
    const QByteArray n = name.toUtf8();
    auto c = firstChildNamed(live(), n.constData());
    if (!c) {
        c = m_node.append_child(n.constData());
        m_doc->childrenChanged(m_node);
    }
    return wrap(c);
}

IXMLNode TXMLNode::findChild(const QString& name) const
{
    auto c = findChildElement(live(), name.toUtf8().constData());
    return c ? wrap(c) : nullptr;
}

IXMLNode TXMLNode::childNodeOrFail(const QString& name) const
{
    auto c = findChild(name);
    if (!c) throw XmlError::nodeNotFound(name);
    return c;
}

IXMLNode TXMLNode::addChild(const QString& name)
{
    auto c = live().append_child(name.toUtf8().constData());
    m_doc->childrenChanged(m_node);
    return wrap(c);
}

// Accepts only a direct child from the same document. The child's wrapper stays alive afterwards
// but is detached, so further use of it raises an error.
void TXMLNode::removeChild(const IXMLNode& child)
{
    if (!child || child->m_doc != m_doc || child->live().parent() != live())
        throw XmlError::nodeNotFound(child ? child->nodeName() : QString());
    m_doc->removeElement(child->m_node);
}

int TXMLNode::attributeCount() const
{
    int n = 0;
    for (auto a = live().first_attribute(); a; a = a.next_attribute()) ++n;
    return n;
}

QString TXMLNode::attributeName(int index) const
{
    int i = 0;
    for (auto a = live().first_attribute(); a; a = a.next_attribute(), ++i)
        if (i == index) return QString::fromUtf8(a.name());
    throw XmlError::listIndex(index);
}

// Goes through getString, so a missing attribute is added with an empty value; findAttribute is
// the reading that leaves the element as it is.
QString TXMLNode::attribute(const QString& name) { return getString(ItemForm::Attribute, name.toUtf8().constData()); }

std::optional<QString> TXMLNode::findAttribute(const QString& name) const
{
    auto a = live().attribute(name.toUtf8().constData());
    if (!a) return std::nullopt;
    return QString::fromUtf8(a.value());
}

void TXMLNode::setAttribute(const QString& name, const QString& value)
{
    setString(ItemForm::Attribute, name.toUtf8().constData(), value);
}

void TXMLNode::removeAttribute(const QString& name)
{
    if (live().remove_attribute(name.toUtf8().constData())) m_doc->markModified();
}

std::optional<QString> TXMLNode::findChildText(const QString& name) const
{
    return findLeafText(live(), name.toUtf8().constData());
}

// An expression can also hit attributes, text or comments; those hits are left out, since only
// elements have wrappers.
std::vector<IXMLNode> TXMLNode::selectNodes(const char* xpath, const XPathVars& vars) const
{
    std::vector<IXMLNode> out;
    for (const auto& n : selectXPath(live(), xpath, vars))
        if (n.node() && n.node().type() == pugi::node_element) out.push_back(wrap(n.node()));
    return out;
}

IXMLNode TXMLNode::selectNode(const char* xpath, const XPathVars& vars) const
{
    auto e = selectElement(live(), xpath, vars);
    return e ? wrap(e) : nullptr;
}

// Gives the element that holds a text item, appending it when missing. Reads come through here
// too, so reading an absent text item leaves an empty element behind.
pugi::xml_node TXMLNode::textHolder(const char* name)
{
    auto c = firstChildNamed(live(), name);
    if (!c) {
        c = m_node.append_child(name);
        m_doc->childrenChanged(m_node);
    }
    return c;
}

// A read makes the item exist: the missing child or attribute is added empty and the document
// counts as modified.
QString TXMLNode::getString(ItemForm form, const char* name)
{
    if (form == ItemForm::TextChild) return readSingleText(textHolder(name));
    auto a = live().attribute(name);
    if (!a) {
        a = m_node.append_attribute(name);
        m_doc->markModified();
    }
    return QString::fromUtf8(a.value());
}

void TXMLNode::setString(ItemForm form, const char* name, const QString& value)
{
    if (form == ItemForm::TextChild) {
        writeSingleText(m_doc, textHolder(name), value);
        return;
    }
    auto a = live().attribute(name);
    if (!a) a = m_node.append_attribute(name);
    a.set_value(stripInvalidXmlChars(value).toUtf8().constData());
    m_doc->markModified();
}

int TXMLNode::getInt(ItemForm form, const char* name, EmptyValue empty)
{
    // Must be asked before getString, which adds the missing attribute and would make it look
    // merely empty. For a text child the difference is not tracked, and a missing one is reported
    // as empty.
    const bool absent = form == ItemForm::Attribute && !live().attribute(name);
    const QString s = getString(form, name);
    if (s.isEmpty()) {
        if (empty == EmptyValue::ReadsZero) return 0;
        throw XmlError::conversionAt("Null", "Integer", nodeName(), QString::fromUtf8(name),
                                     absent ? std::nullopt : std::optional<QString>(s));
    }
    int v = 0;
    bool overflow = false;
    if (parseInt32(s, &v, &overflow)) return v;
    // A whole number beyond 32 bits is told apart from text that is no number, so the two raise
    // different errors.
    if (overflow) throw XmlError::overflow(kText, "Integer");
    throw XmlError::conversionAt(kText, "Integer", nodeName(), QString::fromUtf8(name), s);
}

void TXMLNode::setInt(ItemForm form, const char* name, int value)
{
    setString(form, name, QString::number(value));
}

double TXMLNode::getDouble(ItemForm form, const char* name, EmptyValue empty)
{
    // Tested before getString adds the attribute, as in getInt.
    const bool absent = form == ItemForm::Attribute && !live().attribute(name);
    const QString s = getString(form, name);
    if (s.isEmpty()) {
        if (empty == EmptyValue::ReadsZero) return 0;
        throw XmlError::conversionAt("Null", "Double", nodeName(), QString::fromUtf8(name),
                                     absent ? std::nullopt : std::optional<QString>(s));
    }
    double v = 0;
    if (!parseNumber(s, &v)) throw XmlError::conversionAt(kText, "Double", nodeName(), QString::fromUtf8(name), s);
    return v;
}

void TXMLNode::setDouble(ItemForm form, const char* name, double value)
{
    setString(form, name, formatNumber(value));
}

// There is no reading of empty as false: an empty or missing item raises a conversion error. The
// words true and false are accepted in any case, then any number, where zero is false and the
// rest, such as 2, is true.
bool TXMLNode::getBool(ItemForm form, const char* name)
{
    const bool absent = form == ItemForm::Attribute && !live().attribute(name);
    const QString s = getString(form, name);
    if (s.isEmpty())
        throw XmlError::conversionAt("Null", "Boolean", nodeName(), QString::fromUtf8(name),
                                     absent ? std::nullopt : std::optional<QString>(s));
    const QString t = s.trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"false", Qt::CaseInsensitive) == 0) return false;
    double v = 0;
    if (parseNumber(t, &v)) return v != 0;
    throw XmlError::conversionAt(kText, "Boolean", nodeName(), QString::fromUtf8(name), s);
}

void TXMLNode::setBool(ItemForm form, const char* name, bool value)
{
    setString(form, name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

// ---------------------------------------------------------------- lists

TXMLNodeCollection::TXMLNodeCollection(const NodeInit& init, const char* itemTag)
    : TXMLNode(init), m_items(init.doc, itemTag)
{
}

int TXMLNodeCollection::Count() const { return m_items.count(live()); }
IXMLNode TXMLNodeCollection::Nodes(int index) const { return wrap(m_items.at(live(), index)); }
IXMLNode TXMLNodeCollection::addItem() { return wrap(m_items.append(live())); }
IXMLNode TXMLNodeCollection::insertItem(int index) { return wrap(m_items.insert(live(), index)); }

void TXMLNodeCollection::Delete(int index) { m_items.removeAt(live(), index); }

// Gives the index the item had, or -1 when it is null, detached or not among this list's items; in
// those cases nothing is removed.
int TXMLNodeCollection::Remove(const IXMLNode& item)
{
    if (!item || item->isDetached()) return -1;
    const int i = m_items.indexOf(live(), item->dom());
    if (i >= 0) m_items.removeAt(m_node, i);
    return i;
}

void TXMLNodeCollection::Clear() { m_items.clear(live()); }

// The items lie directly under the owner, among its other children, so the list has no element of
// its own. Each call goes through the owner's live(), and the list must not be used once the owner
// object is gone.
TXMLChildList::TXMLChildList(TXMLNode* owner, const char* itemTag)
    : m_owner(owner), m_items(owner->m_doc, itemTag)
{
}

int TXMLChildList::Count() const { return m_items.count(m_owner->live()); }
IXMLNode TXMLChildList::Nodes(int index) const { return m_owner->wrap(m_items.at(m_owner->live(), index)); }
IXMLNode TXMLChildList::addItem() { return m_owner->wrap(m_items.append(m_owner->live())); }
IXMLNode TXMLChildList::insertItem(int index) { return m_owner->wrap(m_items.insert(m_owner->live(), index)); }

void TXMLChildList::Delete(int index) { m_items.removeAt(m_owner->live(), index); }

int TXMLChildList::Remove(const IXMLNode& item)
{
    if (!item || item->isDetached()) return -1;
    const int i = m_items.indexOf(m_owner->live(), item->dom());
    if (i >= 0) m_items.removeAt(m_owner->m_node, i);
    return i;
}

void TXMLChildList::Clear() { m_items.clear(m_owner->live()); }

IXMLNode TXMLStringCollection::Add(const QString& value)
{
    auto n = addItem();
    writeSingleText(m_doc, n->dom(), value);
    return n;
}

// Does the same as Add without making a wrapper object for the new item, which suits long runs of
// values.
void TXMLStringCollection::Append(const QString& value)
{
    writeSingleText(m_doc, m_items.append(live()), value);
}

IXMLNode TXMLStringCollection::Insert(int index, const QString& value)
{
    auto n = insertItem(index);
    writeSingleText(m_doc, n->dom(), value);
    return n;
}

QString TXMLStringCollection::Item(int index) const { return readSingleText(m_items.at(live(), index)); }

IXMLNode TXMLStringChildList::Add(const QString& value)
{
    auto n = addItem();
    writeSingleText(m_owner->m_doc, n->dom(), value);
    return n;
}

void TXMLStringChildList::Append(const QString& value)
{
    writeSingleText(m_owner->m_doc, m_items.append(m_owner->live()), value);
}

IXMLNode TXMLStringChildList::Insert(int index, const QString& value)
{
    auto n = insertItem(index);
    writeSingleText(m_owner->m_doc, n->dom(), value);
    return n;
}

QString TXMLStringChildList::Item(int index) const
{
    return readSingleText(m_items.at(m_owner->live(), index));
}

// ---------------------------------------------------------------- document

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;

namespace {

// The DOM built in the text the document keeps (source from `from` on);
// *text is where it starts. Loads from bytes and from files both come here.
pugi::xml_parse_result buildDom(QByteArray& source, qsizetype from, pugi::xml_document& dom, char** text)
{
    // Positions before from, such as a byte order mark, are not touched; compaction starts where
    // the text does.
    const qsizetype kept = dropBlankRuns(source.data() + from, source.size() - from);
    if (from + kept < source.size()) {
        source.truncate(from + kept);
        // Gives back the memory the dropped blanks took. This may move the buffer, so the text's
        // address is taken only afterwards: the tree built in place points into it, and the buffer
        // must not be resized or moved from then on.
        source.squeeze();
    }
    *text = source.data() + from;
    const qsizetype size = source.size() - from;
    return dom.load_buffer_inplace(*text, size_t(size), kParseOptions, pugi::encoding_utf8);
}

// Files from this size on are checked on a thread of their own while the
// DOM is built.
constexpr qint64 kCheckBesideAt = 1 << 20;

// Size and modification time, compared before and after a load to notice a file that was replaced
// or written meanwhile. A missing file has size -1, which no existing file has.
struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp&) const = default;
};

FileStamp fileStampOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    return {info.exists() ? info.size() : -1, info.lastModified()};
}

} // namespace

// Loads a whole file. Small files, and those whose size did not hold still while being read, go
// through loadBytes, which checks and then parses; a larger one is parsed while a second thread
// checks it, and the result counts only if the check passes and the file is unchanged.
DocumentPtr XmlDocument::loadFile(const QString& fileName)
{
    // Taken before the file is opened, so that a change at any time during the load shows in the
    // later comparison.
    const FileStamp stamp = fileStampOf(fileName);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw loadError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, f.errorString()), 0, {});
    // Read into a buffer of the file's size: the DOM lives in it for the
    // document's life, and readAll's growth would leave it a quarter larger.
    QByteArray bytes;
    const qint64 size = f.size();
    bool whole = false;
    if (size > 0 && size < std::numeric_limits<qsizetype>::max()) {
        bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
        qint64 got = 0;
        // A read may give fewer bytes than asked for, so it repeats until the size is reached;
        // ending early means the file shrank, and whole stays false.
        while (got < size) {
            const qint64 n = f.read(bytes.data() + got, size - got);
            if (n <= 0) break;
            got += n;
        }
        bytes.truncate(qsizetype(got));
        if (got == size) {
            const QByteArray more = f.readAll();   // grown meanwhile
            whole = more.isEmpty();
            bytes += more;
        }
    } else {
        bytes = f.readAll();
    }
    f.close();
    if (!whole || size < kCheckBesideAt || size > INT_MAX || stamp.size != size) {
        auto doc = loadBytes(std::move(bytes));
        doc->m_fileName = fileName;
        return doc;
    }

    // A large file: the well-formedness check runs beside the parse, over
    // the file read again in pieces (the DOM is built in place in the bytes
    // read, or in their decoded text), and the load then ends as loadBytes
    // would. Anything the check finds, or a file changed meanwhile, goes
    // the plain way again, which gives the error as it always has.
    QString reason;
    int line = 0;
    auto doc = std::make_shared<XmlDocument>();
    qsizetype start = 0;
    const bool asIs = plainUtf8Start(bytes, &start);
    const bool gbkLabel = xmlEncodingOf(bytes) == QLatin1String("GBK");
    bool checked = false;
    QString checkReason;
    int checkLine = 0;
    initWellFormedCheck();
    // The thread writes checked, checkReason and checkLine, so they may be read only after join.
    // They are declared before the thread, whose destructor joins it, so they outlive it even when
    // an exception leaves this function.
    std::jthread check([&] { checked = checkWellFormedFile(fileName, gbkLabel, &checkReason, &checkLine); });
    if (asIs) {
        doc->m_source = std::move(bytes);
    } else {
        if (!decodeXmlBytesToUtf8(bytes, &doc->m_source, &reason, &line)) {
            check.join();
            throw loadError(reason, line, lineOf(QString::fromUtf8(bytes), line));
        }
        // The decoded text is now in m_source; the raw bytes are let go before the tree is built,
        // so that both are not held through the parse.
        bytes = QByteArray();
    }
    char* text = nullptr;
    const auto res = buildDom(doc->m_source, asIs ? start : 0, doc->m_dom, &text);
    const qsizetype tooDeepAt = res ? firstTooDeep(doc->m_dom) : -1;
    check.join();
    // The tree and its buffer are dropped before the file is read again, so the second load does
    // not need memory for two copies.
    if (!checked || fileStampOf(fileName) != stamp) {
        doc.reset();
        bytes = QByteArray();
        QFile again(fileName);
        if (!again.open(QIODevice::ReadOnly))
            throw loadError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, again.errorString()), 0, {});
        auto plain = loadBytes(again.readAll());
        plain->m_fileName = fileName;
        return plain;
    }
    if (res && tooDeepAt < 0) {
        doc->m_fileName = fileName;
        return doc;
    }
    // Not reached after the check; as in loadBytes.
    const qsizetype at = res ? tooDeepAt : qsizetype(res.offset);
    // The offset counts bytes from the start of the parsed text, and the line is one more than the
    // line breaks before it.
    line = int(QByteArrayView(text, at).count('\n')) + 1;
    throw loadError(res ? tooDeepReason() : QString::fromUtf8(res.description()), line, QString());
}

DocumentPtr XmlDocument::loadBytes(QByteArray bytes)
{
    QString reason;
    int line = 0;
    auto doc = std::make_shared<XmlDocument>();
    // UTF-8 that decodes to itself is parsed where it lies; anything else
    // is decoded to UTF-8 first.
    qsizetype start = 0;
    const bool asIs = plainUtf8Start(bytes, &start);
    if (!asIs && !decodeXmlBytesToUtf8(bytes, &doc->m_source, &reason, &line))
        throw loadError(reason, line, lineOf(QString::fromUtf8(bytes), line));
    // Checked while the bytes are still intact: below they are moved into the document, and the
    // in-place parse writes over them.
    if (!checkWellFormed(bytes, &reason, &line))
        throw loadError(reason, line, lineOf(QString::fromUtf8(asIs ? bytes.mid(start) : doc->m_source), line));
    // The DOM is built in the text's own buffer, which the document keeps.
    if (asIs)
        doc->m_source = std::move(bytes);
    else
        bytes = QByteArray();
    char* text = nullptr;
    const auto res = buildDom(doc->m_source, asIs ? start : 0, doc->m_dom, &text);
    if (res && firstTooDeep(doc->m_dom) < 0)
        return doc;
    // Not reached after the check above; the line is counted in a buffer
    // the parser may have changed.
    const qsizetype at = res ? firstTooDeep(doc->m_dom) : qsizetype(res.offset);
    line = int(QByteArrayView(text, at).count('\n')) + 1;
    throw loadError(res ? tooDeepReason() : QString::fromUtf8(res.description()), line, QString());
}

namespace {

bool xmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The file in order, a window of it at a time.
class FrameReader {
public:
    explicit FrameReader(QFile& f) : m_file(f) {}
    // Makes at least n bytes from pos available; false at the end.
    bool need(size_t n)
    {
        // Bytes already skipped are thrown out before more are read, so the window holds what lies
        // ahead of pos plus one new chunk. Both steps can move the buffer: a pointer from at() is
        // no longer good after need or find, while offsets counted from pos still are.
        while (m_buf.size() - m_pos < n) {
            if (m_pos > 0) {
                m_base += qint64(m_pos);
                m_buf.erase(0, m_pos);
                m_pos = 0;
            }
            const size_t had = m_buf.size();
            m_buf.resize(had + kChunk);
            const qint64 got = m_file.read(m_buf.data() + had, qint64(kChunk));
            m_buf.resize(had + size_t(got > 0 ? got : 0));
            // At the end of the file the bytes that were read stay available, so callers look at
            // left() for how many there are.
            if (got <= 0) return false;
        }
        return true;
    }
    // Offset from pos of the first `what` at or after from; npos at the end.
    size_t find(std::string_view what, size_t from)
    {
        for (;;) {
            const size_t at = std::string_view(m_buf).find(what, m_pos + from);
            if (at != std::string_view::npos) return at - m_pos;
            from = m_buf.size() - m_pos;
            // Steps back by the terminator's length less one, so that one split between two chunks
            // is found: with "--" at the end of the window, the search for "-->" resumes at those
            // two bytes.
            from = from >= what.size() ? from - what.size() + 1 : 0;
            if (!need(m_buf.size() - m_pos + 1)) return std::string_view::npos;
        }
    }
    const char* at() const { return m_buf.data() + m_pos; }
    size_t left() const { return m_buf.size() - m_pos; }
    // Offset in the file of the current position, whatever part of the window has been thrown out.
    qint64 offset() const { return m_base + qint64(m_pos); }
    void skip(size_t n) { m_pos += n; }

private:
    static constexpr size_t kChunk = size_t(1) << 20;
    QFile& m_file;
    std::string m_buf;
    size_t m_pos = 0;
    qint64 m_base = 0;
};

// The end of a start tag from pos ('>' outside quotes); npos at the end.
size_t startTagEnd(FrameReader& r)
{
    // Starts behind the '<'. The position and the open quote are kept across refills, so a tag or
    // attribute value longer than the window is handled; at() is fetched again after each refill
    // because the buffer may have moved.
    size_t i = 1;
    char quote = 0;
    for (;;) {
        if (i >= r.left() && !r.need(i + 1)) return std::string_view::npos;
        // The bytes at hand, without asking the reader for each.
        const char* at = r.at();
        for (const size_t n = r.left(); i < n; ++i) {
            const char c = at[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            }
        }
    }
}

// Opens a file for a piecewise load: false when its start says it is not
// plain UTF-8 (the start decides the encoding; only that is read in pieces).
bool openPlainUtf8(const QString& fileName, QFile& f)
{
    if (!f.open(QIODevice::ReadOnly))
        throw loadError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, f.errorString()), 0, {});
    // The sample is cut behind its last '>', so that a character of several bytes split at the
    // edge is not taken for bad UTF-8. A start of at most 3 leaves room for a byte order mark
    // only. The file is left behind the sample, so callers seek back to 0.
    const QByteArray head = f.read(4096);
    qsizetype start = 0;
    return !head.isEmpty() && plainUtf8Start(head.left(head.lastIndexOf('>') + 1), &start) && start <= 3;
}

} // namespace

// Builds the document with each element named pieceTag as an empty placeholder, and notes in
// m_pieces where its bytes lie, for loadPiece to fetch later. Memory thus follows the frame and
// not the pieces. A file that is not well formed raises an error; nullptr means it holds something
// this reading does not handle, such as text in the frame or a document type.
DocumentPtr XmlDocument::loadFramed(const QString& fileName, const char* pieceTag)
{
    QFile f(fileName);
    if (!openPlainUtf8(fileName, f))
        return nullptr;
    QString reason;
    int line = 0;
    if (!checkWellFormedFile(fileName, false, &reason, &line))
        throw loadError(reason, line, QString());
    f.seek(0);

    auto doc = std::make_shared<XmlDocument>();
    doc->m_fileName = fileName;
    FrameReader r(f);
    if (r.need(3) && std::memcmp(r.at(), "\xEF\xBB\xBF", 3) == 0) r.skip(3);
    const std::string_view piece(pieceTag);
    // The stack starts with the document itself, so one entry left at the end means that every
    // frame element was closed.
    std::vector<pugi::xml_node> open{doc->m_dom};
    int pieceDepth = 0;          // elements open inside the piece being skipped
    qint64 pieceStart = 0;
    pugi::xml_node pieceNode;
    std::string tag;
    for (;;) {
        const size_t lt = r.find("<", 0);
        if (lt == std::string_view::npos) break;
        if (!pieceNode) {
            for (size_t i = 0; i < lt; ++i)
                if (!xmlSpace(r.at()[i])) return nullptr;   // text in the frame
        }
        r.skip(lt);
        // Nine bytes are enough to recognise "<![CDATA[", the longest opening tested. Near the end
        // of the file fewer may be left, and the view below is cut to what there is.
        if (!r.need(9)) r.need(2);
        const std::string_view head(r.at(), std::min<size_t>(r.left(), 9));
        size_t end;
        if (head.substr(0, 4) == "<!--") {
            end = r.find("-->", 4);
            if (end == std::string_view::npos) return nullptr;
            r.skip(end + 3);
            continue;
        }
        if (head.substr(0, 2) == "<?") {
            end = r.find("?>", 2);
            if (end == std::string_view::npos) return nullptr;
            r.skip(end + 2);
            continue;
        }
        if (head.substr(0, 2) == "<!") {
            // CDATA is passed over inside a piece, where a '<' in it must not be taken for a tag.
            // In the frame it is text, and a document type is refused anywhere.
            if (!pieceNode || head != "<![CDATA[") return nullptr;
            end = r.find("]]>", 9);
            if (end == std::string_view::npos) return nullptr;
            r.skip(end + 3);
            continue;
        }
        if (head.substr(0, 2) == "</") {
            end = r.find(">", 2);
            if (end == std::string_view::npos) return nullptr;
            r.skip(end + 1);
            if (pieceNode) {
                // Depth counts elements of any name, so a piece that contains another element of
                // the same tag ends at its own end tag and not at the inner one.
                if (--pieceDepth == 0) {
                    // The range covers the element from its '<' to the end of its closing tag: a
                    // start at 120 and a reading position of 500 give 380 bytes.
                    doc->m_pieces[pieceNode.internal_object()] = {pieceStart, r.offset() - pieceStart};
                    pieceNode = pugi::xml_node();
                }
            } else {
                if (open.size() < 2) return nullptr;
                open.pop_back();
            }
            continue;
        }
        end = startTagEnd(r);
        if (end == std::string_view::npos) return nullptr;
        // end is the offset of '>', so a '/' just before it marks an element without content.
        const bool empty = r.at()[end - 1] == '/';
        if (pieceNode) {
            if (!empty) ++pieceDepth;
            r.skip(end + 1);
            continue;
        }
        size_t nameEnd = 1;
        while (nameEnd < end && !xmlSpace(r.at()[nameEnd]) && r.at()[nameEnd] != '/' && r.at()[nameEnd] != '>')
            ++nameEnd;
        // The view points into the reader's window and has no terminating zero, which is why
        // set_name below gets a copy.
        const std::string_view name(r.at() + 1, nameEnd - 1);
        if (name == piece) {
            pieceStart = r.offset();
            pugi::xml_node placeholder = open.back().append_child(pugi::node_element);
            placeholder.set_name(std::string(name).c_str());
            r.skip(end + 1);
            if (empty)
                doc->m_pieces[placeholder.internal_object()] = {pieceStart, r.offset() - pieceStart};
            else {
                pieceNode = placeholder;
                pieceDepth = 1;
            }
            continue;
        }
        // A frame element: its start tag parsed on its own, as an empty element.
        tag.assign(r.at(), empty ? end - 1 : end);
        tag += "/>";
        r.skip(end + 1);
        pugi::xml_node parent = open.back();
        if (!parent.append_buffer(tag.data(), tag.size(), kParseOptions, pugi::encoding_utf8))
            return nullptr;
        const pugi::xml_node added = parent.last_child();
        if (added.type() != pugi::node_element) return nullptr;
        if (!empty) open.push_back(added);
    }
    // A document is given back only when all frame elements are closed, no piece is left half read
    // and there is a root.
    if (open.size() != 1 || pieceNode || !doc->m_dom.document_element()) return nullptr;
    return doc;
}

namespace {

// The length from pos of the markup that starts there ('<'); npos where it
// does not end.
size_t markupLength(FrameReader& r)
{
    // Asks for enough bytes to tell the kinds of markup apart; the view below takes fewer when the
    // file ends sooner.
    if (!r.need(9)) r.need(2);
    const std::string_view head(r.at(), std::min<size_t>(r.left(), 9));
    size_t end;
    if (head.substr(0, 4) == "<!--")
        return (end = r.find("-->", 4)) == std::string_view::npos ? end : end + 3;
    if (head == "<![CDATA[")
        return (end = r.find("]]>", 9)) == std::string_view::npos ? end : end + 3;
    if (head.substr(0, 2) == "<?")
        return (end = r.find("?>", 2)) == std::string_view::npos ? end : end + 2;
    if (head.substr(0, 2) == "<!") return std::string_view::npos;   // a document type
    if (head.substr(0, 2) == "</")
        return (end = r.find(">", 2)) == std::string_view::npos ? end : end + 1;
    end = startTagEnd(r);
    return end == std::string_view::npos ? end : end + 1;
}

// One step of the compact load as the reading found it, in file order.
struct CompactStep {
    enum Kind { Markup, Frame, Close, Piece, End, Refused };
    Kind kind = End;
    std::string text;     // Markup: a comment or instruction of the frame; Frame: its start tag, as an empty element
    bool empty = false;   // Frame: the element has no children
    // Piece: the element's text, where it stands in the file, and whether
    // the compact writer writes it back as it stands (when asked for).
    struct PieceText {
        std::string text;
        qint64 offset = 0;
        bool asIs = false;
    };
    // Set for Piece steps only; the other kinds leave it null.
    std::unique_ptr<PieceText> piece;
};

// The reading half of the compact load: the file split into the frame's
// tags and whole pieces. It keeps the depth the building half will have, so
// that both take the same road.
class CompactReader {
public:
    // Only with markup set does each piece get tested for whether it can be written back as it
    // stands.
    CompactReader(QFile& f, bool markup) : m_r(f), m_markup(markup)
    {
        if (m_r.need(3) && std::memcmp(m_r.at(), "\xEF\xBB\xBF", 3) == 0) m_r.skip(3);
    }

    // The next steps, up to `pieces` pieces or `bytes` of their text; the
    // last one is End or Refused once the file is read.
    void read(std::vector<CompactStep>& steps, size_t pieces, size_t bytes)
    {
        // The limits are tested between steps, so a single large piece may go past the byte limit,
        // and a call gives at least one step. Frame and markup steps do not count towards either
        // limit.
        size_t read = 0;
        size_t text = 0;
        while (read < pieces && text < bytes) {
            CompactStep& step = steps.emplace_back();
            step.kind = next(step);
            if (step.kind == CompactStep::End || step.kind == CompactStep::Refused) return;
            if (step.kind == CompactStep::Piece) {
                ++read;
                text += step.piece->text.size();
            }
        }
    }

private:
    CompactStep::Kind next(CompactStep& step)
    {
        using K = CompactStep;
        const size_t lt = m_r.find("<", 0);
        if (lt == std::string_view::npos) {
            for (size_t i = 0; i < m_r.left(); ++i)
                if (!xmlSpace(m_r.at()[i])) return K::Refused;
            // The file may end only with every frame element closed, which is depth 1.
            return m_depth == 1 ? K::End : K::Refused;
        }
        for (size_t i = 0; i < lt; ++i)
            if (!xmlSpace(m_r.at()[i])) return K::Refused;   // text in the frame
        m_r.skip(lt);
        const size_t n = markupLength(m_r);
        if (n == std::string_view::npos) return K::Refused;
        const char* m = m_r.at();
        if (m[1] == '!' || m[1] == '?') {
            // Comments and instructions of the frame; CDATA is refused.
            if (m[1] == '!' && m[2] != '-') return K::Refused;
            step.text.assign(m, n);
            m_r.skip(n);
            return K::Markup;
        }
        if (m[1] == '/') {
            // Refusing an end tag with nothing open lets loadCompact pop its stack without a test
            // of its own.
            if (m_depth < 2) return K::Refused;
            --m_depth;
            m_r.skip(n);
            return K::Close;
        }
        const bool empty = m[n - 2] == '/';
        // Depth 1 is outside the root, 2 directly inside it and 3 inside one of its children. In
        // <P><L><X>…</X></L></P>, P and L are frame elements and X is a piece. An empty child of
        // the root has nothing to open and is a piece as well.
        bool isPiece = m_depth >= 3 || (m_depth == 2 && empty);
        if (m_depth == 2 && !empty) {
            // A child of the root holding text (or nothing) is read whole.
            const size_t next = m_r.find("<", n);
            if (next == std::string_view::npos) return K::Refused;
            // Fetched again, since find may have read on and moved the window; n still counts from
            // the same position.
            m = m_r.at();
            bool blank = true;
            for (size_t i = n; i < next && blank; ++i)
                blank = xmlSpace(m[i]);
            // Looks at the markup behind the start tag: an end tag means the element holds no
            // child, and CDATA means it holds text, so both make it a piece. Anything else opens
            // it as part of the frame.
            if (!m_r.need(next + 9)) m_r.need(next + 2);
            m = m_r.at();
            const std::string_view after(m + next, std::min<size_t>(m_r.left() - next, 9));
            isPiece = !blank || after.substr(0, 2) == "</" || after == "<![CDATA[";
        }
        if (isPiece) return readPiece(step) ? K::Piece : K::Refused;
        // A frame element: its start tag parsed on its own.
        step.text.assign(m, empty ? n - 2 : n - 1);
        // Closed here as an empty element, since the start tag is parsed without its content; the
        // empty flag tells the builder whether to put it on its stack.
        step.text += "/>";
        step.empty = empty;
        m_r.skip(n);
        if (!empty) ++m_depth;
        return K::Frame;
    }

    // Reads the element at pos whole. Blank runs between its tags are left
    // out: the parse drops them, and the document keeps the piece's text,
    // which for a project we saved (indented) would be half blanks.
    bool readPiece(CompactStep& step)
    {
        step.piece = std::make_unique<CompactStep::PieceText>();
        step.piece->offset = m_r.offset();
        std::string& piece = step.piece->text;
        bool blanksLeftOut = false;
        // Rises at a start tag and falls at an end tag; comments, instructions, CDATA and empty
        // elements leave it alone. The piece ends when it is back at 0, which for an empty element
        // is after the first round.
        int depth = 0;
        for (;;) {
            const size_t n = markupLength(m_r);
            if (n == std::string_view::npos) return false;
            const char* m = m_r.at();
            if (m[1] == '/') --depth;
            else if (m[1] != '!' && m[1] != '?' && m[n - 2] != '/') ++depth;
            piece.append(m, n);
            m_r.skip(n);
            if (depth == 0) break;
            const size_t lt = m_r.find("<", 0);
            if (lt == std::string_view::npos) return false;
            const char* run = m_r.at();
            bool blank = lt > 0;
            for (size_t i = 0; i < lt && blank; ++i)
                blank = xmlSpace(run[i]);
            if (blank)
                blanksLeftOut = true;
            else
                piece.append(run, lt);
            m_r.skip(lt);
        }
        // A blank run is never written back as it stands.
        if (m_markup) step.piece->asIs = !blanksLeftOut && writesBackAsIs(piece);
        return true;
    }

    FrameReader m_r;
    // Moves with the builder's stack of open elements: up on a non-empty Frame step, down on a
    // Close step.
    size_t m_depth = 1;   // the document, and the frame elements open in it
    const bool m_markup;
};

// The reading handed on in batches from a thread of its own (or read as
// the steps are wanted, where there is one processor): the next batch is
// read while the last one is built in, and no further, so that at most two
// batches of pieces are held (the load's memory grows with the largest
// pieces, not the file).
class CompactSteps {
public:
    CompactSteps(QFile& f, bool markup) : m_reader(f, markup)
    {
        // With a second processor the reading starts here, at once, so the file must already be at
        // its beginning and must not be used by others while this object lives.
        if (QThread::idealThreadCount() > 1)
            m_thread = std::jthread([this](std::stop_token stop) { readAhead(stop); });
    }
    // Lets the load give up midway, when the reading thread may be waiting for its last batch to
    // be taken. Notifying under the lock means the thread is either already waiting and wakes, or
    // tests the stop request before it waits.
    ~CompactSteps()
    {
        if (m_thread.joinable()) {
            m_thread.request_stop();
            std::lock_guard lock(m_mutex);
            m_changed.notify_all();
        }
    }

    // The next batch; its last step is End or Refused at the end.
    std::vector<CompactStep> next()
    {
        std::vector<CompactStep> batch;
        // Without a thread the batch is read here, by the caller.
        if (!m_thread.joinable()) {
            m_reader.read(batch, kPieces, kBytes);
            return batch;
        }
        std::unique_lock lock(m_mutex);
        // Must not be called again after a batch that ended in End or Refused: the thread has
        // finished by then, and this wait would not return.
        m_changed.wait(lock, [&] { return !m_ready.empty(); });
        batch = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return batch;
    }

private:
    // A batch closes at 256 pieces or 256 KiB of piece text, whichever comes first.
    static constexpr size_t kPieces = 256;
    static constexpr size_t kBytes = size_t(256) << 10;

    void readAhead(std::stop_token stop)
    {
        for (;;) {
            {
                // Read on only once the batch read before is taken.
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_ready.empty() || stop.stop_requested(); });
                if (stop.stop_requested()) return;
            }
            // Read outside the lock, so the builder can take the batch before and work on it
            // meanwhile.
            std::vector<CompactStep> batch;
            // An exception leaving a thread's function would end the program, so it is turned into
            // a Refused step, which loadCompact answers with nullptr.
            try {
                m_reader.read(batch, kPieces, kBytes);
            } catch (...) {
                // Out of memory: the file goes the plain way, which raises it.
                batch.clear();
                batch.emplace_back().kind = CompactStep::Refused;
            }
            const bool last = !batch.empty()
                && (batch.back().kind == CompactStep::End || batch.back().kind == CompactStep::Refused);
            std::lock_guard lock(m_mutex);
            if (stop.stop_requested()) return;
            m_ready.push_back(std::move(batch));
            m_changed.notify_all();
            if (last) return;
        }
    }

    CompactReader m_reader;
    std::deque<std::vector<CompactStep>> m_ready;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::jthread m_thread;   // last: joined before the rest goes
};

} // namespace

// Builds the whole document from a UTF-8 file without holding the file's text in one buffer: one
// thread splits it into steps, this one builds from them, and a third checks that the file is well
// formed. A nullptr means only that this way did not work out, for whatever reason. The markup
// list is emptied first and filled at the very end, so a failed load leaves it empty.
DocumentPtr XmlDocument::loadCompact(const QString& fileName, SourceMarkup* markup)
{
    if (markup) *markup = SourceMarkup();
    QFile f(fileName);
    if (!openPlainUtf8(fileName, f))
        return nullptr;
    SourceMarkup found;
    // Pieces are listed only when the caller asks for them and identify accepts the open file;
    // otherwise the costlier test of each piece is skipped.
    const bool listing = markup && found.identify(fileName, f.handle());
    // The well-formedness check runs beside the reading; a file that does
    // not load is the whole load's to report, with its line.
    bool checked = false;
    QString checkReason;
    int checkLine = 0;
    initWellFormedCheck();
    // Reads the file through its own opening by name, apart from f. On an early return the thread
    // is joined as it goes out of scope, before the variables it writes.
    std::jthread check([&] { checked = checkWellFormedFile(fileName, false, &checkReason, &checkLine); });
    f.seek(0);

    auto doc = std::make_shared<XmlDocument>();
    doc->m_fileName = fileName;
    {
        // The markup is split ahead while the document is built.
        CompactSteps steps(f, listing);
        std::vector<pugi::xml_node> open{doc->m_dom};
        for (bool end = false; !end;) {
            for (CompactStep& step : steps.next()) {
                switch (step.kind) {
                case CompactStep::Markup:
                    // Parsed as a fragment: one holding no element is no error.
                    if (!open.back().append_buffer(step.text.data(), step.text.size(),
                                                   kParseOptions | pugi::parse_fragment, pugi::encoding_utf8))
                        return nullptr;
                    break;
                case CompactStep::Close:
                    // The reader refuses an end tag without an open element, so the document at
                    // the bottom of the stack is not popped.
                    open.pop_back();
                    break;
                case CompactStep::Piece: {
                    // Parsed straight into the document, which keeps the
                    // piece's text for its strings: parsing each piece on
                    // its own and copying its nodes in cost the open of a
                    // large project a fifth of its time, for a tenth less
                    // memory.
                    pugi::xml_node parent = open.back();
                    // Remembered to find what the parse added: the node behind it, or the first
                    // child when there was none.
                    const pugi::xml_node before = parent.last_child();
                    if (!parent.append_buffer(step.piece->text.data(), step.piece->text.size(), kParseOptions,
                                              pugi::encoding_utf8))
                        return nullptr;
                    const pugi::xml_node added = before ? before.next_sibling() : parent.first_child();
                    // Listed only if the piece gave exactly one node, because the byte range is
                    // recorded for that node alone.
                    if (listing && step.piece->asIs && added && !added.next_sibling())
                        found.add(added, step.piece->offset, qint64(step.piece->text.size()));
                    break;
                }
                case CompactStep::Frame: {
                    pugi::xml_node parent = open.back();
                    if (!parent.append_buffer(step.text.data(), step.text.size(), kParseOptions, pugi::encoding_utf8))
                        return nullptr;
                    const pugi::xml_node added = parent.last_child();
                    if (added.type() != pugi::node_element) return nullptr;
                    // A frame element has no range to be copied from the file, since its children
                    // are handled separately; -1 marks that.
                    if (listing) found.add(added, -1, -1);
                    if (!step.empty) open.push_back(added);
                    break;
                }
                case CompactStep::End:
                    end = true;
                    break;
                case CompactStep::Refused:
                    return nullptr;
                }
            }
        }
        if (open.size() != 1 || !doc->m_dom.document_element()) return nullptr;
    }
    // The check's result may be read only once its thread has ended. Until then the finished tree
    // is provisional, and a failed check throws it away.
    check.join();
    if (!checked) return nullptr;
    if (markup) {
        found.sort();
        *markup = std::move(found);
    }
    return doc;
}

bool XmlDocument::isPiece(pugi::xml_node element) const
{
    return !m_pieces.empty() && m_pieces.count(element.internal_object()) > 0;
}

// Reads the bytes noted by loadFramed and parses them as a document of their own; an element that
// is no placeholder gives nullptr. The ranges hold only while the file is as it was at loadFramed.
// The file is opened at the first call and its position is shared by later ones, so two threads
// must not load pieces of one document at the same time.
DocumentPtr XmlDocument::loadPiece(pugi::xml_node element) const
{
    const auto it = m_pieces.find(element.internal_object());
    if (it == m_pieces.end()) return nullptr;
    if (!m_pieceFile) {
        m_pieceFile = std::make_unique<QFile>(m_fileName);
        if (!m_pieceFile->open(QIODevice::ReadOnly))
            throw loadError(QStringLiteral("Cannot open file \"%1\": %2").arg(m_fileName, m_pieceFile->errorString()), 0, {});
    }
    QFile& f = *m_pieceFile;
    QByteArray bytes(qsizetype(it->second.size), Qt::Uninitialized);
    // Pieces that follow one another in the file are read without a seek. A short read is an
    // error, as the range was measured on this file.
    if ((f.pos() != it->second.offset && !f.seek(it->second.offset))
        || f.read(bytes.data(), it->second.size) != it->second.size)
        throw loadError(QStringLiteral("Cannot read file \"%1\"").arg(m_fileName), 0, {});
    auto doc = std::make_shared<XmlDocument>();
    doc->m_source = std::move(bytes);
    // Parsed without a separate check, because loadFramed has checked the whole file before noting
    // any range.
    const auto res = doc->m_dom.load_buffer_inplace(doc->m_source.data(), size_t(doc->m_source.size()),
                                                    kParseOptions, pugi::encoding_utf8);
    if (!res || !doc->m_dom.document_element())
        throw loadError(QString::fromUtf8(res.description()), 0, QString());
    return doc;
}

DocumentPtr XmlDocument::loadText(const QString& text)
{
    auto doc = std::make_shared<XmlDocument>();
    const QByteArray utf8 = text.toUtf8();
    // load_buffer works on a copy, so utf8 is still unchanged when the lines before an error are
    // counted in it. The in-place loads above do not have that.
    const auto res = doc->m_dom.load_buffer(utf8.constData(), size_t(utf8.size()), kParseOptions, pugi::encoding_utf8);
    if (!res) {
        const QByteArray before = utf8.left(qsizetype(res.offset));
        const int line = int(before.count('\n')) + 1;
        throw loadError(QString::fromUtf8(res.description()), line, lineOf(text, line));
    }
    // Nesting is measured here because text handed in directly has passed no other depth check.
    if (const qsizetype deep = firstTooDeep(doc->m_dom); deep >= 0) {
        const int line = int(utf8.left(deep).count('\n')) + 1;
        throw loadError(tooDeepReason(), line, lineOf(text, line));
    }
    return doc;
}

// Holds just the declaration and no root element; bindRootAs with createRoot adds one.
DocumentPtr XmlDocument::create()
{
    auto doc = std::make_shared<XmlDocument>();
    auto decl = doc->m_dom.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    return doc;
}

IXMLNode XmlDocument::documentElement()
{
    auto root = m_dom.document_element();
    return root ? nodeFor(root) : nullptr;
}

// Gives the root as the typed node that the factory makes. An empty document gets a root only if
// createRoot is set. The name must match exactly, prefix included, otherwise interfaceNotSupported
// is raised.
IXMLNode XmlDocument::bindRootAs(const char* rootName, bool createRoot, NodeFactory factory)
{
    auto root = m_dom.document_element();
    if (!root) {
        if (!createRoot) throw XmlError::interfaceNotSupported();
        root = m_dom.append_child(rootName);
        childrenChanged(m_dom);
    }
    if (std::strcmp(root.name(), rootName) != 0) {
        // The refused root is left wrapped as a plain node, and as wrappers are kept,
        // documentElement gives that one from here on.
        objectFor(root, nullptr);
        throw XmlError::interfaceNotSupported();
    }
    // Set before nodeFor, which asks for it when it wraps the root. If the root already has a
    // wrapper, that one is returned and the factory is not used.
    m_rootFactory = factory;
    return nodeFor(root);
}

// Gives the one wrapper of an element, making it at the first request, so that handles to the same
// element share one object and its caches. The handle also holds the document, which therefore
// lives as long as any handle does.
IXMLNode XmlDocument::nodeFor(pugi::xml_node element)
{
    if (!element || element.type() != pugi::node_element) return nullptr;
    auto it = m_objects.find(element.internal_object());
    if (it != m_objects.end()) return IXMLNode(shared_from_this(), it->second.get());
    NodeFactory factory = nullptr;
    auto parent = element.parent();
    // Wraps the parents first, up to the root, because only a parent's wrapper knows the type of
    // its children. An element reached directly by XPath so gets the same type as one reached step
    // by step.
    if (parent.type() == pugi::node_element) factory = nodeFor(parent)->childFactory(element.name());
    else if (element == m_dom.document_element()) factory = m_rootFactory;
    return IXMLNode(shared_from_this(), objectFor(element, factory));
}

// The factory counts only for an element without a wrapper; an existing one is returned whatever
// its type.
TXMLNode* XmlDocument::objectFor(pugi::xml_node element, NodeFactory factory)
{
    auto& slot = m_objects[element.internal_object()];
    if (!slot) {
        const NodeInit init{this, element};
        slot.reset(factory ? factory(init) : new TXMLNode(init));
    }
    return slot.get();
}

// Detaches the wrappers of an element and all below it. They are moved to m_detached and not
// destroyed, because handles elsewhere may still point to them; with m_node emptied, live() raises
// an error for these. The elements must still be in the tree, since the walk passes over them.
void XmlDocument::forgetSubtree(pugi::xml_node element)
{
    auto forget = [this](pugi::xml_node e) {
        // The address may be reused by a new element.
        m_stamps.erase(e.internal_object());
        auto it = m_objects.find(e.internal_object());
        if (it != m_objects.end()) {
            it->second->m_node = pugi::xml_node();
            m_detached.push_back(std::move(it->second));
            m_objects.erase(it);
        }
    };
    forEachDescendant(element, [&](pugi::xml_node c, int) {
        if (c.type() == pugi::node_element) forget(c);
        return true;
    });
    forget(element);
}

void XmlDocument::removeElement(pugi::xml_node element)
{
    // Comes before remove_child, which frees the nodes; the parent, too, is taken while the
    // element is still linked to it.
    forgetSubtree(element);
    auto parent = element.parent();
    parent.remove_child(element);
    childrenChanged(parent);
}

std::uint64_t XmlDocument::childrenChanged(pugi::xml_node parent)
{
    m_modified = true;
    // The counter only rises, so a new stamp differs from every one given before, also those of
    // other elements, and a cache filled earlier cannot match it by chance.
    return m_stamps[parent.internal_object()] = ++m_counter;
}

std::uint64_t XmlDocument::stampOf(pugi::xml_node parent) const
{
    auto it = m_stamps.find(parent.internal_object());
    // Zero means that no change has been stamped for this element; a cache filled under it goes
    // out of date at the first change.
    return it == m_stamps.end() ? 0 : it->second;
}

// Writes the declaration and the root element. Comments and instructions outside the root are not
// part of the text.
QString XmlDocument::xml() const
{
    QString out;
    for (auto c : m_dom.children()) {
        if (c.type() == pugi::node_declaration) {
            out += QStringLiteral("<?xml");
            for (auto a : c.attributes())
                out += QStringLiteral(" %1=\"%2\"").arg(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
            out += QStringLiteral("?>");
        } else if (c.type() == pugi::node_element) {
            out += elementMarkup(c);
        }
    }
    return out;
}

} // namespace xmlbind
