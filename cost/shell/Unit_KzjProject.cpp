// The main window's project roads: open, save, close and quit of the
// project package, and the project tree built from the working database.
#include "cost/shell/Unit_Kzj.h"

#include "common/ErrorText.h"
#include "common/forms/frmWait.h"
#include "common/log4me.h"
#include "common/sqlite/ProjectSchema.h"
#include "cost/model/SectionDocument.h"
#include "cost/model/SectionUnits.h"
#include "cost/shell/ProjectNodes.h"
#include "cost/shell/ProjectPackage.h"
#include "cost/shell/TDM.h"
#include "cost/shell/UnitDefaults.h"
#include "cost/shell/UnitXzdwgc.h"
#include "cost/shell/main_xjgc.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

#include <exception>
#include <optional>

namespace cost {

namespace {

// Shared caption of the message boxes here. A few error messages pass an empty caption instead.
const QString kHint = QStringLiteral("提示");

// Shows the wait window (if any) with a text and hides it on every way out.
struct WaitShown {
    // The window may be null, in which case both the constructor and the destructor do nothing.
    // The pointer is a QPointer, so a window destroyed while the work runs reads as null at the
    // end instead of dangling.
    WaitShown(TfrmWait* window, const QString& text) : wait(window)
    {
        if (wait) {
            wait->setMessage(text);
            wait->show();
            // The work that follows blocks the event loop, so the text is painted at once rather
            // than left to a later paint event.
            wait->repaint();
        }
    }
    ~WaitShown()
    {
        if (wait)
            wait->hide();
    }
    QPointer<TfrmWait> wait;
};

} // namespace

void Tfrm_ztKzj::act0_NewExecute()
{
    // The busy test comes before the guard below is built, so a refused call leaves the flag of
    // the run already in progress untouched.
    if (G.gBusy)
        return;
    G.gBusy = true;
    // Resets the flag on each return below, including cancel and refused input. It holds a
    // reference, so it is the global flag that is cleared and not a copy.
    struct Clear {
        bool& busy;
        ~Clear() { busy = false; }
    } clear{G.gBusy};
    // A node in the tree is the sign that a project is open. One window holds one section project,
    // so a new one is refused until clearProject has emptied the tree.
    if (cxTreeList1->topLevelItemCount() > 0) {
        platform::Prompter::instance().message(QStringLiteral("只能操作一个标段工程！"), kHint);
        return;
    }
    bool created = false;
    if (askNewProject) {
        // Scripted: the answers stand for the dialog's fields.
        QString name;
        QString builder;
        // False means the user cancelled, which ends the action without a message.
        if (!askNewProject(&name, &builder))
            return;
        if (name.trimmed().isEmpty() || builder.trimmed().isEmpty()) {
            platform::Prompter::instance().message(QStringLiteral("工程名称或者建设单位不能为空！"), kHint);
            return;
        }
        created = projectPackage().NewProject(name, builder);
    } else {
        if (!main_xjgc)
            main_xjgc = new Tmain_xjgc(this);
        // The dialog calls this back with its fields, so the scripted road and the dialog both end
        // in NewProject. The dialog's accepted result then stands for a created project.
        main_xjgc->create = [this](const QString& name, const QString& builder) {
            return projectPackage().NewProject(name, builder);
        };
        created = main_xjgc->exec() == QDialog::Accepted;
    }
    if (!created)
        return;
    // setTreeNODE reports its own failures to the user, so a result other than 0 needs no message
    // here; the page is just not opened.
    if (setTreeNODE() == 0) {
        ShowBdxxPage();
        cxTreeList1->expandAll();
    }
    UpdateActions();
}

// Gives the data module handed in through dm when there is one. Otherwise the window makes its own
// at the first call and keeps it, so callers get a valid reference either way.
TDM& Tfrm_ztKzj::dataModule()
{
    if (dm)
        return *dm;
    if (!FOwnDM)
        FOwnDM = std::make_unique<TDM>();
    return *FOwnDM;
}

// Builds the package once, with the connection of whichever data module answers at that moment. A
// dm set after the first call does not rebuild it, so dm has to be in place before anything here
// asks for the package.
TProjectPackage& Tfrm_ztKzj::projectPackage()
{
    if (!FPackage) {
        FPackage = std::make_unique<TProjectPackage>(G, dataModule().conSDB, platform::Prompter::instance(),
                                                     FEdition.isTender());
        FPackage->progress = [this](double percent) {
            ZipForgeOverallProgress(percent, ProgressPhase::None);
        };
        FPackage->notifyHost = [this] { NotifyBidProjectSaved(); };
    }
    return *FPackage;
}

void Tfrm_ztKzj::act0_OpenExecute()
{
    platform::Prompter& prompter = platform::Prompter::instance();
    if (cxTreeList1->topLevelItemCount() > 0) {
        prompter.message(QStringLiteral("同时只能打开一个文件！"), kHint);
        return;
    }
    // Takes the text after the last dot in lower case, so "A.B.TKZJ" gives "tkzj". A name without
    // a dot comes back whole, so a file called just "vel" passes the test below too.
    const QString paramExt = QFileInfo(G.gOpenFileName).fileName().section(QLatin1Char('.'), -1).toLower();
    // The command line's file is used only while the tag is still -1 and the extension is known;
    // otherwise the user is asked.
    const bool fromParam = !G.gOpenFileName.isEmpty() && dlgOpen1Tag == -1
        && (paramExt == QLatin1String("vel") || paramExt == QLatin1String("tkzj")
            || paramExt == QLatin1String("zbqdwj") || paramExt == QStringLiteral("招标清单文件"));
    // The command line's file is tried once: whether it opens or not, the
    // next 打开 asks, or a file that fails would be retried for ever.
    dlgOpen1Tag = 0;
    if (fromParam) {
        LogInfo(QStringLiteral("OPEN File Param:") + G.gOpenFileName);
        G.gProjectFile = G.gOpenFileName;
    } else {
        const QString chosen = prompter.chooseOpenFile(QString(), QString(), FEdition.openFilter);
        if (!chosen.isEmpty()) {
            LogInfo(QStringLiteral("OPEN File sele:") + chosen);
            G.gProjectFile.clear();
            G.gOpenFileName = chosen;
        }
        // Cancel empties the name, so the check below ends the action instead of opening the file
        // of an earlier attempt again.
        if (chosen.isEmpty())
            G.gOpenFileName.clear();
    }
    G.gOpenFileName = G.gOpenFileName.trimmed();
    // isFile also turns down a folder. This way out writes a log line and shows no message, and it
    // is the way a cancelled dialog takes.
    if (G.gOpenFileName.isEmpty() || !QFileInfo(G.gOpenFileName).isFile()) {
        LogInfo(QStringLiteral("file does not exist:") + G.gOpenFileName);
        return;
    }
    bool opened = false;
    {
        WaitShown wait(waitWindow, QStringLiteral("正在读取文件信息，请稍候..."));
        try {
            // When OpenPackage throws, opened keeps its false, so an exception and a plain refusal
            // share the same clean-up below.
            opened = projectPackage().OpenPackage();
        } catch (const std::exception& e) {
            prompter.message(common::failureReasonText(QString::fromUtf8(e.what())), kHint);
        }
        if (!opened) {
            // A refused file leaves no project behind, nor its names.
            projectPackage().EndProject();
        } else {
            // The result is 0 for a built tree, 1 or 2 for a failure that setTreeNODE has already
            // shown to the user. On failure the tree is empty, so another open is possible after
            // EndProject.
            const int tree = setTreeNODE();
            if (tree == 0) {
                ShowBdxxPage();
                cxTreeList1->expandAll();
                ApplyVisibilityAfterOpen();
            } else {
                // The open read the same tree; should it fail now, nothing stays open.
                projectPackage().EndProject();
            }
        }
        LogInfo(QStringLiteral("打开文件结束！"));
    }
    UpdateActions();
}

// Returns whether SavePackage succeeded; closing and quitting rely on this before they drop the
// project. A call made while another action is busy counts as not saved.
bool Tfrm_ztKzj::act0_SaveExecute(bool withSender)
{
    if (G.gBusy)
        return false;
    // After a failed save the next one asks where, so the work can go to
    // another folder (or the same one again, once it can be written).
    if (projectPackage().unsavedAfterFailure() && (G.gWorkMode == wmTender || G.gWorkMode == wmControlPrice))
        G.gProjectFile.clear();
    bool saved = false;
    {
        // The wait window starts out absent and appears only when the package calls writing.
        // emplace builds WaitShown in place, so no temporary is destroyed that would hide the
        // window again.
        std::optional<WaitShown> wait;
        projectPackage().writing = [this, &wait] {
            wait.emplace(waitWindow, QStringLiteral("正在保存控制价文件数据，清稍等..."));
        };
        saved = projectPackage().SavePackage(withSender);
        // The callback refers to the local wait, which ends with this block, so it must not stay
        // in the package.
        projectPackage().writing = nullptr;
    }
    // The wait window has been hidden by now; this lets the pending paint and hide events run
    // before the caller goes on.
    QApplication::processEvents();
    return saved;
}

// Ends the project without asking or saving, so callers must have settled the user's work first.
// Emptying the tree is what lets act0_NewExecute and act0_OpenExecute run again, since both refuse
// while it holds a node.
void Tfrm_ztKzj::clearProject()
{
    cxTreeList1->clear();
    pc_Main->setCurrentWidget(ts_blank);
    projectPackage().EndProject();
}

// Returns true only when the work has been kept in a folder and the project is closed. False means
// the user said no or the work could not be kept, and the project then stays open. The quitting
// flag changes just the wording of the question.
bool Tfrm_ztKzj::endUnsavedProject(bool quitting)
{
    platform::Prompter& prompter = platform::Prompter::instance();
    const bool failed = projectPackage().lastSaveOutcome() == TProjectPackage::SaveOutcome::Failed
                        || projectPackage().unsavedAfterFailure();
    QString question = (failed ? QStringLiteral("保存失败，") : QStringLiteral("工程尚未保存，"))
                       + (quitting ? QStringLiteral("仍要退出吗？") : QStringLiteral("仍要关闭吗？"))
                       + QStringLiteral("\n选“是”：未保存的工程保留在工程文件所在的文件夹中（不能写入时保留在“文档”文件夹中），不会删除。")
                       + QStringLiteral("\n选“否”：返回，工程保持打开");
    // Saving elsewhere is offered in just the two modes where act0_SaveExecute clears the project
    // path after a failed save.
    if (G.gWorkMode == wmTender || G.gWorkMode == wmControlPrice)
        question += QStringLiteral("，可再点“保存”另选位置保存");
    question += QStringLiteral("。");
    if (!prompter.ask(question, kHint))
        return false;
    // KeepWork must come before clearProject, which ends the project whose files are to be kept.
    // An empty folder name means that nothing was kept.
    const TKeptWork kept = projectPackage().KeepWork();
    if (kept.folder.isEmpty()) {
        prompter.message(QStringLiteral("不能保留工作文件夹，工程仍然打开，请另选位置保存。"), kHint,
                         platform::Prompter::Icon::Warning);
        return false;
    }
    QString told = QStringLiteral("未保存的工程已保留在文件夹：\n") + kept.folder;
    // The folder can be kept without a package in it; the hint to open a file is then left out.
    if (!kept.package.isEmpty())
        told += QStringLiteral("\n可用“打开”打开其中的“%1”继续工作。").arg(QFileInfo(kept.package).fileName());
    prompter.message(told, kHint);
    clearProject();
    return true;
}

void Tfrm_ztKzj::act0_closeExecute()
{
    if (G.gBusy)
        return;
    // Starts as true for the case where the user declines to save: nothing is attempted, saved
    // stays true and the project is closed without a second question.
    bool saved = true;
    // With a known project file the save runs without a question. Without one the user is asked
    // first, as the save may still need a place to write to.
    if (!G.gProjectFile.isEmpty())
        saved = act0_SaveExecute(false);
    else if (platform::Prompter::instance().ask(QStringLiteral("是否保存文件？"), kHint))
        saved = act0_SaveExecute(false);
    // The work goes only with the user's word when it was not saved.
    if (saved)
        clearProject();
    else
        endUnsavedProject(false);
    UpdateActions();
}

// Returns whether the program may quit. True comes from an empty tree, from the user's word that
// the work is saved, from a good save, or from work kept by endUnsavedProject; a busy window
// refuses.
bool Tfrm_ztKzj::act0_quitProject()
{
    if (G.gBusy)
        return false;
    if (cxTreeList1->topLevelItemCount() == 0)
        return true;
    if (platform::Prompter::instance().ask(QStringLiteral("您是否已经保存或已经生成投标清单文件？"), kHint)) {
        // A save that failed since the last good one left the work unsaved.
        if (!projectPackage().unsavedAfterFailure())
            return true;
        const bool ended = endUnsavedProject(true);
        UpdateActions();
        return ended;
    }
    // Not saved yet: saved now in every mode, so a bid run hands its work
    // back (Save notifies the host) instead of losing it.
    if (act0_SaveExecute(false)) {
        clearProject();
        return true;
    }
    const bool ended = endUnsavedProject(true);
    UpdateActions();
    return ended;
}

// Reads the working database and rebuilds the tree as section, single projects and units. Returns
// 0 when built, 1 when the database is closed or does not hold exactly one section, and 2 when it
// cannot be read.
int Tfrm_ztKzj::setTreeNODE()
{
    platform::Prompter& prompter = platform::Prompter::instance();
    sqlite::Connection& db = dataModule().conSDB;
    if (!db.isOpen()) {
        prompter.message(QStringLiteral("数据库连接失败，不能重置目录！"), kHint);
        return 1;
    }
    // The old nodes go before the read, so a failed read leaves an empty tree and not one that
    // shows an earlier project.
    cxTreeList1->clear();
    ProjectTree tree;
    QString detail;
    const TreeRead read = readProjectTree(db, &tree, &detail);
    if (read == TreeRead::NotOneSection) {
        prompter.message(treeRefusalText(read), kHint);
        return 1;
    }
    if (read == TreeRead::Unreadable) {
        LogInfo(QStringLiteral("setTreeNODE: ") + detail);
        prompter.message(treeRefusalText(read), QString());
        prompter.message(treeRefusalText(read), kHint);
        return 2;
    }
    auto* root = new QTreeWidgetItem(cxTreeList1, QStringList{tree.section.value(QStringLiteral("BDMC")).toString(),
                                                              tree.section.value(QStringLiteral("ID")).toString()});
    // The level under UserRole (0 section, 1 single project, 2 unit) drives the menu and the page
    // choice. Column 0 holds the name and column 1 the database id, which the other methods read
    // back as text.
    root->setData(0, Qt::UserRole, 0);
    std::vector<CostRow> projects;
    projects.reserve(tree.singles.size());
    for (const ProjectTree::Single& s : tree.singles) {
        projects.push_back(s.row);
        auto* single = new QTreeWidgetItem(root, QStringList{s.row.value(QStringLiteral("XMMC")).toString(),
                                                             s.row.value(QStringLiteral("XMID")).toString()});
        single->setData(0, Qt::UserRole, 1);
        for (const auto& [zyid, zymc] : s.units)
            (new QTreeWidgetItem(single, QStringList{zymc, zyid}))->setData(0, Qt::UserRole, 2);
    }
    // The document model is replaced only once the tree is complete, with the single projects in
    // the same order as their nodes. act1_XJDXGCExecute appends to it later.
    G.gBdxxDoc = newProjectTreeModel(tree.section, projects);
    return 0;
}

namespace {

// Gives -1 for no node. A node without stored data gives 0, the same as the section, so callers
// that may meet such a node must test the data first.
int levelOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, Qt::UserRole).toInt() : -1;
}

