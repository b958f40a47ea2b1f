// The bid-data frame on bid databases of the project fixture: the tree with
// its levels, keys, names and order, the pages focusing a node shows, the
// refusals of a database without exactly one section, and the five actions
// following the tree while the buttons always run their handlers.

#include "boq/forms/BidSectionFrames.h"
#include "boq/forms/FrameTbwj.h"
#include "boq/forms/BidUnitFrame.h"
#include "boq/pricedbill/TDM.h"
#include "platform/Prompter.h"
#include "tests/pricedbill/PricedBillFixture.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace suite::test;

namespace {

// Gives each test a scratch folder with a bid database, a frame joined to its data module and
// path, and a scripted prompter that records messages. Nothing is open after SetUp: a test first
// changes the database if it needs to, then calls InitQDXX with the folder, which resolves the
// stored relative path and builds the tree.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
        QDir(dir.path()).mkpath(QStringLiteral("resources/gclqd"));
        file = QStringLiteral("resources\\gclqd\\0123456789ABCDEF0123456789ABCDEF.sdb");   // as stored
        pricedbilltest::makeBidDatabase(database());
        // The frame works through pointers to these members, so a test can assign a new path to
        // file between two opens, and ResetQDXX empties that same string.
        frame.dm = &dm;
        frame.bidBillDbFile = &file;
    }
    // The prompter goes before the members are destroyed, so the frame's destructor must not count
    // on the scripted one, and the raw pointer is no longer valid.
    void TearDown() override { platform::Prompter::setInstance(nullptr); }

    QString database() const { return dir.file(QStringLiteral("resources/gclqd/0123456789ABCDEF0123456789ABCDEF.sdb")); }
    // Works on a short connection of its own beside the frame's, so a change shows in the tree
    // once the frame has loaded it again.
    void change(const QString& sql) { sqlite::Connection(database()).executeScript(sql); }

    // "level|key|name" of every node, depth first, and whether it is expanded.
    QStringList lines() const
    {
        QStringList out;
        // A std::function because the lambda calls itself and needs a name for that.
        const std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            // A "+" after the name marks a node that has children but is collapsed, so the
            // expected lists without it also prove that the tree is expanded. A leaf gets no mark.
            // The three texts go in with one arg call, so a "%1" inside a name would not be
            // replaced.
            out << QStringLiteral("%1|%2|%3%4")
                       .arg(TFrameTBWJ::imageIndex(item))
                       .arg(item->text(1), item->text(0), item->childCount() && !item->isExpanded() ? "+" : "");
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < frame.cxTreeList1->topLevelItemCount(); ++i)
            walk(frame.cxTreeList1->topLevelItem(i));
        return out;
    }
    // False as soon as one action is disabled. It cannot show that all five are, which is why the
    // refusal test looks at each of them.
    bool actionsEnabled() const
    {
        for (QAction* a : {frame.act0_DCBZSJ, frame.act0_DRBZSJ, frame.act0_gfxjc, frame.act0_sjxjy, frame.act0_bbsc})
            if (!a->isEnabled())
                return false;
        return true;
    }
    QTreeWidgetItem* node(const QString& name) const
    {
        // Without MatchRecursive just the top-level items would be searched. With equal names the
        // first match wins, so tests should ask for unique ones; no match gives null.
        const auto found = frame.cxTreeList1->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    // Members are destroyed in reverse order: the frame before the path and data module it points
    // at, and the folder last, when the database in it is no longer in use.
    ScratchDir dir;
    QString file;
    boq::TDM dm;
    TFrameTBWJ frame;
    platform::ScriptedPrompter* prompter = nullptr;
};

} // namespace

