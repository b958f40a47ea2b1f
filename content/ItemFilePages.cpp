/*
 * Fills three tabs of the content form (Word document, credit-library materials, attachment list)
 * and carries out their buttons and links. File work goes to a TItemFiles built anew for each
 * operation from the form's present state, while attachment pages are rendered as HTML by m_attach
 * and redrawn after a link is handled. The current directory and lot ids live on the form: a show
 * method sets them and the button handlers read them later, so a page must be shown before its
 * buttons are used. The editor class at the end routes the form's calls to these pages.
 */
#include "content/ItemFilePages.h"
#include "model/ContentKind.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/forms/frmWait.h"
#include "content/DirectoryTrees.h"
#include "docgen/forms/PDFiumMainFrame.h"
#include "content/HeaderBar.h"
#include "content/LazyProgramPage.h"
#include "content/credit/forms/frm_xzmx.h"
#include "content/formTbnr.h"
#include "docgen/office/OfficeConvert.h"
#include "docgen/pdf/PdfPages.h"
#include "model/NodeWalk.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "bid/forms/PageBridge.h"
#include "bid/ScreenScale.h"

#include <QApplication>
#include <utility>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace content {

namespace {

void tell(const QString& text, const QString& caption = QStringLiteral("提示"),
          platform::Prompter::Icon icon = platform::Prompter::Icon::Information)
{
    platform::Prompter::instance().message(text, caption, icon);
}

// What the exception handler of the workbench shows for an escaped error.
template <typename Fn>
auto guarded(Fn fn, decltype(fn()) failed)
{
    // The two handled kinds of exception become an error box and the caller's failed value;
    // anything else passes through. The failed value also fixes the return type, so fn must return
    // something even where the caller ignores it.
    try {
        return fn();
    } catch (const BidEncDec::VELException& e) {
        tell(e.message(), QStringLiteral("错误"), platform::Prompter::Icon::Error);
    } catch (const std::exception& e) {
        tell(QString::fromUtf8(e.what()), QStringLiteral("错误"), platform::Prompter::Icon::Error);
    }
    return failed;
}

QWidget* panel(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

TPDFiumMainFrame* pdfView(QWidget* parent, const char* name)
{
    auto* view = new TPDFiumMainFrame(parent);
    view->setObjectName(QString::fromLatin1(name));
    // Paired with the frmUnInit calls in the destructor of TItemFilePages.
    view->frmInit();
    return view;
}

} // namespace

TItemFilePages::TItemFilePages(TfrmContent* form) : QObject(form), m_form(form)
{
    buildWordPage(form);
    buildCreditPage(form);
    buildAttachmentPage(form);
    // The dialog, the download and the network check are called through these function members, so
    // another function can stand in for them without a change to the page code. The choice is read
    // after exec returns, when the dialog has been closed.
    runSelection = [](Tfrm_xzmx& f) {
        f.exec();
        return f.choice();
    };
    download = [](Tfrm_xzmx& f) { f.cxk_download(); };
    internetConnected = [] { return ClientHelpers::IsInternetConnected(); };
}

// The Word page: its commands over the PDF of the item.
void TItemFilePages::buildWordPage(TfrmContent* form)
{
    m_nrlb6Page = panel(form->tp_nrlb6, "tpnrlb6_body");
    auto* l6 = new QVBoxLayout(m_nrlb6Page);
    l6->setContentsMargins(0, 0, 0, 0);
    tpnrlb6_bt_pnl1 = new THeaderBar(QStringLiteral("tpnrlb6_bt_pnl1"), QStringLiteral("tpnrlb6_bt_fgf"),
                                     QStringLiteral("tpnrlb6_bt_xsxx"), QStringLiteral("内容"), m_nrlb6Page);
    // From the right edge.
    nrlb6_dcpdf = tpnrlb6_bt_pnl1->addButton(QStringLiteral("nrlb6_dcpdf"), QStringLiteral("导出PDF"));
    nrlb6_dcword = tpnrlb6_bt_pnl1->addButton(QStringLiteral("nrlb6_dcword"), QStringLiteral("导出文档"));
    nrlb6_drtbnr = tpnrlb6_bt_pnl1->addButton(QStringLiteral("nrlb6_drtbnr"), QStringLiteral("导入投标文件"));
    nrlb6_xzmb = tpnrlb6_bt_pnl1->addButton(QStringLiteral("nrlb6_xzmb"), QStringLiteral("下载模板"));
    pdfViewer1 = pdfView(m_nrlb6Page, "pdfViewer1");
    nrlb6_note = new QLabel(m_nrlb6Page);
    nrlb6_note->setObjectName(QStringLiteral("nrlb6_note"));
    nrlb6_note->setWordWrap(true);
    nrlb6_note->setStyleSheet(QStringLiteral("QLabel { color: #b05000; padding: 8px 12px; }"));
    nrlb6_note->hide();
    l6->addWidget(tpnrlb6_bt_pnl1);
    l6->addWidget(nrlb6_note);
    // The viewer alone has a stretch factor, so it takes the spare height while the bar and the
    // note keep theirs.
    l6->addWidget(pdfViewer1, 1);
    form->tp_nrlb6->layout()->addWidget(m_nrlb6Page);
    connect(nrlb6_xzmb, &QPushButton::clicked, this, &TItemFilePages::nrlb6_xzmbClick);
    connect(nrlb6_drtbnr, &QPushButton::clicked, this, &TItemFilePages::nrlb6_drtbnrClick);
    connect(nrlb6_dcword, &QPushButton::clicked, this, &TItemFilePages::nrlb6_dcwordClick);
    connect(nrlb6_dcpdf, &QPushButton::clicked, this, &TItemFilePages::nrlb6_dcpdfClick);
}

// The credit-library page: the import, the hints until there is a PDF, then
// the PDF.
void TItemFilePages::buildCreditPage(TfrmContent* form)
{
    m_cxkPage = panel(form->tp_cxk2, "tp_cxk2_body");
    auto* lc = new QVBoxLayout(m_cxkPage);
    lc->setContentsMargins(0, 0, 0, 0);
    cxk_pnl_01 = panel(m_cxkPage, "cxk_pnl_01");
    auto* top = new QHBoxLayout(cxk_pnl_01);
    cxk_lab_01 = new QLabel(cxk_pnl_01);
    cxk_lab_01->setObjectName(QStringLiteral("cxk_lab_01"));
    cxk_lab_01->hide();
    cxk_pnl_02 = panel(cxk_pnl_01, "cxk_pnl_02");
    auto* buttons = new QHBoxLayout(cxk_pnl_02);
    buttons->setContentsMargins(0, 0, 0, 0);
    tp_cxk_btn_txcl = new QPushButton(QStringLiteral("导入诚信库材料"), cxk_pnl_02);
    tp_cxk_btn_txcl->setObjectName(QStringLiteral("tp_cxk_btn_txcl"));
    tp_cxk_btn_cxtb = new QPushButton(QStringLiteral("重新同步"), cxk_pnl_02);
    tp_cxk_btn_cxtb->setObjectName(QStringLiteral("tp_cxk_btn_cxtb"));
    tp_cxk_btn_cxtb->hide();
    // 返回 only when the page was opened from the form page of a directory
    // with other contents (openCredit).
    tp_cxk_btn_back = new QPushButton(QStringLiteral("返回"), cxk_pnl_02);
    tp_cxk_btn_back->setObjectName(QStringLiteral("tp_cxk_btn_back"));
    tp_cxk_btn_back->hide();
    buttons->addWidget(tp_cxk_btn_txcl);
    buttons->addWidget(tp_cxk_btn_cxtb);
    buttons->addWidget(tp_cxk_btn_back);
    top->addWidget(cxk_lab_01);
    top->addStretch();
    top->addWidget(cxk_pnl_02);
    cxk_pnl05 = panel(m_cxkPage, "cxk_pnl05");
    auto* hints = new QVBoxLayout(cxk_pnl05);
    hints->setObjectName(QStringLiteral("cxk_Layout_ts"));
    for (const QString& text :
         {QStringLiteral("请点击右上角“导入诚信库材料”按钮，进入投标资料选择页面，选择完成后系统可自动转换成投标使用的PDF文件，请认真核实内容是否有误。"),
          QStringLiteral("如诚信库中没有需要的材料，请使用CA数字证书登录交易平台，通过“投标资料完善”功能完善投标资料后，"
                         "再点击本工具中的“重新同步”按钮。")}) {
        auto* hint = new QLabel(text, cxk_pnl05);
        hint->setWordWrap(true);
        hints->addWidget(hint);
    }
    hints->addStretch();
    cxk_pnl06 = panel(m_cxkPage, "cxk_pnl06");
    auto* pdfLayout = new QVBoxLayout(cxk_pnl06);
    pdfLayout->setContentsMargins(0, 0, 0, 0);
    cxk_pdfViewer2 = pdfView(cxk_pnl06, "cxk_pdfViewer2");
    pdfLayout->addWidget(cxk_pdfViewer2);
    lc->addWidget(cxk_pnl_01);
    lc->addWidget(cxk_pnl05, 1);
    lc->addWidget(cxk_pnl06, 1);
    // The hints and the PDF panel have the same place and stretch; showCXK_tsxx and showCXK_pdf
    // swap them. The page starts with the hints.
    cxk_pnl06->hide();
    form->tp_cxk2->layout()->addWidget(m_cxkPage);
    connect(tp_cxk_btn_txcl, &QPushButton::clicked, this, &TItemFilePages::tp_cxk_btn_txclClick);
    connect(tp_cxk_btn_back, &QPushButton::clicked, this, &TItemFilePages::tp_cxk_btn_backClick);
}

// The attachment-list page: the tab list over the chosen content's panel.
void TItemFilePages::buildAttachmentPage(TfrmContent* form)
{
    m_htPage = panel(form->tp_HtPanel, "tp_HtPanel_body");
    auto* lh = new QVBoxLayout(m_htPage);
    lh->setContentsMargins(0, 0, 0, 0);
    tphtp_bt_pnl1 = new THeaderBar(QStringLiteral("tphtp_bt_pnl1"), QStringLiteral("tphtp_bt_fgf"),
                                   QStringLiteral("tphtp_bt_xsxx"), QStringLiteral("内容"), m_htPage);
    tphtp_bt_back = tphtp_bt_pnl1->addButton(QStringLiteral("tphtp_bt_back"), QStringLiteral("返回"));
    tphtp_bt_topdf = tphtp_bt_pnl1->addButton(QStringLiteral("tphtp_bt_topdf"), QStringLiteral("生成PDF"));
    tphtp_bt_save = tphtp_bt_pnl1->addButton(QStringLiteral("tphtp_bt_save"), QStringLiteral("保存"));
    tpfj_Splitter1 = new QSplitter(Qt::Vertical, m_htPage);
    tpfj_Splitter1->setObjectName(QStringLiteral("tpfj_Splitter1"));
    tpfj_pnl_01 = panel(tpfj_Splitter1, "tpfj_pnl_01");
    auto* upper = new QVBoxLayout(tpfj_pnl_01);
    upper->setContentsMargins(0, 0, 0, 0);
    // The tab list's panel as high as its page (at the screen's scale) and two pixels.
    tphtp_HtPanel_l = new TLazyProgramPage(QStringLiteral("tphtp_HtPanel_l"), tpfj_pnl_01,
                                           [this](TProgramView* view) {
        // The height can be measured only once the page has been loaded, and the script's answer
        // comes back later still, through a callback.
        view->whenLoaded(this, [this, view](bool ok) {
            // A splitter without this property counts as having a tab list; only an explicit 0
            // leaves its sizes alone.
            const QVariant percent = tpfj_Splitter1->property("percent");
            if (!ok || (percent.isValid() && percent.toInt() == 0))   // no tab list above
                return;
            view->runScript(QStringLiteral("document.documentElement.scrollHeight"),
                            [this](const QVariant& height) {
                const int percent = m_scale ? ScalePercent(m_scale->ScaleFactor) : 100;
                // A page 120 high at 150 percent gives 120 * 150 / 100 + 2 = 182; in a splitter
                // 562 high the lower part then gets 380. A script that returns no number gives 0,
                // so h is 2 and the test below keeps the present sizes.
                const int h = height.toInt() * percent / 100 + 2;
                const int total = tpfj_Splitter1->height();
                if (h > 2 && total > h)
                    tpfj_Splitter1->setSizes({h, total - h});
            });
        });
        // The tab list's handler goes by the link's attributes alone, so the id is dropped here;
        // the lower panel's handler needs both.
        connect(view->bridge(), &TPageBridge::linkActivated, this,
                [this](const QString&, const QVariantMap& attributes) { tphtp_HtPanel_lUrlClick(attributes); });
    });
    upper->addWidget(tphtp_HtPanel_l);
    tphtp_HtPanel_r = new TLazyProgramPage(QStringLiteral("tphtp_HtPanel_r"), tpfj_Splitter1,
                                           [this](TProgramView* view) {
        connect(view->bridge(), &TPageBridge::linkActivated, this,
                [this](const QString& id, const QVariantMap& attributes) { tphtp_HtPanel_rUrlClick(id, attributes); });
    });
    tpfj_Splitter1->addWidget(tpfj_pnl_01);
    tpfj_Splitter1->addWidget(tphtp_HtPanel_r);
    // Starting sizes, in use until the loaded tab list has been measured.
    tpfj_Splitter1->setSizes({60, 500});
    lh->addWidget(tphtp_bt_pnl1);
    lh->addWidget(tpfj_Splitter1, 1);
    form->tp_HtPanel->layout()->addWidget(m_htPage);
    // Saving and making the PDF are the form editor's own actions, so this page keeps no save
    // logic. The editor is asked for at the click, not when the page is built.
    connect(tphtp_bt_save, &QPushButton::clicked, this, [this] { m_form->editor().ActComfirm(); });
    connect(tphtp_bt_topdf, &QPushButton::clicked, this, [this] { m_form->editor().tpform_bcpdfClick(); });
    connect(tphtp_bt_back, &QPushButton::clicked, this, &TItemFilePages::tphtp_bt_backClick);
}

TItemFilePages::~TItemFilePages()
{
    // The viewers are children of the panels deleted below, so they have to be shut down first.
    pdfViewer1->frmUnInit();
    cxk_pdfViewer2->frmUnInit();
    delete m_nrlb6Page;
    delete m_cxkPage;
    delete m_htPage;
    // This dialog was created without a parent, so nothing else deletes it. The pointer may be
    // null if the form's own dialog was used throughout, and delete accepts that.
    delete m_ownSelection;
}

void TItemFilePages::setScale(const ScreenScale* scale)
{
    m_scale = scale;
    tpnrlb6_bt_pnl1->setScale(scale);
    tphtp_bt_pnl1->setScale(scale);
    // The lazy pages receive the form's HTML folder here as well, so the form must know its folder
    // before this is called. showAttachments takes its templates from these two pages.
    tphtp_HtPanel_l->setHtmlDir(m_form->htmlDir());
    tphtp_HtPanel_r->setHtmlDir(m_form->htmlDir());
}

// --- the attachment-list page ------------------------------------------------------------

void TItemFilePages::refreshAttachmentContext()
{
    // Copies the shared values from a fresh files() context, so both kinds of page work with the
    // same project, folders and callbacks, including whatever the adjust hook changed. It runs
    // before each attachment action because the form's project or folders may have changed since
    // the last one.
    AttachmentContext& ctx = m_attach.context();
    TItemFiles f = files();
    const ItemFilesContext& fc = f.context();
    ctx.project = fc.project;
    ctx.workDir = fc.workDir;
    ctx.tempDir = fc.tempDir;
    ctx.now = fc.now;
    ctx.shellOpen = fc.shellOpen;
    ctx.contentChanged = fc.contentChanged;
    ctx.selectPictures = [this](const CreditSelection& r, QStringList& files, QStringList& captions) {
        Tfrm_xzmx* f = selectionForm();
        // prepareSelection resets the limit and the supplier number to this page's defaults, so
        // the request's own values must be set after it. In the other order they would be lost.
        prepareSelection(*f, r.address, r.category);
        f->FMaxCount = r.maxCount;
        f->FGYSBH = r.supplierNo;
        const credit::CxkPictureChoice choice = runSelection(*f);
        // The lists are filled even if the dialog was cancelled; the returned flag tells the
        // caller whether they count.
        files = choice.pictureFiles;
        captions = choice.pictureCaptions;
        return choice.chosen;
    };
}

void TItemFilePages::renderAttachments(bool top)
{
    // With top false the tab list is not reloaded, which is enough after a link in the lower
    // panel.
    if (top)
        tphtp_HtPanel_l->view()->showHtml(m_attach.topHtml());
    tphtp_HtPanel_r->view()->showHtml(m_attach.rightHtml());
}

void TItemFilePages::showAttachments(const QString& bid, const IXMLNode& directory)
{
    // Showing a directory the ordinary way forgets any earlier way back to the form page.
    // openAttachments relies on this and sets the flag again afterwards.
    m_backToForm = false;
    refreshAttachmentContext();
    // Without usable templates nothing is rendered and the panels keep what they had.
    if (!m_attach.setTemplates(tphtp_HtPanel_l->templateText(QStringLiteral("mb_FuJian_top.html")),
                               tphtp_HtPanel_r->templateText(QStringLiteral("mb_FuJian_right.html"))))
        return;
    m_attach.showDirectory(bid, directory);
    renderAttachments(true);
}

void TItemFilePages::openAttachments(const QString& bid, const IXMLNode& directory, const QString& contentId)
{
    showAttachments(bid, directory);
    // With an empty id the directory's own first view stays; otherwise the page goes on to the
    // named content and is drawn a second time.
    if (!contentId.isEmpty()) {
        m_attach.showHtmlAddFJ(bid, childText(directory, "ID"), contentId);
        renderAttachments(true);
    }
    // Must follow showAttachments, which clears it.
    m_backToForm = true;
    m_form->pcContent()->setCurrentWidget(m_form->tp_HtPanel);
}

void TItemFilePages::tphtp_bt_backClick()
{
    // The flag is read and cleared in one step, so the way back to the form page is used once. The
    // form page is told that attachments may have changed before it is shown again. In the other
    // cases the editor's ordinary back action runs.
    if (std::exchange(m_backToForm, false) && !m_form->gCurDirectoryId.isEmpty()) {
        m_form->editor().attachmentsChanged();
        m_form->pcContent()->setCurrentWidget(m_form->tp_form);
        return;
    }
    m_form->editor().tpForm_btn_backClick();
}

void TItemFilePages::tphtp_HtPanel_lUrlClick(const QVariantMap& attributes)
{
    refreshAttachmentContext();
    m_attach.tphtp_HtPanel_lUrlClick(attributes);
    // A click in the tab list can change what the lower panel shows, so both are redrawn.
    renderAttachments(true);
}

void TItemFilePages::tphtp_HtPanel_rUrlClick(const QString& id, const QVariantMap& attributes)
{
    refreshAttachmentContext();
    if (id == QLatin1String("fj_right_wjsm")) {
        // The box keeps its focus: the text is stored, the page stays.
        m_attach.myFun_tpfj_wjsm(attributes.value(QStringLiteral("value")).toString());
        return;
    }
    // An error is shown as a message and the panel is still redrawn below, so it matches whatever
    // state the failed action left.
    guarded([&] {
        m_attach.tphtp_HtPanel_rUrlClick(id, attributes);
        return 0;
    }, 0);
    renderAttachments(false);
}

TItemFiles TItemFilePages::files()
{
    // Built for each call and not kept, so a change of project, lot or host is picked up by the
    // next operation.
    ItemFilesContext ctx;
    opensave::OpenBidState* bid = m_form->bid();
    ctx.project = m_form->project();
    ctx.workDir = m_form->workDir();
    // With no open bid the work item is null.
    ctx.workItem = bid ? bid->gWorkItem : nullptr;
    ctx.tempDir = platform::privateTempDir();
    if (const TContentWorkbenchHost* host = m_form->host()) {
        ctx.vbaUsable = host->vbaUsable();
        ctx.envCheckExe = host->envCheckExe();
        // The host's temporary folder replaces the private one only when it names one.
        if (!host->programTempDir().isEmpty())
            ctx.tempDir = host->programTempDir();
    }
    // The conversion callback keeps its own copies, because ctx is moved away at the end. The wait
    // window is held by a QPointer: events are processed during a conversion, and if the window is
    // destroyed meanwhile the pointer turns null and the callbacks skip it.
    const QString tempDir = ctx.tempDir;
    const QPointer<TfrmWait> wait = m_form->waitWindow();
    ctx.wordToPdf = [tempDir, wait](const QString& file, QString& pdf) {
        docgen::office::OfficeRun run;
        run.tempDir = tempDir + QLatin1Char('/');
        run.showWait = [wait](const QString& text) {
            if (!wait)
                return;
            wait->setMessage(text);
            wait->show();
            // Lets the wait window paint before the conversion blocks this thread.
            QApplication::processEvents();
        };
        run.hideWait = [wait] {
            if (wait)
                wait->hide();
        };
        run.pump = [] { QApplication::processEvents(); };
        return docgen::office::WordFileToPdf(file, pdf, run);
    };
    ctx.shellOpen = [](const QString& file) { return ClientHelpers::ShellOpenFile(file); };
    ctx.startProgram = [](const QString& program) {
        // The program starts in its own folder, not in the current one.
        platform::startDetached(program, {}, QFileInfo(program).absolutePath());
    };
    // The callbacks below hold the form and not this object.
    TfrmContent* form = m_form;
    ctx.saveDirectory = [form](const QString& dirId, const QString& lot) {
        form->editor().SaveWordExecuteEx(dirId, lot);
    };
    ctx.showContent = [form](const QString& lot, const IXMLNode& dir, bool clearReEdit) {
        // Re-edit mode has to be off before the content is shown, since ShowContent runs with the
        // flag as it finds it.
        if (clearReEdit)
            form->gReEditMode = false;
        form->editor().ShowContent(lot, dir);
    };
    // Marks just the form as changed. bidChanged below is the wider notice: it refreshes the
    // progress and marks the open bid, if there is one, and the host.
    ctx.contentChanged = [form] { form->ContentChanged = true; };
    ctx.bidChanged = [form] {
        form->host()->updateProgress();
        if (form->bid())
            form->bid()->ContentChanged = true;
        form->host()->markBidChanged();
    };
    // Runs last, so the hook can replace any value or callback set above.
    if (adjust)
        adjust(ctx);
    return TItemFiles(std::move(ctx));
}

QPdfDocument* TItemFilePages::pdfDocument1() const
{
    return pdfViewer1->document();
}

QPdfDocument* TItemFilePages::pdfDocument2() const
{
    return cxk_pdfViewer2->document();
}

void TItemFilePages::load(TPDFiumMainFrame* viewer, QString& shown, const QString& file)
{
    // The old document is closed first, whatever follows. The shown path is filled in only after a
    // successful load, so an empty path means that the viewer has nothing, be it for want of a
    // file or because the file could not be read. Passing an empty file name is the way to just
    // clear the viewer.
    viewer->closeDocument();
    shown.clear();
    if (file.isEmpty())
        return;
    try {
        viewer->LoadFile(file);
    } catch (const std::exception&) {
        return;   // a damaged file shows nothing
    }
    shown = file;
}

// --- the list's links ------------------------------------------------------------

int TItemFilePages::advGridButtonClickXZ(const QString& mlid, const QString& bid)
{
    // An exception ends as a message and -1, which callers treat like any other nonzero result:
    // not done.
    return guarded([&] { return files().advGridButtonClickXZ(-1, -1, mlid, bid); }, -1);
}

int TItemFilePages::advGridButtonClickSC(const QString& mlid, const QString& bid)
{
    return guarded([&] { return files().advGridButtonClickSC(mlid, bid); }, -1);
}

void TItemFilePages::advGridButtonClickCKSCWJ(const QString& mlid, const QString& bid)
{
    // The 0 is there only to give guarded a return type; the result is dropped.
    guarded([&] { return files().advGridButtonClickCKSCWJ(mlid, bid); }, 0);
}

void TItemFilePages::advGridButtonClickCKZHWJ(const QString& mlid, const QString& bid)
{
    guarded([&] { return files().advGridButtonClickCKZHWJ(mlid, bid); }, 0);
}

// --- the Word page --------------------------------------------------------------------

int TItemFilePages::showNrlb6(const IXMLNode& Apkg, const IXMLNode& Adir)
{
    // Cleared before the lookup, so the former item's PDF does not stay on screen if finding the
    // new one throws.
    pdfViewer1->closeDocument();
    m_shown1.clear();
    // The page's buttons take their directory and lot from these two ids, so they are set even
    // when there is no PDF to show.
    m_form->gCurDirectoryId = childText(Adir, "ID");
    m_form->gCurPackageId = childText(Apkg, "ID");
    load(pdfViewer1, m_shown1, files().nrlb6Pdf(Adir, m_form->gCurPackageId));
    showNrlb6Note(Adir);
    return 0;
}

// An answer whose document has no PDF (one the tender brought, say) is
// answered, but the viewer has nothing to show: the page says so.
void TItemFilePages::showNrlb6Note(const IXMLNode& directory)
{
    // The document is looked up only when the viewer is empty. The note therefore appears when
    // there is a document without a preview, and not when there is no answer at all.
    const bool documentOnly =
        m_shown1.isEmpty() && !files().nrlb6Document(directory, m_form->gCurPackageId).isEmpty();
    nrlb6_note->setText(documentOnly ? QStringLiteral("已导入的投标文件没有转换的PDF文件，此处不能预览；生成标书时将转换该文件，"
                                                      "也可用“导入投标文件”重新导入后预览。")
                                     : QString());
    nrlb6_note->setVisible(documentOnly);
}

void TItemFilePages::nrlb6_xzmbClick()
{
    // The same action as the download link in the list, applied to the item on show.
    advGridButtonClickXZ(m_form->gCurDirectoryId, m_form->gCurPackageId);
}

void TItemFilePages::nrlb6_drtbnrClick()
{
    // A nonzero result means nothing was imported, so the viewer, the note and the trees stay as
    // they are.
    if (advGridButtonClickSC(m_form->gCurDirectoryId, m_form->gCurPackageId) != 0)
        return;
    const ImportedView view = files().nrlb6Imported(m_form->gCurDirectoryId, m_form->gCurPackageId);
    // The value is optional: when it is not set, the export button keeps its present state.
    if (view.dcwordEnabled)
        nrlb6_dcword->setEnabled(*view.dcwordEnabled);
    // The test matters because load with an empty name would close the PDF now on show.
    if (!view.pdf.isEmpty())
        load(pdfViewer1, m_shown1, view.pdf);
    if (!m_shown1.isEmpty())
        nrlb6_note->hide();
    // The trees paint their items on the viewport, so that is the widget to update for the item's
    // new state to show.
    m_form->tv1()->viewport()->update();
    m_form->tv2()->viewport()->update();
}

void TItemFilePages::nrlb6_dcwordClick()
{
    // The last argument chooses the copy: false for the document, true for its PDF.
    files().nrlb6SaveCopy(m_form->gCurDirectoryId, m_form->gCurPackageId, false);
}

void TItemFilePages::nrlb6_dcpdfClick()
{
    files().nrlb6SaveCopy(m_form->gCurDirectoryId, m_form->gCurPackageId, true);
}

// --- the credit-library page ---------------------------------------------------------------

Tfrm_xzmx* TItemFilePages::selectionForm()
{
    // The form's dialog is preferred. Otherwise one is created at first need and used again, so
    // its fields outlive a run; that is why prepareSelection comes before each use.
    if (Tfrm_xzmx* program = m_form->selectionForm())
        return program;
    if (!m_ownSelection)
        m_ownSelection = new Tfrm_xzmx(nullptr);
    return m_ownSelection;
}

void TItemFilePages::prepareSelection(Tfrm_xzmx& f, const QString& address, const QString& category)
{
    const IXMLNode project = m_form->project();
    // Directory and lot come from the form, so callers must have made them current before this
    // call.
    f.FDIRID = m_form->gCurDirectoryId;
    f.FBID = m_form->gCurPackageId;
    f.FCXKURL = address;
    f.FLB = category;
    f.FZTMC = childText(project, "GYSMC");
    f.FZTDM.clear();
    f.FGYSBH = childText(project, "GYSBH");
    // The scope key and the limit are this page's own, never what an
    // attachment page left behind.
    f.FURL_MD5 = QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex());
    f.FMaxCount = 0;
    if (m_form->bid())
        f.gTenderDbFile = m_form->bid()->gTenderDbFile;
}

