#pragma once
// The navigator's marks of a leaf directory (filled, not filled, left as it
// is) and the XPath lookups over an XML text that the workbench offers.

#include "model/StoredPath.h"
#include "model/XmlBinding.h"

#include <pugixml.hpp>

#include <QString>

#include <memory>

namespace content::checks {

// Icons of the workbench's tree image list.
inline constexpr int kFilledImage = 3;
inline constexpr int kUnfilledImage = 2;
inline constexpr int kNoImage = -1;

struct TreeMark {
    bool untouched = false;   // a tender PDF taken over: icon and font stay
    int imageIndex = kNoImage;
    bool boldItalic = false;
};

// The mark of a leaf directory shown under lot lotId (null: no lot): filled
// when the directory's completion check (tbhwzxJY) finds nothing missing
// for the lot (every lot without one), so the tree and the content list
// agree; a tender PDF's directory is left as it is.
TreeMark directoryMark(const xmlbind::IXMLNode& directory, const xmlbind::IXMLNode& lot, const QString& workDir);

// Nodes an XPath selects in an XML text. The result keeps its document
// alive; values go in as $variables. A text that is not well-formed throws
// XmlError.
struct XmlSelection {
    std::shared_ptr<pugi::xml_document> document;
    pugi::xpath_node_set nodes;
    // The first node; null when nothing matched.
    pugi::xpath_node first() const { return nodes.empty() ? pugi::xpath_node() : nodes.first(); }
};
XmlSelection XmlSelectNode(const QString& xmlBody, const char* xpath, const xmlbind::XPathVars& vars = {});
XmlSelection XmlSelectNodes(const QString& xmlBody, const char* xpath, const xmlbind::XPathVars& vars = {});

} // namespace content::checks
