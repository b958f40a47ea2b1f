#include "common/forms/TextRoom.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace textroom {

int glyphRoom(const QFontMetrics& metrics)
{
    return metrics.horizontalAdvance(QChar(0x6C49));
}

void fixAtLeast(QWidget& window, const QSize& designed)
{
    QSize size = designed;
    if (QLayout* layout = window.layout()) {
        layout->invalidate();
        size = size.expandedTo(layout->totalSizeHint());
    }
    if (const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size()).expandedTo(designed);
    window.setFixedSize(size);
}

} // namespace textroom
