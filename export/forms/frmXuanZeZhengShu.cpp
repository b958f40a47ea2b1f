/*
 * Lets the user choose between a USB key and a mobile certificate, separately for sealing and for
 * encryption. The choices live in two radio button groups and are written to the export state by
 * storeKinds, both on OK and on every way through reject(). An event filter turns clicks on the
 * pictures into choices and makes the drawn title panel move the frameless window. arrangeFor
 * reduces the dialog to the encryption half when no seal is wanted.
 */
#include "export/forms/frmXuanZeZhengShu.h"

#include "export/forms/CertPictures.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A QLabel has no click signal, so the hand cursor promises something the dialog's event filter
// has to deliver.
QLabel* pictureLabel(QWidget* parent, const char* name, certpictures::Kind kind)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(certpictures::picture(kind, QSize(120, 96)));
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

QLabel* titlePanel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedHeight(40);
    l->setContentsMargins(12, 0, 0, 0);
    // A label does not fill its background by default; without this the blue of the palette would
    // not appear and the white text would stand on the dialog's own colour.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, QColor(43, 87, 154));
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    return l;
}

} // namespace

// A frameless window has no system title bar, so pnl_title and btn_close take over moving and
// closing.
TfrmXuanZeZhengShu::TfrmXuanZeZhengShu(QWidget* parent, exportpack::ExportState* state)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmXuanZeZhengShu"));
    setWindowTitle(QStringLiteral("请选择"));
    setModal(true);
    // Set before any button is connected, so that storeKinds has a state to write to.
    setExportState(state);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);

    pnl_title = titlePanel(this, "pnl_title", QStringLiteral("签章证书选择"));
    // A child of the title panel outside any layout: showEvent and the panel's resize event place
    // it by hand.
    btn_close = new QToolButton(pnl_title);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    btn_close->setToolTip(QStringLiteral("关闭"));
    btn_close->setAutoRaise(true);
    btn_close->setFixedSize(40, 36);
    btn_close->setIcon(QIcon(certpictures::titleGlyph(certpictures::Glyph::Close, 255)));
    pnl_title->installEventFilter(this);
    layout->addWidget(pnl_title);

    auto* seal = new QGridLayout;
    RadioBtn_ukey = new QRadioButton(QStringLiteral("使用UKEY证书"), this);
    RadioBtn_ukey->setObjectName(QStringLiteral("RadioBtn_ukey"));
    RadioBtn_ydzs = new QRadioButton(QStringLiteral("使用移动证书"), this);
    RadioBtn_ydzs->setObjectName(QStringLiteral("RadioBtn_ydzs"));
    img_ukey = pictureLabel(this, "img_ukey", certpictures::Kind::UsbKey);
    img_ydzs = pictureLabel(this, "img_ydzs", certpictures::Kind::MobileApp);
    seal->addWidget(img_ukey, 0, 0, Qt::AlignCenter);
    seal->addWidget(img_ydzs, 0, 1, Qt::AlignCenter);
    seal->addWidget(RadioBtn_ukey, 1, 0, Qt::AlignCenter);
    seal->addWidget(RadioBtn_ydzs, 1, 1, Qt::AlignCenter);
    layout->addLayout(seal);
    // All four radio buttons share the dialog as parent, and Qt makes such siblings exclude one
    // another. The two groups keep the choices apart; without them, choosing an encryption
    // certificate would uncheck the seal's.
    auto* sealGroup = new QButtonGroup(this);
    sealGroup->addButton(RadioBtn_ukey);
    sealGroup->addButton(RadioBtn_ydzs);

    pnl2_title = titlePanel(this, "pnl2_title", QStringLiteral("加密证书选择"));
    layout->addWidget(pnl2_title);
    auto* enc = new QGridLayout;
    RadioBtn2_ukey = new QRadioButton(QStringLiteral("使用UKEY证书"), this);
    RadioBtn2_ukey->setObjectName(QStringLiteral("RadioBtn2_ukey"));
    RadioBtn2_ydzs = new QRadioButton(QStringLiteral("使用移动证书"), this);
    RadioBtn2_ydzs->setObjectName(QStringLiteral("RadioBtn2_ydzs"));
    img2_ukey = pictureLabel(this, "img2_ukey", certpictures::Kind::UsbKey);
    // The mobile column has no picture in this half, so that choice is made on its radio button.
    enc->addWidget(img2_ukey, 0, 0, Qt::AlignCenter);
    enc->addWidget(RadioBtn2_ukey, 1, 0, Qt::AlignCenter);
    enc->addWidget(RadioBtn2_ydzs, 1, 1, Qt::AlignCenter);
    layout->addLayout(enc);
    auto* encGroup = new QButtonGroup(this);
    encGroup->addButton(RadioBtn2_ukey);
    encGroup->addButton(RadioBtn2_ydzs);
    // The dialog starts with the USB key in both halves; kinds already held by the export state
    // are not read back.
    RadioBtn_ukey->setChecked(true);
    RadioBtn2_ukey->setChecked(true);

    for (QLabel* img : {img_ukey, img_ydzs, img2_ukey})
        img->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    btn_queding = new QPushButton(QStringLiteral("确定"), this);
    btn_queding->setObjectName(QStringLiteral("btn_queding"));
    btn_quxiao = new QPushButton(QStringLiteral("取消"), this);
    btn_quxiao->setObjectName(QStringLiteral("btn_quxiao"));
    for (QPushButton* b : {btn_queding, btn_quxiao})
        b->setFixedSize(120, 36);
    btn_queding->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btn_queding);
    buttons->addSpacing(40);
    buttons->addWidget(btn_quxiao);
    buttons->addStretch();
    layout->addStretch();
    layout->addLayout(buttons);

    // The kinds are stored before done(), so the caller finds them in the state as soon as exec()
    // returns.
    connect(btn_queding, &QPushButton::clicked, this, [this] {
        storeKinds();
        done(QDialog::Accepted);
    });
    connect(btn_quxiao, &QPushButton::clicked, this, [this] { reject(); });
    // Goes through the overridden reject(), as Escape does, and so stores the kinds as well.
    connect(btn_close, &QToolButton::clicked, this, [this] { reject(); });

    resize(564, 593);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmXuanZeZhengShu::~TfrmXuanZeZhengShu()
{
}

