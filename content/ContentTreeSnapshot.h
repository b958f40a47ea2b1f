#pragma once
// The content tree tv1 as the merge members read it: filled first when it
// holds fewer nodes than the member allows, then every node in index order
// with its directory and lot, its top node's directory and the two
// anonymity rules.

#include "content/DirectoryTrees.h"
#include "docgen/assembly/ContentTree.h"

namespace content {

docgen::assembly::ContentTree snapshotContentTree(QTreeWidget* tv1, TDirectoryTrees& trees,
                                                  const xmlbind::IXMLNode& project, int fillBelow);

} // namespace content
