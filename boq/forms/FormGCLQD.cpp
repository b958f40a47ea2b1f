/*
 * Runs the sheet tagging form: a spreadsheet view flanked by a one-column grid that tags its rows
 * and a one-row grid that tags its columns. The tags live in m_logic; a drop-down choice or menu
 * action goes there first and the cell is then painted. Scrolling or resizing the sheet scrolls
 * and resizes both grids, and vertical scrolling of the row grid moves the sheet back, with
 * m_following breaking the loop. Logic rows count from 1 below a header row, while table rows
 * count from 0, so row indexes shift by one at the boundary. The result list and the data view are
 * separate windows that the form creates and deletes itself.
 */
#include "boq/forms/FormGCLQD.h"

#include "boq/forms/ImpSheet.h"
#include "boq/forms/SheetView.h"
#include "boq/forms/ShowMBData.h"
#include "boq/workbook/BillExport.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

namespace boq::forms {

using namespace boq::workbook;

namespace {

const QString kNotProvided = QStringLiteral("此功能尚未提供。");

// A grid cell that edits with a drop-down of the offered tags; a choice
// goes to the form's combo-change rule.
class TTagDelegate : public QStyledItemDelegate {
public:
    using Offer = std::function<QStringList(const QModelIndex&)>;
    using Chosen = std::function<void(const QModelIndex&, const QString&)>;
    // The offer is asked for again at every edit, so a list that changes later is picked up
    // without rebuilding the delegate.
    TTagDelegate(Offer offer, Chosen chosen, QObject* parent)
        : QStyledItemDelegate(parent), m_offer(std::move(offer)), m_chosen(std::move(chosen))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Cells that m_plain accepts get the standard editor. The two functions below recognise
        // that case by the editor not being a combo box.
        if (m_plain(index))
            return QStyledItemDelegate::createEditor(parent, option, index);
        const QStringList items = m_offer(index);
        if (items.isEmpty())
            return nullptr;   // nothing offered: no editor
        auto* combo = new QComboBox(parent);
        combo->addItems(items);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo)
            return QStyledItemDelegate::setEditorData(editor, index);
        const QString text = index.data().toString();
        // findText gives -1 for a text outside the list, which leaves the combo without a
        // selection; setModelData then treats closing it as no choice and the old text stays.
        combo->setCurrentIndex(combo->findText(text));
        // The popup is queued because the view places and shows the editor after this call
        // returns; opening it at once would use the wrong position.
        if (text.isEmpty())   // an empty cell opens with the list dropped down
            QMetaObject::invokeMethod(combo, &QComboBox::showPopup, Qt::QueuedConnection);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo)
            return QStyledItemDelegate::setModelData(editor, model, index);
        if (combo->currentIndex() < 0)
            return;
        // The model is not written here. The callback passes the choice to the logic and updates
        // the cell itself, so the logic's rule runs before the display changes.
        m_chosen(index, combo->currentText());
    }
    // By default every cell uses the drop-down; the column grid replaces this test for its
    // free-text columns.
    std::function<bool(const QModelIndex&)> m_plain = [](const QModelIndex&) { return false; };

private:
    Offer m_offer;
    Chosen m_chosen;
};

bool isArrow(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

QTableWidgetItem* itemAt(QTableWidget* grid, int row, int column)
{
    // A table cell has no item until one is set, so a null here means the cell was never filled or
    // was cleared. The new item belongs to the grid afterwards.
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        grid->setItem(row, column, item);
    }
    return item;
}

} // namespace

// --- the result list ------------------------------------------------------------

TfrmGCLQDJYJG::TfrmGCLQDJYJG(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGCLQDJYJG"));
    setWindowTitle(QStringLiteral("数据校验结果"));
    resize(800, 480);
    grid = new QTableWidget(0, 4, this);
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("类型"), QStringLiteral("工作表名称"), QStringLiteral("内容"), QStringLiteral("说明")});
    // The list is for reading only, and a click selects the whole row.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->horizontalHeader()->setStretchLastSection(true);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("okBT"));
    connect(ok, &QPushButton::clicked, this, &TfrmGCLQDJYJG::okBTClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(ok);
    layout->addLayout(bar);
}

