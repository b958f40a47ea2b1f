#pragma once
// Reading XML bytes in any declared encoding and writing documents in the
// file forms the suite uses. Every write is atomic: a temporary file in the
// target's folder, then a rename, so a failed save leaves the old file.

#include "common/xml/XmlEncoding.h"
#include "platform/FileReplace.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace xmlbind {

// Decodes XML file bytes: a byte-order mark, else the declaration's
// encoding (GBK, GB2312, GB18030 and whatever else the platform decodes),
// else UTF-8. On failure returns false and sets *error to the reason and
// *errorLine to the 1-based line of the first bad byte (0 when unknown).
bool decodeXmlBytes(const QByteArray& bytes, QString* text, QString* error, int* errorLine);
// True when bytes are UTF-8 that decodeXmlBytes gives back unchanged from
// *start on (byte-order marks skipped), so they need no decoding.
bool plainUtf8Start(const QByteArray& bytes, qsizetype* start);
// The same text as UTF-8, decoded piece by piece (no whole-file QString).
bool decodeXmlBytesToUtf8(const QByteArray& bytes, QByteArray* utf8, QString* error, int* errorLine);

// The serialised form of a document or element.
struct FileForm {
    enum class Layout { Compact, Indented };
    Layout layout = Layout::Indented;
    bool byteOrderMark = false;
    QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    bool declarationOnOwnLine = true;   // false: root follows the declaration directly
    QString indent = QStringLiteral("\t");
    QString newline = QStringLiteral("\r\n");
    // Indented form only: when the text cannot be parsed, write the
    // declaration and the text unchanged instead of failing.
    bool rawFallback = false;

    // Saved bid documents: no BOM, declaration on line 1, tabs, CR LF,
    // with the unchanged-text fallback.
    static FileForm readable();
    // Documents of the packing folder written indented: BOM, declaration
    // directly before the root, tabs, CR LF.
    static FileForm packageIndented();
    // Declaration immediately followed by the markup as it stands.
    static FileForm compact(bool byteOrderMark);
    // Two-space indentation, declaration on its own line, no BOM.
    static FileForm indentedTwoSpaces();
};

// Documents are parsed with an element's leading text held in the element
// itself rather than in a text node of its own: data files are mostly
// elements holding one text, and this halves the nodes and their memory.
// To everything above the DOM the text is still the element's first child;
// the DOM layer asks these two.
// The text an element holds itself, or nullptr (none, or not an element).
const char* ownText(pugi::xml_node n);
// Moves the text an element holds itself into a text node before its
// first child, for changes that count or reorder the children.
void ownTextToChild(pugi::xml_node element);

// Makes an element's subtree what reading its markup back gives: runs of
// text holding nothing but blanks (written raw) go, as the parser drops them.
void dropBlankText(pugi::xml_node top);
// Whether the text holds nothing but spaces, tabs and line feeds (true for "").
bool blankText(const char* text);

// Markup of one element and its subtree; no whitespace added.
QString elementMarkup(pugi::xml_node element);

// The bytes a save would write, or false when xmlText is blank or (without
// rawFallback) cannot be parsed.
bool renderXmlText(const QString& xmlText, const FileForm& form, QByteArray* bytes, QString* error = nullptr);

// Writes xmlText (markup of a root element, no declaration) to fileName in
// the given form. Blank text writes nothing and returns false.
bool saveXmlText(const QString& xmlText, const QString& fileName, const FileForm& form,
                 QString* error = nullptr, platform::Durability durability = platform::Durability::Durable);

// The bytes saveXmlText would write for the element's markup, written from
// the DOM without reading the markup back; false for a null element.
bool renderXmlNode(pugi::xml_node element, const FileForm& form, QByteArray* bytes);
bool saveXmlNode(pugi::xml_node element, const QString& fileName, const FileForm& form,
                 QString* error = nullptr);
// Writes those bytes to fileName in pieces as they are made (replaced as
// writeFileAtomic replaces it), so the whole text is never held; each piece
// also goes to `piece`. With md5, the MD5 of the bytes written (32
// upper-case hex digits), read back behind the writer on a thread of its
// own.
bool writeXmlNodeFile(pugi::xml_node element, const FileForm& form, const QString& fileName,
                      const std::function<void(const char*, size_t)>& piece, QString* error = nullptr,
                      platform::Durability durability = platform::Durability::Durable, QString* md5 = nullptr);