int TItemFilePages::showCXK_tsxx()
{
    cxk_pnl06->hide();
    cxk_pnl05->show();
    return 0;
}

int TItemFilePages::showCXK_pdf()
{
    cxk_pnl05->hide();
    cxk_pnl06->show();
    return 0;
}

int TItemFilePages::showCXK(QTreeWidgetItem*, const IXMLNode& Apkg, const IXMLNode& Adir)
{
    // Coming from the tree, no particular content is meant and there is no form page to go back
    // to. The leftovers of an earlier openCredit must go, or showCredit would look for that
    // content in this directory.
    m_cxkContentId.clear();
    m_cxkBackToForm = false;
    tp_cxk_btn_back->hide();
    return showCredit(Apkg, Adir);
}

void TItemFilePages::openCredit(const QString& bid, const IXMLNode& directory, const QString& contentId)
{
    // Stays a null node when the lot id is empty or matches no package.
    IXMLNode package;
    for (const IXMLNode& p : projectPackages(m_form->project()))
        if (!bid.isEmpty() && childText(p, "ID") == bid)
            package = p;
    // Set before showCredit, which uses it to choose the content.
    m_cxkContentId = contentId;
    showCredit(package, directory);
    // showCredit takes the lot id from the package node, which may be null here, so the id that
    // was asked for is put back.
    m_form->gCurPackageId = bid;
    m_cxkBackToForm = true;
    tp_cxk_btn_back->show();
    m_form->pcContent()->setCurrentWidget(m_form->tp_cxk2);
}

