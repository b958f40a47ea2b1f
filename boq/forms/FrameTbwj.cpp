/*
 * Builds the bid-data page and runs its jobs on the bid database held open by `dm`. InitQDXX
 * connects the file, setTreeNODE turns its rows into a tree, and a focus change passes the node's
 * hidden key and stored level on to one of three hosted frames. Export and import take gBusy and
 * report through a progress state local to the handler, while the bill writer is handed gBusy and
 * the member `progress`. After an import the tree and the section page are read again, since the
 * merge has changed the rows beneath them. The two checks go through runCheck, which shows the
 * result table only after a run that returned 0.
 */
#include "boq/forms/FrameTbwj.h"

#include "boq/forms/BillReportWindow.h"
#include "boq/forms/BidSectionFrames.h"
#include "boq/forms/BidUnitFrame.h"
#include "boq/pricedbill/BidDataChecks.h"
#include "boq/pricedbill/BidMergePolicy.h"
#include "boq/pricedbill/TDM.h"
#include "common/forms/UnitJYJG.h"
#include "common/forms/UnitMLDY.h"
#include "common/sqlite/CatalogueMapping.h"
#include "common/velCommon.h"
#include "cost/interchange/YdbExport.h"
#include "cost/interchange/YdbImport.h"
#include "common/forms/frmShowMessage.h"
#include "common/log4me.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Holds the node's level as a number beside its icon; setTreeNODE writes it and imageIndex reads
// it back to choose the page.
constexpr int kImageRole = Qt::UserRole + 1;   // the node's image index
constexpr int kNameColumn = 0;                 // cxTreeList1Column3
// The column is hidden, yet its text is the only place a node keeps its database key, so it must
// be filled for every node.
constexpr int kKeyColumn = 1;                  // cxTreeList1Column4


// The level picks the icon: 0 for a section, 1 for a single project, and anything else falls to
// the file icon of a unit project.
QIcon levelIcon(int level)
{
    QStyle* s = QApplication::style();
    switch (level) {
    case 0:
        return s->standardIcon(QStyle::SP_DriveHDIcon);
    case 1:
        return s->standardIcon(QStyle::SP_DirIcon);
    default:
        return s->standardIcon(QStyle::SP_FileIcon);
    }
}

} // namespace

// The build order matters: each panel must exist before it is added to the layout, and
// updateActions comes last because it needs both the actions from buildActions and the tree from
// buildCentre.
TFrameTBWJ::TFrameTBWJ(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameTBWJXX"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildActions();
    buildButtons();
    layout->addWidget(pnlTopBtns);
    buildCentre();
    layout->addWidget(pnlCen, 1);
    connectWindows();
    updateActions();
}

// The local helper creates an action owned by the frame and stores it through the reference to the
// member. Connecting through a member pointer keeps virtual dispatch, so an override of the export
// or import handler in a subclass is the one that runs.
void TFrameTBWJ::buildActions()
{
    // Actions; their Update handlers follow the tree.
    const auto action = [this](QAction*& a, const char* name, const QString& caption, void (TFrameTBWJ::*run)()) {
        a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, run);
    };
    action(act0_DCBZSJ, "act0_DCBZSJ", QStringLiteral("导出标准数据"), &TFrameTBWJ::act0_DCBZSJExecute);
    action(act0_DRBZSJ, "act0_DRBZSJ", QStringLiteral("导入标准数据"), &TFrameTBWJ::act0_DRBZSJExecute);
    action(act0_gfxjc, "act0_gfxjc", QStringLiteral("规范性检查"), &TFrameTBWJ::act0_gfxjcExecute);
    action(act0_sjxjy, "act0_sjxjy", QStringLiteral("算数性检查"), &TFrameTBWJ::act0_sjxjyExecute);
    action(act0_bbsc, "act0_bbsc", QStringLiteral("报表输出"), &TFrameTBWJ::act0_bbscExecute);
    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName(QStringLiteral("RzToolbar1"));
    RzToolbar1->addActions({act0_DCBZSJ, act0_DRBZSJ, act0_gfxjc, act0_sjxjy, act0_bbsc});
    // The bar stays hidden; the actions still carry an enabled state that updateActions keeps in
    // step with the tree.
    RzToolbar1->hide();
}

