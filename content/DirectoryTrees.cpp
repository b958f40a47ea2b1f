#include "content/DirectoryTrees.h"

#include "model/NodeWalk.h"
#include "shell/ContentTreeNodes.h"

#include <QHash>

#include <stdexcept>

namespace content {

using xmlbind::IXMLNode;
using xmlbind::childText;

namespace {

struct ProjectNodeTraits {
    using Directory = IXMLNode;
    using Package = IXMLNode;
    static Directory directoryOf(const QTreeWidgetItem* n) { return nodeDirectory(n); }
    static Package packageOf(const QTreeWidgetItem* n) { return nodePackage(n); }
    static QString MBTG(const Directory& d) { return childText(d, "MBTG"); }
    static QString SFAB(const Directory& d) { return childText(d, "SFAB"); }
    static QString ID(const Directory& d) { return childText(d, "ID"); }
};

bool isChosen(const IXMLNode& package)
{
    return childText(package, "SFXY").trimmed().toInt() == 1;
}

QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, int role, const IXMLNode& data)
{
    auto* node = new QTreeWidgetItem(parent, QStringList{text});
    node->setData(0, role, QVariant::fromValue(data));
    return node;
}

QTreeWidgetItem* addPackageNode(QTreeWidgetItem* parent, const IXMLNode& package, bool onePackage)
{
    const QString text = onePackage ? QStringLiteral("内容") : childText(package, "BMC");
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, kPackageRole, QVariant::fromValue(package));
    node->setData(0, Qt::UserRole + 3, kPackageImageIndex);
    if (parent)
        parent->addChild(node);
    return node;
}

// Whether the full tree shows the directory for the subpackages chosen.
bool includedInFullTree(const IXMLNode& dir, const QStringList& sybds,
                        const std::vector<IXMLNode>& packages)
{
    if (sybds.isEmpty())
        return true;
    if (childText(dir, "MBTG") != QLatin1String("1"))
        return true;
    for (const QString& entry : sybds)
        for (const IXMLNode& p : packages)
            if (childText(p, "ID") == entry && isChosen(p))
                return true;
    return false;
}

void collect(QTreeWidgetItem* node, QList<QTreeWidgetItem*>& out)
{
    out << node;
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), out);
}

class RedrawSuspended {
public:
    explicit RedrawSuspended(QTreeWidget* tv) : m_tv(tv), m_was(tv->updatesEnabled()) { tv->setUpdatesEnabled(false); }
    ~RedrawSuspended() { m_tv->setUpdatesEnabled(m_was); }
private:
    QTreeWidget* m_tv;
    bool m_was;
};

} // namespace

IXMLNode nodeDirectory(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kDirectoryRole).value<IXMLNode>() : nullptr;
}

IXMLNode nodePackage(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kPackageRole).value<IXMLNode>() : nullptr;
}

bool GetNodePackageAndDirectory(const QTreeWidgetItem* node, IXMLNode& package, IXMLNode& directory)
{
    package = nullptr;
    directory = nullptr;
    return ClientHelpers::GetNodePackageAndDirectory<ProjectNodeTraits>(node, package, directory);
}

std::vector<IXMLNode> projectDirectories(const IXMLNode& project)
{
    return xmlbind::items(project, "DIRECTORIES", "DIRECTORY");
}

std::vector<IXMLNode> projectPackages(const IXMLNode& project)
{
    return xmlbind::items(project, "PACKAGES", "PACKAGE");
}

std::vector<IXMLNode> directoryContents(const IXMLNode& directory)
{
    return xmlbind::items(directory, "CONTENTS", "CONTENT");
}

QStringList directorySYBDS(const IXMLNode& directory)
{
    QStringList out;
    for (const IXMLNode& bid : xmlbind::items(directory, "SYBDS", "BID"))
        out << bid->text();
    return out;
}

IXMLNode findDirectory(const IXMLNode& project, const QString& id)
{
    for (const IXMLNode& d : projectDirectories(project))
        if (childText(d, "ID") == id)
            return d;
    return nullptr;
}

QString directoryNodeText(const IXMLNode& directory)
{
    QString text = childText(directory, "ZLMC");
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    if (childText(directory, "SFAB") == QLatin1String("1"))
        text += QStringLiteral("(暗标内容)");
    return text;
}

QList<QTreeWidgetItem*> treeNodes(QTreeWidget* tv)
{
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < tv->topLevelItemCount(); ++i)
        collect(tv->topLevelItem(i), out);
    return out;
}

