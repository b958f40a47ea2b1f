/*
 * Puts a bar of four buttons above the content form's trees and marks each tree node by how far it
 * is filled in. Painting goes through a delegate, which asks for a node's mark and turns it into
 * icon, font and colour just before the item is drawn. The buttons trigger actions that walk the
 * leaves of whichever tree is visible, saving changed content before the selection moves. The
 * check action refills one result table, which goes to the host window or, failing that, to a
 * window of the form's own. InstallBidCheckActions wires all of this to a form.
 */
#include "content/BidCheckActions.h"

#include "content/DirectoryTrees.h"
#include "content/PricedBillChecks.h"
#include "content/formTbnr.h"
#include "platform/Prompter.h"
#include "bid/forms/CheckResults.h"

#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

namespace content {

// A parent node gets a default mark without any directory lookup. A leaf with no directory is
// flagged untouched, which makes the delegate leave its normal look alone.
checks::TreeMark nodeMark(const QTreeWidgetItem* node, const QString& workDir)
{
    checks::TreeMark mark;
    if (node->childCount() > 0)
        return mark;
    xmlbind::IXMLNode package, directory;
    if (!GetNodePackageAndDirectory(node, package, directory) || !directory) {
        mark.untouched = true;
        return mark;
    }
    return checks::directoryMark(directory, package, workDir);
}

// The icons are local statics because a QPixmap needs the GUI application to exist, so they are
// built on the first call. An index other than the two known ones yields a null icon, which the
// delegate takes as "show no icon".
const QIcon& imgTbnr2(int index)
{
    // Drawn once: a grey ring for "not filled", a green disc with a tick for "filled".
    static const QIcon unfilled = [] {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(150, 150, 150), 2));
        g.drawEllipse(QRectF(2, 2, 12, 12));
        return QIcon(p);
    }();
    static const QIcon filled = [] {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(46, 160, 67));
        g.drawEllipse(QRectF(1, 1, 14, 14));
        g.setPen(QPen(Qt::white, 2));
        g.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
        return QIcon(p);
    }();
    static const QIcon none;
    return index == checks::kFilledImage ? filled : index == checks::kUnfilledImage ? unfilled : none;
}

TTreeMarkDelegate::TTreeMarkDelegate(QTreeWidget* tree, std::function<QString()> workDir)
    : QStyledItemDelegate(tree), m_tree(tree), m_workDir(std::move(workDir))
{
}

// Gives the look of an item outside a paint pass. The selected state is set by hand, and before
// initStyleOption, because the colouring there reads it.
QStyleOptionViewItem TTreeMarkDelegate::styleFor(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    option.initFrom(m_tree);
    if (m_tree->selectionModel() && m_tree->selectionModel()->isSelected(index))
        option.state |= QStyle::State_Selected;
    initStyleOption(&option, index);
    return option;
}

// The base class must fill the option first; run afterwards, it would overwrite the icon and font
// set by the mark.
void TTreeMarkDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (const QTreeWidgetItem* node = m_tree->itemFromIndex(index))
        tv1CustomDrawItem(node, option);
}

void TTreeMarkDelegate::tv1CustomDrawItem(const QTreeWidgetItem* Node, QStyleOptionViewItem* option) const
{
    if (option->state & QStyle::State_Selected) {
        // Both roles are set because a style may draw a selected item's text with either one.
        option->palette.setColor(QPalette::Text, Qt::red);
        option->palette.setColor(QPalette::HighlightedText, Qt::red);
    }
    // Worked out anew each time the item is styled, so the mark follows the current data and
    // working directory, but slow work in nodeMark slows painting.
    const checks::TreeMark mark = nodeMark(Node, m_workDir());
    if (mark.untouched)
        return;
    option->icon = imgTbnr2(mark.imageIndex);
    // Without the flag the style reserves no icon space, so a null icon leaves no gap before the
    // text.
    if (option->icon.isNull())
        option->features &= ~QStyleOptionViewItem::HasDecoration;
    else
        option->features |= QStyleOptionViewItem::HasDecoration;
    if (mark.boldItalic) {
        option->font.setBold(true);
        option->font.setItalic(true);
    }
}

