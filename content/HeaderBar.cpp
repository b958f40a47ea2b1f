/*
 * Works out where a header bar's marker, title and buttons go and moves the widgets there. The
 * arithmetic is a plain function that touches no widget; the bar feeds it its own size and the
 * measured label and button sizes, then applies the result. Adding a button, resizing and the
 * setters for scale and right gap end in the same relayout, so no caller has to place anything.
 */
#include "content/HeaderBar.h"

#include "bid/ScreenScale.h"

#include <QLabel>
#include <QPushButton>

namespace content {

HeaderBarPlaces headerBarPlaces(QSize bar, int titleHeight, const QList<QSize>& buttons, int percent,
                                bool scaledRightGap)
{
    auto s = [percent](int n) { return ScaledSize(n, percent); };
    HeaderBarPlaces out;
    const int mh = s(18);
    // In a bar 36 high with a marker of 18, the top is (36 - 18 - 2) / 2 = 8.
    out.marker = QRect(1, (bar.height() - mh - 2) / 2, s(4), mh);
    out.title = QPoint(s(20), (bar.height() - titleHeight - 2) / 2);
    int left = 0, top = 0;
    // Bar 800 wide, buttons 80 and 60, gaps of 20: lefts are 700, then 700 - 60 - 20 = 620. The
    // later buttons share the first one's top.
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        if (i == 0) {
            left = bar.width() - buttons[i].width() - (scaledRightGap ? s(20) : 20);
            top = (bar.height() - buttons[i].height()) / 2;
        } else {
            left = left - buttons[i].width() - s(20);
        }
        out.buttons << QPoint(left, top);
    }
    return out;
}

THeaderBar::THeaderBar(const QString& objectName, const QString& markerName, const QString& titleName,
                       const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setFixedHeight(36);
    setAutoFillBackground(true);
    m_marker = new QLabel(this);
    m_marker->setObjectName(markerName);
    m_marker->setStyleSheet(QStringLiteral("background-color: #2f7fd0;"));
    m_title = new QLabel(title, this);
    m_title->setObjectName(titleName);
    relayout();
}

QPushButton* THeaderBar::addButton(const QString& objectName, const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(objectName);
    // The order of calls is the order on screen, starting at the right edge.
    m_buttons << b;
    relayout();
    return b;
}

void THeaderBar::relayout()
{
    // Until a scale is set the bar uses the design sizes.
    const int percent = m_scale ? ScalePercent(m_scale->ScaleFactor) : 100;
    m_title->adjustSize();
    QList<QSize> sizes;
    for (QPushButton* b : m_buttons) {
        // Fitted before it is measured, since the places depend on the final widths.
        b->adjustSize();
        sizes << b->size();
    }
    const HeaderBarPlaces places = headerBarPlaces(size(), m_title->height(), sizes, percent, m_scaledRightGap);
    m_marker->setGeometry(places.marker);
    m_title->move(places.title);
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->move(places.buttons[i]);
}

void THeaderBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

} // namespace content
