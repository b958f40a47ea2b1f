// What the frames store and what they only show, as the user meets it:
// Zentrow and Quarvel name their single and unit projects in their frames
// (stored, the tree follows; an empty or repeated name refused, the stored
// one kept); the section's own label for its direct units is neither named
// nor deleted; Zentrow's section page shows its values read-only, a long
// name whole; after 删除节点 the frame shows no page of the deleted node.
#include "CostRoadSupport.h"

#include "cost/shell/ProjectPackage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace costroad;
using suite::test::ScratchDir;

namespace {

QTreeWidgetItem* nodeAtLevel(QTreeWidget* tree, int level)
{
    for (QTreeWidgetItem* n : allNodes(tree))
        if (levelOf(n) == level)
            return n;
    return nullptr;
}

// A single project of the file (the section's own label has id 0).
QTreeWidgetItem* fileSingle(QTreeWidget* tree)
{
    for (QTreeWidgetItem* n : allNodes(tree))
        if (levelOf(n) == 1 && n->text(1) != QLatin1String("0"))
            return n;
    return nullptr;
}

QTreeWidgetItem* sectionLabel(QTreeWidget* tree)
{
    for (QTreeWidgetItem* n : allNodes(tree))
        if (levelOf(n) == 1 && n->text(1) == QLatin1String("0"))
            return n;
    return nullptr;
}

// The label is shown, not named: its box takes no typing, and the tree's
// menu offers no 删除节点 for it.
void expectSectionLabelKept(WorkbenchRun& run)
{
    QTreeWidgetItem* label = sectionLabel(run.tree());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(0), QStringLiteral("标段直属单位工程"));
    run.clickNode(label);
    EXPECT_TRUE(run.main->FrameXmxx->edtXMMC->isReadOnly());
    EXPECT_FALSE(run.chooseFromNodeMenu(label, QStringLiteral("删除节点")));
    run.main->act1_SCJJExecute();
    EXPECT_EQ(label->text(0), QStringLiteral("标段直属单位工程"));
    EXPECT_EQ(run.main->dataModule().conSDB.scalar(QStringLiteral("SELECT count(*) FROM ZT_XMXX WHERE XMID=0")).toInt(), 1);
}

// A name typed in the node's frame: its box takes typing, and the tree
// shows the name.
void renameInFrame(WorkbenchRun& run, QTreeWidgetItem* node, QLineEdit* box, const QString& name)
{
    ASSERT_NE(node, nullptr);
    run.clickNode(node);
    ASSERT_FALSE(box->isReadOnly());
    typeName(box, name);
    EXPECT_EQ(node->text(0), name);
}

} // namespace

TEST(NamesRoad, ZentrowStoresTheNamesItShowsAndTheSectionIsReadOnly)
{
    ScratchDir dir;
    ScriptedPrompts prompts;
    const QString tender = exchangeSampleAs(dir, "1", QStringLiteral("样例.TSZB"),
                                            QStringLiteral("城市道路照明工程（一标段）施工总承包"));
    WorkbenchRun run(cost::zentrowEdition(), {}, prompts.prompts);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main));
    prompts.prompts->queuePath(tender);
    run.clickButton(QStringLiteral("tbtn_new"));
    ASSERT_TRUE(waitUntil([&] { return run.tree()->topLevelItemCount() == 1; })) << prompts.last().toStdString();

    // The section page: every value read-only, the long name shown whole.
    run.clickNode(run.tree()->topLevelItem(0));
    QWidget* form = run.main->FrameBdxx->gcxx_lc_bdxx;
    bool nameSeen = false;
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        if (qobject_cast<QComboBox*>(e->parentWidget()))
            continue;
        EXPECT_TRUE(e->isReadOnly()) << e->text().toStdString();
        if (e->text() == QStringLiteral("城市道路照明工程（一标段）施工总承包")) {
            nameSeen = true;
            EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(e->text())) << e->width();
        }
    }
    EXPECT_TRUE(nameSeen);
    for (QComboBox* c : form->findChildren<QComboBox*>())
        EXPECT_FALSE(c->isEnabled());

    expectSectionLabelKept(run);

    // A single project renamed in its frame: stored, and the tree shows it.
    QTreeWidgetItem* single = fileSingle(run.tree());
    ASSERT_NO_FATAL_FAILURE(renameInFrame(run, single, run.main->FrameXmxx->edtXMMC, QStringLiteral("一号教学楼")));
    EXPECT_EQ(run.main->dataModule().conSDB.scalar(QStringLiteral("SELECT XMMC FROM ZT_XMXX WHERE XMID=?"),
                                                   {single->text(1)}).toString(),
              QStringLiteral("一号教学楼"));

    // A unit project renamed the same way.
    QTreeWidgetItem* unit = single->child(0);
    ASSERT_NO_FATAL_FAILURE(renameInFrame(run, unit, run.main->FrameZyxx->edt_xx_zymc, QStringLiteral("土建一")));
    EXPECT_EQ(run.main->dataModule().conSDB.scalar(QStringLiteral("SELECT ZYMC FROM ZT_ZYXX WHERE ZYID=?"),
                                                   {unit->text(1)}).toString(),
              QStringLiteral("土建一"));

    // 删除节点 on the unit: its page goes with it.
    prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
    ASSERT_TRUE(run.chooseFromNodeMenu(unit, QStringLiteral("删除节点")));
    ASSERT_TRUE(waitUntil([&] { return run.pageShown() == QStringLiteral("ts_blank"); }))
        << run.pageShown().toStdString();
    prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
    run.clickButton(QStringLiteral("tbtn_quit"));
}

