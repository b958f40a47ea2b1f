/*
 * Asks for the project name and the building owner of a new project and hands them to the create
 * callback. OK checks both fields first, and the callback's answer decides the dialog's result.
 * The dialog itself creates and stores nothing.
 */
#include "cost/shell/main_xjgc.h"

#include "platform/Prompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace cost {

Tmain_xjgc::Tmain_xjgc(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("main_xjgc"));
    setWindowTitle(QStringLiteral("新建工程"));
    auto* form = new QFormLayout(this);
    RzRichEdit1 = new QTextEdit(this);
    RzRichEdit1->setObjectName(QStringLiteral("RzRichEdit1"));
    RzRichEdit1->setReadOnly(true);
    RzRichEdit1->setPlainText(QStringLiteral("新建工程说明：\n        以下内容必须填写..."));
    RzRichEdit1->setMaximumHeight(60);
    form->addRow(RzRichEdit1);
    edtBDMC = new QLineEdit(this);
    edtBDMC->setObjectName(QStringLiteral("edtBDMC"));
    edtZBR = new QLineEdit(this);
    edtZBR->setObjectName(QStringLiteral("edtZBR"));
    form->addRow(QStringLiteral("工程名称："), edtBDMC);
    form->addRow(QStringLiteral("建设单位："), edtZBR);
    Label_MB = new QLabel(QStringLiteral("工程模板："), this);
    Label_MB->setObjectName(QStringLiteral("Label_MB"));
    ComboBox_MB = new QComboBox(this);
    ComboBox_MB->setObjectName(QStringLiteral("ComboBox_MB"));
    ComboBox_MB->addItems({QStringLiteral("地铁EXCEL模板"), QStringLiteral("国标EXCEL模板")});
    ComboBox_MB->setCurrentIndex(0);
    form->addRow(Label_MB, ComboBox_MB);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a name field
    // would then press one. With this off for both buttons, Enter neither confirms nor cancels.
    btnOk->setAutoDefault(false);
    btnOk->setDefault(false);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    connect(btnOk, &QPushButton::clicked, this, &Tmain_xjgc::RzDialogButtons1ClickOk);
    connect(btnCancel, &QPushButton::clicked, this, &Tmain_xjgc::RzDialogButtons1ClickCancel);
}

// Hiding on each show event also undoes any earlier call that made the pair visible. The selected
// template is not passed to create, so its index has no effect on the result here.
void Tmain_xjgc::showEvent(QShowEvent* event)
{
    // The template is fixed; its choice is never offered.
    ComboBox_MB->hide();
    Label_MB->hide();
    QDialog::showEvent(event);
}

void Tmain_xjgc::RzDialogButtons1ClickOk()
{
    // Trimming serves only this check, so a name of blanks is refused but create receives the text
    // as typed, outer spaces included. After the message the dialog stays open with its input.
    if (edtBDMC->text().trimmed().isEmpty() || edtZBR->text().trimmed().isEmpty()) {
        platform::Prompter::instance().message(QStringLiteral("工程名称或者建设单位不能为空！"),
                                               QStringLiteral("提示"));
        return;
    }
    // The dialog closes either way: Accepted only when create returns true, Rejected when it
    // returns false or was not set. A caller can therefore take Accepted to mean that the callback
    // reported success.
    const bool made = create ? create(edtBDMC->text(), edtZBR->text()) : false;
    done(made ? QDialog::Accepted : QDialog::Rejected);
}

void Tmain_xjgc::RzDialogButtons1ClickCancel()
{
    done(QDialog::Rejected);
}

} // namespace cost
