#include "protocol/OperationGate.h"

#include <QEventLoop>
#include <QTimer>

bool OperationGate::TryEnter(Controls controls) {
    if (m_busy || m_entering)
        return false;
    if (m_background) {
        // The background exchange ends on its own within its bound; waiting here (instead of
        // refusing) keeps the operator's click from being lost to a status reading.
        QPointer<OperationGate> self(this);
        m_entering = true;
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &OperationGate::BackgroundEnded, &loop, &QEventLoop::quit);
        bound.start(m_backgroundBoundMs);
        loop.exec(QEventLoop::AllEvents);
        if (!self)
            return false; // the session went away while this waited
        m_entering = false;
        if (m_busy || m_background)
            return false;
    }
    m_busy = true;
    m_controls = controls;
    emit BusyChanged(true, controls == Controls::Held);
    return true;
}

void OperationGate::Leave() {
    if (!m_busy)
        return;
    m_busy = false;
    emit BusyChanged(false, m_controls == Controls::Held);
}

void OperationGate::BeginBackground(int boundMs) {
    m_background = true;
    m_backgroundBoundMs = boundMs;
}

void OperationGate::EndBackground() {
    if (!m_background)
        return;
    m_background = false;
    emit BackgroundEnded();
}
