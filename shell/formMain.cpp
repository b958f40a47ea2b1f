/*
 * Builds and drives the main window: step buttons on the left, a top bar, a stack of pages and a
 * status bar. The constructor makes the widgets and ends with FormCreate, which sets up the state;
 * the first showing runs FormShow, which scales the layout, takes in the content forms and starts
 * the timers. The open bid lives in FOpenBid, and UpdateActions derives from it which actions are
 * enabled, with the step buttons following their actions. Opening, saving and generating reach the
 * window through the hook methods, such as showWait and statusBars. Closing goes through
 * FormClose, which may refuse, and otherwise clears the work folders.
 */
#include "shell/formMain.h"
#include "boq/forms/FormGCLQD.h"
#include "boq/forms/ImpSheet.h"
#include "shell/StatusPane.h"
#include "shell/MainWindowSupport.h"
#include "shell/MainTitle.h"

#include "boq/excel/VelExcelFrom.h"

#include "docgen/pdf/BidPdfSettings.h"
#include "bid/forms/MergeRoads.h"

#include <algorithm>

#include "common/update/AutoUpdate.h"
#include "shell/OrlindeTrace.h"
#include "bid/BidSave.h"
#include "bid/PackageFiles.h"
#include "shell/PackagePage.h"
#include "bid/PackageSelect.h"
#include "bid/forms/ProgramPage.h"
#include "bid/TenderInfo.h"
#include "bid/TenderOpen.h"
#include "shell/TenderPages.h"
#include "docgen/forms/PDFiumMainFrame.h"
#include "common/update/VersionCheck.h"
#include "content/ContentWorkbench.h"
#include "boq/dm_Unit.h"
#include "shell/frmAbout.h"
#include "common/forms/frmWait.h"

#include "common/ClientCode.h"
#include "common/OfficeProbe.h"
#include "bid/forms/frmRMB.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include "common/OrlindeSettings.h"

#include <QAction>
#include <QResizeEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QPointer>
#include <QDeadlineTimer>

// For code that holds no pointer to the main window: it is looked for among the top-level widgets,
// and without one the built-in title is returned.
QString MainWindowAppTitle()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TfrmMain*>(w))
            return AppTitle(main->state().ini);
    return QString::fromUtf8(kDefaultAppTitle);
}

using namespace mainwin;

namespace {

const QColor kNavBlue(0x1d, 0x3b, 0x5c);
const QColor kAccent(0x1f, 0x6f, 0xb2);

// The picture of a navigation button: a round badge with one character.
QPixmap navPicture(const QString& glyph, int size)
{
    // The pixmap is made in device pixels and then marked with the ratio, so the drawing below
    // stays in logical units. A size of 64 at ratio 2 gives 128 by 128 pixels and is still drawn
    // as 64.
    const qreal dpr = qApp->devicePixelRatio();
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline grows with the badge, 2 units at size 64, and does not fall below 1.
    p.setPen(QPen(QColor(255, 255, 255, 200), qMax(1.0, size / 32.0)));
    p.setBrush(QColor(0x2c, 0x5a, 0x8a));
    // The margin, 3.84 at size 64, keeps the outline from being cut off at the pixmap's edge.
    const qreal m = size * 0.06;
    p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
    QFont f = qApp->font();
    // Whole-number arithmetic: size 64 gives 25, and small badges stop at 8.
    f.setPixelSize(qMax(8, size * 4 / 10));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph);
    return pm;
}

// The step marker: a small triangle pointing at the current step.
QPixmap markerPicture(int size)
{
    const qreal dpr = qApp->devicePixelRatio();
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    // The tip lies on the left edge at half height, so the marker points back at the button it
    // stands to the right of.
    tri.moveTo(size * 0.15, size * 0.5);
    tri.lineTo(size * 0.9, size * 0.1);
    tri.lineTo(size * 0.9, size * 0.9);
    tri.closeSubpath();
    p.fillPath(tri, QColor(0xf5, 0xa6, 0x23));
    return pm;
}

} // namespace

// Position and size are given in design units relative to w's parent. It is meant for widgets that
// no layout manages, since a layout would move them again.
void TfrmMain::place(QWidget* w, int x, int y, int width, int height) const
{
    w->setGeometry(toScreen(x), toScreen(y), toScreen(width), toScreen(height));
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    // The order matters: menus, navigation, top bar and pages connect to the actions, so these
    // come first. The pages are added to pcMain, which has to exist before buildPages().
    buildActions();
    buildMenus();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnl_m_main"));
    auto* h = new QHBoxLayout(central);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(buildNavigation());
    auto* right = new QWidget(central);
    auto* v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(buildTopBar());
    pcMain = new QStackedWidget(right);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    v->addWidget(pcMain, 1);
    h->addWidget(right, 1);
    setCentralWidget(central);
    buildPages();
    buildStatusBar();

    update_timer = new QTimer(this);
    update_timer->setObjectName(QStringLiteral("update_timer"));
    update_timer->setInterval(1000);
    // Single shot: it fires once, a second after FormShow has started it.
    update_timer->setSingleShot(true);
    connect(update_timer, &QTimer::timeout, this, &TfrmMain::update_timerTimer);

    // Actions follow the state while the program idles.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setInterval(250);
    // The poll picks up changes to FOpenBid that do not go through a setter here. An action may
    // therefore lag behind the state by up to 250 ms, except where UpdateActions() is called
    // directly.
    connect(FIdleTimer, &QTimer::timeout, this, &TfrmMain::UpdateActions);

    // The hooks let the update client use this window's wait form, status pane and close without
    // knowing the window. They capture this, so the client must not outlive it.
    updateClient = std::make_unique<TUpdateClient>();
    updateClient->hooks.showWait = [this](const QString& text) { showWait(text); };
    updateClient->hooks.setWaitText = [this](const QString& text) {
        if (FForms.frmWait)
            FForms.frmWait->setMessage(text);
    };
    updateClient->hooks.hideWait = [this] { hideWait(); };
    updateClient->hooks.statusText = [this](const QString& text) { RzStatusPane4->setText(text); };
    updateClient->hooks.terminate = [this] { closeMainWindow(); };

    // A child of the window outside every layout, so that it can float over the pages;
    // smartMessage() gives it text and position.
    advASMB_xxts = new QLabel(this);
    advASMB_xxts->setObjectName(QStringLiteral("advASMB_xxts"));
    advASMB_xxts->setAlignment(Qt::AlignCenter);
    advASMB_xxts->setStyleSheet(QStringLiteral(
        "QLabel { background: #fffbe6; color: #333; border: 1px solid #e6c96b; border-radius: 4px; padding: 8px 16px; }"));
    advASMB_xxts->hide();

    // Last, because it reaches for the finished pages, the actions and updateClient.
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
}

// --- construction ----------------------------------------------------------

void TfrmMain::buildActions()
{
    auto make = [this](QAction*& a, const char* name, const QString& text, auto slot,
                       bool checkable = false) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        // triggered comes from the user or from trigger(), not from setChecked(). FormShow can
        // therefore set the check marks without running the handlers.
        connect(a, &QAction::triggered, this, slot);
        ActionList1.append(a);
    };
    make(actOpen, "actOpen", QStringLiteral("打开"), [this] { actOpenExecute(); });
    make(actSave, "actSave", QStringLiteral("保存"), [this] { actSaveExecute(true); });
    make(actExit, "actExit", QStringLiteral("退出"), [this] { actExitExecute(); });
    make(actToolbar, "actToolbar", QStringLiteral("工具栏"), [this] { actToolbarExecute(); });
    make(actZbwj, "actZbwj", QStringLiteral("招标文件"), [this] { actZbwjExecute(); });
    make(actHome, "actHome", QStringLiteral("首页"), [this] { actHomeExecute(); });
    make(actXmfb, "actXmfb", QStringLiteral("项目分包"), [this] { actXmfbExecute(); });
    make(actTbnr, "actTbnr", QStringLiteral("投标内容"), [this] { actTbnrExecute(); });
    // Runs the same handler as actTbnr; actTbnrUpdate() enables and disables the two together.
    make(actXzfb_Next, "actXzfb_Next", QStringLiteral("下一步"), [this] { actTbnrExecute(); });
    make(actPdf, "actPdf", QStringLiteral("生成标书"), [this] { actPdfExecute(); });
    make(actExport, "actExport", QStringLiteral("导出文件"), [this] { actExportExecute(); });
    make(actXZZBFJ, "actXZZBFJ", QStringLiteral("下载招标附件"), [this] { actXZZBFJExecute(); });
    make(actRMB, "actRMB", QStringLiteral("金额大小写转换"), [this] { actRMBExecute(); });
    make(actCalc, "actCalc", QStringLiteral("计算器"), [this] { actCalcExecute(); });
    make(act_Hestrin, "act_Hestrin", QStringLiteral("环境检测"), [this] { act_HestrinExecute(); });
    make(actCompressionImage, "actCompressionImage", QStringLiteral("压缩图片"),
         [this] { actCompressionImageExecute(); }, true);
    make(act_SplitPDF, "act_SplitPDF", QStringLiteral("分割PDF文件处理"),
         [this] { act_SplitPDFExecute(); }, true);
    make(act_wkhtmltopdf, "act_wkhtmltopdf", QStringLiteral("wkHtmlToPDF"),
         [this] { act_wkhtmltopdfExecute(); }, true);
    make(act_dxXSZBWJ, "act_dxXSZBWJ", QStringLiteral("dso显示招标文件"),
         [this] { act_dxXSZBWJExecute(); }, true);
    make(act_sz_syVba, "act_sz_syVba", QStringLiteral("使用VBA"), [this] { act_sz_syVbaExecute(); },
         true);
    make(actUpdate, "actUpdate", QStringLiteral("检查更新"), [this] { actUpdateExecute(false); });
    make(actHelp, "actHelp", QStringLiteral("帮助"), [this] { actHelpExecute(); });
    make(actAbout, "actAbout", QStringLiteral("关于..."), [this] { actAboutExecute(); });
    make(act_wjdc, "act_wjdc", QStringLiteral("文件导出"), [this] { act_wjdcExecute(); });

    // The checkable actions toggle themselves; their handlers read the new
    // state, so the triggered signal is what they hang on.
    actHome->setToolTip(QStringLiteral("首页"));
    actTbnr->setToolTip(QStringLiteral("投标内容"));
    actOpen->setToolTip(QStringLiteral("打开"));
    actOpen->setShortcut(QKeySequence::Open);
    actSave->setShortcut(QKeySequence::Save);
}

void TfrmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("文件"));
    file->addAction(actOpen);
    file->addAction(actSave);
    file->addSeparator();
    file->addAction(actExit);
    QMenu* view = bar->addMenu(QStringLiteral("查看"));
    view->addAction(actToolbar);
    view->addSeparator();
    view->addAction(actZbwj);
    QMenu* work = bar->addMenu(QStringLiteral("操作"));
    work->addAction(actHome);
    work->addAction(actXmfb);
    work->addAction(actTbnr);
    work->addSeparator();
    work->addAction(actPdf);
    work->addAction(actExport);
    // The actions are brought up to date before the menu is drawn, instead of showing what the
    // last idle tick left. tellWhyExportIsClosed() comes second so that it finds the fresh state.
    connect(work, &QMenu::aboutToShow, this, [this] {
        UpdateActions();
        tellWhyExportIsClosed();
    });
    work->addAction(actXZZBFJ);
    QMenu* tools = bar->addMenu(QStringLiteral("工具"));
    tools->addAction(actRMB);
    tools->addAction(actCalc);
    tools->addAction(act_Hestrin);
    tools->addSeparator();
    tools->addAction(actCompressionImage);
    QMenu* settings = bar->addMenu(QStringLiteral("设置"));
    settings->addAction(act_SplitPDF);
    settings->addAction(act_wkhtmltopdf);
    settings->addAction(act_dxXSZBWJ);
    settings->addAction(act_sz_syVba);
    QMenu* help = bar->addMenu(QStringLiteral("帮助"));
    help->addAction(actUpdate);
    help->addSeparator();
    help->addAction(actHelp);
    help->addAction(actAbout);
}

QWidget* TfrmMain::buildNavigation()
{
    pnl_m_02 = new QWidget(this);
    pnl_m_02->setObjectName(QStringLiteral("pnl_m_02"));
    pnl_m_02->setAttribute(Qt::WA_StyledBackground, true);
    pnl_m_02->setStyleSheet(QStringLiteral(
        "QWidget#pnl_m_02 { background: #1d3b5c; }"
        "QToolButton { border: none; background: transparent; }"
        "QToolButton:hover { background: rgba(255,255,255,0.10); border-radius: 8px; }"
        "QLabel { color: #dfe8f2; background: transparent; }"));
    auto* v = new QVBoxLayout(pnl_m_02);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    FLogo = new QLabel(QStringLiteral("投标\n编制"), pnl_m_02);
    FLogo->setObjectName(QStringLiteral("pnl_m_logo"));
    static_cast<QLabel*>(FLogo)->setAlignment(Qt::AlignCenter);
    FLogo->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; background: #16304c; }"));
    v->addWidget(FLogo);

    pnl_m_dh = new QWidget(pnl_m_02);
    pnl_m_dh->setObjectName(QStringLiteral("pnl_m_dh"));
    v->addWidget(pnl_m_dh);
    v->addStretch(1);

    // Each row points at the member variables to fill, so one loop can build the four steps. The
    // loop sets no positions; initformkj_Scale() does that once the scale is known, from lists of
    // its own in the same order.
    struct Entry {
        QWidget** panel;
        QToolButton** button;
        QLabel** marker;
        const char* panelName;
        const char* buttonName;
        const char* markerName;
        const char* glyph;
        const char* caption;
    };
    const Entry entries[] = {
        {&pnl_dh_ck, &dh_btn_ck, &dh_img_ck, "pnl_dh_ck", "dh_btn_ck", "dh_img_ck", "招", "查看招标文件"},
        {&pnl_dh_xzfb, &dh_btn_xzfb, &dh_img_xzfb, "pnl_dh_xzfb", "dh_btn_xzfb", "dh_img_xzfb", "分", "选择分包"},
        {&pnl_dh_wjbz, &dh_btn_wjbz, &dh_img_wjbz, "pnl_dh_wjbz", "dh_btn_wjbz", "dh_img_wjbz", "编", "编制标书"},
        {&pnl_dh_wjdc, &dh_btn_wjdc, &dh_img_wjdc, "pnl_dh_wjdc", "dh_btn_wjdc", "dh_img_wjdc", "导", "导出标书"},
    };
    for (const Entry& e : entries) {
        auto* panel = new QWidget(pnl_m_dh);
        panel->setObjectName(QString::fromLatin1(e.panelName));
        auto* button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(e.buttonName));
        button->setToolTip(QString::fromUtf8(e.caption));
        // Kept on the button because the icon can be drawn only when its pixel size is known;
        // initformkj_Scale() reads it back.
        button->setProperty("glyph", QString::fromUtf8(e.glyph));
        auto* caption = new QLabel(QString::fromUtf8(e.caption), panel);
        // initformkj_Scale() finds the caption by this name, the panel's name with _cap added, as
        // no member points at it.
        caption->setObjectName(QString::fromLatin1(e.panelName) + QStringLiteral("_cap"));
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto* marker = new QLabel(panel);
        marker->setObjectName(QString::fromLatin1(e.markerName));
        marker->hide();
        *e.panel = panel;
        *e.button = button;
        *e.marker = marker;
    }
    // This button calls its handler directly and has no action to follow, so actXmfbUpdate()
    // enables and disables it.
    connect(dh_btn_ck, &QToolButton::clicked, this, &TfrmMain::dh_btn_ckClick);
    connect(dh_btn_xzfb, &QToolButton::clicked, actXmfb, &QAction::trigger);
    connect(dh_btn_wjbz, &QToolButton::clicked, actTbnr, &QAction::trigger);
    connect(dh_btn_wjdc, &QToolButton::clicked, act_wjdc, &QAction::trigger);
    // A step button is usable when its action is: a click on a disabled
    // action would do nothing and say nothing.
    for (const auto& [button, action] : {std::pair{dh_btn_xzfb, actXmfb}, std::pair{dh_btn_wjbz, actTbnr},
                                         std::pair{dh_btn_wjdc, act_wjdc}}) {
        // enabledChanged reports later changes, so the present state is copied once by hand.
        button->setEnabled(action->isEnabled());
        connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    }
    return pnl_m_02;
}

QWidget* TfrmMain::buildTopBar()
{
    pnl_m_05_1 = new QWidget(this);
    pnl_m_05_1->setObjectName(QStringLiteral("pnl_m_05_1"));
    pnl_m_05_1->setAttribute(Qt::WA_StyledBackground, true);
    pnl_m_05_1->setStyleSheet(QStringLiteral(
        "QWidget#pnl_m_05_1 { background: #ffffff; border-bottom: 1px solid #d5dfea; }"
        "QToolButton { border: 1px solid #1f6fb2; border-radius: 4px; color: #1f6fb2; background: #fff; }"
        "QToolButton:hover { background: #1f6fb2; color: #fff; }"
        "QToolButton#bt1_btn_dkzbwj { background: #1f6fb2; color: #fff; }"
        "QToolButton#bt1_btn_dkzbwj:hover { background: #185a91; }"
        "QProgressBar { border: 1px solid #c9d6e4; border-radius: 3px; background: #eef3f8; }"
        "QProgressBar::chunk { background: #2e9b4f; }"));
    // Resizes of the bar come to eventFilter(), which fits the project panel into the width that
    // is left.
    pnl_m_05_1->installEventFilter(this);

    bt1_lab_jdtxx = new QLabel(QStringLiteral("文件编制进度：0%"), pnl_m_05_1);
    bt1_lab_jdtxx->setObjectName(QStringLiteral("bt1_lab_jdtxx"));
    bt1_jdt = new QProgressBar(pnl_m_05_1);
    bt1_jdt->setObjectName(QStringLiteral("bt1_jdt"));
    bt1_jdt->setRange(0, 100);
    bt1_jdt->setValue(0);
    bt1_jdt->setTextVisible(false);

    auto button = [this](QToolButton*& b, const char* name, const QString& text, QAction* action) {
        b = new QToolButton(pnl_m_05_1);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setCursor(Qt::PointingHandCursor);
        // A null action leaves the button without a click connection.
        if (action)
            connect(b, &QToolButton::clicked, action, &QAction::trigger);
    };
    button(bt1_btn_sy, "bt1_btn_sy", QStringLiteral("首页"), actHome);
    button(bt1_btn_bc, "bt1_btn_bc", QStringLiteral("保存"), actSave);
    button(bt1_btn_dkzbwj, "bt1_btn_dkzbwj", QStringLiteral("打开招标文件"), actOpen);
    button(bt1_btn_drbydywj, "bt1_btn_drbydywj", QStringLiteral("导入备用电源文件"), nullptr);
    button(bt1_btn_drxbzbwj, "bt1_btn_drxbzbwj", QStringLiteral("导入新版招标文件"), nullptr);
    // Until a tender is open the bar offers bt1_btn_dkzbwj. ShowOpenedTender() hides that button
    // and brings up home, save and the project panel instead.
    bt1_btn_sy->hide();
    bt1_btn_bc->hide();
    bt1_btn_drbydywj->hide();
    bt1_btn_drxbzbwj->hide();

    bt1_pnl_xmxx = new QWidget(pnl_m_05_1);
    bt1_pnl_xmxx->setObjectName(QStringLiteral("bt1_pnl_xmxx"));
    auto* xv = new QVBoxLayout(bt1_pnl_xmxx);
    xv->setContentsMargins(0, 0, 0, 0);
    xv->setSpacing(0);
    bt1_lab_xmmc = new QLabel(bt1_pnl_xmxx);
    bt1_lab_xmmc->setObjectName(QStringLiteral("bt1_lab_xmmc"));
    bt1_lab_zbbh = new QLabel(bt1_pnl_xmxx);
    bt1_lab_zbbh->setObjectName(QStringLiteral("bt1_lab_zbbh"));
    xv->addWidget(bt1_lab_xmmc);
    xv->addWidget(bt1_lab_zbbh);
    bt1_pnl_xmxx->hide();
    return pnl_m_05_1;
}