void TfrmGCLQDJYJG::refill()
{
    // Dropping all rows first removes the old items, so a second call cannot leave rows of an
    // earlier check behind. Without tables the list stays empty.
    grid->setRowCount(0);
    if (!m_tables)
        return;
    grid->setRowCount(int(m_tables->sjjyMemTable.size()));
    int r = 0;
    for (const SjjyRecord& f : m_tables->sjjyMemTable) {
        // The order of these fields must match the four header captions set in the constructor.
        const QStringList cells = {f.TSLX, f.SheetNa, f.NR, f.SM};
        for (int c = 0; c < cells.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(cells[c]));
        ++r;
    }
}

void TfrmGCLQDJYJG::showEvent(QShowEvent* event)
{
    // Filling before the base handler means the window appears with the current records even when
    // it was filled earlier.
    refill();
    QDialog::showEvent(event);
}

// --- the form ---------------------------------------------------------------------

TFormGCLQD::TFormGCLQD(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormGCLQD"));
    // The form registers as the logic's view before FormCreate, the last step of this constructor,
    // starts the logic.
    m_logic.setView(this);

    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName(QStringLiteral("RzToolbar1"));
    RzToolbar1->addAction(QStringLiteral("打开文件"), this, [this] { qdImportXLS(); });
    RzToolbar1->addAction(QStringLiteral("校验数据"), this, [this] { qdCheckData(); });
    RzToolbar1->addAction(QStringLiteral("显示数据"), this, [this] { qdShowData(); });
    RzToolbar1->addAction(QStringLiteral("导出清单文件到本地"), this, [this] { qdUpLocalFile(); });
    for (const QString& caption : {QStringLiteral("导出清单模板"), QStringLiteral("导出清单文件")})
        RzToolbar1->addAction(caption, this, [] {
            platform::Prompter::instance().message(kNotProvided, QStringLiteral("提示"), platform::Prompter::Icon::Information);
        });
    RzToolbar1->hide();   // the host's buttons drive the form

    RzPageControl1 = new QStackedWidget(this);
    rztbsht_ocx_sheet = new QWidget(RzPageControl1);
    rztbsht_ocx_sheet->setObjectName(QStringLiteral("rztbsht_ocx_sheet"));
    RzPageControl1->addWidget(rztbsht_ocx_sheet);

    dxsprdsht1 = new TSheetView(m_logic, rztbsht_ocx_sheet);
    buildGrids();

    // The top strip holds a spacer and the column grid; the body below holds the row grid and the
    // sheet. The spacer must be as wide as everything left of the sheet's first column, which
    // qdResizeCol maintains.
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(rzpnlWidth1);
    top->addWidget(rzpnladv2, 1);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(rzpnladv1);
    body->addWidget(dxsprdsht1, 1);
    auto* sheetPage = new QVBoxLayout(rztbsht_ocx_sheet);
    sheetPage->setContentsMargins(0, 0, 0, 0);
    sheetPage->setSpacing(0);
    sheetPage->addLayout(top);
    sheetPage->addLayout(body, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RzToolbar1);
    layout->addWidget(RzPageControl1, 1);

    act_YXSJ = new QAction(QStringLiteral("有效数据"), this);
    act_WXSJ = new QAction(QStringLiteral("无效数据"), this);
    act_HJ = new QAction(QStringLiteral("合计"), this);
    act_YXSJ->setObjectName(QStringLiteral("act_YXSJ"));
    act_WXSJ->setObjectName(QStringLiteral("act_WXSJ"));
    act_HJ->setObjectName(QStringLiteral("act_HJ"));
    // The kind index is read when the action fires, not when it is connected, and markSelection
    // compares it with the same three functions to choose the operation.
    connect(act_YXSJ, &QAction::triggered, this, [this] { markSelection(m_logic.ValidRowKindIndex()); });
    connect(act_WXSJ, &QAction::triggered, this, [this] { markSelection(m_logic.InvalidRowKindIndex()); });
    connect(act_HJ, &QAction::triggered, this, [this] { markSelection(m_logic.TotalRowKindIndex()); });
    AdvM_strGrid = new QMenu(this);
    AdvM_strGrid->addActions({act_YXSJ, act_WXSJ, act_HJ});

    // The logic is called when either its active sheet or FOldSheetIndex differs from the
    // announced index. A signal repeating the sheet that both already hold has no effect.
    connect(dxsprdsht1, &TSheetView::activeSheetChanged, this, [this](int index) {
        if (index != m_logic.activeSheet() || m_logic.FOldSheetIndex != index)
            m_logic.setActiveSheet(index);
    });
    // The grids are moved and resized first, then the new top-left cell is recorded in the logic.
    connect(dxsprdsht1, &TSheetView::topLeftChanged, this, [this](int row, int column) {
        qdChangeTop(row, dxsprdsht1->height());
        qdChangeLeft(column, dxsprdsht1->width());
        m_logic.FOldTop = row;
        m_logic.FOldLeft = column;
    });
    // A layout change can alter sizes without moving the top-left cell, so this path resizes the
    // grids but leaves their scroll positions alone.
    connect(dxsprdsht1, &TSheetView::layoutChanged, this, [this] { followSheet(); });

    // This comes last because it sets the current page and enables the actions, which must exist
    // by then.
    FormCreate();
}

