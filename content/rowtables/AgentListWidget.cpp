/*
 * Builds the toolbar and grid for one agent list and keeps the grid's current row equal to the
 * table's. Button presses and row changes by the user go through act, which hands the action to
 * the caller's run and then calls follow to refit the columns, the height and the current row.
 * Persistent editors put a button into every cell. The lambdas hold the list and its table by
 * reference, so the list must outlive the widget.
 */
#include "content/rowtables/AgentListWidget.h"

#include "content/rowtables/AgentList.h"
#include "content/rowtables/RowTablePage.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace content {

namespace {

const QString kName = QStringLiteral("GYSMC");

// A read-only text with the one button of its column; the dialogs behind
// the buttons are the only way to fill these cells.
class ButtonEdit : public QStyledItemDelegate {
public:
    using Press = std::function<void(int row, const QString& field)>;
    ButtonEdit(TRowTable& table, Press press, QObject* parent)
        : QStyledItemDelegate(parent), m_table(table), m_press(std::move(press))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Columns show visible fields only, so the column number has to be mapped to its field
        // first.
        const QString field = m_table.fields().at(m_table.fieldOfColumn(index.column())).name;
        auto* editor = new QWidget(parent);
        auto* layout = new QHBoxLayout(editor);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* text = new QLineEdit(editor);
        text->setReadOnly(true);
        auto* button = new QPushButton(field == kName ? QStringLiteral("选择代理商") : QStringLiteral("选择品牌"), editor);
        layout->addWidget(text, 1);
        layout->addWidget(button);
        // A persistent index follows its cell when rows above are inserted or removed, and turns
        // invalid when its row goes or the model is reset; the click is then ignored.
        const QPersistentModelIndex at(index);
        const Press press = m_press;
        QObject::connect(button, &QPushButton::clicked, editor, [press, at, field] {
            if (at.isValid())
                press(at.row(), field);
        });
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The brand text holds one line per brand: shown on one line here,
        // whole in the tooltip.
        const QString value = index.data().toString();
        auto* text = editor->findChild<QLineEdit*>();
        // A value of A:x and A:y, each ended by a line break, shows as A:x A:y; the trim removes
        // the space left by the last break.
        text->setText(QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed());
        text->setToolTip(value);
    }
    // Writes nothing, so the one-line form shown in the editor never gets back into the table.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    TRowTable& m_table;
    Press m_press;
};

} // namespace

