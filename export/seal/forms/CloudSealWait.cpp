/*
 * Builds an application-modal dialog that holds the caller's cancel function only between showWait
 * and hideWait. showWait returns at once, so the caller must keep the event loop running for the
 * button to work.
 */
#include "export/seal/forms/CloudSealWait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCloudSealWait::TfrmCloudSealWait(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCloudSealWait"));
    setWindowTitle(QStringLiteral("提示"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    LabelMsg = new QLabel(QStringLiteral("正在签章，请在签章程序中完成签章..."), this);
    LabelMsg->setObjectName(QStringLiteral("LabelMsg"));
    layout->addWidget(LabelMsg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCloudSealWait::reject);
}

void TfrmCloudSealWait::showWait(const std::function<void()>& cancel)
{
    m_cancel = cancel;
    show();
    raise();
}

void TfrmCloudSealWait::hideWait()
{
    m_cancel = {};
    hide();
}

// QDialog::reject is deliberately left out: cancelling only signals the caller, and the window
// stays up until hideWait.
void TfrmCloudSealWait::reject()
{
    if (m_cancel)
        m_cancel();
}
