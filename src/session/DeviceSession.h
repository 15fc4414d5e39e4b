#pragma once
// One run's session with a device, in device terms: connect to a port or search for one,
// close; the device's identity, settings, numbers and status; the operations on them, the
// script transfer and the firmware update, each returning its outcome; one busy owner.
// The window and korvel-cli each construct one and drive it; neither reaches past it to
// build operations of its own.

#include "config/Setting.h"
#include "config/SettingsFile.h"
#include "protocol/Notices.h"
#include "protocol/OperationPlan.h"
#include "protocol/Outcome.h"
#include "session/MonitorHistory.h"
#include "session/SessionOptions.h"
#include "transport/PortOption.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class AuthorizedNumbers;
class ConnectionManager;
class DeviceIdentity;
class DeviceOperations;
class DeviceStatus;
class Dispatcher;
class Exchange;
class FirmwareUpdate;
struct FirmwareImage;
struct FirmwareKeySource;
class HIDComm;
class IdentityView;
class NumbersTable;
class OperationGate;
struct OperationSpec;
class ScriptDocument;
class HistoryWriter;
struct HistoryEntry;
class ScriptTransfer;
class SerialLink;
class SettingsCatalogue;
class SettingsValues;
class StatusMonitor;
class TrafficLog;
class UnitModel;
class UsbLink;

