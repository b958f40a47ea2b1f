/*
 * Puts two dialogs over the report logic: the report window with its unit and table trees, and a
 * preview that pages, zooms, prints and saves a finished PDF. The CheckTree objects in the logic
 * hold the real ticks, and the tree widgets mirror them, each item carrying the index of its node.
 * A user's tick goes to the logic, which works out the parents and children, and the states are
 * then written back to the widget. m_syncing is set during such writes so that they are not taken
 * for ticks by the user.
 */
#include "docgen/reports/forms/UnitBB.h"

#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace docgen::reports {

namespace {
// The item data role under which a tree item keeps its node's index in the CheckTree.
constexpr int kNodeRole = Qt::UserRole + 1;
}

// The buffer reads m_bytes in place, and saveAs writes the same bytes, so they must stay unchanged
// while the dialog lives.
TfrmReportPreview::TfrmReportPreview(const QByteArray& pdf, const QString& title, QWidget* parent)
    : QDialog(parent), m_bytes(pdf), m_buffer(&m_bytes)
{
    setObjectName(QStringLiteral("frxPreview"));
    setWindowTitle(title);
    // The document reads from the device, so the buffer has to be open before load.
    m_buffer.open(QIODevice::ReadOnly);
    m_doc = new QPdfDocument(this);
    m_doc->load(&m_buffer);
    m_view = new QPdfView(this);
    m_view->setDocument(m_doc);
    m_view->setPageMode(QPdfView::PageMode::SinglePage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitInView);
    auto* bar = new QHBoxLayout;
    // Takes the member pointer by reference to fill it in; the order of the calls is the order on
    // the bar.
    auto button = [&](QPushButton*& b, const QString& text) {
        b = new QPushButton(text, this);
        bar->addWidget(b);
    };
    button(btnPrev, QStringLiteral("上一页"));
    button(btnNext, QStringLiteral("下一页"));
    lblPage = new QLabel(this);
    bar->addWidget(lblPage);
    button(btnZoomIn, QStringLiteral("放大"));
    button(btnZoomOut, QStringLiteral("缩小"));
    button(btnPrint, QStringLiteral("打印"));
    button(btnSave, QStringLiteral("另存为PDF"));
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);
    connect(btnPrev, &QPushButton::clicked, this, [this] { goToPage(currentPage() - 1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { goToPage(currentPage() + 1); });
    // The two factors cancel out: 1.25 times 0.8 is 1, so zooming in and then out returns to the
    // same size.
    connect(btnZoomIn, &QPushButton::clicked, this, [this] { zoomBy(1.25); });
    connect(btnZoomOut, &QPushButton::clicked, this, [this] { zoomBy(0.8); });
    connect(btnPrint, &QPushButton::clicked, this, &TfrmReportPreview::print);
    connect(btnSave, &QPushButton::clicked, this, &TfrmReportPreview::saveAs);
    resize(900, 700);
    showPage();
}

// The view and the document are child objects, deleted by the base class after m_buffer and
// m_bytes are gone. Detaching and closing them here keeps them from reading a destroyed buffer.
TfrmReportPreview::~TfrmReportPreview()
{
    m_view->setDocument(nullptr);
    m_doc->close();
}

int TfrmReportPreview::currentPage() const { return m_view->pageNavigator()->currentPage(); }

// Pages count from 0. A page out of range is ignored, and the current zoom is passed along so that
// a jump keeps it.
void TfrmReportPreview::goToPage(int page)
{
    if (page < 0 || page >= m_doc->pageCount())
        return;
    m_view->pageNavigator()->jump(page, {}, m_view->pageNavigator()->currentZoom());
    showPage();
}

// The view ignores the factor in FitInView mode, so the mode changes to Custom first; from then on
// the page no longer follows the window's size.
void TfrmReportPreview::zoomBy(double factor)
{
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(m_view->zoomFactor() * factor);
}

// The label counts from 1 and the navigator from 0. With a single page both tests fail and both
// buttons are off.
void TfrmReportPreview::showPage()
{
    lblPage->setText(QStringLiteral("第 %1 页 共 %2 页").arg(currentPage() + 1).arg(m_doc->pageCount()));
    btnPrev->setEnabled(currentPage() > 0);
    btnNext->setEnabled(currentPage() + 1 < m_doc->pageCount());
}

// Saves the PDF as it was received, without drawing it again. False means either that the user
// cancelled or that writing failed, the latter after a message.
bool TfrmReportPreview::saveAs()
{
    const QString target = platform::Prompter::instance().chooseSaveFile(QStringLiteral("另存为"), windowTitle() + QStringLiteral(".pdf"),
                                                                        QStringLiteral("PDF文件 (*.pdf)"));
    if (target.isEmpty())
        return false;
    QString error;
    if (!platform::replaceFileContents(target, m_bytes, &error)) {
        platform::Prompter::instance().message(error, QStringLiteral("错误"), platform::Prompter::Icon::Error);
        return false;
    }
    return true;
}

void TfrmReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter p(&printer);
    // The painter starts on the first sheet, so newPage is called from the second page on.
    for (int i = 0; i < m_doc->pageCount(); ++i) {
        if (i > 0)
            printer.newPage();
        const QRect area = p.viewport();
        const QSizeF pt = m_doc->pagePointSize(i);
        // The largest size that fits the sheet with the page's proportions: a page of 595 by 842
        // points on an area of 4960 by 7016 pixels becomes 4958 by 7016. Rendering at exactly that
        // size avoids scaling the image a second time.
        const QSize px = pt.scaled(area.size(), Qt::KeepAspectRatio).toSize();
        p.drawImage(QRect(area.topLeft(), px), m_doc->render(i, px));
    }
}

