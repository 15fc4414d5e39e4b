#include "session/StatusMonitor.h"

#include "config/DeviceStatus.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Exchange.h"
#include "protocol/OperationGate.h"
#include "resources/StringTable.h"

#include <QDateTime>

namespace {
constexpr quint16 kReadStatusStep = 112; // "Read status"
}

StatusMonitor::StatusMonitor(Exchange& exchange, OperationGate& gate, DeviceStatus& status,
                             DeviceIdentity& identity, QObject* parent)
    : QObject(parent), NowMs([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_exchange(exchange), m_gate(gate), m_status(status), m_identity(identity) {
    m_timer.setInterval(DefaultIntervalSeconds * 1000);
    // Coarse timers wake the process less often; a reading is no stopwatch.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StatusMonitor::Tick);
    connect(&m_exchange, &Exchange::BackgroundFinished, this, &StatusMonitor::Finished);
}

bool StatusMonitor::SetIntervalSeconds(int seconds) {
    if (seconds < MinIntervalSeconds || seconds > MaxIntervalSeconds)
        return false;
    SetIntervalMs(seconds * 1000);
    return true;
}

void StatusMonitor::SetIntervalMs(int ms) {
    m_timer.setInterval(qMax(1, ms));
}

void StatusMonitor::Start() {
    if (m_on)
        return;
    m_on = true;
    m_timer.start();
    emit OnChanged(true);
    Tick();
}

void StatusMonitor::Pause() {
    if (!m_on)
        return;
    m_on = false;
    m_timer.stop();
    EndStretch();
    emit OnChanged(false);
}

void StatusMonitor::Shutdown() {
    m_on = false;
    m_timer.stop();
    if (m_inFlight) {
        m_inFlight = false;
        m_gate.EndBackground();
    }
}

void StatusMonitor::LinkUp() {
    // The readings resume one interval after the connection is back.
    if (m_on)
        m_timer.start();
}

void StatusMonitor::LinkDown() {
    EndStretch();
}

void StatusMonitor::OperationChanged(bool busy) {
    // A full interval after an operation, so the operator's next click finds the link free.
    if (!busy && m_on)
        m_timer.start();
}

void StatusMonitor::EndStretch() {
    const bool had = m_history.HasReading();
    m_history.EndStretch(NowMs());
    if (had)
        emit StretchEnded();
}

void StatusMonitor::Tick() {
    if (!m_on || m_inFlight)
        return;
    // Nothing to read from a device in its loader; an operation (or one about to start) has
    // the link: this reading is skipped, the next tick tries again.
    if (!m_exchange.Connected() || m_identity.BootloaderMode || !m_gate.Idle() ||
        m_exchange.InProgress())
        return;
    const QString frame = m_exchange.BuildMessage(DeviceStatus::StatusRequest, QString());
    m_inFlight = true;
    m_gate.BeginBackground(m_exchange.BackgroundBoundMs());
    if (!m_exchange.StartBackground(frame, DeviceStatus::StatusReply)) {
        m_inFlight = false;
        m_gate.EndBackground();
    }
}

void StatusMonitor::Finished(ExchangeResult result) {
    if (!m_inFlight)
        return; // another part's background exchange
    m_inFlight = false;
    if (result == ExchangeResult::Done) {
        m_misses = 0;
        if (m_on) {
            MonitorReading r;
            r.Ms = NowMs();
            r.In1 = m_status.In1Active;
            r.In2 = m_status.In2Active;
            r.Out1 = m_status.Out1On;
            r.Out2 = m_status.Out2On;
            r.Signal = m_status.SignalLevel;
            r.Supply = m_status.SupplyVoltage;
            r.Battery = m_status.BatteryVoltage;
            r.Unit = m_identity.SerialNumber;
            m_history.Append(r);
            emit ReadingAdded(r);
        }
    } else if (result == ExchangeResult::LinkLost || result == ExchangeResult::NotConnected) {
        EndStretch();
    } else {
        ++m_misses;
        emit ReadingMissed(m_exchange.BackgroundOutcome(result, LoadText(kReadStatusStep),
                                                        DeviceStatus::StatusRequest,
                                                        DeviceStatus::StatusReply));
    }
    // Last: an operation that waited for this reading goes on once the stack unwinds.
    m_gate.EndBackground();
}
