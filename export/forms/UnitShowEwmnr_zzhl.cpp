/*
 * Puts the cloud certificate's QR picture and refresh button on screen, with all state held by the
 * logic object. Signals from the logic lead to showPicture and showButton, which read the current
 * values back from it. A click on the button goes the other way, straight into the logic.
 */
#include "export/forms/UnitShowEwmnr_zzhl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPictureSide = 280;

} // namespace

TfrmShowEwmnr_zzhl::TfrmShowEwmnr_zzhl(QWidget* parent) : TQrScanWindow("frmShowEwmnr_zzhl", false, parent)
{
    // Room around the picture for the corner marks.
    auto* middle = new QWidget(this);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(24, 24, 24, 24);
    img_ewm = new QLabel(middle);
    img_ewm->setObjectName(QStringLiteral("img_ewm"));
    img_ewm->setFixedSize(kPictureSide, kPictureSide);
    img_ewm->setAlignment(Qt::AlignCenter);
    middleLayout->addStretch();
    middleLayout->addWidget(img_ewm);
    middleLayout->addStretch();
    m_layout->addWidget(middle, 1);

    pnl_bom_xx = new QWidget(this);
    pnl_bom_xx->setObjectName(QStringLiteral("pnl_bom_xx"));
    pnl_bom_xx->setMinimumHeight(70);
    auto* bottom = new QHBoxLayout(pnl_bom_xx);
    btn_shuaxin = new QPushButton(pnl_bom_xx);
    btn_shuaxin->setObjectName(QStringLiteral("btn_shuaxin"));
    btn_shuaxin->setMinimumSize(160, 36);
    // A dialog's push buttons are auto-default otherwise, and Enter could then trigger a refresh.
    btn_shuaxin->setAutoDefault(false);
    bottom->addStretch();
    bottom->addWidget(btn_shuaxin);
    bottom->addStretch();
    m_layout->addWidget(pnl_bom_xx);

    connect(btn_shuaxin, &QPushButton::clicked, this, [this] { m_logic.btn_shuaxinClick(); });
    connect(&m_logic, &encpack::TShowEwmnrZzhl::pictureChanged, this, &TfrmShowEwmnr_zzhl::showPicture);
    connect(&m_logic, &encpack::TShowEwmnrZzhl::refreshButtonChanged, this, &TfrmShowEwmnr_zzhl::showButton);
    followLogic();
    // Gives the button its caption and enabled state before the first change signal; the picture
    // label stays empty until pictureChanged.
    showButton();
}

TfrmShowEwmnr_zzhl::~TfrmShowEwmnr_zzhl() = default;

void TfrmShowEwmnr_zzhl::showPicture()
{
    const QImage& picture = m_logic.picture();
    // A null picture clears the label, so an old code does not stay visible. Others are fitted
    // into 280 × 280 with their proportions kept: 200 × 100 becomes 280 × 140.
    img_ewm->setPixmap(picture.isNull() ? QPixmap()
                                        : QPixmap::fromImage(picture.scaled(img_ewm->size(), Qt::KeepAspectRatio,
                                                                            Qt::FastTransformation)));
}

void TfrmShowEwmnr_zzhl::showButton()
{
    // An empty text from the logic means the standard caption; the enabled state is taken over
    // separately.
    btn_shuaxin->setText(m_logic.refreshText().isEmpty() ? QStringLiteral("刷新二维码") : m_logic.refreshText());
    btn_shuaxin->setEnabled(m_logic.refreshEnabled());
}

void TfrmShowEwmnr_zzhl::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The label sits inside the middle widget, so its own position is relative to that widget. The
    // painter works in dialog coordinates, hence the mapping.
    paintCorners(encpack::cornerBars(QRect(img_ewm->mapTo(this, QPoint(0, 0)), img_ewm->size())),
                 encpack::kCornerBarRgb);
}
