#pragma once
// The coloured state panels of the inputs and outputs: red while active, lime otherwise.
// The colour is the state the language switch reads back for hints and button captions.

#include <QColor>

class QFrame;
class QWidget;

namespace PanelColour {
inline QColor Active() {
    return QColor(255, 0, 0);
}
inline QColor Inactive() {
    return QColor(0, 255, 0);
}
} // namespace PanelColour

QFrame* MakeStatusPanel(const char* name, QWidget* parent);
void SetPanelColour(QFrame* panel, const QColor& colour);
QColor PanelColourOf(const QFrame* panel);
bool PanelIsRed(const QFrame* panel);
