#pragma once
// Read-only walks over bound document nodes. Unlike the typed accessors,
// these never add a missing element or attribute, so a walker (counting,
// packing, checking) leaves the document exactly as it was. A null node
// reads as empty everywhere.

#include <QString>

#include <array>
#include <cstring>
#include <vector>

#include "model/NodeRecords.h"
#include "model/XmlBinding.h"

namespace xmlbind {

// The first child element of that name; nullptr when absent.
inline IXMLNode child(const IXMLNode& node, const char* name)
{
    return node ? node->findChild(QString::fromLatin1(name)) : nullptr;
}

// Text of a leaf child; empty when absent or not a single text.
inline QString childText(const IXMLNode& node, const char* name)
{
    return node ? node->findChildText(QString::fromLatin1(name)).value_or(QString()) : QString();
}

// Value of an attribute; empty when absent.
inline QString attributeText(const IXMLNode& node, const char* name)
{
    return node ? node->findAttribute(QString::fromLatin1(name)).value_or(QString()) : QString();
}

// Child elements of the given name, in document order.
inline std::vector<IXMLNode> children(const IXMLNode& node, const char* name)
{
    std::vector<IXMLNode> out;
    if (!node)
        return out;
    const QString want = QString::fromLatin1(name);
    for (const IXMLNode& c : node->childElements())
        if (c->nodeName() == want)
            out.push_back(c);
    return out;
}

// Items of a list with wrapper: node/<wrapper>/<item>.
inline std::vector<IXMLNode> items(const IXMLNode& node, const char* wrapper, const char* item)
{
    return children(child(node, wrapper), item);
}

// The same read-only walks without node objects. A document keeps every
// node object it hands out for its life, so a walk over many thousands of
// items (the product tables of a large project) reads through views.
class ElementView {
public:
    ElementView() = default;
    explicit ElementView(const IXMLNode& node) : m_e(node ? node->dom() : pugi::xml_node()) {}
    explicit operator bool() const { return !m_e.empty(); }
    ElementView child(const char* name) const { return ElementView(findChildElement(m_e, name)); }
    QString childText(const char* name) const
    {
        return m_e ? findLeafText(m_e, name).value_or(QString()) : QString();
    }
    // The UTF-8 bytes childText(name) decodes ("" where it gives an empty
    // string); valid while the document is unchanged.
    const char* childUtf8(const char* name) const
    {
        const char* text = m_e ? findLeafUtf8(m_e, name) : nullptr;
        return text ? text : "";
    }
    // childUtf8 of several names, the children walked once.
    template <size_t N>
    std::array<const char*, N> childrenUtf8(const char* const (&names)[N]) const
    {
        std::array<const char*, N> out{};
        if (m_e) findLeavesUtf8(m_e, names, N, out.data());
        for (const char*& text : out)
            if (!text) text = "";
        return out;
    }
    // Whether childText(name) reads exactly value (ASCII), without making it.
    bool childTextIs(const char* name, const char* value) const
    {
        const char* text = m_e ? findLeafUtf8(m_e, name) : nullptr;
        return std::strcmp(text ? text : "", value) == 0;
    }
    // All text of the element and its descendants.
    QString text() const { return m_e ? elementText(m_e) : QString(); }
    // Child elements of exactly that name, in document order.
    std::vector<ElementView> children(const char* name) const
    {
        std::vector<ElementView> out;
        if (recordsReadable()) childrenNamed(RecordNode(m_e), name, out);
        else childrenNamed(m_e, name, out);
        return out;
    }
    std::vector<ElementView> items(const char* wrapper, const char* item) const
    {
        return child(wrapper).children(item);
    }

private:
    explicit ElementView(pugi::xml_node e) : m_e(e) {}
    template <class Node>
    static void childrenNamed(Node e, const char* name, std::vector<ElementView>& out)
    {
        for (Node c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && std::strcmp(c.name(), name) == 0)
                out.push_back(ElementView(libraryNode(c)));
    }
    pugi::xml_node m_e;
};

} // namespace xmlbind
