#pragma once
// Small helpers of the lots tests: a project document from text.

#include "model/XmlBinding.h"

#include <QString>

namespace lotstest {

inline xmlbind::IXMLNode projectFrom(const QString& xml)
{
    auto doc = xmlbind::XmlDocument::loadText(xml);
    return doc->documentElement();
}

// The text of a leaf child, without creating it.
inline QString leaf(const xmlbind::IXMLNode& node, const char* name)
{
    return node->findChildText(QString::fromLatin1(name)).value_or(QStringLiteral("<absent>"));
}

} // namespace lotstest
