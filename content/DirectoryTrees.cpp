/*
 * Builds the two navigator trees from the project XML and finds the directory or subpackage a node
 * shows. Both builders read the packages first, then take the directories in document order, hang
 * each one under the node its FBH names, and give the finished branches to the widget before
 * expanding them. The elements sit in ElementNode items, and nodeDirectory and nodePackage read
 * them back for the anonymity rules and the node searches. In the full tree subpackages are leaves
 * below directories; in the other tree they are the roots. gTreeBuildCount is kept between full
 * builds and affects how nodes expand.
 */
#include "content/DirectoryTrees.h"

#include "model/NodeWalk.h"
#include "bid/forms/ContentTreeNodes.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace content {

using xmlbind::ElementView;
using xmlbind::IXMLNode;
using xmlbind::childText;

namespace {

// Lets the ClientHelpers templates walk these nodes: they take the elements and the fields they
// test from here, so the rules themselves stay independent of the XML binding.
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
    // toInt gives 0 for empty or non-numeric text, so such a package is not chosen; " 1 " is.
    return childText(package, "SFXY").trimmed().toInt() == 1;
}

// A node keeps the element it shows beside it rather than in its role data:
// a tree of thousands of nodes otherwise makes a list of values for each
// and a QVariant for every read of a node's element.
class ElementNode final : public QTreeWidgetItem {
public:
    // The type number marks these items, so of() can use static_cast after comparing it. No other
    // item class put into these trees may use the same number.
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    ElementNode(const QString& text, int role, IXMLNode element)
        : QTreeWidgetItem(QStringList{text}, kType), m_role(role), m_element(std::move(element))
    {
    }

    // Only an item of this type; a plain item reads its role data.
    static const ElementNode* of(const QTreeWidgetItem* node)
    {
        return node->type() == kType ? static_cast<const ElementNode*>(node) : nullptr;
    }
    bool holds(int role) const { return role == m_role; }
    const IXMLNode& element() const { return m_element; }

    QVariant data(int column, int role) const override
    {
        // Keeps the element readable through the ordinary data() call, for code that doesn't know
        // this class.
        if (column == 0 && role == m_role)
            return QVariant::fromValue(m_element);
        // The image index follows from the role and is not stored per node, so a value set for
        // this role on a package node would not be read back.
        if (column == 0 && role == kImageRole && m_role == kPackageRole)
            return kPackageImageIndex;
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override
    {
        // Only the node's own role goes to the field. The test ignores the column here, while
        // data() returns the element for column 0 alone.
        if (column == 0 && role == m_role) {
            m_element = value.value<IXMLNode>();
            emitDataChanged();   // as the item's own setData tells its view
        } else {
            QTreeWidgetItem::setData(column, role, value);
        }
    }
    QTreeWidgetItem* clone() const override
    {
        // Qt's item copy constructor leaves the children out, so they are cloned one by one; the
        // base clone() would also lose the ElementNode type.
        auto* copy = new ElementNode(*this);
        for (int i = 0; i < childCount(); ++i)
            copy->addChild(child(i)->clone());
        return copy;
    }

private:
    // Copies what a node holds of its own, not its place or children.
    ElementNode(const ElementNode& other) : QTreeWidgetItem(other), m_role(other.m_role), m_element(other.m_element) {}

    // Must differ from kDirectoryRole and kPackageRole, which take UserRole + 1 and + 2.
    static constexpr int kImageRole = Qt::UserRole + 3;
    int m_role;
    IXMLNode m_element;
};

QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, int role, const IXMLNode& data)
{
    auto* node = new ElementNode(text, role, data);
    // The parent owns the node from here on and deletes it with itself.
    parent->addChild(node);
    return node;
}

QString packageNodeText(const IXMLNode& package, bool onePackage)
{
    return onePackage ? QStringLiteral("内容") : childText(package, "BMC");
}

QTreeWidgetItem* addPackageNode(QTreeWidgetItem* parent, const IXMLNode& package, const QString& text)
{
    // Without a parent the caller owns the node until it is put into a tree.
    auto* node = new ElementNode(text, kPackageRole, package);
    if (parent)
        parent->addChild(node);
    return node;
}

QStringList viewSYBDS(const ElementView& directory)
{
    QStringList out;
    for (const ElementView& bid : directory.items("SYBDS", "BID"))
        out << bid.text();
    return out;
}

bool viewHasContents(const ElementView& directory)
{
    return !directory.items("CONTENTS", "CONTENT").empty();
}

QString viewNodeText(const ElementView& directory)
{
    QString text = directory.childText("ZLMC");
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    if (directory.childTextIs("SFAB", "1"))
        text += QStringLiteral("(暗标内容)");
    return text;
}

void collect(QTreeWidgetItem* node, QList<QTreeWidgetItem*>& out)
{
    // The node goes in before its children, which gives the pre-order that the searches and the
    // snapshot rely on.
    out << node;
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), out);
}

