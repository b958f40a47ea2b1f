/*
 * Runs a modal sheet picker whose state lives in a logic object owned by the caller of run; the
 * widgets only mirror it. A user action goes one way: the list selections are copied into the
 * logic, the logic acts, and the lists and edits are rebuilt from it. The logic pointer is set
 * only while run executes, so the handlers test it first. A flag keeps a rebuild from being read
 * back as a user's selection, and a timer re-evaluates the enabled states while the dialog is
 * visible.
 */
#include "boq/forms/ImpSheet.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace boq::forms {

using boq::workbook::ImpSheetItem;
using boq::workbook::TqdImpSheetLogic;

namespace {

// Clearing and reselecting rows fires itemSelectionChanged, so refresh calls this with m_filling
// set; otherwise a half-filled list would be written back into the logic.
void fill(QListWidget* list, const std::vector<ImpSheetItem>& items)
{
    list->clear();
    for (const ImpSheetItem& item : items) {
        auto* row = new QListWidgetItem(item.name, list);
        row->setData(Qt::UserRole, item.position);
        // The constructor has already put the row into the list, which setSelected needs: on an
        // item without a list it has no effect.
        row->setSelected(item.selected);
    }
}

// Rows are walked top to bottom, so the names come in list order, not click order: with rows A, B,
// C, clicking C and then A gives A, C.
QStringList selectedNames(QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            names << list->item(i)->text();
    return names;
}

// Through the default action the button follows the action's text and enabled state and triggers
// it, so updateActions has to touch only the actions.
QToolButton* buttonFor(QAction* action, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

} // namespace

// The order matters: the actions must exist before the buttons built on them, and all of them
// before the closing updateActions, which dereferences each one.
TqdImpSheet::TqdImpSheet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qdImpSheet"));
    setWindowTitle(boq::workbook::kImpSheetCaption);
    setMinimumSize(500, 400);

    RzListBox1 = new QListWidget(this);
    RzListBox2 = new QListWidget(this);
    for (QListWidget* list : {RzListBox1, RzListBox2})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    edtFbfx = new QLineEdit(this);
    edtZycl = new QLineEdit(this);
    // Read-only, because the designations change only through the logic and reach these edits in
    // refresh.
    edtFbfx->setReadOnly(true);
    edtZycl->setReadOnly(true);

    actMoveRight = addAction(QStringLiteral("actMoveRight"), QStringLiteral(">"), &TqdImpSheetLogic::actMoveRight);
    actMoveRightAll = addAction(QStringLiteral("actMoveRightAll"), QStringLiteral(">>"), &TqdImpSheetLogic::actMoveRightAll);
    actMoveLeft = addAction(QStringLiteral("actMoveLeft"), QStringLiteral("<"), &TqdImpSheetLogic::actMoveLeft);
    actMoveLeftAll = addAction(QStringLiteral("actMoveLeftAll"), QStringLiteral("<<"), &TqdImpSheetLogic::actMoveLeftAll);
    actSelectAll = addAction(QStringLiteral("actSelectAll"), QStringLiteral("全选"), &TqdImpSheetLogic::actSelectAll);
    actUnSelectAll = addAction(QStringLiteral("actUnSelectAll"), QStringLiteral("不选"), &TqdImpSheetLogic::actUnSelectAll);
    actFanXuan = addAction(QStringLiteral("actFanXuan"), QStringLiteral("反选"), &TqdImpSheetLogic::actFanXuan);
    actZdFbfx = addAction(QStringLiteral("actZdFbfx"), QStringLiteral("指定为分部分项"), &TqdImpSheetLogic::actZdFbfx);
    actZdZycl = addAction(QStringLiteral("actZdZycl"), QStringLiteral("指定为主要材料"), &TqdImpSheetLogic::actZdZycl);
    actZdCsxm = new QAction(QStringLiteral("指定为措施费"), this);
    actZdCsxm->setObjectName(QStringLiteral("actZdCsxm"));

