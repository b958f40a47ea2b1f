/*
 * Builds and drives the window in which a bid's contents are edited: navigation trees on one side,
 * a stack of pages on the other. The constructor makes the widgets, attach() supplies the bid and
 * its host, and buildTrees() then fills the trees. A change of node passes through tvChanging,
 * which may save the old node through m_editor or hold the selection there, and then tvChange,
 * which picks an editor page or the HTML list. The current directory and package ids are shared by
 * these steps, so the save must run before tvChange clears them. Clicks in the list and the proof
 * page's buttons set or clear the same ids.
 */
#include "content/formTbnr.h"
#include "model/ContentKind.h"

#include "boq/excel/VelExcelFrom.h"

#include "common/log4me.h"
#include "content/BillPages.h"
#include "content/WorkbookPage.h"
#include "docgen/reports/forms/UnitBB.h"
#include "docgen/forms/PDFiumMainFrame.h"
#include "content/BidCheckActions.h"
#include "content/ContentList.h"
#include "content/DownAllTemplates.h"
#include "content/HeaderBar.h"
#include "content/ItemFilePages.h"
#include "content/LazyProgramPage.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "bid/PageFill.h"
#include "bid/forms/PageBridge.h"
#include "common/forms/frmWait.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QComboBox>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

const char kListTemplate[] = "mb_tbnr.html";

// The page is owned by the stack. Its layout has to stay a vertical box: buildExcelPage and
// setFrameTBWJXX cast it to a box layout, the latter without a check.
QWidget* addPage(QStackedWidget* pages, const char* name)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pages->addWidget(page);
    return page;
}

// An editor page's title bar: back, PDF (shown only by the pages that offer
// it) and confirm, from the right.
content::THeaderBar* editorTitleBar(QWidget* page, const std::array<const char*, 6>& names, QPushButton*& back,
                                    QPushButton*& pdf, QPushButton*& ok)
{
    // The first three names go to the bar itself, the last three to the back, PDF and confirm
    // buttons in that order, so the caller's array must keep this sequence.
    auto* bar = new content::THeaderBar(QLatin1String(names[0]), QLatin1String(names[1]), QLatin1String(names[2]),
                                        QString(), page);
    back = bar->addButton(QLatin1String(names[3]), QStringLiteral("返回"));
    pdf = bar->addButton(QLatin1String(names[4]), QStringLiteral("转换PDF"));
    pdf->hide();
    ok = bar->addButton(QLatin1String(names[5]), QStringLiteral("确认修改"));
    return bar;
}

// A free function with this signature because crHtmlAllNode also hands its address to the content
// list as the message callback.
void message(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("提示"));
}

} // namespace

// m_host starts at the built-in m_noHost, so calls through it need no null test before attach()
// has run.
TfrmContent::TfrmContent(QWidget* parent) : TContentWorkbench(parent), m_host(&m_noHost)
{
    // This editor serves only while the pages are built. It is replaced below once itemFiles
    // exists, since the later editor is constructed with those pages.
    m_editor = std::make_unique<TContentEditor>(this);
    registerMergeMembers();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(this);
    QWidget* treePane = buildTreePane(split);
    // Creates the page widgets, so it must precede the four builders below, which put their bars
    // and viewers into them.
    buildPages(split);
    buildListPage();
    buildProofPage();
    buildFormPage();
    buildExcelPage();
    // The bill frame is made on demand: the first switch to tp_sdb calls the getter, which creates
    // it. Later switches find it already there.
    connect(m_pcContent, &QStackedWidget::currentChanged, this, [this](int index) {
        if (m_pcContent->widget(index) == tp_sdb) FrameTBWJXX();
    });

    // Belongs to no layout: mMessageBox places it over the pages by hand.
    m_passing = new QLabel(this);
    m_passing->setObjectName(QStringLiteral("mMessageBox"));
    m_passing->setStyleSheet(QStringLiteral("background:#333;color:white;padding:8px 16px;border-radius:4px;"));
    m_passing->hide();
    // The Word, credit and attachment pages, and the editor that sends the
    // list's file links there; the bill pages attach to this editor's core.
    itemFiles = new content::TItemFilePages(this);
    m_editor = std::make_unique<content::TItemFileEditor>(this, itemFiles);
    new content::TBillPages(this);   // the bill pages and the cost workbench's messages
    new content::TWorkbookPage(this);   // the bill workbook page

    m_pcContent->setCurrentWidget(m_tsWaiting);
    // Both panes already have the splitter as parent; adding them here fixes their order. The
    // stretch factors and sizes below go by it, index 0 being the tree and index 1 the pages.
    split->addWidget(treePane);
    split->addWidget(m_pcContent);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The tree keeps a width its names and the hint can be read in; the
    // pages take what the window gives beyond it.
    treePane->setMinimumWidth(240);
    split->setSizes({260, 800});
    layout->addWidget(split, 1);
}