// Restores the earlier state instead of switching updates on, so a caller that had already
// suspended redrawing keeps it suspended. The destructor also covers early returns and exceptions.
class RedrawSuspended {
public:
    explicit RedrawSuspended(QTreeWidget* tv) : m_tv(tv), m_was(tv->updatesEnabled()) { tv->setUpdatesEnabled(false); }
    ~RedrawSuspended() { m_tv->setUpdatesEnabled(m_was); }
private:
    QTreeWidget* m_tv;
    bool m_was;
};

} // namespace

namespace {

IXMLNode nodeElement(const QTreeWidgetItem* node, int role)
{
    if (!node)
        return nullptr;
    // A package node asked for its directory fails holds() and falls through to data(), which has
    // no value for that role, so a default IXMLNode comes back.
    if (const ElementNode* e = ElementNode::of(node); e && e->holds(role))
        return e->element();
    return node->data(0, role).value<IXMLNode>();
}

} // namespace

IXMLNode nodeDirectory(const QTreeWidgetItem* node)
{
    return nodeElement(node, kDirectoryRole);
}

IXMLNode nodePackage(const QTreeWidgetItem* node)
{
    return nodeElement(node, kPackageRole);
}

bool GetNodePackageAndDirectory(const QTreeWidgetItem* node, IXMLNode& package, IXMLNode& directory)
{
    package = nullptr;
    // Both outputs are cleared first, so a caller that reuses its variables never sees the
    // previous node's elements.
    directory = nullptr;
    return ClientHelpers::GetNodePackageAndDirectory<ProjectNodeTraits>(node, package, directory);
}

bool IsAnonymousOnlyNode(const QTreeWidgetItem* node)
{
    return ClientHelpers::IsAnonymousOnlyNode<ProjectNodeTraits>(node);
}

bool HasAnonymousContent(const QTreeWidgetItem* node)
{
    return ClientHelpers::HasAnonymousContent<ProjectNodeTraits>(node);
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
    return viewSYBDS(ElementView(directory));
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
    return viewNodeText(ElementView(directory));
}

QList<QTreeWidgetItem*> treeNodes(QTreeWidget* tv)
{
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < tv->topLevelItemCount(); ++i)
        collect(tv->topLevelItem(i), out);
    return out;
}

// Both trees are built apart from the view and handed to it whole: a view
// that sees every node arrive one by one costs more than the reads.
void TDirectoryTrees::getDirectoriesTreeF(QTreeWidget* tv, const IXMLNode& project)
{
    tv->clear();
    RedrawSuspended suspended(tv);
    auto* root = new QTreeWidgetItem(QStringList{QString::fromUtf8(ClientHelpers::kFullTreeRootText)});

    const std::vector<IXMLNode> packages = projectPackages(project);
    const bool anyChosen = std::any_of(packages.begin(), packages.end(), isChosen);
    // With no chosen subpackage the tree is the bare root, and the build is not counted.
    if (!anyChosen) {
        tv->addTopLevelItem(root);
        return;
    }
    const bool onePackage = packages.size() == 1;
    // By ID, the first chosen subpackage of that ID and its node's text.
    QHash<QString, std::pair<IXMLNode, QString>> chosen;
    for (const IXMLNode& p : packages) {
        const QString id = childText(p, "ID");
        // A later chosen package with the same ID is ignored; an unchosen one before it does not
        // block it.
        if (isChosen(p) && !chosen.contains(id))
            chosen.insert(id, {p, packageNodeText(p, onePackage)});
    }

    const std::vector<IXMLNode> directories = projectDirectories(project);
    QHash<QString, QTreeWidgetItem*> byId;
    QHash<QString, bool> hasContents;   // by ID, the first directory of that ID
    std::vector<QString> ids;
    ids.reserve(directories.size());
    byId.reserve(qsizetype(directories.size()));
    for (const IXMLNode& dir : directories) {
        const ElementView v(dir);
        ids.push_back(v.childText("ID"));
        // Filled for all directories before any is skipped, because the pruning below looks
        // contents up by ID.
        if (!hasContents.contains(ids.back()))
            hasContents.insert(ids.back(), viewHasContents(v));
    }
    try {
        for (size_t i = 0; i < directories.size(); ++i) {
            const ElementView v(directories[i]);
            const QStringList sybds = viewSYBDS(v);
            const bool perPackage = v.childTextIs("MBTG", "1");
            // Leaves out a per-package directory whose listed packages are all unchosen. With
            // SYBDS 2 and 3 and only 1 chosen it is skipped; with an empty SYBDS it stays.
            if (!sybds.isEmpty() && perPackage
                && std::none_of(sybds.begin(), sybds.end(), [&](const QString& e) { return chosen.contains(e); }))
                continue;
            const QString& id = ids[i];
            const QString fbh = v.childText("FBH");
            // Only directories already added can be parents. If 5 was skipped or comes later in
            // the document, a directory with FBH 5 lands directly under the root.
            QTreeWidgetItem* parent = fbh.isEmpty() ? root : byId.value(fbh, root);
            // Checked before the node is made, so nothing is left half added. Skipped directories
            // are not in byId and don't count as duplicates.
            if (byId.contains(id))
                throw std::runtime_error("Duplicates not allowed");
            QTreeWidgetItem* node = addNode(parent, viewNodeText(v), kDirectoryRole, directories[i]);
            byId.insert(id, node);
            if (!perPackage || !viewHasContents(v))
                continue;
            // Package nodes follow the order of SYBDS, not that of PACKAGES, and unchosen entries
            // are passed over.
            for (const QString& entry : sybds)
                if (const auto it = chosen.constFind(entry); it != chosen.cend())
                    addPackageNode(node, it->first, it->second);
        }
    } catch (...) {
        // The root has no owner yet; handing it over keeps it from leaking and shows the part
        // already built.
        tv->addTopLevelItem(root);
        throw;
    }

    // A top-level directory with nothing below it and no contents goes.
    for (int i = root->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* n = root->child(i);
        if (n->childCount() == 0 && !hasContents.value(childText(nodeDirectory(n), "ID"), false))
            delete n;
    }
    // Has to come before the expanding: setExpanded has no effect on an item that is in no tree
    // widget.
    tv->addTopLevelItem(root);
    QList<QTreeWidgetItem*> nodes;
    collect(root, nodes);
    for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
        QTreeWidgetItem* n = nodes[i];
        if (n->parent() == root && n->childCount() == 0)
            continue;
        // The count is still 1 during the second counted build. There a directory with a single
        // package leaf stays closed (0 > 0 is false), while one whose only child has 3 children
        // opens.
        if (gTreeBuildCount == 1) {
            if (n->childCount() == 1)
                n->setExpanded(n->child(0)->childCount() > 0);
            else
                n->setExpanded(true);
        } else if (n->childCount() > 0 && !n->isExpanded()) {
            n->setExpanded(true);
        }
    }
    // Reached only by a complete build; the bare-root return and a thrown duplicate leave the
    // count as it was.
    ++gTreeBuildCount;
}

