#include "export/forms/frmXuanZeZhengShu3.h"

#include "export/forms/CertPictures.h"
#include "common/OrlindeSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kMinWidth = 880;
constexpr int kMinHeight = 450;

QToolButton* pictureButton(QWidget* parent, const char* name, certpictures::Kind kind, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFixedSize(100, 80);
    // The picture with its name under it: an icon alone told the bidder
    // nothing without the pointer over it.
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(80, 52));
    b->setIcon(QIcon(certpictures::picture(kind, QSize(80, 52))));
    b->setText(hint);
    b->setToolTip(hint);
    // The longest name (the regional app's) fits the button's width.
    QFont small = b->font();
    while (small.pointSizeF() > 6 && QFontMetrics(small).horizontalAdvance(hint) > 96)
        small.setPointSizeF(small.pointSizeF() - 0.5);
    b->setFont(small);
    b->setStyleSheet(QStringLiteral("QToolButton{border:1px solid transparent;border-radius:4px;}"
                                    "QToolButton:checked{border:2px solid rgb(43,87,154);background:#e8f0fb;}"));
    return b;
}

QLabel* titleRow(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedHeight(50);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPointSize(f.pointSize() + 3);
    f.setBold(true);
    l->setFont(f);
    return l;
}

QWidget* buttonRow(QWidget* parent, const char* name, QToolButton* a, QToolButton* b, QToolButton* c)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QString::fromLatin1(name));
    row->setFixedHeight(100);
    auto* h = new QHBoxLayout(row);
    h->addStretch();
    for (QToolButton* button : {a, b, c}) {
        button->setParent(row);
        h->addWidget(button);
        h->addSpacing(40);
    }
    h->addStretch();
    return row;
}

// The regional trading app's name (a setting; a plain name without it).
QString regionalAppHint()
{
    QString app = common::TOrlindeSettings().mobileAppName();
    if (app.isEmpty())
        app = QStringLiteral("交易平台");
    return app + QStringLiteral("APP扫码");
}

} // namespace

TfrmXuanZeZhengShu3::TfrmXuanZeZhengShu3(QWidget* parent, exportpack::ExportState* state)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmXuanZeZhengShu3"));
    setWindowTitle(QStringLiteral("证书选择"));
    setModal(true);
    setExportState(state);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    buildTitleBar();
    layout->addWidget(pnl_titlebar);
    buildCertificateRows();
    buildChoiceRows();
    layout->addWidget(pnl_qz_bt);
    layout->addWidget(pnl_qz_an);
    layout->addWidget(pnl_jm_bt);
    layout->addWidget(pnl_jm_an);
    layout->addWidget(pnl_ck);
    layout->addWidget(pnl_qd_an);
    layout->addStretch();

    m_grip = new QSizeGrip(this);
    m_grip->setFixedSize(14, 14);
    connectButtons();

    resize(835, 498);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    applyActiveLook(false);
    updateMaxState();
}

// Icon, caption, minimise and maximise (hidden), close.
void TfrmXuanZeZhengShu3::buildTitleBar()
{
    pnl_titlebar = new QWidget(this);
    pnl_titlebar->setObjectName(QStringLiteral("pnl_titlebar"));
    pnl_titlebar->setFixedHeight(32);
    auto* bar = new QHBoxLayout(pnl_titlebar);
    bar->setContentsMargins(8, 0, 0, 0);
    bar->setSpacing(4);
    img_icon = new QLabel(pnl_titlebar);
    img_icon->setPixmap(certpictures::picture(certpictures::Kind::UsbKey, QSize(20, 20)));
    lbl_caption = new QLabel(QStringLiteral("证书选择"), pnl_titlebar);
    lbl_caption->setObjectName(QStringLiteral("lbl_caption"));
    btn_min = new QToolButton(pnl_titlebar);
    btn_min->setObjectName(QStringLiteral("btn_min"));
    btn_max = new QToolButton(pnl_titlebar);
    btn_max->setObjectName(QStringLiteral("btn_max"));
    btn_close = new QToolButton(pnl_titlebar);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    btn_close->setToolTip(QStringLiteral("关闭"));
    for (QToolButton* b : {btn_min, btn_max, btn_close}) {
        b->setAutoRaise(true);
        b->setFixedSize(40, 30);
        b->setIconSize(QSize(12, 12));
    }
    bar->addWidget(img_icon);
    bar->addWidget(lbl_caption, 1);
    bar->addWidget(btn_min);
    bar->addWidget(btn_max);
    bar->addWidget(btn_close);
    btn_min->hide();
    btn_max->hide();
    pnl_titlebar->installEventFilter(this);
    lbl_caption->installEventFilter(this);

}

