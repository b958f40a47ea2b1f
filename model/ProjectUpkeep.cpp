#include "model/ProjectUpkeep.h"

#include "model/AnnexRules.h"
#include "model/ContentKind.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/XmlFile.h"
#include "model/XmlText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

using xmlbind::IXMLNode;
using xmlbind::ItemForm;

namespace model::BIDDATA {

namespace {

QString readText(const IXMLNode& n, const char* name)
{
    // The reading copy is thrown away, so create-on-read does no harm.
    return n->getString(ItemForm::TextChild, name);
}

void addTextItem(const IXMLNode& holder, const char* tag, const QString& value)
{
    IXMLNode n = holder->addChild(QString::fromLatin1(tag));
    n->dom().text().set(value.toUtf8().constData());
    holder->ownerDocument()->touch();
}

int xssxOf(const IXMLNode& column)
{
    bool ok = false;
    const int v = xmlbind::childText(column, "XSSX").trimmed().toInt(&ok);
    return ok ? v : 0;
}

void copyColumn(const IXMLNode& src, const IXMLNode& dst)
{
    auto set = [&](const char* name, const QString& v) { dst->setString(ItemForm::TextChild, name, v); };
    set("SFWK", readText(src, "SFWK"));
    set("CD", readText(src, "CD"));
    set("ID", readText(src, "ID"));
    set("ZDMC", readText(src, "ZDMC"));
    set("ZDSM", readText(src, "ZDSM"));
    const QString sjlx = readText(src, "SJLX");
    const QString sjxx = readText(src, "SJXX");
    set("SJLX", sjlx.isEmpty() && !sjxx.isEmpty() ? QStringLiteral("L") : sjlx);
    const QString xsw = readText(src, "XSW").trimmed();
    bool ok = false;
    const int xswValue = xsw.isEmpty() ? 0 : xsw.toInt(&ok);
    if (xsw.isEmpty() || ok)
        set("XSW", QString::number(xswValue));
    set("XSSX", readText(src, "XSSX"));
    set("JYGZ", readText(src, "JYGZ"));
    set("SFYT", readText(src, "SFYT"));
    set("SJXX", sjxx);
    IXMLNode ytsj = dst->childNode(QStringLiteral("YTSJ"));
    for (const IXMLNode& ytz : xmlbind::items(src, "YTSJ", "YTZ"))
        addTextItem(ytsj, "YTZ", ytz->text());
    IXMLNode bzs = dst->childNode(QStringLiteral("BZS"));
    for (const IXMLNode& bz : xmlbind::items(src, "BZS", "BZ")) {
        IXMLNode n = bzs->addChild(QStringLiteral("BZ"));
        n->setString(ItemForm::TextChild, "BZMC", xmlbind::childText(bz, "BZMC"));
        n->setString(ItemForm::TextChild, "BZDM", xmlbind::childText(bz, "BZDM"));
    }
    // The hidden-column mark and its kin are carried over when the tender
    // has them; dropping SFXS would show hidden columns in the bid.
    for (const char* keep : {"KTBZ", "SFXS", "BJBJ", "LBJ"})
        if (auto v = src->findChildText(QString::fromLatin1(keep)))
            set(keep, *v);
}

// The slow road for a grid the road below does not take: every column
// sorted by XSSX and rebuilt through node objects behind the old ones,
// which then go. Appends the rebuilt columns to rebuilt.
void rebuildGridThroughObjects(const IXMLNode& grid, std::vector<pugi::xml_node>& rebuilt)
{
    const std::vector<IXMLNode> old = xmlbind::children(grid, "COLUMN");
    std::vector<IXMLNode> list = old;
    if (list.size() > 101)
        list.resize(101);
    // Exchange sort, largest XSSX first; the walk below reverses it.
    for (size_t p = 0; p + 1 < list.size(); ++p)
        for (size_t q = p + 1; q < list.size(); ++q)
            if (xssxOf(list[p]) < xssxOf(list[q]))
                std::swap(list[p], list[q]);
    for (size_t k = list.size(); k-- > 0;) {
        const IXMLNode column = grid->addChild(QStringLiteral("COLUMN"));
        copyColumn(list[k], column);
        rebuilt.push_back(column->dom());
    }
    for (const IXMLNode& c : old)
        grid->removeChild(c);
}

// Elements the rewrite adds by the ten thousand are copies of prototypes
// parsed into a small buffer of the document: a copy shares the prototype's
// name and text instead of holding its own.
class Prototypes {
public:
    explicit Prototypes(pugi::xml_document& dom) : m_dom(dom) {}
    ~Prototypes()
    {
        if (m_holder)
            m_dom.remove_child(m_holder);
    }
    Prototypes(const Prototypes&) = delete;
    Prototypes& operator=(const Prototypes&) = delete;

