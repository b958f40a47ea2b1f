/*
 * Asks a yes-or-no question with a tick box for not asking again. The caller sets FXSXX, shows the
 * dialog, then reads the result code and NoMorePrompt; every show starts from a clear state.
 */
#include "bid/forms/frm_tsmsg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// CustomizeWindowHint with only the title hint leaves out the close button, so the mouse can
// answer only through the two buttons.
Tfrm_tsmsg::Tfrm_tsmsg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frm_tsmsg"));
    setWindowTitle(QStringLiteral("提示信息"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // This text is a placeholder: FormShow replaces it with FXSXX, even when that is empty.
    RzPanel1 = new QLabel(QStringLiteral("文件已经存在，要覆盖吗？"), this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setAlignment(Qt::AlignCenter);
    RzPanel1->setWordWrap(true);
    RzPanel1->setMinimumSize(320, 60);
    layout->addWidget(RzPanel1);
    auto* row = new QHBoxLayout;
    chk1 = new QCheckBox(QStringLiteral("不再提示"), this);
    chk1->setObjectName(QStringLiteral("chk1"));
    row->addWidget(chk1);
    row->addStretch();
    cxButton1 = new QPushButton(QStringLiteral("确定"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    // Enter confirms by default.
    cxButton1->setDefault(true);
    cxButton2 = new QPushButton(QStringLiteral("取消"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    row->addWidget(cxButton1);
    row->addWidget(cxButton2);
    layout->addLayout(row);
    connect(cxButton1, &QPushButton::clicked, this, &Tfrm_tsmsg::cxButton1Click);
    connect(cxButton2, &QPushButton::clicked, this, &Tfrm_tsmsg::cxButton2Click);
}

void Tfrm_tsmsg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Resets a reused dialog. Escape rejects without passing through the button handlers, so
// NoMorePrompt then stays false even if the box was ticked.
void Tfrm_tsmsg::FormShow()
{
    NoMorePrompt = false;
    chk1->setChecked(false);
    RzPanel1->setText(FXSXX);
}

void Tfrm_tsmsg::cxButton1Click()
{
    // Stored before done(), which ends the modal loop and lets the caller read it.
    NoMorePrompt = chk1->isChecked();
    done(QDialog::Accepted);
}

// The tick counts for a refusal too, so a caller can reuse "no" as well as "yes".
void Tfrm_tsmsg::cxButton2Click()
{
    NoMorePrompt = chk1->isChecked();
    done(QDialog::Rejected);
}
