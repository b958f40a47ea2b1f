/*
 * Lays out a header bar with the marker and title from the left and the buttons from the right,
 * each centred vertically. relayout does all the placing and runs again after each change made
 * through this class that can move an item, as well as on resizing. Fixed distances go through
 * toScreen, while text-dependent sizes come from the widgets' size hints.
 */
#include "shell/PageHeader.h"

#include "bid/ScreenScale.h"

#include <QLabel>
#include <QPushButton>

TPageHeader::TPageHeader(const QString& prefix, const QString& title, const ScreenScale* scale, QWidget* parent)
    : QWidget(parent), m_scale(scale)
{
    setObjectName(prefix + QStringLiteral("_header"));
    setFixedHeight(toScreen(48));
    m_marker = new QLabel(this);
    m_marker->setObjectName(prefix + QStringLiteral("_bt_fgf"));
    m_marker->setStyleSheet(QStringLiteral("background:#1f6fb2;"));
    m_title = new QLabel(title, this);
    m_title->setObjectName(prefix + QStringLiteral("_bt_xsxx"));
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    relayout();
}

QPushButton* TPageHeader::addButton(const QString& objectName, const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(objectName);
    m_buttons << b;
    relayout();
    return b;
}

void TPageHeader::setButtonsVisible(bool visible)
{
    for (QPushButton* b : m_buttons)
        b->setVisible(visible);
    relayout();
}

void TPageHeader::relayout()
{
    const int h = height();
    const int mw = toScreen(4), mh = toScreen(18);
    m_marker->setGeometry(toScreen(1), (h - mh) / 2, mw, mh);
    const int left = toScreen(20);
    m_title->adjustSize();
    int tw = m_title->sizeHint().width();
    // Unscaled, a bar 300 wide leaves 300 - 20 - 20 = 260 for the title. The inner max stops a
    // very narrow bar from giving a negative width.
    if (m_limitTitle)
        tw = std::min(tw, std::max(0, width() - left - toScreen(20)));
    m_title->setGeometry(left, (h - m_title->sizeHint().height()) / 2, tw, m_title->sizeHint().height());
    int right = width() - toScreen(20);
    for (QPushButton* b : m_buttons) {
        // isHidden is true only after an explicit hide, so buttons are placed even before the bar
        // is first shown. A hidden one leaves no gap.
        if (b->isHidden())
            continue;
        const QSize s = b->sizeHint();
        b->setGeometry(right - s.width(), (h - s.height()) / 2, s.width(), s.height());
        right -= s.width() + toScreen(20);
    }
}

int TPageHeader::toScreen(int designSize) const
{
    return m_scale ? m_scale->toScreen(designSize) : designSize;
}

void TPageHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}
