/*
 * Shows the mapping rows as a tree and lets the user choose a catalogue entry for a node from a
 * drop-down. Each show rereads both queries: showTree fills FPickList, which entryName and
 * popupEntries then use, and builds the nodes. A pick goes from the combo box through the
 * delegate's setModelData to treeMLDYEdited, which writes it to the database at once, not when OK
 * is pressed. OK only has the stored mapping confirmed and stays open until it is accepted; the
 * cancel button calls cancelMapping before it closes the dialog.
 */
#include "common/forms/UnitMLDY.h"

#include "common/sqlite/ProjectDataModule.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace catalogue = sqlite::catalogue;

namespace {

// The NID sits on the name column of a tree node. The code sits on its choice column, and also on
// the first column of the drop-down's rows, where the combo box finds it by itemData.
constexpr int kNidRole = Qt::UserRole;
constexpr int kCodeRole = Qt::UserRole + 1;

// The drop-down of the choice column: the entries the node may take, in
// three columns, the choice posted as soon as it is made.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    explicit ChoiceDelegate(Tfrm_MLDY* dialog) : QStyledItemDelegate(dialog), m_dialog(dialog) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // showTree makes whole items editable, as item flags cannot differ by column. Returning no
        // editor here is what keeps the name column read-only.
        if (index.column() != Tfrm_MLDY::kChoiceColumn)
            return nullptr;
        const QString nid = index.siblingAtColumn(Tfrm_MLDY::kNameColumn).data(kNidRole).toString();
        const QList<catalogue::PickEntry> entries = m_dialog->popupEntries(nid);
        // No editor opens when nothing is on offer. The list is also empty after a read failure,
        // which popupEntries has already reported.
        if (entries.isEmpty())
            return nullptr;
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("cbxDYBZ"));
        auto* model = new QStandardItemModel(0, 3, combo);
        model->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("专业ID"), QStringLiteral("类别")});
        for (const catalogue::PickEntry& e : entries) {
            auto* name = new QStandardItem(e.name);
            name->setData(e.code, kCodeRole);
            model->appendRow({name, new QStandardItem(QString::number(e.key)), new QStandardItem(QString::number(e.level))});
        }
        auto* view = new QTreeView(combo);
        view->setRootIsDecorated(false);
        view->setAllColumnsShowFocus(true);
        combo->setModel(model);
        // The view gets its model only through this call, so the column widths have to be set
        // after it.
        combo->setView(view);
        combo->setModelColumn(0);
        const QList<int>& shares = m_dialog->edition().pickWidths;
        // The list is at least 360 pixels wide, or as wide as the choice column if that is wider.
        const int width = qMax(360, m_dialog->treeMLDY->columnWidth(Tfrm_MLDY::kChoiceColumn));
        view->setMinimumWidth(width);
        // Three shares split the width in proportion: 60, 25 and 25 add up to 110, so 360 pixels
        // become 196, 81 and 81 by integer division. qMax keeps the divisor above zero if the
        // shares are all 0. Any other number of shares fits the columns to their contents.
        if (shares.size() == 3) {
            int sum = 0;
            for (int s : shares)
                sum += s;
            for (int c = 0; c < 3; ++c)
                view->setColumnWidth(c, width * shares.at(c) / qMax(1, sum));
        } else {
            for (int c = 0; c < 3; ++c)
                view->resizeColumnToContents(c);
        }
        // A pick is final: commitData makes the view call setModelData, and only then may
        // closeEditor end the editor it reads from. The cast is needed because createEditor is
        // const while the signals are not.
        QObject::connect(combo, &QComboBox::activated, combo, [this, combo] {
            auto* self = const_cast<ChoiceDelegate*>(this);
            Q_EMIT self->commitData(combo);
            Q_EMIT self->closeEditor(combo);
        });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        const QString code = index.data(kCodeRole).toString();
        // Preselects the entry with the node's stored code. If no entry on offer carries it, the
        // combo box stays on the entry it already has.
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i, kCodeRole).toString() == code)
                combo->setCurrentIndex(i);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        // With no current entry there is no code to store, so the node keeps its choice.
        if (combo->currentIndex() < 0)
            return;
        const QString code = combo->itemData(combo->currentIndex(), kCodeRole).toString();
        const QString nid = index.siblingAtColumn(Tfrm_MLDY::kNameColumn).data(kNidRole).toString();
        m_dialog->treeMLDYEdited(nid, code);
        model->setData(index, code, kCodeRole);
        model->setData(index, m_dialog->entryName(code), Qt::DisplayRole);
    }

