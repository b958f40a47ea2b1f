/*
 * Lets the user pick a specialty and a norm edition and turns the pair into a unit-project kind.
 * The combo box index and the checked radio button's id are passed as they stand to
 * chooseUnitKind, so the order of both lists is part of the contract. Changing the specialty
 * rebuilds the edition buttons when their number must differ. Each showing starts again from the
 * first specialty and edition, and the caller reads the result from uZyxxDEMC.
 */
#include "cost/shell/UnitXzdwgc.h"

#include "common/forms/TextRoom.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

namespace cost {

namespace {
// Position in the ComboBox_dwgc list; it must move with the item if that list is reordered.
constexpr int kGardening = 4;   // 园林绿化工程: the 08 norms only
} // namespace

TfrmXzdwgc::TfrmXzdwgc(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmXzdwgc"));
    setWindowTitle(QStringLiteral("请选择单位工程"));
    auto* form = new QFormLayout(this);
    ComboBox_dwgc = new QComboBox(this);
    ComboBox_dwgc->setObjectName(QStringLiteral("ComboBox_dwgc"));
    ComboBox_dwgc->addItems({QStringLiteral("建筑工程"), QStringLiteral("装饰装修工程"), QStringLiteral("安装工程"),
                             QStringLiteral("市政工程"), QStringLiteral("园林绿化工程")});
    ComboBox_dwgc->setCurrentIndex(0);
    form->addRow(QStringLiteral("新建单位工程名称："), ComboBox_dwgc);
    RadioGrp_delb = new QGroupBox(QStringLiteral("定额类别:"), this);
    RadioGrp_delb->setObjectName(QStringLiteral("RadioGrp_delb"));
    FEditionGrid = new QGridLayout(RadioGrp_delb);
    FEditions = new QButtonGroup(this);
    form->addRow(RadioGrp_delb);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    form->addRow(buttons);
    // FEditions and FEditionGrid must exist by now, and ComboBox_dwgcChange relies on them too.
    fillEditions(true);
    connect(ComboBox_dwgc, &QComboBox::currentIndexChanged, this, &TfrmXzdwgc::ComboBox_dwgcChange);
    connect(Button1, &QPushButton::clicked, this, &TfrmXzdwgc::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmXzdwgc::Button2Click);
}

void TfrmXzdwgc::fillEditions(bool both)
{
    // buttons() returns a list of its own, so removing from the group does not disturb the loop.
    for (QAbstractButton* b : FEditions->buttons()) {
        FEditions->removeButton(b);
        delete b;
    }
    QStringList names{QStringLiteral("08定额")};
    if (both)
        names << QStringLiteral("16定额");
    for (int i = 0; i < names.size(); ++i) {
        auto* b = new QRadioButton(names.at(i), RadioGrp_delb);
        // As wide as its label, so a click beside it is not taken as one on it.
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // The id is the edition number: 0 for 08定额, 1 for 16定额.
        FEditions->addButton(b, i);
        FEditionGrid->addWidget(b, i / 2, i % 2);   // two columns
    }
    FEditions->button(0)->setChecked(true);
}

void TfrmXzdwgc::showEvent(QShowEvent* event)
{
    uZyxxDEMC = deNull;
    fillEditions(true);
    // Coming back from index 4 this fires ComboBox_dwgcChange, which finds two buttons already and
    // leaves them.
    ComboBox_dwgc->setCurrentIndex(0);
    // The title bar shows the caption and the program's name: the dialog is
    // as wide as both, so neither is cut to dots.
    setMinimumWidth(textroom::titleBarWidth(*this, windowTitle()));
    QDialog::showEvent(event);
}

void TfrmXzdwgc::ComboBox_dwgcChange()
{
    const bool both = ComboBox_dwgc->currentIndex() != kGardening;
    // Refilling checks edition 0 again, so it is skipped while the count fits: going from 建筑工程 to
    // 安装工程 keeps a chosen 16定额.
    if (FEditions->buttons().size() != (both ? 2 : 1))
        fillEditions(both);
}

QStringList TfrmXzdwgc::editions() const
{
    QStringList names;
    // Ids run from 0 without gaps, so the first missing one ends the list.
    for (int i = 0; FEditions->button(i); ++i)
        names << FEditions->button(i)->text();
    return names;
}

void TfrmXzdwgc::chooseEdition(int index)
{
    // An index not on offer, such as 1 under 园林绿化工程, leaves the choice unchanged.
    if (QAbstractButton* b = FEditions->button(index))
        b->setChecked(true);
}

void TfrmXzdwgc::Button1Click()
{
    // Set before done(), which ends the dialog and lets the caller read it.
    uZyxxDEMC = chooseUnitKind(ComboBox_dwgc->currentIndex(), FEditions->checkedId());
    done(QDialog::Accepted);
}

void TfrmXzdwgc::Button2Click()
{
    uZyxxDEMC = deNull;
    done(QDialog::Rejected);
}

} // namespace cost
