#pragma once
// Keeping windows on the screens: stored geometries come from a file anyone can edit, so they
// are read as 64-bit numbers and fitted to a screen before any rectangle is built from them.

#include <QList>
#include <QRect>
#include <QSize>
#include <QtGlobal>

class QWidget;

// A geometry as stored: left, top, width, height, any values.
struct StoredGeometry {
    qint64 left = 0;
    qint64 top = 0;
    qint64 width = 0;
    qint64 height = 0;
};

// Fits a stored geometry to the screens' available areas: the size is cut to the screen it
// is on (the one it overlaps most; with none, the first, where it is centred) and kept at
// least minimum, and the window is moved wholly onto that screen below a strip kept for its
// title, so the title, its top controls and its bottom bar are reachable. Empty screens list: the
// stored size cut to 8192 x 8192 at its stored position when that position is sane, else at 0, 0.
QRect FitStoredGeometry(const StoredGeometry& stored, const QList<QRect>& screens,
                        const QSize& minimum);

// The available area of the screen the frame overlaps most (the primary screen when it
// overlaps none); invalid without screens.
QRect ScreenAreaOf(const QRect& frame);
QList<QRect> AvailableScreenAreas();

// Once a window is shown and its frame is known: shrinks it (not below its minimum size) and
// moves it so that its frame lies on the screen it is on.
void KeepWindowOnScreen(QWidget& window);

// The frame moved (not resized) so that as much of it as fits lies on the screen, its top-left
// corner first.
QRect KeepOnScreen(const QRect& frame, const QRect& screen);