QWidget* TfrmMain::addPage(const char* name)
{
    // The object name is more than a label: showPage(const QString&) finds a page by it among
    // pcMain's direct children.
    auto* page = new QWidget(pcMain);
    page->setObjectName(QString::fromLatin1(name));
    pcMain->addWidget(page);
    return page;
}

namespace {

void fillPage(QWidget* page, QWidget* content)
{
    // The page must not have a layout yet, because a widget refuses a second one.
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
}

// A page that shows one of the program's HTML pages, filling it.
TProgramPage* programPage(QWidget* page, const char* panelName)
{
    // The panel has no template folder yet. FormCreate() hands it to each TProgramPage below the
    // window, and loading a template has to wait until then.
    auto* panel = new TProgramPage(page);
    panel->setObjectName(QString::fromLatin1(panelName));
    fillPage(page, panel);
    return panel;
}

// A page with one centred line of text.
QLabel* textPage(QWidget* page, const QString& text, const char* name, bool wrap)
{
    auto* l = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(wrap);
    l->addWidget(label);
    return label;
}

} // namespace

// The pages of pcMain in their order, then what the scripted runs and the
// page presenters need of them.
void TfrmMain::buildPages()
{
    // The first page added becomes the current one, so the stack stands on tsStart until
    // FormCreate() shows ts_shouye.
    tsStart = addPage("tsStart");
    buildStartPage();
    tsZbwj = addPage("tsZbwj");
    zbwj_HtPanel = programPage(tsZbwj, "zbwj_HtPanel");
    tsXmfb = addPage("tsXmfb");
    xmfb_HtPanel = programPage(tsXmfb, "xmfb_HtPanel");
    // Gets an empty layout here; FormShow() puts the content form into it.
    tsTbnr = addPage("tsTbnr");
    (new QVBoxLayout(tsTbnr))->setContentsMargins(0, 0, 0, 0);
    tsTbwj = addPage("tsTbwj");
    buildTbwjPage();
    tsXMXX = addPage("tsXMXX");
    tsStart3 = addPage("tsStart3");
    tsDCWJ = addPage("tsDCWJ");
    tsTbPdf = addPage("tsTbPdf");
    tsZhPdf = addPage("tsZhPdf");
    buildTbPdfPage();
    ts_shouye = addPage("ts_shouye");
    shouye_HtPanel = programPage(ts_shouye, "shouye_HtPanel");
    // The link goes through actOpen and not straight to its handler, so it does nothing while the
    // action is disabled.
    connect(shouye_HtPanel->bridge(), &TPageBridge::linkActivated, this,
            [this](const QString&, const QVariantMap& attributes) {
                if (attributes.value(QStringLiteral("data-act")).toString() == QLatin1String("open"))
                    actOpen->trigger();
            });
    ts_wait = addPage("ts_wait");
    textPage(ts_wait, QStringLiteral("正在处理，请稍候..."), "waitText", true);
    ts_wjdc_nouse = addPage("ts_wjdc_nouse");
    ts_xbzbxx = addPage("ts_xbzbxx");
    zbxx_HtPanel = programPage(ts_xbzbxx, "zbxx_HtPanel");
    ts_wjdcb = addPage("ts_wjdcb");
    wjdc_HtPanel = programPage(ts_wjdcb, "wjdc_HtPanel");
    connect(wjdc_HtPanel->bridge(), &TPageBridge::linkActivated, this,
            [this](const QString&, const QVariantMap& attributes) { wjdc_HtPanelElementClick(attributes); });
    ts_shouye_html = addPage("ts_shouye_html");
    // Shown by actTbnrExecute() when there is no content tree to work on.
    FNotProvided = addPage("ts_notProvided");
    textPage(FNotProvided, QString::fromUtf8(kNotProvided), "ts_notProvided_text", false);
    // A scripted run learns when the pages show what they should.
    if (OrlindeTraceOn())
        traceShownPages();
    // The presenters are handed the pages and HTML panels made above, so they come after them.
    buildPagePresenters();
}

