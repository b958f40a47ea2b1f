/*
 * Builds a borderless, translucent message panel that centres itself whenever it is shown.
 * ShowPages() sets colour and text and starts the timer that closes the panel, while setMessage()
 * only swaps the text; neither shows the window, which is left to the caller. The colours live in
 * LabelMsg's palette, which ShowPages() and useWorkbenchLook() both rewrite, so the later call
 * decides the background.
 */
#include "common/forms/frmWait.h"

#include "common/forms/WaitWindows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QColor kFormColour(255, 255, 0);
}

QColor RgbHexToColor(const QString& rrggbb, const QColor& fallback)
{
    // Exactly six hex digits pass, so the conversions below cannot fail: "FFCC00" gives 255, 204,
    // 0, while "#FFCC00" or an empty text gives the fallback.
    static const QRegularExpression hex6(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!hex6.match(rrggbb).hasMatch())
        return fallback;
    return QColor(rrggbb.mid(0, 2).toInt(nullptr, 16), rrggbb.mid(2, 2).toInt(nullptr, 16),
                  rrggbb.mid(4, 2).toInt(nullptr, 16));
}

TfrmWait::TfrmWait(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmWait"));
    waitwindows::mark(this);
    setWindowOpacity(200.0 / 255.0);
    resize(420, 90);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    LabelMsg = new QLabel(this);
    LabelMsg->setObjectName(QStringLiteral("LabelMsg"));
    LabelMsg->setAlignment(Qt::AlignCenter);
    LabelMsg->setWordWrap(true);
    // Without this the label would not paint the palette's Window colour.
    LabelMsg->setAutoFillBackground(true);
    QFont f = LabelMsg->font();
    f.setPointSizeF(f.pointSizeF() * 1.25);
    LabelMsg->setFont(f);
    QPalette pal = LabelMsg->palette();
    pal.setColor(QPalette::Window, kFormColour);
    pal.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    LabelMsg->setPalette(pal);
    LabelMsg->setStyleSheet(QStringLiteral("QLabel#LabelMsg { border: 1px solid #c8b400; padding: 8px; }"));
    layout->addWidget(LabelMsg);

    Timer1 = new QTimer(this);
    Timer1->setInterval(2000);
    Timer1->setSingleShot(false);
    connect(Timer1, &QTimer::timeout, this, &TfrmWait::Timer1Timer);
}

void TfrmWait::ShowPages(const QString& colorText, const QString& info, int ms)
{
    QPalette pal = LabelMsg->palette();
    pal.setColor(QPalette::Window, RgbHexToColor(colorText, kFormColour));
    LabelMsg->setPalette(pal);
    LabelMsg->setText(info);
    Timer1->setInterval(ms);
    // Starting a running timer restarts it, so a second call gets its full time.
    Timer1->start();
}

void TfrmWait::setMessage(const QString& text)
{
    LabelMsg->setText(text);
    // Paints immediately, for callers that keep the event loop blocked.
    LabelMsg->repaint();
}

void TfrmWait::setStayOnTop(bool onTop)
{
    // Changing a window flag hides a visible window in Qt, so set this before showing it or show
    // it again afterwards.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void TfrmWait::useWorkbenchLook()
{
    resize(395, 127);
    setStayOnTop(true);
    QPalette pal = LabelMsg->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    pal.setColor(QPalette::WindowText, Qt::white);
    LabelMsg->setPalette(pal);
    QFont f = LabelMsg->font();
    f.setBold(true);
    LabelMsg->setFont(f);
    LabelMsg->setStyleSheet(QString());
}

void TfrmWait::Timer1Timer()
{
    // The timer repeats, so it is stopped before it can fire again on the closed window.
    Timer1->stop();
    close();
}

void TfrmWait::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TfrmWait::FormShow()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On a 1920 by 1040 area starting at 0, 0, the 420 by 90 panel goes to 750, 475.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}
