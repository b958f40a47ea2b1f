/*
 * Refills the tree through getDirectoriesTreeF when it is too small, then turns each node, parents
 * before children, into one record of the result.
 */
#include "content/ContentTreeSnapshot.h"

#include "bid/forms/ContentTreeNodes.h"

namespace content {

docgen::assembly::ContentTree snapshotContentTree(QTreeWidget* tv1, TDirectoryTrees& trees,
                                                  const xmlbind::IXMLNode& project, int fillBelow)
{
    // A bare root counts as 1 node, so fillBelow 2 rebuilds such a tree, while 0 keeps even an
    // empty one.
    if (treeNodes(tv1).size() < fillBelow)
        trees.getDirectoriesTreeF(tv1, project);
    docgen::assembly::ContentTree out;
    for (QTreeWidgetItem* node : treeNodes(tv1)) {
        docgen::assembly::ContentTreeNode n;
        int level = 0;
        // The level is the number of ancestors: 0 for a top-level node, 1 for its children.
        for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
            ++level;
        n.level = level;
        n.hasData = nodeDirectory(node) || nodePackage(node);
        n.resolves = GetNodePackageAndDirectory(node, n.package, n.directory);
        // The top node is defined for nodes below the root only.
        if (level >= 1) {
            xmlbind::IXMLNode topPackage;
            n.topResolves =
                GetNodePackageAndDirectory(ClientHelpers::GetTopDirectoryNode(node), topPackage, n.topDirectory);
        }
        n.anonymousOnly = IsAnonymousOnlyNode(node);
        n.anonymousContent = HasAnonymousContent(node);
        out.push_back(std::move(n));
    }
    return out;
}

} // namespace content
