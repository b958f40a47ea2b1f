#include "cost/shell/Unit_Kzj.h"

#include "common/forms/frmWait.h"
#include "common/log4me.h"
#include "cost/frames/forms/UnitExcelDRSZ.h"
#include "cost/model/SectionUnits.h"
#include "cost/shell/ProjectPackage.h"
#include "cost/shell/TDM.h"
#include "cost/shell/WorkbenchUpdate.h"
#include "cost/shell/frames/ReadOnlyLook.h"
#include "platform/MessageChannel.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "suite_version.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace cost {

namespace {
// Buttons the window keeps hidden whatever their action says. The check
// buttons start hidden too, but follow their actions once the mode shows
// them, so the checks have a control the user can reach.
const QStringList kHiddenButtons = {QStringLiteral("tbtn_close")};
} // namespace

Tfrm_ztKzj::Tfrm_ztKzj(const TWorkbenchEdition& edition, QWidget* parent)
    : QMainWindow(parent), FEdition(edition)
{
    setObjectName(QStringLiteral("frm_ztKzj"));
    buildWindow();
}

Tfrm_ztKzj::~Tfrm_ztKzj()
{
    // The pages go with the window's children after its members: a page
    // made current then must not make its frame.
    if (pc_Main)
        disconnect(pc_Main, nullptr, this, nullptr);
}

QAction* Tfrm_ztKzj::addAction(const QString& name, const QString& caption)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    FActions.insert(name, a);
    return a;
}

QToolButton* Tfrm_ztKzj::addButton(const QString& name, QAction* action)
{
    auto* b = new QToolButton(RzToolbar1);
    b->setObjectName(name);
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FButtons.insert(name, b);
    FButtonSlots.insert(name, RzToolbar1->addWidget(b));
    return b;
}

void Tfrm_ztKzj::buildWindow()
{
    buildActions();
    buildToolbars();
    auto* splitter = new QSplitter(this);
    buildTree(splitter);
    buildPages(splitter);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    buildStatusBar();
    tmr_update = new QTimer(this);
    tmr_update->setObjectName(QStringLiteral("tmr_update"));
    tmr_update->setInterval(1000);
    tmr_update->setSingleShot(true);
    connect(tmr_update, &QTimer::timeout, this, &Tfrm_ztKzj::tmr_updateTimer);
    resize(1024, 700);
}

