#pragma once
// What the workbench's road tests share: the programs' own form table over
// the staged program folder (tool/qd with its template database and pages),
// the scripted prompter, an answerer for modal dialogs, and the user's
// clicks on toolbar buttons, tree nodes and the tree's menu.

#include "common/PackagePassword.h"
#include "common/zip/ZipArchive.h"
#include "cost/shell/Unit_Kzj.h"
#include "cost/shell/WorkbenchEntry.h"
#include "cost/shell/WorkbenchForms.h"
#include "cost/shell/frames/UnitDXGCXX.h"
#include "cost/shell/frames/UnitZYXX.h"
#include "cost/shell/frames/unitGCXX.h"
#include "common/web/ReadOnlyPageHost.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <deque>
#include <functional>
#include <memory>

// Texts in failures as text, not as their bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace costroad {

// Waits (pumping events) until the condition holds; generous, as the whole
// suite runs in parallel on a machine that may be busy.
inline bool waitUntil(const std::function<bool()>& condition, int ms = suite::test::kPatienceMs)
{
    return suite::test::waitUntil(condition, ms);
}

// Answers modal dialogs while a click runs them: the next queued handler
// takes the dialog, or it is closed with 取消's meaning. Titles are recorded.
// One at a time: two alive poll the same dialog, and which one takes it
// hangs on their timers' phase.
class ModalAnswerer : public QObject {
public:
    ModalAnswerer()
    {
        if (live()++ > 0)
            ADD_FAILURE() << "a second ModalAnswerer while one is alive: they race for each dialog";
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    ~ModalAnswerer() override { --live(); }
    void queue(std::function<void(QDialog*)> handler) { m_handlers.push_back(std::move(handler)); }
    QStringList seen;

private:
    static int& live()
    {
        static int count = 0;
        return count;
    }
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_handling)
            return;
        m_handling = dialog;
        seen << dialog->windowTitle();
        if (m_handlers.empty()) {
            dialog->reject();
        } else {
            auto handler = std::move(m_handlers.front());
            m_handlers.pop_front();
            handler(dialog);
        }
        m_handling = nullptr;
    }
    QTimer m_timer;
    std::deque<std::function<void(QDialog*)>> m_handlers;
    QDialog* m_handling = nullptr;
};

// One run of Quarvel or Zentrow as its main starts it: the staged program
// folder, the form table with the command line, the main window shown; at
// the end the forms and the work folder go as after the message loop.
class WorkbenchRun {
public:
    WorkbenchRun(const cost::TWorkbenchEdition& edition, const QStringList& args, platform::ScriptedPrompter* prompter)
        : prompts(prompter)
    {
        m_oldProgramDir = platform::programDir();
        platform::setProgramDir(suite::test::stageDir() + QStringLiteral("/tool/qd/"));
        forms = std::make_unique<cost::TWorkbenchForms>(edition);
        forms->createAll(args);
        main = forms->frm_ztKzj;
        workDir = main->G.gWorkDir;
        main->show();
    }
    ~WorkbenchRun()
    {
        end();
        platform::setProgramDir(m_oldProgramDir);
    }
    void end()
    {
        if (!forms)
            return;
        cost::EndWorkbenchRun(*forms);
        forms.reset();
        main = nullptr;
    }

    QTreeWidget* tree() const { return main->cxTreeList1; }

    // 打开 on the toolbar with the package chosen in its dialog; true once
    // the tree shows the project.
    bool openPackage(const QString& package)
    {
        prompts->queuePath(package);
        clickButton(QStringLiteral("tbtn_open"));
        if (waitUntil([this] { return tree()->topLevelItemCount() == 1; }))
            return true;
        ADD_FAILURE() << "not opened: " << prompts->messages().join(QLatin1Char('|')).toStdString();
        return false;
    }
    QString pageShown() const { return main->pc_Main->currentWidget()->objectName(); }

    // A toolbar button as the user clicks it.
    void clickButton(const QString& name)
    {
        QToolButton* b = main->toolButton(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        ASSERT_TRUE(main->buttonShown(name) && b->isEnabled()) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        suite::test::deliverQueued();
    }
    void clickNode(QTreeWidgetItem* node, Qt::MouseButton button = Qt::LeftButton)
    {
        tree()->scrollToItem(node);
        const QPoint at = tree()->visualItemRect(node).center();
        QTest::mouseClick(tree()->viewport(), button, {}, at);
    }
    // Right-click on a node, then the menu item with that caption; false
    // when the menu does not offer it.
    bool chooseFromNodeMenu(QTreeWidgetItem* node, const QString& caption)
    {
        clickNode(node, Qt::RightButton);
        const QPoint at = tree()->visualItemRect(node).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree()->viewport(), &event);
        QMenu* menu = main->pm1;
        if (!waitUntil([menu] { return menu->isVisible(); }))
            return false;
        for (QAction* a : menu->actions())
            if (a->isVisible() && a->isEnabled() && a->text() == caption) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return true;
            }
        menu->close();
        return false;
    }

    platform::ScriptedPrompter* prompts;
    std::unique_ptr<cost::TWorkbenchForms> forms;
    cost::Tfrm_ztKzj* main = nullptr;
    QString workDir;