TFormGCLQD::~TFormGCLQD()
{
    // Both windows are created without a parent, so Qt would not delete them with the form. The
    // import dialog has the form as parent and needs no line here.
    delete m_results;
    delete m_dataView;
}

void TFormGCLQD::FormCreate()
{
    m_logic.FormCreate();
    m_results = new TfrmGCLQDJYJG(nullptr);
    // The list keeps a pointer to the logic's own results, so a later refill reads the newest
    // records without being handed them again.
    m_results->setTables(&m_logic.results);
    m_dataView = new TShowMBData(nullptr);
    m_dataView->setChecker(&m_logic.checker);
    RzPageControl1->setCurrentWidget(rztbsht_ocx_sheet);
    updateActions();
}

void TFormGCLQD::buildGrids()
{
    rzpnladv1 = new QWidget(rztbsht_ocx_sheet);
    rzpnladv1->setObjectName(QStringLiteral("rzpnladv1"));
    rzpnladv2 = new QWidget(rztbsht_ocx_sheet);
    rzpnladv2->setObjectName(QStringLiteral("rzpnladv2"));
    rzpnlWidth1 = new QWidget(rztbsht_ocx_sheet);
    rzpnlWidth1->setObjectName(QStringLiteral("rzpnlWidth1"));

    // Grid row 0 is the header; rows 1.. are the table's rows 0...
    AdvStringGrid1 = new QTableWidget(kRowGridRows - 1, 1, rzpnladv1);
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->setHorizontalHeaderLabels({QString()});
    AdvStringGrid1->horizontalHeader()->setFixedHeight(20);
    AdvStringGrid1->verticalHeader()->setDefaultSectionSize(30);
    AdvStringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    AdvStringGrid1->verticalHeader()->setMinimumSectionSize(1);   // rows as low as the zoomed sheet's
    // The bars are hidden but still work: their values are read and set to keep the grid level
    // with the sheet.
    AdvStringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AdvStringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling by item makes the bar's value a row index, which the following code compares
    // directly with the sheet's first visible row. Pixel scrolling would break that comparison.
    AdvStringGrid1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    AdvStringGrid1->setFixedWidth(80);
    AdvStringGrid1->setColumnWidth(0, 80);
    // CurrentChanged opens the drop-down as soon as a cell becomes current, so one click is enough
    // to start choosing a tag.
    AdvStringGrid1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::CurrentChanged
                                    | QAbstractItemView::DoubleClicked);
    rzpnladv1->setFixedWidth(80);
    auto* l1 = new QVBoxLayout(rzpnladv1);
    l1->setContentsMargins(0, 0, 0, 0);
    l1->addWidget(AdvStringGrid1);

    AdvStringGrid2 = new QTableWidget(1, kColumnGridColumns, rzpnladv2);
    AdvStringGrid2->setObjectName(QStringLiteral("AdvStringGrid2"));
    AdvStringGrid2->verticalHeader()->hide();
    AdvStringGrid2->horizontalHeader()->hide();
    AdvStringGrid2->setRowHeight(0, 25);
    AdvStringGrid2->horizontalHeader()->setMinimumSectionSize(1);
    AdvStringGrid2->horizontalHeader()->setDefaultSectionSize(85);
    AdvStringGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AdvStringGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As in the row grid, the bar's value must be an index, here that of the first visible column.
    AdvStringGrid2->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    AdvStringGrid2->setFixedHeight(25);
    AdvStringGrid2->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::CurrentChanged
                                    | QAbstractItemView::DoubleClicked);
    rzpnladv2->setFixedHeight(25);
    rzpnlWidth1->setFixedHeight(25);
    // The starting width equals the row grid's 80 pixels; qdResizeCol later adds the sheet's row
    // header to it.
    rzpnlWidth1->setFixedWidth(80);
    auto* l2 = new QVBoxLayout(rzpnladv2);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->addWidget(AdvStringGrid2);

    auto* rows = new TTagDelegate(
        [this](const QModelIndex&) { return m_logic.RowKindList; },
        [this](const QModelIndex& index, const QString& text) {
            // The logic may store something other than the chosen text, so the cell is repainted
            // from the logic's row. Table row 0 is passed as grid row 1.
            m_logic.AdvStringGrid1ComboChange(index.row() + 1, text);
            paintRowCell(index.row() + 1);
        },
        this);
    AdvStringGrid1->setItemDelegate(rows);
    auto* columns = new TTagDelegate(
        [this](const QModelIndex&) { return m_logic.ColumnCaptionList; },
        [this](const QModelIndex& index, const QString& text) {
            // Columns have no header offset, so the index goes through unchanged, and the chosen
            // text is written to the cell directly.
            m_logic.AdvStringGrid2ComboChange(index.column(), text);
            m_filling = true;
            itemAt(AdvStringGrid2, 0, index.column())->setText(text);
            m_filling = false;
        },
        this);
    // Columns from kColumnGridCombos onward are typed freely; their edits go through the standard
    // delegate and not through the combo-change rule.
    columns->m_plain = [](const QModelIndex& index) { return index.column() >= kColumnGridCombos; };
    AdvStringGrid2->setItemDelegate(columns);

    // Key presses arrive at the grid itself but mouse presses at its viewport, so the row grid
    // needs the filter on both. The column grid is filtered for keys alone.
    AdvStringGrid1->installEventFilter(this);
    AdvStringGrid1->viewport()->installEventFilter(this);
    AdvStringGrid2->installEventFilter(this);
    connect(AdvStringGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncSheetToGrid(); });
}