// The actions of the menu and tool bar, each on its command.
void Tfrm_ztKzj::buildActions()
{
    const std::pair<const char*, const char*> table[] = {
        {"act0_New", "新建"}, {"act0_Open", "打开"}, {"act0_Save", "保存"}, {"act0_close", "关闭"},
        {"act0_gfxjc", "规范性检查"}, {"act0_sjxjy", "算数性检查"}, {"act0_bbsc", "报表输出"},
        {"act0_sckzjwj", "生成控制价文件"}, {"act0_sctbwj", "生成投标文件"}, {"act0_sczbwj", "生成招标文件"},
        {"act0_quit", "退出"}, {"act0_update", "检查更新"}, {"act1_XJDXGC", "新建单项工程"},
        {"act1_XJDWGC", "新建单位工程"}, {"act1_SCJJ", "删除节点"}, {"act1_Rename", "重命名"},
        {"act1_GCSX", "工程属性"}, {"act1_drbzsj_kv", "导入标准数据"}, {"act1_DRBZSJ", "导入标准数据(YDB格式)"},
        {"act1_DCBZSJ", "导出标准数据(YDB格式)"}, {"act1_DRBZSJ2", "导入标准数据(YDBX格式)"},
        {"act1_DCBZSJ2", "导出标准数据(YDBX格式)"},
    };
    for (const auto& [name, caption] : table)
        addAction(QString::fromLatin1(name), QString::fromUtf8(caption));
    connect(action(QStringLiteral("act0_update")), &QAction::triggered, this, [this] { act0_updateExecute(false); });
    connect(action(QStringLiteral("act0_quit")), &QAction::triggered, this, &QWidget::close);
    connect(action(QStringLiteral("act0_Open")), &QAction::triggered, this, [this] { act0_OpenExecute(); });
    connect(action(QStringLiteral("act0_New")), &QAction::triggered, this, [this] { act0_NewExecute(); });
    connect(action(QStringLiteral("act1_XJDXGC")), &QAction::triggered, this, [this] { act1_XJDXGCExecute(); });
    connect(action(QStringLiteral("act1_SCJJ")), &QAction::triggered, this, [this] { act1_SCJJExecute(); });
    connect(action(QStringLiteral("act1_XJDWGC")), &QAction::triggered, this, [this] { act1_XJDWGCExecute(); });
    connect(action(QStringLiteral("act0_Save")), &QAction::triggered, this, [this] { act0_SaveExecute(true); });
    connect(action(QStringLiteral("act0_close")), &QAction::triggered, this, [this] { act0_closeExecute(); });
    connect(action(QStringLiteral("act1_drbzsj_kv")), &QAction::triggered, this, [this] { act1_drbzsj_kvExecute(); });
    connect(action(QStringLiteral("act1_DRBZSJ2")), &QAction::triggered, this, [this] { act1_DRBZSJ2Execute(); });
    connect(action(QStringLiteral("act1_DCBZSJ2")), &QAction::triggered, this, [this] { act1_DCBZSJ2Execute(); });
    connect(action(QStringLiteral("act1_DRBZSJ")), &QAction::triggered, this, [this] { act1_DRBZSJExecute(); });
    connect(action(QStringLiteral("act1_DCBZSJ")), &QAction::triggered, this, [this] { act1_DCBZSJExecute(); });
    connect(action(QStringLiteral("act0_gfxjc")), &QAction::triggered, this, [this] { act0_gfxjcExecute(); });
    connect(action(QStringLiteral("act0_sjxjy")), &QAction::triggered, this, [this] { act0_sjxjyExecute(); });
    connect(action(QStringLiteral("act0_sckzjwj")), &QAction::triggered, this, [this] { act0_sckzjwjExecute(); });
    connect(action(QStringLiteral("act0_sczbwj")), &QAction::triggered, this, [this] { act0_sczbwjExecute(); });
    // The report window, shown without waiting; without one the action says so.
    connect(action(QStringLiteral("act0_bbsc")), &QAction::triggered, this, [this] {
        if (showReports)
            showReports();
        else
            platform::Prompter::instance().message(QStringLiteral("此功能尚未提供。"), QStringLiteral("提示"));
    });
    connect(action(QStringLiteral("act0_sctbwj")), &QAction::triggered, this, [this] { act0_sctbwjExecute(); });
    quitRoad = [this] { return act0_quitProject(); };
}

// The command bar and the version bar.
void Tfrm_ztKzj::buildToolbars()
{
    RzToolbar1 = addToolBar(QStringLiteral("RzToolbar1"));
    RzToolbar1->setObjectName(QStringLiteral("RzToolbar1"));
    RzToolbar1->setMovable(false);
    addButton(QStringLiteral("tbtn_open"), action(QStringLiteral("act0_Open")));
    addButton(QStringLiteral("tbtn_new"), action(QStringLiteral("act1_drbzsj_kv")));
    addButton(QStringLiteral("tbtn_save"), action(QStringLiteral("act0_Save")));
    addButton(QStringLiteral("tbtn_close"), action(QStringLiteral("act0_close")));
    RzToolbar1->addSeparator();
    addButton(QStringLiteral("tbtn_gfxjc"), action(QStringLiteral("act0_gfxjc")));
    addButton(QStringLiteral("tbtn_sjxjy"), action(QStringLiteral("act0_sjxjy")));
    FButtonCaptions.insert(QStringLiteral("tbtn_sjxjy"), QStringLiteral("算术性检查"));
    addButton(QStringLiteral("tbtn_bbsc"), action(QStringLiteral("act0_bbsc")));
    addButton(QStringLiteral("tbtn_sczbwj"), action(QStringLiteral("act0_sczbwj")));
    addButton(QStringLiteral("tbtn_sckzjwj"), action(QStringLiteral("act0_sckzjwj")));
    addButton(QStringLiteral("tbtn_sctbwj"), action(QStringLiteral("act0_sctbwj")));
    addButton(QStringLiteral("tbtn_quit"), action(QStringLiteral("act0_quit")));

    auto* versionBar = new QToolBar(QStringLiteral("RzToolbar2"), this);
    versionBar->setObjectName(QStringLiteral("RzToolbar2"));
    versionBar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, versionBar);
    rztlbtn_Version = new QToolButton(versionBar);
    rztlbtn_Version->setObjectName(QStringLiteral("rztlbtn_Version"));
    rztlbtn_Version->setEnabled(false);
    versionBar->addWidget(rztlbtn_Version);
}