void TfrmMain::buildStartPage()
{
    auto* l = new QVBoxLayout(tsStart);
    auto* title = new QLabel(QString::fromUtf8(kDefaultAppTitle), tsStart);
    title->setObjectName(QStringLiteral("tsStart_title"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 2);
    title->setFont(f);
    l->addWidget(title, 1);
    auto* footer = new QLabel(tsStart);
    footer->setObjectName(QStringLiteral("RzPanel11"));
    footer->hide();
    l->addWidget(footer);
}

// The generated PDFs, their list and viewer, and the wait panel.
void TfrmMain::buildTbwjPage()
{
    auto* l = new QVBoxLayout(tsTbwj);
    l->setContentsMargins(0, 0, 0, 0);
    {
        // The way on from the generated PDFs to the PDF tab's export.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(6, 4, 6, 4);
        asbtn_dctbwj = new QToolButton(tsTbwj);
        asbtn_dctbwj->setObjectName(QStringLiteral("asbtn_dctbwj"));
        asbtn_dctbwj->setText(QStringLiteral("导出投标文件"));
        asbtn_dctbwj->setToolTip(QStringLiteral("查看投标PDF"));
        connect(asbtn_dctbwj, &QToolButton::clicked, this, [this] { asbtn_dctbwjClick(); });
        // The button follows actXmfb, which is enabled while a tender is open. The first state is
        // copied by hand, since the signal reports changes.
        asbtn_dctbwj->setEnabled(actXmfb->isEnabled());
        connect(actXmfb, &QAction::enabledChanged, asbtn_dctbwj, &QWidget::setEnabled);
        row->addStretch(1);
        row->addWidget(asbtn_dctbwj);
        l->addLayout(row);
    }
    tbwjPanel = new QSplitter(Qt::Horizontal, tsTbwj);
    tbwjPanel->setObjectName(QStringLiteral("tbwjPanel"));
    tbwjFileListBox = new QListWidget(tbwjPanel);
    tbwjFileListBox->setObjectName(QStringLiteral("tbwjFileListBox"));
    tbwjFileListBox->setToolTip(QStringLiteral("选择查看投标文件"));
    // itemClicked comes from the user's mouse, so filling the list or choosing a row from code
    // does not run the handler.
    connect(tbwjFileListBox, &QListWidget::itemClicked, this, [this] { tbwjFileListBoxClick(); });
    wo_tbwj = new TPDFiumMainFrame(tbwjPanel);
    wo_tbwj->setObjectName(QStringLiteral("wo_tbwj"));
    // The viewer is initialised before it is put into the splitter and before any file is given to
    // it.
    wo_tbwj->frmInit();
    tbwjPanel->addWidget(tbwjFileListBox);
    tbwjPanel->addWidget(wo_tbwj);
    // eventFilter() restores the list's share of the width when the splitter is resized or shown.
    tbwjPanel->installEventFilter(this);
    l->addWidget(tbwjPanel);
    WaitGridPanel = new QWidget(tsTbwj);
    WaitGridPanel->setObjectName(QStringLiteral("WaitGridPanel"));
    auto* wl = new QVBoxLayout(WaitGridPanel);
    WaitProgressStatus = new QProgressBar(WaitGridPanel);
    WaitProgressStatus->setObjectName(QStringLiteral("WaitProgressStatus"));
    cntxtMessage = new QLabel(WaitGridPanel);
    cntxtMessage->setObjectName(QStringLiteral("cntxtMessage"));
    cntxtMessage->setAlignment(Qt::AlignCenter);
    cntxtMessage->setWordWrap(true);
    wl->addStretch(1);
    wl->addWidget(WaitProgressStatus);
    wl->addWidget(cntxtMessage);
    wl->addStretch(1);
    l->addWidget(WaitGridPanel);
    WaitGridPanel->hide();
}

// The bid PDF tab: the folder row with "生成标书", then its pages.
void TfrmMain::buildTbPdfPage()
{
    auto* l = new QVBoxLayout(tsTbPdf);
    auto* top = new QWidget(tsTbPdf);
    top->setObjectName(QStringLiteral("tbwj_panel1"));
    auto* tl = new QHBoxLayout(top);
    tl->addWidget(new QLabel(QStringLiteral("请选择生成文件存放路径："), top));
    tbwj_edtSavePath1 = new QLineEdit(top);
    tbwj_edtSavePath1->setObjectName(QStringLiteral("tbwj_edtSavePath1"));
    tl->addWidget(tbwj_edtSavePath1, 1);
    tbwj_btnChoiceFolder = new QPushButton(QStringLiteral("..."), top);
    tbwj_btnChoiceFolder->setObjectName(QStringLiteral("tbwj_btnChoiceFolder"));
    tbwj_btnChoiceFolder->setToolTip(QStringLiteral("选择文件夹"));
    connect(tbwj_btnChoiceFolder, &QPushButton::clicked, this, [this] { tbwj_btnChoiceFolderClick(); });
    tl->addWidget(tbwj_btnChoiceFolder);
    tbwj_btnCreatePDF = new QPushButton(QStringLiteral("生成标书"), top);
    tbwj_btnCreatePDF->setObjectName(QStringLiteral("tbwj_btnCreatePDF"));
    connect(tbwj_btnCreatePDF, &QPushButton::clicked, this, [this] { tbwj_btnCreatePDFClick(); });
    tl->addWidget(tbwj_btnCreatePDF);
    tbwj_panel1 = top;
    l->addWidget(top);
    // tbwj_panel1 is already set at this point, which the filter relies on: each resize of this
    // page gives that panel 38 % of the height.
    tsTbPdf->installEventFilter(this);

    tbwj_pageCon = new QStackedWidget(tsTbPdf);
    tbwj_pageCon->setObjectName(QStringLiteral("tbwj_pageCon"));
    tbwj_tsBlank = new QWidget(tbwj_pageCon);
    tbwj_tsBlank->setObjectName(QStringLiteral("tbwj_tsBlank"));
    tbwj_tsComplete = new QWidget(tbwj_pageCon);
    tbwj_tsComplete->setObjectName(QStringLiteral("tbwj_tsComplete"));
    buildTbPdfCompletePage();
    tbwj_tsProgress = new QWidget(tbwj_pageCon);
    tbwj_tsProgress->setObjectName(QStringLiteral("tbwj_tsProgress"));
    buildTbPdfProgressPage();
    tbwj_tsInfo = new QWidget(tbwj_pageCon);
    tbwj_tsInfo->setObjectName(QStringLiteral("tbwj_tsInfo"));
    {
        auto* il = new QVBoxLayout(tbwj_tsInfo);
        tbwj_InfoRtflb = new QLabel(QStringLiteral("生成投标文件出错！"), tbwj_tsInfo);
        tbwj_InfoRtflb->setObjectName(QStringLiteral("tbwj_InfoRtflb"));
        tbwj_InfoRtflb->setWordWrap(true);
        il->addWidget(tbwj_InfoRtflb, 0, Qt::AlignCenter);
        tbwj_tsInfo->installEventFilter(this);
    }
    tbwj_tsWait = new QWidget(tbwj_pageCon);
    tbwj_tsWait->setObjectName(QStringLiteral("tbwj_tsWait"));
    // The order of adding fixes the order of the pages. tbwj_tsBlank comes first and is thereby
    // the current page from the start.
    for (QWidget* page : {tbwj_tsBlank, tbwj_tsComplete, tbwj_tsProgress, tbwj_tsInfo, tbwj_tsWait})
        tbwj_pageCon->addWidget(page);
    l->addWidget(tbwj_pageCon, 1);
}

// tbwj_panel2 stays centred in the page however it is sized.
void TfrmMain::buildTbPdfCompletePage()
{
    auto* outer = new QGridLayout(tbwj_tsComplete);
    tbwj_panel2 = new QWidget(tbwj_tsComplete);
    tbwj_panel2->setObjectName(QStringLiteral("tbwj_panel2"));
    tbwj_panel2->setMinimumWidth(560);
    outer->addWidget(tbwj_panel2, 0, 0, Qt::AlignCenter);
    auto* cl = new QHBoxLayout(tbwj_panel2);
    cl->addWidget(new QLabel(QStringLiteral("生成文件存放路径："), tbwj_panel2));
    tbwj_edtSavePath2 = new QLineEdit(tbwj_panel2);
    tbwj_edtSavePath2->setObjectName(QStringLiteral("tbwj_edtSavePath2"));
    // The path is shown for reading and copying; the one to edit is tbwj_edtSavePath1.
    tbwj_edtSavePath2->setReadOnly(true);
    cl->addWidget(tbwj_edtSavePath2, 1);
    tbwj_btnOpenFolder = new QPushButton(QStringLiteral("打开目录"), tbwj_panel2);
    tbwj_btnOpenFolder->setObjectName(QStringLiteral("tbwj_btnOpenFolder"));
    connect(tbwj_btnOpenFolder, &QPushButton::clicked, this, [this] { tbwj_btnOpenFolderClick(); });
    cl->addWidget(tbwj_btnOpenFolder);
    // Without action, as it always was.
    tbwj_btnCkwj = new QPushButton(QStringLiteral("查看文件"), tbwj_panel2);
    tbwj_btnCkwj->setObjectName(QStringLiteral("tbwj_btnCkwj"));
    tbwj_btnCkwj->setEnabled(false);
    cl->addWidget(tbwj_btnCkwj);
}

void TfrmMain::buildTbPdfProgressPage()
{
    auto* pl = new QVBoxLayout(tbwj_tsProgress);
    tbwj_RTFlb = new QLabel(QStringLiteral("系统正在生成投标文件，请稍等..."), tbwj_tsProgress);
    tbwj_RTFlb->setObjectName(QStringLiteral("tbwj_RTFlb"));
    tbwj_RTFlb->setWordWrap(true);
    tbwj_ProgressBar = new QProgressBar(tbwj_tsProgress);
    tbwj_ProgressBar->setObjectName(QStringLiteral("tbwj_ProgressBar"));
    pl->addStretch(1);
    // An aligned item keeps its own width instead of filling the row. eventFilter() sets that
    // width for the label and the bar from the width of the page.
    pl->addWidget(tbwj_RTFlb, 0, Qt::AlignHCenter);
    pl->addWidget(tbwj_ProgressBar, 0, Qt::AlignHCenter);
    // Installed after the label and the bar exist, since the filter's resize branch uses both.
    tbwj_tsProgress->installEventFilter(this);
    pl->addStretch(1);
}

// "tender shown" once the pages have loaded and the page in front is drawn.
void TfrmMain::traceShownPages()
{
    // The timer waits for a quiet spell: each finished load starts it again while its property
    // armed is true, and it reports when 300 ms pass without another. Loads finishing at 0 and 200
    // ms lead to a timeout at 500 ms.
    FPagesQuiet = new QTimer(this);
    FPagesQuiet->setSingleShot(true);
    FPagesQuiet->setInterval(300);
    connect(FPagesQuiet, &QTimer::timeout, this, [this] {
        // A page still loading will restart the timer itself when it finishes, so this timeout can
        // simply be dropped.
        if (FPagesLoading > 0)
            return;
        // Disarmed before the trace, so that later page loads do not report again until the
        // property is set once more.
        FPagesQuiet->setProperty("armed", false);
        traceWhenFrontPagePainted();
    });
    // The views present at this moment are the ones watched, which is why buildPages() calls this
    // after making its program pages.
    for (QWebEngineView* view : findChildren<QWebEngineView*>()) {
        connect(view, &QWebEngineView::loadStarted, this, [this] { ++FPagesLoading; });
        connect(view, &QWebEngineView::loadFinished, this, [this] {
            // A load that began before the connection was made finishes without having been
            // counted; the lower limit keeps it from taking the count below zero.
            FPagesLoading = qMax(0, FPagesLoading - 1);
            if (FPagesQuiet->property("armed").toBool())
                FPagesQuiet->start();
        });
    }
}

// Loaded is not drawn: the page in front is asked until two animation
// frames have passed with its text in place (at most ten seconds), so a
// screenshot taken on the trace shows it.
void TfrmMain::traceWhenFrontPagePainted()
{
    QWidget* front = pcMain->currentWidget();
    QWebEngineView* view = front ? front->findChild<QWebEngineView*>() : nullptr;
    // With no web page in front, or a hidden one, there is no drawing to wait for and the trace
    // goes out at once.
    if (!view || !view->isVisible()) {
        OrlindeTrace(QStringLiteral("tender shown: ") + windowTitle());
        return;
    }
    // A frame callback runs before its frame is drawn, so the first frame is known to be out when
    // the second callback runs. That callback sets the flag, and the polling below reads it.
    view->page()->runJavaScript(QStringLiteral(
        "window.orlindePainted=false;requestAnimationFrame(function(){requestAnimationFrame(function(){"
        "window.orlindePainted=!!(document.body&&document.body.innerText.trim().length);});});"));
    auto* poll = new QTimer(this);
    poll->setInterval(100);
    // The view may be deleted while the polling goes on. The guarded pointer turns null then,
    // which ends the wait like the deadline does.
    const QPointer<QWebEngineView> page(view);
    // Holds a fixed end time, so the copy inside the lambda runs out at the same moment.
    const QDeadlineTimer deadline(10000);
    connect(poll, &QTimer::timeout, this, [this, poll, page, deadline] {
        // Script answers arrive later, and several may be under way when the first one says yes.
        // The property done lets one of them write the trace, and the guarded timer pointer covers
        // an answer that comes after the timer was deleted.
        const auto shown = [this, timer = QPointer<QTimer>(poll)] {
            if (!timer || timer->property("done").toBool())
                return;
            QTimer* poll = timer;
            poll->setProperty("done", true);
            // Deleted later and not at once, because this may run inside the timer's own timeout.
            poll->deleteLater();
            OrlindeTrace(QStringLiteral("tender shown: ") + windowTitle());
        };
        if (!page || deadline.hasExpired()) {
            shown();
            return;
        }
        page->page()->runJavaScript(QStringLiteral("window.orlindePainted===true"), [shown](const QVariant& painted) {
            if (painted.toBool())
                shown();
        });
    });
    poll->start();
}

// The lot-selection page and the tender pages over the open bid.
void TfrmMain::buildPagePresenters()
{
    // The host functions read FOpenBid at the time of the call, so the page follows a newly opened
    // bid without being made again. The scale is passed by address for the same reason: FormShow()
    // sets its factor after this.
    PackagePageHost packageHost;
    packageHost.project = [this] { return xmlbind::IXMLNode(FOpenBid.gProject); };
    packageHost.singlePackage = [this] { return FOpenBid.gSinglePackage; };
    packageHost.setSelectedPackage = [this](bool value) { SetisSelectedPackage(value); };
    packageHost.setContentChanged = [this] { SetContentChanged(true); };
    packageHost.updateProgress = [this] { updateProgress(); };
    // The two nextStep hooks form the chain of steps: the tender pages lead on to the lot
    // selection, and the lot selection to the content.
    packageHost.nextStep = [this] { actTbnrExecute(); };
    packageHost.showHint = [this] { return FOpenBid.showPackageHint; };
    packageHost.scale = &FState.scale;
    xmfbPage = new TPackagePage(tsXmfb, xmfb_HtPanel, std::move(packageHost), this);

    // Works as the host above, with the lock and the wait window added so that the tender pages
    // can hold them during a longer step.
    TenderPagesHost tenderHost;
    tenderHost.project = [this] { return xmlbind::IXMLNode(FOpenBid.gProject); };
    tenderHost.fileList = [this] { return xmlbind::IXMLNode(FOpenBid.gFileList); };
    tenderHost.workDir = [this] { return FOpenBid.gWorkDir; };
    tenderHost.tenderOpen = [this] { return FOpenBid.gTenderOpen; };
    tenderHost.isLocked = [this] { return isLocked(); };
    tenderHost.setLocked = [this](bool value) { SetisLocked(value); };
    tenderHost.showWait = [this](const QString& text) { showWait(text); };
    tenderHost.hideWait = [this] { hideWait(); };
    tenderHost.pumpMessages = [] { pumpEvents(); };
    tenderHost.nextStep = [this] { actXmfbExecute(); };
    tenderHost.scale = &FState.scale;
    tenderPages = new TTenderPages(ts_xbzbxx, zbxx_HtPanel, tsZbwj, zbwj_HtPanel, std::move(tenderHost), this);
}

void TfrmMain::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    // Each pane gets the event filter, though eventFilter() acts on RzStatusPane4 alone, for its
    // double click. That pane has the stretch and takes the free width.
    auto pane = [this, bar](QLabel*& l, const char* name, int stretch) {
        l = new TStatusPane(bar);
        l->setObjectName(QString::fromLatin1(name));
        l->installEventFilter(this);
        bar->addWidget(l, stretch);
    };
    pane(RzStatusPane1, "RzStatusPane1", 0);
    pane(RzStatusPane2, "RzStatusPane2", 0);
    pane(RzStatusPane3, "RzStatusPane3", 0);
    pane(RzStatusPane4, "RzStatusPane4", 1);
    RzProgressStatus1 = new QProgressBar(bar);
    RzProgressStatus1->setObjectName(QStringLiteral("RzProgressStatus1"));
    RzProgressStatus1->setRange(0, 100);
    RzProgressStatus1->setMaximumWidth(200);
    // A permanent widget sits at the right end and is not covered by temporary messages of the
    // status bar.
    bar->addPermanentWidget(RzProgressStatus1);
}