    auto* upper = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("可选工作表："), this));
    left->addWidget(RzListBox1);
    auto* leftButtons = new QHBoxLayout;
    for (QAction* a : {actSelectAll, actUnSelectAll, actFanXuan})
        leftButtons->addWidget(buttonFor(a, this));
    left->addLayout(leftButtons);
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QAction* a : {actMoveRight, actMoveRightAll, actMoveLeft, actMoveLeftAll})
        moves->addWidget(buttonFor(a, this));
    moves->addStretch();
    auto* middle = new QVBoxLayout;
    middle->addWidget(new QLabel(QStringLiteral("已选工作表："), this));
    middle->addWidget(RzListBox2);
    auto* kinds = new QGroupBox(QStringLiteral("指定工作表类型："), this);
    auto* kindsLayout = new QVBoxLayout(kinds);
    kindsLayout->addWidget(new QLabel(QStringLiteral("分部分项工作表："), kinds));
    kindsLayout->addWidget(edtFbfx);
    kindsLayout->addWidget(new QLabel(QStringLiteral("主要材料工作表："), kinds));
    kindsLayout->addWidget(edtZycl);
    kindsLayout->addWidget(buttonFor(actZdFbfx, kinds));
    kindsLayout->addWidget(buttonFor(actZdZycl, kinds));
    btnZdCsxm = new QPushButton(actZdCsxm->text(), kinds);
    btnZdCsxm->setObjectName(QStringLiteral("btnZdCsxm"));
    btnZdCsxm->hide();
    kindsLayout->addWidget(btnZdCsxm);
    kindsLayout->addStretch();
    // Both lists and the type group share extra width equally; the move buttons have no stretch
    // and keep their natural width.
    upper->addLayout(left, 1);
    upper->addLayout(moves);
    upper->addLayout(middle, 1);
    upper->addWidget(kinds, 1);

    btnOK = new QPushButton(QStringLiteral("确认"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    bottom->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(upper, 1);
    layout->addLayout(bottom);

    connect(btnOK, &QPushButton::clicked, this, &TqdImpSheet::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TqdImpSheet::btnCancelClick);
    // The logic answers the enabled questions, so it must receive the new selection before
    // updateActions asks.
    for (QListWidget* list : {RzListBox1, RzListBox2})
        connect(list, &QListWidget::itemSelectionChanged, this, [this] {
            if (m_filling)
                return;
            takeSelection();
            updateActions();
        });
    // Runs only between showEvent and hideEvent, so a change in the logic that no signal reports
    // reaches the buttons within about 100 ms.
    m_idle = new QTimer(this);
    m_idle->setInterval(100);
    connect(m_idle, &QTimer::timeout, this, &TqdImpSheet::updateActions);
    // No logic is attached yet, so this sets the states of an empty one.
    updateActions();
}

void TqdImpSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_idle->start();
}

void TqdImpSheet::hideEvent(QHideEvent* event)
{
    m_idle->stop();
    QDialog::hideEvent(event);
}

// The selections are handed over first because the logic method works on what the logic holds, not
// on the widgets. m_logic is read when the action fires, so one connection serves every later run.
// The name hides QWidget::addAction inside this class.
QAction* TqdImpSheet::addAction(const QString& name, const QString& caption, void (TqdImpSheetLogic::*run)())
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, run] {
        if (!m_logic)
            return;
        takeSelection();
        (m_logic->*run)();
        refresh();
    });
    return action;
}

// Sends both selections, empty ones included. It must come before any refill, since fill discards
// what the user had selected in the widgets.
void TqdImpSheet::takeSelection()
{
    if (!m_logic)
        return;
    m_logic->selectAvailable(selectedNames(RzListBox1));
    m_logic->selectChosen(selectedNames(RzListBox2));
}

// Without a logic the lists and edits are emptied, so nothing from the last run stays behind.
void TqdImpSheet::refresh()
{
    m_filling = true;
    if (m_logic) {
        fill(RzListBox1, m_logic->available());
        fill(RzListBox2, m_logic->chosen());
        edtFbfx->setText(m_logic->edtFbfx);
        edtZycl->setText(m_logic->edtZycl);
    } else {
        RzListBox1->clear();
        RzListBox2->clear();
        edtFbfx->clear();
        edtZycl->clear();
    }
    // Selection signals count again from here. Those fired during filling were dropped, so the
    // enabled states are brought up to date once, below.
    m_filling = false;
    updateActions();
}

void TqdImpSheet::updateActions()
{
    // A default-built logic gives the answers while none is attached, so both cases share the
    // lines below.
    const TqdImpSheetLogic empty;
    const TqdImpSheetLogic& l = m_logic ? *m_logic : empty;
    actMoveRight->setEnabled(l.actMoveRightEnabled());
    actMoveRightAll->setEnabled(l.actMoveRightAllEnabled());
    actMoveLeft->setEnabled(l.actMoveLeftEnabled());
    actMoveLeftAll->setEnabled(l.actMoveLeftAllEnabled());
    actSelectAll->setEnabled(l.actSelectAllEnabled());
    actUnSelectAll->setEnabled(l.actUnSelectAllEnabled());
    actFanXuan->setEnabled(l.actFanXuanEnabled());
    actZdFbfx->setEnabled(l.actZdFbfxEnabled());
    actZdZycl->setEnabled(l.actZdZyclEnabled());
    actZdCsxm->setEnabled(l.actZdCsxmEnabled());
}

// Blocks until the dialog closes. The logic must outlive the call but not more: the pointer is
// dropped before returning, and the second refresh empties the widgets.
bool TqdImpSheet::run(TqdImpSheetLogic& logic)
{
    m_logic = &logic;
    refresh();
    const bool ok = exec() == QDialog::Accepted;
    m_logic = nullptr;
    refresh();
    return ok;
}

// The logic decides whether the dialog may close: true accepts, false keeps it open and shows the
// logic's present state.
void TqdImpSheet::btnOKClick()
{
    if (!m_logic)
        return;
    takeSelection();
    if (m_logic->btnOKClick())
        accept();
    else
        refresh();
}

// The logic hears of the cancel while it is still attached; reject then makes run return false.
void TqdImpSheet::btnCancelClick()
{
    if (m_logic)
        m_logic->btnCancelClick();
    reject();
}

} // namespace boq::forms