// The project tree and its menu.
void Tfrm_ztKzj::buildTree(QSplitter* splitter)
{
    cxTreeList1 = new QTreeWidget(splitter);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setColumnCount(2);
    cxTreeList1->setHeaderLabels({QStringLiteral("本节点名称"), QStringLiteral("本节点ID")});
    cxTreeList1->setColumnHidden(1, true);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->setContextMenuPolicy(Qt::CustomContextMenu);
    cxTreeList1->setMinimumWidth(203);
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    for (const char* name : {"act1_XJDXGC", "act1_XJDWGC", "act1_SCJJ", "act1_Rename", "act1_GCSX",
                             "act1_drbzsj_kv", "act1_DCBZSJ", "act1_DRBZSJ2", "act1_DCBZSJ2"})
        pm1->addAction(action(QString::fromLatin1(name)));
    connect(cxTreeList1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { cxTreeList1FocusedNodeChanged(current); });
    connect(cxTreeList1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        pm1Popup();
        pm1->popup(cxTreeList1->viewport()->mapToGlobal(at));
    });
}

// The pages beside the tree: a blank one, then the section, single and
// unit project pages, whose frames are made when first reached.
void Tfrm_ztKzj::buildPages(QSplitter* splitter)
{
    pc_Main = new QTabWidget(splitter);
    pc_Main->setObjectName(QStringLiteral("pc_Main"));
    pc_Main->tabBar()->hide();
    auto page = [this](const QString& name, const QString& caption) {
        auto* p = new QWidget(pc_Main);
        p->setObjectName(name);
        auto* box = new QVBoxLayout(p);
        box->setContentsMargins(0, 0, 0, 0);
        pc_Main->addTab(p, caption);
        return p;
    };
    ts_blank = new QWidget(pc_Main);
    ts_blank->setObjectName(QStringLiteral("ts_blank"));
    pc_Main->addTab(ts_blank, QString());
    ts_bdxx = page(QStringLiteral("ts_bdxx"), QStringLiteral("标段信息"));
    ts_dxgc = page(QStringLiteral("ts_dxgc"), QStringLiteral("单项信息"));
    ts_dwgc = page(QStringLiteral("ts_dwgc"), QStringLiteral("单位信息"));
    // A page shown before anything reached its frame gets it then.
    connect(pc_Main, &QTabWidget::currentChanged, this, [this] {
        QWidget* current = pc_Main->currentWidget();
        if (current == ts_bdxx)
            FrameBdxx.get();
        else if (current == ts_dxgc)
            FrameXmxx.get();
        else if (current == ts_dwgc)
            FrameZyxx.get();
    });
}

template <class Frame, class... Options>
Frame* Tfrm_ztKzj::newFrame(Options... options)
{
    return new Frame([this]() -> TDM& { return dataModule(); }, &G, options...);
}

void Tfrm_ztKzj::placeFrame(QWidget* page, QWidget* frame)
{
    frame->setParent(page);
    page->layout()->addWidget(frame);
    // On a page already on screen the frame shows now, not at the layout's
    // later turn.
    if (page->isVisible()) {
        frame->show();
        page->layout()->activate();
    }
}

TFrameBD* Tfrm_ztKzj::makeSectionFrame()
{
    auto* frame = newFrame<TFrameBD>(FEdition.isTender());
    placeFrame(ts_bdxx, frame);
    return frame;
}

// The name boxes: an edit is stored and goes to the tree; which boxes take
// typing is decided as each page is shown (nameGivable).
TFrameXM* Tfrm_ztKzj::makeSingleFrame()
{
    auto* frame = newFrame<TFrameXM>(FEdition.isTender());
    placeFrame(ts_dxgc, frame);
    connect(frame->edtXMMC, &QLineEdit::editingFinished, this, &Tfrm_ztKzj::FrameXmxxedtXMMCExit);
    connect(frame->edtXMMC2, &QLineEdit::editingFinished, this, &Tfrm_ztKzj::FrameXmxxedtXMMC2Exit);
    return frame;
}

