/*
 * Builds two tabbed frames whose data and rules live in their pages objects; the widgets only show
 * values and hand edits and tab changes on. Each constructor adds its tabs before it connects
 * currentChanged, so building does not trigger a page change. On a tab switch pages is told first
 * and the widgets are refreshed from it afterwards. SetBDXX and SetXMXX load new data and return
 * to the first tab with the tab signals blocked. A separate function sets up the column layout of
 * the check-result view.
 */
#include "boq/forms/BidSectionFrames.h"

#include "cost/model/CostValueForms.h"

#include <QFont>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The tree's editors: only where the page's rule lets an edit start.
class TSectionDelegate : public QStyledItemDelegate {
public:
    TSectionDelegate(boq::TBdxxPages& pages, QObject* parent) : QStyledItemDelegate(parent), m_pages(pages) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The tree is two levels deep. Only a cell whose parent is the second top-level node (row
        // 1) lies under the bid section; a caption has no valid parent, so underBid is false for
        // it.
        const QModelIndex top = index.parent();
        const bool underBid = top.isValid() && top.row() == 1 && !top.parent().isValid();
        if (!m_pages.cxTreeList1Editing(underBid, index.row(), index.column()))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    boq::TBdxxPages& m_pages;
};

// Grids start without edit triggers; TFrameXM switches them on again for its summary grid. A
// rowHeight of 0 keeps the default height of the view.
QTableView* readOnlyGrid(QWidget* parent, QAbstractItemModel* model, const char* name, int rowHeight)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->horizontalHeader()->setSectionsMovable(false);
    if (rowHeight)
        view->verticalHeader()->setDefaultSectionSize(rowHeight);
    return view;
}

QLineEdit* readOnlyEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    return edit;
}

} // namespace

// ---- TFrameBD ---------------------------------------------------------------

TFrameBD::TFrameBD(boq::TBdxxPages::DataModule dm, QWidget* parent) : QWidget(parent), pages(std::move(dm))
{
    setObjectName(QStringLiteral("FrameBdxx"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    layout->addWidget(cxPageControl1);

    ts_bd_bdxx = new QWidget;
    ts_bd_bdxx->setObjectName(QStringLiteral("ts_bd_bdxx"));
    auto* l1 = new QVBoxLayout(ts_bd_bdxx);
    cxTreeList1 = new QTreeWidget(ts_bd_bdxx);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setColumnCount(2);
    cxTreeList1->setHeaderHidden(true);
    // With decoration, expanding and double-click folding switched off, both sections stay open as
    // fillTree leaves them, and a double click is free to start an editor.
    cxTreeList1->setRootIsDecorated(false);
    cxTreeList1->setItemsExpandable(false);
    cxTreeList1->setExpandsOnDoubleClick(false);
    cxTreeList1->setItemDelegate(new TSectionDelegate(pages, cxTreeList1));
    cxTreeList1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::SelectedClicked);
    cxTreeList1->setColumnWidth(0, 260);
    l1->addWidget(cxTreeList1);
    connect(cxTreeList1, &QTreeWidget::itemChanged, this, &TFrameBD::cxTreeList1Edited);
    cxPageControl1->addTab(ts_bd_bdxx, QStringLiteral("3.标段信息"));

    ts_bd_fyhz = new QWidget;
    ts_bd_fyhz->setObjectName(QStringLiteral("ts_bd_fyhz"));
    auto* l2 = new QVBoxLayout(ts_bd_fyhz);
    grd_hz = readOnlyGrid(ts_bd_fyhz, pages.grd_hz, "grd_hz", 27);
    l2->addWidget(grd_hz);
    grd_hzFooter = new QLabel(ts_bd_fyhz);
    grd_hzFooter->setObjectName(QStringLiteral("grd_hzFooter"));
    l2->addWidget(grd_hzFooter);
    cxPageControl1->addTab(ts_bd_fyhz, QStringLiteral("4.项目费用汇总"));

    // The first tab became current when it was added, before the connection below existed, so its
    // tree is filled here directly.
    fillTree();
    // pages handles the change first because fillTree and showXMFYHZ then read their values from
    // it. Page 0 is the tree; the other tab is the cost summary.
    connect(cxPageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        pages.cxPageControl1Change(page);
        if (page == 0)
            fillTree();
        else
            showXMFYHZ();
    });
}

QTreeWidgetItem* TFrameBD::tenderItem(int position) const
{
    // fillTree adds the tender section first, so it is node 0. The result is null while the tree
    // is empty or when position is out of range, because child returns null then.
    QTreeWidgetItem* top = cxTreeList1->topLevelItem(0);
    return top ? top->child(position) : nullptr;
}

