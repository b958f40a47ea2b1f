/*
 * Builds the widget of a row table: a toolbar, the grid and a record navigator, stacked in one
 * holder. The table is the source model, Captions passes it on with readable headers, and the view
 * and the navigator work on Captions. Since nothing sorts or filters in between, a view row is
 * also the table's record number, and the current-row connection relies on this to keep both on
 * the same record. Cell edits reach the caller through dataChanged, while adding and deleting a
 * row call changed directly. The page must outlive the grid unless it is handed over as a shared
 * pointer.
 */
#include "content/rowtables/RowTableWidget.h"

#include "content/rowtables/RowTableDelegates.h"
#include "content/rowtables/RowTablePage.h"
#include "platform/Prompter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace content {

namespace {

// The grid's captions: a rate field's names its sub-section under the
// column's label.
class Captions : public QIdentityProxyModel {
public:
    Captions(TRowTablePage& page, QObject* parent) : QIdentityProxyModel(parent), m_page(page) {}
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The caption is copied before the replacement, so the page keeps its own "\n\r" text. A
        // section without a page column falls through to the source model's header.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            if (const TRowColumn* c = viewColumn(m_page, section))
                return QString(c->caption).replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    // The page, held by its grid where the caller hands it over; the model
    // goes with the view, after the view's last paint.
    std::shared_ptr<TRowTablePage> keep;

private:
    TRowTablePage& m_page;
};

// Keeps the columns fitted to the grid's width and the empty text centred.
class GridFitter : public QObject {
public:
    GridFitter(TRowTablePage& page, QTableView* view, QLabel* empty)
        : QObject(view), m_page(page), m_view(view), m_empty(empty)
    {
        // The viewport is watched rather than the view, because the columns are fitted to its
        // width.
        view->viewport()->installEventFilter(this);
    }
    void fit()
    {
        const std::vector<int> widths = columnWidths(m_page, m_view->viewport()->width());
        for (int c = 0; c < static_cast<int>(widths.size()); ++c)
            m_view->setColumnWidth(c, widths[c]);
        // The label is in no layout, so it is stretched over the viewport by hand.
        m_empty->setGeometry(m_view->viewport()->rect());
        m_empty->setVisible(m_page.table().RecordCount() == 0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        // The event is passed on after the fitting, so the viewport still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    TRowTablePage& m_page;
    QTableView* m_view;
    QLabel* m_empty;
};

// The record navigator under the grid: first, previous page, previous,
// next, next page, last, and the current record of all.
QWidget* navigator(QTableView* view, QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("navigator"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    // The model is taken once here and the selection model further down, so this function must be
    // called after the view got its model: setModel gives a view a new selection model.
    QAbstractItemModel* model = view->model();
    const auto pageRows = [view] {
        const int height = view->verticalHeader()->defaultSectionSize();
        // The whole rows that fit, but at least 1, so that the page buttons still move in a very
        // low grid. 300 px at 30 px a row gives 10.
        return std::max(1, height > 0 ? view->viewport()->height() / height : 1);
    };
    const auto go = [view, model](int row) {
        if (model->rowCount() == 0)
            return;
        const int column = std::max(0, view->currentIndex().column());
        // Clamping lets the buttons ask for rows outside the table: from row 3, a page of 10 back
        // asks for -7 and lands on 0. The current column is kept.
        view->setCurrentIndex(model->index(std::clamp(row, 0, model->rowCount() - 1), column));
    };
    const std::pair<const char*, QStyle::StandardPixmap> moves[] = {
        {"first", QStyle::SP_MediaSkipBackward}, {"priorPage", QStyle::SP_MediaSeekBackward},
        {"prior", QStyle::SP_ArrowLeft},         {"next", QStyle::SP_ArrowRight},
        {"nextPage", QStyle::SP_MediaSeekForward}, {"last", QStyle::SP_MediaSkipForward}};
    for (const auto& [name, icon] : moves) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(bar->style()->standardIcon(icon));
        b->setAutoRaise(true);
        const QString move = QString::fromLatin1(name);
        // The helpers are captured by copy, since navigator has long returned when a button is
        // clicked.
        QObject::connect(b, &QToolButton::clicked, bar, [view, model, go, pageRows, move] {
            // Without a current cell the moves count from row 0.
            const int at = view->currentIndex().isValid() ? view->currentIndex().row() : 0;
            if (move == QLatin1String("first"))
                go(0);
            else if (move == QLatin1String("priorPage"))
                go(at - pageRows());
            else if (move == QLatin1String("prior"))
                go(at - 1);
            else if (move == QLatin1String("next"))
                go(at + 1);
            else if (move == QLatin1String("nextPage"))
                go(at + pageRows());
            else
                go(model->rowCount() - 1);
        });
        layout->addWidget(b);
    }
    auto* number = new QLabel(bar);
    number->setObjectName(QStringLiteral("recordNumber"));
    const auto show = [view, model, number] {
        // Counted from 1, so row 2 of 12 reads "3 / 12"; 0 stands for no current row.
        const int at = view->currentIndex().isValid() ? view->currentIndex().row() + 1 : 0;
        number->setText(QStringLiteral("%1 / %2").arg(at).arg(model->rowCount()));
    };
    show();
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, number, show);
    // The total changes with added and removed rows even when the current cell stays, so these
    // signals refresh the text too.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(model, signal, number, show);
    layout->addWidget(number);
    layout->addStretch();
    return bar;
}

} // namespace

namespace {

QWidget* buildGrid(TRowTablePage& page, std::shared_ptr<TRowTablePage> keep, QWidget* parent,
                   std::function<void()> changed, DialogExec exec);

} // namespace

QWidget* RowTableWidget(TRowTablePage& page, QWidget* parent, std::function<void()> changed, DialogExec exec)
{
    return buildGrid(page, nullptr, parent, std::move(changed), std::move(exec));
}

QWidget* RowTableWidget(std::shared_ptr<TRowTablePage> page, QWidget* parent, std::function<void()> changed,
                        DialogExec exec)
{
    // The reference is taken before the pointer is moved from; the page itself stays where it is.
    TRowTablePage& held = *page;
    return buildGrid(held, std::move(page), parent, std::move(changed), std::move(exec));
}

namespace {

QWidget* buildGrid(TRowTablePage& page, std::shared_ptr<TRowTablePage> keep, QWidget* parent,
                   std::function<void()> changed, DialogExec exec)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    TRowTable& t = page.table();