// Quarvel names what it makes as Zentrow does; a repeated name is refused
// where it is typed, the stored one back in the box.
TEST(NamesRoad, QuarvelNamesItsProjectsAndRefusesRepeatedNames)
{
    ScratchDir dir;
    ScriptedPrompts prompts;
    const QString file = exchangeSampleAs(dir, "3", QStringLiteral("样例.TSKZJ"));
    WorkbenchRun run(cost::quarvelEdition(), {}, prompts.prompts);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main));
    // Quarvel imports into an open project only: start from a new one.
    ASSERT_TRUE(run.main->projectPackage().NewProject(QStringLiteral("样例"), QStringLiteral("建设方")));
    prompts.prompts->queuePath(file);
    run.clickButton(QStringLiteral("tbtn_new"));
    ASSERT_TRUE(waitUntil([&] { return nodeAtLevel(run.tree(), 2) != nullptr; })) << prompts.last().toStdString();
    expectSectionLabelKept(run);

    QTreeWidgetItem* single = fileSingle(run.tree());
    ASSERT_NO_FATAL_FAILURE(renameInFrame(run, single, run.main->FrameXmxx->edtXMMC, QStringLiteral("一号教学楼")));
    // The other single's name: refused, the box shows the stored name again.
    QTreeWidgetItem* other = nullptr;
    for (QTreeWidgetItem* n : allNodes(run.tree()))
        if (levelOf(n) == 1 && n != single && n->text(1) != QLatin1String("0"))
            other = n;
    ASSERT_NE(other, nullptr);
    typeName(run.main->FrameXmxx->edtXMMC, other->text(0));
    EXPECT_EQ(prompts.last(), QStringLiteral("已有名为[%1]的单项工程，单项工程名称不能重复！").arg(other->text(0)));
    EXPECT_EQ(run.main->FrameXmxx->edtXMMC->text(), QStringLiteral("一号教学楼"));
    EXPECT_EQ(single->text(0), QStringLiteral("一号教学楼"));
    // An empty name: refused the same way.
    typeName(run.main->FrameXmxx->edtXMMC, QStringLiteral("  "));
    EXPECT_EQ(prompts.last(), QStringLiteral("单项工程名称不能为空！"));
    EXPECT_EQ(run.main->FrameXmxx->edtXMMC->text(), QStringLiteral("一号教学楼"));

    // A unit: its sibling's name refused, a new one stored.
    ASSERT_GE(single->childCount(), 2);
    QTreeWidgetItem* unit = single->child(0);
    run.clickNode(unit);
    ASSERT_FALSE(run.main->FrameZyxx->edt_xx_zymc->isReadOnly());
    typeName(run.main->FrameZyxx->edt_xx_zymc, single->child(1)->text(0));
    EXPECT_EQ(prompts.last(),
              QStringLiteral("本单项工程下已有名为[%1]的单位工程，单位工程名称不能重复！").arg(single->child(1)->text(0)));
    EXPECT_EQ(run.main->FrameZyxx->edt_xx_zymc->text(), unit->text(0));
    typeName(run.main->FrameZyxx->edt_xx_zymc, QStringLiteral("教学楼土建"));
    EXPECT_EQ(unit->text(0), QStringLiteral("教学楼土建"));
    EXPECT_EQ(run.main->dataModule().conSDB.scalar(QStringLiteral("SELECT ZYMC FROM ZT_ZYXX WHERE ZYID=?"),
                                                   {unit->text(1)}).toString(),
              QStringLiteral("教学楼土建"));
    prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
    run.clickButton(QStringLiteral("tbtn_quit"));
}
