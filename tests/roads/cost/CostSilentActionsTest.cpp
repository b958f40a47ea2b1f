// No silent control in Quarvel's and Zentrow's main windows: every enabled
// toolbar button, every enabled action the window shows, and every item the
// tree's menu offers on each kind of node, used once, changes something the
// user sees or shows a message or a dialog. Without a project and with one.
#include "CostRoadSupport.h"

#include "cost/shell/WorkbenchRules.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QAction>
#include <QFile>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace costroad;
using suite::test::ScratchDir;

namespace {

// What the user can see of the window.
QString visibleState(WorkbenchRun& run)
{
    cost::Tfrm_ztKzj& w = *run.main;
    QStringList parts{w.isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"), w.windowTitle(),
                      treeLines(run.tree()).join(QLatin1Char('|')), run.pageShown(),
                      run.tree()->currentItem() ? run.tree()->currentItem()->text(0) : QString()};
    // Windows shown beside it without waiting (the report window).
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &w && top->isVisible() && !top->isModal() && !top->objectName().isEmpty())
            parts << QStringLiteral("window ") + top->objectName();
    for (QToolButton* b : w.RzToolbar1->findChildren<QToolButton*>())
        parts << b->objectName() + (b->isVisible() ? QStringLiteral("+") : QStringLiteral("-"))
                     + (b->isEnabled() ? QStringLiteral("e") : QStringLiteral("d"));
    return parts.join(QLatin1Char(';'));
}

class Sweep {
public:
    Sweep(WorkbenchRun& run, ModalAnswerer& dialogs) : m_run(run), m_dialogs(dialogs) {}

    // Uses the control once and fails when nothing visible came of it.
    void use(const QString& what, const std::function<void()>& act)
    {
        SCOPED_TRACE(what.toStdString());
        const size_t shownBefore = m_run.prompts->shown().size();
        const qsizetype dialogsBefore = m_dialogs.seen.size();
        const QString before = visibleState(m_run);
        act();
        // What the control does may come through a queued call or a timer.
        const auto told = [&] {
            return m_run.prompts->shown().size() > shownBefore || m_dialogs.seen.size() > dialogsBefore;
        };
        EXPECT_TRUE(waitUntil([&] { return told() || visibleState(m_run) != before; }))
            << "silent: " << what.toStdString();
        // A window the control opened beside the main one is closed again,
        // as the user would before the next control.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != m_run.main && top->isVisible() && !top->isModal() && !top->objectName().isEmpty()
                && !before.contains(QStringLiteral("window ") + top->objectName()))
                top->close();
        used << what;
        QStringList answer;
        for (size_t i = shownBefore; i < m_run.prompts->shown().size(); ++i)
            answer << m_run.prompts->shown().at(i).text;
        answer << m_dialogs.seen.mid(dialogsBefore);
        said[what] = answer;
    }

    // The toolbar's enabled buttons (not 退出, which ends the run), then the
    // window's other enabled and shown actions.
    void toolbarAndActions()
    {
        cost::Tfrm_ztKzj& w = *m_run.main;
        QStringList viaButton;
        for (QToolButton* b : w.RzToolbar1->findChildren<QToolButton*>()) {
            const QString name = b->objectName();
            if (!name.startsWith(QLatin1String("tbtn_")) || name == QLatin1String("tbtn_quit"))
                continue;
            viaButton << b->defaultAction()->objectName();
            if (!w.buttonShown(name) || !b->isEnabled())
                continue;
            use(name + QLatin1Char(' ') + b->text(), [&] { QTest::mouseClick(b, Qt::LeftButton); });
        }
        for (const QString& name : cost::WorkbenchActionNames()) {
            QAction* a = w.action(name);
            if (viaButton.contains(name) || name == QLatin1String("act0_quit") || name.startsWith(QLatin1String("act1_"))
                || !a->isVisible() || !a->isEnabled())
                continue;
            use(name + QLatin1Char(' ') + a->text(), [&] { a->trigger(); });
        }
    }

    // Every item the tree's menu offers on the node (null: the empty tree).
    // The right-click that opens the menu comes before the look at the
    // window, so only the item's own effect counts.
    void nodeMenu(QTreeWidgetItem* node)
    {
        QStringList offered;
        for (QAction* a : popMenu(node))
            offered << a->text();
        m_run.main->pm1->close();
        for (const QString& caption : offered) {
            QAction* item = nullptr;
            for (QAction* a : popMenu(node))
                if (a->text() == caption)
                    item = a;
            ASSERT_NE(item, nullptr) << caption.toStdString() << " no longer offered";
            const QString label = QStringLiteral("menu on ") + (node ? node->text(0) : QStringLiteral("(empty)"))
                                  + QStringLiteral(": ") + caption;
            use(label, [&] {
                QTest::mouseClick(m_run.main->pm1, Qt::LeftButton, {}, m_run.main->pm1->actionGeometry(item).center());
            });
        }
    }

    // An item of the tree's menu the form keeps hidden, whose import is
    // built: its action used once as the item would use it, on the file.
    void hiddenItem(const QString& name, const QString& file)
    {
        if (!m_run.main->currentRule(name).enabled)
            return;
        QAction* a = m_run.main->action(name);
        ASSERT_FALSE(a->isVisible()) << name.toStdString();
        m_run.prompts->queuePath(file);
        use(name + QLatin1Char(' ') + a->text(), [&] { a->trigger(); });
    }

    QStringList used;
    // What each use showed: message texts and dialog titles.
    QMap<QString, QStringList> said;

