#pragma once
// A one-shot timer that tells when it stops, for whatever reason: its own time-out or a
// stop() from the dispatcher. The exchange waits on that signal instead of polling.

#include <QObject>
#include <QTimer>

class StopTimer : public QObject {
    Q_OBJECT
public:
    explicit StopTimer(int intervalMs, QObject* parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    void setInterval(int ms) { m_timer.setInterval(ms); }
    int interval() const { return m_timer.interval(); }

    // Runs a nested event loop until the timer stops; returns at once if it is not running.
    void WaitUntilStopped();

signals:
    void stopped();

private:
    QTimer m_timer;
};
