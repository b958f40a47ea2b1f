#pragma once
// The directory category test: does directory AID belong to the file
// category AWJLB? The walk climbs from the directory through its parents
// (FBH) to its top directory and compares that one's WJLB. At every level
// the first directory with the ID in document order decides; a parent
// chain that comes back on itself answers false. bz is only ever set to
// true; the caller clears it before the call.

#include "model/BIDDATA.h"

#include <QString>

#include <pugixml.hpp>

#include <vector>

namespace docgen::pdf {

// Raw DIRECTORY nodes of the project XML, in document order.
void isWJLBChildNodes(const std::vector<pugi::xml_node>& dirList, const QString& AID, const QString& pFBH,
                      const QString& AWJLB, bool& bz);
// The bound project document.
void isWJLBChildNodes(const model::BIDDATA::IXMLPROJECT& AXmlPro, const QString& AID, const QString& pFBH,
                      const QString& AWJLB, bool& bz);

} // namespace docgen::pdf
