#pragma once
// One run of korvel-cli: a device session wired for the terminal, the connection as --port
// asks for it, one command on it, and the exit code.

#include "CliOptions.h"
#include "Partway.h"
#include "ProgressLine.h"
#include "TerminalDialogs.h"
#include "config/SettingsFile.h"
#include "protocol/Notices.h"
#include "protocol/OperationPlan.h"
#include "protocol/Outcome.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class DeviceSession;
class QTextStream;
class StopSignals;
struct CliCommand;

// Streams and terminal facts of the process, given from outside so they can be replaced.
struct CliStreams {
    QTextStream& Out;           // results (standard output)
    QTextStream& Err;           // messages, traffic lines, the progress line (standard error)
    QTextStream* Answers;       // the operator's answers; nullptr when there is no terminal
    bool ErrIsTerminal = false; // the progress line is shown only on a terminal
};

// Time-outs that tests shorten, read from the environment: KORVEL_CLI_TIMEOUT_MS (every
// wait for the device, default the tool's own) and KORVEL_CLI_SEARCH_MS (how long the
// automatic search goes on before it gives up).
struct CliTimeouts {
    static constexpr int DefaultSearchMs = 10000;
    int WaitMs = 0; // 0: the tool's defaults
    int SearchMs = DefaultSearchMs;
    static CliTimeouts FromEnvironment();
};

// Why the firmware file cannot be read, or empty when it can (CliPreChecks.cpp).
QString FirmwareFileProblem(const QString& path);

class CliRunner {
public:
    CliRunner(const CliOptions& options, CliStreams streams, CliTimeouts timeouts);
    ~CliRunner();

    // Connects, runs the command, closes. The command must have been checked already. With
    // --json the one result object goes to standard output at the end, also on failure.
    int Run();

    // Commands.
    int Info();
    int Status();
    int Output();
    // A row of the session's operation table, its plan settled before the port opened.
    int RunOperation();
    int Firmware();
    int SendScript();
    int Read();
    int Save();
    int Upload();
    int Diff();
    // The service history's rows (HistoryCommand.cpp); needs no unit.
    int History();
    // upload --verify: every setting read back and compared with what was written.
    int Verify(const QStringList& written);
    // One unit's part of provision (ProvisionUnit.cpp): backup, firmware when the unit's
    // version differs, settings upload, verify; its --json object names the steps done.
    int ProvisionUnit();

private:
    int RunCommand();
    // The command's exit code as its history row tells it.
    Outcome RunOutcome(int exitCode) const;
    // Checks of the command's files that need no unit (CliPreChecks.cpp), before the port
    // opens: the file a command writes, the firmware file it reads; false after telling why.
    bool CheckFilesFirst(const CliCommand& command);
    // The unit answered from its bootloader: only the commands made for it may run.
    bool InBootloader() const;
    int RefuseInBootloader();
    // SIGINT or SIGTERM: whatever runs stops at its next safe point (after the exchange under
    // way) and the run ends telling how far it got.
    void OnStopSignal();
    int StopSignalReceived() const;
    // Settles, before any port is opened, what the command will need the operator's word on
    // (an operation row's confirmation and backup, the Latin form of the file's texts); false
    // when declined.
    bool SettleBeforeConnecting();
    // Settles a plan made on the open connection: --yes, flags, the terminal, or declined.
    bool Settle(OperationPlan& plan);
    // The --json object of the run that ended with this exit code.
    void WriteJson(int exitCode);
    bool Connect();
    void Close();
    // The session's state, read only; its operations are called on m_session.
    const DeviceSession& Session() const;
    // Tells a failure in one line on the standard error (unless a box told it already) and
    // gives the exit code that follows from the outcome.
    int Finish(const Outcome& outcome);
    void Tell(const Outcome& outcome);
    // The failure's one line: step and cause, and how far the operation got.
    QString FailureLine(const Outcome& outcome) const;
    void OnTrafficLine(const QString& line);
    // The firmware file at path sent as "firmware" does; onlyIfDiffers: a unit running the
    // file's version already is left as it is (sent false) and the backup is not asked for.
    int RunFirmware(const QString& path, bool onlyIfDiffers, bool* sent);
    // --report-progress: the step a unit's run is at, and its counts, one line each on the
    // standard error for provision to show ("@step KEY", "@progress DONE TOTAL").
    void ReportUnitStep(const QString& key);
    void ReportUnitProgress(int done, int total);
    QString Version(int hundredths) const;
    // The status request as "Read status" sends it.
    Outcome ReadStatus();
    void PrintStatus(int output = 0); // 0: everything, 1/2: that output's line only
    // status --watch (WatchCommand.cpp): readings until a signal ends it or the device is lost.
    int Watch();
    // Shows an operation's progress while it runs (on a terminal).
    void FollowProgress(const QString& label);
    void StopFollowingProgress();
    // Settings file helpers (SettingsCommands.cpp).
    Outcome ReadTabs(bool setup, bool inOuts);
    QStringList SettingsLines(); // as "Save all to file" would write them now, texts in Latin
    // The Latin form of each text the settings file brings, as questions to settle before
    // the port opens.
    OperationPlan PlanFileTexts() const;
    // The settings file checked before any port is opened: each line that is not a settings
    // line, not what its setting takes, or holds a value its row refuses is told naming the
    // file and the line, and so is a file without any settings line; false then.
    bool CheckFileFirst();
    // send-script: lines whose values an upload would refuse are named and nothing is sent,
    // unless --unchecked.
    bool CheckScriptFirst();
    // Applies the file's lines as "Read from file" does, for the connected unit (the number
    // rows it fills are marked changed); a line it skipped is named, false then.
    bool ApplyFile(AppliedSettings* applied);
    // Lists the lines where device and file differ ("- device", "+ file"; with --json into
    // listed); the count of differences.
    int ListDifferences(const QStringList& device, const QStringList& file, QJsonArray* listed);
    // Tells each line with the text id's message: file, line number, reason, the line.
    void TellLines(quint16 textId, const QList<SkippedLine>& lines);
    // Saves every setting of the unit to the backups folder (read first) and tells where;
    // the step run before an operation that loses the settings, unless --no-backup.
    Outcome Backup();

    CliOptions m_options;
    CliStreams m_io;
    CliTimeouts m_timeouts;
    TerminalDialogs m_dialogs;
    Notices m_notices;    // the runner's own messages about files, shown as the session's are
    OperationPlan m_plan; // settled before connecting
    ProgressLine m_progress;
    std::unique_ptr<DeviceSession> m_session;
    QList<QMetaObject::Connection> m_progressLinks;
    QStringList m_fileLines; // the command's settings file or script, read before connecting
    QString m_linesPath;     // ... and where it was read from
    // --json: the command's result fields, and the failure that ended it with its words.
    QJsonObject m_json;
    Outcome m_failure;
    QString m_failureMessage;
    QString m_causeKey; // instead of the failure's own cause key, when set
    // What the exchanges of the operation under way do, for telling how far it got.
    PartwayKind m_partway = PartwayKind::None;
    StopSignals* m_stop = nullptr;  // for the whole run
    std::function<void()> m_onStop; // what else a signal ends now (a wait of the runner's)
};