    // A copy of <name>text</name> (text "" for an empty element) as the
    // last child of parent.
    pugi::xml_node append(pugi::xml_node parent, const char* name, const char* text = "")
    {
        return parent.append_copy(prototype(name, text));
    }

private:
    pugi::xml_node prototype(const char* name, const char* text)
    {
        if (!m_holder) {
            std::string markup;
            for (const char* n : {"SFWK", "CD", "ID", "ZDMC", "ZDSM", "SJLX", "XSW", "XSSX", "JYGZ", "SFYT",
                                  "SJXX", "YTSJ", "BZS", "GRID", "MBTG"})
                markup += std::string("<") + n + "/>";
            markup += "<XSW>0</XSW><SJLX>L</SJLX><MBTG>0</MBTG><MBTG>1</MBTG>";
            // Behind the root while it lives, so the root stays the first element.
            m_holder = m_dom.append_child("PROTOTYPES");
            m_holder.append_buffer(markup.data(), markup.size(), pugi::parse_default | pugi::parse_embed_pcdata,
                                   pugi::encoding_utf8);
        }
        // Callers name them by literals: a copy made ten thousand times is
        // found again by the literals' addresses.
        for (const Known& k : m_known)
            if (k.name == name && k.text == text)
                return k.node;
        for (pugi::xml_node c = m_holder.first_child(); c; c = c.next_sibling())
            if (std::strcmp(c.name(), name) == 0 && std::strcmp(c.value(), text) == 0) {
                m_known.push_back({name, text, c});
                return c;
            }
        throw std::logic_error("no prototype");
    }