QWidget* AgentListWidget(TAgentList& list, int sxh, QWidget* parent,
                         std::function<void(const std::function<void()>&)> run)
{
    TRowTable& t = list.table();
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("agentList%1").arg(sxh));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QWidget(holder);
    bar->setProperty("tag", sxh);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QTableView(holder);
    view->setObjectName(QStringLiteral("gd_DLS"));
    view->setProperty("tag", sxh);
    // While rows come and go the view moves its current row by itself; the
    // list's current row is the table's own then. Connected before the view's
    // selection model, so these run first.
    const auto reshaping = std::make_shared<bool>(false);
    const auto begin = [reshaping] { *reshaping = true; };
    const auto end = [reshaping] { *reshaping = false; };
    QObject::connect(&t, &QAbstractItemModel::rowsAboutToBeRemoved, view, begin);
    QObject::connect(&t, &QAbstractItemModel::rowsRemoved, view, end);
    QObject::connect(&t, &QAbstractItemModel::rowsAboutToBeInserted, view, begin);
    QObject::connect(&t, &QAbstractItemModel::rowsInserted, view, end);
    QObject::connect(&t, &QAbstractItemModel::modelAboutToBeReset, view, begin);
    QObject::connect(&t, &QAbstractItemModel::modelReset, view, end);
    view->setModel(&t);
    view->setSortingEnabled(false);
    view->horizontalHeader()->setSectionsMovable(false);
    auto* empty = new QLabel(QStringLiteral("请添加行"), holder);
    empty->setAlignment(Qt::AlignCenter);

    // Becomes null when the view is destroyed, so a lambda that runs later can tell and stop.
    const QPointer<QTableView> guard(view);
    // A column is at least as wide as set for it, and wide enough for its
    // longest text beside its button, so a name is read whole.
    const auto fitColumns = [guard, &t] {
        if (!guard)
            return;
        const QFontMetrics metrics(guard->font());
        for (int c = 0; c < t.columnCount(); ++c) {
            const bool name = t.fields().at(t.fieldOfColumn(c)).name == kName;
            const int button =
                QPushButton(name ? QStringLiteral("选择代理商") : QStringLiteral("选择品牌")).sizeHint().width();
            int width = name ? 200 : 160;
            for (int r = 0; r < t.RecordCount(); ++r) {
                const QString text = t.index(r, c).data().toString().replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
                // In the name column a text of 150 pixels and a button of 80 need 150 + 80 + 24 =
                // 254, which replaces 200; a text of 50 needs 154 and the column stays at 200.
                width = qMax(width, metrics.horizontalAdvance(text) + button + 24);
            }
            guard->setColumnWidth(c, width);
        }
    };
    // The list's current row may move inside an action (a post keeps the
    // rows in number order): the view follows it.
    const auto follow = [guard, empty, &t, fitColumns] {
        if (!guard)
            return;
        fitColumns();
        empty->setVisible(t.IsEmpty());
        guard->setFixedHeight(TRowTablePage::gridHeight(t.RecordCount()));
        // The currentRowChanged this causes finds the row equal to RecNo and does nothing, so no
        // further action starts.
        if (t.RecNo() >= 0 && guard->currentIndex().row() != t.RecNo())
            guard->setCurrentIndex(t.index(t.RecNo(), 0));
    };
    // follow runs after the action, since a post or delete can reload the rows and set another
    // current row.
    const auto act = [run, follow](std::function<void()> action) {
        run(action);
        follow();
    };
    view->setItemDelegate(new ButtonEdit(
        t,
        [&list, &t, guard, act](int row, const QString& field) {
            act([&list, &t, guard, row, field] {
                t.SetRecNo(row);   // the button's row becomes current, posting a pending one
                // The window is looked up at each press, since the view may have been placed in
                // another window after it was built.
                list.setDialogParent(guard ? guard->window() : nullptr);
                if (field == kName)
                    list.gd_DLSXXButtonClick();
                else
                    list.gd_GHSXXButtonClick();
            });
        },
        view));
    const auto openEditors = [guard, &t](int first, int last) {
        for (int r = first; guard && r <= last; ++r)
            for (int c = 0; c < t.columnCount(); ++c)
                guard->openPersistentEditor(t.index(r, c));
    };
    // The delegate must be set by now, as it creates these editors. An empty table gives last = -1
    // and opens none.
    openEditors(0, t.RecordCount() - 1);
    QObject::connect(&t, &QAbstractItemModel::rowsInserted, view,
                     [openEditors](const QModelIndex&, int first, int last) { openEditors(first, last); });
    // Connected after setModel, so the view has dealt with the reset, which drops its editors,
    // before new ones are opened for every row.
    QObject::connect(&t, &QAbstractItemModel::modelReset, view, [openEditors, &t] { openEditors(0, t.RecordCount() - 1); });
    fitColumns();
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [&t, act, reshaping](const QModelIndex& current) {
                         // Moving posts a pending row, which is a change of the page.
                         const int row = current.row();
                         // A change made while the model is reshaping, or one that only repeats
                         // RecNo, is no move by the user and must not post a pending row.
                         if (!*reshaping && current.isValid() && row != t.RecNo())
                             act([&t, row] { t.SetRecNo(row); });
                     });

    const auto button = [&](const QString& caption, std::function<void()> action) {
        auto* b = new QPushButton(caption, bar);
        // With sxh 3 the bar and the grid carry tag 3 and each button carries 300.
        b->setProperty("tag", sxh * 100);
        QObject::connect(b, &QPushButton::clicked, bar, [act, action = std::move(action)] { act(action); });
        barLayout->addWidget(b);
    };
    button(QStringLiteral("保存"), [&list] { list.BtnSaveDLSClick(); });
    button(QStringLiteral("删除行"), [&list] { list.BtnDelDLSRowClick(); });
    button(QStringLiteral("添加行"), [&list] { list.BtnAddDLSRowClick(); });
    barLayout->addStretch();
    layout->addWidget(bar);
    layout->addWidget(view);
    layout->addWidget(empty);
    // No action has run yet, so the height, the hint label and the current row get their first
    // values here.
    follow();
    return holder;
}

} // namespace content
