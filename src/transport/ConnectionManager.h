#pragma once
// Which link is used and when it is open, in device terms: connect to a port, search for a
// device until a deadline, close. Opening is always followed by the connect handshake
// (91/90, 95/94, 97/96); only a successful handshake makes the connection usable.
// The port group's controls and their enabling belong to the window.

#include "protocol/Exchange.h"
#include "protocol/Outcome.h"
#include "transport/PortOption.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class DeviceIdentity;
class Link;
class OperationGate;
class SerialLink;
class TrafficLog;
class UsbLink;

class ConnectionManager : public QObject {
    Q_OBJECT
public:
    static constexpr int OpenTimeoutMs = 5000;
    static constexpr int SearchTimeoutMs = 200;
    static constexpr int SearchIntervalMs = 1000;

    ConnectionManager(Exchange& exchange, TrafficLog& log, DeviceIdentity& identity, UsbLink& usb,
                      SerialLink& serial, OperationGate& gate, QObject* parent = nullptr);

    // USB or a serial port: opens it and runs the handshake; the outcome says why it failed.
    // Auto: starts the search with no deadline (Search()). None: nothing.
    Outcome Connect(const PortOption& port);
    // The automatic search: USB, then every listed serial port, once per interval, until a
    // device answers, Close, or the deadline (0: none) passes, which emits SearchFailed.
    // firstTickNow: the first round runs at once instead of after one interval.
    void Search(int deadlineMs = 0, bool firstTickNow = false);
    // Ends a search and closes the connection (nothing but the search when none is open).
    void Close();

    bool Connected() const;
    bool Searching() const { return AutoSearchActive; }
    // True while CloseConnection runs (it yields to the event loop): nothing may open then.
    bool Closing() const { return m_closing; }
    // A new link may open only when no close is under way and no request waits.
    bool MayOpen() const;
    // The system's serial ports, sorted as text.
    QStringList PortList() const;
    // The attached USB units by the names --port takes ("usb:PATH"), in the system's order.
    static QStringList UsbUnitNames();

    // The routines of connecting, as the device's documentation names them.
    bool OpenUsbLink(const QString& name, int timeoutMs, bool logSuccess, bool logMissing);
    bool OpenComLink(const QString& name, int timeoutMs);
    bool ConnectHandshake(const QString& name, int timeoutMs);
    void CloseConnection();
    // One tick of ConnectionT: tries USB, then every listed serial port, once.
    void SearchRound();

    // While a firmware transfer runs, a lost USB device is not reopened (polling goes on).
    void SetTransferRunning(bool running) { m_transferRunning = running; }
    bool TransferRunning() const { return m_transferRunning; }

    // Link state.
    QString PortName;
    bool AutoSearchActive = false;

    QTimer ConnectionT; // automatic search tick, 1000 ms
    // Time-outs; the session sets them from its options.
    int OpenTimeout = OpenTimeoutMs;                  // Connect
    int ExchangeTimeout = Exchange::DefaultTimeoutMs; // the exchange's wait after a handshake
    int SearchTimeout = SearchTimeoutMs;              // each try of the automatic search
    int CloseYieldRounds = 5;                         // CloseConnection lets a waiting send end
    int CloseYieldMs = 20;

    // The numbers table follows the connection; empty hooks do nothing.
    std::function<void()> EmptyNumbersTable;
    std::function<void()> RebuildNumbersTable;

signals:
    void ConnectionOpened(const QString& portName); // a handshake succeeded
    void ConnectionClosed();
    // The serial device went away under the open connection (closed already); reason in words.
    // Under a search without deadline the search starts again.
    void ConnectionLost(const QString& reason);
    // The search's deadline passed with no device found; the search has ended.
    void SearchFailed();
    void SearchingChanged(bool searching);

private:
    void LogNote(const QString& text);
    void OnSerialPortLost(const QString& reason);
    void SetSearching(bool searching);
    // A search past its deadline with no device ends here (SearchFailed); true then.
    bool EndSearchIfExpired();
    // searching: a port that cannot be opened is noted in the traffic log and skipped.
    bool OpenComLinkFor(const QString& name, int timeoutMs, bool searching);
    // The link opened: logs it, makes it the exchange's link and runs the handshake.
    bool UseOpenedLink(Link& link, const QString& name, int timeoutMs, bool logSuccess);
    bool HandshakeSteps();
    // Selects the USB unit the option names for this and every later open; plain "usb" with
    // several units attached is refused (false), why naming each of them.
    bool SelectUsbUnit(const PortOption& port, QString* why);
    // The USB unit went away during the handshake and the connection waits for it.
    bool UsbUnitAwaited() const;
    // A USB link OpenUsbLink took: done once the unit told who it is; lost before that, it is
    // waited for, but nothing is connected yet.
    Outcome UsbLinkTaken(const QString& step) const;
    // "usb:serial=SN": each attached USB unit is opened once and asked its serial number, and
    // the one that tells SN stays connected; the others are closed again. None: the outcome
    // names SN as not found and lists what each unit was (UsbBySerial.cpp).
    Outcome ConnectUsbBySerial(const QString& serial);

    Exchange& m_exchange;
    TrafficLog& m_log;
    DeviceIdentity& m_identity;
    UsbLink& m_usb;
    SerialLink& m_serial;
    OperationGate& m_gate;
    bool m_closing = false;
    bool m_transferRunning = false;
    bool m_searchResumes = false; // a lost serial device starts the search again
    QDeadlineTimer m_searchDeadline{QDeadlineTimer::Forever};
    Outcome m_openFailure; // why the last open by Connect failed
    // The last handshake got the unit's identity (a USB unit lost during it is waited for,
    // yet nothing is known of it).
    bool m_handshakeComplete = false;
    // While ConnectUsbBySerial probes: the serial number wanted; a handshake with another
    // unit closes that connection again and keeps the number it told in m_probedSerial.
    QString m_wantedSerial;
    QString m_probedSerial;
};