    struct Known {
        const char* name;
        const char* text;
        pugi::xml_node node;
    };
    pugi::xml_document& m_dom;
    pugi::xml_node m_holder;
    std::vector<Known> m_known;
};

// Whether the text, read into a string and written back as an item's
// value, gives the same bytes.
bool keepsItsBytes(const char* text)
{
    const char* p = text;
    while (*p >= 0x20 && *p < 0x7F)
        ++p;
    if (!*p)
        return true;
    // UTF-8 of characters XML allows reads and writes back as it is, but
    // for a leading byte order mark, which reading into a string drops.
    return std::strncmp(text, "\xEF\xBB\xBF", 3) != 0 && xmlbind::isCleanXmlUtf8(QByteArrayView(text));
}

// An element with no prefix, attributes or children whose text reads and
// writes back as it is.
bool plainLeaf(pugi::xml_node c)
{
    return c.type() == pugi::node_element && !c.first_attribute() && !c.first_child() && !std::strchr(c.name(), ':')
        && keepsItsBytes(c.value());
}

// A text the rewrite drops as the parser would (see dropBlankText).
bool droppedBlank(const char* text) { return *text && xmlbind::blankText(text); }

bool isNamed(pugi::xml_node c, const char* name) { return std::strcmp(c.name(), name) == 0; }

// An element with no prefix, attributes or text of its own whose children
// are all elements named item.
bool plainHolderOf(pugi::xml_node holder, const char* item)
{
    if (holder.first_attribute() || *holder.value() || std::strchr(holder.name(), ':'))
        return false;
    for (pugi::xml_node c = holder.first_child(); c; c = c.next_sibling())
        if (c.type() != pugi::node_element || !isNamed(c, item))
            return false;
    return true;
}

// A list the rebuilt form holds as it stands: YTSJ of values, each a plain
// YTZ with a text (the rebuild writes an empty one another way); BZS of
// currencies, each a BZ of a plain BZMC and BZDM in that order.
bool plainList(pugi::xml_node list, bool* blank)
{
    if (isNamed(list, "YTSJ")) {
        if (!plainHolderOf(list, "YTZ"))
            return false;
        for (pugi::xml_node v = list.first_child(); v; v = v.next_sibling()) {
            if (!plainLeaf(v) || !*v.value())
                return false;
            *blank = *blank || droppedBlank(v.value());
        }
        return true;
    }
    if (!plainHolderOf(list, "BZ"))
        return false;
    for (pugi::xml_node bz = list.first_child(); bz; bz = bz.next_sibling()) {
        if (bz.first_attribute() || *bz.value())
            return false;
        const pugi::xml_node name = bz.first_child();
        const pugi::xml_node code = name.next_sibling();
        if (!name || !isNamed(name, "BZMC") || !plainLeaf(name) || !code || !isNamed(code, "BZDM")
            || !plainLeaf(code) || code.next_sibling())
            return false;
        *blank = *blank || droppedBlank(name.value()) || droppedBlank(code.value());
    }
    return true;
}

// A column the rewrite can make in place: no attributes and no text of its
// own; its children plain leaves, or YTSJ and BZS lists it holds as they
// stand. Its rebuilt form then holds the same elements, reordered, plus
// empty ones for those absent. blank: whether a text of it is one the
// rewrite drops (it holds no other text nodes).
bool plainColumn(pugi::xml_node column, bool* blank)
{
    if (column.first_attribute() || *column.value())
        return false;
    for (pugi::xml_node c = column.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && c.first_child() && (isNamed(c, "YTSJ") || isNamed(c, "BZS"))) {
            if (!plainList(c, blank))
                return false;
        } else if (!plainLeaf(c) || ((isNamed(c, "YTSJ") || isNamed(c, "BZS")) && *c.value())) {
            return false;
        } else {
            *blank = *blank || droppedBlank(c.value());
        }
    }
    return true;
}

// The first element of exactly that name from c on, and the one after c.
pugi::xml_node namedFrom(pugi::xml_node c, const char* name)
{
    for (; c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(c.name(), name) == 0)
            return c;
    return {};
}
pugi::xml_node firstNamed(pugi::xml_node parent, const char* name) { return namedFrom(parent.first_child(), name); }
pugi::xml_node nextNamed(pugi::xml_node c, const char* name) { return namedFrom(c.next_sibling(), name); }

// The items of a rebuilt column, in the order it holds them.
enum ColumnItem { SFWK, CD, ID, ZDMC, ZDSM, SJLX, XSW, XSSX, JYGZ, SFYT, SJXX, YTSJ, BZS, KTBZ, SFXS, BJBJ, LBJ,
                  kColumnItems };
constexpr const char* kColumnItemNames[kColumnItems] = {"SFWK", "CD",   "ID",   "ZDMC", "ZDSM", "SJLX",
                                                        "XSW",  "XSSX", "JYGZ", "SFYT", "SJXX", "YTSJ",
                                                        "BZS",  "KTBZ", "SFXS", "BJBJ", "LBJ"};

// The item a child's name is, or -1; asked once per child of every column.
int columnItemOf(const char* name)
{
    auto is = [name](ColumnItem i) { return std::strcmp(name, kColumnItemNames[i]) == 0; };
    switch (name[0]) {
    case 'S':
        for (const ColumnItem i : {SFWK, SJLX, SFYT, SJXX, SFXS})
            if (is(i)) return i;
        return -1;
    case 'C': return is(CD) ? CD : -1;
    case 'I': return is(ID) ? ID : -1;
    case 'Z': return is(ZDMC) ? ZDMC : is(ZDSM) ? ZDSM : -1;
    case 'X': return is(XSW) ? XSW : is(XSSX) ? XSSX : -1;
    case 'J': return is(JYGZ) ? JYGZ : -1;
    case 'Y': return is(YTSJ) ? YTSJ : -1;
    case 'B': return is(BZS) ? BZS : is(BJBJ) ? BJBJ : -1;
    case 'K': return is(KTBZ) ? KTBZ : -1;
    case 'L': return is(LBJ) ? LBJ : -1;
    default: return -1;
    }
}

// copyColumn's result made from a plain column itself: the first element
// of each item moved into the rebuilt order, the missing ones added empty,
// the others (doubles, other names) removed. The column's children are
// looked at once.
void rebuildPlainColumn(xmlbind::XmlDocument& doc, pugi::xml_node column, Prototypes& prototypes)
{
    pugi::xml_node first[kColumnItems];
    std::vector<pugi::xml_node> dropped;
    for (pugi::xml_node c = column.first_child(); c; c = c.next_sibling()) {
        const int item = columnItemOf(c.name());
        if (item >= 0 && !first[item])
            first[item] = c;
        else
            dropped.push_back(c);
    }
    auto place = [&](ColumnItem item) {
        pugi::xml_node c = first[item];
        if (c)
            column.append_move(c);
        else
            c = prototypes.append(column, kColumnItemNames[item]);
        return c;
    };
    const char* sjlx = first[SJLX] ? first[SJLX].value() : "";
    const char* sjxx = first[SJXX] ? first[SJXX].value() : "";
    const bool sjlxL = !*sjlx && *sjxx;
    const pugi::xml_node xswElement = first[XSW];
    const QString xsw = QString::fromUtf8(xswElement ? xswElement.value() : "").trimmed();
    bool ok = false;
    const int xswValue = xsw.isEmpty() ? 0 : xsw.toInt(&ok);
    const bool withXsw = xsw.isEmpty() || ok;
    const QByteArray xswText = QByteArray::number(xswValue);

    for (const ColumnItem item : {SFWK, CD, ID, ZDMC, ZDSM})
        place(item);
    if (sjlxL && !first[SJLX])
        prototypes.append(column, "SJLX", "L");
    else if (const pugi::xml_node c = place(SJLX); sjlxL)
        c.text().set("L");
    if (withXsw) {
        if (!xswElement)
            prototypes.append(column, "XSW", "0");
        else if (const pugi::xml_node c = place(XSW); xswText != c.value())
            c.text().set(xswText.constData());
    } else {
        dropped.push_back(xswElement);
    }
    for (const ColumnItem item : {XSSX, JYGZ, SFYT, SJXX, YTSJ, BZS})
        place(item);
    for (const ColumnItem item : {KTBZ, SFXS, BJBJ, LBJ})
        if (first[item])
            place(item);
    for (const pugi::xml_node c : dropped)
        doc.removeElement(c);
}

// Every grid's columns sorted by XSSX and rebuilt behind the grid's other
// children, the columns past the 101st dropped; a content without a grid
// gains an empty one. Plain columns are rebuilt in place on the DOM (no
// node objects, no copies of their texts); a grid holding another kind
// takes the road through node objects. Returns the rebuilt columns that
// may hold texts reading the written file back drops; a directory changed
// is forgotten in markup, when given.
std::vector<pugi::xml_node> rebuildColumns(const IXMLNode& project, xmlbind::SourceMarkup* markup = nullptr)
{
    xmlbind::XmlDocument& doc = *project->ownerDocument();
    Prototypes prototypes(doc.dom());
    std::vector<pugi::xml_node> rebuilt;
    // A project without DIRECTORIES is written with an empty one.
    pugi::xml_node root = project->dom();
    pugi::xml_node dirs = xmlbind::findChildElement(root, "DIRECTORIES");
    if (!dirs) {
        dirs = root.append_child("DIRECTORIES");
        doc.childrenChanged(root);
    }
    bool changed = false;
    std::vector<pugi::xml_node> list;
    std::vector<bool> blanks;
    for (pugi::xml_node dir = firstNamed(dirs, "DIRECTORY"); dir; dir = nextNamed(dir, "DIRECTORY")) {
        bool dirChanged = false;
        const pugi::xml_node contents = xmlbind::findChildElement(dir, "CONTENTS");
        for (pugi::xml_node content = firstNamed(contents, "CONTENT"); content;
             content = nextNamed(content, "CONTENT")) {
            pugi::xml_node grid = xmlbind::findChildElement(content, "GRID");
            if (!grid) {
                grid = prototypes.append(content, "GRID");
                changed = dirChanged = true;
                continue;
            }
            list.clear();
            blanks.clear();
            bool plain = true;
            for (pugi::xml_node c = firstNamed(grid, "COLUMN"); c; c = nextNamed(c, "COLUMN")) {
                if (list.size() < 101) {
                    bool blank = false;
                    plain = plain && plainColumn(c, &blank);
                    blanks.push_back(blank);
                }
                list.push_back(c);
            }
            if (list.empty())
                continue;
            dirChanged = true;
            if (!plain) {
                rebuildGridThroughObjects(doc.nodeFor(grid), rebuilt);
                continue;
            }
            changed = true;
            for (size_t k = 101; k < list.size(); ++k)
                doc.removeElement(list[k]);
            if (list.size() > 101)
                list.resize(101);
            // A column with no text the written file drops needs no
            // dropping after the write.
            std::vector<pugi::xml_node> withBlanks;
            for (size_t k = 0; k < list.size(); ++k)
                if (blanks[k])
                    withBlanks.push_back(list[k]);
            std::vector<int> keys;
            for (const pugi::xml_node c : list) {
                bool ok = false;
                const int v = xmlbind::findLeafText(c, "XSSX").value_or(QString()).trimmed().toInt(&ok);
                keys.push_back(ok ? v : 0);
            }
            // The same exchange sort as the road through node objects, so
            // that equal keys end in the same order.
            for (size_t p = 0; p + 1 < list.size(); ++p)
                for (size_t q = p + 1; q < list.size(); ++q)
                    if (keys[p] < keys[q]) {
                        std::swap(list[p], list[q]);
                        std::swap(keys[p], keys[q]);
                    }
            for (size_t k = list.size(); k-- > 0;) {
                grid.append_move(list[k]);
                rebuildPlainColumn(doc, list[k], prototypes);
                if (std::find(withBlanks.begin(), withBlanks.end(), list[k]) != withBlanks.end())
                    rebuilt.push_back(list[k]);
            }
        }
        if (dirChanged && markup)
            markup->forget(dir);
    }
    if (changed)
        doc.touch();
    return rebuilt;
}

} // namespace

