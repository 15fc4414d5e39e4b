/*
 * Draws the language selector's two flag icons at run time, each into its own transparent 16 x 16
 * pixmap that is returned as a QIcon. Each function opens a fresh QPainter on a fresh pixmap, so
 * the functions share nothing but the size.
 */
#include "ui/FlagIcons.h"

#include <QPainter>
#include <QPixmap>

namespace {
constexpr int kSize = 16;
}

QIcon BulgarianFlag() {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Three equal stripes inside a 16 x 11 flag, centred vertically.
    const int top = 2;
    const QColor stripes[] = {QColor(255, 255, 255), QColor(0, 150, 110), QColor(214, 38, 18)};
    const int heights[] = {4, 4, 4};
    // Three 4-pixel stripes from y 2 fill rows 2 to 13 and leave y at 14, with two transparent
    // rows above and below.
    int y = top;
    for (int i = 0; i < 3; ++i) {
        p.fillRect(0, y, kSize, heights[i], stripes[i]);
        y += heights[i];
    }
    p.setPen(QColor(120, 120, 120));
    // With y at 14 the frame is 15 x 11 from (0, 2). A one-pixel pen outline covers one pixel more
    // than its width and height, so it edges the 16 x 12 stripes exactly.
    p.drawRect(0, top, kSize - 1, y - top - 1);
    return QIcon(pm);
}

QIcon BritishFlag() {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF flag(0, 2, kSize, 12);
    const QColor blue(1, 33, 105);
    const QColor red(200, 16, 46);
    // The clip keeps the 3-pixel diagonal pens from spilling into the transparent rows above and
    // below the flag.
    p.setClipRect(flag);
    p.fillRect(flag, blue);
    // Diagonals: white saltire with a thinner red one on top.
    p.setPen(QPen(Qt::white, 3.0));
    p.drawLine(flag.topLeft(), flag.bottomRight());
    p.drawLine(flag.bottomLeft(), flag.topRight());
    // Drawn after the white lines, so each thin red line lies on top of a white one.
    p.setPen(QPen(red, 1.0));
    p.drawLine(flag.topLeft(), flag.bottomRight());
    p.drawLine(flag.bottomLeft(), flag.topRight());
    // Upright cross: white, then red.
    const QPointF c = flag.center();
    p.setPen(Qt::NoPen);
    // With the centre at (8, 8), the white bars span 5.5 to 10.5 and the red ones 6.5 to 9.5,
    // which leaves a white fringe one pixel wide on each side.
    p.fillRect(QRectF(c.x() - 2.5, flag.top(), 5, flag.height()), Qt::white);
    p.fillRect(QRectF(flag.left(), c.y() - 2.5, flag.width(), 5), Qt::white);
    p.fillRect(QRectF(c.x() - 1.5, flag.top(), 3, flag.height()), red);
    p.fillRect(QRectF(flag.left(), c.y() - 1.5, flag.width(), 3), red);
    return QIcon(pm);
}
