#pragma once
// Services the USB link: USBCommReadT takes one report per tick, hands complete lines on,
// notes over-long lines and read errors, and reopens a lost device.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class HIDComm;
class TrafficLog;

class UsbPolling : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 20;
    static constexpr int ReopenTimeoutMs = 5000;

    UsbPolling(HIDComm& hid, TrafficLog& log, QObject* parent = nullptr);

    void USBCommReadTTimer();
    void CloseUsbLink();
    // The USB link is in use while the device is open or being reopened.
    bool LinkInUse() const;

    QTimer USBCommReadT;                 // 20 ms, stopped at start
    int ReopenTimeout = ReopenTimeoutMs; // handshake time-out of a reopening

    // Filled by the owner.
    std::function<void(const QString& line)> LineReceived;
    std::function<bool(const QString& name, int timeoutMs, bool logSuccess, bool logMissing)>
        OpenUsbLink;
    // While false a failed reopening is not retried (the connection was closed meanwhile).
    std::function<bool()> ConnectionWanted;

private:
    HIDComm& m_hid;
    TrafficLog& m_log;
};