private:
    Tfrm_MLDY* m_dialog;
};

} // namespace

TMldyEdition TMldyEdition::workbench()
{
    TMldyEdition e;
    e.clientWidth = 675;
    e.pickWidths = {60, 25, 25};
    e.secondColumnMovable = false;
    e.secondCaption = QStringLiteral("招标清单文件目录");
    return e;
}

TMldyEdition TMldyEdition::bidComposer()
{
    // The defaults of TMldyEdition, unchanged.
    return {};
}

// Takes a function instead of a reference to the data module and calls it anew at each use, so the
// dialog never holds on to the module itself.
Tfrm_MLDY::Tfrm_MLDY(std::function<sqlite::ProjectDataModule&()> dataModule, const TMldyEdition& edition,
                     QWidget* parent)
    : QDialog(parent), FDataModule(std::move(dataModule)), FEdition(edition)
{
    setObjectName(QStringLiteral("frm_MLDY"));
    setWindowTitle(QStringLiteral("单项工程和单位工程对应表"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    treeMLDY = new QTreeWidget(this);
    treeMLDY->setObjectName(QStringLiteral("treeMLDY"));
    treeMLDY->setColumnCount(3);
    treeMLDY->setHeaderLabels({FEdition.firstCaption, FEdition.secondCaption, QStringLiteral("DYID")});
    // The third column exists only as a hidden one; showTree puts the node's key in a data role of
    // the name column instead.
    treeMLDY->setColumnHidden(kKeyColumn, true);
    treeMLDY->header()->setSectionsMovable(FEdition.secondColumnMovable);
    treeMLDY->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked
                              | QAbstractItemView::EditKeyPressed);
    // The tree does not own its delegate; the dialog does, as its parent.
    treeMLDY->setItemDelegate(new ChoiceDelegate(this));
    layout->addWidget(treeMLDY);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);
    connect(btn_ok, &QPushButton::clicked, this, &Tfrm_MLDY::btn_okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &Tfrm_MLDY::btn_cancelClick);
    resize(FEdition.clientWidth, 420);
    // Just under half the width: 675 / 2 is 337 in integers, less 20 gives 317.
    treeMLDY->setColumnWidth(kNameColumn, FEdition.clientWidth / 2 - 20);
}

void Tfrm_MLDY::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tfrm_MLDY::FormShow()
{
    showTree();
}

QString Tfrm_MLDY::entryName(const QString& code) const
{
    // An empty code means no choice and shows as an empty cell. A code that the pick list lacks is
    // returned as it is, so a stored choice stays visible even without a name.
    if (code.isEmpty())
        return {};
    for (const catalogue::PickEntry& e : FPickList)
        if (e.code == code)
            return e.name;
    return code;
}

void Tfrm_MLDY::showTree()
{
    // Repainting stops while the tree is rebuilt. The closing call stands after the catch block,
    // so it is reached after a failure too.
    treeMLDY->setUpdatesEnabled(false);
    treeMLDY->clear();
    FPickList.clear();
    try {
        sqlite::ProjectDataModule& dm = FDataModule();
        // Closing before opening makes both queries run again and deliver current rows. They are
        // closed once their rows are in the lists, before any node is built.
        dm.qry_mldy_t.close();
        dm.qry_mldy_t.open();
        dm.qry_mldy_2.close();
        dm.qry_mldy_2.open();
        // The pick list has to be complete before the nodes are made, as entryName looks up the
        // names of their choices in it.
        for (int r = 0; r < dm.qry_mldy_2.recordCount(); ++r)
            FPickList << catalogue::pickEntryOf(dm.qry_mldy_2.rowAt(r));
        // Key NID, parent PID; a row whose parent is none of the rows is a root.
        QList<catalogue::MappingRow> rows;
        for (int r = 0; r < dm.qry_mldy_t.recordCount(); ++r)
            rows << catalogue::mappingRowOf(dm.qry_mldy_t.rowAt(r));
        dm.qry_mldy_t.close();
        dm.qry_mldy_2.close();
        // Two passes: first an item for each row, then the links. A child may thus come before its
        // parent, as with NID 3 under PID 1 read ahead of NID 1.
        QHash<QString, QTreeWidgetItem*> byNid;
        for (const catalogue::MappingRow& row : rows) {
            auto* item = new QTreeWidgetItem;
            item->setText(kNameColumn, row.name);
            item->setData(kNameColumn, kNidRole, row.nid);
            item->setText(kChoiceColumn, entryName(row.choice));
            item->setData(kChoiceColumn, kCodeRole, row.choice);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            byNid.insert(row.nid, item);
        }
        for (const catalogue::MappingRow& row : rows) {
            QTreeWidgetItem* item = byNid.value(row.nid);
            QTreeWidgetItem* parent = row.pid.isEmpty() ? nullptr : byNid.value(row.pid);
            // A row that names itself as parent becomes a root as well, since an item cannot be
            // its own child.
            if (parent && parent != item)
                parent->addChild(item);
            else
                treeMLDY->addTopLevelItem(item);
        }
        treeMLDY->expandAll();
    } catch (const std::exception&) {
        // Nodes enter the tree only after all reading is done, so a read that fails leaves it
        // empty, not half filled.
        platform::Prompter::instance().message(QStringLiteral("读取数据异常！"), QStringLiteral("提示"));
    }
    treeMLDY->setUpdatesEnabled(true);
}

