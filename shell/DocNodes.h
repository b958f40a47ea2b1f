#pragma once
// Small read helpers over bound document nodes for the walkers of the open
// and save roads: they read without adding elements to the bid, so a walk
// over the project leaves it as it was.

#include <QString>
#include <vector>

#include "model/XmlBinding.h"

namespace opensave::doc {

using xmlbind::IXMLNode;

// Text of a leaf child; empty when absent or not a single text.
inline QString text(const IXMLNode& node, const char* name)
{
    if (!node)
        return {};
    return node->findChildText(QString::fromLatin1(name)).value_or(QString());
}

inline QString attr(const IXMLNode& node, const char* name)
{
    if (!node)
        return {};
    return node->findAttribute(QString::fromLatin1(name)).value_or(QString());
}

inline IXMLNode child(const IXMLNode& node, const char* name)
{
    return node ? node->findChild(QString::fromLatin1(name)) : nullptr;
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

// Integer value of a text, nullopt-like: ok false when it is not one.
inline int toInt(const QString& s, bool* ok)
{
    return s.trimmed().toInt(ok);
}

} // namespace opensave::doc