TEST_F(FrameTest, TreeOfOneSectionWithItsProjectsInOrder)
{
    ASSERT_TRUE(frame.InitQDXX(dir.path()));
    EXPECT_EQ(lines(), (QStringList{"0|1|城南学校改扩建工程", "1|1|教学楼", "2|1|建筑与装饰工程", "2|2|安装工程",
                                    "1|2|室外工程", "2|3|室外道路工程"}));
    // The key column is hidden but still needed, since focusing a node reads the key from it.
    EXPECT_TRUE(frame.cxTreeList1->isColumnHidden(1));
    EXPECT_EQ(frame.pc_Main->currentWidget(), frame.ts_bdxx);
    EXPECT_EQ(frame.FrameBdxx->cxPageControl1->currentWidget(), frame.FrameBdxx->ts_bd_bdxx);
    EXPECT_TRUE(actionsEnabled());
    EXPECT_TRUE(prompter->messages().isEmpty());

    // Order by XH, also for codes of more than one digit.
    change(QStringLiteral("UPDATE XMXX SET XH = CASE XMID WHEN 1 THEN '10' ELSE '9' END;"
                          "UPDATE ZYXX SET XH = CASE ZYID WHEN 1 THEN '2' ELSE '1' END WHERE XMID = 1"));
    // Resetting also empties the stored path, so it is set again below, this time with forward
    // slashes: both spellings must open.
    frame.ResetQDXX();
    file = QStringLiteral("resources/gclqd/0123456789ABCDEF0123456789ABCDEF.sdb");
    ASSERT_TRUE(frame.InitQDXX(dir.path()));
    // Project 1 now has XH '10' and project 2 has '9'. Compared as text '10' would come first; the
    // expected order puts 9 before 10, so the codes count as numbers. The two units of project 1
    // change places in the same way.
    EXPECT_EQ(lines(), (QStringList{"0|1|城南学校改扩建工程", "1|2|室外工程", "2|3|室外道路工程", "1|1|教学楼",
                                    "2|2|安装工程", "2|1|建筑与装饰工程"}));
}

TEST_F(FrameTest, NotExactlyOneSectionLeavesTheTreeEmpty)
{
    // The two sides of "exactly one": no section, and a second one beside the first.
    for (const char* sql : {"DELETE FROM BDXX", "INSERT INTO BDXX (ID, BDMC) VALUES (2, '二标段')"}) {
        SCOPED_TRACE(sql);
        // Closes the connection of the round before, so the database file can be built anew.
        frame.ResetQDXX();
        pricedbilltest::makeBidDatabase(database());
        change(QString::fromUtf8(sql));
        prompter->clear();
        file = QStringLiteral("resources/gclqd/0123456789ABCDEF0123456789ABCDEF.sdb");
        // True although the tree stays empty: the result tells whether the database could be
        // opened, not whether its contents were accepted.
        EXPECT_TRUE(frame.InitQDXX(dir.path()));
        // The frame's refusal, then the section page's own on showing.
        EXPECT_EQ(prompter->messages(), (QStringList{QStringLiteral("标段信息有误，只能有一个标段信息！"),
                                                     QStringLiteral("读取数据出错，标段信息只能有一条！")}));
        EXPECT_EQ(frame.cxTreeList1->topLevelItemCount(), 0);
        EXPECT_EQ(frame.pc_Main->currentWidget(), frame.ts_bdxx);   // the section page still shows
        EXPECT_EQ(frame.setTreeNODE(frame.cxTreeList1), 1);
        for (QAction* a : {frame.act0_DCBZSJ, frame.act0_DRBZSJ, frame.act0_gfxjc, frame.act0_sjxjy, frame.act0_bbsc})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        // A visible button still runs its handler: the report window shows,
        // without waiting, and says why its tree is empty.
        prompter->clear();
        QTest::mouseClick(frame.btn_bbsc, Qt::LeftButton);
        EXPECT_EQ(frame.reportCalls, 1);
        auto* reports = frame.findChild<QDialog*>(QStringLiteral("frmBaoBiao"));
        ASSERT_NE(reports, nullptr);
        EXPECT_TRUE(reports->isVisible());
        EXPECT_FALSE(reports->isModal());
        EXPECT_EQ(reports->windowTitle(), QStringLiteral("打印设置"));
        EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("标段信息有误，只能有一个标段信息！")});
        reports->close();
        // The same frame serves the next round, which again expects a count of exactly 1.
        frame.reportCalls = 0;
    }
}

