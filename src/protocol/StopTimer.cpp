/*
 * Wraps a one-shot precise QTimer whose time-out calls stop, so a time-out and an explicit stop
 * both end in the one stopped signal.
 */
#include "protocol/StopTimer.h"

#include <QEventLoop>

StopTimer::StopTimer(int intervalMs, QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StopTimer::stop);
}

void StopTimer::start() {
    m_timer.start();
}

void StopTimer::stop() {
    // A time-out leaves QTimer inactive already; either way the wait ends.
    m_timer.stop();
    emit stopped();
}

void StopTimer::WaitUntilStopped() {
    // A stopped timer never emits again, so entering the loop then would never return.
    if (!m_timer.isActive())
        return;
    QEventLoop loop;
    connect(this, &StopTimer::stopped, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
}
