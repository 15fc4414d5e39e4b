// The session's operations that need no plan, its queries for the front ends, and the parts'
// progress it forwards: each is the part's own, named in device terms, so that a front end
// never reaches the parts.

#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/DeviceStatus.h"
#include "config/LinesFile.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"
#include "session/DeviceSession.h"
#include "session/StatusMonitor.h"

#include <QBuffer>

// Turns each part's operation that reaches a unit into a recorded one: the act runs inside
// RecordOperation under its history key, and uploads from a file go through UploadRecorded so that
// the row also names that file. Script sends pick their key from the checks and the plan. The
// remaining methods hand straight through to the firmware, script, exchange, settings, monitor and
// log parts. ForwardProgress re-emits those parts' signals as the session's own, so a front end
// deals only with the session.
Outcome DeviceSession::ReadTab(bool deviceSetup) {
    return RecordOperation(
        deviceSetup ? QStringLiteral("read-setup") : QStringLiteral("read-inouts"),
        [this, deviceSetup] {
            return m_operations->RunTab(deviceSetup ? TabOperation::ReadDeviceSetup
                                                    : TabOperation::ReadInOuts);
        });
}

Outcome DeviceSession::ReadSetting(Setting s) {
    return RecordOperation(QStringLiteral("read-setting"),
                           [this, s] { return m_operations->ReadSetting(s); });
}

Outcome DeviceSession::ReadNumberRow(int id) {
    return RecordOperation(QStringLiteral("read-number-row"),
                           [this, id] { return m_operations->ReadNumberRow(id); });
}

Outcome DeviceSession::UploadNumberRow(int id) {
    // The file is looked up before the act runs and noted inside it, so the row carries its name
    // and digest. An empty name is ignored by NoteOperationFile, and the row then names no file,
    // since RecordOperation cleared the last one.
    return UploadRecorded(QStringLiteral("upload-number-row"), LoadedFileOf({}, true, id),
                          [this, id] { return m_operations->UploadNumberRow(id); });
}

Outcome DeviceSession::ReadAllNumbers() {
    return RecordOperation(QStringLiteral("read-numbers"),
                           [this] { return m_operations->ReadAllNumbers(); });
}

Outcome DeviceSession::UploadChangedNumbers() {
    return UploadRecorded(QStringLiteral("upload-numbers"), LoadedFileOf({}, true),
                          [this] { return m_operations->UploadChangedNumbers(); });
}

Outcome DeviceSession::ReadFirstFive() {
    return RecordOperation(QStringLiteral("read-first-numbers"),
                           [this] { return m_operations->ReadFirstFive(); });
}

Outcome DeviceSession::ReadStatus() {
    return RecordOperation(QStringLiteral("status"), [this] { return m_operations->ReadStatus(); });
}

Outcome DeviceSession::SwitchOutput(int output) {
    return RecordOperation(QStringLiteral("output"),
                           [this, output] { return m_operations->SwitchOutput(output); });
}

// The lines replace the script held before, then the send goes the same way as a send of the held
// script.
Outcome DeviceSession::SendScript(const QStringList& lines) {
    m_scripts->Script().SetLines(lines);
    return SendScript();
}

Outcome DeviceSession::SendScript() {
    // Refused by the checks, nothing went to the unit: no row.
    if (!CheckScriptLines(m_scripts->Script().Lines()).isEmpty())
        return m_scripts->SendScript();
    // With the checks passed, the same send runs inside RecordOperation. It becomes a "script" row
    // only when the history is on and a unit with a serial number was seen.
    return RecordOperation(QStringLiteral("script"), [this] { return m_scripts->SendScript(); });
}

Outcome DeviceSession::SendScript(const OperationPlan& plan) {
    // An unapproved plan gives its own outcome before anything is sent or recorded.
    if (!plan.Approved())
        return plan.NotApproved();
    // Values sent against the checks are the operator's choice: the row says so.
    const bool anyway = plan.Wants(PlanQuestion::Kind::RefusedValues);
    // Without the refused-values answer, the plan adds nothing: the checked send runs, and lines
    // refused by the checks still leave no row.
    if (!anyway)
        return SendScript();
    // A key of its own keeps an unchecked send apart from a checked one in the history.
    return RecordOperation(QStringLiteral("script-unchecked"),
                           [this] { return m_scripts->SendScript(true); });
}

Outcome DeviceSession::SendScript(const QStringList& lines, const OperationPlan& plan) {
    m_scripts->Script().SetLines(lines);
    return SendScript(plan);
}

bool DeviceSession::LoadScriptFile(const QString& path) {
    // The result is carried out through this flag because RecordOperation's outcome is dropped
    // here. The flag is also set when the history is off, since the act then runs directly.
    bool loaded = false;
    RecordOperation(QStringLiteral("read-file"), [this, &path, &loaded] {
        NoteOperationFile(path);
        loaded = m_scripts->LoadScriptFile(path);
        // A failed load becomes a failed outcome carrying the path, so the "read-file" row records
        // the failure.
        return loaded ? Outcome::Done() : Outcome::Failure(Outcome::Cause::Failed, path);
    });
    return loaded;
}