class DeviceSession : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error "HID initialization failed" when hidapi cannot start.
    explicit DeviceSession(QObject* parent = nullptr);
    ~DeviceSession() override;

    // What the identified device shows (caption, device info, serial number, SIM, controls).
    void SetIdentityView(IdentityView* view);
    // The session's waits. A wait under way keeps the time it started with; a handshake uses
    // its own time-out and the exchange's wait after it.
    void SetOptions(const SessionOptions& options);
    const SessionOptions& Options() const { return m_options; }

    // The connection in device terms.
    Outcome Connect(const PortOption& port);
    void Search(int deadlineMs = 0, bool firstTickNow = false);
    void Close();
    bool IsConnected() const;
    bool IsSearching() const;
    // True while an operation runs (the one busy owner).
    bool Busy() const;
    // True while a request waits for the device or the search runs: the busy indicator.
    bool Active() const;
    // True while a request waits for the device's answer (a background reading included).
    bool RequestWaiting() const;
    // Frames sent again for want of an answer since the session was made: a flaky link.
    int Retries() const;

    // Request numbers go on from where the last run on this machine left off: the record is
    // read now and written at every close and when the session ends. Empty path: the
    // default record in the user's state folder.
    void ContinueSequenceNumbers(const QString& recordPath = QString());

    // The service history (SessionHistory.cpp). Every operation on a connected unit with a
    // serial number adds one row to the database at path (empty: ServiceHistory::DefaultPath());
    // a history that cannot be written is told once as a notice, and the operation's outcome
    // stands. Off until turned on.
    void RecordHistory(const QString& path = QString());
    void StopHistory();
    bool RecordsHistory() const;
    // Rows are written on a thread of their own and never hold an operation up. This waits at
    // most ms for those handed over; what is still unwritten is told once as a notice, with
    // the count. Returns that count. A front end calls it before it ends.
    int FlushHistory(int ms);
    // Runs act as one operation named key and records its outcome (when a unit was connected
    // at its start or connected during it); an operation inside it
    // (the tab uploads of a whole-file upload, a backup before a reset) adds no row of its
    // own. The session's operations pass here already; a front end's compound command (a
    // korvel-cli command, a unit's provisioning) wraps itself in it to be one row.
    Outcome RecordOperation(const QString& key, const std::function<Outcome()>& act);
    // The settings file or backup the operation under way used or made: its row names it, with
    // its SHA-256 taken when the operation ends.
    void NoteOperationFile(const QString& path);
    // The rows of the connected unit (serial receives its number), or of every unit when none
    // is connected or everyUnit asks for them, from the history this session writes (or would
    // write when turned on); false with the reason when it cannot be read.
    bool HistoryRows(QList<HistoryEntry>* rows, QString* serial, QString* error,
                     bool everyUnit = false) const;

    // Decide first, then act: what each operation needs from the operator, worked out before
    // it sends anything. A front end settles the plan, then runs the operation with it; an
    // operation given a plan that is refused, unsettled or declined sends nothing.
    // Uploading these settings ("what" names them in the question): values not read from
    // this unit, and each text whose Latin form differs from what was typed.
    OperationPlan PlanUpload(const std::vector<Setting>& settings, const QString& what) const;
    // "Read from device" of a tab: values loaded or typed and not uploaded yet, which the read
    // would replace.
    OperationPlan PlanRead(bool deviceSetup) const;
    Outcome ReadTab(bool deviceSetup, const OperationPlan& plan);
    // "Save all to file": values an upload would refuse, and each text whose Latin form differs.
    OperationPlan PlanSaveSettings() const;
    // A row of the operation table (OperationTable.h): its confirmation, and whether to save
    // a backup of the unit's settings first.
    OperationPlan PlanOperation(const OperationSpec& op) const;
    OperationPlan PlanRestart() const;
    OperationPlan PlanFactoryReset() const;
    // A firmware update from this file: see FirmwareUpdate::Plan.
    OperationPlan PlanFirmware(const QString& path);
    // Sending these script lines: the lines whose values an upload would refuse, asked about.
    OperationPlan PlanScript(const QStringList& lines) const;

    // The operations that need a plan. A table row's act, once its plan is settled.
    Outcome RunOperation(const OperationSpec& op, const OperationPlan& plan);
    Outcome UploadTab(bool deviceSetup, const OperationPlan& plan);
    Outcome UploadSetting(Setting s, const OperationPlan& plan);
    Outcome Restart(const OperationPlan& plan);
    // beforeReset (empty: the backup hook below) runs when the plan wants a backup, before
    // the reset is sent. Done once the unit has told it reset itself (one answer wait).
    Outcome FactoryReset(const OperationPlan& plan,
                         const std::function<Outcome()>& beforeReset = {});
    // beforeSettingsLost runs (a backup) before a file that clears the unit's settings is
    // sent; empty: the hook the window set on the update, if any.
    Outcome UpdateFirmware(const OperationPlan& plan,
                           const std::function<Outcome()>& beforeSettingsLost = {});
    // Writes every setting to path as "Save all to file"; false after telling why.
    bool SaveSettings(const QString& path, const OperationPlan& plan);

    // Operations that ask nothing (SessionOperations.cpp). The reads and the status read hold
    // the device as the operator's buttons do and tell their success.
    Outcome ReadTab(bool deviceSetup);
    Outcome ReadSetting(Setting s);
    Outcome ReadNumberRow(int id);
    Outcome UploadNumberRow(int id);
    Outcome ReadAllNumbers();
    Outcome UploadChangedNumbers();
    Outcome ReadFirstFive();
    Outcome ReadStatus();
    Outcome SwitchOutput(int output);
    // No operation runs and no request waits, but for the monitor's reading in flight: an
    // operation started now waits for that one at the gate.
    bool MayStartOperation() const;
    // "Send script to device" with these lines as the script.
    Outcome SendScript(const QStringList& lines);
    // "Send script to device" with the script as it stands; lines an upload would refuse
    // refuse the whole script unless a settled plan (PlanScript) lets them go.
    Outcome SendScript();
    Outcome SendScript(const OperationPlan& plan);
    Outcome SendScript(const QStringList& lines, const OperationPlan& plan);
    // The script's file: loaded (a settings file is applied instead) and saved; false after
    // telling why.
    bool LoadScriptFile(const QString& path);
    bool SaveScriptFile(const QString& path);
    // A script transfer under way ends without its box (the window closes).
    void CancelScriptUpload();
    // STOP UPDATE: the firmware transfer ends once the chunk under way has its answer.
    void StopFirmwareUpdate();
    // The front end is ending (a signal): whatever runs ends once the exchange under way has
    // its answer, as stopped, and nothing more is sent in this session. A firmware transfer
    // under way is stopped as STOP UPDATE stops it.
    void StopSending();
    bool SendingStopped() const;
    // A firmware update under way ends without its final box (the window closes).
    void EndFirmwareUpdateWithoutBox();
    bool FirmwareUpdating() const;
    // One frame and its acknowledgement, holding the device as an operation does: the act of
    // an operation row that needs nothing more. Told as step when it fails.
    Outcome SendCommand(const QString& step, qint16 command, const QString& fields = QString());
    // Runs (a backup) before a step that loses the unit's settings (a factory reset, a
    // firmware file that clears them) when its plan wants one.
    void SetBackupBeforeSettingsLost(std::function<Outcome()> backup);
    // The key the firmware files are opened with (built in, or a key file).
    void SetFirmwareKey(const FirmwareKeySource& key);
    const FirmwareKeySource& FirmwareKey() const;
    // The firmware file the update prepared (its size and version).
    const FirmwareImage& PreparedFirmware() const;

    // The settings file's lines applied as "Read from file" applies them, for the connected
    // unit (the numbers rows they fill are marked changed).
    AppliedSettings ApplySettingsLines(const QStringList& lines);
    // The lines this unit's version cannot hold; none while no version is known.
    QList<SkippedLine> LinesNotHeld(const QStringList& lines) const;
    // Every setting as "Save all to file" would write it now, texts in their Latin form.
    QStringList SettingsFileLines();
    // Every number and the power supply notification checked as an upload checks them; a
    // refusal is told as a notice and the result is false.
    bool CheckUploadValues();
    // Why the setting's value may not go to a unit, in the check's words; empty when it may.
    QString ValueFault(Setting s) const;
    // Whether the connected unit's version holds this setting.
    bool Offered(Setting s) const;
    // How long a request waits for the device's answer now.
    int AnswerWaitMs() const;

    // The live monitor: started, paused, and its interval (false: out of range, unchanged).
    void StartMonitor();
    void PauseMonitor();
    bool SetMonitorIntervalSeconds(int seconds);
    // Readings missed in a row.
    int MonitorMisses() const;
    int MonitorIntervalSeconds() const;
    bool MonitorOn() const;
    // The readings kept, and the monitor's clock they are timed by.
    const MonitorHistory& MonitorReadings() const;
    qint64 MonitorNowMs() const;

    // The port group: the port the connection uses or last used, whether Open may start now
    // (not while a close still yields), and the serial ports present.
    QString PortName() const;
    bool MayOpen() const;
    QStringList PortList() const;

    // The operator's edits of a setting on a page: stored, and the unit model hears of each
    // that changed the stored value.
    void SetNumber(Setting s, int value);
    void SetText(Setting s, const QString& text);
    void SetPeriod(Setting s, int period);
    // The numbers table's row names follow the language.
    void RelabelNumberNames();

    // The traffic lines go to view as they are logged; empty: nowhere.
    void ShowTraffic(std::function<void(const QString& line)> view);
    // The traffic is also appended to the file at path; failed is told why it could not be.
    void CaptureTraffic(const QString& path, std::function<void(const QString& reason)> failed);
    // Where the traffic goes once its capture is turned on.
    void SetTrafficCaptureFile(const QString& path);

    TrafficLog& Log() { return *m_log; }
    Exchange& Link() { return *m_exchange; }
    Dispatcher& Dispatch() { return *m_dispatcher; }
    DeviceIdentity& Identity() { return *m_identity; }
    const DeviceIdentity& Identity() const { return *m_identity; }
    HIDComm& Hid() { return *m_hid; }
    UsbLink& Usb() { return *m_usb; }
    SerialLink& Serial() { return *m_serial; }
    OperationGate& Gate() { return *m_gate; }
    ConnectionManager& Connection() { return *m_connection; }
    SettingsValues& Values() { return *m_values; }
    const SettingsValues& Values() const { return *m_values; }
    SettingsCatalogue& Settings() { return *m_settings; }
    // What the tool knows of the connected unit: link, identity, where each value came from.
    const UnitModel& Unit() const { return *m_unit; }
    NumbersTable& Numbers() { return *m_numbersTable; }
    const NumbersTable& Numbers() const { return *m_numbersTable; }
    AuthorizedNumbers& NumberRows() { return *m_numbers; }
    DeviceStatus& Status() { return *m_status; }
    const DeviceStatus& Status() const { return *m_status; }
    DeviceOperations& Operations() { return *m_operations; }
    ScriptDocument& Script() { return *m_script; }
    ScriptTransfer& Scripts() { return *m_scripts; }
    FirmwareUpdate& Firmware() { return *m_firmware; }
    // The live monitor: status readings in the background while no operation runs.
    StatusMonitor& Monitor() { return *m_monitor; }

    // The operator changed a setting's value on a page (not a reply, not a file).
    void SettingTyped(Setting s);

    // Told after the numbers table was emptied or rebuilt; empty hooks do nothing.
    std::function<void()> EmptyNumbersTable;
    std::function<void()> RebuildNumbersTable;

