/*
 * Builds the tabbed frame of the unit project and ties its views to pages, the TZyxxPages object
 * that supplies the grids' models, the row commands, the Excel transfers and the footer sums. The
 * frame mostly keeps widgets and forwards calls. One page index runs through it: buildPage(p)
 * makes the sheet, views holds the grid view at p, and pages is called with the same p. When pages
 * reports a reload, the frame focuses the first row, and on the bill and measure pages that focus
 * brings the detail grids along.
 */
#include "cost/shell/frames/UnitZYXX.h"

#include "common/RmbConvert.h"
#include "cost/shell/frames/ReadOnlyLook.h"
#include "platform/Prompter.h"

#include <QAbstractButton>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace cost {

namespace {

// row must already belong to the layout of a widget: the button gets its parent through addWidget,
// and showing one without a parent would open it as a window of its own.
QPushButton* button(QHBoxLayout* row, const char* name, const char* caption, bool visible)
{
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    row->addWidget(b);
    b->setVisible(visible);
    return b;
}

} // namespace

namespace {

// Every cell but a check box is typed as text, so what the user typed
// reaches the page's rule as typed (a spin box would drop letters and cut
// decimals without a word); the box opens with the value as stored.
class TCellTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A cell that answers CheckStateRole with a valid value is a check box and keeps the
        // standard handling.
        if (index.data(Qt::CheckStateRole).isValid())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        return edit;
    }
    // Uses the same valueText as the comparison in setModelData. If the two differed, a cell
    // opened and closed without typing would count as changed and be posted.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(RmbConvert::valueText(index.data(Qt::EditRole)));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit)
            return QStyledItemDelegate::setModelData(editor, model, index);
        // An unchanged cell posts nothing (and so refuses nothing).
        if (edit->text() == RmbConvert::valueText(index.data(Qt::EditRole)))
            return;
        model->setData(index, edit->text(), Qt::EditRole);
    }
};

// The focused row of a view as a row of its page's grid.
int currentRow(const QTableView* view)
{
    // Without a focused row the result is -1, which the row commands receive as it is.
    if (!view->currentIndex().isValid())
        return -1;
    const int row = view->currentIndex().row();
    // The day-work view also has caption and sum lines, so its line numbers are not those of the
    // grid and go through sourceRow. In the other views the two are the same.
    if (auto* grouped = qobject_cast<const TDayWorkRows*>(view->model()))
        return grouped->sourceRow(row);
    return row;
}

// The way back from currentRow: turns a row of the grid into the line of the view to focus.
int viewRow(const QTableView* view, int sourceRow)
{
    if (auto* grouped = qobject_cast<const TDayWorkRows*>(view->model()))
        return grouped->lineOf(sourceRow);
    return sourceRow;
}

} // namespace

