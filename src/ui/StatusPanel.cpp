/*
 * Makes and reads the sunken 22 by 22 state panels. Each panel's colour is held as its palette's
 * Window colour, which is drawn because the frame fills its own background.
 */
#include "ui/StatusPanel.h"

#include "ui/WidgetNaming.h"

#include <QFrame>
#include <QPalette>

QFrame* MakeStatusPanel(const char* name, QWidget* parent) {
    auto* panel = MakeNamed<QFrame>(name, parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAutoFillBackground(true);
    panel->setFixedSize(22, 22);
    SetPanelColour(panel, PanelColour::Inactive());
    return panel;
}

void SetPanelColour(QFrame* panel, const QColor& colour) {
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colour);
    panel->setPalette(pal);
}

QColor PanelColourOf(const QFrame* panel) {
    return panel->palette().color(QPalette::Window);
}

// Red means exactly the Active colour; any other colour reads as not red.
bool PanelIsRed(const QFrame* panel) {
    return PanelColourOf(panel) == PanelColour::Active();
}