void TItemFilePages::tp_cxk_btn_backClick()
{
    tp_cxk_btn_back->hide();
    m_cxkContentId.clear();
    // Unlike the attachment page, there is no other back action: without a form page to return to,
    // the page stays where it is.
    if (std::exchange(m_cxkBackToForm, false) && !m_form->gCurDirectoryId.isEmpty()) {
        m_form->editor().attachmentsChanged();
        m_form->pcContent()->setCurrentWidget(m_form->tp_form);
    }
}

int TItemFilePages::showCredit(const IXMLNode& Apkg, const IXMLNode& Adir)
{
    m_form->gCurDirectoryId = childText(Adir, "ID");
    m_form->gCurPackageId = childText(Apkg, "ID");
    const std::vector<IXMLNode> contents = directoryContents(Adir);
    // The content opened from the form page, else the directory's one content.
    IXMLNode c;
    for (const IXMLNode& each : contents)
        if (!m_cxkContentId.isEmpty() && childText(each, "ID") == m_cxkContentId)
            c = each;
    // With no match by id, a sole content is taken. A directory with two contents and no id is
    // ambiguous and ends in the message below.
    if (!c && contents.size() == 1)
        c = contents.front();
    if (!c) {
        tell(QStringLiteral("招标文件中组织数据有误，不能编辑诚信库信息内容！"));
        return 0;
    }
    // An existing PDF is shown straight away, with no need for a network. The download below is
    // just for a content that has none yet.
    const QString pdf = files().cxkPdf(c, m_form->gCurPackageId);
    if (!pdf.isEmpty()) {
        load(cxk_pdfViewer2, m_shown2, pdf);
        return showCXK_pdf();
    }
    if (!internetConnected()) {
        tell(QStringLiteral("您目前不能访问互联网。请您检查网络。"), QStringLiteral("错误"), platform::Prompter::Icon::Error);
        // The panels are left as they were, so the page may still show its former state behind the
        // message.
        return 0;
    }
    // The content's NR is used as the address and its NRXZ as the category. The hints are shown
    // after the download, whatever it brought.
    Tfrm_xzmx* f = selectionForm();
    prepareSelection(*f, childText(c, "NR"), childText(c, "NRXZ"));
    download(*f);
    return showCXK_tsxx();
}