IXMLPROJECT OpenProjectFile(const QString& projectFile, const std::function<void(const IXMLPROJECT&)>& whileWriting)
{
    // Read piece by piece where it can be: the DOM then keeps no copy of the
    // file's text. The pieces nothing changes before the write go back into
    // it as the markup they were read from.
    xmlbind::SourceMarkup markup;
    xmlbind::DocumentPtr doc = xmlbind::XmlDocument::loadCompact(projectFile, &markup);
    if (!doc)
        doc = xmlbind::XmlDocument::loadFile(projectFile);
    IXMLPROJECT project = doc->bindRoot<TXMLPROJECT>("PROJECT", false);
    const std::vector<pugi::xml_node> rebuilt = rebuildColumns(project, &markup);
    bool plainGbk = false;
    QString error;
    bool written = false;
    std::exception_ptr writeError;
    const auto write = [&] {
        try {
            // The work folder's copy: made anew from the package at every open.
            written = xmlbind::writeGbkXmlFile(project->dom(), projectFile, &plainGbk, &error,
                                               platform::Durability::Scratch, &markup);
        } catch (...) {
            writeError = std::current_exception();
        }
    };
    if (whileWriting) {
        // Both only read the document; the writer is joined before anything
        // changes it again.
        std::jthread writer(write);
        whileWriting(project);
    } else {
        write();
    }
    if (writeError)
        std::rethrow_exception(writeError);
    if (!written)
        throw std::runtime_error(QStringLiteral("%1: %2").arg(projectFile, error).toStdString());
    // Text GBK could not hold was written as references or GB18030: what
    // is bound is what the file holds now.
    if (!plainGbk)
        return LoadPROJECT(projectFile);
    // Otherwise the document is made what reading the file gives: blank
    // rebuilt values drop, and the declaration is the file's.
    for (const pugi::xml_node column : rebuilt)
        xmlbind::dropBlankText(column);
    pugi::xml_document& dom = doc->dom();
    for (pugi::xml_node c = dom.first_child(); c;) {
        const pugi::xml_node next = c.next_sibling();
        if (c != dom.document_element())
            dom.remove_child(c);
        c = next;
    }
    pugi::xml_node declaration = dom.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "GBK";
    doc->childrenChanged(dom);
    return project;
}