// The single project that holds the units directly under the section.
bool isSectionUnitsNode(const QTreeWidgetItem* node)
{
    bool ok = false;
    // toLongLong gives 0 for text that is not a number, so ok is checked as well and a bad id does
    // not match by chance.
    return levelOf(node) == 1 && node->text(1).trimmed().toLongLong(&ok) == kSectionUnitsXmid && ok;
}

} // namespace

void Tfrm_ztKzj::pm1Popup()
{
    // The node actions follow the focused node so a project can be built
    // by hand.
    QTreeWidgetItem* focused = cxTreeList1->currentItem();
    const int level = levelOf(focused);
    // A new single project can start from the section or from a sibling, a new unit from a single
    // project or from a sibling unit. With no focused node the level is -1 and all three node
    // actions are hidden.
    action(QStringLiteral("act1_XJDXGC"))->setVisible(level == 0 || level == 1);
    action(QStringLiteral("act1_XJDWGC"))->setVisible(level == 1 || level == 2);
    // The section's own label goes with the section: it is not deleted.
    action(QStringLiteral("act1_SCJJ"))->setVisible(level == 2 || (level == 1 && !isSectionUnitsNode(focused)));
    action(QStringLiteral("act1_DCBZSJ"))->setVisible(false);
    action(QStringLiteral("act1_drbzsj_kv"))->setVisible(true);
    action(QStringLiteral("act1_drbzsj_kv"))->setText(QStringLiteral("导入标准数据"));
}