// --- form events -----------------------------------------------------------

void TfrmMain::FormCreate()
{
    if (auto* footer = tsStart->findChild<QLabel*>(QStringLiteral("RzPanel11"))) {
        footer->clear();
        footer->hide();
    }

    const QString programDir = platform::programDir();
    FState.ClientCode.clear();
    QString clientStamp;
    ClientCode::GetkhdGuid(FState.ClientCode, clientStamp, programDir, common::TOrlindeSettings().store());
    // A code of 9 characters or fewer counts as not read; 10 pass. The early return leaves paths,
    // settings, shared memory and start page not set up, and FTerminate records that.
    if (FState.ClientCode.length() <= 9) {
        platform::Prompter::instance().message(QStringLiteral("读取本机识别码出错，不能打开客户端。"),
                                               QString::fromUtf8(kCaptionHint),
                                               platform::Prompter::Icon::Error);
        FTerminate = true;
        return;
    }
    FState.ClientCode.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));

    tbwjStrList.clear();
    FState.PartCategories = {QStringLiteral("商务"), QStringLiteral("技术"), QStringLiteral("服务"),
                             QStringLiteral("报价"), QStringLiteral("其它")};
    FExportState.forgetCertChoice();
    installLayoutExports();

    FState.ShareMemBuf = QByteArray(kQuarvelShareMemSize, '\0');
    // A handle from an earlier call is given back first, otherwise it would be lost when the new
    // one overwrites it.
    if (FState.ShareMemHandle)
        velCommon::FreeShareMem(FState.ShareMemHandle);
    FState.ShareMemHandle = velCommon::CreateShareMem(QString::fromLatin1(kQuarvelShareMemName),
                                                      kQuarvelShareMemSize);

    // The bid is reset before SetContentChanged(), because that call also runs UpdateActions(),
    // which then sees an empty bid.
    FOpenBid = opensave::OpenBidState();
    SetContentChanged(false);
    QDir::setCurrent(programDir);

    // Must precede the loop below and the first loadTemplate(): the pages take their template
    // folder from these paths.
    FState.paths = ComputeProgramPaths(programDir, platform::privateTempDir());
    for (TProgramPage* page : findChildren<TProgramPage*>())
        page->setHtmlDir(FState.paths.HtmlDir);

    for (int i = 0; i < tbwj_pageCon->count(); ++i)
        tbwj_pageCon->widget(i)->hide();
    // tbwj_tsBlank is already current as the first page added, so this call changes nothing by
    // itself. The loop has just hidden it, hence the explicit show() that follows.
    tbwj_pageCon->setCurrentWidget(tbwj_tsBlank);
    tbwj_tsBlank->show();

    const QStringList args = QCoreApplication::arguments();
    // Entry 0 is the program itself. A start without arguments leaves the text empty.
    FState.CmdLineFile = args.size() > 1 ? args.at(1) : QString();

    shouye_HtPanel->loadTemplate(QStringLiteral("mb_shouye.html"));
    showPage(ts_shouye);

    // LoadIniGlobals logs "App_Govern:" itself.
    FState.ini = LoadIniGlobals(programDir);
    // The client was made before the settings were read. The address has to be in place before
    // FormShow() starts update_timer.
    updateClient->updateUrl = FState.ini.gUpdateUrl;

    // The caption alone: a display name would be appended to it.
    setWindowTitle(AppTitle(FState.ini));
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Every later showing, such as a restore, also comes through here. The flag keeps FormShow()
    // to the first one, as it moves forms to new parents and starts the timers.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    LogInfo(QStringLiteral("Main Form show begin"));
    FState.content = ContentCounters();

    // The scale is that of the screen the window is on, with the primary screen as fallback. 120
    // dpi gives 1.25, and without any screen the factor is 1.
    QScreen* screen = pnl_m_02->screen() ? pnl_m_02->screen() : QGuiApplication::primaryScreen();
    FState.scale.ScaleFactor = screen ? static_cast<float>(screen->logicalDotsPerInch() / 96.0) : 1.0f;
    LogInfo(QStringLiteral("gxt_ScaleFactor:") + QString::number(ScalePercent(FState.scale.ScaleFactor)));
    // Needs the factor set just above, since it turns design units into pixels.
    initformkj_Scale();

    FState.SplitPdf = act_SplitPDF->isChecked();
    act_wkhtmltopdf->setChecked(true);
    act_dxXSZBWJ->setChecked(true);
    // While the Office test runs the action stays open: a click waits for
    // the answer.
    act_sz_syVba->setEnabled(FState.VbaUsable || officeProbePending());
    act_sz_syVba->setChecked(FState.VbaUsable);

    // The content form may be absent; then tsTbnr stays empty and actTbnrExecute() shows the page
    // kNotProvided instead.
    if (FForms.frmContent) {
        // A widget given a new parent is hidden by Qt, so the form stays invisible until
        // actTbnrExecute() calls its show().
        FForms.frmContent->setParent(tsTbnr);
        tsTbnr->layout()->addWidget(FForms.frmContent);
        // The form is handed the addresses of the bid and the scale, so both sides work on the
        // same objects.
        FForms.frmContent->attach(&FOpenBid, FState.paths.HtmlDir, &FState.scale, this);
        if (FForms.FormGCLQD) {
            // Goes into a tab of the content form, which is why it is handled inside this branch.
            FForms.FormGCLQD->setParent(FForms.frmContent->tp_xls_qd());
            FForms.frmContent->tp_xls_qd()->layout()->addWidget(FForms.FormGCLQD);
            FForms.FormGCLQD->setImportDialog(FForms.qdImpSheet);
        }
    }

    // Without a window manager (kiosk sessions, Xvfb) maximising does
    // nothing; take the work area first.
    if (screen)
        setGeometry(screen->availableGeometry());
    showMaximized();
    // Started last, so no idle update or update check falls into the set-up above.
    FIdleTimer->start();
    update_timer->start();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A close while a generation or export runs is refused; it says why
    // rather than doing nothing.
    if (isLocked())
        platform::Prompter::instance().message(QStringLiteral("系统正在处理投标文件，请等待处理完成后再关闭。"),
                                               QString::fromUtf8(kCaptionHint));
    // FormClose() tests the lock as well, so after the message above it returns false and the
    // close is dropped. It also returns false when a wanted save did not succeed.
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Stopped after acceptance and not before, because a refused close leaves a working window
    // whose actions still have to follow the state.
    FIdleTimer->stop();
    Q_EMIT closed();
}

