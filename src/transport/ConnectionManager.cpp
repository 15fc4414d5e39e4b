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
#include <QScopeGuard>
#include <QThread>

namespace {
constexpr quint16 kConnectionCaption = 46;
constexpr quint16 kOpenedSuccessfully = 327;
constexpr quint16 kIsClosed = 328;
constexpr quint16 kPortInaccessible = 334;
constexpr quint16 kNoUsbDevice = 338;
constexpr quint16 kNoSerialRights = 344;
constexpr quint16 kNoUsbRights = 345;
constexpr quint16 kDeviceGone = 370;
constexpr quint16 kHangUp = 371;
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

bool ConnectionManager::MayOpen() const {
    return !m_closing && !m_exchange.InProgress();
}

void ConnectionManager::OpenBtnClick() {
    // Open pressed while a close still yields: the close finishes first, the controls stay
    // closed and the operator may press Open again.
    if (!m_view || !MayOpen())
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
    if (!MayOpen())
        return false;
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
    return OpenComLinkFor(name, timeoutMs, false);
}

bool ConnectionManager::OpenComLinkFor(const QString& name, int timeoutMs, bool searching) {
    if (!MayOpen())
        return false;
    if (!m_serial.Open(name)) {
        if (m_serial.LastOpenFailure() == SerialLink::OpenFailure::NoPermission)
            LogNote(name + QStringLiteral(": ") + LoadText(kNoSerialRights));
        if (searching) {
            // One busy port must not end the search for the device on the others.
            LogNote(name + QStringLiteral(": ") + LoadText(kPortInaccessible));
            return false;
        }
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
    // Every step waits: the device may vanish or Close may be pressed meanwhile.
    const quint32 epoch = m_exchange.LinkEpoch();
    const auto stands = [this, epoch] {
        return m_exchange.Connected && m_exchange.LinkEpoch() == epoch;
    };
    bool ok = false;
    try {
        ok = m_exchange.SendAndWait(
                 m_exchange.BuildMessage(DeviceIdentity::VersionRequest, QString()),
                 DeviceIdentity::VersionReply) &&
             stands();
        if (ok) {
            if (!m_identity.BootloaderMode &&
                m_exchange.SendAndWait(
                    m_exchange.BuildMessage(DeviceIdentity::SerialNumberRequest, QString()),
                    DeviceIdentity::SerialNumberReply) &&
                stands()) {
                m_exchange.SendAndWait(
                    m_exchange.BuildMessage(DeviceIdentity::SimIdRequest, QString()),
                    DeviceIdentity::SimIdReply);
            }
            ok = stands();
            if (ok && RebuildNumbersTable)
                RebuildNumbersTable();
        }
        ok = ok && stands();
        if (ok && m_view)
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
    m_closing = true;
    const auto closed = qScopeGuard([this] { m_closing = false; });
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
    const bool requestWaiting = m_exchange.TimeoutT.isActive();
    // Ends a request waiting underneath: it fails now instead of at its time-out.
    m_exchange.LinkChanged();
    if (requestWaiting) {
        // Lets a SendAndWait waiting underneath see its wait end.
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
    if (!MayOpen()) {
        ConnectionT.start(); // tried again once the close or the request has ended
        return;
    }
    bool keepSearching = true;
    try {
        if (!m_exchange.Connected) {
            if (OpenUsbLink(kUsbPortName, SearchTimeout, true, true)) {
                keepSearching = false;
            } else {
                for (const QString& name : m_serial.PortList()) {
                    // Close pressed meanwhile: connecting another port now would leave the
                    // controls showing "closed" over an open connection.
                    if (!AutoSearchActive)
                        break;
                    if (OpenComLinkFor(name.trimmed(), SearchTimeout, true)) {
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

bool ConnectionManager::ControlsClosed() const {
    return !m_exchange.Connected && !AutoSearchActive;
}

void ConnectionManager::SetOperationControls(bool enable) {
    if (!m_view)
        return;
    m_view->SetDeviceControls(enable);
    if (enable && ControlsClosed())
        m_view->SetConfigButtons(false);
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
    // The serial device went away under an open connection: close it as Close would, which
    // also ends a request waiting for it, and say why.
    if (!m_exchange.Connected || m_usb.LinkInUse())
        return;
    const QString name = PortName;
    LogNote(name + QStringLiteral(": ") + LoadText(kDeviceGone) +
            (m_serial.LostByHangUp() ? LoadText(kHangUp) : m_serial.LossReason()));
    CloseConnection();
    if (m_view && m_view->AutoChecked()) {
        // Under "Auto" the search for a device starts again; the controls stay opened.
        AutoSearchActive = true;
        if (!ConnectionT.isActive())
            ConnectionT.start();
    } else {
        SetClosedControls();
    }
}