void NormalizeProjectColumns(const QString& projectFile)
{
    OpenProjectFile(projectFile);
}

void MarkPackageDirectories(const IXMLNode& project)
{
    // On the DOM: node objects made for every directory would stay with the
    // document for its life.
    xmlbind::XmlDocument& doc = *project->ownerDocument();
    Prototypes prototypes(doc.dom());
    bool added = false;
    const pugi::xml_node dirs = xmlbind::findChildElement(project->dom(), "DIRECTORIES");
    for (pugi::xml_node dir = firstNamed(dirs, "DIRECTORY"); dir; dir = nextNamed(dir, "DIRECTORY")) {
        const bool perPackage = firstNamed(xmlbind::findChildElement(dir, "SYBDS"), "BID");
        const char* mark = perPackage ? "1" : "0";
        const pugi::xml_node mbtg = xmlbind::findChildElement(dir, "MBTG");
        if (!mbtg) {
            prototypes.append(dir, "MBTG", mark);
            added = true;
        } else if (mbtg.first_child()) {
            // Not a plain item: the binding's rules (and its errors) hold.
            doc.nodeFor(dir)->setString(ItemForm::TextChild, "MBTG", QString::fromLatin1(mark));
        } else if (std::strcmp(mbtg.value(), mark) != 0) {
            mbtg.text().set(mark);
        }
        doc.markModified();
    }
    if (added)
        doc.touch();
}

std::uint8_t CaKindFromCode(const QString& code)
{
    const QString c = code.toLower();
    if (c == QLatin1String("tshlht")) return 8;
    if (c == QLatin1String("hlht")) return 7;
    if (c == QLatin1String("hnca-0")) return 1;
    if (c == QLatin1String("hnca-1")) return 2;
    if (c == QLatin1String("hnxaca") || c == QLatin1String("xaca")) return 3;
    if (c == QLatin1String("szca")) return 4;
    if (c == QLatin1String("bjca")) return 5;
    if (c == QLatin1String("hbca")) return 6;
    return 0;
}

void CaKindFromCode(std::uint8_t& kind, const QString& code)
{
    kind = CaKindFromCode(code);
}

} // namespace model::BIDDATA

