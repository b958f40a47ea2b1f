/*
 * Climbs from a tree node to its topmost ancestor, or to the child just below it under the
 * full-tree root.
 */
#include "bid/forms/ContentTreeNodes.h"

namespace ClientHelpers {

QTreeWidgetItem* GetTopDirectoryNode(QTreeWidgetItem* node)
{
    if (!node)
        return nullptr;
    QTreeWidgetItem* root = node;
    QTreeWidgetItem* levelOne = nullptr;
    while (root->parent()) {
        levelOne = root;
        root = root->parent();
    }
    // levelOne is null only when node itself is the root.
    if (root->text(0) == QString::fromUtf8(kFullTreeRootText))
        return levelOne ? levelOne : node;
    return root;
}

} // namespace ClientHelpers
