/*
 * Shows one sheet of the form's workbook in an editable table, with a tab bar to switch sheets.
 * The model reads cells from the form and sends edits back to it, keeping only the sheet index and
 * the row and column counts. The view lays sizes, spans and font over the table and reports
 * scrolling, zooming and sheet changes by signals. Counts and spans do not follow the workbook by
 * themselves: call reloadWorkbook after replacing it and reloadValues after its values change.
 */
#include "boq/forms/SheetView.h"

#include "common/workbook/CellText.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace boq::forms {

namespace {
// Room to type below and right of the used area.
constexpr int kMarginRows = 50;
constexpr int kMarginColumns = 10;
constexpr int kMinRows = 100;
constexpr int kMinColumns = 26;
} // namespace

// For example, 15 points give 15 * 96 / 72 = 20 pixels.
int pointsToPixels(double points)
{
    return int(std::lround(points * 96.0 / 72.0));
}

// For example, 8.43 characters give 8.43 * 7 + 5 = 64.01, rounded to 64 pixels.
int characterWidthToPixels(double characters)
{
    return int(std::lround(characters * 7.0 + 5.0));
}

// Only a reference to the form is kept, so the form must outlive the model.
TSheetModel::TSheetModel(boq::workbook::TGCLQDForm& form, QObject* parent) : QAbstractTableModel(parent), m_form(form)
{
}

// The used size plus the margin, but not below the minimum: 80 used rows give 130, while 20 give
// 100 rather than 70. Without a sheet both counts are 0.
void TSheetModel::measure()
{
    const ::workbook::Sheet* s = m_form.shown.book.worksheet(m_sheet);
    // Never past the format's last row and column: a cell typed there would
    // make a file no spreadsheet opens without a repair.
    m_rows = s ? std::min(std::max(s->rowCount() + kMarginRows, kMinRows), ::workbook::kMaxRows) : 0;
    m_columns = s ? std::min(std::max(s->columnCount() + kMarginColumns, kMinColumns), ::workbook::kMaxColumns) : 0;
}

// The counts change inside the reset, so the table never pairs old counts with new cells. A reset
// also drops the table's current cell, which is why reloadValues saves it beforehand.
void TSheetModel::setSheet(int index)
{
    beginResetModel();
    m_sheet = index;
    measure();
    endResetModel();
}

// Measures the same sheet again, so the margin moves on once cells are filled further down or to
// the right.
void TSheetModel::reload()
{
    setSheet(m_sheet);
}

// Cells have no children in a table model, so a valid parent counts 0.
int TSheetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TSheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TSheetModel::data(const QModelIndex& index, int role) const
{
    // Looked up on each call instead of being kept, so no sheet pointer goes stale when the book
    // is replaced.
    const ::workbook::Sheet* s = m_form.shown.book.worksheet(m_sheet);
    if (!s || !index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return ::workbook::ShownCellText(m_form.shown.book, *s, index.row(), index.column());
    if (role == Qt::EditRole)
        return m_form.editText(m_sheet, index.row(), index.column());
    return {};
}

QVariant TSheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    return orientation == Qt::Horizontal ? QVariant(::workbook::columnLetters(section)) : QVariant(section + 1);
}

Qt::ItemFlags TSheetModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool TSheetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    const QString text = value.toString();
    // Leaving an editor with its text unchanged writes nothing and does not mark the view as
    // edited.
    if (text == m_form.editText(m_sheet, index.row(), index.column()))
        return false;
    m_form.editCell(m_sheet, index.row(), index.column(), text);
    emit dataChanged(index, index);
    // Sets m_edited in the view, which stays set until clearEdited or a reload.
    emit cellEdited();
    return true;
}

TSheetView::TSheetView(boq::workbook::TGCLQDForm& form, QWidget* parent)
    : QWidget(parent), m_form(form), m_model(new TSheetModel(form, this)), m_table(new QTableView(this)),
      m_tabs(new QTabBar(this))
{
    setObjectName(QStringLiteral("dxsprdsht1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_tabs);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    m_table->setModel(m_model);
    // Scrolling per item makes a scroll bar's value a row or column number instead of pixels;
    // firstVisibleRow, firstVisibleColumn and scrollToTopLeft rely on that.
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum would otherwise stop rows and columns from shrinking at small zoom.
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->horizontalHeader()->setMinimumSectionSize(1);

    // Wheel events reach the viewport, not the table itself, so the filter has to sit there.
    m_table->viewport()->installEventFilter(this);
    connect(m_model, &TSheetModel::cellEdited, this, [this] { m_edited = true; });
    // Switches made by code are muted by m_switching, so activeSheetChanged reports only the
    // user's. The index is -1 when no tab is left.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (m_switching || index < 0)
            return;
        showSheet(index);
        emit activeSheetChanged(index);
    });
    auto topLeft = [this] { emit topLeftChanged(firstVisibleRow(), firstVisibleColumn()); };
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, topLeft);
    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, this, topLeft);
}