// The seal certificates' row and the encryption certificates' row, each
// under its title, one choice in each.
void TfrmXuanZeZhengShu3::buildCertificateRows()
{
    pnl_qz_bt = titleRow(this, "pnl_qz_bt", QStringLiteral("签章证书选择"));
    RBtn_ukey = pictureButton(this, "RBtn_ukey", certpictures::Kind::UsbKey, QStringLiteral("UKEY证书"));
    RBtn_ydzs = pictureButton(this, "RBtn_ydzs", certpictures::Kind::MobileApp, regionalAppHint());
    RBtn_zzhl = pictureButton(this, "RBtn_zzhl", certpictures::Kind::MutualApp, QStringLiteral("全国互认APP"));
    pnl_qz_an = buttonRow(this, "pnl_qz_an", RBtn_ukey, RBtn_ydzs, RBtn_zzhl);
    pnl_jm_bt = titleRow(this, "pnl_jm_bt", QStringLiteral("加密证书选择"));
    RBtn2_ukey = pictureButton(this, "RBtn2_ukey", certpictures::Kind::UsbKey, QStringLiteral("UKEY证书"));
    RBtn2_ydzs = pictureButton(this, "RBtn2_ydzs", certpictures::Kind::MobileApp, regionalAppHint());
    RBtn2_zzhl = pictureButton(this, "RBtn2_zzhl", certpictures::Kind::MutualApp, QStringLiteral("全国互认APP"));
    pnl_jm_an = buttonRow(this, "pnl_jm_an", RBtn2_ukey, RBtn2_ydzs, RBtn2_zzhl);

    sealGroup = new QButtonGroup(this);
    sealGroup->setExclusive(true);
    sealGroup->addButton(RBtn_ukey, 0);
    sealGroup->addButton(RBtn_ydzs, 1);
    sealGroup->addButton(RBtn_zzhl, 2);
    encGroup = new QButtonGroup(this);
    encGroup->setExclusive(true);
    encGroup->addButton(RBtn2_ukey, 0);
    encGroup->addButton(RBtn2_ydzs, 1);
    encGroup->addButton(RBtn2_zzhl, 2);
    RBtn_ukey->setChecked(true);
    RBtn2_ukey->setChecked(true);

}

// The remember box, OK and Cancel.
void TfrmXuanZeZhengShu3::buildChoiceRows()
{
    pnl_ck = new QWidget(this);
    pnl_ck->setObjectName(QStringLiteral("pnl_ck"));
    auto* ck = new QHBoxLayout(pnl_ck);
    ckbox_mrz = new QCheckBox(
        QStringLiteral("不再弹出该窗口，再次点“加密并导出文件”时默认使用本次选择项"), pnl_ck);
    ckbox_mrz->setObjectName(QStringLiteral("ckbox_mrz"));
    ckbox_mrz->setChecked(true);
    ck->addStretch();
    ck->addWidget(ckbox_mrz);
    ck->addStretch();

    pnl_qd_an = new QWidget(this);
    pnl_qd_an->setObjectName(QStringLiteral("pnl_qd_an"));
    pnl_qd_an->setFixedHeight(60);
    btn_queding = new QPushButton(QStringLiteral("确定"), pnl_qd_an);
    btn_queding->setObjectName(QStringLiteral("btn_queding"));
    btn_quxiao = new QPushButton(QStringLiteral("取消"), pnl_qd_an);
    btn_quxiao->setObjectName(QStringLiteral("btn_quxiao"));
    for (QPushButton* b : {btn_queding, btn_quxiao})
        b->setFixedSize(120, 32);
    btn_queding->move(160, 17);
    btn_quxiao->move(350, 17);
    btn_queding->setDefault(true);
}

void TfrmXuanZeZhengShu3::connectButtons()
{
    connect(btn_queding, &QPushButton::clicked, this, [this] { btn_quedingClick(); });
    connect(btn_quxiao, &QPushButton::clicked, this, [this] { btn_quxiaoClick(); });
    connect(btn_close, &QToolButton::clicked, this, [this] { btn_quxiaoClick(); });
    connect(btn_max, &QToolButton::clicked, this, [this] { toggleMaximized(); });
    connect(btn_min, &QToolButton::clicked, this, [] {
        // The whole application goes to the task bar, not this dialog alone.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->showMinimized();
    });
}

TfrmXuanZeZhengShu3::~TfrmXuanZeZhengShu3()
{
}

void TfrmXuanZeZhengShu3::setExportState(exportpack::ExportState* state)
{
    m_state = state ? state : &m_ownState;
}