void Tfrm_ztKzj::cxTreeList1FocusedNodeChanged(QTreeWidgetItem* AFocusedNode)
{
    // Only the tree's own nodes carry a level; nothing else opens a page.
    if (!AFocusedNode || !AFocusedNode->data(0, Qt::UserRole).isValid())
        return;
    platform::Prompter& prompter = platform::Prompter::instance();
    // Database errors while a page loads are caught here, since Qt does not support exceptions
    // passing through its event delivery.
    try {
        bool ok = false;
        const QString id = AFocusedNode->text(1).trimmed();
        id.toLongLong(&ok);
        if (!ok) {
            prompter.message(QStringLiteral("本节点对应的BDID或者XMID或者ZYID有误！"), kHint);
            return;
        }
        switch (levelOf(AFocusedNode)) {
        case 0: ShowBdxxPage(); break;
        case 1: ShowXmxxPage(id); break;
        case 2:
            // A unit page needs two ids, the single project's from the parent node and its own.
            if (AFocusedNode->parent())
                ShowZyxxPage(AFocusedNode->parent()->text(1).trimmed(), id);
            break;
        default: break;
        }
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("FocusedNodeChanged: ") + QString::fromUtf8(e.what()));
        prompter.message(QStringLiteral("FocusedNodeChanged程序异常！"), QString());
    }
}