QTreeWidgetItem* Tfrm_MLDY::nodeOf(const QString& nid) const
{
    // Walks the tree with a stack of its own instead of recursion. The visiting order does not
    // matter, as the search is for a single key; nullptr means no node has it.
    QList<QTreeWidgetItem*> stack;
    for (int i = 0; i < treeMLDY->topLevelItemCount(); ++i)
        stack << treeMLDY->topLevelItem(i);
    while (!stack.isEmpty()) {
        QTreeWidgetItem* n = stack.takeLast();
        if (n->data(kNameColumn, kNidRole).toString() == nid)
            return n;
        for (int i = 0; i < n->childCount(); ++i)
            stack << n->child(i);
    }
    return nullptr;
}

QList<catalogue::PickEntry> Tfrm_MLDY::popupEntries(const QString& nid)
{
    try {
        sqlite::Connection& db = FDataModule().conSDB;
        // Reads the mapping rows from the database again instead of using the tree, so offeredFor
        // is given the row as stored now, with earlier picks in it. An NID that is no longer there
        // gives an empty list.
        for (const catalogue::MappingRow& row : catalogue::mappingRows(db))
            if (row.nid == nid)
                return catalogue::offeredFor(db, FPickList, row);
    } catch (const std::exception&) {
        platform::Prompter::instance().message(QStringLiteral("选择对应目录出现异常！"), QStringLiteral("提示"));
    }
    return {};
}

void Tfrm_MLDY::treeMLDYEdited(const QString& nid, const QString& code)
{
    try {
        // The database comes first: if storing fails, the user gets the message and this method
        // leaves the node's code and text as they were.
        catalogue::choose(FDataModule().conSDB, nid, code);
    } catch (const std::exception&) {
        platform::Prompter::instance().message(QStringLiteral("选择对应目录出现异常！"), QStringLiteral("提示"));
        return;
    }
    if (QTreeWidgetItem* node = nodeOf(nid)) {
        node->setData(kChoiceColumn, kCodeRole, code);
        node->setText(kChoiceColumn, entryName(code));
    }
}

void Tfrm_MLDY::btn_okClick()
{
    // Starts as not accepted, so only an explicit Accepted from confirm can close the dialog.
    catalogue::Confirmation c = catalogue::Confirmation::Incomplete;
    try {
        c = catalogue::confirm(FDataModule().conSDB);
    } catch (const std::exception&) {
        platform::Prompter::instance().message(QStringLiteral("读取数据异常！"), QStringLiteral("提示"));
        return;
    }
    // Any other outcome is explained by its own text and the dialog stays open, with the picks
    // made so far still stored, so the user can go on from there.
    if (c != catalogue::Confirmation::Accepted) {
        platform::Prompter::instance().message(catalogue::confirmationText(c), QStringLiteral("提示"));
        return;
    }
    accept();
}

void Tfrm_MLDY::btn_cancelClick()
{
    try {
        catalogue::cancelMapping(FDataModule().conSDB);
    } catch (const std::exception&) {
        platform::Prompter::instance().message(QStringLiteral("读取数据异常！"), QStringLiteral("提示"));
    }
    // Reached after a failure too: the user is told of it, but can still leave the dialog.
    reject();
}