TBidCheckActions::TBidCheckActions(TfrmContent& form)
    : QObject(&form), bills(std::make_unique<TPricedBillChecks>()), m_form(form)
{
    // A replaceable hook for running result windows; this default does nothing for a widget that
    // is not a QDialog.
    showModal = [](QWidget* window) {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->exec();
    };
    auto make = [this](QAction*& action, const char* name, const QString& caption, void (TBidCheckActions::*run)()) {
        action = new QAction(caption, &m_form);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, run);
    };
    make(actSy, "actSy", QStringLiteral("返回首页"), &TBidCheckActions::actSyExecute);
    make(actJy, "actJy", QStringLiteral("检验数据"), &TBidCheckActions::actJyExecute);
    make(actSyb, "actSyb", QStringLiteral("上一步"), &TBidCheckActions::actSybExecute);
    make(actXyb, "actXyb", QStringLiteral("下一步"), &TBidCheckActions::actXybExecute);

    toolBar = new QWidget(&m_form);
    toolBar->setObjectName(QStringLiteral("tbnr_top"));
    // One row of buttons: the tree and the pages below take the height.
    toolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addStretch(1);
    auto button = [&](QPushButton*& b, const char* name, QAction* action) {
        b = new QPushButton(action->text(), toolBar);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        // The caption follows the action's (下一步 / 生成标书).
        connect(action, &QAction::changed, b, [b, action] { b->setText(action->text()); });
        bar->addWidget(b);
    };
    button(btnSy, "btnSy", actSy);
    button(btnJy, "btnJy", actJy);
    button(btnSyb, "btnSyb", actSyb);
    button(btnXyb, "btnXyb", actXyb);

    for (QTreeWidget* tree : {m_form.tv1(), m_form.tv2()})
        connect(tree, &QTreeWidget::currentItemChanged, this, [this] { actXybUpdate(); });
}

TBidCheckActions::~TBidCheckActions() = default;

// isVisible is also false while a parent is hidden, so this returns null until the form is shown.
// The first tree wins if both are visible.
QTreeWidget* TBidCheckActions::visibleTree() const
{
    if (m_form.tv1()->isVisible())
        return m_form.tv1();
    return m_form.tv2()->isVisible() ? m_form.tv2() : nullptr;
}

// Returns true when something is missing, not when the data is complete. The host receives the
// table in both cases, so an empty result replaces an earlier list.
bool TBidCheckActions::checkBidData()
{
    const bool found = checks::checkBidData(m_form.project(), m_form.workDir(), *bills, jyMemTable);
    if (TContentWorkbenchHost* host = m_form.host())
        host->fillCheckResults(jyMemTable);
    return found;
}

void TBidCheckActions::actJyExecute()
{
    if (!checkBidData()) {
        platform::Prompter::instance().message(QStringLiteral("未发现缺录，您可以生成投标文件！"),
                                               QStringLiteral("检查结果"));
        return;
    }
    const QString caption = QStringLiteral("数据校验结果");
    const QString summary = QStringLiteral("实质性响应缺录项，共") + QString::number(jyMemTable.RecordCount())
        + QStringLiteral("项");
    if (TContentWorkbenchHost* host = m_form.host(); host && host->showCheckResultWindow(caption, summary, showModal))
        return;
    // Without the program's window the workbench shows one of its own.
    ShowCheckResultsInOwnWindow(&m_form, jyMemTable, caption, summary, showModal);
}