// Moves the focus with the tree's signals blocked, so the change itself opens no page. The callers
// show the new node's page themselves, once and after the tree is expanded.
void Tfrm_ztKzj::focusNodeQuietly(QTreeWidgetItem* node)
{
    const QSignalBlocker quiet(cxTreeList1);
    cxTreeList1->setCurrentItem(node);
}

void Tfrm_ztKzj::act1_XJDXGCExecute()
{
    platform::Prompter& prompter = platform::Prompter::instance();
    QTreeWidgetItem* focused = cxTreeList1->currentItem();
    const int level = levelOf(focused);
    // From the section the new node becomes its child, from a single project it becomes a sibling.
    // Other levels give a null parent and end in the message below.
    QTreeWidgetItem* parent = level == 0 ? focused : level == 1 ? focused->parent() : nullptr;
    if (!parent || parent->text(1).isEmpty()) {
        prompter.message(QStringLiteral("程序异常！"), kHint);
        return;
    }
    // Hidden children are not counted, so the new number follows what the user sees: three
    // children with one hidden give 2, and the new project gets number 3.
    int visible = 0;
    for (int i = 0; i < parent->childCount(); ++i)
        visible += parent->child(i)->isHidden() ? 0 : 1;
    try {
        // The database row comes first because it yields the id, and because an exception here
        // leaves the model and the tree as they were.
        const int id = NewSingleProject(dataModule().conSDB, visible + 1);
        if (G.gBdxxDoc) {
            const auto item = G.gBdxxDoc->ZT_XMXX()->Add();
            item->setXH(QString::number(visible + 1));
            item->setXMID(QString::number(id));
            item->setXMMC(QStringLiteral("单项工程"));
        }
        auto* node = new QTreeWidgetItem(parent, QStringList{QStringLiteral("单项工程"), QString::number(id)});
        node->setData(0, Qt::UserRole, 1);
        focusNodeQuietly(node);
        cxTreeList1->expandAll();
        ShowXmxxPage(QString::number(id));
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("new single project: ") + QString::fromUtf8(e.what()));
        prompter.message(QStringLiteral("程序异常，新建工程失败！"), kHint);
    }
}

