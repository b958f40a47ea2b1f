#pragma once
// XPath over pugixml trees for the readers that walk document text with a
// separate reader. Values from tenders and users go in only as $variables of
// the query, never into the query text.

#include "model/XmlBinding.h"

#include <pugixml.hpp>

namespace xmlbind {

// Nodes (elements and attributes) the query selects from context, in
// document order. A malformed query throws XmlError(XPath).
pugi::xpath_node_set selectXPath(pugi::xml_node context, const char* xpath, const XPathVars& vars = {});
// First element the query selects, or a null node.
pugi::xml_node selectElement(pugi::xml_node context, const char* xpath, const XPathVars& vars = {});
// The query's value as a string (string(), count(), a node's text...).
QString evaluateXPathString(pugi::xml_node context, const char* xpath, const XPathVars& vars = {});

} // namespace xmlbind