private:
    QList<QAction*> popMenu(QTreeWidgetItem* node)
    {
        QTreeWidget* tree = m_run.tree();
        QPoint at(5, tree->viewport()->height() - 5);
        if (node) {
            m_run.clickNode(node, Qt::RightButton);
            at = tree->visualItemRect(node).center();
        }
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &event);
        QMenu* menu = m_run.main->pm1;
        EXPECT_TRUE(waitUntil([menu] { return menu->isVisible(); }));
        QList<QAction*> offered;
        for (QAction* a : menu->actions())
            if (a->isVisible() && a->isEnabled() && !a->isSeparator())
                offered << a;
        return offered;
    }

    WorkbenchRun& m_run;
    ModalAnswerer& m_dialogs;
};

QTreeWidgetItem* firstAtLevel(QTreeWidget* tree, int level)
{
    for (QTreeWidgetItem* n : allNodes(tree))
        if (levelOf(n) == level)
            return n;
    return nullptr;
}

} // namespace

TEST(CostSilentActions, EveryEnabledControlAnswers)
{
    ScratchDir dir;
    const QString tszb = exchangeSampleAs(dir, "1", QStringLiteral("样例.TSZB"));
    // Quarvel's project: the fixture project as a package.
    const QString src = dir.file(QStringLiteral("src"));
    QDir().mkpath(src);
    // It came from an interface file, which it keeps (so the import is offered).
    dbfixture::ProjectFixture::create(src + QStringLiteral("/p.db"));
    const QString ydbx = interfaceFile(dir, QStringLiteral("报价.YDBX"));
    QFile::copy(ydbx, src + QStringLiteral("/kept.YDBX"));
    suite::test::writeFile(src + QStringLiteral("/filelistkzj.xml"),
                           R"(<ANNEX><FILE WJLB="204" NRMC="源客户端文件" WJM="p.db"/>)"
                           R"(<FILE WJLB="206" NRMC="源YDBX文件" WJM="kept.YDBX"/></ANNEX>)");
    const QString tkzj = dir.file(QStringLiteral("p.tkzj"));
    ASSERT_TRUE(ziplayer::writeArchive(tkzj, src,
                                       {QStringLiteral("p.db"), QStringLiteral("kept.YDBX"),
                                        QStringLiteral("filelistkzj.xml")},
                                       {}, common::PackagePassword())
                    .ok());

    struct Case {
        const char* label;
        cost::TWorkbenchEdition edition;
        const char* project;   // the toolbar button that brings the project
        QString file;
        QStringList expectedUses;   // some of what must have been used
        QStringList built;          // uses that must not say they are not built
        QStringList args;           // a command line that brings it instead
    };
    const std::vector<Case> cases = {
        {"Quarvel", cost::quarvelEdition(), "tbtn_open", tkzj,
         {QStringLiteral("tbtn_bbsc 报表输出"), QStringLiteral("tbtn_sckzjwj 生成控制价文件"),
          QStringLiteral("tbtn_gfxjc 规范性检查"), QStringLiteral("tbtn_sjxjy 算术性检查"),
          QStringLiteral("act1_DRBZSJ2 导入标准数据(YDBX格式)")},
         {QStringLiteral("tbtn_sckzjwj 生成控制价文件")},
         {}},
        {"Zentrow", cost::zentrowEdition(), "tbtn_new", tszb,
         {QStringLiteral("tbtn_bbsc 报表输出"), QStringLiteral("tbtn_sczbwj 生成招标文件"),
          QStringLiteral("tbtn_gfxjc 规范性检查")},
         {QStringLiteral("tbtn_sczbwj 生成招标文件")},
         {}},
        // Bid mode, as Orlinde starts Quarvel (no host to tell here).
        {"Quarvel in bid mode", cost::quarvelEdition(), nullptr, QString(),
         {QStringLiteral("tbtn_save 保存"), QStringLiteral("tbtn_sctbwj 生成投标文件"),
          QStringLiteral("tbtn_gfxjc 规范性检查"), QStringLiteral("tbtn_sjxjy 算术性检查")},
         {QStringLiteral("tbtn_sctbwj 生成投标文件")},
         {tkzj, dir.file(QStringLiteral("bid-out.tkzj")), QStringLiteral("0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPrompts prompts;
        // Questions answered no, so nothing is deleted on the way.
        prompts.prompts->defaultAnswer = platform::Prompter::Answer::No;
        WorkbenchRun run(c.edition, c.args, prompts.prompts);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main, suite::test::kPatienceMs));
        ModalAnswerer dialogs;
        Sweep sweep(run, dialogs);

        if (c.project) {
            // Without a project.
            sweep.toolbarAndActions();
            sweep.nodeMenu(nullptr);
            // Zentrow's import may have left a database behind its empty
            // tree; the run goes on as a user's would.
            ASSERT_EQ(run.tree()->topLevelItemCount(), 0);
            prompts.prompts->queuePath(c.file);
            run.clickButton(QString::fromLatin1(c.project));
        }
        // With one.
        ASSERT_TRUE(waitUntil([&] { return run.tree()->topLevelItemCount() == 1; }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        sweep.toolbarAndActions();
        for (int level : {0, 1, 2}) {
            QTreeWidgetItem* node = firstAtLevel(run.tree(), level);
            ASSERT_NE(node, nullptr) << level;
            sweep.nodeMenu(node);
        }
        sweep.hiddenItem(QStringLiteral("act1_DRBZSJ2"), ydbx);
        for (const QString& use : c.expectedUses)
            EXPECT_TRUE(sweep.used.contains(use)) << use.toStdString() << " in " << sweep.used.join('|').toStdString();
        // Every step is built now: none says it is not, and the built ones do their work.
        EXPECT_FALSE(prompts.prompts->messages().contains(QStringLiteral("此功能尚未提供。")));
        for (const QString& use : c.built) {
            EXPECT_FALSE(sweep.said.value(use).isEmpty()) << use.toStdString();
            EXPECT_FALSE(sweep.said.value(use).contains(QStringLiteral("此功能尚未提供。"))) << use.toStdString();
        }

        // 退出 ends the run.
        prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
        run.clickButton(QStringLiteral("tbtn_quit"));
        EXPECT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
    }
}