// The navigation: its title bar, the hint and the two trees (the full one
// and the lot's).
QWidget* TfrmContent::buildTreePane(QSplitter* split)
{
    auto* treePane = new QWidget(split);
    auto* treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    tbnr2_l_pnl_2 = new content::THeaderBar(QStringLiteral("tbnr2_l_pnl_2"), QStringLiteral("tbnr2_l_bt_fgf"),
                                            QStringLiteral("tbnr2_l_bt_xsxx"), QStringLiteral("导航"), treePane);
    tbnr2_l_pnl_2->setScaledRightGap(false);
    tbnr2_l_btn_jrdchj = tbnr2_l_pnl_2->addButton(QStringLiteral("tbnr2_l_btn_jrdchj"), QString());
    tbnr2_l_btn_jrdchj->hide();   // its action comes with the node editor
    tbnr2_l_lab_tsxx = new QLabel(QStringLiteral("提示：点击最底层节点编辑具体内容，点击“所有内容”可查看整体格式。"), treePane);
    tbnr2_l_lab_tsxx->setObjectName(QStringLiteral("tbnr2_l_lab_tsxx"));
    tbnr2_l_lab_tsxx->setWordWrap(true);
    treeLayout->addWidget(tbnr2_l_pnl_2);
    treeLayout->addWidget(tbnr2_l_lab_tsxx);
    m_tv1 = new QTreeWidget(treePane);
    m_tv1->setObjectName(QStringLiteral("tv1"));
    m_tv1->setHeaderHidden(true);
    m_tv2 = new QTreeWidget(treePane);
    m_tv2->setObjectName(QStringLiteral("tv2"));
    m_tv2->setHeaderHidden(true);
    m_tv2->hide();
    treeLayout->addWidget(m_tv1);
    treeLayout->addWidget(m_tv2);
    // Both trees share one handler. The tree is captured with it so that a refused change can be
    // undone on the tree it came from.
    for (QTreeWidget* tree : {m_tv1, m_tv2})
        connect(tree, &QTreeWidget::currentItemChanged, this,
                [this, tree](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                    currentNodeChanged(tree, current, previous);
                });
    return treePane;
}

// The stack of content pages, each still empty.
void TfrmContent::buildPages(QSplitter* split)
{
    // A page's index is its place in the calls below, for instance 0 for tsWaiting and 2 for
    // tp_form. Inserting a page shifts those after it, so take indexes from pageIndex() rather
    // than writing numbers.
    m_pcContent = new QStackedWidget(split);
    m_pcContent->setObjectName(QStringLiteral("pcContent"));
    m_tsWaiting = addPage(m_pcContent, "tsWaiting");
    tp_ListHtml = addPage(m_pcContent, "tp_ListHtml");
    tp_form = addPage(m_pcContent, "tp_form");
    tp_HtPanel = addPage(m_pcContent, "tp_HtPanel");
    tp_nrlb6 = addPage(m_pcContent, "tp_nrlb6");
    tp_nrlb2 = addPage(m_pcContent, "tp_nrlb2");
    tp_cxk2 = addPage(m_pcContent, "tp_cxk2");
    tp_excel = addPage(m_pcContent, "tp_excel");
    m_tp_xls_qd = addPage(m_pcContent, "tp_xls_qd");
    tp_sdb = addPage(m_pcContent, "tp_sdb");
    tp_sdb_ex = addPage(m_pcContent, "tp_sdb_ex");
    tp_sdb_Ex_Pdf = addPage(m_pcContent, "tp_sdb_Ex_Pdf");
}

// The list of the bid's formats, its links and the download of all
// templates.
void TfrmContent::buildListPage()
{
    tpLiHt_bt_pnl1 = new content::THeaderBar(QStringLiteral("tpLiHt_bt_pnl1"), QStringLiteral("tpLiHt_bt_fgf"),
                                             QStringLiteral("tpLiHt_bt_xsxx"), QStringLiteral("投标格式"), tp_ListHtml);
    tpLiHt_asbDownAll = tpLiHt_bt_pnl1->addButton(QStringLiteral("tpLiHt_asbDownAll"), QStringLiteral("下载全部模板"));
    // The page receives its view through this callback, so the link signal is connected there,
    // when the view is at hand, and not directly in this method.
    tpLiHt_thpnl = new content::TLazyProgramPage(QStringLiteral("tpLiHt_thpnl"), tp_ListHtml,
                                                 [this](TProgramView* view) {
        connect(view->bridge(), &TPageBridge::linkActivated, this,
                [this](const QString&, const QVariantMap& attributes) { tpLiHt_thpnlUrlClick(attributes); });
    });
    tp_ListHtml->layout()->addWidget(tpLiHt_bt_pnl1);
    tp_ListHtml->layout()->addWidget(tpLiHt_thpnl);
    connect(tpLiHt_asbDownAll, &QPushButton::clicked, this, &TfrmContent::asbDownAllClick);
}

