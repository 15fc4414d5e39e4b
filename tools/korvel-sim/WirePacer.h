#pragma once
// A serial line at a given baud rate between a pseudo-terminal and the simulated device, both
// ways: a line reaches the device only after its last byte would have crossed the wire, and
// the device's answers reach the tool one after another, each after its own wire time
// (10 bits per byte). Timed by a timerfd, so the pacing is exact to microseconds rather than
// to the millisecond ticks of a QTimer. Used in place of PtyPort::Attach.

#include <QByteArray>
#include <QObject>

#include <deque>

class DeviceSimulator;
class PtyPort;
class QSocketNotifier;

class WirePacer : public QObject {
    Q_OBJECT
public:
    explicit WirePacer(int baud, QObject* parent = nullptr);
    ~WirePacer() override;

    // The port must not pace on its own (baud 0).
    void Attach(PtyPort* port, DeviceSimulator* simulator);

    // Bytes that crossed the wire so far, each way.
    qint64 BytesToDevice() const { return m_bytesToDevice; }
    qint64 BytesToTool() const { return m_bytesToTool; }
    // Wire time of those bytes in seconds.
    double WireSeconds() const;

signals:
    void DeliverToDevice(const QByteArray& bytes);
    void DeliverToTool(const QByteArray& bytes);

private:
    struct InFlight {
        qint64 DueNs;
        QByteArray Bytes;
    };
    void FromTool(const QByteArray& bytes);
    void FromDevice(const QByteArray& bytes);
    void Enqueue(std::deque<InFlight>& queue, qint64& wireFreeNs, const QByteArray& bytes);
    void OnTimer();
    void Arm();
    qint64 WireNs(qsizetype bytes) const;

    int m_baud;
    int m_timerFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::deque<InFlight> m_toDevice;
    std::deque<InFlight> m_toTool;
    qint64 m_toDeviceFreeNs = 0; // when the wire towards the device is free again
    qint64 m_toToolFreeNs = 0;
    qint64 m_bytesToDevice = 0;
    qint64 m_bytesToTool = 0;
};