namespace model::Annex {

QString workFile(const QString& workDir, const QString& stored)
{
    if (stored.trimmed().isEmpty())
        return {};
    return xmlbind::resolveStoredPath(workDir, stored);
}

bool workFileExists(const QString& workDir, const QString& stored)
{
    const QString p = workFile(workDir, stored);
    return !p.isEmpty() && QFileInfo(p).isFile();
}

bool AddFileEntry(const IXMLANNEX& manifest, const QString& wjm, const QString& nrmc, int kind, const QString& bxh)
{
    const int before = manifest->Count();
    addEntryUnique(manifest, wjm, nrmc, kind, bxh);
    return manifest->Count() > before;
}

// Item kinds whose NRZ the save lists without looking for the file, and
// the manifest kind it lists them as (7 or 204); 0 for the others.
static int nrzListedKind(model::ContentKind kind)
{
    using model::ContentKind;
    if (model::isOneOf(kind, {ContentKind::WordDocument, ContentKind::BillWorkbook, ContentKind::TenderFile,
                              ContentKind::ExcelDocument}))
        return 7;
    return kind == ContentKind::BillDatabase ? 204 : 0;
}

QString RebuildFileList(const QString& workDir, const IXMLNode& project, const IXMLANNEX& manifest)
{
    return RebuildFileList(workDir, project, manifest, {});
}

namespace {

// One rebuild of the manifest: what the project names and the work folder
// holds, then the digests. The work folder is resolved once for the whole
// rebuild; the project is read through views, since node objects made for
// every item would stay with the document for its life.
class FileListRebuild {
public:
    FileListRebuild(const QString& workDir, const IXMLANNEX& manifest) : root(workDir), manifest(manifest) {}

    void listProducts(const xmlbind::ElementView& project);
    void listDirectories(const xmlbind::ElementView& project);
    void renewDigests(const QHash<QString, QString>& writtenDigests);

    QString fileOf(const QString& stored, bool* isFile) const
    {
        *isFile = false;
        return stored.trimmed().isEmpty() ? QString() : root.resolve(stored, isFile);
    }
    // A project of many lots names the same few files from thousands of
    // items: each is looked for, and added, once.
    bool exists(const QString& ref)
    {
        const auto known = m_exists.constFind(ref);
        if (known != m_exists.constEnd())
            return *known;
        bool isFile = false;
        const bool found = !fileOf(ref, &isFile).isEmpty() && isFile;
        m_exists.insert(ref, found);
        return found;
    }
    // addEntryUnique finds an entry of that kind and path once it is there
    // and then changes nothing.
    void add(const QString& wjm, const QString& nrmc, int kind, const QString& bxh = QString())
    {
        if (m_added.contains({kind, wjm}))
            return;
        addEntryUnique(manifest, wjm, nrmc, kind, bxh);
        m_added.insert({kind, wjm});
    }

private:
    // A content's name for its entries (its NRMC, else its directory's
    // ZLMC), made once an entry takes it: most contents list none.
    class ContentName {
    public:
        ContentName(const xmlbind::ElementView& dir, const char* nrmc) : m_dir(dir), m_nrmc(nrmc) {}
        const QString& text()
        {
            if (!m_text) {
                m_text = QString::fromUtf8(m_nrmc);
                if (m_text->isEmpty())
                    m_text = m_dir.childText("ZLMC");
            }
            return *m_text;
        }
        QString own() const { return QString::fromUtf8(m_nrmc); }

    private:
        const xmlbind::ElementView& m_dir;
        const char* m_nrmc;
        std::optional<QString> m_text;
    };
    void listContent(const xmlbind::ElementView& dir, const xmlbind::ElementView& content);
    bool listItem(const xmlbind::ElementView& item, ContentName& name, const xmlbind::ElementView& post);
    bool listTableCells(const xmlbind::ElementView& item, ContentName& name);

