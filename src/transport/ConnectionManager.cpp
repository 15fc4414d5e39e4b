#include "transport/ConnectionManager.h"

#include "firmware/DeviceIdentity.h"
#include "protocol/Exchange.h"
#include "protocol/OperatorDialogs.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"
#include "transport/ConnectionView.h"
#include "transport/HIDComm.h"
#include "transport/SerialLink.h"
#include "transport/UsbPolling.h"

#include <QCoreApplication>
#include <QThread>

namespace {
constexpr quint16 kConnectionCaption = 46;
constexpr quint16 kOpenedSuccessfully = 327;
constexpr quint16 kIsClosed = 328;
constexpr quint16 kPortInaccessible = 334;
constexpr quint16 kNoUsbDevice = 338;
constexpr quint16 kNoSerialRights = 344;
constexpr quint16 kNoUsbRights = 345;
const QString kUsbPortName = QStringLiteral("USB");
} // namespace

ConnectionManager::ConnectionManager(Exchange& exchange, TrafficLog& log, DeviceIdentity& identity,
                                     HIDComm& hid, UsbPolling& usb, SerialLink& serial,
                                     QObject* parent)
    : QObject(parent), m_exchange(exchange), m_log(log), m_identity(identity), m_hid(hid),
      m_usb(usb), m_serial(serial) {
    ConnectionT.setInterval(SearchIntervalMs);
    connect(&ConnectionT, &QTimer::timeout, this, &ConnectionManager::ConnectionTTimer);
    connect(&m_serial, &SerialLink::ConnectedChanged, this, [this](bool connected) {
        if (m_view)
            m_view->SetComLedLit(connected);
    });
    connect(&m_serial, &SerialLink::PortLost, this, &ConnectionManager::OnSerialPortLost);
}

bool ConnectionManager::Connected() const {
    return m_exchange.Connected;
}

void ConnectionManager::LogNote(const QString& text) {
    m_log.LogTraffic(text, QString());
}

void ConnectionManager::OpenBtnClick() {
    if (!m_view)
        return;
    SetOpenedControls();
    if (m_view->AutoChecked()) {
        ConnectionT.start();
        AutoSearchActive = true;
        return;
    }
    switch (m_view->SelectedPort()) {
    case PortChoice::Usb:
        OpenUsbLink(kUsbPortName, OpenTimeout, true, true);
        break;
    case PortChoice::Com:
        OpenComLink(m_view->PortText().trimmed(), OpenTimeout);
        break;
    case PortChoice::None:
        break;
    }
}

void ConnectionManager::CloseBtnClick() {
    SetClosedControls();
    CloseConnection();
}

bool ConnectionManager::OpenUsbLink(const QString& name, int timeoutMs, bool logSuccess,
                                    bool logMissing) {
    if (m_exchange.UpdateInProgress) {
        // During a firmware transfer a lost device is not reopened; polling goes on.
        m_usb.USBCommReadT.start();
        return false;
    }
    switch (m_hid.Open()) {
    case 0:
        m_usb.USBCommReadT.start();
        if (logSuccess)
            LogNote(name + LoadText(kOpenedSuccessfully));
        return ConnectHandshake(name, timeoutMs);
    case -2:
        if (logMissing) {
            LogNote(LoadText(kNoUsbDevice));
            if (m_hid.DevicePresent())
                LogNote(LoadText(kNoUsbRights));
        }
        return false;
    default:
        return false;
    }
}

bool ConnectionManager::OpenComLink(const QString& name, int timeoutMs) {
    if (!m_serial.Open(name)) {
        if (m_serial.LastOpenFailure() == SerialLink::OpenFailure::NoPermission)
            LogNote(name + QStringLiteral(": ") + LoadText(kNoSerialRights));
        if (m_dialogs)
            m_dialogs->Error(LoadText(kPortInaccessible));
        SetClosedControls();
        return false;
    }
    LogNote(name + LoadText(kOpenedSuccessfully));
    m_serial.ClearBuffers();
    m_serial.ResetPacketBuffer();
    return ConnectHandshake(name, timeoutMs);
}

