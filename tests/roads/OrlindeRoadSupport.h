#pragma once
// What Orlinde's road tests share: the program's own form table and main
// window as its main makes them, over a program folder that holds the
// staged pages and plugs (its settings private to the test), the scripted
// prompter, and the user's clicks on the trees and the lot page.

#include "common/forms/frmWait.h"
#include "content/Unit_ShowdrdcPdf.h"
#include "content/HeaderBar.h"
#include "content/LazyProgramPage.h"
#include "content/formTbnr.h"
#include "content/WebPages.h"
#include "content/WorkbenchConversion.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "shell/FormTable.h"
#include "shell/OrlindeParts.h"
#include "bid/forms/ProgramPage.h"
#include "shell/formMain.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebViewScript.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

// Texts in failures as text, not as their bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace orlinderoad {

inline bool waitUntil(const std::function<bool()>& condition, int ms = suite::test::kPatienceMs)
{
    return suite::test::waitUntil(condition, ms);
}

// Types a new value into a cell as the user does: a double click opens the
// cell's editor, the text replaces what was there, Enter ends the edit.
inline void typeIntoCell(QTableView* view, int row, int column, const QString& text)
{
    const QModelIndex at = view->model()->index(row, column);
    view->scrollTo(at);
    const QPoint centre = view->visualRect(at).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    suite::test::deliverQueued();
    // The cell's editor sits on the grid's viewport (the window may not be
    // the active one on the test's display, so focus is not asked).
    QWidget* editor = nullptr;
    for (QWidget* w : view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible() && w->objectName() != QLatin1String("emptyText"))
            editor = w;
    ASSERT_NE(editor, nullptr);
    if (QWidget* inner = editor->focusProxy())
        editor = inner;
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->selectAll();
    else
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    suite::test::deliverQueued();
}

// The forms registered as Orlinde's main registers them (once a process).
inline void registerProgramForms()
{
    static const bool done = (RegisterOrlindeParts(), true);
    (void)done;
}

// One run of Orlinde as RunOrlinde starts it: the form table, the main
// window shown, the package named on the command line opened by the start
// timer. The program folder links the staged folders; what the program
// writes beside them stays in the test's folder.
class OrlindeRun {
public:
    OrlindeRun(const QString& package, platform::ScriptedPrompter* prompter) : prompts(prompter)
    {
        m_oldCurrent = QDir::currentPath();
        const QString stage = suite::test::stageDir();
        for (const QString& sub : QDir(stage).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QFile::link(stage + QLatin1Char('/') + sub, m_program.file(sub));
        platform::setProgramDir(m_program.path() + QLatin1Char('/'));
        registerProgramForms();
        m_forms = std::make_unique<TFormTable>();
        m_forms->createAll();
        main = m_forms->forms().frmMain;
        workbench = dynamic_cast<TfrmContent*>(m_forms->forms().frmContent.data());
        main->resize(1280, 800);
        main->show();
        main->state().CmdLineFile = package;
        main->update_timerTimer();
    }
    ~OrlindeRun()
    {
        end();
        platform::setProgramDir({});
        QDir::setCurrent(m_oldCurrent);
    }
    // The main window's close, then the forms go as after the message loop.
    void end()
    {
        if (!m_forms)
            return;
        if (main && main->isVisible())
            main->close();
        m_forms->destroyAll();
        m_forms.reset();
        main = nullptr;
        workbench = nullptr;
    }

    QStringList messages() const { return prompts->messages(); }

    // Ticks the lot on the lot page as the user clicks its box.
    bool tickLot(const QString& lotId)
    {
        main->actXmfb->trigger();
        if (!suite::test::waitJs(main->xmfb_HtPanel, QStringLiteral("typeof window.orlinde === 'object'"
                                                                    " && document.getElementsByName('ckone').length > 0")))
            return false;
        suite::test::js(main->xmfb_HtPanel,
                        QStringLiteral("document.querySelector('input[name=ckone][BID=\"%1\"]').click(); true").arg(lotId));
        return waitUntil([&] { return main->isSelectedPackage(); });
    }

    QTreeWidget* tree() const
    {
        return workbench->tv1()->isVisible() ? workbench->tv1() : workbench->tv2();
    }
    QTreeWidgetItem* node(const QString& text) const
    {
        const auto found = tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The leaf the user clicks for a directory: the directory's node, or
    // its first lot's under it.
    QTreeWidgetItem* leaf(const QString& directory) const
    {
        QTreeWidgetItem* item = node(directory);
        while (item && item->childCount() > 0)
            item = item->child(0);
        return item;
    }
    // A click on the node's text, as the user changes the directory.
    void clickNode(QTreeWidgetItem* item)
    {
        tree()->scrollToItem(item);
        const QPoint at = tree()->visualItemRect(item).center();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at);
        // The page is chosen through a queued message and built, its web page
        // loading, in the time after it; the roads that click in a page wait
        // for what they need in it, but a page still being replaced can
        // swallow a click, so the click lets the web engine run a moment.
        QTest::qWait(50);
    }
    QString pageShown() const { return workbench->pcContent()->currentWidget()->objectName(); }

    // The content list of the top directory, by a click on it, once
    // `condition` holds in it and its link to the program is up (a click
    // before it reaches nothing).
    QWebEngineView* showTopList(const QString& condition)
    {
        clickNode(tree()->topLevelItem(0));
        QWebEngineView* list = programPage(workbench->tpLiHt_thpnl->view());
        if (!suite::test::waitJs(list, QStringLiteral("typeof window.orlinde === 'object' && (") + condition + QLatin1Char(')')))
            return nullptr;
        return list;
    }

    platform::ScriptedPrompter* prompts;
    TfrmMain* main = nullptr;
    TfrmContent* workbench = nullptr;

private:
    QString m_oldCurrent;
    suite::test::ScratchDir m_program;
    std::unique_ptr<TFormTable> m_forms;
};

// A scripted prompter installed for the test, and the wait window the forms
// use; both undone at the end.
class PromptScope {
public:
    PromptScope()
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompter = p.get();
        prompter->defaultAnswer = platform::Prompter::Answer::No;
        platform::Prompter::setInstance(std::move(p));
    }
    ~PromptScope() { platform::Prompter::setInstance(nullptr); }
    platform::ScriptedPrompter* prompter = nullptr;
};

// A road over a private copy of the staged sample tender.
class SampleTenderRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = packages.file(QStringLiteral("sample.egp"));
        ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/samples/sample.egp"), package));
        QFile::setPermissions(package, QFile::ReadOwner | QFile::WriteOwner);
    }
    PromptScope scope;
    suite::test::ScratchDir packages;
    QString package;
};

} // namespace orlinderoad