TFrameZY* Tfrm_ztKzj::makeUnitFrame()
{
    auto* frame = newFrame<TFrameZY>();
    frame->pages.showExcelImport = [this](TDRType kind, int zyid, const QString& file, TPageModel* grid) {
        ShowExcelImport(kind, zyid, file, grid);
    };
    placeFrame(ts_dwgc, frame);
    connect(frame->edt_xx_zymc, &QLineEdit::editingFinished, this, &Tfrm_ztKzj::FrameZyxxedt_xx_zymcExit);
    if (FBidImportsHidden)
        frame->gnShowButton(1, false);
    return frame;
}

// The status bar and its progress.
void Tfrm_ztKzj::buildStatusBar()
{
    RzStatusBar1 = new QStatusBar(this);
    RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
    RzProgressStatus1 = new QProgressBar(RzStatusBar1);
    RzProgressStatus1->setObjectName(QStringLiteral("RzProgressStatus1"));
    RzProgressStatus1->setRange(0, 100);
    RzProgressStatus1->setValue(0);
    RzStatusBar1->addWidget(RzProgressStatus1);
    setStatusBar(RzStatusBar1);
}

bool Tfrm_ztKzj::buttonShown(const QString& name) const
{
    const QAction* slot = FButtonSlots.value(name);
    return slot && slot->isVisible();
}

qint64 Tfrm_ztKzj::channelId() const
{
    return FChannel ? FChannel->channelId() : 0;
}

void Tfrm_ztKzj::applyCaption(const QString& caption, const QString& title)
{
    setWindowTitle(caption);
    QGuiApplication::setApplicationDisplayName(title);
}

void Tfrm_ztKzj::FormCreate(const QStringList& args)
{
    // The link message by name; the window listens on its own channel,
    // whose id stands where the window handle did.
    rwmWM_Quarvel = QString::fromLatin1(QuarvelLink::kMessageName);
    FChannel = new platform::MessageReceiver(this);
    FChannel->listen();

    // A fresh window: no project's paths or names, no host, an empty tree.
    if (FEdition.clearsNamesAtCreate)
        G.clearPathsAndNames();
    G.gUpdateUrl.clear();
    G.gHostWnd = 0;
    cxTreeList1->clear();
    pc_Main->tabBar()->hide();
    pc_Main->setCurrentWidget(ts_blank);

    // The shared block Orlinde reads, naming this window's channel.
    FHostLink.setMainWnd(qint32(channelId()));
    FHostLink.create();

    // The control-price caption and mode; the tender edition's own.
    applyCaption(QStringLiteral("清单控制价制作系统"), QStringLiteral("清单控制价制作系统"));
    G.gWorkMode = wmControlPrice;
    if (FEdition.isTender()) {
        applyCaption(FEdition.caption, FEdition.caption);
        G.gWorkMode = FEdition.defaultMode;
    }

    // Pages and styles from the program's folder; the version in the status bar.
    const QString appDir = QDir::cleanPath(platform::programDir());
    G.gResDir = appDir + QStringLiteral("/res");
    rztlbtn_Version->setText(QStringLiteral("版本：V") + QStringLiteral(SUITE_VERSION));

    // The work folder under the user's own temp folder: the shared one is open to all.
    G.gBusy = false;
    G.gTempDir = platform::privateTempDir();
    QString workError;
    G.gWorkDir = PrepareWorkFolder(G.gTempDir, &workError);
    if (G.gWorkDir.isEmpty())
        LogInfo(QStringLiteral("work folder refused: ") + workError);
    G.gExportDir = G.gWorkDir.isEmpty() ? QString() : G.gWorkDir + QStringLiteral("/dcml");
    QCoreApplication::processEvents();

    // The templates beside the program; without the database template no project opens.
    G.gAppDir = appDir;
    G.gReportDir = appDir + QStringLiteral("/bb");
    G.gDbTemplateFile = appDir + QStringLiteral("/db/bid.sdb");
    G.gYdbTemplateFile = appDir + QStringLiteral("/db/mbydb.YDB");
    if (!QFileInfo(G.gDbTemplateFile).isFile()) {
        platform::Prompter::instance().message(QStringLiteral("数据库模板文件丢失，不能打开程序！"),
                                               QStringLiteral("提示"));
        FTerminate = true;
    } else if (G.gWorkDir.isEmpty()) {
        // Without a private work folder no project may open.
        platform::Prompter::instance().message(workError, QStringLiteral("错误"), platform::Prompter::Icon::Error);
        FTerminate = true;
    }

    // The actions' visibility rules take over at once.
    FVisibilityMode = VisibilityModeAtShow(FEdition, G.gWorkMode);
    UpdateActions();

    // The command line: bid mode with a host, or a file to open.
    const TCommandLineOutcome outcome = ApplyCommandLine(args, FEdition, G);
    for (const QString& line : outcome.logLines)
        LogInfo(line);
    if (!outcome.message.isEmpty())
        platform::Prompter::instance().message(outcome.message, QStringLiteral("提示"));
    if (outcome.bidMode) {
        // The unit frame hides its import buttons when it is made.
        FBidImportsHidden = true;
        if (FrameZyxx.made())
            FrameZyxx->gnShowButton(1, false);
        applyCaption(FEdition.bidCaption, FEdition.bidTitle);
    }
    FVisibilityMode = VisibilityModeAtShow(FEdition, G.gWorkMode);
    UpdateActions();
}

