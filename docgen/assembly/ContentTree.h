#pragma once
// The workbench's content tree (tv1) as the merge members read it: one row
// per node in index order (pre-order, the root "所有内容" first), with what
// the tree's rules answer for the node. The workbench takes it once the
// tree is filled; the engine never sees the widgets.

#include "model/XmlBinding.h"

#include <vector>

namespace docgen::assembly {

struct ContentTreeNode {
    int level = 0;                   // the root 0, top chapters 1
    bool hasData = false;            // the node carries a directory or a lot
    // GetNodePackageAndDirectory on the node: true when it resolved; a lot
    // node's directory is the one it hangs under.
    bool resolves = false;
    xmlbind::IXMLNode directory;
    xmlbind::IXMLNode package;
    // The same call on the node's top node (GetTopDirectoryNode).
    bool topResolves = false;
    xmlbind::IXMLNode topDirectory;
    bool anonymousOnly = false;      // IsAnonymousOnlyNode
    bool anonymousContent = false;   // HasAnonymousContent
};

using ContentTree = std::vector<ContentTreeNode>;

} // namespace docgen::assembly