void TfrmXuanZeZhengShu3::btn_quedingClick()
{
    exportpack::ExportState& s = *m_state;
    s.CertChoiceConfirmed = true;
    auto kindOf = [](QToolButton* ydzs, QToolButton* zzhl) {
        return ydzs->isChecked() ? exportpack::kCertKindMobile
                                 : zzhl->isChecked() ? exportpack::kCertKindCloud : exportpack::kCertKindUsbKey;
    };
    if (FLX == 1) {
        s.SealCertKind = kindOf(RBtn_ydzs, RBtn_zzhl);
        s.SealCertKindRemembered = ckbox_mrz->isChecked();
    } else if (FLX == 2) {
        s.EncCertKind = kindOf(RBtn2_ydzs, RBtn2_zzhl);
        s.EncCertKindRemembered = ckbox_mrz->isChecked();
    }
    done(QDialog::Accepted);
}

void TfrmXuanZeZhengShu3::btn_quxiaoClick()
{
    reject();
}

void TfrmXuanZeZhengShu3::reject()
{
    // Cancel, the close button and Esc: the kinds keep their values.
    m_state->CertChoiceConfirmed = false;
    QDialog::reject();
}

void TfrmXuanZeZhengShu3::applyActiveLook(bool active)
{
    if (active) {
        m_frameColor = QColor(43, 87, 154);
        m_captionColor = palette().color(QPalette::Active, QPalette::WindowText);
        m_closeAlpha = 255;
        m_otherAlpha = 190;
    } else {
        m_frameColor = QColor(128, 128, 128);
        m_captionColor = QColor(192, 192, 192);
        m_closeAlpha = 150;
        m_otherAlpha = 120;
    }
    QPalette pal = lbl_caption->palette();
    pal.setColor(QPalette::WindowText, m_captionColor);
    lbl_caption->setPalette(pal);
    drawGlyphs();
    update();
}

void TfrmXuanZeZhengShu3::toggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    updateMaxState();
}

void TfrmXuanZeZhengShu3::updateMaxState()
{
    const bool maximized = isMaximized();
    m_restoreGlyph = maximized;
    m_borderResizable = !maximized;
    if (m_grip)
        m_grip->setVisible(m_borderResizable);
    drawGlyphs();
}

void TfrmXuanZeZhengShu3::drawGlyphs()
{
    if (!btn_close)
        return;
    btn_close->setIcon(QIcon(certpictures::titleGlyph(certpictures::Glyph::Close, m_closeAlpha)));
    btn_min->setIcon(QIcon(certpictures::titleGlyph(certpictures::Glyph::Minimize, m_otherAlpha)));
    btn_max->setIcon(QIcon(certpictures::titleGlyph(
        m_restoreGlyph ? certpictures::Glyph::Restore : certpictures::Glyph::Maximize, m_otherAlpha)));
}

void TfrmXuanZeZhengShu3::screenScaleChanged()
{
    // Cleared first so the new scale does not fight the old minimum; the
    // minimum is in logical pixels, which follow the screen's scale.
    setMinimumSize(0, 0);
    setMinimumSize(kMinWidth, kMinHeight);
}

void TfrmXuanZeZhengShu3::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        applyActiveLook(isActiveWindow());
    else if (event->type() == QEvent::WindowStateChange)
        updateMaxState();
    QDialog::changeEvent(event);
}

void TfrmXuanZeZhengShu3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_screenHooked && windowHandle()) {
        m_screenHooked = true;
        auto hookScreen = [this](QScreen* screen) {
            disconnect(m_screenConnection);
            if (screen)
                m_screenConnection = connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                                             [this] { screenScaleChanged(); });
        };
        hookScreen(windowHandle()->screen());
        connect(windowHandle(), &QWindow::screenChanged, this, [this, hookScreen](QScreen* screen) {
            hookScreen(screen);
            screenScaleChanged();
        });
    }
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    m_grip->raise();
}

void TfrmXuanZeZhengShu3::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_grip)
        m_grip->move(width() - m_grip->width(), height() - m_grip->height());
}

void TfrmXuanZeZhengShu3::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(m_frameColor);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TfrmXuanZeZhengShu3::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != pnl_titlebar && watched != lbl_caption)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        toggleMaximized();
        return true;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_dragging = true;
            m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_dragging && (e->buttons() & Qt::LeftButton)) {
            if (isMaximized()) {
                // Dragged off the maximised place: restored under the mouse.
                const double share = width() > 0 ? double(m_dragOffset.x()) / width() : 0.5;
                showNormal();
                updateMaxState();
                m_dragOffset.setX(int(share * width()));
            }
            move(e->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