// The proof of a converted PDF: back and edit again above the viewer.
void TfrmContent::buildProofPage()
{
    tpnrlb2_top = new content::THeaderBar(QStringLiteral("tpnrlb2_top"), QStringLiteral("tpnrlb2_bt_fgf"),
                                          QStringLiteral("tpnrlb2_lab_tsxx"),
                                          QStringLiteral("  请认真核对PDF文件内容是否有误 ！"), tp_nrlb2);
    tpnrlb2_btn_fh = tpnrlb2_top->addButton(QStringLiteral("tpnrlb2_btn_fh"), QStringLiteral("返回"));
    tpnrlb2_btn_cxbj = tpnrlb2_top->addButton(QStringLiteral("tpnrlb2_btn_cxbj"), QStringLiteral("重新编辑"));
    tpnrlb2_pdfviewer = new TPDFiumMainFrame(tp_nrlb2);
    tpnrlb2_pdfviewer->setObjectName(QStringLiteral("tpnrlb2_pdfviewer"));
    // Paired with frmUnInit in the destructor.
    tpnrlb2_pdfviewer->frmInit();
    tp_nrlb2->layout()->addWidget(tpnrlb2_top);
    tp_nrlb2->layout()->addWidget(tpnrlb2_pdfviewer);
    connect(tpnrlb2_btn_fh, &QPushButton::clicked, this, &TfrmContent::tpnrlb2_btn_fhClick);
    connect(tpnrlb2_btn_cxbj, &QPushButton::clicked, this, &TfrmContent::tpnrlb2_btn_cxbjClick);
}

void TfrmContent::buildFormPage()
{
    // Form page: confirm, PDF (shown by the form pages that offer it), back.
    tpForm_Panel1 = editorTitleBar(tp_form, {"tpForm_Panel1", "tpForm_bt_fgf", "tpForm_bt_xsxx", "tpForm_btn_back",
                                             "tpform_bcpdf", "tpForm_btn_ok"},
                                   tpForm_btn_back, tpform_bcpdf, tpForm_btn_ok);
    tp_form->layout()->addWidget(tpForm_Panel1);

    // The lambdas look up m_editor at the click instead of binding to an editor object, because
    // the constructor and setEditor() replace it after these connections are made.
    connect(tpForm_btn_ok, &QPushButton::clicked, this, [this] { m_editor->ActComfirm(); });
    connect(tpForm_btn_back, &QPushButton::clicked, this, [this] { m_editor->tpForm_btn_backClick(); });
    connect(tpform_bcpdf, &QPushButton::clicked, this, [this] { m_editor->tpform_bcpdfClick(); });
}

void TfrmContent::buildExcelPage()
{
    // The Excel page fills tp_excel above its two buttons; the workbench owns it.
    m_excelPage = new boq::excel::TvelExcelFrom(tp_excel);
    qobject_cast<QVBoxLayout*>(tp_excel->layout())->addWidget(m_excelPage, 1);
    btnConfirm_excel = new QPushButton(QStringLiteral("确认修改"), tp_excel);
    btnConfirm_excel->setObjectName(QStringLiteral("btnConfirm_excel"));
    btnCancel_excel = new QPushButton(tp_excel);
    btnCancel_excel->setObjectName(QStringLiteral("btnCancel_excel"));
    actreloadWord_excel = new QAction(QStringLiteral("重新填写(&R)"), this);
    actreloadWord_excel->setObjectName(QStringLiteral("actreloadWord_excel"));
    // Reads the state once by hand, as openedChanged reports only later changes.
    actreloadWord_excel->setEnabled(m_excelPage->Opened());
    btnCancel_excel->setText(actreloadWord_excel->text());
    btnCancel_excel->setEnabled(actreloadWord_excel->isEnabled());
    // The button mirrors the action: openedChanged enables or disables the action, the action's
    // changed signal then updates the button, and a click on the button triggers the action. To
    // change the availability, set it on the action and the button follows.
    connect(actreloadWord_excel, &QAction::changed, btnCancel_excel,
            [this] { btnCancel_excel->setEnabled(actreloadWord_excel->isEnabled()); });
    connect(btnCancel_excel, &QPushButton::clicked, actreloadWord_excel, &QAction::trigger);
    connect(m_excelPage, &boq::excel::TvelExcelFrom::openedChanged, actreloadWord_excel,
            &QAction::setEnabled);
    auto* excelButtons = new QHBoxLayout;
    excelButtons->addStretch();
    excelButtons->addWidget(btnConfirm_excel);
    excelButtons->addWidget(btnCancel_excel);
    qobject_cast<QVBoxLayout*>(tp_excel->layout())->addLayout(excelButtons);
    connect(btnConfirm_excel, &QPushButton::clicked, this, [this] { m_editor->btnConfirm_excelClick(); });
}

TfrmContent::~TfrmContent()
{
    delete itemFiles;   // before the pages that hold its widgets
    // The viewer still exists here, since Qt deletes child widgets only after this body has
    // finished.
    tpnrlb2_pdfviewer->frmUnInit();
}

QPdfDocument* TfrmContent::proofDocument() const
{
    return tpnrlb2_pdfviewer->document();
}

