/*
 * Shows a text as a QR code in the mobile certificate's scan window and keeps the window in step
 * with its logic object. The constructor builds the parts, connects the logic's signals and then
 * registers the logic as the scan client. From then on a content change rebuilds the bottom line
 * and the code through showContent. Painting reads the code label's current place, and closing is
 * put to the logic while it is showing.
 */
#include "export/forms/UnitShowEwmnr.h"

#include "export/ca/Unit_Dunmere_YDZS.h"

#include <QCloseEvent>
#include <QLabel>

#if defined(SUITE_HAVE_QRENCODE)
#include <qrencode.h>
#endif


namespace {

constexpr int kCodeSide = 260;

} // namespace

// Returns a null image for an empty text, a failed encoding or a build without the QR library;
// showContent then falls back to plain text.
QImage qrCodeImage(const QString& text)
{
#if defined(SUITE_HAVE_QRENCODE)
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty())
        return {};
    // Version 0 lets the library pick the symbol size that fits the text.
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    constexpr int quiet = 4;
    // The quiet zone counts on both sides: a 21-module symbol gives an image 29 pixels wide.
    const int side = code->width + 2 * quiet;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Each module is one byte, and its lowest bit alone says whether it is dark.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                image.setPixel(x + quiet, y + quiet, qRgb(0, 0, 0));
    QRcode_free(code);
    return image;
#else
    Q_UNUSED(text);
    return {};
#endif
}

TfrmShowEwmnr::TfrmShowEwmnr(QWidget* parent) : TQrScanWindow("frmShowEwmnr", true, parent)
{
    // The code is placed by hand: centred, at half the height left between
    // the panels plus 30 px.
    auto* middle = new QWidget(this);
    m_layout->addWidget(middle, 1);
    dxBarCode1 = new QLabel(this);
    dxBarCode1->setObjectName(QStringLiteral("dxBarCode1"));
    dxBarCode1->setFixedSize(kCodeSide, kCodeSide);
    dxBarCode1->setAlignment(Qt::AlignCenter);
    dxBarCode1->setStyleSheet(QStringLiteral("background: white"));

    pnl_bottom = new QLabel(this);
    pnl_bottom->setObjectName(QStringLiteral("pnl_bottom"));
    pnl_bottom->setAlignment(Qt::AlignCenter);
    pnl_bottom->setWordWrap(true);
    pnl_bottom->setFixedHeight(70);
    m_layout->addWidget(pnl_bottom);

    connect(&m_logic, &exportca::TShowEwmnr::contentChanged, this, &TfrmShowEwmnr::showContent);
    // Connected after the labels exist, since the logic's signals and its modal run work on them.
    followLogic();
    exportca::installMobileCertClient(&m_logic);
}

// The body runs while m_logic, a member of the base class, still exists, so the client factory is
// cleared before the logic goes.
TfrmShowEwmnr::~TfrmShowEwmnr()
{
    // Without the window the scan route has no client to show its code.
    encpack::setMobileCertClientFactory({});
}

void TfrmShowEwmnr::showContent()
{
    const common::TOrlindeSettings settings;
    QString app = settings.mobileAppName();
    if (app.isEmpty())
        app = QStringLiteral("交易平台手机应用");
    const QString phone = settings.serviceTelephone();
    QString bottom = QStringLiteral("请使用%1扫描二维码，加密过程中，不能退出手机应用").arg(app);
    if (!phone.isEmpty())
        bottom += QStringLiteral("\n服务电话：") + phone;
    pnl_bottom->setText(bottom);

    const QImage code = qrCodeImage(m_logic.FEwmnr);
    if (code.isNull()) {
        // Without an image the user still gets the content, as text.
        dxBarCode1->setText(m_logic.FEwmnr);
    } else {
        // Whole pixels per module keep the code sharp for a phone's camera.
        const int factor = std::max(1, dxBarCode1->width() / code.width());
        // A 29-pixel image in the 260 px label gets factor 8 and becomes 232 px, centred by the
        // label. Fast scaling adds no grey edges between modules.
        dxBarCode1->setPixmap(QPixmap::fromImage(code.scaled(code.size() * factor, Qt::KeepAspectRatio,
                                                             Qt::FastTransformation)));
    }
    // In the 520 px window, 520 - 60 - 70 - 260 leaves 130, so the code's top is at 60 + 65 + 30 =
    // 155.
    const int free = height() - pnl_top_xx->height() - pnl_bottom->height() - dxBarCode1->height();
    dxBarCode1->move((width() - dxBarCode1->width()) / 2, pnl_top_xx->height() + std::max(0, free) / 2 + 30);
    dxBarCode1->raise();
}

void TfrmShowEwmnr::closeEvent(QCloseEvent* event)
{
    if (m_logic.isShowing() && !m_logic.FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmShowEwmnr::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    paintCorners(exportca::scanCornerBars(QRect(dxBarCode1->pos(), dxBarCode1->size())), exportca::kCornerRgb);
}