TActionRule Tfrm_ztKzj::currentRule(const QString& actionName) const
{
    return ActionRule(actionName, actionInputs());
}

TActionInputs Tfrm_ztKzj::actionInputs() const
{
    TActionInputs in;
    in.mode = G.gWorkMode;
    in.visibilityMode = FVisibilityMode;
    in.treeEmpty = cxTreeList1->topLevelItemCount() == 0;
    in.hasUpdateUrl = !G.gUpdateUrl.isEmpty();
    in.ydbxSourceKept = !G.gSourceYdbxName.isEmpty() && !G.gWorkDir.isEmpty()
                        && QFileInfo::exists(G.gWorkDir + QLatin1Char('/') + G.gSourceYdbxName);
    return in;
}

void Tfrm_ztKzj::UpdateActions()
{
    const TActionInputs in = actionInputs();
    for (auto it = FActions.cbegin(); it != FActions.cend(); ++it) {
        const TActionRule rule = ActionRule(it.key(), in);
        it.value()->setEnabled(rule.enabled);
        it.value()->setVisible(rule.visible);
    }
    for (auto it = FButtons.cbegin(); it != FButtons.cend(); ++it) {
        QAction* bound = it.value()->defaultAction();
        // The toolbar's own action of a button sets the button's enabled
        // state whenever it changes (shown, hidden): it follows the bound one,
        // or a button shown with the mode would be enabled without a project.
        FButtonSlots.value(it.key())->setEnabled(bound->isEnabled());
        FButtonSlots.value(it.key())->setVisible(!kHiddenButtons.contains(it.key()) && bound->isVisible());
        // A button with a caption of its own keeps it over its action's,
        // which each change of the action puts back.
        if (FButtonCaptions.contains(it.key()))
            it.value()->setText(FButtonCaptions.value(it.key()));
    }
}

void Tfrm_ztKzj::ApplyVisibilityAfterOpen()
{
    FVisibilityMode = VisibilityModeAfterOpen(G.gWorkMode);
    UpdateActions();
}

void Tfrm_ztKzj::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void Tfrm_ztKzj::FormShow()
{
    LogInfo(QStringLiteral("Handle:") + QString::number(channelId()));
    FHostLink.writeState(1);
    tmr_update->start();
    FVisibilityMode = VisibilityModeAtShow(FEdition, G.gWorkMode);
    UpdateActions();
}

void Tfrm_ztKzj::tmr_updateTimer()
{
    tmr_update->stop();
    act0_updateExecute(true);
    if (!G.gOpenFileName.isEmpty() && G.gOpenFileName != QLatin1String("/afterupgrade")) {
        dlgOpen1Tag = -1;
        action(QStringLiteral("act0_Open"))->trigger();
    }
}

void Tfrm_ztKzj::act0_updateExecute(bool fromTimer)
{
    // The workbench defines no update address: nothing to check.
    if (G.gUpdateUrl.isEmpty())
        return;
    TUpdateClient client(autoUpdate);
    ConfigureWorkbenchUpdate(autoUpdate, client);
    client.updateUrl = G.gUpdateUrl;
    client.hooks.internetConnected = internetConnected;
    client.hooks.showWait = [wait = waitWindow](const QString& text) {
        if (wait) {
            wait->setMessage(text);
            wait->show();
            wait->LabelMsg->repaint();
        }
    };
    client.hooks.hideWait = [wait = waitWindow] {
        if (wait)
            wait->hide();
    };
    client.hooks.terminate = [this] { endRun(); };   // the updater runs now
    client.actUpdateExecute(fromTimer);
    updaterStarted = client.updaterStarted;
}