void TFormGCLQD::paintRowCell(int gridRow)
{
    // Row 0 is the header and has no table row. Valid values run from 1 to kRowGridRows - 1; for
    // example, grid row 5 reads rowGrid()[5] and paints table row 4.
    if (gridRow < 1 || gridRow >= kRowGridRows)
        return;
    const QString& text = m_logic.rowGrid()[size_t(gridRow)];
    QTableWidgetItem* item = AdvStringGrid1->item(gridRow - 1, 0);
    // An untagged cell that has no item already looks right, so none is created. If an item
    // exists, it goes on to have its old text and colours replaced.
    if (!item && text.isEmpty())
        return;
    item = itemAt(AdvStringGrid1, gridRow - 1, 0);
    m_filling = true;
    item->setText(text);
    if (text == model::sheets::kTagValidData) {
        // Each branch sets both brushes, since the item may still carry the colours of its
        // previous tag. An empty brush means the default colour.
        item->setBackground(Qt::red);
        item->setForeground(QBrush());
    } else if (text == model::sheets::kTagTotal) {
        item->setBackground(Qt::green);
        item->setForeground(QBrush());
    } else {
        item->setBackground(QBrush());
        item->setForeground(QColor(0, 0, 128));   // navy
    }
    m_filling = false;
}

void TFormGCLQD::gridsRefreshed()
{
    m_filling = true;
    // Clearing deletes the items together with their colours, so the loops below need to touch
    // just the rows and columns that carry text.
    AdvStringGrid1->clearContents();
    AdvStringGrid1->clearSelection();
    AdvStringGrid2->clearContents();
    m_filling = false;
    for (int r = 1; r < kRowGridRows; ++r)
        if (!m_logic.rowGrid()[size_t(r)].isEmpty())
            paintRowCell(r);
    m_filling = true;
    for (int c = 0; c < kColumnGridColumns; ++c)
        if (!m_logic.columnGrid()[size_t(c)].isEmpty())
            itemAt(AdvStringGrid2, 0, c)->setText(m_logic.columnGrid()[size_t(c)]);
    m_filling = false;
    updateActions();
    // The new sheet may have other row heights and column widths, so the sizes are taken over once
    // the texts are in place.
    followSheet();
}