void TFrameTBWJ::buildButtons()
{
    // The five buttons call the handlers directly, so they stay enabled
    // whatever the actions say.
    pnlTopBtns = new QWidget(this);
    pnlTopBtns->setObjectName(QStringLiteral("pnlTopBtns"));
    auto* buttons = new QHBoxLayout(pnlTopBtns);
    buttons->setContentsMargins(4, 4, 4, 4);
    QStyle* style = QApplication::style();
    const auto button = [&](QToolButton*& b, const char* name, const QString& hint, QStyle::StandardPixmap icon,
                            void (TFrameTBWJ::*run)()) {
        b = new QToolButton(pnlTopBtns);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style->standardIcon(icon));
        b->setIconSize(QSize(32, 32));
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        b->setAutoRaise(true);
        buttons->addWidget(b);
        // `run` is captured by value because the slot outlives this helper and its parameters.
        connect(b, &QToolButton::clicked, this, [this, run] { (this->*run)(); });
    };
    button(btn_dcsj, "btn_dcsj", QStringLiteral("导出标准数据"), QStyle::SP_DialogSaveButton,
           &TFrameTBWJ::act0_DCBZSJExecute);
    button(btn_drsj, "btn_drsj", QStringLiteral("导入标准数据"), QStyle::SP_DialogOpenButton,
           &TFrameTBWJ::act0_DRBZSJExecute);
    button(btn_gfxjc, "btn_gfxjc", QStringLiteral("规范性检查"), QStyle::SP_FileDialogContentsView,
           &TFrameTBWJ::act0_gfxjcExecute);
    button(btn_sjxjy, "btn_sjxjy", QStringLiteral("算数性检查"), QStyle::SP_FileDialogDetailedView,
           &TFrameTBWJ::act0_sjxjyExecute);
    button(btn_bbsc, "btn_bbsc", QStringLiteral("报表输出"), QStyle::SP_FileDialogInfoView,
           &TFrameTBWJ::act0_bbscExecute);
    buttons->addStretch();
}

// The tree of the bill's nodes beside the node's frame.
void TFrameTBWJ::buildCentre()
{
    // The splitter holds pnl1 with the tree at index 0 and pc_Main at index 1. ts_none is the page
    // shown while no bid is open.
    pnlCen = new QWidget(this);
    pnlCen->setObjectName(QStringLiteral("pnlCen"));
    auto* centre = new QHBoxLayout(pnlCen);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, pnlCen);
    pnl1 = new QWidget(split);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    auto* left = new QVBoxLayout(pnl1);
    left->setContentsMargins(0, 0, 0, 0);
    cxTreeList1 = new QTreeWidget(pnl1);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setColumnCount(2);
    cxTreeList1->setHeaderLabels({QStringLiteral("本节点名称"), QStringLiteral("本节点ID")});
    cxTreeList1->setHeaderHidden(true);
    cxTreeList1->setColumnHidden(kKeyColumn, true);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(cxTreeList1);
    connect(cxTreeList1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                // Qt reports the current item first and the previous one second, while the handler
                // takes them the other way round, hence the swap.
                cxTreeList1FocusedNodeChanged(previous, current);
            });

    pc_Main = new QStackedWidget(split);
    pc_Main->setObjectName(QStringLiteral("pc_Main"));
    // Makes one page and, when content is given, lets the layout adopt it as a child, so the
    // frames created below without a parent are still deleted with the page.
    const auto sheet = [this](QWidget*& page, const char* name, QWidget* content) {
        page = new QWidget(pc_Main);
        page->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        if (content)
            l->addWidget(content);
        pc_Main->addWidget(page);
    };
    sheet(ts_none, "ts_none", nullptr);
    // The frames get a function that returns `dm` instead of the pointer itself: the host sets
    // `dm` after construction, when these frames already exist.
    FrameBdxx = new TFrameBD([this] { return dm; });
    sheet(ts_bdxx, "ts_bdxx", FrameBdxx);
    FrameXmxx = new TFrameXM([this] { return dm; });
    sheet(ts_dxgc, "ts_dxgc", FrameXmxx);
    FrameZyxx = new TFrameZY([this] { return dm; });
    sheet(ts_dwgc, "ts_dwgc", FrameZyxx);
    pc_Main->setCurrentWidget(ts_none);
    split->addWidget(pnl1);
    split->addWidget(pc_Main);
    // Index 1 is pc_Main, so extra width goes to the page and the tree keeps about its 240 pixels
    // when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({240, 760});
    centre->addWidget(split);
}