void Tfrm_ztKzj::closeEvent(QCloseEvent* event)
{
    if (!FormClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    Q_EMIT closed();
}

bool Tfrm_ztKzj::FormClose()
{
    if (FClosed)
        return true;
    // Closing by the frame with a project open goes Quit's way, so unsaved
    // work is asked about.
    if (cxTreeList1->topLevelItemCount() > 0 && quitRoad && !quitRoad())
        return false;
    FHostLink.close();
    FClosed = true;
    return true;
}

void Tfrm_ztKzj::endRun()
{
    if (!FClosed) {
        FHostLink.close();
        FClosed = true;
    }
    hide();
    Q_EMIT closed();
}

void Tfrm_ztKzj::ShowBdxxPage()
{
    pc_Main->tabBar()->hide();
    pc_Main->setCurrentWidget(ts_bdxx);
    FrameBdxx->SetBDXX_KV();
    FrameBdxx->cxPageControl1->setCurrentWidget(FrameBdxx->ts_bd_bdxx);
}

void Tfrm_ztKzj::ShowXmxxPage(const QString& AXmid)
{
    pc_Main->tabBar()->hide();
    pc_Main->setCurrentWidget(ts_dxgc);
    setReadOnlyLook(FrameXmxx->edtXMMC, !nameGivable(1, AXmid));
    FrameXmxx->SetXMXX(AXmid);
    FrameXmxx->cxPageControl1->setCurrentWidget(FrameXmxx->ts_xm_xx);
}

void Tfrm_ztKzj::ShowZyxxPage(const QString& AXmid, const QString& AZyid)
{
    pc_Main->tabBar()->hide();
    pc_Main->setCurrentWidget(ts_dwgc);
    FrameZyxx->namesEditable = nameGivable(2, AZyid);
    FrameZyxx->SetZYXX(AXmid, AZyid);
    FrameZyxx->cxPageZYXX->setCurrentWidget(FrameZyxx->ts_zy_xx);
    FrameZyxx->showDWGCXX(AXmid, AZyid);
}

void Tfrm_ztKzj::ShowExcelImport(TDRType kind, int zyid, const QString& fileName, TPageModel* grid)
{
    if (!frmExcelDRSZ)
        frmExcelDRSZ = new TfrmExcelDRSZ([this]() -> sqlite::Connection& { return dataModule().conSDB; },
                                         [this] { return G.gTemplateCode; }, this);
    frmExcelDRSZ->FZYID = zyid;
    frmExcelDRSZ->FXlsFileName = fileName;
    frmExcelDRSZ->FDRType = kind;
    const TImportGrid fields = FrameZyxx->pages.importGrid(grid);
    // The dialog tells its own failures; it is shown whatever they were.
    frmExcelDRSZ->InitExcelData(grid ? &fields : nullptr, fileName);
    frmExcelDRSZ->exec();
}

void Tfrm_ztKzj::ZipForgeOverallProgress(double progress, ProgressPhase phase)
{
    if (phase == ProgressPhase::Starts)
        RzProgressStatus1->setValue(0);
    else if (phase == ProgressPhase::Ends)
        RzProgressStatus1->setValue(100);
    RzProgressStatus1->setValue(qRound(progress));
    QCoreApplication::processEvents();
}

void Tfrm_ztKzj::NotifyBidProjectSaved()
{
    ReportBidProjectSaved(FHostLink, G.gHostWnd, hostPolling, platform::Prompter::instance());
}

void Tfrm_ztKzj::NotifyBidBillGenerated()
{
    // The host has the bill; the run ends here.
    if (ReportBidBillGenerated(FHostLink, G.gHostWnd, hostPolling, platform::Prompter::instance()))
        endRun();
}

void Tfrm_ztKzj::FrameZyxxgrid_jrgDBTableView1DataControllerSummaryAfterSummary(QObject* ASender)
{
    FrameZyxx->grid_jrgDBTableView1DataControllerSummaryAfterSummary(ASender);
}

void Tfrm_ztKzj::FrameZyxxgrid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
    QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText)
{
    FrameZyxx->grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
        Sender, AValue, AIsFooter, AText);
}

void Tfrm_ztKzj::FrameZyxxgrid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
    QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText)
{
    FrameZyxx->grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
        Sender, AValue, AIsFooter, AText);
}

