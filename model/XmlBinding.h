#pragma once
// Typed XML binding core: one generic node over a pugixml DOM element, the
// list objects over repeated children, and the document that owns them.
// Generated element classes (see README-binding.md) are thin views over
// TXMLNode; every failure is an XmlError carrying the message callers show.

#include "common/FailureDetail.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace xmlbind {

class XmlDocument;
struct SourceMarkup;
class TXMLNode;
using IXMLNode = std::shared_ptr<TXMLNode>;
using DocumentPtr = std::shared_ptr<XmlDocument>;

enum class ErrorKind {
    Load,                  // missing file, bad encoding, not well-formed
    InterfaceNotSupported, // root element of another name / wrong class
    NotSingleText,         // text item whose element holds more than one text
    Conversion,            // value cannot become the item's type
    Overflow,              // integer outside 32 bits
    ListIndex,             // index outside a list
    NodeNotFound,          // non-creating look-up that must succeed
    Detached,              // node removed from its document
    XPath,                 // malformed query (a programming error)
};

class XmlError : public std::runtime_error, public faults::FailureDetail {
public:
    XmlError(ErrorKind kind, const QString& message);
    ErrorKind kind() const { return m_kind; }
    QString message() const { return m_message; }
    // Where a value did not convert, in the user's words ("元素 费用项 的
    // 费用类别 “abc” 不是整数"); empty when the error knows no place. The
    // message stays the binding's own.
    QString failureDetail() const override { return m_detail; }
    // The same error with its place told first ("单位工程“建筑工程”中").
    XmlError within(const QString& place) const;

    static XmlError interfaceNotSupported();
    static XmlError notSingleText(const QString& elementName);
    static XmlError conversion(const char* from, const char* to);
    // A conversion of the item (attribute or child) of an element: its text
    // as met, none when the item is absent; to as conversion names it.
    static XmlError conversionAt(const char* from, const char* to, const QString& element, const QString& item,
                                 const std::optional<QString>& text);
    static XmlError overflow(const char* from, const char* to);
    static XmlError listIndex(int index);
    static XmlError nodeNotFound(const QString& name);

private:
    ErrorKind m_kind;
    QString m_message;
    QString m_detail;
};

// What an empty or absent numeric item reads as.
enum class EmptyValue { Fails, ReadsZero };
// Where an item's value is stored.
enum class ItemForm { TextChild, Attribute };

// Named string values for XPath queries; values never become query text.
using XPathVars = std::vector<std::pair<QString, QString>>;

// Look-ups on the DOM itself, shared by the node objects and by walks that
// make none. The first child element of that name (a prefixed name matches
// by its local part); the text of such a child when it holds a single text
// (empty when it holds nothing), nullopt when absent or holding more.
pugi::xml_node findChildElement(pugi::xml_node parent, const char* name);
std::optional<QString> findLeafText(pugi::xml_node parent, const char* name);
// The same text as stored (UTF-8), or nullptr where findLeafText has none.
const char* findLeafUtf8(pugi::xml_node parent, const char* name);
// findLeafUtf8 of several names in one walk of the children:
// out[i] = findLeafUtf8(parent, names[i]) for i < count.
void findLeavesUtf8(pugi::xml_node parent, const char* const* names, size_t count, const char** out);
// All text of the element and its descendants.
QString elementText(pugi::xml_node element);

struct NodeInit {
    XmlDocument* doc = nullptr;
    pugi::xml_node node;
};

using NodeFactory = TXMLNode* (*)(const NodeInit&);
template <class T>
TXMLNode* makeNode(const NodeInit& init) { return new T(init); }

// Items of a holder element that carry one tag, in document order. Shared by
// the list with wrapper (TXMLNodeCollection) and without (TXMLChildList).
class ItemRange {
public:
    ItemRange(XmlDocument* doc, std::string itemTag) : m_doc(doc), m_tag(std::move(itemTag)) {}
    int count(pugi::xml_node holder) const;
    pugi::xml_node at(pugi::xml_node holder, int index) const;       // throws ListIndex
    int indexOf(pugi::xml_node holder, pugi::xml_node item) const;   // -1 when not an item
    pugi::xml_node append(pugi::xml_node holder) const;
    pugi::xml_node insert(pugi::xml_node holder, int index) const;   // position among all child nodes; -1 appends
    void removeAt(pugi::xml_node holder, int index) const;           // throws ListIndex
    void clear(pugi::xml_node holder) const;
    const std::string& tag() const { return m_tag; }
private:
    bool valid(pugi::xml_node holder) const;
    void refresh(pugi::xml_node holder) const;
    void restamp(pugi::xml_node holder) const;
    XmlDocument* m_doc;
    std::string m_tag;
    mutable std::vector<pugi::xml_node> m_items;
    mutable pugi::xml_node m_cachedHolder;
    mutable std::uint64_t m_epoch = ~std::uint64_t(0);
    mutable std::uint64_t m_stamp = ~std::uint64_t(0);
};