// The check results and the reports, the program's windows or its own.
void TFrameTBWJ::connectWindows()
{
    // The frame's own result window is made on the first call that finds no program window, then
    // kept for later calls. The choice is made again each time, so a frm_JYJG set later takes
    // over.
    showCheckResults = [this](const QString& caption) {
        if (!frm_JYJG && !m_jyjg) {
            m_jyjg = new Tfrm_JYJG(bidComposerJyjgEdition(), this);
            m_jyjg->setObjectName(QStringLiteral("frm_JYJG"));
        }
        Tfrm_JYJG* view = frm_JYJG ? frm_JYJG : m_jyjg;
        view->setWindowTitle(caption);
        // Bound on every call, because `dm` may have been set or changed since the last one.
        view->setDataSet(dm ? &dm->qry_jyjg : nullptr);
        view->exec();
    };
    showReports = [this] {
        ++reportCalls;
        // The connection is set before a window is made or shown, so the reports are bound to the
        // bid that is open at this call.
        BillReportBinder().setConnection(dm ? &dm->conSDB : nullptr);
        // frmBaoBiao is a QPointer: if the program's window has been destroyed it reads as null,
        // and the frame's own window is used instead.
        TfrmBaoBiao* window = frmBaoBiao;
        if (!window) {
            if (!m_ownReports)
                m_ownReports = new TfrmBaoBiao(BillReportBinder(), BillReportDir(), this);
            window = m_ownReports;
        }
        window->show();
        window->raise();
    };
}

// `progress` is a member, but the window following it may belong to the program and live longer
// than the frame. It has to let go here, before the member is destroyed.
TFrameTBWJ::~TFrameTBWJ()
{
    TfrmShowMessage::unfollow(progress);
}

platform::Prompter& TFrameTBWJ::prompter() const
{
    return platform::Prompter::instance();
}

void TFrameTBWJ::message(const QString& text)
{
    const QString title = QApplication::applicationDisplayName();
    prompter().message(text, title.isEmpty() ? QStringLiteral("提示") : title);
}

// --- opening and closing --------------------------------------------------------------

bool TFrameTBWJ::InitQDXX(const QString& workDir)
{
    // Both are set by the host; without either one the call returns false with no message, unlike
    // the failures below.
    if (!dm || !bidBillDbFile)
        return false;
    try {
        dm->disconnectSDB();
        // Stored with "\" as the Windows programs wrote it.
        const QString relative = QString(*bidBillDbFile).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // For example, work folder "D:/bid" and the stored name "data\a.db" give
        // "D:/bid/data/a.db".
        const QString file = workDir + QLatin1Char('/') + relative;
        // An empty name would leave only the folder, and a missing file must not reach connectSDB.
        // The throw leads to the same log entry, disconnect and message as a failed connect.
        if (relative.isEmpty() || !QFileInfo(file).isFile())
            throw std::runtime_error("no bid database " + file.toStdString());
        dm->connectSDB(file);
        // Set only once the connection stands; the import later uses this folder for its working
        // copy.
        gWorkDir = workDir;
        setTreeNODE(cxTreeList1);
        // setTreeNODE fills the tree with its signals blocked, so no focus change selects a page
        // and the section page has to be opened here.
        ShowBdxxPage();
        cxTreeList1->expandAll();
        return true;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("InitQDXX: ") + QString::fromUtf8(e.what()));
        dm->disconnectSDB();
        message(QStringLiteral("连接数据库出错！不能打开文件！"));
        return false;
    }
}

