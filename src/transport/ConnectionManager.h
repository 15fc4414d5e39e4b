#pragma once
// Which link is used and when it is open: the port group's handlers, the automatic search,
// opening USB or serial, the connect handshake (91/90, 95/94, 97/96) and closing.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class ConnectionView;
class DeviceIdentity;
class Exchange;
class HIDComm;
class OperatorDialogs;
class SerialLink;
class TrafficLog;
class UsbPolling;

class ConnectionManager : public QObject {
    Q_OBJECT
public:
    static constexpr int OpenTimeoutMs = 5000;
    static constexpr int SearchTimeoutMs = 200;
    static constexpr int SearchIntervalMs = 1000;

    ConnectionManager(Exchange& exchange, TrafficLog& log, DeviceIdentity& identity, HIDComm& hid,
                      UsbPolling& usb, SerialLink& serial, QObject* parent = nullptr);

    void SetView(ConnectionView* view) { m_view = view; }
    void SetDialogs(OperatorDialogs* dialogs) { m_dialogs = dialogs; }

    // Handlers of the port group.
    void OpenBtnClick();
    void CloseBtnClick();
    void AutoCommCBClick();
    void RBClick();
    void RefreshBtnClick();
    void ComCBoxChange();
    void ComCBoxClick();
    void ComCBoxKeyPress();
    void ConnectionTTimer();

    bool OpenUsbLink(const QString& name, int timeoutMs, bool logSuccess, bool logMissing);
    bool OpenComLink(const QString& name, int timeoutMs);
    bool ConnectHandshake(const QString& name, int timeoutMs);
    void CloseConnection();

    void SetOpenedControls();
    void SetClosedControls();

    void ShowBusy();
    void HideBusy();

    // The controls are closed: no link, and no automatic search that keeps them opened.
    bool ControlsClosed() const;
    // The device controls around an operation. Ending one enables them again, but a link lost
    // meanwhile has closed the controls, and the configuration bar stays as the close left it.
    void SetOperationControls(bool enable);

    bool Connected() const;
    // True while CloseConnection runs (it yields to the event loop): nothing may open then.
    bool Closing() const { return m_closing; }

    // Link state.
    bool Busy = false;
    QString PortName;
    bool AutoSearchActive = false;

    QTimer ConnectionT; // automatic search tick, 1000 ms
    // Time-outs, members so tests can shorten them.
    int OpenTimeout = OpenTimeoutMs;     // operator's Open
    int SearchTimeout = SearchTimeoutMs; // each try of the automatic search
    int CloseYieldRounds = 5;            // CloseConnection lets a waiting send end
    int CloseYieldMs = 20;

    // The numbers table arrives later; empty hooks do nothing.
    std::function<void()> EmptyNumbersTable;
    std::function<void()> RebuildNumbersTable;

signals:
    void ConnectionOpened(const QString& portName); // a handshake succeeded
    void ConnectionClosed();

private:
    void LogNote(const QString& text);
    void OnSerialPortLost();
    // A new link may open only when no close is under way and no request waits.
    bool MayOpen() const;
    // searching: a port that cannot be opened is noted in the traffic log and skipped, instead
    // of the operator's error box that ends the attempt.
    bool OpenComLinkFor(const QString& name, int timeoutMs, bool searching);

    Exchange& m_exchange;
    TrafficLog& m_log;
    DeviceIdentity& m_identity;
    HIDComm& m_hid;
    UsbPolling& m_usb;
    SerialLink& m_serial;
    ConnectionView* m_view = nullptr;
    OperatorDialogs* m_dialogs = nullptr;
    bool m_busyShown = false;
    bool m_closing = false;
};