void TDirectoryTrees::getDirectoriesTreeB(QTreeWidget* tv, const IXMLNode& project)
{
    tv->clear();
    RedrawSuspended suspended(tv);
    const std::vector<IXMLNode> packages = projectPackages(project);
    const bool onePackage = packages.size() == 1;
    QList<QTreeWidgetItem*> roots;
    QStringList rootIds;
    for (const IXMLNode& p : packages) {
        if (!isChosen(p))
            continue;
        // roots and rootIds grow together, so index r means the same package in both. The nodes
        // belong to no tree until addTopLevelItems.
        roots << addPackageNode(nullptr, p, packageNodeText(p, onePackage));
        rootIds << childText(p, "ID");
    }
    // What every branch reads of a directory, read once.
    struct Entry {
        QStringList sybds;
        QString id, fbh, text;
    };
    const std::vector<IXMLNode> directories = projectDirectories(project);
    std::vector<Entry> entries;
    // Without roots the entries stay empty, which is fine because the loop that indexes them then
    // doesn't run.
    if (!roots.isEmpty()) {
        entries.reserve(directories.size());
        for (const IXMLNode& dir : directories) {
            const ElementView v(dir);
            entries.push_back({viewSYBDS(v), v.childText("ID"), v.childText("FBH"), viewNodeText(v)});
        }
    }
    for (qsizetype r = 0; r < roots.size(); ++r) {
        // Nodes are added in document order under one root, so the first
        // node of an ID added is the first in tree order.
        QHash<QString, QTreeWidgetItem*> byId;
        byId.reserve(qsizetype(directories.size()));
        for (size_t i = 0; i < directories.size(); ++i) {
            const Entry& e = entries[i];
            // An empty SYBDS puts the directory in every branch. With 1 and 3 listed it appears
            // under those two roots and not under 2.
            if (!e.sybds.isEmpty() && !e.sybds.contains(rootIds[r]))
                continue;
            // A parent that is absent from this branch, or not added yet, is replaced by the
            // branch's root.
            QTreeWidgetItem* parent = byId.value(e.fbh, roots[r]);
            QTreeWidgetItem* node = addNode(parent, e.text, kDirectoryRole, directories[i]);
            // Repeated IDs are allowed here, unlike in the full tree: each gets a node, but later
            // children go to the first.
            if (!byId.contains(e.id))
                byId.insert(e.id, node);
        }
    }
    tv->addTopLevelItems(roots);
    for (QTreeWidgetItem* n : treeNodes(tv))
        if (n->childCount() > 0)
            n->setExpanded(true);
}

QTreeWidgetItem* selectTreeNode(QTreeWidget* tv, const QString& fbh)
{
    auto matches = [&](QTreeWidgetItem* n) {
        const IXMLNode dir = nodeDirectory(n);
        // Package nodes and the plain root have no directory and never match.
        return dir && childText(dir, "ID") == fbh;
    };
    // One directory can have a node in several branches, so the current node wins over an earlier
    // one with the same ID. The function only finds the node; it doesn't change the selection.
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
        // The top-node test picks the right branch when the same directory appears under several
        // subpackages.
        if (dir && childText(dir, "ID") == fbh && ClientHelpers::GetTopDirectoryNode(n) == rootNode)
            return n;
    }
    return rootNode;
}

} // namespace content