// Keeps the bid, scale and host as plain pointers, so they must outlive their use here. A null
// host falls back to m_noHost. The bars and file pages get the scale here, so the constructor must
// have built them.
void TfrmContent::attach(opensave::OpenBidState* bid, const QString& htmlDir, const ScreenScale* scale,
                         TContentWorkbenchHost* host)
{
    m_bid = bid;
    m_htmlDir = htmlDir;
    m_scale = scale;
    m_host = host ? host : &m_noHost;
    // Remembered as well as passed on: a frame that does not exist yet takes the path from this
    // member when setFrameTBWJXX installs it.
    m_ydbTemplateFile = m_host->ydbTemplateFile();
    if (m_frameTBWJXX) m_frameTBWJXX->gYdbTemplateFile = m_ydbTemplateFile;
    tpLiHt_thpnl->setHtmlDir(htmlDir);
    tbnr2_l_pnl_2->setScale(scale);
    tpLiHt_bt_pnl1->setScale(scale);
    tpnrlb2_top->setScale(scale);
    tpForm_Panel1->setScale(scale);
    itemFiles->setScale(scale);
}

// As with the template path, the window is stored for a frame created later and given at once to
// one that already exists. Testing the member, not calling the getter, avoids creating the frame
// just for this.
void TfrmContent::setReportWindow(docgen::reports::TfrmBaoBiao* window)
{
    m_reportWindow = window;
    if (m_frameTBWJXX) m_frameTBWJXX->frmBaoBiao = window;
}

// The file name is held by address, so the caller's string must stay alive, and the frame works on
// that same string.
void TfrmContent::setBillDatabase(boq::TDM* dm, QString* bidBillDbFile)
{
    m_billDm = dm;
    m_bidBillDbFile = bidBillDbFile;
    if (m_frameTBWJXX) {
        m_frameTBWJXX->dm = dm;
        m_frameTBWJXX->bidBillDbFile = bidBillDbFile;
    }
}

TFrameTBWJ* TfrmContent::FrameTBWJXX()
{
    if (!m_frameTBWJXX) setFrameTBWJXX(new TFrameTBWJ);
    return m_frameTBWJXX;
}

// Takes ownership of the frame and deletes the one before it, so the argument must be a different
// object from the current frame. A replacement inherits the old frame's links and its place in the
// page; a first frame gets the values stored by attach() and the two setters.
void TfrmContent::setFrameTBWJXX(TFrameTBWJ* frame)
{
    int place = 0;   // the frame heads its page
    if (TFrameTBWJ* old = m_frameTBWJXX) {   // a new frame works on the same database
        frame->dm = old->dm;
        frame->bidBillDbFile = old->bidBillDbFile;
        frame->frmShowMessage = old->frmShowMessage;
        frame->frm_JYJG = old->frm_JYJG;
        frame->frmBaoBiao = old->frmBaoBiao;
        frame->gYdbTemplateFile = old->gYdbTemplateFile;
        // Read while the old frame is still in the layout. indexOf gives -1 for a widget that is
        // not there, which max turns into 0, the top of the page.
        place = std::max(0, tp_sdb->layout()->indexOf(old));
    } else {
        frame->dm = m_billDm;
        frame->bidBillDbFile = m_bidBillDbFile;
        frame->frmBaoBiao = m_reportWindow;
        frame->gYdbTemplateFile = m_ydbTemplateFile;
    }
    // Must come after the copying above, which reads from the old frame. On the first call the
    // pointer is null and the delete does nothing.
    delete m_frameTBWJXX;
    m_frameTBWJXX = frame;
    frame->setParent(tp_sdb);
    static_cast<QBoxLayout*>(tp_sdb->layout())->insertWidget(place, frame);
    // The export and import buttons run the editor's handlers instead of the frame's.
    for (QToolButton* b : {frame->btn_dcsj, frame->btn_drsj})
        disconnect(b, &QToolButton::clicked, nullptr, nullptr);
    // Has to follow the disconnect, which removes every receiver of clicked and would take these
    // two connections with it.
    connect(frame->btn_dcsj, &QToolButton::clicked, this, &TfrmContent::FrameTBWJXXbtn_dcsjClick);
    connect(frame->btn_drsj, &QToolButton::clicked, this, &TfrmContent::FrameTBWJXXbtn_drsjClick);
}

void TfrmContent::FrameTBWJXXbtn_dcsjClick()
{
    TFrameTBWJ* frame = FrameTBWJXX();
    // Set to failed beforehand, so an export that returns without clearing the flag counts as
    // failed and SFXZ is not written.
    frame->FisError = true;
    frame->act0_DCBZSJExecute();
    if (!frame->FisError && dirContent)
        dirContent->setString(xmlbind::ItemForm::TextChild, "SFXZ", QStringLiteral("1"));
}

