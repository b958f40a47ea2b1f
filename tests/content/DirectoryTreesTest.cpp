// The navigator's trees on small projects.

#include "ContentFixtures.h"
#include "content/DirectoryTrees.h"

#include <gtest/gtest.h>

using namespace contenttest;
using content::TDirectoryTrees;

namespace {

// Builds the navigator's two trees, one by directory and one by lot, from small XML projects and
// compares them with indented text from dump or with the project's own elements. Each test loads
// its project first and then lets a TDirectoryTrees fill a named widget. That object counts its
// builds, and the count affects which nodes are open, so whether a test reuses it matters. The
// Word content below keeps a top-level directory from being dropped as empty.
const QString kWord = contentXml("C", "6");

} // namespace

TEST(DirectoryTrees, BothTreesOfSmallProjects)
{
    // Both texts are in dump's format, so they check order, depth and open state together. An
    // empty text means a tree without a top-level node.
    struct Case {
        const char* name;
        QString packages;
        QString directories;
        QString full;     // tv1
        QString byLot;    // tv2
    };
    // A lot node is called 内容 when the project has one package, not when one is chosen: the last
    // case chooses one of two and still shows 一标段. Line breaks inside a name vanish, so 技\r\n术
    // reads 技术. In the third case D1 has no content but stays in the full tree because D2 hangs
    // under it, while D3 has neither and goes; the tree by lot keeps D3.
    const Case cases[] = {
        {"no chosen subpackage: the root alone, no lot tree",
         package("B1", "一标段", false),
         directory("D1", "", "商务", "0", {}, kWord),
         "所有内容\n", ""},
        {"one subpackage: its nodes are called 内容",
         package("B1", "一标段", true),
         directory("D1", "", "商务", "1", {"B1"}, kWord) + directory("D2", "", "技\r\n术", "0", {}, kWord, "1"),
         "所有内容 [+]\n  商务 [+]\n    内容\n  技术(暗标内容)\n",
         "内容 [+]\n  商务\n  技术(暗标内容)\n"},
        {"empty top-level directory goes, an empty lower one stays",
         package("B1", "一标段", true) + package("B2", "二标段", true),
         directory("D1", "", "第一章", "0") + directory("D2", "D1", "第一节", "0")
             + directory("D3", "", "空章", "0") + directory("D4", "", "第二章", "0", {}, kWord),
         "所有内容 [+]\n  第一章 [+]\n    第一节\n  第二章\n",
         "一标段 [+]\n  第一章 [+]\n    第一节\n  空章\n  第二章\n"
         "二标段 [+]\n  第一章 [+]\n    第一节\n  空章\n  第二章\n"},
        {"a parent later in the document: under the root",
         package("B1", "一标段", true) + package("B2", "二标段", true),
         directory("D5", "D6", "先出现", "0", {}, kWord) + directory("D6", "", "后出现", "0", {}, kWord),
         "所有内容 [+]\n  先出现\n  后出现\n",
         "一标段 [+]\n  先出现\n  后出现\n二标段 [+]\n  先出现\n  后出现\n"},
        {"per-subpackage directories only for chosen lots",
         package("B1", "一标段", true) + package("B2", "二标段", false),
         directory("D1", "", "技术", "1", {"B1", "B2"}, kWord) + directory("D2", "", "仅二", "1", {"B2"}, kWord),
         "所有内容 [+]\n  技术 [+]\n    一标段\n",
         "一标段 [+]\n  技术\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        suite::test::ScratchDir dir;
        const auto project = loadProject(dir, "<PACKAGES>" + c.packages + "</PACKAGES><DIRECTORIES>" + c.directories
                                                  + "</DIRECTORIES>");
        // Taken before the builds, so that the comparison at the end covers both of them.
        const QString before = project->xml();
        QTreeWidget tv1, tv2;
        tv1.setObjectName("tv1");
        tv2.setObjectName("tv2");
        // A new object per case makes the full tree its first build. On a second build a node with
        // a single leaf child is folded, and 商务 in the second case would read [-].
        TDirectoryTrees trees;
        trees.getDirectoriesTreeF(&tv1, project);
        trees.getDirectoriesTreeB(&tv2, project);
        EXPECT_EQ(dump(tv1), c.full);
        EXPECT_EQ(dump(tv2), c.byLot);
        EXPECT_EQ(project->xml(), before) << "building the trees changed the project";
    }
}

TEST(DirectoryTrees, SingleChildNodesFoldOnlyOnTheSecondBuild)
{
    suite::test::ScratchDir dir;
    const auto project = loadProject(
        dir, "<PACKAGES>" + package("B1", "一标段", true) + package("B2", "二标段", true) + "</PACKAGES><DIRECTORIES>"
                 + directory("D1", "", "第一章", "0") + directory("D2", "D1", "第一节", "0", {}, kWord)
                 + directory("D3", "", "第二章", "0") + directory("D4", "D3", "第一节", "0")
                 + directory("D5", "D4", "一", "0", {}, kWord) + "</DIRECTORIES>");
    QTreeWidget tv;
    tv.setObjectName("tv1");
    TDirectoryTrees trees;
    const QString open = "所有内容 [+]\n  第一章 [+]\n    第一节\n  第二章 [+]\n    第一节 [+]\n      一\n";
    const QString builds[] = {
        open,
        // A node whose one child is a leaf folds; one whose child has children opens.
        "所有内容 [+]\n  第一章 [-]\n    第一节\n  第二章 [+]\n    第一节 [-]\n      一\n",
        open,
    };
    // On the second build 第一章 folds because its one child 第一节 is a leaf; 第二章 stays open because
    // its one child has a child, and that inner node folds. The third build expects everything
    // open again, so folding belongs to that one build.
    for (const QString& expected : builds) {
        // The same widget is filled each time and dump still shows a single root, so a build has
        // to clear what the last one left.
        trees.getDirectoriesTreeF(&tv, project);
        EXPECT_EQ(dump(tv), expected) << "build " << trees.gTreeBuildCount;
    }
    EXPECT_EQ(trees.gTreeBuildCount, 3);
}

TEST(DirectoryTrees, DuplicateIdStopsTheBuildAndLookupsFindNodes)
{
    suite::test::ScratchDir dir;
    const auto project = loadProject(dir, "<PACKAGES>" + package("B1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                                              + directory("D1", "", "甲", "0", {}, kWord)
                                              + directory("D1", "", "乙", "0", {}, kWord) + "</DIRECTORIES>");
    QTreeWidget tv;
    tv.setObjectName("tv1");
    TDirectoryTrees trees;
    EXPECT_THROW(trees.getDirectoriesTreeF(&tv, project), std::runtime_error);
    // The exception must not leave the widget with updates switched off, or it would no longer
    // repaint.
    EXPECT_TRUE(tv.updatesEnabled());
    // The root has a child but reads [-], because the build ended before the root was expanded.
    EXPECT_EQ(dump(tv), QStringLiteral("所有内容 [-]\n  甲\n"));   // what was added before stays shown

    QTreeWidget tv2;
    tv2.setObjectName("tv2");
    // The same project with its duplicate id goes through here: this tree is built without an
    // exception.
    trees.getDirectoriesTreeB(&tv2, project);
    QTreeWidgetItem* lot = tv2.topLevelItem(0);
    // The lookups below use lot->child(0), so a missing lot node has to end the test here.
    ASSERT_NE(lot, nullptr);
    EXPECT_EQ(content::selectTreeNode(&tv2, "D1"), lot->child(0));
    EXPECT_EQ(content::selectTreeNode(&tv2, lot, "D1"), lot->child(0));
    // A miss is reported in two ways: the search below a start node gives the start node back, the
    // search of the whole tree gives null. A caller of the first form can't detect a miss by
    // testing for null.
    EXPECT_EQ(content::selectTreeNode(&tv2, lot, "none"), lot);
    EXPECT_EQ(content::selectTreeNode(&tv2, "none"), nullptr);
}

// A node answers for its element through the item's role data too, and keeps
// it when the data is set again or the node is copied.
TEST(DirectoryTrees, NodesCarryTheirElements)
{
    suite::test::ScratchDir dir;
    const auto project = loadProject(dir, "<PACKAGES>" + package("B1", "一标段", true) + package("B2", "二标段", true)
                                              + "</PACKAGES><DIRECTORIES>"
                                              + directory("D1", "", "商务", "1", {"B1", "B2"}, kWord)
                                              + directory("D2", "", "技术", "1", {"B2"}, kWord) + "</DIRECTORIES>");
    // Both lists are in document order, so index 0 is D1 or B1 and index 1 is D2 or B2.
    const auto directories = content::projectDirectories(project);
    const auto packages = content::projectPackages(project);
    QTreeWidget tv;
    tv.setObjectName("tv1");
    TDirectoryTrees trees;
    trees.getDirectoriesTreeF(&tv, project);
    QTreeWidgetItem* d1 = tv.topLevelItem(0)->child(0);
    ASSERT_NE(d1, nullptr);
    ASSERT_EQ(d1->childCount(), 2);
    QTreeWidgetItem* lot2 = d1->child(1);
    EXPECT_EQ(content::nodeDirectory(d1), directories[0]);
    EXPECT_EQ(content::nodePackage(d1), nullptr);
    EXPECT_EQ(content::nodePackage(lot2), packages[1]);
    EXPECT_EQ(content::nodeDirectory(lot2), nullptr);
    EXPECT_EQ(d1->data(0, content::kDirectoryRole).value<xmlbind::IXMLNode>(), directories[0]);
    EXPECT_EQ(lot2->data(0, content::kPackageRole).value<xmlbind::IXMLNode>(), packages[1]);
    // The image index is stored on the lot node; the directory node has no value under this role
    // at all.
    EXPECT_EQ(lot2->data(0, Qt::UserRole + 3).toInt(), content::kPackageImageIndex);
    EXPECT_FALSE(d1->data(0, Qt::UserRole + 3).isValid());
    xmlbind::IXMLNode package;
    xmlbind::IXMLNode directory;
    // The lot node itself carries no directory, as checked above, so D1 has to come from its
    // parent.
    EXPECT_TRUE(content::GetNodePackageAndDirectory(lot2, package, directory));
    EXPECT_EQ(package, packages[1]);
    EXPECT_EQ(directory, directories[0]);

    d1->setData(0, content::kDirectoryRole, QVariant::fromValue(directories[1]));
    EXPECT_EQ(content::nodeDirectory(d1), directories[1]);
    // Setting one role must leave the other alone: after the package is set, the directory is
    // still the one set just before.
    d1->setData(0, content::kPackageRole, QVariant::fromValue(packages[0]));
    EXPECT_EQ(content::nodePackage(d1), packages[0]);
    EXPECT_EQ(content::nodeDirectory(d1), directories[1]);
    // clone() returns a new item that belongs to the caller and to no tree, hence the unique_ptr.
    // Children are cloned with it, and the last check shows that they bring their packages along.
    std::unique_ptr<QTreeWidgetItem> copy(d1->clone());
    EXPECT_EQ(copy->text(0), d1->text(0));
    EXPECT_EQ(content::nodeDirectory(copy.get()), directories[1]);
    EXPECT_EQ(content::nodePackage(copy.get()), packages[0]);
    ASSERT_EQ(copy->childCount(), 2);
    EXPECT_EQ(content::nodePackage(copy->child(1)), packages[1]);
}
