#pragma once
// The USB link: the HID device and its servicing. USBCommReadT takes every waiting report per
// tick, hands complete lines on, notes over-long lines and read errors, and reopens a lost
// device once no request waits. While a request waits for its answer the link is polled faster.

#include "transport/Link.h"

#include <QString>
#include <QTimer>

#include <functional>

class HIDComm;
class TrafficLog;

class UsbLink : public Link {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 20;
    static constexpr int WaitingIntervalMs = 1;
    // Bounds one tick's work if a device floods the link.
    static constexpr int DefaultReportsPerTick = 64;
    static constexpr int ReopenTimeoutMs = 5000;

    UsbLink(HIDComm& hid, TrafficLog& log, QObject* parent = nullptr);

    HIDComm& Hid() { return m_hid; }

    // One tick of USBCommReadT: takes the waiting reports, or reopens a lost device.
    void Poll();
    // The USB link is in use while the device is open or being reopened.
    bool LinkInUse() const;
    // Polls at WaitingInterval while a request waits, at IdleInterval otherwise.
    void SetRequestWaiting(bool waiting);

    // Opens the HID device and starts USBCommReadT. A device the system lists but that did
    // not open is Busy when the user may open its node (another program holds it), else
    // NoPermission; one it does not list is NotFound.
    OpenResult Open(const QString& name) override;
    bool IsOpen() const override;
    bool Write(const QByteArray& bytes) override;
    // Stops USBCommReadT and closes the device.
    void Close() override;

    QTimer USBCommReadT;                 // 20 ms, stopped at start
    int ReopenTimeout = ReopenTimeoutMs; // handshake time-out of a reopening
    int IdleInterval = DefaultIntervalMs;
    int WaitingInterval = WaitingIntervalMs;
    int ReportsPerTick = DefaultReportsPerTick; // reports taken at most in one tick

    // The reopening policy of the connection that owns the link; empty hooks do nothing.
    // Reopen: opens the device again and repeats the handshake.
    std::function<bool(int timeoutMs)> Reopen;
    // While false a failed reopening is not retried (the connection was closed meanwhile).
    std::function<bool()> ConnectionWanted;
    // While true a lost device is not reopened yet: the reopening's handshake must not run
    // inside a waiting request.
    std::function<bool()> ExchangeWaiting;

private:
    void DeliverLine();

    HIDComm& m_hid;
    TrafficLog& m_log;
    bool m_reopening = false; // Reopen runs from a tick
};