    auto* bar = new QWidget(holder);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QTableView(holder);
    view->setObjectName(QStringLiteral("rowTable%1").arg(page.sxh));
    auto* captions = new Captions(page, view);
    captions->keep = std::move(keep);
    captions->setSourceModel(&t);
    view->setModel(captions);
    view->setSortingEnabled(false);
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    const auto chooseModel = [&page, view, exec](int row, const TRowColumn& column) {
        // Without the lot's catalogue there is no model to offer.
        if (!page.mainDM || page.productItems.isEmpty())
            return;
        // chooseProduct is given the table but no row, so the record is first moved to the row of
        // the button. Cutting "M_" off the field leaves the column's ID.
        page.table().SetRecNo(row);
        chooseProduct(*page.mainDM, page.table(), column.field.mid(2), page.productItems, page.workDir, exec,
                      view->window());
    };
    view->setItemDelegate(new TRowTableDelegate(page, chooseModel, view));
    // Sized once, for the rows the build filled it with.
    view->setFixedHeight(TRowTablePage::gridHeight(t.RecordCount()));
    auto* empty = new QLabel(QStringLiteral("请添加行"), view->viewport());
    empty->setObjectName(QStringLiteral("emptyText"));
    empty->setAlignment(Qt::AlignCenter);
    // The label covers the whole viewport while the table is empty; mouse events still have to
    // reach the grid beneath it.
    empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fitter = new GridFitter(page, view, empty);
    // The first fit is asked for here and comes after setModel, because column widths can be set
    // just on a view that has its columns.
    fitter->fit();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(&t, signal, view, [fitter] { fitter->fit(); });
    // Done before the connection below, so that taking over the table's record does not run its
    // handler.
    if (t.RecNo() >= 0)
        view->setCurrentIndex(captions->index(t.RecNo(), 0));
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [&t](const QModelIndex& current) {
                         // An invalid index, as when no row is left, is not passed on, and neither
                         // is a move to the record the table is already on.
                         if (current.isValid() && current.row() != t.RecNo())
                             t.SetRecNo(current.row());
                     });
    // changed is called without a test, here and in the buttons, so the caller must pass one that
    // can be called.
    QObject::connect(&t, &QAbstractItemModel::dataChanged, view, [changed] { changed(); });

    // The captures by reference are used while buildGrid runs; what a click needs is moved into
    // the connection with the action.
    const auto button = [&](const QString& caption, std::function<void()> action) {
        auto* b = new QPushButton(caption, bar);
        QObject::connect(b, &QPushButton::clicked, bar, [action = std::move(action)] { action(); });
        barLayout->addWidget(b);
    };
    button(QStringLiteral("保存"), [&t] {
        // Without an open edit nothing is posted, so the table's post handlers do not run for an
        // unchanged row.
        if (t.Editing())
            t.Post();
    });
    if (page.rowButtons) {
        button(QStringLiteral("删除行"), [&page, changed] {
            QString refusal;
            // An empty table gives false and leaves the refusal empty, so nothing happens; a
            // preset row fills it and the bidder gets the message.
            if (page.deleteCurrent(&refusal)) {
                changed();
            } else if (!refusal.isEmpty()) {
                platform::Prompter::instance().message(refusal, QStringLiteral("提示"),
                                                       platform::Prompter::Icon::Information);
            }
        });
        button(QStringLiteral("添加行"), [&t, view, changed] {
            t.Append();
            // Making the new row current brings the navigator's number and the table's record
            // along. changed follows by hand, because dataChanged tells of cells and not of added
            // rows.
            view->setCurrentIndex(view->model()->index(t.RecordCount() - 1, 0));
            changed();
        });
    }
    barLayout->addStretch();
    layout->addWidget(bar);
    layout->addWidget(view);
    layout->addWidget(navigator(view, holder));
    return holder;
}

} // namespace

} // namespace content
