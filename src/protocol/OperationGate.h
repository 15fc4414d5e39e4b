#pragma once
// The one owner of "an operation runs": every operation the operator or a front end starts
// enters here and leaves here, whatever way it ends. Nothing else keeps a busy flag.
// A background exchange (the status monitor's reading) is marked here too, without being an
// operation: it holds no controls and moves no busy indicator, but an operation that starts
// while one is in flight waits for it to end, so the two never interleave on the link.

#include <QObject>
#include <QPointer>

class OperationGate : public QObject {
    Q_OBJECT
public:
    // Whether the window's device controls are held disabled while the operation runs (the
    // whole-tab operations, scripts, firmware, restart and factory reset) or stay as they are
    // (a single setting, a numbers row, an output switch, the connect handshake).
    enum class Controls { Held, Kept };

    using QObject::QObject;

    bool Busy() const { return m_busy; }
    // True while an operation waits for a background exchange to end before it enters.
    bool Entering() const { return m_entering; }
    // Nothing runs and nothing waits to: a background exchange may start.
    bool Idle() const { return !m_busy && !m_entering && !m_background; }
    // True while the running operation holds the device controls.
    bool HoldsControls() const { return m_busy && m_controls == Controls::Held; }
    // False when an operation runs already (or waits to): the caller must not start. While a
    // background exchange is in flight it first waits for it, at most its bound; the world may
    // change meanwhile, so whatever stands after the wait decides.
    bool TryEnter(Controls controls = Controls::Held);
    void Leave();

    // A background exchange starts (it ends by boundMs at the latest) or ends.
    bool BackgroundRunning() const { return m_background; }
    void BeginBackground(int boundMs);
    void EndBackground();

signals:
    // held: whether the operation that starts or ends holds the device controls.
    void BusyChanged(bool busy, bool held);
    // The background exchange ended (an operation waiting for it goes on).
    void BackgroundEnded();

private:
    bool m_busy = false;
    bool m_entering = false;
    bool m_background = false;
    int m_backgroundBoundMs = 0;
    Controls m_controls = Controls::Held;
};

// Enters on construction (Entered() tells whether it could) and leaves on destruction. An
// operation waits with the event loop running: its session, gate included, may be gone by
// the time it unwinds, and then there is nothing left to leave.
class OperationScope {
public:
    explicit OperationScope(OperationGate& gate,
                            OperationGate::Controls controls = OperationGate::Controls::Held)
        : m_gate(&gate), m_entered(gate.TryEnter(controls)) {}
    ~OperationScope() {
        if (m_entered && m_gate)
            m_gate->Leave();
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;
    bool Entered() const { return m_entered; }

private:
    QPointer<OperationGate> m_gate;
    bool m_entered;
};
