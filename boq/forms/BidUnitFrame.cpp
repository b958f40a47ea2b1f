/*
 * Shows one unit as a set of tabs, one sheet per page of TBidZyxxPages, which holds the models,
 * the rules and the values. The page number is the common key: captions, sheets, views and grids
 * are all looked up by it. Edits go through TZyDelegate into the page's model, while button clicks
 * and row changes are passed to pages, after which focus, contents or footers are refreshed. The
 * day-work page shows its grid through jrgRows, which mixes in caption lines, so row numbers are
 * translated between view and grid there.
 */
#include "boq/forms/BidUnitFrame.h"

#include "cost/model/CostValueForms.h"
#include "platform/Prompter.h"

#include <QDialog>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using boq::TBidZyxxPages;
using cost::TPageModel;

namespace {

// The cell editors: numbers with up to 5 decimals (no other text can be
// typed), the row kind as 1 or 2, names and features in a text editor that
// opens read-only while the page's rule says so.
class TZyDelegate : public QStyledItemDelegate {
public:
    // grid is the page's own model even where the view shows jrgRows instead. Row numbers from an
    // index therefore go through sourceRow before m_grid is asked, while column numbers are used
    // as they are.
    TZyDelegate(TBidZyxxPages& pages, TPageModel* grid, QObject* parent)
        : QStyledItemDelegate(parent), m_pages(pages), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A negative source row stands for no row of the grid, so no editor opens and the rule is
        // not asked.
        const int row = sourceRow(index);
        if (row < 0 || !m_grid->canEdit(row, index.column()))
            return nullptr;
        const cost::TGridColumn& c = m_grid->columns()[index.column()];
        if (c.field == QLatin1String("XMMC") || c.field == QLatin1String("XMTZ")) {
            auto* text = new QPlainTextEdit(parent);
            text->setReadOnly(m_pages.FBlobReadOnly);   // set by the rule just asked
            return text;
        }
        auto* edit = new QLineEdit(parent);
        const QString mask = TBidZyxxPages::inputMask(m_grid, index.column());
        // A mask given by pages comes first; without one, a column with a number mask gets the
        // decimal check, and other columns take free text.
        if (!mask.isEmpty()) {
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(mask), edit));
        } else if (c.mask) {
            // Standard notation with 5 decimals lets 12.34567 be typed but neither 1.234567 nor
            // 1e5. The C locale fixes the point as decimal sign whatever the system uses.
            auto* number = new QDoubleValidator(-1e15, 1e15, 5, edit);
            number->setNotation(QDoubleValidator::StandardNotation);
            number->setLocale(QLocale::c());
            edit->setValidator(number);
        }
        (void)option;
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* text = qobject_cast<QPlainTextEdit*>(editor))
            text->setPlainText(index.data(Qt::EditRole).toString());
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
            // A locked text can be opened for reading; leaving it must not write to the model,
            // which could set off a post of an unchanged row.
            if (!text->isReadOnly())
                model->setData(index, text->toPlainText());
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            // An entry the validator still finds incomplete, such as a lone "-", is not written
            // and the cell keeps its value. Empty text passes this test whatever the validator
            // says, and so does any text in an editor without one.
            if (edit->hasAcceptableInput() || edit->validator() == nullptr || edit->text().isEmpty())
                model->setData(index, edit->text());
        }
    }

    // Day-work group rows: filled, the caption bold, 25 pixels in, centred
    // vertically, drawn without clipping.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the day-work view has a TDayWorkRows model. In the other grids the cast gives null
        // and the cell is painted in the standard way.
        auto* grouped = qobject_cast<const cost::TDayWorkRows*>(index.model());
        if (!grouped || !grouped->isCaption(index.row())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // save and restore keep the bold font and the switched-off clipping from spreading to the
        // cells painted next.
        painter->save();
        painter->fillRect(option.rect, option.palette.window());
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setClipping(false);
        painter->drawText(option.rect.adjusted(25, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                          index.data().toString());
        painter->restore();
    }

private:
    int sourceRow(const QModelIndex& index) const
    {
        // Turns a line of the day-work view into a row of its grid; in the other views both
        // numbers are the same.
        if (auto* grouped = qobject_cast<const cost::TDayWorkRows*>(index.model()))
            return grouped->sourceRow(index.row());
        return index.row();
    }
    TBidZyxxPages& m_pages;
    TPageModel* m_grid;
};

QTableView* gridView(QWidget* parent, QAbstractItemModel* model, TPageModel* grid, const char* name)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // editable() is asked once, while the view is built. Within an editable grid, canEdit then
    // decides cell by cell through the delegate.
    view->setEditTriggers(grid->editable() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                 | QAbstractItemView::AnyKeyPressed
                                           : QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < grid->columns().size(); ++c)
        view->setColumnHidden(c, grid->columns()[c].hidden);
    return view;
}

} // namespace

