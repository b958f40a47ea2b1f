#pragma once
// The look-ups of the content navigator's tree nodes (ClientHelpers
// routines that need the trees' widgets).

#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace ClientHelpers {

// The navigator trees are QTreeWidgets named "tv1" (root "所有内容") and
// "tv2"; a node's data is a directory or a package of the project document.
// Traits tell how to get them out of a node:
//   using Directory = …; using Package = …;   (null-testable handles)
//   static Directory directoryOf(const QTreeWidgetItem*);
//   static Package packageOf(const QTreeWidgetItem*);
//   static QString MBTG(const Directory&), SFAB(const Directory&), ID(const Directory&);
inline constexpr const char* kFullTreeRootText = "所有内容";

QTreeWidgetItem* GetTopDirectoryNode(QTreeWidgetItem* node);

template <class Traits>
bool GetNodePackageAndDirectory(const QTreeWidgetItem* node, typename Traits::Package& package,
                                typename Traits::Directory& directory)
{
    if (!node)
        return false;
    const QString tree = node->treeWidget() ? node->treeWidget()->objectName() : QString();
    if (auto dir = Traits::directoryOf(node)) {
        directory = dir;
        if (tree == QLatin1String("tv1")) {
            package = typename Traits::Package();
        } else if (tree == QLatin1String("tv2")) {
            const QString mbtg = Traits::MBTG(dir);
            if (mbtg == QLatin1String("0")) {
                package = typename Traits::Package();
            } else if (mbtg == QLatin1String("1")) {
                const QTreeWidgetItem* top = GetTopDirectoryNode(const_cast<QTreeWidgetItem*>(node));
                auto pkg = top ? Traits::packageOf(top) : typename Traits::Package();
                if (!pkg) {
                    const QTreeWidgetItem* parent = node->parent();
                    const QTreeWidgetItem* from = parent && parent->parent() ? parent->parent() : parent;
                    pkg = from ? Traits::packageOf(from) : typename Traits::Package();
                }
                package = pkg;
            }
        }
        return true;
    }
    if (auto pkg = Traits::packageOf(node)) {
        package = pkg;
        if (tree == QLatin1String("tv1"))
            directory = node->parent() ? Traits::directoryOf(node->parent()) : typename Traits::Directory();
        else if (tree == QLatin1String("tv2"))
            directory = typename Traits::Directory();
        return true;
    }
    return false;
}

template <class Traits>
bool IsAnonymousOnlyNode(const QTreeWidgetItem* node)
{
    typename Traits::Package pkg{};
    typename Traits::Directory dir{};
    if (!node || !GetNodePackageAndDirectory<Traits>(node, pkg, dir) || !dir)
        return false;
    bool r = Traits::SFAB(dir) == QLatin1String("1");
    for (int i = 0; i < node->childCount(); ++i) {
        typename Traits::Package childPkg{};
        typename Traits::Directory childDir{};
        if (!GetNodePackageAndDirectory<Traits>(node->child(i), childPkg, childDir) || !childDir)
            continue;
        if (Traits::SFAB(childDir) == QLatin1String("1")) {
            r = true;
        } else if (!Traits::ID(childDir).isEmpty()) {
            r = false;
            break;
        }
    }
    return r;
}

template <class Traits>
bool HasAnonymousContent(const QTreeWidgetItem* node)
{
    typename Traits::Package pkg{};
    typename Traits::Directory dir{};
    if (!node || !GetNodePackageAndDirectory<Traits>(node, pkg, dir) || !dir)
        return false;
    if (Traits::SFAB(dir) == QLatin1String("1"))
        return true;
    for (int i = 0; i < node->childCount(); ++i) {
        typename Traits::Package childPkg{};
        typename Traits::Directory childDir{};
        if (GetNodePackageAndDirectory<Traits>(node->child(i), childPkg, childDir) && childDir
            && Traits::SFAB(childDir) == QLatin1String("1"))
            return true;
    }
    return false;
}

} // namespace ClientHelpers