void Tfrm_ztKzj::act1_XJDWGCExecute()
{
    platform::Prompter& prompter = platform::Prompter::instance();
    QTreeWidgetItem* focused = cxTreeList1->currentItem();
    const int level = levelOf(focused);
    // A focused single project takes the unit itself; a focused unit passes it to its parent, so
    // units stay at level 2.
    QTreeWidgetItem* parent = level == 1 ? focused : level == 2 ? focused->parent() : nullptr;
    if (!parent || parent->text(1).isEmpty()) {
        prompter.message(QStringLiteral("程序异常！"), kHint);
        return;
    }
    TZyxx_DEType kind = deNull;
    if (askUnitKind) {
        kind = static_cast<TZyxx_DEType>(askUnitKind());
    } else {
        if (!frmXzdwgc)
            frmXzdwgc = new TfrmXzdwgc(this);
        frmXzdwgc->exec();
        kind = frmXzdwgc->uZyxxDEMC;
    }
    // deNull means no kind was chosen, so nothing is created.
    if (kind == deNull)
        return;
    int visible = 0;
    for (int i = 0; i < parent->childCount(); ++i)
        visible += parent->child(i)->isHidden() ? 0 : 1;
    const QString xmid = parent->text(1);
    try {
        const qint64 id = NewUnitProject(dataModule().conSDB, G.gTemplateCode, xmid.toLongLong(), visible + 1, kind);
        auto* node = new QTreeWidgetItem(parent, QStringList{unitKind(kind).ZYMC, QString::number(id)});
        node->setData(0, Qt::UserRole, 2);
        focusNodeQuietly(node);
        cxTreeList1->expandAll();
        ShowZyxxPage(xmid, QString::number(id));
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("new unit project: ") + QString::fromUtf8(e.what()));
        prompter.message(QStringLiteral("程序异常，新建工程失败！"), kHint);
    }
}

