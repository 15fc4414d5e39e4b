#pragma once
// Ctrl-C (SIGINT) and SIGTERM while korvel-cli runs: the handler only writes a byte to a pipe
// (all a signal handler may safely do); the event loop reads it and calls the stop, which ends
// what runs at its next safe point. The previous handlers come back when the object goes.
// While the operator is asked a question the event loop does not run: a signal then ends the
// process at once, as the shell's Ctrl-C would, with 128 + the signal.

#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT
public:
    // One at a time. False from Installed() when the pipe could not be made; the signals
    // then keep their previous handlers.
    explicit StopSignals(std::function<void(int signal)> stop, QObject* parent = nullptr);
    ~StopSignals() override;

    bool Installed() const { return m_installed; }
    // The signal that arrived first; 0 while none has.
    int Received() const { return m_received; }
    // A question waits for the terminal's answer (true) or no longer does.
    static void SetAsking(bool asking);

private:
    void Drain();

    std::function<void(int)> m_stop;
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
    bool m_installed = false;
    int m_received = 0;
};
