#include "shell/StandInForms.h"


TfrmShowMessage* frmShowMessage = nullptr;
TFormGCLQD* FormGCLQD = nullptr;

TFormGCLQD::TFormGCLQD(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormGCLQD"));
}