TEST_F(FrameTest, FocusShowsThePageOfTheNode)
{
    // Done before the open, so project 2 enters the tree without units. Its level must then come
    // from what it is and not from whether it has children.
    change(QStringLiteral("DELETE FROM ZYXX WHERE XMID = 2"));
    ASSERT_TRUE(frame.InitQDXX(dir.path()));
    QTreeWidgetItem* outside = node(QStringLiteral("室外工程"));
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->childCount(), 0);   // a leaf, still a single project
    EXPECT_EQ(TFrameTBWJ::imageIndex(outside), 1);
    frame.cxTreeList1->setCurrentItem(outside);
    EXPECT_EQ(frame.pc_Main->currentWidget(), frame.ts_dxgc);
    EXPECT_EQ(frame.FrameXmxx->pages.FXMID, 2);
    EXPECT_EQ(frame.FrameXmxx->edtXMMC->text(), QStringLiteral("室外工程"));

    // A unit project: the single project's key first, then its own.
    frame.cxTreeList1->setCurrentItem(node(QStringLiteral("安装工程")));
    EXPECT_EQ(frame.pc_Main->currentWidget(), frame.ts_dwgc);
    EXPECT_EQ(frame.FrameZyxx->pages.FXMID, 1);
    EXPECT_EQ(frame.FrameZyxx->pages.FZYID, 2);
    EXPECT_EQ(frame.FrameZyxx->cxPageZYXX->currentWidget(), frame.FrameZyxx->sheets.front());
    EXPECT_EQ(frame.FrameZyxx->edt_xx_zymc->text(), QStringLiteral("安装工程"));

    // A key that is no number keeps the page.
    QTreeWidgetItem* bad = node(QStringLiteral("建筑与装饰工程"));
    // Read up to the first non-digit, "1a" would pass for unit 1. The key must be refused as a
    // whole, so FZYID stays at 2 from the node focused before.
    bad->setText(1, QStringLiteral("1a"));
    frame.cxTreeList1->setCurrentItem(bad);
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("本节点对应的BDID或者XMID或者ZYID有误！")});
    EXPECT_EQ(frame.FrameZyxx->pages.FZYID, 2);

    frame.cxTreeList1->setCurrentItem(frame.cxTreeList1->topLevelItem(0));
    EXPECT_EQ(frame.pc_Main->currentWidget(), frame.ts_bdxx);
}

TEST_F(FrameTest, ResetAndFailedOpen)
{
    // Resetting must also work while dm is still null, as in a frame that was never opened.
    TFrameTBWJ fresh;   // never initialised, no data module
    fresh.ResetQDXX();
    EXPECT_EQ(fresh.cxTreeList1->topLevelItemCount(), 0);
    EXPECT_EQ(fresh.pc_Main->currentWidget(), fresh.ts_none);

    ASSERT_TRUE(frame.InitQDXX(dir.path()));
    frame.gSourceYdbName = QStringLiteral("kept.YDB");
    frame.ResetQDXX();
    EXPECT_EQ(frame.cxTreeList1->topLevelItemCount(), 0);
    EXPECT_EQ(frame.pc_Main->currentWidget(), frame.ts_none);
    EXPECT_TRUE(file.isEmpty());
    EXPECT_TRUE(frame.gSourceYdbName.isEmpty());
    EXPECT_FALSE(dm.conSDB.isOpen());
    EXPECT_FALSE(frame.act0_gfxjc->isEnabled());
    // Without a connection the tree is left as it was.
    EXPECT_EQ(frame.setTreeNODE(frame.cxTreeList1), 1);
    EXPECT_EQ(prompter->messages().last(), QStringLiteral("数据库连接失败，不能重置目录！"));

    file = QStringLiteral("resources/gclqd/missing.sdb");
    prompter->clear();
    // Here the result is false, as there is no file to open. The refusal must also leave no
    // half-open connection behind.
    EXPECT_FALSE(frame.InitQDXX(dir.path()));
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("连接数据库出错！不能打开文件！")});
    EXPECT_FALSE(dm.conSDB.isOpen());
}