// Returns whether the window may close. Everything from showPage(tsStart) on is clean-up that
// cannot be undone, so each reason to refuse has to be tested before it.
bool TfrmMain::FormClose()
{
    if (isLocked())
        return false;
    try {
        update_timer->stop();
        // The question comes up only for changed content. Answering no goes on closing and drops
        // the changes together with the work folder.
        if (ContentChanged()
            && platform::Prompter::instance().ask(QStringLiteral("投标内容已经被改动，您确定要保存吗？"),
                                                  QString::fromUtf8(kCaptionHint))) {
            actSaveExecute(true);
            // A failed save keeps the change mark; removing the work folder
            // now would lose the bid's work, so the window stays.
            if (ContentChanged())
                return false;
        }
        // The stack turns away from the content and Excel pages before their forms are closed.
        showPage(tsStart);
        if (FForms.frmWait) {
            FForms.frmWait->setMessage(QStringLiteral("正在关闭系统，请稍候..."));
            // The clean-up below blocks the event loop, so the wait form is raised, repainted and
            // given a round of events now; otherwise its text would not appear in time.
            FForms.frmWait->setStayOnTop(true);
            FForms.frmWait->show();
            FForms.frmWait->LabelMsg->repaint();
            pumpEvents();
        }
        // A try of its own: trouble while closing these forms must not skip the removal of the
        // work folder and the release of the lock and the shared memory below.
        try {
            // The Excel page's form closes first (its workbook and office with it).
            if (FForms.excelPage)
                FForms.excelPage->close();
            if (FForms.frmContent)
                FForms.frmContent->close();
        } catch (...) {
        }
        if (FForms.frmWait)
            FForms.frmWait->close();
        FExportState.forgetKey();
        // Comes after the forms have closed, so that files they held open in the folder can go.
        // The test for an empty path keeps DeleteDirTree() from being called without a folder.
        if (FOpenBid.gTenderOpen && !FOpenBid.gWorkDir.isEmpty())
            velCommon::DeleteDirTree(FOpenBid.gWorkDir);
        // The work root and its parent go too when nothing else is in them
        // (another instance's work folder keeps them).
        if (!FState.paths.WorkRoot.isEmpty()) {
            // rmdir() removes a folder only if it is empty, and that is the whole test for other
            // users of it. The parent is tried only when the root itself has gone.
            QDir root(FState.paths.WorkRoot);
            if (root.rmdir(root.absolutePath()))
                root.rmdir(QFileInfo(root.absolutePath()).absolutePath());
        }
        velCommon::UnlockProjectFile();
        velCommon::FreeShareMem(FState.ShareMemHandle);
        // Cleared so that FormDestroy() does not free the same handle again.
        FState.ShareMemHandle = nullptr;
    } catch (...) {
        // The window closes whatever the clean-up met.
    }
    return true;
}

void TfrmMain::FormDestroy()
{
    tbwjStrList.clear();
    FState.PartCategories.clear();
    // Frees the handle when the window is destroyed without having passed through the clean-up of
    // FormClose().
    if (FState.ShareMemHandle) {
        velCommon::FreeShareMem(FState.ShareMemHandle);
        FState.ShareMemHandle = nullptr;
    }
}

// --- state -----------------------------------------------------------------

void TfrmMain::SetContentChanged(bool value)
{
    // Refreshes the actions at once, so that they follow the change mark without waiting for the
    // next idle tick.
    FOpenBid.ContentChanged = value;
    UpdateActions();
}

void TfrmMain::SetisLocked(bool value)
{
    // Worked out before the field is overwritten. It is true only for the step from locked to
    // unlocked, so a second unlock does not compute the progress again.
    const bool unlocked = FOpenBid.isLocked && !value;
    FOpenBid.isLocked = value;
    // A long step lends the status bar's progress to its own count; once it
    // is over the bar shows the completion again, as the label beside it does.
    if (unlocked && FOpenBid.gProject)
        updateProgress();
}

void TfrmMain::SetIsLoaded(bool value)
{
    FIsLoaded = value;
}

