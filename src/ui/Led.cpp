/*
 * Paints a small round lamp whose fill follows its lit, known and enabled states; SetLit and
 * SetKnown repaint only when the value changes.
 */
#include "ui/Led.h"

#include <QPainter>

TLed::TLed(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
}

void TLed::SetLit(bool lit) {
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void TLed::SetKnown(bool known) {
    if (m_known == known)
        return;
    m_known = known;
    update();
}

void TLed::SetColours(const QColor& lit, const QColor& unlit) {
    m_litColour = lit;
    m_unlitColour = unlit;
    update();
}

void TLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_lit ? m_litColour : m_unlitColour;
    // An unknown state wins: grey even while disabled.
    if (!m_known)
        fill = UnknownColour();
    else if (!isEnabled())
        fill = m_lit ? QColor(150, 200, 150) : QColor(150, 150, 150);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(fill);
    // The 1.5 inset keeps the outline inside the widget: 16×16 gives a 13-pixel circle.
    p.drawEllipse(QRectF(1.5, 1.5, width() - 3.0, height() - 3.0));
}
