/*
 * Paints small pictures with QPainter onto transparent pixmaps, so whatever lies behind them shows
 * through. The larger pictures take their measures from the requested size, while the title bar
 * glyphs use fixed coordinates on a 12 × 12 canvas. Nothing is kept between calls: each call
 * paints a new pixmap and returns it.
 */
#include "export/forms/CertPictures.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace certpictures {

QPixmap picture(Kind kind, QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(43, 87, 154);
    // The measures below are fractions of these two, so a picture stretches with its size: at 120
    // × 96 the pen is 3 px wide and the key body 60 × 38.4.
    const double w = size.width();
    const double h = size.height();
    p.setPen(QPen(blue, std::max(1.0, w / 40)));
    switch (kind) {
    case Kind::UsbKey: {
        // A key body with its plug.
        const QRectF body(w * 0.18, h * 0.30, w * 0.50, h * 0.40);
        p.setBrush(blue.lighter(170));
        p.drawRoundedRect(body, h * 0.08, h * 0.08);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(body.right(), h * 0.38, w * 0.16, h * 0.24));
        p.setBrush(blue);
        p.drawEllipse(QPointF(body.left() + body.width() * 0.28, body.center().y()), h * 0.08, h * 0.08);
        break;
    }
    case Kind::MobileApp:
    case Kind::MutualApp: {
        // A phone with a code on its screen; the mutual app's in green.
        const QColor tone = kind == Kind::MobileApp ? blue : QColor(30, 140, 80);
        p.setPen(QPen(tone, std::max(1.0, w / 40)));
        const QRectF phone(w * 0.34, h * 0.08, w * 0.32, h * 0.84);
        p.setBrush(Qt::white);
        p.drawRoundedRect(phone, w * 0.04, w * 0.04);
        // Seven cells across the phone: five for the code and one blank at each side.
        const double cell = phone.width() / 7;
        p.setPen(Qt::NoPen);
        p.setBrush(tone);
        // Bit 0 is the leftmost column, so a row reads mirrored: 0b10111 fills columns 0, 1, 2 and
        // 4.
        const int code[5] = {0b10101, 0b01110, 0b11011, 0b00100, 0b10111};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                if (code[r] & (1 << c))
                    p.drawRect(QRectF(phone.left() + cell * (c + 1), phone.top() + h * 0.2 + cell * r, cell, cell));
        break;
    }
    }
    return pm;
}

QPixmap titleGlyph(Glyph glyph, int alpha)
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40, alpha), 1.2));
    switch (glyph) {
    case Glyph::Close:
        p.drawLine(QPointF(1.5, 1.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 1.5), QPointF(1.5, 10.5));
        break;
    case Glyph::Minimize:
        p.drawLine(QPointF(1.5, 6.5), QPointF(10.5, 6.5));
        break;
    case Glyph::Maximize:
        p.drawRect(QRectF(1.5, 1.5, 9, 9));
        break;
    case Glyph::Restore:
        p.drawRect(QRectF(1.5, 3.5, 7, 7));
        // Traces just the part of the rear window that the front square leaves visible, starting
        // and ending on the square's edges.
        p.drawPolyline(QPolygonF({QPointF(3.5, 3.5), QPointF(3.5, 1.5), QPointF(10.5, 1.5), QPointF(10.5, 8.5),
                                  QPointF(8.5, 8.5)}));
        break;
    }
    return pm;
}

} // namespace certpictures