void TfrmContent::FrameTBWJXXbtn_drsjClick()
{
    FrameTBWJXX()->act0_DRBZSJExecute();
    // Raised before the save, which runs under the current directory and package ids. The
    // project's mark is written only after the save returns.
    ContentChanged = true;
    m_editor->SaveWordExecuteEx(gCurDirectoryId, gCurPackageId);
    if (const IXMLNode p = project())
        p->setString(xmlbind::ItemForm::TextChild, "WJSCBZ", QStringLiteral("10"));
}

// Stores the chosen currency in the quote table whose number is the "tag" property on the combo
// box's grandparent. A missing box, a missing tag, an index out of range or an empty slot all end
// in the one error message. With three tables, tag 2 reaches the last one and tag 3 gives the
// message.
void TfrmContent::dbzComboBoxChange(QComboBox* sender)
{
    try {
        QWidget* holder = sender && sender->parentWidget() ? sender->parentWidget()->parentWidget() : nullptr;
        bool ok = false;
        const int i = holder ? holder->property("tag").toInt(&ok) : -1;
        if (!ok || i < 0 || i >= static_cast<int>(dbz_memdb.size()) || !dbz_memdb[static_cast<size_t>(i)])
            throw std::out_of_range("dbz_memdb");
        // Each entry carries its currency code (TObjDBZ.FBZDM) as item data.
        dbz_memdb[static_cast<size_t>(i)]->setAndPost(
            {{QStringLiteral("DBZ_BZDM"), sender->currentData().toString()}, {QStringLiteral("DBZ_BJBZ"), sender->currentText()}});
    } catch (...) {
        message(QStringLiteral("保存多币种报价出错！"));
    }
}

void TfrmContent::mMessageBox(const QString& text)
{
    m_lastPassing = text;
    m_passing->setText(text);
    // The label must take the size of the new text first, because the move below computes from it.
    // In a window 1000 by 700, a label of 200 by 30 lands at x = (1000 - 200) / 2 = 400 and y =
    // 700 - 30 - 40 = 630.
    m_passing->adjustSize();
    m_passing->move((width() - m_passing->width()) / 2, height() - m_passing->height() - 40);
    m_passing->raise();
    m_passing->show();
    // The label is the timer's receiver, so nothing is called if it is destroyed within the three
    // seconds.
    QTimer::singleShot(3000, m_passing, &QWidget::hide);
}

void TfrmContent::showAttachmentList(const QString& heading, int splitterPercent)
{
    itemFiles->tphtp_bt_pnl1->title()->setText(heading);
    // Keeps the percentage as a property on the splitter. Only 0 changes the pane sizes here.
    itemFiles->tpfj_Splitter1->setProperty("percent", splitterPercent);
    if (splitterPercent == 0)   // a single attachment: no tab list above
        itemFiles->tpfj_Splitter1->setSizes({0, 100});
}

// Null until a bid is attached, so callers test the result before using it.
IXMLNode TfrmContent::project() const
{
    return m_bid ? IXMLNode(m_bid->gProject) : nullptr;
}

QString TfrmContent::workDir() const
{
    return m_bid ? m_bid->gWorkDir : QString();
}

// Takes ownership and destroys the editor held until now, so keep no pointer to the earlier one.
void TfrmContent::setEditor(std::unique_ptr<IContentNodeEditor> editor)
{
    m_editor = std::move(editor);
}

void TfrmContent::buildTrees()
{
    const IXMLNode p = project();
    if (!p)
        return;
    // The full tree is filled even when the lot's tree is the one used, because asbDownAllClick
    // always walks m_tv1.
    trees.getDirectoriesTreeF(m_tv1, p);
    QTreeWidget* shown = m_tv1;
    if (m_bid->gSinglePackage) {
        trees.getDirectoriesTreeB(m_tv2, p);
        shown = m_tv2;
    }
    // Selecting the first root fires currentItemChanged, so the first page opens through the same
    // path as a click. There is no previous node then, and no save is tried.
    if (shown->topLevelItemCount() > 0)
        shown->setCurrentItem(shown->topLevelItem(0));
}

int TfrmContent::pageIndex(QWidget* page) const
{
    return m_pcContent->indexOf(page);
}

// Returns before the switch: the call waits in the event queue and runs when control is back in
// the event loop. With this object as context, Qt drops it if the window is gone by then.
void TfrmContent::postSelectContentPage(int index)
{
    QMetaObject::invokeMethod(
        this, [this, index] { WMSelectContentPage(static_cast<quint32>(index)); }, Qt::QueuedConnection);
}

void TfrmContent::WMSelectContentPage(quint32 WParam)
{
    // Also catches a negative index: pageIndex() answers -1 for a widget that is not in the stack,
    // which becomes 4294967295 as quint32 and is far beyond the count.
    if (WParam >= static_cast<quint32>(m_pcContent->count()))
        return;
    LogInfo(QStringLiteral("message.WParam:") + QString::number(WParam));
    m_pcContent->setCurrentIndex(static_cast<int>(WParam));
    // The work Qt has posted for the new page (its views' delayed layout)
    // goes first: painted before it, a page of widgets is painted again
    // in the pump below.
    QCoreApplication::sendPostedEvents();
    repaint();
    QApplication::processEvents();
}