bool ConnectionManager::ConnectHandshake(const QString& name, int timeoutMs) {
    PortName = name;
    if (EmptyNumbersTable)
        EmptyNumbersTable();
    m_exchange.TimeoutT.setInterval(timeoutMs);
    m_exchange.Connected = true;
    Busy = true;
    bool ok = false;
    try {
        ok = m_exchange.SendAndWait(
            m_exchange.BuildMessage(DeviceIdentity::VersionRequest, QString()),
            DeviceIdentity::VersionReply);
        if (ok) {
            if (!m_identity.BootloaderMode &&
                m_exchange.SendAndWait(
                    m_exchange.BuildMessage(DeviceIdentity::SerialNumberRequest, QString()),
                    DeviceIdentity::SerialNumberReply)) {
                m_exchange.SendAndWait(
                    m_exchange.BuildMessage(DeviceIdentity::SimIdRequest, QString()),
                    DeviceIdentity::SimIdReply);
            }
            if (RebuildNumbersTable)
                RebuildNumbersTable();
        }
        if (m_view)
            m_view->SetUpdateMode(m_identity.BootloaderMode);
    } catch (...) {
        ok = false; // a failing step fails the handshake; the connection is closed below
    }
    Busy = false;
    if (!ok) {
        CloseConnection();
        return false;
    }
    m_exchange.TimeoutT.setInterval(Exchange::DefaultTimeoutMs);
    AutoSearchActive = false;
    if (m_view) {
        m_view->SetTrafficViewCaption(PortName);
        m_view->SetConnectionLabel(LoadText(kConnectionCaption) + PortName);
    }
    emit ConnectionOpened(PortName);
    return true;
}

void ConnectionManager::CloseConnection() {
    if (!m_exchange.Connected)
        return;
    m_exchange.Connected = false;
    try {
        if (m_usb.LinkInUse())
            m_usb.CloseUsbLink();
        else
            m_serial.CloseComLink();
        LogNote(PortName + LoadText(kIsClosed));
    } catch (...) {
        // Closing goes on whatever failed.
    }
    if (m_exchange.TimeoutT.isActive()) {
        // Lets a SendAndWait waiting underneath see its wait end.
        m_exchange.TimeoutT.stop();
        for (int i = 0; i < CloseYieldRounds; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(ulong(CloseYieldMs));
        }
    }
    m_identity.UpdateChunkSize = 0;
    if (EmptyNumbersTable)
        EmptyNumbersTable();
    PortName.clear();
    if (m_view) {
        m_view->SetTrafficViewCaption(QString());
        m_view->SetConnectionLabel(LoadText(kConnectionCaption));
        m_view->ShowDevInfoCaption(QString());
        m_view->ShowPlainCaption();
    }
    Busy = false;
    emit ConnectionClosed();
}

void ConnectionManager::ConnectionTTimer() {
    if (!m_view || !m_view->AutoChecked() || !AutoSearchActive) {
        ConnectionT.stop();
        return;
    }
    ConnectionT.stop();
    bool keepSearching = true;
    try {
        if (!m_exchange.Connected) {
            if (OpenUsbLink(kUsbPortName, SearchTimeout, true, true)) {
                keepSearching = false;
            } else {
                for (const QString& name : m_serial.PortList()) {
                    // A port that could not be opened at all ended the search (error box,
                    // closed controls): connecting another port now would leave the
                    // controls showing "closed" over an open connection.
                    if (!AutoSearchActive)
                        break;
                    if (OpenComLink(name.trimmed(), SearchTimeout)) {
                        keepSearching = false;
                        break;
                    }
                }
            }
        }
    } catch (...) {
        // The search goes on at the next tick.
    }
    if (keepSearching)
        ConnectionT.start();
    if (!keepSearching || m_exchange.Connected)
        HideBusy();
    QCoreApplication::processEvents();
}

