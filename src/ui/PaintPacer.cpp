#include "ui/PaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

TPaintPacer::TPaintPacer(QWidget& window, QObject* parent) : QObject(parent), m_window(&window) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { Release(); });
    window.installEventFilter(this);
    m_sincePaint.start();
}

TPaintPacer::~TPaintPacer() {
    if (m_window)
        m_window->removeEventFilter(this);
}

void TPaintPacer::SetPaced(bool paced) {
    if (paced == m_paced)
        return;
    m_paced = paced;
    if (!paced) {
        m_timer.stop();
        Release();
    }
}

void TPaintPacer::FrameSent() {
    if (m_paced && m_held && m_sincePaint.elapsed() >= IntervalMs)
        Release();
}

bool TPaintPacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || event->type() != QEvent::UpdateRequest || !m_paced || m_releasing)
        return QObject::eventFilter(watched, event);
    // Held: the dirty regions keep collecting and are painted after the next request, or when
    // the fallback interval is up.
    m_held = true;
    if (!m_timer.isActive())
        m_timer.start(IntervalMs * FallbackFactor);
    return true;
}

void TPaintPacer::Release() {
    if (!m_held || !m_window)
        return;
    m_held = false;
    m_timer.stop();
    // The held request is sent now; the window paints everything collected meanwhile.
    m_releasing = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_releasing = false;
    m_sincePaint.start();
}