private:
    QString m_oldProgramDir;
};

// The scripted prompter as the process's prompter for a test's length.
class ScriptedPrompts {
public:
    ScriptedPrompts()
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompts = p.get();
        platform::Prompter::setInstance(std::move(p));
    }
    ~ScriptedPrompts() { platform::Prompter::setInstance(nullptr); }
    QString last() const
    {
        const QStringList m = prompts->messages();
        return m.isEmpty() ? QString() : m.last();
    }
    platform::ScriptedPrompter* prompts;
};

// Every node of the tree, depth first.
inline QList<QTreeWidgetItem*> allNodes(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        out << n;
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return out;
}

inline QStringList treeLines(QTreeWidget* tree)
{
    QStringList lines;
    for (QTreeWidgetItem* n : allNodes(tree)) {
        int depth = 0;
        for (QTreeWidgetItem* p = n->parent(); p; p = p->parent())
            ++depth;
        lines << QString(depth, QLatin1Char(' ')) + n->text(0) + QLatin1Char('#') + n->text(1);
    }
    return lines;
}

// A name typed into a frame's name box and confirmed with Return. Chinese
// comes through the input method, which puts the text in whole.
inline void typeName(QLineEdit* box, const QString& name)
{
    box->setFocus();
    box->selectAll();
    box->insert(name);
    QTest::keyClick(box, Qt::Key_Return);
}