// Finds the content numbered ASxh in the current directory, or null when no directory is current
// or nothing matches. The directory search runs to its end, so the last one with the id wins,
// while among the contents the first match wins.
IXMLNode TfrmContent::GetCurrentContent(int ASxh) const
{
    if (gCurDirectoryId.isEmpty())
        return nullptr;
    IXMLNode dir;
    for (const IXMLNode& d : content::projectDirectories(project()))
        if (childText(d, "ID") == gCurDirectoryId)
            dir = d;
    for (const IXMLNode& c : content::directoryContents(dir)) {
        bool ok = false;
        const int n = childText(c, "SXH").toInt(&ok);
        // A missing or unreadable SXH counts as 1, so asking for number 1 also finds a content
        // that carries no number.
        if ((ok ? n : 1) == ASxh)
            return c;
    }
    return nullptr;
}

// Visibility decides which tree is in use, with m_tv1 first. The result is null when neither is on
// screen, which includes the window itself being hidden.
QTreeWidget* TfrmContent::visibleTree() const
{
    if (m_tv1->isVisible())
        return m_tv1;
    if (m_tv2->isVisible())
        return m_tv2;
    return nullptr;
}

// Leaves the old node, then opens the new one. A null current item, as when a tree is emptied, is
// ignored.
void TfrmContent::currentNodeChanged(QTreeWidget* tree, QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (m_reverting || !current)
        return;
    if (previous && !tvChanging(tree)) {
        // Putting the selection back fires this handler again. The flag makes that nested call
        // return at once instead of saving a second time.
        m_reverting = true;
        tree->setCurrentItem(previous);
        m_reverting = false;
        return;
    }
    tvChange(tree, current);
}

// Answers whether the selection may leave the old node, saving its edits when needed. It relies on
// the current ids still naming that node.
bool TfrmContent::tvChanging(QTreeWidget* tree)
{
    if (!tree)
        return true;
    QWidget* page = m_pcContent->currentWidget();
    if (page == tp_nrlb2)
        return true;
    // On these four pages ContentChanged tells whether there is something to save, and an unset
    // flag lets the user go on without a save.
    const bool listed = page == tp_form || page == tp_nrlb6 || page == tp_HtPanel || page == tp_ListHtml;
    if (listed && !ContentChanged)
        return true;
    // The other pages are not judged by the flag. Leaving the Excel page, for instance, marks the
    // content as changed and always goes through the save.
    if (!listed)
        ContentChanged = true;
    // An exception from the save keeps the selection on the old node, so the user can correct the
    // input and try again.
    try {
        m_editor->SaveWordExecuteEx(gCurDirectoryId, gCurPackageId);
    } catch (...) {
        message(QStringLiteral("修改失败，请检查录入内容！"));
        return false;
    }
    // A save stopped early (a form's own check) keeps the edits on the node;
    // the form has said why.
    if (!m_editor->lastSaveComplete())
        return false;
    m_host->statusText(QStringLiteral("修改成功！"));
    return true;
}

void TfrmContent::tv1Change(QTreeWidgetItem* node)
{
    tvChange(m_tv1, node);
}

void TfrmContent::tv2Change(QTreeWidgetItem* node)
{
    tvChange(m_tv2, node);
}

void TfrmContent::tvChange(QTreeWidget* tree, QTreeWidgetItem* node)
{
    // Cleared before any return, so a group node, a null node or one without a directory leaves no
    // earlier directory current.
    gCurDirectoryId.clear();
    gCurPackageId.clear();
    if (!node)
        return;
    if (node->childCount() > 0) {
        m_pcContent->setCurrentWidget(tp_ListHtml);
        // The list is built from the tree's first root, so clicking any group node shows the whole
        // format and not just that branch.
        crHtmlAllNode(tree->topLevelItem(0));
        return;
    }
    IXMLNode package, directory;
    if (!content::GetNodePackageAndDirectory(node, package, directory) || !directory) {
        message(QStringLiteral("未找到数据"));
        return;
    }
    gCurDirectoryId = childText(directory, "ID");
    gCurPackageId = childText(package, "ID");
    const std::vector<IXMLNode> contents = content::directoryContents(directory);
    // The ids are already set here, but the page on display stays as it is for a directory without
    // contents.
    if (contents.empty())
        return;
    const model::ContentKind firstKind = model::contentKind(contents.front());
    // The first content's kind decides, together with the count. A Word document alone opens
    // tp_nrlb6, but with others behind it the list is shown. Credit materials are the reverse:
    // alone they lead to the list, with a second content to ShowContent.
    if (contents.size() == 1 && firstKind == model::ContentKind::WordDocument) {
        m_editor->showNrlb6(package, directory);
        m_pcContent->setCurrentWidget(tp_nrlb6);
    } else if (model::isOneOf(firstKind, {model::ContentKind::Text, model::ContentKind::Pictures, model::ContentKind::Table,
                                          model::ContentKind::Attachment, model::ContentKind::AttachmentList,
                                          model::ContentKind::HtmlForm})
               // A credit-library content beside others leads from the form page.
               || (firstKind == model::ContentKind::CreditMaterials && contents.size() > 1)) {
        gReEditMode = false;
        m_editor->ShowContent(gCurPackageId, directory);
    } else {
        crHtmlAllNode(tree->topLevelItem(0));
        m_pcContent->setCurrentWidget(tp_ListHtml);
    }
}