bool Tfrm_ztKzj::nameGivable(int level, const QString& id)
{
    bool ok = false;
    const qint64 key = id.trimmed().toLongLong(&ok);
    if (!ok || (level != 1 && level != 2))
        return false;
    // The single project that holds the units standing directly under the
    // section is the section's own label, not a project one names.
    if (level == 1 && key == kSectionUnitsXmid)
        return false;
    if (G.gWorkMode != wmBid)
        return true;
    // A bid keeps the tender's catalogue: only what the bidder added is his
    // to name.
    try {
        return dataModule()
                   .conSDB
                   .scalar(level == 1 ? QStringLiteral("SELECT count(*) FROM M_XMXX WHERE XMID=?")
                                      : QStringLiteral("SELECT count(*) FROM M_ZYXX WHERE ZYID=?"),
                           {key})
                   .toLongLong()
               == 0;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("name givable: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void Tfrm_ztKzj::renameFocusedNode(const QString& text, int level)
{
    QTreeWidgetItem* node = cxTreeList1->currentItem();
    if (!node || node->text(0) == text.trimmed())
        return;
    const int nodeLevel = node->parent() ? (node->parent()->parent() ? 2 : 1) : 0;
    if (nodeLevel != level || !nameGivable(level, node->text(1)))
        return;
    QLineEdit* box = level == 1 ? FrameXmxx->edtXMMC : FrameZyxx->edt_xx_zymc;
    const QString name = text.trimmed();
    platform::Prompter& prompter = platform::Prompter::instance();
    // A refused name leaves the stored one in the box.
    const auto refuse = [&](const QString& message) {
        box->setText(node->text(0));
        box->setCursorPosition(0);
        prompter.message(message, QStringLiteral("提示"));
    };
    if (name.isEmpty()) {
        refuse(level == 1 ? QStringLiteral("单项工程名称不能为空！") : QStringLiteral("单位工程名称不能为空！"));
        return;
    }
    sqlite::Connection& db = dataModule().conSDB;
    try {
        // The generators and the interface files refuse repeated names, and
        // the mapping of an interface file pairs by name: refused here, at
        // the place it is typed.
        const bool repeated =
            level == 1
                ? db.scalar(QStringLiteral("SELECT count(*) FROM ZT_XMXX WHERE trim(XMMC)=? AND XMID<>?"),
                            {name, node->text(1)})
                          .toLongLong()
                      > 0
                : db.scalar(QStringLiteral("SELECT count(*) FROM ZT_ZYXX WHERE trim(ZYMC)=? AND ZYID<>? AND "
                                           "XMID=(SELECT XMID FROM ZT_ZYXX WHERE ZYID=?)"),
                            {name, node->text(1), node->text(1)})
                          .toLongLong()
                      > 0;
        if (repeated) {
            refuse(level == 1 ? QStringLiteral("已有名为[%1]的单项工程，单项工程名称不能重复！").arg(name)
                              : QStringLiteral("本单项工程下已有名为[%1]的单位工程，单位工程名称不能重复！").arg(name));
            return;
        }
        if (level == 1)
            db.execute(QStringLiteral("UPDATE XMXX SET XMMC=? WHERE XMID=?"), QVariantList{name, node->text(1)});
        else
            db.execute(QStringLiteral("UPDATE ZYXX SET ZYMC=? WHERE ZYID=?"), QVariantList{name, node->text(1)});
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("rename: ") + QString::fromUtf8(e.what()));
        refuse(QStringLiteral("保存名称出错！"));
        return;
    }
    node->setText(0, name);
    box->setText(name);
    box->setCursorPosition(0);
}

void Tfrm_ztKzj::FrameXmxxedtXMMCExit()
{
    renameFocusedNode(FrameXmxx->edtXMMC->text(), 1);
}

void Tfrm_ztKzj::FrameXmxxedtXMMC2Exit()
{
    renameFocusedNode(FrameXmxx->edtXMMC2->text(), 1);
}

void Tfrm_ztKzj::FrameZyxxedt_xx_zymcExit()
{
    renameFocusedNode(FrameZyxx->edt_xx_zymc->text(), 2);
}

void Tfrm_ztKzj::RzToolButton1Click()
{
    if (showNewProjectDialog)
        showNewProjectDialog();
}

} // namespace cost