    const xmlbind::StoredPathRoot root;
    const IXMLANNEX& manifest;
    QHash<QString, bool> m_exists;
    QSet<std::pair<int, QString>> m_added;
};

void FileListRebuild::listProducts(const xmlbind::ElementView& project)
{
    for (const xmlbind::ElementView& product : project.items("PRODUCTS", "PTIME"))
        for (const xmlbind::ElementView& brand : product.items("TRADEMARKS", "TRADEMARK"))
            for (const xmlbind::ElementView& model : brand.items("MODELS", "MODEL")) {
                // Most models name no picture: no text made for them.
                const char* cptp = model.childUtf8("CPTP");
                if (!*cptp)
                    continue;
                const QString ref = QString::fromUtf8(cptp);
                if (exists(ref))
                    add(ref, model.childText("CPMC"), 2);
            }
}

void FileListRebuild::listDirectories(const xmlbind::ElementView& project)
{
    for (const xmlbind::ElementView& dir : project.items("DIRECTORIES", "DIRECTORY"))
        for (const xmlbind::ElementView& content : dir.items("CONTENTS", "CONTENT"))
            listContent(dir, content);
}

// A child's text, made only when it has bytes: most items leave most of
// these names empty or out.
static QString textIfAny(const xmlbind::ElementView& e, const char* name)
{
    const char* utf8 = e.childUtf8(name);
    return *utf8 ? QString::fromUtf8(utf8) : QString();
}

// The files of one content's posted items; a content whose items list
// none has its own file listed.
void FileListRebuild::listContent(const xmlbind::ElementView& dir, const xmlbind::ElementView& content)
{
    const auto posts = content.items("POSTDATA", "POST");
    if (posts.empty())
        return;
    static const char* const kTexts[] = {"NRMC", "NR"};
    const auto [nrmc, nr] = content.childrenUtf8(kTexts);
    ContentName name(dir, nrmc);
    bool found = false;
    for (const xmlbind::ElementView& post : posts) {
        for (const xmlbind::ElementView& item : post.items("XXNRS", "XXNR"))
            found = listItem(item, name, post) || found;
        const QString zzhwj = textIfAny(post, "ZZHWJ");
        if (!zzhwj.isEmpty() && exists(zzhwj))
            add(zzhwj, name.own(), 16);
    }
    if (!found && *nr) {
        const QString file = QString::fromUtf8(nr);
        if (exists(file))
            add(file, name.text(), 2);
    }
}

// True when the item's kind lists files of its own.
bool FileListRebuild::listItem(const xmlbind::ElementView& item, ContentName& name, const xmlbind::ElementView& post)
{
    using model::ContentKind;
    bool found = false;
    const ContentKind kind = model::contentKind(item);
    const bool namesFiles = model::isOneOf(kind, {ContentKind::Pictures, ContentKind::Attachment,
                                                  ContentKind::AttachmentList, ContentKind::PricedBill})
        || nrzListedKind(kind) != 0;
    const QString nrz = namesFiles ? item.childText("NRZ") : QString();
    const bool withSettings = kind == ContentKind::BillWorkbook || kind == ContentKind::PricedBill;
    const QString pzwj = withSettings ? item.childText("PZWJ") : QString();
    if (model::isOneOf(kind, {ContentKind::Pictures, ContentKind::Attachment, ContentKind::AttachmentList})) {
        if (exists(nrz))
            add(nrz, item.childText("NRMC"), 2);
        found = true;
    }
    // A blank NRZ (dropped at open) names nothing to list.
    if (nrzListedKind(kind) == 7) {
        if (!nrz.trimmed().isEmpty())
            add(nrz, name.text(), 7);
        found = true;
    }
    if (kind == ContentKind::Table)
        found = listTableCells(item, name) || found;
    if (kind == ContentKind::BillWorkbook && exists(pzwj))
        add(pzwj, QStringLiteral("清单配置文件"), 22);
    if (nrzListedKind(kind) == 204) {
        if (!nrz.trimmed().isEmpty())
            add(nrz, QStringLiteral("源客户端文件"), 204, post.childText("BBH"));
        found = true;
    }
    if (kind == ContentKind::PricedBill) {
        if (exists(pzwj)) {
            add(pzwj, QStringLiteral("投标清单文件"), 225);
            found = true;
        }
        if (exists(nrz)) {
            add(nrz, QStringLiteral("源客户端文件"), 204, post.childText("BBH"));
            found = true;
        }
    }
    const QString zhwj = textIfAny(item, "ZHWJ");
    if (!zhwj.isEmpty() && exists(zhwj))
        add(zhwj, item.childText("NRMC"), 16);
    return found;
}

// The files a table's cells name; true when a cell names any.
bool FileListRebuild::listTableCells(const xmlbind::ElementView& item, ContentName& name)
{
    bool found = false;
    for (const xmlbind::ElementView& row : item.items("ROWDATA", "ROW"))
        for (const xmlbind::ElementView& cell : row.children("CELL")) {
            const xmlbind::ElementView mzdzs = cell.child("MZDZS");
            if (!mzdzs)
                continue;
            int k = 0;
            for (const xmlbind::ElementView& m : mzdzs.children("MZDZ")) {
                const QString ref = m.text();
                if (exists(ref))
                    add(ref, name.text() + QStringLiteral("cell") + QString::number(k), 2);
                ++k;
            }
            found = true;
        }
    return found;
}

// Each listed file's digest: the one the save just wrote when it knows it,
// else read. A listed file that cannot be read fails the save.
void FileListRebuild::renewDigests(const QHash<QString, QString>& writtenDigests)
{
    std::vector<IXMLFILE_> listed;
    QStringList paths;
    for (int i = manifest->Count(); i-- > 0;) {
        const auto f = manifest->Item(i);
        bool isFile = false;
        const QString path = fileOf(xmlbind::attributeText(f, "WJM"), &isFile);
        if (path.isEmpty() || !isFile)
            continue;
        if (!writtenDigests.isEmpty()) {
            const auto known = writtenDigests.constFind(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
            if (known != writtenDigests.constEnd()) {
                f->setQMSJ(*known);
                continue;
            }
        }
        listed.push_back(f);
        paths << path;
    }
    const auto digests = fileDigests(paths);
    for (size_t i = 0; i < listed.size(); ++i) {
        if (!digests[i])
            throw std::runtime_error(QStringLiteral("%1: cannot be read").arg(paths.at(qsizetype(i))).toStdString());
        listed[i]->setQMSJ(*digests[i]);
    }
}

} // namespace

QString RebuildFileList(const QString& workDir, const IXMLNode& project, const IXMLANNEX& manifest,
                        const QHash<QString, QString>& writtenDigests)
{
    removeKinds(manifest, saveRebuiltKinds());
    FileListRebuild rebuild(workDir, manifest);
    if (rebuild.exists(QStringLiteral("gclqd.xml")))
        rebuild.add(QStringLiteral("gclqd.xml"), QStringLiteral("gclqd"), 11);
    const xmlbind::ElementView view(project);
    rebuild.listProducts(view);
    rebuild.listDirectories(view);
    rebuild.renewDigests(writtenDigests);
    return manifest->xml();
}

QStringList DropUnsaveablePaths(const QString& workDir, const IXMLNode& project, const IXMLANNEX& manifest)
{
    QStringList dropped;
    // The work folder is resolved once, not for every entry of the package.
    const xmlbind::StoredPathRoot root(workDir);
    // A project of many lots names the same few files from thousands of items.
    QHash<QString, bool> known;
    auto workFileExists = [&](const QString&, const QString& stored) {
        const auto k = known.constFind(stored);
        if (k != known.constEnd())
            return *k;
        bool isFile = false;
        const bool there = !stored.trimmed().isEmpty() && !root.resolve(stored, &isFile).isEmpty() && isFile;
        known.insert(stored, there);
        return there;
    };
    for (int i = manifest->Count(); i-- > 0;) {
        const auto f = manifest->Item(i);
        const auto kind = entryKind(f);
        if (!kind || openRequiresFile(*kind))
            continue;
        const QString wjm = xmlbind::attributeText(f, "WJM");
        if (workFileExists(workDir, wjm))
            continue;
        dropped.prepend(QStringLiteral("manifest entry WJLB=%1 WJM=%2").arg(*kind).arg(wjm));
        manifest->Delete(i);
    }
    // Items are looked at through views first; node objects (kept by the
    // document for its life) are made only when one must change.
    auto dropped_ = [&](const QString& nrz, model::ContentKind kind) {
        return nrzListedKind(kind) != 0 && !nrz.trimmed().isEmpty() && !workFileExists(workDir, nrz);
    };
    const auto anyDropped = [&] {
        for (const xmlbind::ElementView& dir : xmlbind::ElementView(project).items("DIRECTORIES", "DIRECTORY"))
            for (const xmlbind::ElementView& content : dir.items("CONTENTS", "CONTENT"))
                for (const xmlbind::ElementView& post : content.items("POSTDATA", "POST"))
                    for (const xmlbind::ElementView& item : post.items("XXNRS", "XXNR")) {
                        // Most kinds name no file in NRZ: their NRZ is not read.
                        const model::ContentKind kind = model::contentKind(item);
                        if (nrzListedKind(kind) != 0 && dropped_(item.childText("NRZ"), kind))
                            return true;
                    }
        return false;
    };
    if (!anyDropped())
        return dropped;
    for (const IXMLNode& dir : xmlbind::items(project, "DIRECTORIES", "DIRECTORY"))
        for (const IXMLNode& content : xmlbind::items(dir, "CONTENTS", "CONTENT"))
            for (const IXMLNode& post : xmlbind::items(content, "POSTDATA", "POST"))
                for (const IXMLNode& item : xmlbind::items(post, "XXNRS", "XXNR")) {
                    const QString nrz = xmlbind::childText(item, "NRZ");
                    if (nrzListedKind(model::contentKind(item)) == 0 || nrz.trimmed().isEmpty()
                        || workFileExists(workDir, nrz))
                        continue;
                    dropped << QStringLiteral("item NRLB=%1 NRZ=%2").arg(xmlbind::childText(item, "NRLB"), nrz);
                    item->setString(ItemForm::TextChild, "NRZ", QString());
                }
    return dropped;
}

} // namespace model::Annex
