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

void TLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_lit ? QColor(0, 230, 0) : QColor(0, 90, 0);
    if (!isEnabled())
        fill = m_lit ? QColor(150, 200, 150) : QColor(150, 150, 150);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, width() - 3.0, height() - 3.0));
}