QTreeWidgetItem* TFrameBD::bidItem(int position) const
{
    // Node 1 is the bid section, the same index that TSectionDelegate and cxTreeList1Edited test
    // for.
    QTreeWidgetItem* top = cxTreeList1->topLevelItem(1);
    return top ? top->child(position) : nullptr;
}

void TFrameBD::fillTree()
{
    // Setting texts, colours and flags on items in the tree emits itemChanged. The flag makes
    // cxTreeList1Edited ignore these signals, which would otherwise be taken for entries by the
    // user.
    m_filling = true;
    cxTreeList1->clear();
    const QColor grey(0xE0, 0xE0, 0xE0);
    const auto node = [&](const QString& caption, const QVector<boq::TBdxxRow>& rows, const QStringList& values,
                          bool editable) {
        auto* top = new QTreeWidgetItem(cxTreeList1, {caption});
        top->setFlags(Qt::ItemIsEnabled);
        for (int i = 0; i < rows.size(); ++i) {
            // value(i) gives an empty text past the end of the list, so with four rows and three
            // values the fourth row is shown blank instead of failing.
            auto* item = new QTreeWidgetItem(top, {rows[i].label, values.value(i)});
            item->setBackground(0, grey);
            // The flag opens the whole bid section for editing in principle; TSectionDelegate
            // still decides for each cell whether an editor appears.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (editable ? Qt::ItemIsEditable : Qt::NoItemFlags));
        }
        top->setExpanded(true);
    };
    // The order of these two calls fixes the indexes 0 and 1 that the delegate, the edit handler
    // and the item lookups rely on.
    node(boq::TBdxxPages::kTenderNode, boq::TBdxxPages::tenderRows(), pages.tenderValues, false);
    node(boq::TBdxxPages::kBidNode, boq::TBdxxPages::bidRows(), pages.bidValues, true);
    m_filling = false;
}

void TFrameBD::SetBDXX()
{
    // pages has to read first, since fillTree only copies its tenderValues and bidValues into the
    // tree.
    pages.SetBDXX();
    fillTree();
    const QSignalBlocker block(cxPageControl1);   // just read: no second reading
    cxPageControl1->setCurrentWidget(ts_bd_bdxx);
}

void TFrameBD::cxTreeList1Edited(QTreeWidgetItem* item, int column)
{
    // itemChanged reports more than typed values. Let through are only changes in the value column
    // of a row directly under the bid node, and none made while the frame itself is writing.
    if (m_filling || column != 1 || !item->parent() || cxTreeList1->indexOfTopLevelItem(item->parent()) != 1)
        return;
    // The edit rule receives only the text, so the row it belongs to must be set in FNodeIndex
    // before the call.
    pages.FNodeIndex = item->parent()->indexOfChild(item);
    const QString entered = item->text(1);
    const QString shown = pages.cxTreeList1Edited(entered);
    // pages returns the text the cell should show. When it differs from the entry it is written
    // back under m_filling; without that, the correction would come in here again as a new edit.
    if (shown != entered) {
        m_filling = true;
        item->setText(1, shown);
        m_filling = false;
    }
}

void TFrameBD::showXMFYHZ()
{
    // Painting is held back while the model is refilled, so the grid is redrawn once with the
    // finished rows.
    grd_hz->setUpdatesEnabled(false);
    pages.showXMFYHZ();
    grd_hz->setUpdatesEnabled(true);
    // The footer is one line of text: the sums in the order pages gives them, each formatted on
    // its own and separated by four spaces. It is not aligned to the grid's columns.
    QStringList sums;
    for (double v : pages.summaryFooter())
        sums << cost::formatCostNumber(v, cost::NumberMask::D6);
    grd_hzFooter->setText(sums.join(QStringLiteral("    ")));
}

// ---- TFrameXM ---------------------------------------------------------------