inline int levelOf(const QTreeWidgetItem* node)
{
    int depth = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

// After a click on a node: the frame of its level, bound to its id and
// showing its name.
inline void expectFrameOf(WorkbenchRun& run, QTreeWidgetItem* node)
{
    const QString id = node->text(1);
    SCOPED_TRACE((node->text(0) + QLatin1Char('#') + id).toStdString());
    cost::Tfrm_ztKzj& w = *run.main;
    const bool tender = w.edition().isTender();
    switch (levelOf(node)) {
    case 0:
        EXPECT_EQ(run.pageShown(), QStringLiteral("ts_bdxx"));
        EXPECT_EQ(w.FrameBdxx->cxPageControl1->currentWidget(), w.FrameBdxx->ts_bd_bdxx);
        if (tender) {
            QStringList texts;
            for (QLineEdit* e : w.FrameBdxx->gcxx_lc_bdxx->findChildren<QLineEdit*>())
                texts << e->text();
            EXPECT_TRUE(texts.contains(node->text(0))) << texts.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_NE(w.FrameBdxx->bdxx_HtPanel, nullptr);
            // The page's view, from the web pages module, once the page is on screen.
            EXPECT_TRUE(suite::test::waitUntil([&] { return w.FrameBdxx->bdxx_HtPanel->view() != nullptr; }));
            EXPECT_TRUE(w.FrameBdxx->bdxx_HtPanel->shownHtml().contains(node->text(0)));
        }
        break;
    case 1:
        EXPECT_EQ(run.pageShown(), QStringLiteral("ts_dxgc"));
        EXPECT_EQ(QString::number(w.FrameXmxx->FXMID), id);
        if (tender) {
            EXPECT_EQ(w.FrameXmxx->edtXMMC->text(), node->text(0));
        } else {
            ASSERT_NE(w.FrameXmxx->dxgcxx_HtPanel, nullptr);
            EXPECT_TRUE(suite::test::waitUntil([&] { return w.FrameXmxx->dxgcxx_HtPanel->view() != nullptr; }));
            EXPECT_TRUE(w.FrameXmxx->dxgcxx_HtPanel->shownHtml().contains(QStringLiteral("value=\"%1\"").arg(node->text(0))));
        }
        break;
    case 2:
        EXPECT_EQ(run.pageShown(), QStringLiteral("ts_dwgc"));
        EXPECT_EQ(QString::number(w.FrameZyxx->pages.FZYID), id);
        EXPECT_EQ(QString::number(w.FrameZyxx->pages.FXMID), node->parent()->text(1));
        EXPECT_EQ(w.FrameZyxx->cxPageZYXX->currentWidget(), w.FrameZyxx->ts_zy_xx);
        EXPECT_EQ(w.FrameZyxx->edt_xx_zymc->text(), node->text(0));
        break;
    default: ADD_FAILURE() << "a node below the unit projects";
    }
}

// Clicks every node, depth first (each click a change of node), then the
// section again from the last unit project.
inline void walkTree(WorkbenchRun& run)
{
    const QList<QTreeWidgetItem*> nodes = allNodes(run.tree());
    ASSERT_GE(nodes.size(), 3);
    for (QTreeWidgetItem* node : nodes) {
        run.clickNode(node);
        ASSERT_EQ(run.tree()->currentItem(), node);
        expectFrameOf(run, node);
    }
    run.clickNode(nodes.first());
    expectFrameOf(run, nodes.first());
}

// The exchange-standard sample as another kind (文件类型 and extension).
// The project may be given another name.
inline QString exchangeSampleAs(const suite::test::ScratchDir& dir, const char* type, const QString& fileName,
                                const QString& projectName = QString())
{
    QByteArray bytes = suite::test::readFile(suite::test::fixturePath(QStringLiteral("exchange/import-bid.tstb")));
    bytes.replace("文件类型=\"2\"", QByteArray("文件类型=\"") + type + "\"");
    if (!projectName.isEmpty())
        bytes.replace("项目名称=\"导入样例\"", "项目名称=\"" + projectName.toUtf8() + "\"");
    const QString file = dir.file(fileName);
    suite::test::writeFile(file, bytes);
    return file;
}

// The interface-file fixture (tests/fixtures/ydbx) zipped with zip, as a
// user gets the file.
inline QString interfaceFile(const suite::test::ScratchDir& dir, const QString& name)
{
    const QString target = dir.file(name);
    const auto r = suite::test::runTool(QStringLiteral("zip"),
                                        {QStringLiteral("-q"), target, QStringLiteral("Projects.xml"),
                                         QStringLiteral("u1.xml"), QStringLiteral("units/u2.xml"),
                                         QStringLiteral("u3.xml"), QStringLiteral("u4.xml"), QStringLiteral("u5.xml")},
                                        {}, 60000, suite::test::fixturePath(QStringLiteral("ydbx")));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return target;
}

// A package's entry as the user's unzip reads it.
inline QByteArray unzipEntry(const QString& package, const QString& entry)
{
    return suite::test::runTool(QStringLiteral("unzip"),
                                {QStringLiteral("-p"), QStringLiteral("-P"), common::PackagePassword(), package, entry})
        .out;
}

// The project database of a saved package, extracted for sqlite3.
inline QString extractDatabase(const QString& package, const suite::test::ScratchDir& into)
{
    const suite::test::ToolResult list =
        suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    for (const QByteArray& line : list.out.split('\n')) {
        const QString name = QString::fromUtf8(line.trimmed());
        if (name.endsWith(QStringLiteral(".sdb")) || name.endsWith(QStringLiteral(".db"))) {
            const QString path = into.file(QStringLiteral("saved-") + name);
            suite::test::writeFile(path, unzipEntry(package, name));
            return path;
        }
    }
    return {};
}

inline QString onDisk(const QString& db, const QString& statement)
{
    const suite::test::ToolResult r = suite::test::runTool(QStringLiteral("sqlite3"), {db, statement});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// A project package as Quarvel saves one: a project database (made by
// create as db in a folder of its own, then changed by sql) and the manifest
// naming it, zipped with the package password.
inline QString projectPackageOf(const suite::test::ScratchDir& dir, const QString& name, const QString& db,
                                const std::function<void(const QString&)>& create, const QString& sql = {})
{
    const QString src = dir.file(QStringLiteral("src-") + name);
    QDir().mkpath(src);
    create(src + QLatin1Char('/') + db);
    if (!sql.isEmpty())
        onDisk(src + QLatin1Char('/') + db, sql);
    suite::test::writeFile(src + QStringLiteral("/filelistkzj.xml"),
                           QStringLiteral(R"(<ANNEX><FILE WJLB="204" NRMC="源客户端文件" WJM="%1"/></ANNEX>)")
                               .arg(db)
                               .toUtf8());
    const QString target = dir.file(name);
    EXPECT_TRUE(
        ziplayer::writeArchive(target, src, {db, QStringLiteral("filelistkzj.xml")}, {}, common::PackagePassword()).ok());
    return target;
}

// The fixture project as such a package (changed by sql; name may lie in
// a folder of dir).
inline QString projectPackage(const suite::test::ScratchDir& dir, const QString& name, const QString& sql = {})
{
    return projectPackageOf(dir, name, QStringLiteral("p.db"),
                            [](const QString& db) { dbfixture::ProjectFixture::create(db); }, sql);
}

// Files left in a folder (none when it is gone).
inline QStringList leftIn(const QString& folder)
{
    QStringList out;
    if (folder.isEmpty() || !QDir(folder).exists())
        return out;
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace costroad