TFrameZY::TFrameZY(std::function<TDM&()> dataModule, const TWorkbenchGlobals* globals, QWidget* parent)
    : QWidget(parent), pages(std::move(dataModule)), m_globals(globals)
{
    setObjectName(QStringLiteral("FrameZyxx"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxPageZYXX = new QTabWidget(this);
    cxPageZYXX->setObjectName(QStringLiteral("cxPageZYXX"));
    layout->addWidget(cxPageZYXX);

    const QStringList captions = TZyxxPages::pageCaptions();
    // Listed in the order of the page indexes: entry p takes the sheet of buildPage(p) and stands
    // under captions[p]. A new page needs its pointer at the matching place, and the list has to
    // cover kPageCount.
    QWidget** sheets[] = {&ts_zy_xx,   &ts_zy_fbfx, &ts_zy_djcs,   &ts_zy_zjcs,  &ts_zy_qtxm, &ts_zy_zlje,
                          &ts_zy_clzg, &ts_zy_zyzg, &ts_zy_jrg,    &ts_zy_zcbfwf, &ts_zy_rcjhz, &ts_zy_jgcl};
    for (int p = 0; p < TZyxxPages::kPageCount; ++p) {
        *sheets[p] = buildPage(p);
        cxPageZYXX->addTab(*sheets[p], captions[p]);
    }
    // Done after the tabs are added, so the tab change that the first addTab emits does not reach
    // pages, and the handlers find their views and footers made.
    connectPages();
}

// One page: the name box (the information page), its grid (with the norms
// and contents below on the bill and measure pages), its footer and its
// buttons.
QWidget* TFrameZY::buildPage(int p)
{
    const QString name = TZyxxPages::pageSheetNames()[p];
    auto* sheet = new QWidget(cxPageZYXX);
    sheet->setObjectName(name);
    auto* box = new QVBoxLayout(sheet);
    if (p == TZyxxPages::pgXX) {
        auto* form = new QFormLayout;
        edt_xx_zymc = new QLineEdit(sheet);
        edt_xx_zymc->setObjectName(QStringLiteral("edt_xx_zymc"));
        form->addRow(QStringLiteral("1.单位工程名称："), edt_xx_zymc);
        box->addLayout(form);
    }
    QTableView* view = buildPageView(p, sheet);
    if (p == TZyxxPages::pgFBFX || p == TZyxxPages::pgDJCS)
        buildDetailViews(p, sheet, box, view);
    else
        box->addWidget(view);
    if (p == TZyxxPages::pgZYZG || p == TZyxxPages::pgJRG) {
        auto* footer = new QLabel(sheet);
        footer->setAlignment(Qt::AlignRight);
        box->addWidget(footer);
        (p == TZyxxPages::pgZYZG ? zyzgFooter : jrgFooter) = footer;
    }
    // Appended once for each page in index order, which is what lets the reload and lock handlers
    // find a page's view by its index.
    views << view;
    buildPageButtons(p, name, box, view);
    return sheet;
}

// The page's grid view; the measure page's estimate band last, the day-work
// page in its groups.
QTableView* TFrameZY::buildPageView(int p, QWidget* sheet)
{
    QTableView* view = makeView(sheet, pages.pageGrid(p));
    if (p == TZyxxPages::pgDJCS) {
        // The estimate's band stands last on the page.
        QHeaderView* header = view->horizontalHeader();
        // moveSection counts in visual positions, so the column's number in the model is
        // translated first. Only the display changes; code that addresses columns by model number
        // is not affected.
        header->moveSection(header->visualIndex(pages.grid_djcs->columnOf(QStringLiteral("ZGJ"))),
                            header->count() - 1);
    }
    if (p == TZyxxPages::pgJRG) {
        // Day work in its groups: a caption row above each, its sum below.
        dayWorkRows = new TDayWorkRows(
            pages.grid_jrg, [this](const QVariant& fylb) { return pages.jrgGroupCaption(fylb); }, {}, view);
        // Replaces the plain grid that makeView had set, so the hidden columns are applied again
        // for the new model.
        view->setModel(dayWorkRows);
        for (int c = 0; c < pages.grid_jrg->columns().size(); ++c)
            view->setColumnHidden(c, pages.grid_jrg->columns()[c].hidden);
        // Spans belong to the view and not to the model. After a reset the captions may stand on
        // other lines, so the old spans are dropped and each caption line is spread over the full
        // width again.
        connect(dayWorkRows, &QAbstractItemModel::modelReset, view, [this, view] {
            view->clearSpans();
            for (int l = 0; l < dayWorkRows->rowCount(); ++l)
                if (dayWorkRows->isCaption(l))
                    view->setSpan(l, 0, 1, dayWorkRows->columnCount());
        });
    }
    return view;
}

// The bill and measure pages: the page's grid over its norms and contents,
// which follow the focused row.
void TFrameZY::buildDetailViews(int p, QWidget* sheet, QVBoxLayout* box, QTableView* view)
{
    const bool bill = p == TZyxxPages::pgFBFX;
    auto* split = new QSplitter(Qt::Vertical, sheet);
    split->addWidget(view);
    // Both detail views have the numbered indicator column, which the page's main view goes
    // without.
    QTableView* norms = makeView(sheet, bill ? pages.grid_fbfxh : pages.grid_djcsh, true);
    QTableView* contents = makeView(sheet, bill ? pages.grid_fbfxm : pages.grid_djcsm, true);
    split->addWidget(norms);
    split->addWidget(contents);
    box->addWidget(split);
    (bill ? grid_fbfxhDBTableView1 : grid_djcshDBTableView1) = norms;
    (bill ? grid_fbfxmDBTableView1 : grid_djcsmDBTableView1) = contents;
    // The selection model comes with the model set on the view. A later setModel on this view
    // would bring a new one, and the details would no longer follow the focus. When the focus is
    // lost, row() is -1 and is passed on as such.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, bill](const QModelIndex& current) {
                if (bill)
                    pages.fbfxFocusedRecordChanged(current.row());
                else
                    pages.djcsFocusedRecordChanged(current.row());
            });
}