TFrameZY::TFrameZY(TBidZyxxPages::DataModule dm, QWidget* parent) : QWidget(parent), pages(std::move(dm))
{
    setObjectName(QStringLiteral("FrameZyxx"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxPageZYXX = new QTabWidget(this);
    cxPageZYXX->setObjectName(QStringLiteral("cxPageZYXX"));
    layout->addWidget(cxPageZYXX);
    const QStringList captions = TBidZyxxPages::pageCaptions();
    for (int p = 0; p < TBidZyxxPages::kPageCount; ++p) {
        // Pages must be built in ascending order: sheets and views are filled by appending and are
        // later indexed by page number.
        QWidget* sheet = buildPage(p);
        sheets << sheet;
        cxPageZYXX->addTab(sheet, captions[p]);
    }
    // Connected only after the pages exist, because updateFooters writes to two labels that
    // buildPage creates. These two grids are the ones whose sums the footers show.
    for (TPageModel* m : {pages.grid_jrg, pages.grid_zyzg})
        connect(m, &QAbstractItemModel::dataChanged, this, &TFrameZY::updateFooters);
    connect(cxPageZYXX, &QTabWidget::currentChanged, this, [this](int page) {
        // pages handles the change before the widgets read from it; the name field and the footers
        // would otherwise show the values from before the switch.
        pages.cxPageZYXXChange(page);
        if (page == TBidZyxxPages::pgXX)
            edt_xx_zymc->setText(pages.edt_xx_zymc);
        updateFooters();
    });
}

// One page: its fields (the information page), its buttons, its grid (with
// the fixed bands and the contents below on the bill and measure pages) and
// its footer.
QWidget* TFrameZY::buildPage(int p)
{
    // Indexed by the page number, so the names must stay in page order and there must be one for
    // each page. A new page needs its entry here.
    static const char* const viewNames[] = {"grid_xx",   "grid_fbfx", "grid_djcs", "grid_zjcs",
                                            "grid_qtxm", "grid_zlje", "grid_clzg", "grid_zyzg",
                                            "grid_jrg",  "grid_fwf",  "grid_rcj"};
    auto* sheet = new QWidget;
    sheet->setObjectName(TBidZyxxPages::pageSheetNames()[p]);
    auto* box = new QVBoxLayout(sheet);
    if (p == TBidZyxxPages::pgXX)
        buildInfoFields(sheet, box);
    buildPageButtons(p, sheet, box);
    TPageModel* grid = pages.pageGrid(p);
    // The day-work view gets the model with the caption lines, while its delegate and column
    // settings still use the page's own grid.
    QAbstractItemModel* shownModel = p == TBidZyxxPages::pgJRG ? static_cast<QAbstractItemModel*>(pages.jrgRows)
                                                                : static_cast<QAbstractItemModel*>(grid);
    QTableView* view = gridView(sheet, shownModel, grid, viewNames[p]);
    view->setItemDelegate(new TZyDelegate(pages, grid, view));
    views << view;
    if (p == TBidZyxxPages::pgJRG) {
        // A group's caption row spans the grid.
        connect(pages.jrgRows, &QAbstractItemModel::modelReset, view, [this, view] {
            // Spans are tied to line numbers and not to rows. After a reset the captions may sit
            // elsewhere, so the old spans are cleared first; otherwise an ordinary row landing on
            // such a line would be drawn as one wide cell.
            view->clearSpans();
            for (int line = 0; line < pages.jrgRows->rowCount(); ++line)
                if (pages.jrgRows->isCaption(line))
                    view->setSpan(line, 0, 1, pages.jrgRows->columnCount());
        });
    }
    connect(grid, &TPageModel::postFailed, this,
            [](const QString& message) { platform::Prompter::instance().message(message, QStringLiteral("提示")); });
    if (p == TBidZyxxPages::pgFBFX || p == TBidZyxxPages::pgDJCS)
        buildSplitGrid(p, sheet, box, view, grid);
    else
        box->addWidget(view, 1);
    if (p == TBidZyxxPages::pgJRG || p == TBidZyxxPages::pgZYZG) {
        // The label is also stored in the member for its page, which is where updateFooters finds
        // it.
        auto* footer = new QLabel(sheet);
        footer->setObjectName(p == TBidZyxxPages::pgJRG ? QStringLiteral("jrgFooter") : QStringLiteral("zyzgFooter"));
        box->addWidget(footer);
        (p == TBidZyxxPages::pgJRG ? jrgFooter : zyzgFooter) = footer;
    }
    return sheet;
}

void TFrameZY::buildInfoFields(QWidget* sheet, QVBoxLayout* box)
{
    auto* form = new QFormLayout;
    edt_xx_zymc = new QLineEdit(sheet);
    edt_xx_zymc->setObjectName(QStringLiteral("edt_xx_zymc"));
    edt_xx_zymc->setReadOnly(true);
    form->addRow(QStringLiteral("1.单位工程名称："), edt_xx_zymc);
    box->addLayout(form);
    edt_xx_sl = new QLineEdit(sheet);
    edt_xx_sl->setObjectName(QStringLiteral("edt_xx_sl"));
    // This edit is in no layout and stays hidden; it only carries the value that showDWGCXX sets.
    edt_xx_sl->hide();
    connect(edt_xx_zymc, &QLineEdit::editingFinished, this, [this] {
        pages.edt_xx_zymcExit(edt_xx_zymc->text());
        // Read back from pages, so the field shows the name pages holds after the exit rule and
        // not simply what was typed.
        edt_xx_zymc->setText(pages.edt_xx_zymc);
    });
}

// The buttons the page shows.
void TFrameZY::buildPageButtons(int p, QWidget* sheet, QVBoxLayout* box)
{
    const auto shown = TBidZyxxPages::pageButtons(p);
    if (shown.isEmpty())
        return;
    auto* row = new QHBoxLayout;
    for (const auto& [name, caption] : shown) {
        auto* b = new QPushButton(caption, sheet);
        b->setObjectName(name);
        row->addWidget(b);
        buttons.insert(name, b);
        // The init capture gives the handler its own copy of the caption, which lives on after the
        // loop has ended.
        connect(b, &QPushButton::clicked, this, [this, p, caption = caption] {
            const int focused = focusedRow(p);
            int next = -1;
            // The caption chooses the action, so a button text changed in pageButtons must be
            // changed here too. A caption that matches none of the four falls through to the
            // export.
            if (caption == QStringLiteral("增加"))
                next = pages.addRow(p, focused);
            else if (caption == QStringLiteral("插入"))
                next = pages.insertRow(p, focused);
            else if (caption == QStringLiteral("删除"))
                next = pages.deleteRow(p, focused);
            else if (caption == QStringLiteral("全部删除"))
                next = pages.deleteAllRows(p);
            else {
                pages.exportExcel(p);
                // An export changes no rows, so focus and footers are left as they are.
                return;
            }
            // The row methods return the grid row to focus; focusRow ignores a negative one, so
            // the focus then stays where the view put it.
            focusRow(p, next);
            updateFooters();
        });
    }
    row->addStretch(1);
    box->addLayout(row);
}

// The bill and measure pages: the leading bands stay at the left (a second
// view of the same rows and selection shows them, the page's view the
// rest), the focused row's contents below.
void TFrameZY::buildSplitGrid(int p, QWidget* sheet, QVBoxLayout* box, QTableView* view, TPageModel* grid)
{
    const bool bill = p == TBidZyxxPages::pgFBFX;
    auto* split = new QSplitter(Qt::Vertical, sheet);
    auto* upper = new QWidget(split);
    auto* row = new QHBoxLayout(upper);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QTableView* fixed = gridView(upper, grid, grid, bill ? "grid_fbfxFixed" : "grid_djcsFixed");
    fixed->setItemDelegate(new TZyDelegate(pages, grid, fixed));
    // Sharing the selection model makes both halves highlight and move as one row, and the
    // row-change connection below serves both. It requires that the two views show the same model.
    fixed->setSelectionModel(view->selectionModel());
    fixed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int fixedCount = TBidZyxxPages::fixedColumns(p);
    int width = fixed->verticalHeader()->sizeHint().width() + 2;
    for (int c = 0; c < grid->columnCount(); ++c) {
        // Each column is shown in one half at most. With a fixedCount of 3, columns 0 to 2 appear
        // at the left and the others from 3 on at the right; a hidden column appears in neither.
        const bool left = c < fixedCount;
        fixed->setColumnHidden(c, !left || grid->columns()[c].hidden);
        view->setColumnHidden(c, left || grid->columns()[c].hidden);
        if (left && !grid->columns()[c].hidden)
            width += fixed->columnWidth(c);
    }
    // The width is the row header plus the visible fixed columns, computed once here. It does not
    // follow if a column of the left half is resized later.
    fixed->setFixedWidth(width);
    // The left half already shows the row header, so a second one in the middle of the grid is
    // suppressed.
    view->verticalHeader()->hide();
    // The bars drive each other, so scrolling either half moves both, even though the left bar is
    // hidden. setValue emits valueChanged only for a new value, so the exchange stops after one
    // round.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, fixed->verticalScrollBar(), &QScrollBar::setValue);
    connect(fixed->verticalScrollBar(), &QScrollBar::valueChanged, view->verticalScrollBar(), &QScrollBar::setValue);
    row->addWidget(fixed);
    row->addWidget(view, 1);
    split->addWidget(upper);
    TPageModel* contents = bill ? pages.grid_fbfxh : pages.grid_djcsh;
    QTableView* lower = gridView(sheet, contents, contents, bill ? "grid_fbfxh" : "grid_djcsh");
    (bill ? grid_fbfxhDBTableView1 : grid_djcshDBTableView1) = lower;
    split->addWidget(lower);
    box->addWidget(split, 1);
    // A locked row's name or feature opens read-only.
    connect(view, &QAbstractItemView::doubleClicked, this, [this, view, grid](const QModelIndex& index) {
        // The order of the tests matters: canEdit also sets FBlobReadOnly, which is read after it.
        // A cell that can be edited is left to the delegate's editor, and the popup appears only
        // for a name or feature that is refused and marked read-only.
        const QString field = grid->columns().value(index.column()).field;
        if ((field != QLatin1String("XMMC") && field != QLatin1String("XMTZ"))
            || grid->canEdit(index.row(), index.column()) || !pages.FBlobReadOnly)
            return;
        auto* popup = new QDialog(view);
        // The dialog is shown without waiting and no pointer to it is kept, so it deletes itself,
        // with its text, when closed.
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->setObjectName(QStringLiteral("blobPopup"));
        auto* l = new QVBoxLayout(popup);
        auto* text = new QPlainTextEdit(index.data(Qt::EditRole).toString(), popup);
        text->setReadOnly(true);
        l->addWidget(text);
        popup->show();
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, bill, lower](const QModelIndex& current) {
                // pages fills the contents model for the new row; holding back painting avoids
                // showing the steps in between. These pages show their grid directly, so the
                // view's row is the grid's row.
                lower->setUpdatesEnabled(false);
                if (bill)
                    pages.fbfxFocusedRecordChanged(current.row());
                else
                    pages.djcsFocusedRecordChanged(current.row());
                lower->setUpdatesEnabled(true);
            });
}

int TFrameZY::focusedRow(int page) const
{
    const QTableView* view = views.value(page);
    if (!view || !view->currentIndex().isValid())
        return -1;
    // Returns a row of the grid and not a line of the view, since the row methods of pages are
    // called with this number. -1 means that no row is focused.
    if (page == TBidZyxxPages::pgJRG)
        return pages.jrgRows->sourceRow(view->currentIndex().row());
    return view->currentIndex().row();
}

void TFrameZY::focusRow(int page, int row)
{
    QTableView* view = views.value(page);
    if (!view || row < 0)
        return;
    const int line = page == TBidZyxxPages::pgJRG ? pages.jrgRows->lineOf(row) : row;
    view->setCurrentIndex(view->model()->index(line, 1));
}

void TFrameZY::updateFooters()
{
    QString note = pages.jrgFooterNote();
    grid_jrgDBTableView1DataControllerSummaryAfterSummary(this);
    // The note follows the sum after four spaces; when it is empty the gap is left out too.
    jrgFooter->setText(QStringLiteral("合计：") + cost::formatCostNumber(pages.jrgFooterSum(), cost::NumberMask::D6)
                       + (note.isEmpty() ? QString() : QStringLiteral("    ") + note));
    QString total = cost::formatCostNumber(pages.zyzgFooterSum(), cost::NumberMask::D6);
    // The total goes in both as the value and as the text the handler may replace. The handler
    // leaves it alone, so the label shows the formatted sum.
    grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(this, total, true, total);
    zyzgFooter->setText(QStringLiteral("合计：") + total);
}

void TFrameZY::SetZYXX(const QString& AXmid, const QString& AZyid)
{
    // pages gets the new unit first. With the tab signals blocked below, cxPageZYXXChange does not
    // run, so the name field keeps its old text until showDWGCXX sets it.
    pages.SetZYXX(AXmid, AZyid);
    const QSignalBlocker block(cxPageZYXX);   // showDWGCXX follows from the host
    cxPageZYXX->setCurrentWidget(sheets.front());
}

void TFrameZY::showDWGCXX(const QString& AXmid, const QString& AZyid)
{
    // The fields change only when pages reports true; otherwise they keep the texts they had.
    if (pages.showDWGCXX(AXmid, AZyid)) {
        edt_xx_zymc->setText(pages.edt_xx_zymc);
        edt_xx_sl->setText(pages.edt_xx_sl);
    }
}

void TFrameZY::grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
    QObject*, const QVariant& AValue, bool, QString& AText)
{
    // AText is the result: the text that pages makes of the group's value replaces whatever the
    // caller passed in.
    AText = pages.jrgGroupText(AValue);
}

void TFrameZY::grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
    QObject*, const QVariant&, bool, QString&)
{
    // Page 8 takes no edits: its footer stays the plain sum.
}

void TFrameZY::grid_jrgDBTableView1DataControllerSummaryAfterSummary(QObject*)
{
}