void TFrameTBWJ::ResetQDXX()
{
    {
        // Clearing drops the current item, which would otherwise be reported as a focus change.
        // The inner block lifts the blocking as soon as the tree is empty.
        const QSignalBlocker quiet(cxTreeList1);
        cxTreeList1->clear();
    }
    pc_Main->setCurrentWidget(ts_none);
    if (bidBillDbFile)
        bidBillDbFile->clear();
    gSourceYdbName.clear();
    if (dm)
        dm->disconnectSDB();
    // With no root left in the tree, this disables all five actions.
    updateActions();
}

// Rebuilds the tree from the open database and returns the result code. When there is no
// connection the old nodes stay; for every other result the tree is cleared first, so a failed
// read leaves just the roots it returned, if any.
int TFrameTBWJ::setTreeNODE(QTreeWidget* ATreeL)
{
    // Stands in when there is no data module, so that case takes the same path as a database that
    // is not open.
    sqlite::Connection closed;
    const boq::BidTree tree = boq::readBidTree(dm ? dm->conSDB : closed);
    // NotReady also covers a database without exactly one section, so the message text is compared
    // to tell the two cases apart.
    if (tree.result == boq::BidTree::NotReady && tree.message == QString::fromUtf8(boq::kNotConnected)) {
        message(tree.message);   // the tree stays as it was
        return 1;
    }
    {
        // Filling the tree is no focus change of the user's.
        const QSignalBlocker quiet(ATreeL);
        ATreeL->clear();
        // A std::function is used because the lambda calls itself for the children; a plain `auto`
        // lambda could not name itself.
        const std::function<void(QTreeWidgetItem*, const boq::BidTreeNode&)> add =
            [&](QTreeWidgetItem* parent, const boq::BidTreeNode& n) {
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ATreeL);
                item->setText(kNameColumn, n.name);
                item->setText(kKeyColumn, n.key);
                item->setIcon(kNameColumn, levelIcon(n.level));
                // Must stay the same level that chose the icon: the focus handler goes by this
                // number, not by the node's depth in the tree.
                item->setData(kNameColumn, kImageRole, n.level);
                for (const boq::BidTreeNode& c : n.children)
                    add(item, c);
            };
        for (const boq::BidTreeNode& root : tree.roots)
            add(nullptr, root);
    }
    updateActions();
    if (tree.result != boq::BidTree::Built)
        message(tree.message);
    return tree.result;
}

// A null node or one without a stored number gives -1, which the focus handler's switch ignores. A
// stored 2 comes back as 2.
int TFrameTBWJ::imageIndex(const QTreeWidgetItem* node)
{
    if (!node)
        return -1;
    bool ok = false;
    const int level = node->data(kNameColumn, kImageRole).toInt(&ok);
    return ok ? level : -1;
}

// The hidden key must read as a 64-bit integer, but it is passed on as text. "1024" opens a page,
// while "" or "10x" brings the message and leaves the current page as it is. An exception from the
// hosted frames ends here in a log entry and a message.
void TFrameTBWJ::cxTreeList1FocusedNodeChanged(QTreeWidgetItem*, QTreeWidgetItem* AFocusedNode)
{
    if (!AFocusedNode)
        return;
    try {
        bool ok = false;
        const QString key = AFocusedNode->text(kKeyColumn);
        key.toLongLong(&ok);
        if (!ok) {
            message(QStringLiteral("本节点对应的BDID或者XMID或者ZYID有误！"));
            return;
        }
        switch (imageIndex(AFocusedNode)) {
        case 0:
            ShowBdxxPage();
            break;
        case 1:
            ShowXmxxPage(key);
            break;
        case 2:
            // A unit project is looked up by its parent project's key together with its own, so a
            // level-2 node without a parent opens nothing.
            if (QTreeWidgetItem* parent = AFocusedNode->parent())
                ShowZyxxPage(parent->text(kKeyColumn), key);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("FocusedNodeChanged: ") + QString::fromUtf8(e.what()));
        message(QStringLiteral("FocusedNodeChanged程序异常！"));
    }
}

void TFrameTBWJ::ShowBdxxPage()
{
    pc_Main->setCurrentWidget(ts_bdxx);
    FrameBdxx->SetBDXX();
}

