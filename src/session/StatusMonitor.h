#pragma once
// The live monitor: reads the status (request 41, reply 40, as "Read status") every interval
// while it is on, the device is connected and no operation runs, and keeps what it read in
// its history. Its reading is a background exchange: it never waits in a nested loop, holds
// no controls and moves no busy indicator; an operation that starts meanwhile waits for it
// (OperationGate), and the readings go on after the operation. A lost link ends the current
// stretch; once the device is connected again the readings resume by themselves.

#include "protocol/Outcome.h"
#include "session/MonitorHistory.h"

#include <QObject>
#include <QTimer>

#include <functional>

class DeviceIdentity;
class DeviceStatus;
class Exchange;
class OperationGate;

class StatusMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalSeconds = 2;
    static constexpr int MinIntervalSeconds = 1;
    static constexpr int MaxIntervalSeconds = 60;

    StatusMonitor(Exchange& exchange, OperationGate& gate, DeviceStatus& status,
                  DeviceIdentity& identity, QObject* parent = nullptr);

    // 1 to 60 seconds; false (and unchanged) outside.
    bool SetIntervalSeconds(int seconds);
    int IntervalSeconds() const { return (m_timer.interval() + 999) / 1000; }
    // Any interval in milliseconds, for tests.
    void SetIntervalMs(int ms);
    int IntervalMs() const { return m_timer.interval(); }

    // On: a reading now (when the device can answer), then one every interval. Pause ends
    // the current stretch.
    void Start();
    void Pause();
    bool IsOn() const { return m_on; }

    const MonitorHistory& History() const { return m_history; }
    void ClearHistory() { m_history.Clear(); }
    // Readings missed in a row (no answer); 0 after a good one.
    int Misses() const { return m_misses; }

    // From the session: the connection opened or ended, an operation started or ended.
    void LinkUp();
    void LinkDown();
    void OperationChanged(bool busy);
    // Ends everything at once (the session goes away).
    void Shutdown();

    // Clock seam: tests pin the time.
    std::function<qint64()> NowMs;

signals:
    void ReadingAdded(const MonitorReading& reading);
    void StretchEnded();
    // A reading got no answer; the monitor goes on.
    void ReadingMissed(const Outcome& outcome);
    void OnChanged(bool on);

private:
    void Tick();
    void Finished(ExchangeResult result);
    void EndStretch();

    Exchange& m_exchange;
    OperationGate& m_gate;
    DeviceStatus& m_status;
    DeviceIdentity& m_identity;
    MonitorHistory m_history;
    QTimer m_timer;
    bool m_on = false;
    bool m_inFlight = false; // our background exchange runs
    int m_misses = 0;
};