TfrmBaoBiao::TfrmBaoBiao(TReportBinder& binder, const QString& reportDir, QWidget* parent, ReportEdition edition)
    : QDialog(parent), m_logic(binder, reportDir, std::move(edition))
{
    setObjectName(QStringLiteral("frmBaoBiao"));
    setWindowTitle(QStringLiteral("打印设置"));
    cxtrlstML = new QTreeWidget(this);
    cxtrlstML->setObjectName(QStringLiteral("cxtrlstML"));
    cxtrlstML->setHeaderHidden(true);
    cxtrlstML->setColumnCount(2);   // cxtrlstMLColumn1 the name, cxtrlstMLColumn2 the key (hidden)
    cxtrlstML->hideColumn(1);
    tl_bblist = new QTreeWidget(this);
    tl_bblist->setObjectName(QStringLiteral("tl_bblist"));
    tl_bblist->setHeaderHidden(true);
    auto* group = new QGroupBox(QStringLiteral("选择需要打印的报表："), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(tl_bblist);
    btnYL = new QPushButton(QStringLiteral("预览"), this);
    btnYL->setObjectName(QStringLiteral("btnYL"));
    btnDY = new QPushButton(QStringLiteral("打印"), this);
    btnDY->setObjectName(QStringLiteral("btnDY"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnYL);
    buttons->addWidget(btnDY);
    buttons->addWidget(btnClose);
    auto* right = new QVBoxLayout;
    right->addWidget(group, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(cxtrlstML, 1);
    layout->addLayout(right, 1);
    resize(760, 520);

    // The list is filled before the signals are connected, so the first fill triggers no binding.
    m_logic.FormCreate();
    fillTree(tl_bblist, m_logic.tl_bblist);
    updateButtons();
    // Clearing the widget leaves no current item, which arrives here as -1 and turns the buttons
    // off. This handler does not look at m_syncing, so a focus set by code also binds.
    connect(tl_bblist, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        m_logic.focusReport(now ? now->data(0, kNodeRole).toInt() : -1);
        updateButtons();
    });
    // Without the guard, each state written by syncStates would come back here as a new tick.
    connect(tl_bblist, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (m_syncing)
            return;
        m_logic.tl_bblist.setChecked(item->data(0, kNodeRole).toInt(), item->checkState(0) == Qt::Checked);
        syncStates(tl_bblist, m_logic.tl_bblist);
    });
    connect(cxtrlstML, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (m_syncing)
            return;
        m_logic.cxtrlstML.setChecked(item->data(0, kNodeRole).toInt(), item->checkState(0) == Qt::Checked);
        syncStates(cxtrlstML, m_logic.cxtrlstML);
    });
    connect(btnYL, &QPushButton::clicked, this, &TfrmBaoBiao::btnYLClick);
    connect(btnDY, &QPushButton::clicked, this, &TfrmBaoBiao::btnDYClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // Without the progress box runProgress stays empty, and the logic tests for that before
    // calling it.
    if (m_logic.edition().progressBox) {
        m_logic.runProgress = [this](const QString& text) {
            if (text.isEmpty()) {
                delete m_progress;
                m_progress = nullptr;
                if (m_disabled)
                    m_disabled->setEnabled(true);
                m_disabled = nullptr;
                return;
            }
            // The window that was active waits while the box is up.
            delete m_progress;
            // Taken when a run starts; a further text replaces the box but keeps the window first
            // disabled, so that the same one is enabled at the end.
            if (!m_disabled) {
                m_disabled = QApplication::activeWindow() ? QApplication::activeWindow() : this;
                m_disabled->setEnabled(false);
            }
            m_progress = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            m_progress->setObjectName(QStringLiteral("reportProgress"));
            m_progress->setWindowTitle(windowTitle());
            auto* label = new QLabel(text, m_progress);
            auto* box = new QVBoxLayout(m_progress);
            box->addWidget(label);
            m_progress->show();
            // The table is prepared in this same thread, so the box must be painted now; user
            // input is held back meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }
    // The former preview is deleted first, so at most one exists. It is owned by this window and
    // stays in memory after closing until the next one replaces it.
    m_logic.showPreview = [this](const QByteArray& pdf, const QString& title) {
        delete m_preview;
        m_preview = new TfrmReportPreview(pdf, title, this);
        if (modalPreview)
            m_preview->exec();
        else
            m_preview->show();
    };
}

// The unit tree is rebuilt each time the window is shown, so its ticks are then those the binder
// sets. The report list keeps its ticks unless the edition asks for a rebuild.
void TfrmBaoBiao::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_logic.FormShow();
    fillTree(cxtrlstML, m_logic.cxtrlstML);
    if (m_logic.edition().rebuildOnShow) {
        // The list was made again and its first table focused (clearing
        // the widget moves the focus away first).
        const int focused = m_logic.focusedNode();
        // The focused node was read beforehand because this refill resets it to -1 in the logic;
        // setCurrentItem below restores it and binds the table again.
        fillTree(tl_bblist, m_logic.tl_bblist);
        m_syncing = true;
        for (QTreeWidgetItemIterator it(tl_bblist); *it; ++it)
            if ((*it)->data(0, kNodeRole).toInt() == focused)
                tl_bblist->setCurrentItem(*it);
        m_syncing = false;
        updateButtons();
    } else {
        syncStates(tl_bblist, m_logic.tl_bblist);
    }
}

// Node indexes and positions in items run in step, and a parent always precedes its children, so
// items[n.parent] already exists.
void TfrmBaoBiao::fillTree(QTreeWidget* w, const CheckTree& tree)
{
    m_syncing = true;
    w->clear();
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < tree.count(); ++i) {
        const CheckTree::Node& n = tree.node(i);
        auto* item = n.parent < 0 ? new QTreeWidgetItem(w) : new QTreeWidgetItem(items[n.parent]);
        item->setText(0, n.name);
        if (!n.key.isEmpty())
            item->setText(1, n.key);
        item->setData(0, kNodeRole, i);
        // No tristate flag: a click on a mixed item checks it, and the mixed state comes from the
        // logic alone.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, n.state);
        items << item;
    }
    w->expandAll();
    m_syncing = false;
}

// Writes states onto the existing items without rebuilding them, so the current item and the
// expanded branches are kept.
void TfrmBaoBiao::syncStates(QTreeWidget* w, const CheckTree& tree)
{
    m_syncing = true;
    for (QTreeWidgetItemIterator it(w); *it; ++it) {
        const int i = (*it)->data(0, kNodeRole).toInt();
        if (i >= 0 && i < tree.count())
            (*it)->setCheckState(0, tree.state(i));
    }
    m_syncing = false;
}

// The logic sends no signal when its flags change, so this has to follow whatever may move the
// focus.
void TfrmBaoBiao::updateButtons()
{
    btnYL->setEnabled(m_logic.btnYLEnabled());
    btnDY->setEnabled(m_logic.btnDYEnabled());
}

void TfrmBaoBiao::btnYLClick() { m_logic.btnYLClick(); }

void TfrmBaoBiao::btnDYClick() { m_logic.btnDYClick(); }

} // namespace docgen::reports
