// The look-ups of the content navigator's tree nodes on two small trees.

#include "bid/forms/ContentTreeNodes.h"

#include <gtest/gtest.h>

using namespace ClientHelpers;

namespace {

// A stand-in for the project document's directory and package elements.
struct FakeDir { QString MBTG, SFAB, ID; };
// The tests compare packages by address; FakeTraits has no accessor for this ID.
struct FakePkg { QString ID; };

// Supplies the look-up templates with the element types, the way from a tree node to its elements,
// and the directory fields they read, so the tests need no project document.
struct FakeTraits {
    using Directory = const FakeDir*;
    using Package = const FakePkg*;
    // Reads the pointer that node() stores under the same role. An item without that data yields a
    // null pointer, which is how the 所有内容 root counts as having no directory.
    static Directory directoryOf(const QTreeWidgetItem* n)
    {
        return static_cast<const FakeDir*>(n->data(0, Qt::UserRole + 1).value<void*>());
    }
    static Package packageOf(const QTreeWidgetItem* n)
    {
        return static_cast<const FakePkg*>(n->data(0, Qt::UserRole + 2).value<void*>());
    }
    static QString MBTG(Directory d) { return d->MBTG; }
    static QString SFAB(Directory d) { return d->SFAB; }
    static QString ID(Directory d) { return d->ID; }
};

// Appends a child to the parent and stores both pointers in it, null where the node has no such
// element. The item keeps bare addresses, so the structs must outlive the look-ups.
QTreeWidgetItem* node(QTreeWidgetItem* parent, const QString& text, const FakeDir* d = nullptr,
                      const FakePkg* p = nullptr)
{
    auto* n = new QTreeWidgetItem(parent, {text});
    n->setData(0, Qt::UserRole + 1, QVariant::fromValue(static_cast<void*>(const_cast<FakeDir*>(d))));
    n->setData(0, Qt::UserRole + 2, QVariant::fromValue(static_cast<void*>(const_cast<FakePkg*>(p))));
    return n;
}

} // namespace

TEST(ContentTreeNodes, PackageAndDirectoryOfANode)
{
    // Values are in the order MBTG, SFAB, ID.
    const FakeDir chapter{"1", "0", "D1"}, anon{"1", "1", "D2"}, plain{"0", "0", "D3"},
        once{"0", "0", "D4"}, noId{"1", "0", ""};
    const FakePkg lot{"P1"};

    QTreeWidget tv1;
    // The trees are named because the same directory is answered differently in each: anon gives
    // no package in tv1 but the lot in tv2.
    tv1.setObjectName("tv1");
    auto* all = new QTreeWidgetItem(&tv1, {QStringLiteral("所有内容")});
    QTreeWidgetItem* c1 = node(all, "第一章", &chapter);
    QTreeWidgetItem* c1a = node(c1, "暗标", &anon);
    QTreeWidgetItem* c1b = node(c1, "明标", &plain);
    QTreeWidgetItem* lotUnder = node(c1, "分包1", nullptr, &lot);

    QTreeWidget tv2;
    tv2.setObjectName("tv2");
    QTreeWidgetItem* lotRoot = node(nullptr, "分包1", nullptr, &lot);
    // Created without a parent, this item belongs to nobody until the tree takes it over here.
    tv2.addTopLevelItem(lotRoot);
    QTreeWidgetItem* d1 = node(lotRoot, "第一章", &chapter);
    QTreeWidgetItem* d2 = node(d1, "暗标", &anon);
    QTreeWidgetItem* d3 = node(d1, "一次", &once);

    // In tv1 the climb stops below the 所有内容 root; in tv2 it goes up to the lot itself.
    EXPECT_EQ(GetTopDirectoryNode(c1a), c1);
    EXPECT_EQ(GetTopDirectoryNode(c1), c1);
    EXPECT_EQ(GetTopDirectoryNode(d2), lotRoot);

    const FakePkg* pkg = nullptr;
    const FakeDir* dir = nullptr;
    ASSERT_TRUE(GetNodePackageAndDirectory<FakeTraits>(c1a, pkg, dir));
    EXPECT_EQ(dir, &anon);
    EXPECT_EQ(pkg, nullptr);
    ASSERT_TRUE(GetNodePackageAndDirectory<FakeTraits>(d2, pkg, dir));
    EXPECT_EQ(pkg, &lot) << "MBTG 1 in tv2: the node's subpackage";
    // Set to a wrong value first, so the check proves that the call clears the package rather than
    // leaving it untouched.
    pkg = &lot;
    ASSERT_TRUE(GetNodePackageAndDirectory<FakeTraits>(d3, pkg, dir));
    EXPECT_EQ(pkg, nullptr) << "MBTG 0: answered once, no subpackage";
    ASSERT_TRUE(GetNodePackageAndDirectory<FakeTraits>(lotUnder, pkg, dir));
    EXPECT_EQ(pkg, &lot);
    EXPECT_EQ(dir, &chapter) << "a package in tv1: the directory above it";
    ASSERT_TRUE(GetNodePackageAndDirectory<FakeTraits>(lotRoot, pkg, dir));
    // dir still pointed to chapter from the call before, so null here shows it was reset.
    EXPECT_EQ(dir, nullptr);
    EXPECT_FALSE(GetNodePackageAndDirectory<FakeTraits>(all, pkg, dir));
    EXPECT_FALSE(GetNodePackageAndDirectory<FakeTraits>(nullptr, pkg, dir));

    // Anonymous-only: marked children until the first unmarked one with an id.
    EXPECT_FALSE(IsAnonymousOnlyNode<FakeTraits>(c1));
    EXPECT_TRUE(IsAnonymousOnlyNode<FakeTraits>(c1a));
    EXPECT_FALSE(IsAnonymousOnlyNode<FakeTraits>(nullptr));
    // The unmarked first child has an empty ID and is passed over, so the marked one decides.
    // Under c1 the unmarked child has the ID D3, which makes that answer false.
    QTreeWidgetItem* c2 = node(all, "第二章", &plain);
    node(c2, "无编号", &noId);
    node(c2, "暗标", &anon);
    EXPECT_TRUE(IsAnonymousOnlyNode<FakeTraits>(c2)) << "a child without an id does not count";

    EXPECT_TRUE(HasAnonymousContent<FakeTraits>(c1));
    EXPECT_TRUE(HasAnonymousContent<FakeTraits>(c1a));
    EXPECT_FALSE(HasAnonymousContent<FakeTraits>(c1b));
    // Marked nodes do lie deeper under this root, yet the answer is false: their presence two
    // levels down does not count for it.
    EXPECT_FALSE(HasAnonymousContent<FakeTraits>(all));
}