// One object per DOM element; plain for unregistered names, a generated
// class otherwise. Handles are shared_ptrs that keep the whole document
// alive, so a node can never outlive its tree.
class TXMLNode {
public:
    explicit TXMLNode(const NodeInit& init);
    virtual ~TXMLNode();
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;

    // Generic operations of the document layer.
    QString nodeName() const;
    QString localName() const;
    QString text() const;                  // all text of the element and its descendants
    // Replaces the element's own text by value, as one text node in front of
    // its child elements, which stay; "" leaves no text.
    void setText(const QString& value);
    QString xml() const;                   // markup of the element and its subtree, no declaration
    IXMLNode parentNode() const;           // nullptr for the root element
    DocumentPtr ownerDocument() const;
    bool isDetached() const { return !m_node; }

    int childNodeCount() const;            // all child nodes (elements, texts, comments)
    std::vector<IXMLNode> childElements() const;
    IXMLNode childNode(const QString& name);          // first child of that name; created at the end when absent
    IXMLNode findChild(const QString& name) const;    // same look-up, never creates; nullptr when absent
    IXMLNode childNodeOrFail(const QString& name) const; // never creates; NodeNotFound when absent
    IXMLNode addChild(const QString& name);           // appended after all children
    void removeChild(const IXMLNode& child);

    int attributeCount() const;
    QString attributeName(int index) const;
    QString attribute(const QString& name);           // created empty when absent
    std::optional<QString> findAttribute(const QString& name) const; // never creates
    void setAttribute(const QString& name, const QString& value);
    void removeAttribute(const QString& name);

    // Text of the first child of that name when it is present and holds a
    // single text; never creates. For walkers that must leave the tree as it is.
    std::optional<QString> findChildText(const QString& name) const;

    // XPath over this element; tender values only as $variables.
    std::vector<IXMLNode> selectNodes(const char* xpath, const XPathVars& vars = {}) const;
    IXMLNode selectNode(const char* xpath, const XPathVars& vars = {}) const;

    pugi::xml_node dom() const { return m_node; }

    // Typed item access used by generated classes (and by hand where a reader
    // needs an item in an unusual way).
    QString getString(ItemForm form, const char* name);
    void setString(ItemForm form, const char* name, const QString& value);
    int getInt(ItemForm form, const char* name, EmptyValue empty);
    void setInt(ItemForm form, const char* name, int value);
    double getDouble(ItemForm form, const char* name, EmptyValue empty);
    void setDouble(ItemForm form, const char* name, double value);
    bool getBool(ItemForm form, const char* name);
    void setBool(ItemForm form, const char* name, bool value);

    // The element item `name` as its registered class.
    template <class T>
    std::shared_ptr<T> element(const char* name) {
        return castOrFail<T>(childNode(QString::fromUtf8(name)));
    }

    template <class T>
    static std::shared_ptr<T> castOrFail(const IXMLNode& node) {
        auto typed = std::dynamic_pointer_cast<T>(node);
        if (!typed) throw XmlError::interfaceNotSupported();
        return typed;
    }

protected:
    friend class XmlDocument;
    friend class TXMLChildList;
    friend class TXMLNodeCollection;
    friend class TXMLStringChildList;

    // Class of a child element of that name; nullptr gives the plain class.
    virtual NodeFactory childFactory(std::string_view name) const;

    // A handle to a member object of this node sharing the document's lifetime.
    template <class T>
    std::shared_ptr<T> share(T* member) const { return std::shared_ptr<T>(docHandle(), member); }
    std::shared_ptr<XmlDocument> docHandle() const;
    IXMLNode wrap(pugi::xml_node element) const;
    pugi::xml_node live() const;           // throws Detached
    pugi::xml_node textHolder(const char* name);    // the child of a text item, created when absent

    XmlDocument* m_doc;
    pugi::xml_node m_node;
};

// List with wrapper: the element's children with the item tag are the items.
class TXMLNodeCollection : public TXMLNode {
public:
    TXMLNodeCollection(const NodeInit& init, const char* itemTag);
    int Count() const;
    IXMLNode Nodes(int index) const;       // the item as a plain node handle
    void Clear();
    void Delete(int index);
    int Remove(const IXMLNode& item);      // index the item had, -1 when it is no item
    QString itemTag() const { return QString::fromUtf8(m_items.tag().c_str()); }
protected:
    IXMLNode addItem();
    IXMLNode insertItem(int index);
    ItemRange m_items;
};

// List without wrapper: a view over the owner element's children of one tag.
class TXMLChildList {
public:
    TXMLChildList(TXMLNode* owner, const char* itemTag);
    virtual ~TXMLChildList() = default;
    int Count() const;
    IXMLNode Nodes(int index) const;
    void Clear();
    void Delete(int index);
    int Remove(const IXMLNode& item);
    QString itemTag() const { return QString::fromUtf8(m_items.tag().c_str()); }
    TXMLNode* owner() const { return m_owner; }
protected:
    IXMLNode addItem();
    IXMLNode insertItem(int index);
    TXMLNode* m_owner;
    ItemRange m_items;
};