void TDirectoryTrees::getDirectoriesTreeF(QTreeWidget* tv, const IXMLNode& project)
{
    tv->clear();
    RedrawSuspended suspended(tv);
    auto* root = new QTreeWidgetItem(tv, QStringList{QString::fromUtf8(ClientHelpers::kFullTreeRootText)});

    const std::vector<IXMLNode> packages = projectPackages(project);
    const bool anyChosen = std::any_of(packages.begin(), packages.end(), isChosen);
    if (!anyChosen)
        return;
    const bool onePackage = packages.size() == 1;

    const std::vector<IXMLNode> directories = projectDirectories(project);
    QHash<QString, QTreeWidgetItem*> byId;
    QHash<QString, bool> hasContents;   // by ID, the first directory of that ID
    for (const IXMLNode& dir : directories) {
        const QString id = childText(dir, "ID");
        if (!hasContents.contains(id))
            hasContents.insert(id, !directoryContents(dir).empty());
    }
    for (const IXMLNode& dir : directories) {
        const QStringList sybds = directorySYBDS(dir);
        if (!includedInFullTree(dir, sybds, packages))
            continue;
        const QString id = childText(dir, "ID");
        const QString fbh = childText(dir, "FBH");
        QTreeWidgetItem* parent = fbh.isEmpty() ? root : byId.value(fbh, root);
        if (byId.contains(id))
            throw std::runtime_error("Duplicates not allowed");
        QTreeWidgetItem* node = addNode(parent, directoryNodeText(dir), kDirectoryRole, dir);
        byId.insert(id, node);
        if (childText(dir, "MBTG") != QLatin1String("1") || directoryContents(dir).empty())
            continue;
        for (const QString& entry : sybds) {
            for (const IXMLNode& p : packages) {
                if (isChosen(p) && childText(p, "ID") == entry) {
                    addPackageNode(node, p, onePackage);
                    break;
                }
            }
        }
    }

    const QList<QTreeWidgetItem*> nodes = treeNodes(tv);
    for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
        QTreeWidgetItem* n = nodes[i];
        const bool levelOne = n->parent() == root;
        if (levelOne && n->childCount() == 0) {
            if (!hasContents.value(childText(nodeDirectory(n), "ID"), false))
                delete n;
            continue;
        }
        if (gTreeBuildCount == 1) {
            if (n->childCount() == 1)
                n->setExpanded(n->child(0)->childCount() > 0);
            else
                n->setExpanded(true);
        } else if (n->childCount() > 0 && !n->isExpanded()) {
            n->setExpanded(true);
        }
    }
    ++gTreeBuildCount;
}

void TDirectoryTrees::getDirectoriesTreeB(QTreeWidget* tv, const IXMLNode& project)
{
    tv->clear();
    RedrawSuspended suspended(tv);
    const std::vector<IXMLNode> packages = projectPackages(project);
    const bool onePackage = packages.size() == 1;
    std::vector<std::pair<QTreeWidgetItem*, QString>> roots;
    for (const IXMLNode& p : packages) {
        if (!isChosen(p))
            continue;
        QTreeWidgetItem* node = addPackageNode(nullptr, p, onePackage);
        tv->addTopLevelItem(node);
        roots.emplace_back(node, childText(p, "ID"));
    }
    const std::vector<IXMLNode> directories = projectDirectories(project);
    for (const auto& [packageNode, packageId] : roots) {
        // Nodes are added in document order under one root, so the first
        // node of an ID added is the first in tree order.
        QHash<QString, QTreeWidgetItem*> byId;
        for (const IXMLNode& dir : directories) {
            const QStringList sybds = directorySYBDS(dir);
            if (!sybds.isEmpty() && !sybds.contains(packageId))
                continue;
            const QString fbh = childText(dir, "FBH");
            QTreeWidgetItem* parent = byId.value(fbh, packageNode);
            QTreeWidgetItem* node = addNode(parent, directoryNodeText(dir), kDirectoryRole, dir);
            const QString id = childText(dir, "ID");
            if (!byId.contains(id))
                byId.insert(id, node);
        }
    }
    for (QTreeWidgetItem* n : treeNodes(tv))
        if (n->childCount() > 0)
            n->setExpanded(true);
}

QTreeWidgetItem* selectTreeNode(QTreeWidget* tv, const QString& fbh)
{
    auto matches = [&](QTreeWidgetItem* n) {
        const IXMLNode dir = nodeDirectory(n);
        return dir && childText(dir, "ID") == fbh;
    };
    if (QTreeWidgetItem* current = tv->currentItem(); current && matches(current))
        return current;
    for (QTreeWidgetItem* n : treeNodes(tv))
        if (matches(n))
            return n;
    return nullptr;
}

QTreeWidgetItem* selectTreeNode(QTreeWidget* tv, QTreeWidgetItem* rootNode, const QString& fbh)
{
    for (QTreeWidgetItem* n : treeNodes(tv)) {
        const IXMLNode dir = nodeDirectory(n);
        if (dir && childText(dir, "ID") == fbh && ClientHelpers::GetTopDirectoryNode(n) == rootNode)
            return n;
    }
    return rootNode;
}

} // namespace content