void TItemFilePages::tp_cxk_btn_txclClick()
{
    gCxkContentName.clear();
    // -2 means that no content was found and -1 that its category is not a number. Both fail the
    // check for category < 0 below, while a text such as "3" passes as 3.
    int category = -2;
    QString address;
    IXMLNode target;
    for (const IXMLNode& dir : projectDirectories(m_form->project())) {
        if (childText(dir, "ID") != m_form->gCurDirectoryId)
            continue;
        for (const IXMLNode& c : directoryContents(dir)) {
            if (model::contentKind(c) != model::ContentKind::CreditMaterials)
                continue;
            // When the page was opened for one content, the directory's other credit contents are
            // passed over.
            if (!m_cxkContentId.isEmpty() && childText(c, "ID") != m_cxkContentId)
                continue;
            target = c;
            if (childText(c, "NR").isEmpty())
                continue;
            address = childText(c, "NR");
            bool ok = false;
            category = childText(c, "NRXZ").toInt(&ok);
            if (!ok)
                category = -1;
            gCxkContentName = childText(c, "NRMC");
        }
    }
    if (address.isEmpty() || category < 0 || !target) {
        tell(QStringLiteral("招标文件数据有误，不能同步诚信库内容！"));
        return;
    }
    Tfrm_xzmx* f = selectionForm();
    prepareSelection(*f, address, QString::number(category));
    const credit::CxkPictureChoice choice = runSelection(*f);
    // A new name for each run, so the PDF does not overwrite an earlier one. The path is relative
    // to the work folder and is recorded in that form; the absolute path is used only for writing
    // and viewing.
    const QString relPath = QStringLiteral("resources/tb/") + ClientHelpers::NewGuidStr2() + QStringLiteral(".pdf");
    if (!choice.chosen)
        return;
    const QString file = ClientHelpers::GetWorkFilePath(m_form->workDir(), relPath);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The viewer lets go of the old PDF before the new one is made.
    load(cxk_pdfViewer2, m_shown2, QString());
    docgen::pdf::PicturesToPdf(file, gCxkContentName, choice.pictureCaptions, choice.pictureFiles);
    // Whether the file exists is the test of success: without it nothing is recorded and the
    // project keeps its former entry.
    if (!QFileInfo(file).isFile())
        return;
    // The path goes into the content's node before the save at the end, so the save finds it
    // there.
    TItemFiles::recordCxkPdf(target, m_form->gCurPackageId, relPath);
    load(cxk_pdfViewer2, m_shown2, file);
    showCXK_pdf();
    m_form->ContentChanged = true;
    // A failed save shows its message and no more: the new PDF stays on show and the form stays
    // marked as changed.
    guarded([&] { return m_form->editor().SaveWordExecuteEx(m_form->gCurDirectoryId, m_form->gCurPackageId); },
            false);
}