TFrameXM::TFrameXM(boq::TBdxxPages::DataModule dm, QWidget* parent) : QWidget(parent), pages(std::move(dm))
{
    setObjectName(QStringLiteral("FrameXmxx"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    layout->addWidget(cxPageControl1);

    ts_xm_xx = new QWidget;
    ts_xm_xx->setObjectName(QStringLiteral("ts_xm_xx"));
    auto* l1 = new QVBoxLayout(ts_xm_xx);
    auto* title = new QLabel(QStringLiteral("单项工程信息"), ts_xm_xx);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    l1->addWidget(title);
    auto* form = new QFormLayout;
    edtXMMC = readOnlyEdit(ts_xm_xx, "edtXMMC");
    edtXMZJ = readOnlyEdit(ts_xm_xx, "edtXMZJ");
    form->addRow(QStringLiteral("1.单项工程名称："), edtXMMC);
    form->addRow(QStringLiteral("2.单项工程费："), edtXMZJ);
    l1->addLayout(form);
    l1->addStretch(1);
    cxPageControl1->addTab(ts_xm_xx, QStringLiteral("单项工程信息"));

    ts_xm_hz = new QWidget;
    ts_xm_hz->setObjectName(QStringLiteral("ts_xm_hz"));
    auto* l2 = new QVBoxLayout(ts_xm_hz);
    edtXMMC2 = readOnlyEdit(ts_xm_hz, "edtXMMC2");
    l2->addWidget(edtXMMC2);
    grid_xm_fyhz = readOnlyGrid(ts_xm_hz, pages.grid_xm_fyhz, "grid_xm_fyhz", 0);
    // Replaces the NoEditTriggers set by readOnlyGrid. A trigger opens an editor only where the
    // model flags the cell as editable, so the model keeps the last word.
    grid_xm_fyhz->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The column is found by its field name, so the right one stays hidden when the model's column
    // order changes.
    grid_xm_fyhz->setColumnHidden(pages.grid_xm_fyhz->columnOf(QStringLiteral("XMID")), true);
    l2->addWidget(grid_xm_fyhz);
    cxPageControl1->addTab(ts_xm_hz, QStringLiteral("单项工程费用汇总"));

    connect(cxPageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        // Updates are stopped only for the summary tab but switched on again for either tab;
        // enabling a grid that is already enabled changes nothing.
        if (page == 1)
            grid_xm_fyhz->setUpdatesEnabled(false);
        pages.cxPageControl1Change(page);
        grid_xm_fyhz->setUpdatesEnabled(true);
        showEdits();
    });
}

void TFrameXM::showEdits()
{
    // The project name appears on both tabs, so both edits are set from the same value and cannot
    // drift apart.
    edtXMMC->setText(pages.edtXMMC);
    edtXMMC2->setText(pages.edtXMMC);
    edtXMZJ->setText(pages.edtXMZJ);
}

void TFrameXM::SetXMXX(const QString& AXmid)
{
    pages.SetXMXX(AXmid);
    showEdits();
    // SetXMXX has just loaded the project, so going back to the first tab must not run the page
    // change again. The block ends with the method.
    const QSignalBlocker block(cxPageControl1);
    cxPageControl1->setCurrentWidget(ts_xm_xx);
}

void TFrameXM::ShowDxgcfhz()
{
    pages.ShowDxgcfhz();
}

TJyjgEdition bidComposerJyjgEdition()
{
    using C = TJyjgModel::Column;
    // Starts from a default edition and sets only the columns, panels, row height and kind limit.
    // The first column has a title but no field name; the others name the field they show.
    TJyjgEdition e;
    e.columns = {
        C{QStringLiteral("项目名称"), {}, false, false, false, 90},
        C{QStringLiteral("类型"), QStringLiteral("LX"), false, false, false, 250},
        C{QStringLiteral("行号"), QStringLiteral("HH"), false, false, false, 60},
        C{QStringLiteral("编码"), QStringLiteral("BM"), false, false, false, 100},
        C{QStringLiteral("名称"), QStringLiteral("MC"), false, false, false, 160},
        C{QStringLiteral("填报值"), QStringLiteral("TBZ"), false, false, false, 120},
        C{QStringLiteral("计算值"), QStringLiteral("JSZ"), false, false, false, 120},
        C{QStringLiteral("项目工程"), QStringLiteral("BDID"), true},
        C{QStringLiteral("XMID"), QStringLiteral("XMID"), true},
        C{QStringLiteral("XMMC"), QStringLiteral("XMMC"), true},
        C{QStringLiteral("ZYID"), QStringLiteral("ZYID"), true},
        C{QStringLiteral("ZYMC"), QStringLiteral("ZYMC"), true},
        C{QStringLiteral("JYLB"), QStringLiteral("JYLB"), true},
        C{QStringLiteral("BQMC"), QStringLiteral("BQMC"), true},
        C{QStringLiteral("BQXH"), QStringLiteral("BQXH"), true},
    };
    e.panels = false;
    e.rowHeight = 20;
    e.kindLimit = 14;
    return e;
}