void TFrameTBWJ::ShowXmxxPage(const QString& AXmid)
{
    pc_Main->setCurrentWidget(ts_dxgc);
    FrameXmxx->SetXMXX(AXmid);
}

void TFrameTBWJ::ShowZyxxPage(const QString& AXmid, const QString& AZyid)
{
    pc_Main->setCurrentWidget(ts_dwgc);
    FrameZyxx->SetZYXX(AXmid, AZyid);
    FrameZyxx->showDWGCXX(AXmid, AZyid);
}

// --- actions ----------------------------------------------------------------------------

void TFrameTBWJ::updateActions()
{
    // Called after each change of the tree's roots, because nothing else refreshes the enabled
    // states.
    act0_DCBZSJUpdate();
    act0_DRBZSJUpdate();
    act0_gfxjcUpdate();
    act0_sjxjyUpdate();
    act0_bbscUpdate();
}

// This and the four handlers below share one condition: the tree has at least one root, meaning a
// section has been read.
void TFrameTBWJ::act0_DCBZSJUpdate() { act0_DCBZSJ->setEnabled(cxTreeList1->topLevelItemCount() > 0); }
void TFrameTBWJ::act0_DRBZSJUpdate() { act0_DRBZSJ->setEnabled(cxTreeList1->topLevelItemCount() > 0); }
void TFrameTBWJ::act0_gfxjcUpdate() { act0_gfxjc->setEnabled(cxTreeList1->topLevelItemCount() > 0); }
void TFrameTBWJ::act0_sjxjyUpdate() { act0_sjxjy->setEnabled(cxTreeList1->topLevelItemCount() > 0); }
void TFrameTBWJ::act0_bbscUpdate() { act0_bbsc->setEnabled(cxTreeList1->topLevelItemCount() > 0); }

namespace {

const QString kYdbFilter = QStringLiteral("接口文件(*.YDB)");

// Without the blanks and control characters around it; other white space
// (the full-width blank) is part of the name.
QString trimmedName(const QString& text)
{
    // Both ends move inwards, and the second loop stops at `from`. " A1\t" has 4 characters, gives
    // from 1 and to 3, and returns "A1"; a text of blanks alone ends with from equal to to and
    // returns an empty text.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

// The import's refusals of a file whose section is not the tender's: the
// file's section is staged (exactly one) when this runs.
QString bidSectionRefusal(sqlite::Connection& db)
{
    // The open bid must itself hold exactly one section; with 0 or 2 rows there is no single name
    // to compare. An empty return means no refusal.
    if (db.scalar(QStringLiteral("select count(*) from BDXX")).toInt() != 1)
        return QStringLiteral("招标文件中的标段信息有误，不能导入！");
    const QString mine = trimmedName(db.scalar(QStringLiteral("select BDMC from BDXX")).toString());
    const QString theirs = trimmedName(db.scalar(QStringLiteral("select BDMC from Y_BDXX")).toString());
    // Only the blanks at the ends are forgiven: "A标 " matches "A标", but "A 标" does not.
    if (mine != theirs)
        return QStringLiteral("标段信息与招标文件不一致，不能导入！");
    return {};
}

// Gives the flag back and hides the progress window on every way out.
struct ProgressGuard {
    // Refers to a state local to the handler. The guard must be declared after that state, so that
    // it is destroyed first and still finds it alive.
    common::ProgressState& progress;
    ~ProgressGuard()
    {
        progress.hide();
        // Cuts the callback before the state goes out of scope; a later call through it would
        // reach a window that has moved on to other work.
        progress.changed = nullptr;
        // Lets the hiding reach the screen. The handlers declare their BusyGuard first, so it is
        // released last, and a click delivered by this call still finds gBusy taken.
        QApplication::processEvents();
    }
};

} // namespace

// Prefers the program's window and otherwise makes one that is kept for later runs. The state
// passed in must outlive the following, which ProgressGuard ends.
void TFrameTBWJ::followProgress(common::ProgressState& state)
{
    TfrmShowMessage* window = frmShowMessage;
    if (!window) {
        if (!m_ownProgressWindow)
            m_ownProgressWindow = std::make_unique<TfrmShowMessage>();
        window = m_ownProgressWindow.get();
    }
    window->follow(state);
}

void TFrameTBWJ::act0_DCBZSJExecute()
{
    // The run pumps events, so a second click can arrive in the middle of it. A refused call
    // returns before touching FisError, which still belongs to the run in progress.
    const boq::BusyGuard busy(gBusy);
    if (!busy.taken())
        return;
    // Set before anything can fail and cleared only after success, so a closed database, a
    // cancelled run and a failed one all leave it true.
    FisError = true;
    if (!dm || !dm->conSDB.isOpen())
        return;
    common::ProgressState state;
    followProgress(state);
    const ProgressGuard hide{state};
    cost::interchange::YdbExport run(dm->conSDB, prompter(), state);
    // The program's template beside it unless the host names one.
    run.templateFile = gYdbTemplateFile.isEmpty()
                           ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("db/mbydb.YDB"))
                           : gYdbTemplateFile;
    run.filter = kYdbFilter;
    run.blankNamedFeeKinds << QStringLiteral("334");
    // Keeps the progress window painting while the export works in this same thread.
    run.pump = [] { QApplication::processEvents(); };
    if (run.run())
        FisError = false;
}

