/*
 * Builds the small per-setting read and upload buttons through one maker, which gives a named
 * button the style's down or up arrow icon and a fixed 24 by 22 size.
 */
#include "ui/SmallButtons.h"

#include "ui/WidgetNaming.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>

namespace {
QPushButton* MakeArrowButton(const char* name, QStyle::StandardPixmap arrow) {
    auto* b = MakeNamed<QPushButton>(name);
    b->setIcon(QApplication::style()->standardIcon(arrow));
    b->setFixedSize(24, 22);
    // With tab focus only, clicking the button leaves the input focus where it was.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}
} // namespace

QPushButton* MakeReadButton(const char* name) {
    return MakeArrowButton(name, QStyle::SP_ArrowDown);
}

QPushButton* MakeUploadButton(const char* name) {
    return MakeArrowButton(name, QStyle::SP_ArrowUp);
}