signals:
    // A handshake succeeded (also a reopened USB device's).
    void Connected(const QString& portName);
    // The connection was closed (by Close, a failed handshake or a lost device).
    void Closed();
    // The serial device went away under the connection; a search without deadline resumes.
    void Lost(const QString& reason);
    void SearchFailed();
    // The USB device went away; the session waits for it to come back (Connected again).
    void UsbLost();
    void SearchingChanged(bool searching);
    // An operation starts or ends; held: it holds the device controls while it runs.
    void BusyChanged(bool busy, bool held);
    // The busy indicator: a request waits or the search runs.
    void ActivityChanged(bool active);
    // A request went out; its answer is at least a wire time away.
    void FrameSent();
    // The serial port's lamp.
    void SerialOpenChanged(bool open);
    // The device asks for the firmware page (loader) or leaves it (system started).
    void UpdateModeRequested(bool on);
    // The device said it reset itself to its factory state.
    void FactoryResetNoticed();
    // A message for the operator: a device's error report, an operation's success text, a
    // file that could not be read, the final box of an update.
    void Notice(NoticeKind kind, const QString& text);
    // A history row could not be written (each one, though the notice is told once): where
    // and why, for a front end that reports lost rows elsewhere too.
    void HistoryRowLost(const QString& location, const QString& reason);
    // The parts' progress, forwarded. An operation's exchanges done out of those it will make
    // as far as is known now, and its end.
    void OperationProgress(int done, int total);
    void OperationFinished(const Outcome& outcome);
    // The firmware transfer began (the unit asked for its first chunk); chunk p of count sent.
    void FirmwareTransferStarted();
    void FirmwareChunkSent(qint32 p, qint32 count);
    // The transfer has waited seconds for the unit to ask for a chunk (chunk of count next).
    void FirmwareChunkWait(qint32 chunk, qint32 count, int seconds);
    // Script lines acknowledged out of the script's lines; (0, total) when sending starts.
    void ScriptProgress(int sent, int total);
    // The live monitor's readings, and a reading that got no answer.
    void MonitorReadingAdded(const MonitorReading& reading);
    void MonitorReadingMissed(const Outcome& outcome);
    void MonitorOnChanged(bool on);
    // A stretch of readings ended: the graph breaks there.
    void MonitorStretchEnded();
    // A setting's stored value changed (reply, file or edit); the status changed.
    void ValueChanged(Setting s);
    void StatusChanged();
    // A refused value wants its control in front of the operator.
    void FocusRequested(Setting s);
    // The firmware update started or ended.
    void FirmwareRunningChanged(bool running);
    // A script or settings file was loaded: the script page is wanted; the settings file
    // was applied from path.
    void ScriptPageWanted();
    void SettingsFileApplied(const QString& path);