void TFrameTBWJ::act0_DRBZSJExecute()
{
    const boq::BusyGuard busy(gBusy);
    if (!busy.taken())
        return;
    FisError = true;
    if (!dm || !dm->conSDB.isOpen())
        return;
    sqlite::merge::MergeProgress state;
    followProgress(state);
    const ProgressGuard hide{state};
    // Made before the import starts, because showMapping below uses m_mldy without a check
    // whenever askMapping is unset. It is kept for later imports.
    if (!m_mldy && !askMapping)
        m_mldy = new Tfrm_MLDY([this]() -> sqlite::ProjectDataModule& { return *dm; },
                               TMldyEdition::bidComposer(), this);
    cost::interchange::YdbImport run(dm->conSDB, prompter(), state);
    run.filter = kYdbFilter;
    run.pump = [] { QApplication::processEvents(); };
    run.mergeFault = mergeFault;
    run.sectionCheck = bidSectionRefusal;
    // The import holds only a pointer to the policy, so it must stay in scope until run.run has
    // returned.
    boq::BidMergePolicy policy;
    run.policy = &policy;
    run.autoMap = [](sqlite::Connection& db) { sqlite::catalogue::pairByTrimmedNames(db); };
    // The working copy's name is the frame's while the import runs.
    run.copyName = [this] {
        // A fresh GUID for each import keeps the copy from colliding with a file already in the
        // work folder.
        gYdbWorkName = velCommon::NewGuidStr() + QStringLiteral(".YDB");
        return gYdbWorkName;
    };
    run.stagingSteps = 12;
    // Staging, reset, mapping and merge in one transaction: a refusal,
    // Cancel or failure leaves the bid as it was before the import.
    run.stagingInImport = true;
    // Inside the import's one transaction: the reset replaces the row, a
    // refusal rolls it back.
    run.beforeReset = [](sqlite::Connection& db) { boq::markSectionImported(db, QDateTime::currentDateTime()); };
    run.showMapping = [this] {
        if (askMapping)
            askMapping();
        else
            m_mldy->exec();
    };
    const cost::interchange::YdbOutcome outcome = run.run(gWorkDir, QString());
    // The copy holds the bidder's priced bill: it does not outlast the import.
    if (!outcome.keptName.isEmpty())
        QFile::remove(gWorkDir + QLatin1Char('/') + outcome.keptName);
    gYdbWorkName.clear();
    if (!outcome.imported)
        return;
    // The nodes still show the rows from before the merge. As the refill is silent, the section
    // page is loaded explicitly below, which also replaces a page of a project that may no longer
    // exist.
    setTreeNODE(cxTreeList1);
    // Takes the progress window away before the closing message; the guard's own hide comes only
    // when the handler returns.
    state.hide();
    QApplication::processEvents();
    ShowBdxxPage();
    cxTreeList1->expandAll();
    FisError = false;
    message(QString::fromUtf8(cost::interchange::kYdbImportedText));
}

