#pragma once
// Everything one run needs to talk to a device, created and wired together: traffic log,
// exchange, dispatcher, identity, USB link and its polling, serial link, connection
// management, and the device's settings, numbers, status and whole-tab operations. The window owns
// one; tests and other front ends do the same.

#include <QObject>

#include <functional>
#include <memory>

class AuthorizedNumbers;
class ConnectionManager;
class ConnectionView;
class DeviceIdentity;
class DeviceOperations;
class DeviceStatus;
class Dispatcher;
class Exchange;
class HIDComm;
class NumbersMT;
class OperatorDialogs;
class SerialLink;
class SettingsCatalogue;
class SettingsValues;
class TrafficLog;
class UsbPolling;

class DeviceSession : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error "HID initialization failed" when hidapi cannot start.
    explicit DeviceSession(QObject* parent = nullptr);
    ~DeviceSession() override;

    // Message boxes of the dispatcher and connection management.
    void SetDialogs(OperatorDialogs* dialogs);
    // The window: port group, captions, enabling rules and the identity fields.
    void SetView(ConnectionView* view);

    TrafficLog& Log() { return *m_log; }
    Exchange& Link() { return *m_exchange; }
    Dispatcher& Dispatch() { return *m_dispatcher; }
    DeviceIdentity& Identity() { return *m_identity; }
    HIDComm& Hid() { return *m_hid; }
    UsbPolling& Usb() { return *m_usb; }
    SerialLink& Serial() { return *m_serial; }
    ConnectionManager& Connection() { return *m_connection; }
    SettingsValues& Values() { return *m_values; }
    SettingsCatalogue& Settings() { return *m_settings; }
    NumbersMT& Numbers() { return *m_numbersTable; }
    AuthorizedNumbers& NumberRows() { return *m_numbers; }
    DeviceStatus& Status() { return *m_status; }
    DeviceOperations& Operations() { return *m_operations; }

    // Told after the numbers table was emptied or rebuilt; empty hooks do nothing.
    std::function<void()> EmptyNumbersTable;
    std::function<void()> RebuildNumbersTable;

private:
    void Wire();

    ConnectionView* m_view = nullptr;
    std::unique_ptr<TrafficLog> m_log;
    std::unique_ptr<Exchange> m_exchange;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<DeviceIdentity> m_identity;
    std::unique_ptr<HIDComm> m_hid;
    std::unique_ptr<UsbPolling> m_usb;
    std::unique_ptr<SerialLink> m_serial;
    std::unique_ptr<ConnectionManager> m_connection;
    std::unique_ptr<SettingsValues> m_values;
    std::unique_ptr<SettingsCatalogue> m_settings;
    std::unique_ptr<NumbersMT> m_numbersTable;
    std::unique_ptr<AuthorizedNumbers> m_numbers;
    std::unique_ptr<DeviceStatus> m_status;
    std::unique_ptr<DeviceOperations> m_operations;
};