private:
    void Wire();
    void WireUnit();
    void ForwardProgress();
    void SaveSequence();
    // Takes the plan's Latin answers for the texts the operation will send.
    void TakeLatinAnswers(const OperationPlan& plan);
    // An upload, recorded with the settings file the values it sends were loaded from.
    Outcome UploadRecorded(const QString& key, const QString& file,
                           const std::function<Outcome()>& act);
    // That file (UploadSource.cpp): the settings and, with rows, the numbers rows sent (only
    // that one when onlyRow is a row's ID).
    QString LoadedFileOf(const std::vector<Setting>& sent, bool rows, int onlyRow = 0) const;
    void WriteHistory(HistoryEntry& entry, const Outcome& outcome);
    Outcome RunFirmware(const OperationPlan& plan,
                        const std::function<Outcome()>& beforeSettingsLost);

    std::unique_ptr<Notices> m_notices;
    std::unique_ptr<TrafficLog> m_log;
    std::unique_ptr<Exchange> m_exchange;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<DeviceIdentity> m_identity;
    std::unique_ptr<HIDComm> m_hid;
    std::unique_ptr<UsbLink> m_usb;
    std::unique_ptr<SerialLink> m_serial;
    std::unique_ptr<OperationGate> m_gate;
    std::unique_ptr<ConnectionManager> m_connection;
    std::unique_ptr<SettingsValues> m_values;
    std::unique_ptr<SettingsCatalogue> m_settings;
    std::unique_ptr<UnitModel> m_unit;
    std::unique_ptr<NumbersTable> m_numbersTable;
    std::unique_ptr<AuthorizedNumbers> m_numbers;
    std::unique_ptr<DeviceStatus> m_status;
    std::unique_ptr<DeviceOperations> m_operations;
    std::unique_ptr<ScriptDocument> m_script;
    std::unique_ptr<ScriptTransfer> m_scripts;
    std::unique_ptr<FirmwareUpdate> m_firmware;
    std::unique_ptr<StatusMonitor> m_monitor;
    SessionOptions m_options;
    std::function<Outcome()> m_backupBeforeLost;
    QString m_sequenceRecord;    // empty: numbers are not carried across runs
    quint16 m_sequenceStart = 0; // the number loaded from the record
    bool m_active = false;
    void EndHistory();
    void TellHistoryFault(const QString& where, const QString& error);
    std::unique_ptr<HistoryWriter> m_history;
    int m_historyLostReported = 0; // unwritten rows told and named by HistoryRowLost so far
    QString m_historyPath;         // the last one recorded to; empty: the default
    int m_recordDepth = 0;         // operations under way, the outermost one records
    QString m_operationFile;       // the file the operation under way used or made
    QString m_appliedFile;         // the settings file last loaded while this unit is connected
    bool m_historyFaultTold = false;
    bool m_unitSeen = false; // a unit was connected during the operation recorded now
};
