// The session's operations that need no plan, its queries for the front ends, and the parts'
// progress it forwards: each is the part's own, named in device terms, so that a front end
// never reaches the parts.

#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/LinesFile.h"
#include "config/SettingsCatalogue.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"
#include "session/DeviceSession.h"
#include "session/StatusMonitor.h"

#include <QBuffer>

Outcome DeviceSession::ReadTab(bool deviceSetup) {
    return m_operations->RunTab(deviceSetup ? TabOperation::ReadDeviceSetup
                                            : TabOperation::ReadInOuts);
}

Outcome DeviceSession::ReadStatus() {
    return m_operations->ReadStatus();
}

Outcome DeviceSession::SwitchOutput(int output) {
    return m_operations->SwitchOutput(output);
}

Outcome DeviceSession::SendScript(const QStringList& lines) {
    m_scripts->Script().SetLines(lines);
    return m_scripts->SendScript();
}

void DeviceSession::StopFirmwareUpdate() {
    m_firmware->Stop();
}

void DeviceSession::SetFirmwareKey(const FirmwareKeySource& key) {
    m_firmware->SetKeySource(key);
}

const FirmwareKeySource& DeviceSession::FirmwareKey() const {
    return m_firmware->KeySource();
}

const FirmwareImage& DeviceSession::PreparedFirmware() const {
    return m_firmware->Image;
}

AppliedSettings DeviceSession::ApplySettingsLines(const QStringList& lines) {
    return ::ApplySettingsLines(*m_dispatcher, lines,
                                {m_settings.get(), m_identity.get(), m_numbersTable.get()});
}

QList<SkippedLine> DeviceSession::LinesNotHeld(const QStringList& lines) const {
    return ::LinesNotHeld(lines, *m_settings, *m_identity);
}

QStringList DeviceSession::SettingsFileLines() {
    // A listing sends nothing: every text shows in the form the unit holds or would get.
    m_settings->SetAllLatinApproved(true);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteSettingsLines(buffer, *m_settings, *m_numbers);
    m_settings->SetAllLatinApproved(false);
    buffer.close();
    return SplitTextLines(DecodeTextFile(buffer.data()));
}

bool DeviceSession::CheckUploadValues() {
    return m_numbers->ValidateAllNumbers() && m_settings->ValidatePowerSupplyNotification();
}

bool DeviceSession::Offered(Setting s) const {
    return m_settings->Offered(s);
}

int DeviceSession::AnswerWaitMs() const {
    return m_exchange->TimeoutMs();
}

void DeviceSession::StartMonitor() {
    m_monitor->Start();
}

void DeviceSession::PauseMonitor() {
    m_monitor->Pause();
}

bool DeviceSession::SetMonitorIntervalSeconds(int seconds) {
    return m_monitor->SetIntervalSeconds(seconds);
}

int DeviceSession::MonitorMisses() const {
    return m_monitor->Misses();
}

void DeviceSession::ShowTraffic(std::function<void(const QString& line)> view) {
    m_log->AttachView(std::move(view));
}

void DeviceSession::CaptureTraffic(const QString& path,
                                   std::function<void(const QString& reason)> failed) {
    m_log->CaptureFilePath = path;
    m_log->CaptureFailed = std::move(failed);
    m_log->SetCaptureOn(true);
}

void DeviceSession::ForwardProgress() {
    connect(m_operations.get(), &DeviceOperations::Progress, this,
            &DeviceSession::OperationProgress);
    connect(m_operations.get(), &DeviceOperations::Finished, this,
            &DeviceSession::OperationFinished);
    connect(m_firmware.get(), &FirmwareUpdate::TransferStarted, this,
            &DeviceSession::FirmwareTransferStarted);
    connect(m_firmware.get(), &FirmwareUpdate::ChunkSent, this, &DeviceSession::FirmwareChunkSent);
    connect(m_scripts.get(), &ScriptTransfer::UploadProgress, this, &DeviceSession::ScriptProgress);
    connect(m_monitor.get(), &StatusMonitor::ReadingAdded, this,
            &DeviceSession::MonitorReadingAdded);
    connect(m_monitor.get(), &StatusMonitor::ReadingMissed, this,
            &DeviceSession::MonitorReadingMissed);
}