void TSheetView::reloadWorkbook()
{
    // Removing and adding tabs moves the current tab, and each move would otherwise load a sheet.
    m_switching = true;
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const ::workbook::Sheet& s : m_form.shown.book.sheets)
        m_tabs->addTab(s.name);
    m_switching = false;
    m_edited = false;
    m_model->setSheet(-1);   // another workbook: the same index shows new cells
    // The form's index is held to the existing tabs: with 3 tabs 5 becomes 2, and with none it
    // becomes 0.
    showSheet(std::clamp(m_form.activeSheet(), 0, std::max(0, m_tabs->count() - 1)));
}

// The place is read before the reset loses it. Scrolling comes last because setting the current
// cell may itself scroll the table to make that cell visible.
void TSheetView::reloadValues()
{
    const int row = firstVisibleRow();
    const int column = firstVisibleColumn();
    const QModelIndex current = m_table->currentIndex();
    m_model->reload();
    applySizes();
    if (current.isValid())
        m_table->setCurrentIndex(m_model->index(current.row(), current.column()));
    scrollToTopLeft(row, column);
    m_edited = false;
}

void TSheetView::showSheet(int index)
{
    if (index != m_tabs->currentIndex()) {
        m_switching = true;
        m_tabs->setCurrentIndex(index);
        m_switching = false;
    }
    // A sheet already on display keeps its current cell and scroll position; a model without rows
    // is loaded again.
    if (index == m_model->sheet() && m_model->rowCount() > 0)
        return;
    m_model->setSheet(index);
    applySizes();
    m_table->setCurrentIndex(m_model->index(0, 0));
    scrollToTopLeft(0, 0);
    emit layoutChanged();
}

int TSheetView::activeSheetIndex() const
{
    return m_model->sheet();
}

void TSheetView::applySizes()
{
    // Old spans must go first, or those of the previous sheet would stay on the new cells.
    m_table->clearSpans();
    const ::workbook::Sheet* s = m_form.shown.book.worksheet(m_model->sheet());
    if (!s)
        return;
    // An area reaching past the shown rows or columns is left unmerged. Last indexes are
    // inclusive, so rows 2 to 4 span 3.
    for (const ::workbook::CellRange& area : s->mergedAreas)
        if (area.lastRow < m_model->rowCount() && area.lastColumn < m_model->columnCount())
            m_table->setSpan(area.firstRow, area.firstColumn, area.lastRow - area.firstRow + 1,
                             area.lastColumn - area.firstColumn + 1);
    // Setting a default size resizes the existing sections too, so the rows and columns with sizes
    // of their own have to follow it.
    m_table->verticalHeader()->setDefaultSectionSize(std::max(1, rowHeightAt100(-1) * m_zoom / 100));
    m_table->horizontalHeader()->setDefaultSectionSize(std::max(1, columnWidthAt100(-1) * m_zoom / 100));
    for (const auto& [row, height] : s->rowHeights)
        if (row < m_model->rowCount())
            m_table->setRowHeight(row, std::max(1, pointsToPixels(height) * m_zoom / 100));
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_table->setColumnWidth(c, std::max(1, columnWidthAt100(c) * m_zoom / 100));
    // Scaled from this widget's font, not from the table's already scaled one, so repeated zooming
    // does not add up: 10 points at zoom 150 give 15.
    QFont f = font();
    f.setPointSizeF(std::max(1.0, QWidget::font().pointSizeF() * m_zoom / 100.0));
    m_table->setFont(f);
}

bool TSheetView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // One notch is 120, so 240 gives two steps and 20 percent more. A smaller turn gives 0
            // steps, yet the event is still consumed, so Ctrl and the wheel never scroll.
            const int steps = wheel->angleDelta().y() / 120;
            if (steps != 0)
                setZoom(m_zoom + 10 * steps);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSheetView::setZoom(int percent)
{
    m_zoom = std::clamp(percent, 10, 400);
    applySizes();
    emit layoutChanged();
}

int TSheetView::firstVisibleRow() const
{
    return std::max(0, m_table->verticalScrollBar()->value());
}

int TSheetView::firstVisibleColumn() const
{
    return std::max(0, m_table->horizontalScrollBar()->value());
}

// A scroll bar holds the value to its range, so a place past the end becomes the last one
// possible.
void TSheetView::scrollToTopLeft(int row, int column)
{
    m_table->verticalScrollBar()->setValue(row);
    m_table->horizontalScrollBar()->setValue(column);
}

// A negative row asks for the sheet's default height; with no sheet the answer is 15 points, or 20
// pixels.
int TSheetView::rowHeightAt100(int row) const
{
    const ::workbook::Sheet* s = m_form.shown.book.worksheet(m_model->sheet());
    if (!s)
        return pointsToPixels(15);
    return pointsToPixels(row < 0 ? s->defaultRowHeight : s->rowHeight(row));
}

int TSheetView::columnWidthAt100(int column) const
{
    const ::workbook::Sheet* s = m_form.shown.book.worksheet(m_model->sheet());
    if (!s)
        return characterWidthToPixels(8.43);
    return characterWidthToPixels(column < 0 ? s->defaultColumnWidth : s->columnWidth(column));
}

int TSheetView::columnHeaderHeight() const
{
    return m_table->horizontalHeader()->height();
}

int TSheetView::rowHeaderWidth() const
{
    return m_table->verticalHeader()->width();
}

} // namespace boq::forms