void TFormGCLQD::updateActions()
{
    // The enabled states are read from the logic, both after a refresh and just before the menu
    // opens, so the menu matches the selection's current sheet.
    act_YXSJ->setEnabled(m_logic.act_YXSJEnabled());
    act_WXSJ->setEnabled(m_logic.act_WXSJEnabled());
    act_HJ->setEnabled(m_logic.act_HJEnabled());
}

std::pair<int, int> TFormGCLQD::selectedRows() const
{
    const QList<QTableWidgetSelectionRange> ranges = AdvStringGrid1->selectedRanges();
    if (ranges.isEmpty()) {
        // With nothing selected the current row stands in. If there is none either, currentRow is
        // -1 and the result is {0, 0}, which markSelection rejects.
        const int r = AdvStringGrid1->currentRow();
        return {r + 1, r + 1};
    }
    // Separate ranges are merged into one span that includes the rows between them. Table rows 2-3
    // and 6-7 give {3, 8}, so grid rows 5 and 6 are marked too.
    int top = ranges.first().topRow(), bottom = ranges.first().bottomRow();
    for (const auto& range : ranges) {
        top = std::min(top, range.topRow());
        bottom = std::max(bottom, range.bottomRow());
    }
    return {top + 1, bottom + 1};
}

void TFormGCLQD::markSelection(int index)
{
    const auto [top, bottom] = selectedRows();
    if (top < 1)
        return;
    if (index == m_logic.ValidRowKindIndex())
        m_logic.act_YXSJ(top, bottom);
    else if (index == m_logic.InvalidRowKindIndex())
        m_logic.act_WXSJ(top, bottom);
    else if (index == m_logic.TotalRowKindIndex())
        m_logic.act_HJ(top, bottom);
    // The cells are repainted from the logic after its update, so the colours show what it stored
    // for each row in the span.
    for (int r = top; r <= bottom; ++r)
        paintRowCell(r);
}