int TfrmContent::crHtmlAllNode(QTreeWidgetItem* ANode)
{
    // The list object lives only for this call, so its callback may capture this. It looks up
    // m_editor on each call and thus uses the editor in force.
    content::TContentList list({workDir(),
                                [this](const QString& dirId, const QString& bid) {
                                    return m_editor->tbhwzxJY(dirId, bid);
                                },
                                &message});
    const QString templateText = tpLiHt_thpnl->templateText(QString::fromLatin1(kListTemplate));
    m_listHtml = list.crHtmlAllNode(templateText, ANode);
    tpLiHt_thpnl->view()->showHtml(m_listHtml);
    return 0;
}

// Marks a row of the list as done by changing the class of the element with this id; a page
// without that element is left alone.
void TfrmContent::setRowDone(const QString& statusId)
{
    // The id goes in as a JSON string, never as script text.
    const QString idLiteral = QString::fromUtf8(QJsonDocument(QJsonArray{statusId}).toJson(QJsonDocument::Compact));
    tpLiHt_thpnl->view()->runScript(
        QStringLiteral("(function(){var e=document.getElementById(%1[0]);if(e)e.className='fa fa-check-circle green';})();")
            .arg(idLiteral));
}

void TfrmContent::tpLiHt_thpnlUrlClick(const QVariantMap& attributes)
{
    // The destructor enables the view again on every way out, the early returns and exceptions
    // included. While it is disabled, a click that arrives as a handler pumps events cannot start
    // a second action.
    struct Enable {
        QWidget* w;
        ~Enable() { w->setEnabled(true); }
    } enable{tpLiHt_thpnl->view()->widget()};
    enable.w->setEnabled(false);

    const auto name = PageFill::clickedAttribute(attributes, QStringLiteral("name"));
    if (!name)
        return;
    const QString mlid = PageFill::clickedAttribute(attributes, QStringLiteral("mlid")).value_or(QString());
    const QString bid = PageFill::clickedAttribute(attributes, QStringLiteral("bid")).value_or(QString());
    if (mlid.isEmpty())
        return;
    // The link's name selects the action. In this branch and the next, a result of 0 marks the
    // row, whose id joins prefix, directory and package: mlid 12 and bid 3 give sxzmb_12_3.
    if (*name == QLatin1String("axzmb")) {
        gCurDirectoryId = mlid;
        gCurPackageId = bid;
        if (m_editor->advGridButtonClickXZ(mlid, bid) == 0)
            setRowDone(QStringLiteral("sxzmb_") + mlid + QLatin1Char('_') + bid);
    } else if (*name == QLatin1String("adrwj")) {
        gCurDirectoryId = mlid;
        gCurPackageId = bid;
        if (m_editor->advGridButtonClickSC(mlid, bid) == 0)
            setRowDone(QStringLiteral("sdrwj_") + mlid + QLatin1Char('_') + bid);
    } else if (*name == QLatin1String("acknr")) {
        // This branch and the next pass the ids on without making them current.
        m_editor->advGridButtonClickCKSCWJ(mlid, bid);
    } else if (*name == QLatin1String("apdfyl")) {
        m_editor->advGridButtonClickCKZHWJ(mlid, bid);
    } else if (*name == QLatin1String("abjnr")) {
        const IXMLNode dir = content::findDirectory(project(), mlid);
        if (!dir)
            return;
        gCurDirectoryId = mlid;
        gCurPackageId = bid;
        gReEditMode = false;
        // Records the list's index before the editor opens, together with normal rather than
        // re-edit mode.
        FstPageIndex = pageIndex(tp_ListHtml);
        m_editor->ShowContent(bid, dir);
    }
    tpLiHt_thpnl->view()->widget()->update();
}

void TfrmContent::loadProofPdf(const QString& fileName)
{
    // Closed before the file test, so a missing file leaves an empty viewer and not the previous
    // proof.
    tpnrlb2_pdfviewer->closeDocument();
    if (!QFileInfo(fileName).isFile())
        return;
    try {
        tpnrlb2_pdfviewer->LoadFile(fileName);
    } catch (const std::exception&) {
        // A damaged file shows nothing; the document keeps its error.
    }
}

void TfrmContent::tpnrlb2_btn_fhClick()
{
    QTreeWidget* tree = visibleTree();
    if (!tree)
        return;
    // With the ids cleared, no directory stays current while the whole list is on display.
    gCurDirectoryId.clear();
    gCurPackageId.clear();
    QTreeWidgetItem* first = tree->topLevelItem(0);
    m_pcContent->setCurrentWidget(tp_ListHtml);
    // Lets the page switch take effect on screen before the list is built.
    QApplication::processEvents();
    crHtmlAllNode(first);
}

