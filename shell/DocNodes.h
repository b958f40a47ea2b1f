#pragma once
// Small read helpers over bound document nodes for the walkers of the open
// and save roads: they read without adding elements to the bid, so a walk
// over the project leaves it as it was.

#include <QString>
#include <vector>

#include "model/NodeWalk.h"

namespace opensave::doc {

using xmlbind::IXMLNode;

// The walks themselves are the model's; the roads' short names for them.
inline QString text(const IXMLNode& node, const char* name) { return xmlbind::childText(node, name); }
inline QString attr(const IXMLNode& node, const char* name) { return xmlbind::attributeText(node, name); }
using xmlbind::child;
using xmlbind::children;
using xmlbind::items;

// Integer value of a text, nullopt-like: ok false when it is not one.
inline int toInt(const QString& s, bool* ok)
{
    return s.trimmed().toInt(ok);
}

} // namespace opensave::doc