bool TFormGCLQD::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == AdvStringGrid1 || watched == AdvStringGrid2) && event->type() == QEvent::KeyPress
        && isArrow(static_cast<QKeyEvent*>(event)->key()))
        return true;   // the grids follow the sheet, not the keys
    if (watched == AdvStringGrid1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // rowAt gives -1 below the last row; the selection is then left as it is and the menu
            // still opens.
            const int row = AdvStringGrid1->rowAt(int(mouse->position().y()));
            const auto [top, bottom] = selectedRows();
            const bool modifiers = mouse->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
            // A right click outside the kept selection moves the selection to the clicked row, so
            // the menu acts on the row under the mouse.
            if (row >= 0 && !rightClickKeepsSelection(modifiers, row + 1, top, bottom)) {
                AdvStringGrid1->clearSelection();
                AdvStringGrid1->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect);
            }
            updateActions();
            AdvM_strGrid->popup(mouse->globalPosition().toPoint());
            // Consuming the press keeps the table from handling it as well, which could change the
            // selection the menu is about to use.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormGCLQD::qdChangeTop(int ATopIndex, int ASheetHeight)
{
    try {
        QScrollBar* bar = AdvStringGrid1->verticalScrollBar();
        const int want = std::min(ATopIndex, AdvStringGrid1->rowCount());
        if (bar->value() != want) {
            // Setting the bar emits valueChanged, which calls syncSheetToGrid. The flag makes that
            // call return, so the sheet is not scrolled again by its own movement.
            m_following = true;
            bar->setValue(want);
            m_following = false;
        }
        qdResizeRow(ATopIndex, ASheetHeight);
    } catch (const std::exception&) {
        platform::Prompter::instance().message(kGridSizeFailed, QStringLiteral("提示"), platform::Prompter::Icon::Error);
    }
}

void TFormGCLQD::qdChangeLeft(int ALeftIndex, int ASheetWidth)
{
    try {
        QScrollBar* bar = AdvStringGrid2->horizontalScrollBar();
        // No flag is needed here, because the column grid's bar is not connected to the sheet.
        const int want = std::min(ALeftIndex, AdvStringGrid2->columnCount() - 1);
        if (bar->value() != want)
            bar->setValue(want);
        qdResizeCol(ALeftIndex, ASheetWidth);
    } catch (const std::exception&) {
        platform::Prompter::instance().message(kGridSizeFailed, QStringLiteral("提示"), platform::Prompter::Icon::Error);
    }
}

void TFormGCLQD::qdResizeRow(int ATopRow, int ASheetHeight)
{
    // The header height is converted back to its size at 100 percent before it is passed with the
    // zoom: 30 pixels at zoom 150 give 20. The lower bound of 1 prevents a division by zero.
    const GridFollowSizes sizes =
        followSheetSizes(dxsprdsht1->zoom(), dxsprdsht1->columnHeaderHeight() * 100 / std::max(1, dxsprdsht1->zoom()),
                         [this](int row) { return dxsprdsht1->rowHeightAt100(row); }, ATopRow,
                         AdvStringGrid1->rowCount() - ATopRow, ASheetHeight);
    AdvStringGrid1->horizontalHeader()->setFixedHeight(std::max(1, sizes.header));
    // The bar may stop short of ATopRow near the end of the table, so sizes are applied from the
    // row really shown at the top.
    const int first = AdvStringGrid1->verticalScrollBar()->value();
    // The loop ends at the last table row even if more sizes were returned, and each height is at
    // least 1 pixel.
    for (size_t k = 0; k < sizes.sizes.size() && first + int(k) < AdvStringGrid1->rowCount(); ++k)
        AdvStringGrid1->setRowHeight(first + int(k), std::max(1, sizes.sizes[k]));
}

void TFormGCLQD::qdResizeCol(int ALeftCol, int ASheetWidth)
{
    const GridFollowSizes sizes =
        followSheetSizes(dxsprdsht1->zoom(), dxsprdsht1->rowHeaderWidth() * 100 / std::max(1, dxsprdsht1->zoom()),
                         [this](int column) { return dxsprdsht1->columnWidthAt100(column); }, ALeftCol,
                         AdvStringGrid2->columnCount() - ALeftCol, ASheetWidth);
    // The spacer covers the row grid plus the sheet's row header, which puts the first tag column
    // above the first sheet column. A header of 40 beside the 80-pixel panel gives 120.
    rzpnlWidth1->setFixedWidth(sizes.header + rzpnladv1->width());
    const int first = AdvStringGrid2->horizontalScrollBar()->value();
    for (size_t k = 0; k < sizes.sizes.size() && first + int(k) < AdvStringGrid2->columnCount(); ++k)
        AdvStringGrid2->setColumnWidth(first + int(k), std::max(1, sizes.sizes[k]));
}