// Lists of text values. An empty item reads as "". Append adds a value as
// Add does but makes no binding object for it: for long lists filled in one
// go, whose items are read back by Item.
class TXMLStringCollection : public TXMLNodeCollection {
public:
    using TXMLNodeCollection::TXMLNodeCollection;
    IXMLNode Add(const QString& value);
    void Append(const QString& value);
    IXMLNode Insert(int index, const QString& value);
    QString Item(int index) const;
};

class TXMLStringChildList : public TXMLChildList {
public:
    using TXMLChildList::TXMLChildList;
    IXMLNode Add(const QString& value);
    void Append(const QString& value);
    IXMLNode Insert(int index, const QString& value);
    QString Item(int index) const;
};

// A parsed document and the binding objects of its elements.
class XmlDocument : public std::enable_shared_from_this<XmlDocument> {
public:
    XmlDocument();
    ~XmlDocument();

    // Throws XmlError(Load) with the parser's reason, the line and its text.
    static DocumentPtr loadFile(const QString& fileName);
    // Bytes as they would stand in a file (BOM or declaration gives the encoding).
    static DocumentPtr loadBytes(QByteArray bytes);
    // Text already decoded; a declaration in it only labels it.
    static DocumentPtr loadText(const QString& text);
    // Empty document with the declaration version "1.0".
    static DocumentPtr create();
    // A large file read in its frame only: every element named pieceTag
    // stays on disk and stands in the DOM as an empty element of that name
    // until loadPiece reads it, so memory grows with the largest piece, not
    // the file. The same load errors as loadFile; nullptr where the frame
    // is not plain UTF-8 or holds text, CDATA or a document type outside
    // the pieces (loadFile then reads such a file whole).
    static DocumentPtr loadFramed(const QString& fileName, const char* pieceTag);
    // A large file read piece by piece (each element two levels below the
    // root, and the root's leaf items), every piece copied into the DOM
    // with its names shared and its texts held by the DOM: the file's text
    // is never held whole and the document keeps no buffer of it. The same
    // document as loadFile; nullptr where the file does not load (loadFile
    // tells why), is not plain UTF-8, or its frame holds text, CDATA or a
    // document type. With markup, the pieces whose markup the compact
    // writer writes back as it stands are listed there, with the frame.
    static DocumentPtr loadCompact(const QString& fileName, SourceMarkup* markup = nullptr);
    // Whether element stands for a piece still on disk.
    bool isPiece(pugi::xml_node element) const;
    // The piece as a document of its own, its root the element with all it
    // holds; throws XmlError(Load) when the file changed under it.
    DocumentPtr loadPiece(pugi::xml_node element) const;

    // The root element as class T when its name is rootName; creates the
    // root when there is none and createRoot is set. Otherwise throws
    // "Interface not supported".
    template <class T>
    std::shared_ptr<T> bindRoot(const char* rootName, bool createRoot) {
        return TXMLNode::castOrFail<T>(bindRootAs(rootName, createRoot, &makeNode<T>));
    }
    IXMLNode documentElement();

    QString fileName() const { return m_fileName; }
    bool modified() const { return m_modified; }
    QString xml() const;                   // whole document, declaration included

    pugi::xml_document& dom() { return m_dom; }
    // The binding object of any element of this document.
    IXMLNode nodeFor(pugi::xml_node element);

    // Call after changing the DOM directly (not through the binding) so
    // that cached item lists are rebuilt.
    void touch() { ++m_epoch; ++m_counter; m_modified = true; }
    // A value changed; no element was added or removed.
    void markModified() { m_modified = true; }
    // Children of parent were added or removed; returns its new stamp.
    std::uint64_t childrenChanged(pugi::xml_node parent);
    std::uint64_t stampOf(pugi::xml_node parent) const;
    std::uint64_t epoch() const { return m_epoch; }

    // Removes an element and its subtree; objects of removed elements stay
    // valid handles but report Detached on use.
    void removeElement(pugi::xml_node element);

private:
    friend class TXMLNode;
    IXMLNode bindRootAs(const char* rootName, bool createRoot, NodeFactory factory);
    TXMLNode* objectFor(pugi::xml_node element, NodeFactory factory);
    void forgetSubtree(pugi::xml_node element);

    QByteArray m_source;   // the text a DOM loaded from bytes was built in
    pugi::xml_document m_dom;
    QString m_fileName;
    bool m_modified = false;
    std::uint64_t m_epoch = 0;
    std::uint64_t m_counter = 0;
    std::unordered_map<pugi::xml_node_struct*, std::uint64_t> m_stamps;
    NodeFactory m_rootFactory = nullptr;
    std::unordered_map<pugi::xml_node_struct*, std::unique_ptr<TXMLNode>> m_objects;
    std::vector<std::unique_ptr<TXMLNode>> m_detached;
    struct Extent { qint64 offset; qint64 size; };
    std::unordered_map<pugi::xml_node_struct*, Extent> m_pieces;
    mutable std::unique_ptr<QFile> m_pieceFile;   // open while pieces are read
};

} // namespace xmlbind