// Discards the converted files of the current directory, then opens it again for editing. Without
// a current directory, or one found in the project, nothing is touched.
void TfrmContent::tpnrlb2_btn_cxbjClick()
{
    if (gCurDirectoryId.isEmpty())
        return;
    const IXMLNode dir = content::findDirectory(project(), gCurDirectoryId);
    if (!dir)
        return;
    const xmlbind::StoredPathRoot work(workDir());
    // A reference outside the work folder counts as missing: nothing there
    // is deleted and the reference stays.
    auto dropFile = [&](const IXMLNode& node, const char* field) {
        const QString stored = childText(node, field);
        if (stored.isEmpty())
            return;
        bool isFile = false;
        const QString file = work.resolve(stored, &isFile);
        if (file.isEmpty() || !isFile)
            return;
        // The reference is emptied before the file goes, so the project never names a file this
        // step has already deleted. If the removal fails, the file stays on disk without a
        // reference.
        node->setString(xmlbind::ItemForm::TextChild, field, QString());
        QFile::remove(file);
    };
    for (const IXMLNode& c : content::directoryContents(dir)) {
        const model::ContentKind kind = model::contentKind(c);
        for (const IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST")) {
            // Other packages may have posts under the same content; their files and references are
            // kept.
            if (childText(post, "BBH") != gCurPackageId)
                continue;
            dropFile(post, "ZZHWJ");
            if (kind == model::ContentKind::Table || kind == model::ContentKind::Attachment
                || kind == model::ContentKind::HtmlForm) {
                // For these three kinds the first answer has its own converted files besides the
                // post's ZZHWJ. Later answers are left as they are.
                const std::vector<IXMLNode> answers = xmlbind::items(post, "XXNRS", "XXNR");
                if (!answers.empty()) {
                    dropFile(answers.front(), "ZHWJ");
                    dropFile(answers.front(), "ZZHWJ");
                }
            }
        }
    }
    // Must be set before ShowContent. The tree and the list's edit link set it to false before
    // their own calls.
    gReEditMode = true;
    m_host->setLocked(false);
    m_editor->ShowContent(gCurPackageId, dir);
}

// Hands the download a set of callbacks, so that its prompts, wait window and page refresh run
// through this window.
void TfrmContent::asbDownAllClick()
{
    QApplication::processEvents();
    content::DownAllTemplatesUi ui;
    ui.chooseFolder = [](const QString& caption) {
        return platform::Prompter::instance().chooseFolder(caption, QString());
    };
    // A guarded pointer: the wait window may be destroyed while the download pumps events, and the
    // callbacks test it before each use.
    const QPointer<TfrmWait> wait = waitWindow();
    ui.showWait = [wait](const QString& text) {
        if (!wait)
            return;
        wait->setMessage(text);
        wait->show();
        // Lets the window paint its new message before the work goes on.
        QApplication::processEvents();
    };
    ui.hideWait = [wait] {
        if (wait)
            wait->hide();
    };
    ui.askOverwrite = [this](const QString& text, bool& noMorePrompt) {
        // The host is asked first. When it has no answer, the plain yes-or-no prompt decides and
        // does not touch noMorePrompt.
        if (const std::optional<bool> yes = m_host ? m_host->askNoMorePrompt(text, noMorePrompt) : std::nullopt)
            return *yes;
        return platform::Prompter::instance().ask(text, QStringLiteral("提示"));
    };
    ui.message = [](const QString& text, const QString& caption) {
        platform::Prompter::instance().message(text, caption);
    };
    ui.contentChanged = [this] { ContentChanged = true; };
    ui.refreshPage = [this] {
        QTreeWidget* tree = m_tv1->isVisible() ? m_tv1 : m_tv2->isVisible() ? m_tv2 : nullptr;
        if (!tree)
            return;
        QTreeWidgetItem* node = tree->currentItem() ? tree->currentItem() : tree->topLevelItem(0);
        // Called directly, since the selection has not changed and no signal would come. It skips
        // tvChanging, so the refresh itself saves nothing.
        tvChange(tree, node);
    };
    content::DownloadAllTemplates(m_tv1, project(), workDir(), ui);
    QApplication::processEvents();
}

// A strict less-than, as the standard sorts require. Entries with equal numbers count as
// equivalent, so only a stable sort keeps their order.
bool CompareOutlineEntries(const model::sheets::OutlineEntry& A, const model::sheets::OutlineEntry& B)
{
    return A.number < B.number;
}

// Registers a factory and builds no form itself. Each call of the factory makes a new parentless
// form, with the bid check actions already installed, for its caller to own.
void RegisterContentWorkbenchForm()
{
    RegisterContentWorkbench([]() -> TContentWorkbench* {
        auto* form = new TfrmContent(nullptr);
        content::InstallBidCheckActions(*form);
        return form;
    });
}