// A null state selects the dialog's own one, so m_state is never null after this call. A state
// passed in is not deleted here and has to outlive its use by the dialog.
void TfrmXuanZeZhengShu::setExportState(exportpack::ExportState* state)
{
    m_state = state ? state : &m_ownState;
}

// Without the seal half, the upper title takes over the encryption caption and the second title is
// hidden. The hidden seal buttons keep their check mark, so storeKinds still writes a seal kind:
// in a fresh dialog, the USB key.
void TfrmXuanZeZhengShu::arrangeFor(bool seal)
{
    for (QWidget* w : {static_cast<QWidget*>(RadioBtn_ukey), static_cast<QWidget*>(RadioBtn_ydzs),
                       static_cast<QWidget*>(img_ukey), static_cast<QWidget*>(img_ydzs),
                       static_cast<QWidget*>(pnl2_title)})
        w->setVisible(seal);
    pnl_title->setText(seal ? QStringLiteral("签章证书选择") : QStringLiteral("加密证书选择"));
}

void TfrmXuanZeZhengShu::storeKinds()
{
    // Anything but a checked mobile button counts as the USB key, so both fields get one of the
    // two kinds.
    m_state->SealCertKind = RadioBtn_ydzs->isChecked() ? exportpack::kCertKindMobile : exportpack::kCertKindUsbKey;
    m_state->EncCertKind = RadioBtn2_ydzs->isChecked() ? exportpack::kCertKindMobile : exportpack::kCertKindUsbKey;
}

void TfrmXuanZeZhengShu::reject()
{
    // Cancel and close store the kinds as well; the caller reads the result.
    storeKinds();
    QDialog::reject();
}

void TfrmXuanZeZhengShu::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // 49 is the button's 40 px plus a 9 px gap at the right. In a panel 564 px wide the button
    // starts at 515, and (40 - 36) / 2 puts it 2 px from the top.
    btn_close->move(pnl_title->width() - 49, (pnl_title->height() - btn_close->height()) / 2);
    btn_close->raise();
    RadioBtn_ydzs->update();
    RadioBtn2_ydzs->update();
}

bool TfrmXuanZeZhengShu::eventFilter(QObject* watched, QEvent* event)
{
    // A press with any mouse button selects. There is no return here, so the picture's event still
    // goes on to the base class.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == img_ukey)
            RadioBtn_ukey->setChecked(true);
        else if (watched == img_ydzs)
            RadioBtn_ydzs->setChecked(true);
        else if (watched == img2_ukey)
            RadioBtn2_ukey->setChecked(true);
    }
    if (watched == pnl_title) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_moving = true;
            // Remembers where the pointer holds the window, measured from the frame's corner.
            // Pressed at (500, 310) with the window at (400, 300), the offset is (100, 10); a move
            // to (520, 330) then puts the window at (420, 320).
            m_moveOffset = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        case QEvent::MouseMove:
            if (m_moving)
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_moveOffset);
            // Moves are swallowed during a drag; others go on to the label.
            return m_moving;
        case QEvent::MouseButtonRelease:
            m_moving = false;
            return true;
        case QEvent::Resize:
            // Keeps the close button at the right edge when the layout changes the panel's width.
            // The event is not consumed, so the label handles its resize too.
            btn_close->move(pnl_title->width() - 49, (pnl_title->height() - btn_close->height()) / 2);
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