// The page's buttons: the Excel ones where the page has them, the row
// commands kept hidden.
void TFrameZY::buildPageButtons(int p, const QString& name, QVBoxLayout* box, QTableView* view)
{
    auto* row = new QHBoxLayout;
    box->addLayout(row);
    // The information page and the pages pgQTXM and pgJGCL get no row commands.
    const bool rowCommands = p != TZyxxPages::pgXX && p != TZyxxPages::pgQTXM && p != TZyxxPages::pgJGCL;
    if (rowCommands) {
        // A command takes the focused grid row and returns the grid row to focus next, or a
        // negative number to leave the focus alone. currentRow and viewRow translate at both ends,
        // so commands never deal with the lines of the day-work view.
        auto hidden = [&](const char* caption, auto command) {
            QPushButton* b = button(row, "", caption, false);
            // Drops the first three characters of the sheet's name and adds the caption: a sheet
            // ts_zy_jrg gives zy_jrg_增加.
            b->setObjectName(name.mid(3) + QLatin1Char('_') + b->text());
            // The click comes long after this method has returned, so the view and the command are
            // captured by value. The outer lambda may capture by reference because it is used only
            // within this method.
            connect(b, &QPushButton::clicked, this, [this, view, command] {
                const int focus = command(currentRow(view));
                if (focus >= 0)
                    view->setCurrentIndex(view->model()->index(viewRow(view, focus), 0));
            });
        };
        hidden("增加", [this, p](int r) { return pages.addRow(p, r); });
        hidden("插入", [this, p](int r) { return pages.insertRow(p, r); });
        hidden("删除", [this, p](int r) { return pages.deleteRow(p, r); });
        hidden("全部删除", [this, p](int) { return pages.deleteAllRows(p); });
    }
    row->addStretch();
    auto importButton = [&](const char* objectName) {
        QPushButton* b = button(row, objectName, "导入EXCEL", true);
        connect(b, &QPushButton::clicked, this, [this, p] { pages.importExcel(p); });
        return b;
    };
    auto exportButton = [&](const char* objectName) {
        QPushButton* b = button(row, objectName, "导出EXCEL", true);
        connect(b, &QPushButton::clicked, this, [this, p] { pages.exportExcel(p); });
        return b;
    };
    // Pages not named here get no Excel button, and the information page can only export.
    switch (p) {
    case TZyxxPages::pgXX: btn_xx_dcxls = exportButton("btn_xx_dcxls"); break;
    case TZyxxPages::pgFBFX:
        btn_fbfx_drXsl = importButton("btn_fbfx_drXsl");
        btn_fbfx_dcXSL = exportButton("btn_fbfx_dcXSL");
        break;
    case TZyxxPages::pgDJCS:
        btn_djcs_dr = importButton("btn_djcs_dr");
        btn_djcs_dc = exportButton("btn_djcs_dc");
        break;
    case TZyxxPages::pgRCJ:
        btn_rcj_dr = importButton("btn_rcj_dr");
        btn_rcj_dc = exportButton("btn_rcj_dc");
        break;
    default: break;
    }
}

// The tabs, the reloads, the footers and the posts' failures.
void TFrameZY::connectPages()
{
    connect(cxPageZYXX, &QTabWidget::currentChanged, this, [this](int page) {
        // Called before the name box is filled, so the box takes zymc as it stands after the page
        // change.
        pages.cxPageZYXXChange(page);
        if (page == TZyxxPages::pgXX)
            edt_xx_zymc->setText(pages.zymc);
    });
    // A reloaded page focuses its first row, which also fills the details.
    connect(&pages, &TZyxxPages::pageReloaded, this, [this](int page) {
        // value() gives null for an index without a view, so the handler then skips the focus. An
        // empty page has no row to focus either, but the footers are brought up to date in each
        // case.
        QTableView* view = views.value(page);
        if (view && view->model()->rowCount() > 0)
            view->setCurrentIndex(view->model()->index(0, 0));
        updateFooters();
    });
    // Lets pages stop and resume the repainting of a view by its index, without knowing the
    // widgets.
    pages.lockView = [this](int page, bool locked) {
        if (QTableView* view = views.value(page))
            view->setUpdatesEnabled(!locked);
    };
    // An edited cell changes a sum without a reload, so the footers also follow the changes of
    // these two grids.
    for (TPageModel* m : {pages.grid_zyzg, pages.grid_jrg})
        connect(m, &QAbstractItemModel::dataChanged, this, &TFrameZY::updateFooters);
    // Said once the cell's editor has closed, so the box takes no commit of
    // the editor it interrupts.
    for (int p = 0; p < TZyxxPages::kPageCount; ++p)
        connect(pages.pageGrid(p), &TPageModel::postFailed, this, [this](const QString& message) {
            QTimer::singleShot(0, this, [message] {
                platform::Prompter::instance().message(message, QStringLiteral("提示"));
            });
        });
}

