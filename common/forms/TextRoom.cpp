/*
 * Measures texts and layouts in the fonts in use and turns the results into widths and fixed
 * window sizes.
 */
#include "common/forms/TextRoom.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace textroom {

int glyphRoom(const QFontMetrics& metrics)
{
    return metrics.horizontalAdvance(QChar(0x6C49));
}

int titleBarWidth(const QWidget& window, const QString& caption)
{
    QString title = caption;
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !title.endsWith(program))
        title = title.isEmpty() ? program : title + QStringLiteral(" — ") + program;
    QFont font = window.font();
    font.setBold(true);
    // The frame's icon and its three buttons take about this much beside the text.
    return QFontMetrics(font).horizontalAdvance(title) + 160;
}

void fixAtLeast(QWidget& window, const QSize& designed)
{
    QSize size = designed;
    if (QLayout* layout = window.layout()) {
        // Drops the layout's cached hints, so texts changed since the last call are measured anew.
        layout->invalidate();
        size = size.expandedTo(layout->totalSizeHint());
    }
    // The design is applied last and wins over the screen: designed 800x600, a layout asking for
    // 1200x500 and 1000x700 available give 1000x600.
    if (const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size()).expandedTo(designed);
    window.setFixedSize(size);
}

} // namespace textroom