void TFormGCLQD::qdResizeRowCol(int ATopRow, int ALeftCol, int ASheetHeight, int ASheetWidth)
{
    qdResizeRow(ATopRow, ASheetHeight);
    qdResizeCol(ALeftCol, ASheetWidth);
}

void TFormGCLQD::followSheet()
{
    // Without a loaded sheet there are no sizes to take over, so the grids keep what they have.
    if (m_logic.shown.book.sheets.empty())
        return;
    try {
        qdResizeRowCol(dxsprdsht1->firstVisibleRow(), dxsprdsht1->firstVisibleColumn(), dxsprdsht1->height(),
                       dxsprdsht1->width());
    } catch (const std::exception&) {
        platform::Prompter::instance().message(kGridSizeFailed, QStringLiteral("提示"), platform::Prompter::Icon::Error);
    }
}

void TFormGCLQD::syncSheetToGrid()
{
    // The movement came from the sheet through qdChangeTop, so there is nothing to send back.
    if (m_following)
        return;
    try {
        const int top = AdvStringGrid1->verticalScrollBar()->value();
        // Equal positions end the exchange. The sheet's column is passed unchanged, since this
        // grid governs vertical movement alone.
        if (top != dxsprdsht1->firstVisibleRow())
            dxsprdsht1->scrollToTopLeft(top, dxsprdsht1->firstVisibleColumn());
    } catch (const std::exception&) {
        platform::Prompter::instance().message(kSheetFollowFailed, QStringLiteral("提示"), platform::Prompter::Icon::Error);
    }
}

void TFormGCLQD::pageActivated()
{
    RzPageControl1->setCurrentWidget(rztbsht_ocx_sheet);
}

void TFormGCLQD::workbookReplaced()
{
    dxsprdsht1->reloadWorkbook();
}

void TFormGCLQD::valuesReloaded()
{
    dxsprdsht1->reloadValues();
}

void TFormGCLQD::activeSheetShown(int index)
{
    dxsprdsht1->showSheet(index);
}

void TFormGCLQD::showResultList()
{
    m_results->refill();
    // exec blocks until the user closes the list.
    m_results->exec();
}

bool TFormGCLQD::runImportDialog(TqdImpSheetLogic& dialog)
{
    // The dialog is created at the first import and reused afterwards; the form owns it as parent.
    if (!m_importDialog)
        m_importDialog = new TqdImpSheet(this);
    return m_importDialog->run(dialog);
}

void TFormGCLQD::qdShowData()
{
    const QString before = m_logic.shown.package;
    TGCLQDContext form = m_logic.context();
    tbtnShowClick(form, *m_dataView);
    // The package text is compared with the copy taken before the call, so the sheet is reloaded
    // when the action changed it and otherwise left undisturbed.
    if (m_logic.shown.package != before)
        valuesReloaded();
}

void TFormGCLQD::qdUpLocalFile()
{
    const QString before = m_logic.shown.package;
    TGCLQDContext form = m_logic.context();
    // The full qualification is required: inside this method the plain name finds the member
    // itself and hides the workbook function.
    boq::workbook::qdUpLocalFile(form);
    if (m_logic.shown.package != before)
        valuesReloaded();
}

void TFormGCLQD::closeEvent(QCloseEvent* event)
{
    // The logic closes before the base class handles the event.
    m_logic.FormClose();
    QWidget::closeEvent(event);
}

} // namespace boq::forms