bool DeviceSession::SaveScriptFile(const QString& path) {
    // Saving is not recorded: it goes straight to the script part.
    return m_scripts->SaveScriptFile(path);
}

void DeviceSession::CancelScriptUpload() {
    m_scripts->CancelUpload();
}

void DeviceSession::StopFirmwareUpdate() {
    m_firmware->Stop();
}

void DeviceSession::StopSending() {
    // A chunk transfer ends through its own stop, once the chunk under way has its answer;
    // anything else (a backup first, say) ends at its next request.
    const bool transferring = m_firmware->UpdateChunkCount != 0;
    if (m_firmware->Running())
        m_firmware->Stop();
    if (!transferring)
        m_exchange->RequestStop();
    // The script upload is cancelled in every case, whichever of the stops above ran.
    m_scripts->CancelUpload();
}

bool DeviceSession::SendingStopped() const {
    return m_exchange->StopRequested();
}

void DeviceSession::EndFirmwareUpdateWithoutBox() {
    m_firmware->EndWithoutBox();
}

bool DeviceSession::FirmwareUpdating() const {
    return m_firmware->Running();
}

void DeviceSession::SetBackupBeforeSettingsLost(std::function<Outcome()> backup) {
    // The session keeps a copy for the operations' acts before the hook is moved into the firmware
    // part. In the other order, the session's copy would be empty.
    m_backupBeforeLost = backup;
    m_firmware->BeforeSettingsLost = std::move(backup);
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

QString DeviceSession::ValueFault(Setting s) const {
    const Outcome checked = m_settings->CheckValue(s);
    // An empty text means the value passed its check; otherwise the check's detail is the fault
    // shown.
    return checked.Ok() ? QString() : checked.Detail;
}

AppliedSettings DeviceSession::ApplySettingsLines(const QStringList& lines) {
    // The leading :: calls the free function of the same name; without it, this member would call
    // itself.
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
    // The approval is set back at once, so it holds only for this listing and not for later sends.
    m_settings->SetAllLatinApproved(false);
    buffer.close();
    // The lines are written into memory and decoded as a file's text would be, so a front end sees
    // the same lines a saved settings file holds.
    return SplitTextLines(DecodeTextFile(buffer.data()));
}

bool DeviceSession::CheckUploadValues() {
    // The numbers are checked first; if they fail, the power supply notification is not checked at
    // all.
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
    // The path and failure callback are set before capture is turned on, so capture starts with
    // both in place.
    m_log->SetCaptureOn(true);
}

// Each connection is signal to signal, so a part's emission is passed on as the session's. Qt
// connects duplicates, so a second call would deliver every signal twice.
void DeviceSession::ForwardProgress() {
    connect(m_operations.get(), &DeviceOperations::Progress, this,
            &DeviceSession::OperationProgress);
    connect(m_operations.get(), &DeviceOperations::Finished, this,
            &DeviceSession::OperationFinished);
    connect(m_firmware.get(), &FirmwareUpdate::TransferStarted, this,
            &DeviceSession::FirmwareTransferStarted);
    connect(m_firmware.get(), &FirmwareUpdate::ChunkSent, this, &DeviceSession::FirmwareChunkSent);
    connect(m_firmware.get(), &FirmwareUpdate::WaitingForChunk, this,
            &DeviceSession::FirmwareChunkWait);
    connect(m_scripts.get(), &ScriptTransfer::UploadProgress, this, &DeviceSession::ScriptProgress);
    connect(m_monitor.get(), &StatusMonitor::ReadingAdded, this,
            &DeviceSession::MonitorReadingAdded);
    connect(m_monitor.get(), &StatusMonitor::ReadingMissed, this,
            &DeviceSession::MonitorReadingMissed);
    connect(m_monitor.get(), &StatusMonitor::OnChanged, this, &DeviceSession::MonitorOnChanged);
    connect(m_monitor.get(), &StatusMonitor::StretchEnded, this,
            &DeviceSession::MonitorStretchEnded);
    connect(m_firmware.get(), &FirmwareUpdate::RunningChanged, this,
            &DeviceSession::FirmwareRunningChanged);
    connect(m_scripts.get(), &ScriptTransfer::ScriptPageWanted, this,
            &DeviceSession::ScriptPageWanted);
    connect(m_scripts.get(), &ScriptTransfer::SettingsFileApplied, this,
            &DeviceSession::SettingsFileApplied);
    connect(m_values.get(), &SettingsValues::Changed, this, &DeviceSession::ValueChanged);
    connect(m_status.get(), &DeviceStatus::Changed, this, &DeviceSession::StatusChanged);
    connect(m_settings.get(), &SettingsCatalogue::FocusRequested, this,
            &DeviceSession::FocusRequested);
}
