/*
 * Draws a label whose text is cut to the room its layout gives it. Painting and the tooltip both
 * take their text from shownText(), so they agree on whether it was cut.
 */
#include "shell/StatusPane.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

TStatusPane::TStatusPane(QWidget* parent) : QLabel(parent)
{
    // A small gap keeps neighbouring texts apart.
    setContentsMargins(2, 0, 10, 0);
}

QString TStatusPane::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize TStatusPane::sizeHint() const
{
    const QSize text = QLabel::sizeHint();
    return {qMax(text.width(), 120), text.height()};
}

QSize TStatusPane::minimumSizeHint() const
{
    // Room for two characters, the ellipsis and the margins, measured in the current font. QLabel
    // would ask for the width of the whole text here, and the layout could not squeeze the pane.
    const QMargins m = contentsMargins();
    return {m.left() + m.right() + fontMetrics().horizontalAdvance(QStringLiteral("招标…")), QLabel::minimumSizeHint().height()};
}

void TStatusPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment() | Qt::AlignVCenter), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

bool TStatusPane::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (shownText() != text())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}
