#pragma once
// The navigator's two trees over the project's directories: the full tree
// under "所有内容" and the tree with one branch per chosen subpackage. A
// node carries the DIRECTORY or PACKAGE element it shows; reads never add
// elements to the project.

#include "model/XmlBinding.h"

#include <QMetaType>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

Q_DECLARE_METATYPE(xmlbind::IXMLNode)

namespace content {

inline constexpr int kDirectoryRole = Qt::UserRole + 1;
inline constexpr int kPackageRole = Qt::UserRole + 2;
inline constexpr int kPackageImageIndex = 2;

xmlbind::IXMLNode nodeDirectory(const QTreeWidgetItem* node);
xmlbind::IXMLNode nodePackage(const QTreeWidgetItem* node);

// The directory and subpackage a node stands for (either may come back
// null); false when the node carries neither.
bool GetNodePackageAndDirectory(const QTreeWidgetItem* node, xmlbind::IXMLNode& package,
                                xmlbind::IXMLNode& directory);
// The anonymity rules of a node (the directory's SFAB "1"), over the same
// reading of nodes.
bool IsAnonymousOnlyNode(const QTreeWidgetItem* node);
bool HasAnonymousContent(const QTreeWidgetItem* node);

// Small reads of the project shared by the workbench's routines.
std::vector<xmlbind::IXMLNode> projectDirectories(const xmlbind::IXMLNode& project);
std::vector<xmlbind::IXMLNode> projectPackages(const xmlbind::IXMLNode& project);
std::vector<xmlbind::IXMLNode> directoryContents(const xmlbind::IXMLNode& directory);
QStringList directorySYBDS(const xmlbind::IXMLNode& directory);
// The first directory with that ID; null when there is none.
xmlbind::IXMLNode findDirectory(const xmlbind::IXMLNode& project, const QString& id);
// ZLMC without CR and LF, with "(暗标内容)" for an anonymous part.
QString directoryNodeText(const xmlbind::IXMLNode& directory);

class TDirectoryTrees {
public:
    // gTreeBuildCount: full-tree builds with a chosen subpackage so far;
    // the second one expands nodes with a single child differently.
    int gTreeBuildCount = 0;

    // Two directories with one ID throw std::runtime_error; the tree then
    // holds what was added before.
    void getDirectoriesTreeF(QTreeWidget* tv, const xmlbind::IXMLNode& project);
    void getDirectoriesTreeB(QTreeWidget* tv, const xmlbind::IXMLNode& project);
};

// The directory node with ID fbh: the selected node when it is one, else
// the first in tree order; null when none.
QTreeWidgetItem* selectTreeNode(QTreeWidget* tv, const QString& fbh);
// The first directory node with ID fbh whose top node is rootNode;
// rootNode when there is none.
QTreeWidgetItem* selectTreeNode(QTreeWidget* tv, QTreeWidgetItem* rootNode, const QString& fbh);

// Every node in tree order (pre-order).
QList<QTreeWidgetItem*> treeNodes(QTreeWidget* tv);

} // namespace content