// The member has the same name as the free function it calls, so the boq:: prefix is needed:
// without it the name would find this member. Returns -1 after a message when no database is open,
// which stops runCheck.
int TFrameTBWJ::ZT_ZBWJ_GFXJY()
{
    if (!dm || !dm->conSDB.isOpen()) {
        message(QString::fromUtf8(boq::kCheckFailed));
        return -1;
    }
    return boq::ZT_ZBWJ_GFXJY(dm->conSDB, prompter());
}

// Works like ZT_ZBWJ_GFXJY above, with the other set of rules.
int TFrameTBWJ::ZT_KZJ_SJXJY()
{
    if (!dm || !dm->conSDB.isOpen()) {
        message(QString::fromUtf8(boq::kCheckFailed));
        return -1;
    }
    return boq::ZT_KZJ_SJXJY(dm->conSDB, prompter());
}

// Takes the check as a member pointer, so both buttons share the steps of running, rereading the
// results and showing them.
void TFrameTBWJ::runCheck(int (TFrameTBWJ::*run)(), const QString& caption)
{
    // A failed run has said so; its empty table is no result to show.
    if ((this->*run)() != 0)
        return;
    try {
        // Reaching this point means `dm` is set, as both checks return -1 without it. The query is
        // closed and opened again so that it reads the rows of this run and not those of an
        // earlier check.
        dm->qry_jyjg.close();
        dm->qry_jyjg.setSQL(QStringLiteral("select * from jyjg"));
        dm->qry_jyjg.open();
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("check results: ") + QString::fromUtf8(e.what()));
        message(QString::fromUtf8(boq::kCheckFailed));
        return;
    }
    // The window opens only after the query has been read without error, so the caption never
    // stands over a failed result.
    if (showCheckResults)
        showCheckResults(caption);
}

void TFrameTBWJ::act0_gfxjcExecute()
{
    runCheck(&TFrameTBWJ::ZT_ZBWJ_GFXJY, QStringLiteral("规范性检查"));
}

void TFrameTBWJ::act0_sjxjyExecute()
{
    runCheck(&TFrameTBWJ::ZT_KZJ_SJXJY, QStringLiteral("算术性检查"));
}

void TFrameTBWJ::act0_bbscExecute()
{
    if (showReports)
        showReports();
}

// --- the bid bill writer -----------------------------------------------------------------

boq::BidBillWriterEnv TFrameTBWJ::writerEnv()
{
    // Chooses the window as followProgress does, but ties it to the member `progress`, which lives
    // as long as the frame and is let go in the destructor.
    TfrmShowMessage* window = frmShowMessage;
    if (!window) {
        if (!m_ownProgressWindow)
            m_ownProgressWindow = std::make_unique<TfrmShowMessage>();
        window = m_ownProgressWindow.get();
    }
    window->follow(progress);
    return {gBusy, prompter(), progress, {}};
}

// No BusyGuard is taken here; gBusy goes to the writer within its environment. The writer's result
// code is returned unchanged, after one round of events lets the progress window catch up.
int TFrameTBWJ::tb_sctbwj(const QString& ADBName, const QString& ADcml, const QString& ABID,
                          const QString& ABMGYSXH, QString& ABDName, QString& AZYNames)
{
    const int result = boq::tb_sctbwj(writerEnv(), ADBName, ADcml, ABID, ABMGYSXH, ABDName, AZYNames);
    QApplication::processEvents();
    return result;
}

boq::BillWriterFn TFrameTBWJ::billWriter()
{
    // Passes a function instead of a ready environment, so the progress window need not be chosen
    // yet. It captures `this`, so the returned writer must not be called after the frame is gone.
    return boq::billWriterFor([this] { return writerEnv(); });
}

void TFrameTBWJ::grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
    QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText)
{
    // FrameZyxx is created in the constructor, so it can be used here even while no bid is open.
    FrameZyxx->grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
        Sender, AValue, AIsFooter, AText);
}

void TFrameTBWJ::grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
    QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText)
{
    FrameZyxx->grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
        Sender, AValue, AIsFooter, AText);
}
