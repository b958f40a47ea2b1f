/*
 * Converts an amount between figures and capitals in a small dialog. Each arrow button reads one
 * field, passes it through RmbConvert and overwrites the other field, so the two agree only after
 * a click, not while typing. The caller gets no result from the dialog.
 */
#include "bid/forms/frmRMB.h"

#include "common/RmbConvert.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TfrmRMB::TfrmRMB(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRMB"));
    setWindowTitle(QStringLiteral("金额大小写转换"));

    rzpnl1 = new QFrame(this);
    rzpnl1->setObjectName(QStringLiteral("rzpnl1"));
    lbl1 = new QLabel(QStringLiteral("小写金额："), rzpnl1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl2 = new QLabel(QStringLiteral("大写金额："), rzpnl1);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    edtSmall = new QLineEdit(rzpnl1);
    edtSmall->setObjectName(QStringLiteral("edtSmall"));
    // Limits typing to an optional minus, digits with commas anywhere, and one decimal point.
    // Unfinished input such as "-" or "." also passes, so smallValue() has to cope with it. The
    // validator does not filter text set by setText.
    edtSmall->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9,]*(\\.[0-9]*)?")), edtSmall));
    edtBig = new QLineEdit(rzpnl1);
    edtBig->setObjectName(QStringLiteral("edtBig"));
    edtBig->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnX2D = new QToolButton(rzpnl1);
    btnX2D->setObjectName(QStringLiteral("btnX2D"));
    btnX2D->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnX2D->setToolTip(QStringLiteral("小写转大写"));
    btnD2X = new QToolButton(rzpnl1);
    btnD2X->setObjectName(QStringLiteral("btnD2X"));
    btnD2X->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btnD2X->setToolTip(QStringLiteral("大写转小写"));

    auto* grid = new QGridLayout(rzpnl1);
    grid->addWidget(lbl1, 0, 0);
    grid->addWidget(edtSmall, 0, 1);
    grid->addWidget(btnX2D, 0, 2);
    grid->addWidget(lbl2, 1, 0);
    grid->addWidget(edtBig, 1, 1);
    grid->addWidget(btnD2X, 1, 2);
    grid->setColumnMinimumWidth(1, 320);

    rzpnl2 = new QFrame(this);
    rzpnl2->setObjectName(QStringLiteral("rzpnl2"));
    btnCancel = new QPushButton(QStringLiteral("关闭"), rzpnl2);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* bottom = new QHBoxLayout(rzpnl2);
    bottom->addStretch();
    bottom->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rzpnl1);
    layout->addWidget(rzpnl2);

    connect(btnX2D, &QToolButton::clicked, this, &TfrmRMB::btnX2DClick);
    connect(btnD2X, &QToolButton::clicked, this, &TfrmRMB::btnD2XClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmRMB::btnCancelClick);
}

double TfrmRMB::smallValue() const
{
    QString t = edtSmall->text();
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

// An empty or unreadable figures field is converted as 0, not refused. The result is focused and
// selected, ready to be copied or typed over.
void TfrmRMB::btnX2DClick()
{
    edtBig->setText(RmbConvert::CurrencyToChineseUpper(smallValue()));
    edtBig->setFocus();
    edtBig->selectAll();
}

// The capitals field has no validator, so whatever was typed there reaches RmbConvert unchanged,
// and its answer replaces the figures.
void TfrmRMB::btnD2XClick()
{
    edtSmall->setText(RmbConvert::ChineseUpperToNumberText(edtBig->text()));
    edtSmall->setFocus();
    edtSmall->selectAll();
}

// Closes with the Rejected code; the fields keep their text for as long as the dialog object
// lives.
void TfrmRMB::btnCancelClick()
{
    reject();
}