void TfrmMain::SetisLoading(bool value)
{
    FisLoading = value;
    // While loading the viewer shrinks to a point, out of the office's way.
    if (value) {
        // A fixed size sets both the minimum and the maximum, which is why the other branch has to
        // lift both.
        wo_tbwj->setFixedSize(1, 1);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        wo_tbwj->setMinimumSize(0, 0);
        wo_tbwj->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Override cursors are stacked, and the loop empties the stack. Two calls with true are
        // thus undone by one with false, and so is an override cursor set elsewhere.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

// Runs four times a second from FIdleTimer, besides the direct calls, so the update methods have
// to stay quick and must not ask or tell the user anything.
void TfrmMain::UpdateActions()
{
    actHomeUpdate();
    actSaveUpdate();
    actXmfbUpdate();
    actTbnrUpdate();
    actZbwjUpdate();
    actUpdateUpdate();
    act_wjdcUpdate();
    actExportUpdate();
    actToolbarUpdate();
}

// --- pages and navigation --------------------------------------------------

void TfrmMain::showPage(QWidget* page)
{
    pcMain->setCurrentWidget(page);
}

// --- the open tender in the window ----------------------------------------

void TfrmMain::updateProgress()
{
    // One computed result feeds the status bar's progress, the bar at the top and the label beside
    // it, so the three agree.
    ShowProgress(PackageSelect::computeProgress(FOpenBid.gProject, FOpenBid.gWorkDir), FState.content,
                 RzProgressStatus1, bt1_jdt, bt1_lab_jdtxx, nullptr);
    // No layout manages the label, so it has to be fitted to its new text by hand.
    bt1_lab_jdtxx->adjustSize();
}

void TfrmMain::BuildPackagePage()
{
    xmfbPage->BuildPackagePage();
}

void TfrmMain::BuildTenderInfoPage()
{
    tenderPages->BuildTenderInfoPage();
}

void TfrmMain::BuildTenderFilesPage()
{
    tenderPages->BuildTenderFilesPage();
}

void TfrmMain::ShowOpenedTender()
{
    // gProject must be loaded by now; the names, the status panes and the caption all come from
    // this one reading of it.
    const TenderInfo::OpenedTenderTexts texts = TenderInfo::openedTenderTexts(FOpenBid.gProject, AppTitle(FState.ini));
    // The reverse of what buildTopBar() set. bt1_btn_dkzbwj has to go when bt1_btn_bc appears,
    // since their places in the bar overlap.
    bt1_btn_sy->show();
    bt1_btn_dkzbwj->hide();
    bt1_btn_bc->show();
    bt1_pnl_xmxx->show();
    bt1_lab_xmmc->setText(texts.xmmc);
    bt1_lab_zbbh->setText(texts.zbbh);
    pnl_m_05_1Resize();
    BuildTenderInfoPage();
    BuildTenderFilesPage();
    BuildPackagePage();
    RzStatusPane1->setText(texts.pane1);
    RzStatusPane2->setText(texts.pane2);
    RzStatusPane3->setText(texts.pane3);
    setWindowTitle(texts.caption);
}

// --- hooks of the open and save roads ---------------------------------------

void TfrmMain::closeExcelPage()
{
    // The Opened() test makes this harmless to call when the page holds no file.
    if (FForms.excelPage && FForms.excelPage->Opened())
        FForms.excelPage->CloseFile();
}

void TfrmMain::showWait(const QString& message)
{
    if (!FForms.frmWait)
        return;
    // An empty message keeps the text of the last call.
    if (!message.isEmpty())
        FForms.frmWait->setMessage(message);
    FForms.frmWait->show();
    // The caller usually goes straight on with long work, so the label is painted now and not at
    // the next return to the event loop.
    FForms.frmWait->LabelMsg->repaint();
    pumpEvents();
}

void TfrmMain::hideWait()
{
    if (FForms.frmWait)
        FForms.frmWait->hide();
}

void TfrmMain::progress(int percent)
{
    // statusBars() uses the same bar with a part count as its maximum. Without setting the range
    // again, 50 percent after a run of 7 parts would be out of range and ignored.
    RzProgressStatus1->setRange(0, 100);
    RzProgressStatus1->setValue(qBound(0, percent, 100));
}

void TfrmMain::pumpMessages()
{
    pumpEvents();
}

void TfrmMain::closeMainWindow()
{
    // Not from inside the road that asks: the close runs once it returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfrmMain::showPage(const QString& pageName)
{
    // Limited to direct children, so a widget of the same name inside a page is not taken for one.
    // An unknown name leaves the present page showing.
    if (QWidget* page = pcMain->findChild<QWidget*>(pageName, Qt::FindDirectChildrenOnly))
        showPage(page);
}

void TfrmMain::refreshOpenedTender(opensave::OpenBidState& state)
{
    // The calls below read FOpenBid and not the parameter, so the state passed in has to be that
    // very object. The check is gone in builds without assertions.
    Q_ASSERT(&state == &FOpenBid);
    updateProgress();
    ShowOpenedTender();
}

void TfrmMain::statusText(const QString& text)
{
    RzStatusPane4->setText(text);
}

void TfrmMain::generationInfo(const QString& text)
{
    // The same text goes to two places: the status bar, visible on any page, and the label of the
    // progress page.
    RzStatusPane4->setText(text);
    setRtfLabelInfo(tbwj_RTFlb, 1, text);
}

void TfrmMain::generationParts(int ALb, int AZhi)
{
    // ALb chooses what AZhi means: 1 sets the number of parts, 2 the parts done. Other values are
    // ignored. The maximum has to be sent first, because a value above it would not be taken.
    if (ALb == 1)
        tbwj_ProgressBar->setMaximum(AZhi);
    else if (ALb == 2)
        tbwj_ProgressBar->setValue(AZhi);
}

void TfrmMain::showGenerationProgress()
{
    // FormCreate() hid the pages of this stack, and setCurrentWidget() does nothing for a page
    // that is already current; show() covers that case.
    tbwj_tsProgress->show();
    tbwj_pageCon->setCurrentWidget(tbwj_tsProgress);
}

void TfrmMain::setLocked(bool locked)
{
    SetisLocked(locked);
}

void TfrmMain::messageLine(const QString& text)
{
    cntxtMessage->clear();
    cntxtMessage->setText(text);
}

void TfrmMain::statusBars(int total, int done)
{
    // A maximum of 0 would turn the bar into a busy indicator, so it is at least 1. Total 0 with 0
    // done gives 0 of 1, and 7 done of 5 is cut to 5 of 5.
    RzProgressStatus1->setMaximum(std::max(total, 1));
    RzProgressStatus1->setValue(std::min(done, std::max(total, 1)));
    // The generation page's bar counts the same parts.
    generationParts(1, std::max(total, 1));
    // Sent after the maximum, as a value above the old maximum would be ignored.
    generationParts(2, std::min(done, std::max(total, 1)));
}

std::unique_ptr<WaitWindowRoad> TfrmMain::mergeRoad(const QString& runTempDir)
{
    return std::make_unique<WaitWindowRoad>(FState, runTempDir, FForms.frmWait);
}

QString TfrmMain::programDir() const
{
    return platform::programDir();
}

bool TfrmMain::useVbaChecked() const
{
    // The pointer test lets the question be answered with no before the actions are built.
    return act_sz_syVba && act_sz_syVba->isChecked();
}

bool TfrmMain::compressImagesChecked() const
{
    return actCompressionImage && actCompressionImage->isChecked();
}

docgen::pdf::BidPdfSettings TfrmMain::bidPdfSettings() const
{
    return docgen::pdf::readBidPdfSettings(common::TOrlindeSettings().store());
}

void TfrmMain::contentSetWorkDir(const QString& workDirSlashes)
{
    if (FForms.frmContent)
        FForms.frmContent->veloffcie.SetWorkDir(workDirSlashes);
}

void TfrmMain::contentClearTrees()
{
    // Without the content form there are no trees to clear and the call does nothing.
    if (!FForms.frmContent)
        return;
    FForms.frmContent->tv1()->clear();
    FForms.frmContent->tv2()->clear();
}

void TfrmMain::contentHideTabs()
{
    // The workbench's pages carry no tab headers; pages are chosen by code.
}

void TfrmMain::disableOpenButton()
{
    bt1_btn_dkzbwj->setEnabled(false);
}

void TfrmMain::smartMessage(const QString& text)
{
    LogInfo(text);
    advASMB_xxts->setText(text);
    advASMB_xxts->adjustSize();
    // Comes after adjustSize(), since the place depends on the new width: a text 200 wide in a
    // window of 1000 starts at 400. It is not moved with the window's size while it shows.
    advASMB_xxts->move((width() - advASMB_xxts->width()) / 2, height() - advASMB_xxts->height() - toScreen(60));
    advASMB_xxts->raise();
    // raise() just before this puts it over the central widget, which shares the same parent.
    advASMB_xxts->show();
    QTimer::singleShot(3000, advASMB_xxts, &QWidget::hide);
}

void TfrmMain::reshowContentNode()
{
    // The content page shows the node chosen before the save again.
    if (!FForms.frmContent || pcMain->currentWidget() != tsTbnr || FForms.frmContent->tv1()->topLevelItemCount() == 0)
        return;
    // The item is still the current one, so selecting it again would signal nothing; the handler
    // is called directly to load it anew.
    if (QTreeWidgetItem* node = FForms.frmContent->tv2()->currentItem())
        FForms.frmContent->tv2Change(node);
}

void TfrmMain::showStepMarker(QLabel* marker)
{
    // Setting all four in one pass leaves at most one marker visible. A null marker hides them
    // all.
    for (QLabel* m : {dh_img_ck, dh_img_xzfb, dh_img_wjbz, dh_img_wjdc})
        m->setVisible(m == marker);
}

bool TfrmMain::requireOpenTender()
{
    // Tells the user itself, so a caller only has to stop when it gets false.
    if (FOpenBid.gTenderOpen)
        return true;
    platform::Prompter::instance().message(QString::fromUtf8(kNoTenderOpen),
                                           QString::fromUtf8(kCaptionHint));
    return false;
}

void TfrmMain::notAvailable()
{
    platform::Prompter::instance().message(QString::fromUtf8(kNotProvided), QString::fromUtf8(kCaptionHint));
}

void TfrmMain::showNotProvidedPage()
{
    showPage(FNotProvided);
}

void TfrmMain::actHomeExecute()
{
    if (FOpenBid.gTenderOpen) {
        if (FForms.frmWait)
            FForms.frmWait->hide();
        // The page is built again at each visit, so it shows the project as it stands now.
        if (FOpenBid.gProject)
            BuildTenderInfoPage();
        showPage(ts_xbzbxx);
    } else {
        showPage(ts_shouye);
    }
    // Lets the new page be drawn before the caller goes on.
    pumpEvents();
}

void TfrmMain::actHomeUpdate()
{
    actHome->setEnabled(FOpenBid.gTenderOpen);
}

void TfrmMain::actXmfbUpdate()
{
    actXmfb->setEnabled(FOpenBid.gTenderOpen);
    // dh_btn_ck has no action behind it, so it is set here. The lot selection button and
    // asbtn_dctbwj follow actXmfb by its signal.
    dh_btn_ck->setEnabled(FOpenBid.gTenderOpen);
}

void TfrmMain::actTbnrUpdate()
{
    // The content step needs both an open tender and a selected lot, the same two conditions
    // actTbnrExecute() tests.
    const bool enabled = FOpenBid.gTenderOpen && isSelectedPackage();
    actTbnr->setEnabled(enabled);
    actXzfb_Next->setEnabled(enabled);
}

void TfrmMain::actZbwjUpdate()
{
    // Closed while locked, since its handler may start a save of changed content.
    actZbwj->setEnabled(FOpenBid.gTenderOpen && !isLocked());
}

void TfrmMain::actExitExecute()
{
    close();
}

void TfrmMain::actTbnrExecute()
{
    // Tested here although actTbnrUpdate() disables the action, because the lot selection page
    // calls this method directly through its nextStep hook.
    if (!FOpenBid.gTenderOpen) {
        platform::Prompter::instance().message(QString::fromUtf8(kNoTenderOpen),
                                               QString::fromUtf8(kCaptionHint));
        return;
    }
    if (!isSelectedPackage()) {
        platform::Prompter::instance().message(QStringLiteral("没有选择需要响应的标段！"),
                                               QString::fromUtf8(kCaptionHint));
        return;
    }
    showStepMarker(dh_img_wjbz);
    // The wait page must be drawn before buildTrees() keeps the event loop busy, hence the round
    // of events right after it.
    showPage(ts_wait);
    pumpEvents();
    if (FForms.frmWait)
        FForms.frmWait->hide();
    if (FForms.frmContent) {
        // A bid with a single package works with tv2 alone; otherwise tv1 is the tree to start
        // from. The test of what was built looks at the same tree.
        QTreeWidget* shown = FOpenBid.gSinglePackage ? FForms.frmContent->tv2() : FForms.frmContent->tv1();
        QTreeWidget* hidden = FOpenBid.gSinglePackage ? FForms.frmContent->tv1() : FForms.frmContent->tv2();
        hidden->hide();
        shown->show();
        // The inner stack waits on tsWaiting while the trees are being built.
        FForms.frmContent->pcContent()->setCurrentWidget(FForms.frmContent->tsWaiting());
        // Needed the first time, because moving the form into tsTbnr had hidden it.
        FForms.frmContent->show();
        FForms.frmContent->buildTrees();
    }
    // Without a content tree the step has nothing to show yet.
    const bool built = FForms.frmContent
                       && (FOpenBid.gSinglePackage ? FForms.frmContent->tv2() : FForms.frmContent->tv1())->topLevelItemCount() > 0;
    // An absent form and an empty tree are treated alike: both lead to the page that says the step
    // is not provided.
    if (built)
        showPage(tsTbnr);
    else
        showNotProvidedPage();
    pumpEvents();
}

void TfrmMain::actXmfbExecute()
{
    // Returns without a message; a disabled actXmfb already keeps the user's clicks away while no
    // tender is open.
    if (!FOpenBid.gTenderOpen)
        return;
    hideWait();
    showStepMarker(dh_img_xzfb);
    // Built again before it is shown, so it reflects the present state of the bid.
    BuildPackagePage();
    showPage(tsXmfb);
}

void TfrmMain::dh_btn_ckClick()
{
    if (!FOpenBid.gTenderOpen) {
        platform::Prompter::instance().message(QStringLiteral("没有打开招标文件!"), QString::fromUtf8(kCaptionHint));
        return;
    }
    showStepMarker(dh_img_ck);
    showPage(tsZbwj);
    // The page is turned first and the save follows, so the user sees the new page even if saving
    // asks or fails.
    if (ContentChanged())
        actSaveExecute(true);
}

void TfrmMain::actXZZBFJExecute()
{
    if (requireOpenTender())
        tenderPages->actXZZBFJExecute();
}

void TfrmMain::actZbwjExecute()
{
    if (!FOpenBid.gTenderOpen) {
        platform::Prompter::instance().message(QStringLiteral("没有打开招标文件！"), QString::fromUtf8(kCaptionHint),
                                               platform::Prompter::Icon::Error);
        return;
    }
    // Shows the same page as dh_btn_ckClick(), but leaves the step marker where it was.
    showPage(tsZbwj);
    if (ContentChanged())
        actSaveExecute(true);
}

void TfrmMain::RzStatusPane4DblClick()
{
    // Puts the whole text on the clipboard and into the log, which helps with messages too long
    // for the pane.
    QApplication::clipboard()->setText(RzStatusPane4->text());
    LogInfo(RzStatusPane4->text());
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the double click here; every other event watched below goes on to its
    // widget after the layout work.
    if (watched == RzStatusPane4 && event->type() == QEvent::MouseButtonDblClick) {
        RzStatusPane4DblClick();
        return true;
    }
    // The PDF tab: the upper area takes 38 % of the height; the progress
    // panel and the error text 78 % of the width, at least 200 pixels.
    if (event->type() == QEvent::Resize) {
        // The cast is valid because the event's type was tested just above. Resizes of other
        // watched widgets, such as the status panes, match no branch.
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Whole-number arithmetic: a page 1000 wide gives 780, one of 200 would give 156 and is
        // raised to 200.
        const int width = std::max(200, resize->size().width() * 78 / 100);
        if (watched == tsTbPdf)
            tbwj_panel1->setFixedHeight(resize->size().height() * 38 / 100);
        else if (watched == tbwj_tsProgress) {
            tbwj_RTFlb->setFixedWidth(width);
            tbwj_ProgressBar->setFixedWidth(width);
        } else if (watched == tbwj_tsInfo)
            tbwj_InfoRtflb->setFixedWidth(width);
    }
    // The list keeps its share of the result tab's width.
    if (watched == tbwjPanel && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        setTbwjSplit(FTbwjSplitPercent);
    // The project panel fills what the buttons leave free, so it has to be fitted each time the
    // bar changes its width.
    if (watched == pnl_m_05_1 && event->type() == QEvent::Resize)
        pnl_m_05_1Resize();
    return QMainWindow::eventFilter(watched, event);
}

// --- archive handlers ------------------------------------------------------

void TfrmMain::ZipForgeOverallProgress(double percent, int phase)
{
    if (phase == 0)
        RzProgressStatus1->setValue(0);
    else if (phase == 2)
        RzProgressStatus1->setValue(100);
    RzProgressStatus1->setValue(qRound(percent));
    // Lets the bar repaint while the archive work is still going on.
    pumpEvents();
}

int TfrmMain::ZipForgeProcessFileFailure(int errorCode, const QString& errorMessage)
{
    // Every failure is shown to the user before control goes back to the archive code, so the text
    // has to be ready from the code and message passed in.
    platform::Prompter::instance().message(opensave::extractFailureMessage(errorCode, errorMessage),
                                           QString::fromUtf8(kCaptionHint));
    return -1;
}

// --- layout ----------------------------------------------------------------

void TfrmMain::initformkj_Scale()
{
    // The navigation column and the bar at the top have no layouts for their contents, so the
    // positions are all computed here from design units. A change of scale needs this method run
    // again.
    const int navWidth = toScreen(121);
    pnl_m_02->setFixedWidth(navWidth);
    pnl_m_dh->setFixedWidth(navWidth);
    FLogo->setFixedHeight(toScreen(60));
    pnl_m_05_1->setFixedHeight(toScreen(60));

    const int entryHeight = toScreen(120);
    LogInfo(QStringLiteral("ikd_dh1:") + QString::number(entryHeight));
    // The three lists are read with one index and must keep the same order and length, which is
    // also the order of the steps from top to bottom.
    const QList<QWidget*> panels{pnl_dh_ck, pnl_dh_xzfb, pnl_dh_wjbz, pnl_dh_wjdc};
    const QList<QToolButton*> buttons{dh_btn_ck, dh_btn_xzfb, dh_btn_wjbz, dh_btn_wjdc};
    const QList<QLabel*> markers{dh_img_ck, dh_img_xzfb, dh_img_wjbz, dh_img_wjdc};
    // Four entries of 120 units make the panel 480 units high before scaling.
    pnl_m_dh->setFixedHeight(entryHeight * panels.size());
    for (int i = 0; i < panels.size(); ++i) {
        panels[i]->setGeometry(0, i * entryHeight, navWidth, entryHeight);
        // Within an entry 121 wide and 120 high, the button covers 28 to 92 both ways, the marker
        // follows at 100 to 116, and the caption lies below at 94 to 116.
        place(buttons[i], 28, 28, 64, 64);
        buttons[i]->setIconSize(QSize(toScreen(64), toScreen(64)));
        // Drawn at the very size set as icon size, so it is not stretched. This is why the icons
        // are made here and not in buildNavigation().
        buttons[i]->setIcon(QIcon(navPicture(buttons[i]->property("glyph").toString(), toScreen(64))));
        place(markers[i], 100, 52, 16, 16);
        markers[i]->setPixmap(markerPicture(toScreen(16)));
        if (auto* caption = panels[i]->findChild<QLabel*>(panels[i]->objectName() + QStringLiteral("_cap")))
            place(caption, 0, 94, 121, 22);
    }

    bt1_lab_jdtxx->move(toScreen(40), toScreen(12));
    bt1_lab_jdtxx->adjustSize();
    place(bt1_jdt, 40, 34, 170, 12);
    // Starts the display at nothing done. After a call with a tender open, updateProgress() has to
    // fill it again.
    bt1_jdt->setValue(0);
    place(bt1_btn_sy, 280, 14, 75, 32);
    place(bt1_btn_bc, 400, 14, 75, 32);
    // At scale 1 this starts at 280 + 75 + 20 = 375 and reaches over the save button at 400. The
    // two do not meet on screen, because ShowOpenedTender() hides one as it shows the other.
    bt1_btn_dkzbwj->setGeometry(bt1_btn_sy->x() + bt1_btn_sy->width() + toScreen(20),
                                toScreen(14), toScreen(134), toScreen(32));
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge: 508 +
    // 1 + 20 puts this button at 529.
    bt1_btn_drbydywj->setGeometry(bt1_btn_dkzbwj->geometry().right() + 1 + toScreen(20),
                                  toScreen(14), toScreen(155), toScreen(32));
    bt1_btn_drxbzbwj->setGeometry(bt1_btn_drbydywj->geometry().right() + 1 + toScreen(20),
                                  toScreen(14), toScreen(155), toScreen(32));
    bt1_pnl_xmxx->resize(toScreen(450), toScreen(58));
    bt1_lab_xmmc->setFixedHeight(toScreen(34));
    bt1_lab_zbbh->setFixedHeight(toScreen(24));
    // The save button has just been moved, and the project panel's place is derived from it.
    pnl_m_05_1Resize();
}

void TfrmMain::pnl_m_05_1Resize()
{
    // The filter is installed on the bar before the panel is made, so a resize may arrive while
    // the pointer is still null.
    if (!bt1_pnl_xmxx)
        return;
    const int left = bt1_btn_bc->x() + bt1_btn_bc->width() + toScreen(30);
    // Leaves 30 units on either side. At scale 1 the save button ends at 475, so a bar 1200 wide
    // gives 665 from 505 to 1170; one of 500 would give -35, which is cut to 0 below.
    const int width = pnl_m_05_1->width() - toScreen(60) - (bt1_btn_bc->x() + bt1_btn_bc->width());
    bt1_pnl_xmxx->setGeometry(left, 0, qMax(0, width), pnl_m_05_1->height());
}
