#pragma once
// Read-only walks over bound document nodes. Unlike the typed accessors,
// these never add a missing element or attribute, so a walker (counting,
// packing, checking) leaves the document exactly as it was. A null node
// reads as empty everywhere.

#include <QString>

#include <vector>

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

} // namespace xmlbind
