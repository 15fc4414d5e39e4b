/*
 * Fits a stored window geometry to the screens' available areas and keeps live windows on screen.
 * FitStoredGeometry first clamps the stored size, then picks the screen with the largest overlap;
 * when none overlaps, it takes the first screen and centres the window. It then reserves a title
 * strip, shrinks the size to the screen and slides the rectangle inside with Place. ScreenAreaOf
 * and KeepOnScreen make the same choice and placement for a window's current frame.
 * KeepWindowOnScreen combines them, first shrinking a window that is larger than its area.
 */
#include "ui/WindowFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Caps stored sizes, and bounds the positions accepted when there is no screen list.
constexpr qint64 kLargestWithoutScreen = 8192;
// Room above the client area for the title strip the window system draws.
constexpr int kTitleStrip = 30;

// Computed in qint64 so that stored left+width and the area product cannot overflow int.
// Rectangles that only touch give 0.
qint64 Overlap(const StoredGeometry& g, const QRect& screen) {
    const qint64 left = std::max<qint64>(g.left, screen.left());
    const qint64 top = std::max<qint64>(g.top, screen.top());
    const qint64 right = std::min<qint64>(g.left + g.width, qint64(screen.left()) + screen.width());
    const qint64 bottom =
        std::min<qint64>(g.top + g.height, qint64(screen.top()) + screen.height());
    if (right <= left || bottom <= top)
        return 0;
    return (right - left) * (bottom - top);
}

// Example: wanted 1900, size 400, area 0..1920 gives last 1520, so the result is 1520. With size
// 2000, last is -80, so the result is 0.
qint64 Place(qint64 wanted, qint64 size, qint64 areaStart, qint64 areaSize) {
    // Wholly inside when it fits; else at the area's start.
    const qint64 last = areaStart + areaSize - size;
    if (last < areaStart)
        return areaStart;
    return std::clamp(wanted, areaStart, last);
}

} // namespace

QRect FitStoredGeometry(const StoredGeometry& stored, const QList<QRect>& screens,
                        const QSize& minimum) {
    // Width and height are at least 1 and fit in an int before anything else is computed.
    StoredGeometry g = stored;
    // Clamped before the minimum is applied: a stored width of 0 becomes 1, then 300 if the
    // minimum is 300.
    g.width = std::clamp<qint64>(g.width, 1, kLargestWithoutScreen);
    g.height = std::clamp<qint64>(g.height, 1, kLargestWithoutScreen);
    g.width = std::max<qint64>(g.width, minimum.width());
    g.height = std::max<qint64>(g.height, minimum.height());

    if (screens.isEmpty()) {
        // With no screens, a position outside ±8192 on either axis falls back to 0,0.
        const bool sane = g.left > -kLargestWithoutScreen && g.left < kLargestWithoutScreen &&
                          g.top > -kLargestWithoutScreen && g.top < kLargestWithoutScreen;
        return QRect(sane ? int(g.left) : 0, sane ? int(g.top) : 0, int(g.width), int(g.height));
    }

    QRect screen;
    qint64 best = 0;
    for (const QRect& s : screens) {
        const qint64 overlap = Overlap(g, s);
        // The comparison is strict, so the first screen wins ties. A best of 0 means no screen
        // overlaps.
        if (overlap > best) {
            best = overlap;
            screen = s;
        }
    }
    const bool onNone = best == 0;
    if (onNone)
        screen = screens.first();
    // Only screens taller than 60 pixels give up their top 30 pixels to the title strip.
    if (screen.height() > 2 * kTitleStrip)
        screen.setTop(screen.top() + kTitleStrip);

    // The minimum wins over the screen size. A window can therefore stay larger than the screen,
    // and Place then puts it at the area's start.
    const qint64 width =
        std::max<qint64>(std::min<qint64>(g.width, screen.width()), minimum.width());
    const qint64 height =
        std::max<qint64>(std::min<qint64>(g.height, screen.height()), minimum.height());
    qint64 left = g.left;
    qint64 top = g.top;
    if (onNone) {
        // Centring example: a 1920-wide screen and width 800 give left = screen.left() + 560.
        left = screen.left() + (qint64(screen.width()) - width) / 2;
        top = screen.top() + (qint64(screen.height()) - height) / 2;
    }
    left = Place(left, width, screen.left(), screen.width());
    top = Place(top, height, screen.top(), screen.height());
    return QRect(int(left), int(top), int(width), int(height));
}

QList<QRect> AvailableScreenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

QRect ScreenAreaOf(const QRect& frame) {
    QRect area;
    // Starting at -1 makes the first screen the choice even when nothing overlaps. If the overlap
    // is zero, the primary screen replaces it below.
    qint64 best = -1;
    for (const QRect& s : AvailableScreenAreas()) {
        const QRect common = s.intersected(frame);
        const qint64 overlap = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (overlap > best) {
            best = overlap;
            area = s;
        }
    }
    // With no screens at all the area stays a null QRect, and KeepWindowOnScreen then returns
    // early because the area is invalid.
    if (best == 0 && QGuiApplication::primaryScreen())
        area = QGuiApplication::primaryScreen()->availableGeometry();
    return area;
}

QRect KeepOnScreen(const QRect& frame, const QRect& screen) {
    const qint64 left = Place(frame.left(), frame.width(), screen.left(), screen.width());
    const qint64 top = Place(frame.top(), frame.height(), screen.top(), screen.height());
    return QRect(int(left), int(top), frame.width(), frame.height());
}

void KeepWindowOnScreen(QWidget& window) {
    const QRect area = ScreenAreaOf(window.frameGeometry());
    if (!area.isValid() || area.contains(window.frameGeometry()))
        return;
    const QRect frame = window.frameGeometry();
    // The client size shrinks by the amount the frame exceeds the area, but never below the
    // window's minimum size.
    const int tooWide = std::max(0, frame.width() - area.width());
    const int tooHigh = std::max(0, frame.height() - area.height());
    if (tooWide > 0 || tooHigh > 0)
        window.resize(std::max(window.minimumWidth(), window.width() - tooWide),
                      std::max(window.minimumHeight(), window.height() - tooHigh));
    // The frame is read again after the resize, so the move uses the new size.
    window.move(KeepOnScreen(window.frameGeometry(), area).topLeft());
}