void Tfrm_ztKzj::act1_SCJJExecute()
{
    platform::Prompter& prompter = platform::Prompter::instance();
    QTreeWidgetItem* node = cxTreeList1->currentItem();
    const int level = levelOf(node);
    // Tests again what pm1Popup hides, so the section and its own units node stay even if the
    // action is triggered another way.
    if ((level != 1 && level != 2) || isSectionUnitsNode(node))
        return;
    const QString name = node->text(0);
    const QString question = level == 1 && node->childCount() > 0
        ? QStringLiteral("将一起删除[%1]及下面的单位工程，确定删除？").arg(name)
        : QStringLiteral("将删除[%1]，确定删除？").arg(name);
    if (!prompter.ask(question, kHint))
        return;
    // For a single project the ids of its units are collected along with its own. For a unit the
    // project id passed below is empty and the list holds that one id.
    QStringList units;
    if (level == 1)
        for (int i = 0; i < node->childCount(); ++i)
            units << node->child(i)->text(1);
    else
        units << node->text(1);
    try {
        DeleteNodes(dataModule().conSDB, level == 1 ? node->text(1) : QString(), units);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("delete node: ") + QString::fromUtf8(e.what()));
        prompter.message(QStringLiteral("程序异常，删除节点失败！"), kHint);
        return;
    }
    // The focus is cleared first, so the delete does not make Qt move it to a neighbour and open
    // that page; the focus handler ignores a null node. Deleting the node also removes its
    // children and detaches it from its parent.
    cxTreeList1->setCurrentItem(nullptr);
    delete node;
    // The deleted node's page goes with it.
    pc_Main->setCurrentWidget(ts_blank);
}

} // namespace cost