QTableView* TFrameZY::makeView(QWidget* page, TPageModel* model, bool indicator)
{
    auto* view = new QTableView(page);
    // The view is named after its model: qry_zy_jrg gives grid_jrgDBTableView1.
    view->setObjectName(model->objectName().replace(QLatin1String("qry_zy_"), QLatin1String("grid_"))
                        + QStringLiteral("DBTableView1"));
    view->setModel(model);
    // A view does not take ownership of its delegate, so the view is given as the parent that
    // deletes it.
    view->setItemDelegate(new TCellTextDelegate(view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < model->columns().size(); ++c)
        view->setColumnHidden(c, model->columns()[c].hidden);
    view->verticalHeader()->setVisible(indicator);
    if (indicator) {
        // The indicator column: the row's number, bold when selected, and
        // "NO" over it.
        view->verticalHeader()->setFixedWidth(42);
        view->verticalHeader()->setHighlightSections(true);
        // QTableView makes its corner button itself and offers no accessor, so it is looked up by
        // type. If none is found, only the NO is missing.
        if (auto* corner = view->findChild<QAbstractButton*>()) {
            auto* no = new QLabel(QStringLiteral("NO"), corner);
            no->setAlignment(Qt::AlignCenter);
            auto* box = new QVBoxLayout(corner);
            box->setContentsMargins(1, 1, 1, 1);
            box->addWidget(no);
        }
    }
    return view;
}

// Writes both sums whichever grid has changed. It needs both labels, which buildPage makes for
// pgZYZG and pgJRG.
void TFrameZY::updateFooters()
{
    zyzgFooter->setText(QStringLiteral("合计：") + formatCostNumber(pages.zyzgFooterSum(), NumberMask::D6));
    jrgFooter->setText(QStringLiteral("合计：") + formatCostNumber(pages.jrgFooterSum(), NumberMask::D6));
}

void TFrameZY::SetZYXX(const QString& AXmid, const QString& AZyid)
{
    // namesEditable is read at each call, so a change to it shows on the name box with the next
    // SetZYXX.
    setReadOnlyLook(edt_xx_zymc, !namesEditable);
    pages.SetZYXX(AXmid, AZyid);
}

void TFrameZY::showDWGCXX(const QString& AXmid, const QString& AZyid)
{
    pages.showDWGCXX(AXmid, AZyid);
    edt_xx_zymc->setText(pages.zymc);
    edt_xx_zymc->setCursorPosition(0);   // a long name opens at its start
}

void TFrameZY::InsertDWGCXXHZMRX(const QString& AXmid, const QString& AZyid)
{
    // m_globals may be null here; an empty template code is then passed on.
    pages.InsertDWGCXXHZMRX(AXmid, AZyid, m_globals ? m_globals->gTemplateCode : QString());
}

// Any ABZ other than 1 changes nothing.
void TFrameZY::gnShowButton(int ABZ, bool AVisible)
{
    if (ABZ != 1)
        return;
    for (QPushButton* b : importButtons())
        b->setVisible(AVisible);
}

void TFrameZY::grid_jrgDBTableView1DataControllerSummaryAfterSummary(QObject*)
{
    // The footer's 备注 item stays empty.
}

void TFrameZY::grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
    QObject*, const QVariant&, bool, QString& AText)
{
    // Whatever text came in is dropped, so this group summary shows blank.
    AText.clear();
}

void TFrameZY::grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
    QObject*, const QVariant&, bool, QString& AText)
{
    // AText is passed on by reference, so pages can rewrite the footer text in place; the other
    // arguments are not used.
    pages.zyzgFooterGetText(AText);
}

} // namespace cost
