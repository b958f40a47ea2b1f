/*
 * Asks for an encryption password twice and hands it to the caller once. OK checks the two edits
 * and copies the password into ResMMStr; every close that goes through done() then clears the
 * edits, and one that is not an acceptance wipes ResMMStr too. InputCustomPassword wraps the whole
 * course: it runs the dialog, takes the password and lets the dialog go.
 */
#include "export/forms/frmInputMM.h"

#include "platform/Prompter.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

void wipeEdit(QLineEdit* edit)
{
    QString text = edit->text();
    platform::wipeSecret(text);
    edit->clear();
}

} // namespace

TfrmInputMM::TfrmInputMM(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInputMM"));
    setWindowTitle(QStringLiteral("密码设置"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请牢记该密码，在解密时需要输入该密码。"), this));
    layout->addWidget(new QLabel(QStringLiteral("请输入响应文件加密密码"), this));
    auto* form = new QFormLayout;
    AdvEdit1 = new QLineEdit(this);
    AdvEdit1->setObjectName(QStringLiteral("AdvEdit1"));
    AdvEdit2 = new QLineEdit(this);
    AdvEdit2->setObjectName(QStringLiteral("AdvEdit2"));
    for (QLineEdit* e : {AdvEdit1, AdvEdit2}) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));   // masked with "*"
    }
    form->addRow(QStringLiteral("密码："), AdvEdit1);
    form->addRow(QStringLiteral("确认密码："), AdvEdit2);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    // Enter in either edit therefore acts as OK.
    btn_ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);
    resize(463, 250);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(btn_ok, &QPushButton::clicked, this, [this] { btn_okClick(); });
    connect(btn_cancel, &QPushButton::clicked, this, [this] { btn_cancelClick(); });
}

// The child edits are deleted later, by the base class destructor, so they can still be cleared
// here.
TfrmInputMM::~TfrmInputMM()
{
    platform::wipeSecret(ResMMStr);
    wipeEdit(AdvEdit1);
    wipeEdit(AdvEdit2);
}

// Meant for one call after acceptance: the field no longer holds the password afterwards.
QString TfrmInputMM::takeResMMStr()
{
    QString taken = ResMMStr;
    platform::wipeSecret(ResMMStr);
    return taken;
}

// A dialog shown again starts without the password of its previous run.
void TfrmInputMM::showEvent(QShowEvent* event)
{
    platform::wipeSecret(ResMMStr);
    QDialog::showEvent(event);
}

void TfrmInputMM::btn_okClick()
{
    platform::Prompter& prompter = platform::Prompter::instance();
    // Tested before the comparison, because two empty edits are equal and would pass it. A
    // password of spaces is not empty and is accepted.
    if (AdvEdit1->text().isEmpty()) {
        prompter.message(QStringLiteral("密码不能设置为空字符串！"), QStringLiteral("提示"),
                         platform::Prompter::Icon::Warning);
        return;
    }
    // The comparison is exact, so "Abc" and "abc" differ. After a refusal the dialog stays open
    // with both edits as typed.
    if (AdvEdit1->text() != AdvEdit2->text()) {
        prompter.message(QStringLiteral("两次输入密码不一致！请重新输入！"), QStringLiteral("提示"),
                         platform::Prompter::Icon::Warning);
        return;
    }
    platform::wipeSecret(ResMMStr);
    // Must be copied before done(), which clears the edits.
    ResMMStr = AdvEdit1->text();
    done(QDialog::Accepted);
}

void TfrmInputMM::btn_cancelClick()
{
    platform::wipeSecret(ResMMStr);
    done(QDialog::Rejected);
}

// Escape and the title bar arrive here too, since QDialog::reject() ends in done(Rejected).
void TfrmInputMM::done(int result)
{
    // Closed any way: the typed text leaves the edits; a close that is not
    // OK keeps no password.
    if (result != QDialog::Accepted)
        platform::wipeSecret(ResMMStr);
    wipeEdit(AdvEdit1);
    wipeEdit(AdvEdit2);
    QDialog::done(result);
}

QString InputCustomPassword(QWidget* parent)
{
    TfrmInputMM dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // An accepted password is never empty, so the caller can read an empty result as a cancel. It
    // is taken before the dialog's destructor wipes the field.
    return dialog.takeResMMStr();
}
