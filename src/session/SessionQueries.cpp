// The session's queries and edits for the window's pages: the monitor's readings, the port
// group's state, the operator's typed values. Each is the part's own, in device terms.

#include "config/NumbersTable.h"
#include "config/SettingsValues.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"
#include "session/DeviceSession.h"
#include "session/StatusMonitor.h"
#include "transport/ConnectionManager.h"

bool DeviceSession::MayStartOperation() const {
    return !Busy() && (!m_exchange->InProgress() || m_exchange->BackgroundInFlight());
}

int DeviceSession::Retries() const {
    return m_exchange->Retries();
}

int DeviceSession::MonitorIntervalSeconds() const {
    return m_monitor->IntervalSeconds();
}

bool DeviceSession::MonitorOn() const {
    return m_monitor->IsOn();
}

const MonitorHistory& DeviceSession::MonitorReadings() const {
    return m_monitor->History();
}

qint64 DeviceSession::MonitorNowMs() const {
    return m_monitor->NowMs();
}

QString DeviceSession::PortName() const {
    return m_connection->PortName;
}

bool DeviceSession::MayOpen() const {
    return m_connection->MayOpen();
}

QStringList DeviceSession::PortList() const {
    QStringList names = m_connection->PortList();
    // With several USB units attached each is offered by its own name, so one can be picked.
    const QStringList usb = ConnectionManager::UsbUnitNames();
    if (usb.size() > 1)
        names += usb;
    return names;
}

// An edit is the operator's only when it changed what the store holds.
void DeviceSession::SetNumber(Setting s, int value) {
    if (m_values->SetNumber(s, value))
        SettingTyped(s);
}

void DeviceSession::SetText(Setting s, const QString& text) {
    if (m_values->SetText(s, text))
        SettingTyped(s);
}

void DeviceSession::SetPeriod(Setting s, int period) {
    if (m_values->SetPeriod(s, period))
        SettingTyped(s);
}

void DeviceSession::RelabelNumberNames() {
    m_numbersTable->RelabelNumberNames();
}

void DeviceSession::SetTrafficCaptureFile(const QString& path) {
    m_log->CaptureFilePath = path;
}