// Where elements of a document loaded piece by piece stand in its file as
// markup that the compact writer would write out again byte for byte (see
// writesBackAsIs), so that a writer of the document as it was loaded can
// copy those bytes rather than walk the elements. Good only while nothing
// below those elements changes: a change forgets the element around it.
// A writer copies from the file only while it is the one loaded, of the
// same size and time.
struct SourceMarkup {
    QString file;
    // The file as loaded: which one, its size and its modification time.
    quint64 fileId = 0;
    qint64 fileSize = -1;
    qint64 fileTime = 0;   // nanoseconds
    struct Extent {
        qint64 offset;
        qint64 size;   // -1: an element of the frame, written from the DOM, whose children may be listed
    };

    // Records an element (in any order; sorted once all are in).
    void add(pugi::xml_node element, qint64 offset, qint64 size);
    void sort();
    // The element's extent, or null (after sort()).
    const Extent* find(pugi::xml_node element) const;
    // Records the file open as fd, being loaded; false when it cannot be told.
    bool identify(const QString& fileName, int fd);
    // Forgets the piece at or above node, whose markup no longer holds.
    void forget(pugi::xml_node node);
    size_t pieces() const;
    size_t frames() const;

private:
    struct Listed {
        const void* element;   // pugi::xml_node::internal_object()
        Extent extent;
    };
    const Listed* listed(const void* element) const;
    std::vector<Listed> m_listed;   // by element, once sorted; a piece forgotten has size -2
};

// Whether markup (one element with all it holds, as a load parses it: its
// first text in the element, blank text dropped) writes back compact as
// these very bytes: start tags with one blank before each attribute and
// double quotes, no empty element written as a pair, no comment,
// instruction or CDATA, and only the references the writer itself makes.
bool writesBackAsIs(std::string_view markup);

// A document written while it is made: the maker says when the children
// it has added to the root so far are complete, and once enough of them
// wait they go to the file and leave the tree (drop removes one: the
// binding's removeElement for a bound document), so a document of any size
// holds only its unwritten children. The file holds the bytes saveXmlNode
// would have written of the whole tree, and takes its name only at
// finish(). The root's attributes are written with the first children and
// must not change after. Compact form only; in the indented form, whose
// start tag depends on children still to come, the tree is kept and
// written whole by finish().
class GrowingXmlFile {
public:
    using Drop = std::function<void(pugi::xml_node child)>;
    GrowingXmlFile(pugi::xml_node root, const QString& fileName, const FileForm& form, Drop drop);
    ~GrowingXmlFile();
    GrowingXmlFile(const GrowingXmlFile&) = delete;
    GrowingXmlFile& operator=(const GrowingXmlFile&) = delete;

    // Every child of the root so far is complete.
    void childrenDone();
    // Writes the rest and puts the file in place; false with *error on failure.
    bool finish(QString* error = nullptr);

private:
    static constexpr int kBatch = 256;   // completed children written at once
    void writeChildren();
    struct State;
    pugi::xml_node m_root;
    QString m_fileName;
    FileForm m_form;
    Drop m_drop;
    bool m_streams = false;
    int m_waiting = 0;
    std::unique_ptr<State> m_state;
};

// Atomic write of raw bytes through platform::replaceFileContents.
bool writeFileAtomic(const QString& fileName, const QByteArray& bytes, QString* error = nullptr,
                     platform::Durability durability = platform::Durability::Durable);

// The bytes of a file declared GBK: "<?xml version="1.0" encoding="GBK"?>"
// directly followed by the markup. Characters GBK cannot hold become
// character references, so nothing is lost; when such a character sits in a
// CDATA section, where a reference would change the text, the file is
// written and declared as GB18030 instead.
QByteArray gbkXmlFileBytes(const QString& rootMarkup);
// The same bytes for an element, written from the DOM. *plainGbk tells
// whether GBK held all of it (no references, no GB18030).
QByteArray gbkXmlFileBytes(pugi::xml_node root, bool* plainGbk = nullptr);
// Writes the bytes gbkXmlFileBytes(root) gives to file, replacing it whole;
// plain GBK goes out in pieces as it is made, so a large document is never
// held twice as text. With source, the elements it lists go over as the
// markup it records (the same bytes, not walked).
bool writeGbkXmlFile(pugi::xml_node root, const QString& file, bool* plainGbk, QString* error,
                     platform::Durability durability = platform::Durability::Durable,
                     const SourceMarkup* source = nullptr);

} // namespace xmlbind