// --- the editor --------------------------------------------------------------------------

void TItemFileEditor::openAttachmentList(const QString& contentId)
{
    // The directory is looked up again by its id, since only the id is kept. If the project no
    // longer has it, the page does not change.
    const IXMLNode dir = findDirectory(m_form->project(), m_form->gCurDirectoryId);
    if (!dir)
        return;
    m_pages->openAttachments(m_form->gCurPackageId, dir, contentId);
}

void TItemFileEditor::openCreditMaterials(const QString& contentId)
{
    const IXMLNode dir = findDirectory(m_form->project(), m_form->gCurDirectoryId);
    if (!dir)
        return;
    m_pages->openCredit(m_form->gCurPackageId, dir, contentId);
}

void TItemFileEditor::ShowContent(const QString& ABId, const IXMLNode& ixmldir)
{
    // The base class goes first. The page index is read after it, so an index set by that call
    // decides which of the two pages is filled.
    TContentEditor::ShowContent(ABId, ixmldir);
    TfrmContent* form = m_form;
    if (form->FstPageIndex == form->pageIndex(form->tp_HtPanel))
        m_pages->showAttachments(ABId, ixmldir);
    if (form->FstPageIndex == form->pageIndex(form->tp_cxk2)) {
        // The node stays null for an empty or unknown lot id; showCXK is called all the same.
        IXMLNode package;
        for (const IXMLNode& p : projectPackages(form->project()))
            if (!ABId.isEmpty() && childText(p, "ID") == ABId)
                package = p;
        // The tree item is passed as null because showCXK does not use it.
        m_pages->showCXK(nullptr, package, ixmldir);
        // showCXK names the directory and the lot on show.
        form->gCurPackageId = ABId;
    }
}

int TItemFileEditor::advGridButtonClickXZ(const QString& mlid, const QString& bid)
{
    // The list's links and the Word page's own buttons end in the same page methods, so both
    // report errors alike.
    return m_pages->advGridButtonClickXZ(mlid, bid);
}

int TItemFileEditor::advGridButtonClickSC(const QString& mlid, const QString& bid)
{
    return m_pages->advGridButtonClickSC(mlid, bid);
}

void TItemFileEditor::advGridButtonClickCKSCWJ(const QString& mlid, const QString& bid)
{
    m_pages->advGridButtonClickCKSCWJ(mlid, bid);
}

void TItemFileEditor::advGridButtonClickCKZHWJ(const QString& mlid, const QString& bid)
{
    m_pages->advGridButtonClickCKZHWJ(mlid, bid);
}

void TItemFileEditor::showNrlb6(const IXMLNode& package, const IXMLNode& directory)
{
    // The page's result is always 0 and is dropped here.
    m_pages->showNrlb6(package, directory);
}

} // namespace content