void ConnectionManager::SetOpenedControls() {
    if (!m_view)
        return;
    m_view->SetFWUpdBtnEnabled(true);
    m_view->SetStopUpdBtnEnabled(false);
    m_view->SetTabsetEnabled(true);
    m_view->SetConfigButtons(true);
    for (PortControl c : {PortControl::AutoCommCB, PortControl::USBPortRB, PortControl::COMPortRB,
                          PortControl::OpenBtn, PortControl::ComCBox, PortControl::RefreshBtn})
        m_view->SetPortControlEnabled(c, false);
    m_view->SetPortControlEnabled(PortControl::CloseBtn, true);
    m_view->SetUpdateMode(false);
    m_view->SetDeviceControls(true);
}

void ConnectionManager::SetClosedControls() {
    AutoSearchActive = false;
    HideBusy();
    if (!m_view)
        return;
    m_view->SetPortControlEnabled(PortControl::AutoCommCB, true);
    if (!m_view->AutoChecked()) {
        m_view->SetPortControlEnabled(PortControl::USBPortRB, true);
        m_view->SetPortControlEnabled(PortControl::COMPortRB, true);
        if (m_view->SelectedPort() == PortChoice::Com) {
            m_view->SetPortControlEnabled(PortControl::RefreshBtn, true);
            m_view->SetPortControlEnabled(PortControl::ComCBox, true);
        }
    }
    m_view->SetDeviceControls(true);
    m_view->SetFWUpdBtnEnabled(false);
    m_view->SetTabsetEnabled(false);
    m_view->SetConfigButtons(false);
    m_view->SetPortControlEnabled(PortControl::OpenBtn, true);
    m_view->SetPortControlEnabled(PortControl::CloseBtn, false);
    m_view->ShowPlainCaption();
    m_identity.HandleSerialNumber(QString());
    m_identity.HandleSimId(QString());
}

void ConnectionManager::AutoCommCBClick() {
    if (!m_view)
        return;
    if (m_view->AutoChecked()) {
        m_view->SetPortControlEnabled(PortControl::USBPortRB, false);
        m_view->SetPortControlEnabled(PortControl::COMPortRB, false);
        m_view->SelectPort(PortChoice::None);
        m_view->SetPortControlEnabled(PortControl::ComCBox, false);
        m_view->SelectPortIndex(-1);
        m_view->SetPortControlEnabled(PortControl::ComLed1, false);
        m_view->SetPortControlEnabled(PortControl::RefreshBtn, false);
        return;
    }
    m_view->SetPortControlEnabled(PortControl::USBPortRB, true);
    m_view->SetPortControlEnabled(PortControl::COMPortRB, true);
    m_view->SelectPort(PortChoice::Usb);
    RBClick();
    m_view->SelectPort(PortChoice::Com);
    RBClick();
}

void ConnectionManager::RBClick() {
    if (!m_view)
        return;
    const bool com = m_view->SelectedPort() == PortChoice::Com;
    m_view->SetPortControlEnabled(PortControl::ComCBox, com);
    m_view->SelectPortIndex(com ? 0 : -1);
    m_view->SetPortControlEnabled(PortControl::ComLed1, com);
    m_view->SetPortControlEnabled(PortControl::RefreshBtn, com);
}

void ConnectionManager::RefreshBtnClick() {
    if (m_view)
        m_view->FillPortList(m_serial.PortList());
}

void ConnectionManager::ComCBoxChange() {
    if (m_view)
        m_view->FocusOpenButton();
}

void ConnectionManager::ComCBoxClick() {
    ComCBoxChange();
}

void ConnectionManager::ComCBoxKeyPress() {
    ComCBoxChange();
}

void ConnectionManager::ShowBusy() {
    if (m_busyShown)
        return;
    m_busyShown = true;
    if (m_view)
        m_view->SetBusyIndicatorVisible(true);
}

void ConnectionManager::HideBusy() {
    if (!m_busyShown)
        return;
    m_busyShown = false;
    if (m_view)
        m_view->SetBusyIndicatorVisible(false);
}

void ConnectionManager::OnSerialPortLost() {
    // The serial device went away under an open connection: close it as Close would,
    // which also ends a request waiting for it. The controls stay for the operator.
    if (m_exchange.Connected && !m_usb.LinkInUse())
        CloseConnection();
}