// Saves under the form's current directory and package ids, so call it before the selection moves,
// while they still name the node being left.
void TBidCheckActions::saveWhenChanged()
{
    if (!m_form.ContentChanged)
        return;
    // A failed save does not stop the move; leaving the node tries again.
    try {
        m_form.editor().SaveWordExecuteEx(m_form.gCurDirectoryId, m_form.gCurPackageId);
    } catch (...) {
    }
}

void TBidCheckActions::actXybExecute()
{
    QTreeWidget* tree = visibleTree();
    const QList<QTreeWidgetItem*> nodes = tree ? treeNodes(tree) : QList<QTreeWidgetItem*>();
    // Starting past the end means that with no visible tree the loop is skipped and the question
    // comes at once.
    qsizetype from = nodes.size();
    if (tree) {
        if (QTreeWidgetItem* selected = tree->currentItem()) {
            saveWhenChanged();
            // With nodes parent, leaf, leaf and the current one at index 1, the search starts at 2
            // and selects that leaf. From index 2 it starts at 3, finds nothing and goes on to the
            // question.
            from = nodes.indexOf(selected) + 1;
        } else {
            from = 0;
        }
    }
    for (qsizetype i = from; i < nodes.size(); ++i)
        if (nodes[i]->childCount() == 0) {
            tree->setCurrentItem(nodes[i]);
            return;
        }
    if (platform::Prompter::instance().ask(QStringLiteral("您确定要生成投标文件吗？"), QStringLiteral("提示")))
        m_form.host()->generateBid();
}

void TBidCheckActions::actXybUpdate()
{
    QTreeWidget* tree = visibleTree();
    if (!tree)
        return;
    QTreeWidgetItem* selected = tree->currentItem();
    const QList<QTreeWidgetItem*> nodes = treeNodes(tree);
    const bool last = selected && !nodes.isEmpty() && nodes.last() == selected;
    // Changing the text emits the action's changed signal, which carries the caption to the
    // button.
    actXyb->setText(last ? QStringLiteral("生成标书") : QStringLiteral("下一步"));
}

void TBidCheckActions::actSybExecute()
{
    QTreeWidget* tree = visibleTree();
    if (!tree)
        return;
    const QList<QTreeWidgetItem*> nodes = treeNodes(tree);
    QTreeWidgetItem* target = nullptr;
    if (QTreeWidgetItem* selected = tree->currentItem()) {
        saveWhenChanged();
        // With nodes parent, leaf, parent, leaf and the current one at index 3, index 2 is skipped
        // and index 1 chosen. On the first leaf no target is found and the selection stays.
        for (qsizetype i = nodes.indexOf(selected) - 1; i >= 0 && !target; --i)
            if (nodes[i]->childCount() == 0)
                target = nodes[i];
    } else if (!nodes.isEmpty()) {
        target = nodes.first();
    }
    if (target)
        tree->setCurrentItem(target);
}

void TBidCheckActions::actSyExecute()
{
    m_form.host()->showHome();
}

bool saveBmp(QWidget* PaintBox, const QString& fname)
{
    return PaintBox && PaintBox->grab().save(fname, "BMP");
}

// The returned object is a child of the form, which deletes it; callers must not.
TBidCheckActions* InstallBidCheckActions(TfrmContent& form)
{
    auto* actions = new TBidCheckActions(form);
    if (auto* layout = qobject_cast<QBoxLayout*>(form.layout()))
        layout->insertWidget(0, actions->toolBar);
    // setItemDelegate takes no ownership; the tree deletes the delegate as its parent. The lambda
    // holds the form by reference, so the form must outlive any painting.
    for (QTreeWidget* tree : {form.tv1(), form.tv2()})
        tree->setItemDelegate(new TTreeMarkDelegate(tree, [&form] { return form.workDir(); }));
    form.checkBidData = [actions] { return actions->checkBidData(); };
    // Sets the caption for a form already on screen; on a hidden one this does nothing, and the
    // next change of current item sets it.
    actions->actXybUpdate();
    return actions;
}

} // namespace content
