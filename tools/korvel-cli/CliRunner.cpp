#include "CliRunner.h"
#include "ui/PlanDialogs.h"

#include "CliCommands.h"
#include "CliExit.h"
#include "CliJson.h"
#include "CliTexts.h"
#include "StopSignals.h"
#include "config/DeviceStatus.h"
#include "config/LinesFile.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/FirmwareArchive.h"
#include "firmware/FirmwareKey.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/SettingsBackup.h"
#include "transport/PortOption.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>
#include <cstdio>

#include <exception>

namespace {

int PositiveFromEnvironment(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

CliTimeouts CliTimeouts::FromEnvironment() {
    CliTimeouts t;
    t.WaitMs = PositiveFromEnvironment("KORVEL_CLI_TIMEOUT_MS", 0);
    t.SearchMs = PositiveFromEnvironment("KORVEL_CLI_SEARCH_MS", DefaultSearchMs);
    return t;
}

CliRunner::CliRunner(const CliOptions& options, CliStreams streams, CliTimeouts timeouts)
    : m_options(options), m_io(streams), m_timeouts(timeouts),
      m_dialogs(streams.Err, streams.Answers, options.AssumeYes),
      m_progress(streams.Err, streams.ErrIsTerminal) {
    m_dialogs.SetBeforeMessage([this] { m_progress.End(); });
    QObject::connect(&m_notices, &Notices::Notice, [this](NoticeKind kind, const QString& text) {
        ShowNotice(m_dialogs, kind, text);
    });
}

CliRunner::~CliRunner() = default;

void CliRunner::OnTrafficLine(const QString& line) {
    // Without --verbose a failure is told by its outcome, not by the log's notes.
    if (m_options.Verbose) {
        m_progress.End();
        m_io.Err << line << Qt::endl;
    }
}

int CliRunner::Run() {
    // Ctrl-C and SIGTERM end the run at the next safe point, with its word and its object,
    // instead of in the middle of a frame or with the unit's state untold.
    StopSignals stop([this](int) { OnStopSignal(); });
    m_stop = &stop;
    int result = RunCommand();
    // A command that finished its work anyway keeps its result.
    if (StopSignalReceived() != 0 && result != CliExit::Ok) {
        result = CliExit::StoppedBy(StopSignalReceived());
        if (m_failure.Why != Outcome::Cause::Stopped) {
            m_failure = Outcome::Failure(Outcome::Cause::Stopped, m_failure.Step);
            m_failureMessage = FailureLine(m_failure);
            m_io.Err << m_failureMessage << Qt::endl;
        }
    }
    // A watch's standard output is its readings, one a line; only a failure adds its object.
    if (m_options.Json && !(m_options.Watch && result == CliExit::Ok))
        WriteJson(result);
    m_stop = nullptr;
    return result;
}

void CliRunner::WriteJson(int exitCode) {
    QJsonObject object = m_json;
    // A diff that found differences did its work: it says so in "identical".
    const bool compared = m_json.contains(QStringLiteral("identical"));
    if (exitCode == CliExit::Ok || (compared && exitCode == CliExit::Failed)) {
        object.insert(QStringLiteral("ok"), true);
    } else {
        Outcome failure = m_failure;
        if (failure.Ok())
            failure.Why =
                exitCode == CliExit::Declined ? Outcome::Cause::Declined : Outcome::Cause::Failed;
        QString message = m_failureMessage;
        if (message.isEmpty())
            message = m_dialogs.LastError();
        if (message.isEmpty())
            message = failure.Text();
        if (failure.Step.isEmpty())
            failure.Step = exitCode == CliExit::Usage ? QStringLiteral("file") : m_options.Command;
        QJsonObject fields = CliJson::Failure(failure, message);
        // Bad usage or a file refused before anything was sent.
        if (exitCode == CliExit::Usage && m_failure.Ok())
            fields.insert(QStringLiteral("cause"), QStringLiteral("invalidInput"));
        if (!m_causeKey.isEmpty())
            fields.insert(QStringLiteral("cause"), m_causeKey);
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
            object.insert(it.key(), it.value());
    }
    object.insert(QStringLiteral("command"), m_options.Command);
    m_io.Out.flush();
    const QByteArray line = CliJson::Line(object);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fflush(stdout);
}

int CliRunner::RunCommand() {
    const CliCommand* command = FindCliCommand(m_options.Command);
    if (!command)
        return CliExit::Usage;
    if (command->NeedsNoUnit)
        return (this->*(command->Run))();
    const bool namesFile =
        command->WritesFile || command->ReadsLinesFile || command->ReadsFirmwareFile;
    if (namesFile && m_options.Arguments.value(0).trimmed().isEmpty()) {
        m_dialogs.Error(LoadText(CliText::EmptyFileName).arg(m_options.Command));
        return CliExit::Usage;
    }
    // A unit's run of provision takes its settings file by --settings.
    const bool unitRun = command->Run == &CliRunner::ProvisionUnit;
    m_linesPath = unitRun                   ? m_options.SettingsPath
                  : command->ReadsLinesFile ? m_options.Arguments.value(0)
                                            : QString();
    if (!m_linesPath.isEmpty()) {
        // A file that cannot be read is told before any port is opened; it changes nothing.
        QString reason;
        if (!ReadLinesFile(m_linesPath, &m_fileLines, &reason)) {
            ReportReadError(&m_notices, m_linesPath, reason);
            return CliExit::Usage;
        }
        if ((unitRun || command->ChecksSettingsFile) && !CheckFileFirst())
            return CliExit::Usage;
        if (command->Run == &CliRunner::SendScript && !CheckScriptFirst())
            return CliExit::Usage;
    }
    if (!CheckFilesFirst(*command))
        return CliExit::Usage;
    if (!m_options.KeyPath.isEmpty()) {
        // A key file that cannot be used is told before the port is opened.
        const FirmwareKeySource key = ReadFirmwareKeyFile(m_options.KeyPath);
        if (!key.Usable()) {
            m_dialogs.Error(LoadText(CliText::KeyFileUnusable) + key.Path + QStringLiteral(" (") +
                            key.Problem() + QLatin1Char(')'));
            return CliExit::Usage;
        }
    }
    if (!m_options.CapturePath.isEmpty()) {
        // A capture that could not be written would be lost without a word: told now.
        QFile capture(QFileInfo(m_options.CapturePath).absoluteFilePath());
        if (QFileInfo(capture.fileName()).isDir()) {
            ReportWriteError(
                &m_notices, m_options.CapturePath,
                LoadText(CliText::IsFolder).arg(QDir::toNativeSeparators(m_options.CapturePath)));
            return CliExit::Usage;
        }
        if (!capture.open(QIODevice::WriteOnly | QIODevice::Append)) {
            ReportWriteError(&m_notices, m_options.CapturePath, capture.errorString());
            return CliExit::Usage;
        }
    }
    try {
        m_session = std::make_unique<DeviceSession>();
    } catch (const std::exception& e) {
        m_failureMessage = QString::fromLocal8Bit(e.what());
        m_io.Err << m_failureMessage << Qt::endl;
        return CliExit::Failed;
    }
    QObject::connect(
        m_session.get(), &DeviceSession::Notice, m_session.get(),
        [this](NoticeKind kind, const QString& text) { ShowNotice(m_dialogs, kind, text); });
    if (!m_options.NoHistory)
        m_session->RecordHistory(m_options.HistoryDb);
    // The notice is told once; the object counts every row lost, for provision to gather.
    QObject::connect(m_session.get(), &DeviceSession::HistoryRowLost, m_session.get(),
                     [this](const QString& location, const QString& reason) {
                         m_json.insert(QStringLiteral("historyLost"),
                                       m_json.value(QStringLiteral("historyLost")).toInt() + 1);
                         m_json.insert(QStringLiteral("historyLocation"), location);
                         m_json.insert(QStringLiteral("historyReason"), reason);
                     });
    // Each run goes on numbering requests where the last one on this machine stopped.
    m_session->ContinueSequenceNumbers();
    m_session->ShowTraffic([this](const QString& line) { OnTrafficLine(line); });
    if (!m_options.CapturePath.isEmpty()) {
        m_session->CaptureTraffic(QFileInfo(m_options.CapturePath).absoluteFilePath(),
                                  [this](const QString& reason) {
                                      ReportWriteError(&m_notices, m_options.CapturePath, reason);
                                  });
    }
    int result = CliExit::Failed;
    // Every question is settled before the port opens: a No sends nothing at all.
    if (!SettleBeforeConnecting())
        result = CliExit::Declined;
    else if (Connect()) {
        // A unit in its bootloader answers nothing an application command asks: said now,
        // not after every attempt of the first request.
        if (!command->WorksInBootloader && InBootloader()) {
            result = RefuseInBootloader();
        } else {
            // The whole command is one row of the service history.
            // A unit's run of provision is that unit's provisioning.
            const QString key = unitRun ? QStringLiteral("provision") : m_options.Command;
            m_session->RecordOperation(key, [this, command, &result] {
                if (command->ReadsLinesFile || command->WritesFile)
                    m_session->NoteOperationFile(
                        QFileInfo(m_options.Arguments.value(0)).absoluteFilePath());
                result = (this->*(command->Run))();
                // A question answered No ends the command whatever it returned.
                if (result != CliExit::Usage && m_dialogs.Declined())
                    result = CliExit::Declined;
                return RunOutcome(result);
            });
        }
    }
    m_progress.End();
    Close();
    // The row of this run is written on the history's own thread; a database that is slow or
    // away costs the run a bounded wait, and rows it did not take are told.
    m_session->FlushHistory(m_session->Options().HistoryFlushMs);
    return result;
}

Outcome CliRunner::RunOutcome(int exitCode) const {
    // A diff that found differences did its work.
    if (exitCode == CliExit::Ok || m_json.contains(QStringLiteral("identical")))
        return Outcome::Done();
    if (!m_failure.Ok())
        return m_failure;
    return Outcome::Failure(exitCode == CliExit::Declined ? Outcome::Cause::Declined
                                                          : Outcome::Cause::Failed,
                            m_options.Command);
}

bool CliRunner::Connect() {
    SessionOptions options = m_session->Options();
    if (m_timeouts.WaitMs > 0) {
        // Every wait for the device: the handshakes and each request after them.
        options.OpenTimeoutMs = m_timeouts.WaitMs;
        options.SearchTimeoutMs = m_timeouts.WaitMs;
        options.ExchangeWaitMs = m_timeouts.WaitMs;
    }
    if (m_options.ChunkWaitSeconds >= 0)
        options.ChunkWaitMs = m_options.ChunkWaitSeconds * 1000;
    if (m_options.RestartWaitSeconds > 0)
        options.RestartWaitMs = m_options.RestartWaitSeconds * 1000;
    if (m_options.NoWait)
        options.RestartWaitMs = 0;
    m_session->SetOptions(options);
    PortOption port = ParsePortOption(m_options.Port);
    // A path with a folder in it is the file the operator means, from the folder the command
    // runs in ("run/tty0"), never a name looked up among the system's ports.
    if (port.What == PortOption::Serial && port.Path.contains(QLatin1Char('/')))
        port.Path = QFileInfo(port.Path).absoluteFilePath();
    if (port.What == PortOption::Auto) {
        // The window's search, from its first round at once, for a limited time.
        QEventLoop loop;
        QObject::connect(m_session.get(), &DeviceSession::Connected, &loop, &QEventLoop::quit);
        QObject::connect(m_session.get(), &DeviceSession::SearchFailed, &loop, &QEventLoop::quit);
        m_onStop = [&loop] { loop.quit(); };
        m_session->Search(m_timeouts.SearchMs, true);
        if (!m_session->IsConnected() && m_session->IsSearching() && StopSignalReceived() == 0)
            loop.exec();
        m_onStop = nullptr;
        if (!m_session->IsConnected()) {
            m_session->Close();
            m_failure = Outcome::Failure(StopSignalReceived() != 0 ? Outcome::Cause::Stopped
                                                                   : Outcome::Cause::NotConnected,
                                         QStringLiteral("search"));
            m_failureMessage =
                StopSignalReceived() != 0 ? m_failure.Text() : LoadText(CliText::NoDeviceFound);
            m_io.Err << m_failureMessage << Qt::endl;
            return false;
        }
    } else {
        Outcome outcome = m_session->Connect(port);
        if (!outcome.Ok()) {
            if (StopSignalReceived() != 0)
                outcome.Why = Outcome::Cause::Stopped;
            if (outcome.Step.isEmpty())
                outcome.Step = QStringLiteral("port");
            m_failure = outcome;
            m_failureMessage = outcome.Text();
            // The path the port was looked for under, when the message does not say it: a
            // bare name is a device's name among the system's ports.
            if (port.What == PortOption::Serial) {
#ifdef Q_OS_UNIX
                const QString tried = port.Path.contains(QLatin1Char('/'))
                                          ? port.Path
                                          : QStringLiteral("/dev/") + port.Path;
#else
                const QString tried = port.Path;
#endif
                if (!m_failureMessage.contains(tried))
                    m_failureMessage += QStringLiteral(" (") +
                                        LoadText(CliText::PortTried).arg(tried) + QLatin1Char(')');
            }
            // A box may have told it already.
            if (!outcome.Told) {
                m_progress.End();
                m_io.Err << m_failureMessage << Qt::endl;
            }
            return false;
        }
    }
    if (!m_session->IsConnected()) {
        m_failure = Outcome::Failure(StopSignalReceived() != 0 ? Outcome::Cause::Stopped
                                                               : Outcome::Cause::NoAnswer,
                                     QStringLiteral("port"));
        m_failureMessage = LoadText(CliText::NotResponding);
        m_io.Err << m_failureMessage << Qt::endl;
        return false;
    }
    return true;
}

const DeviceSession& CliRunner::Session() const {
    return *m_session;
}

void CliRunner::Close() {
    if (m_session)
        m_session->Close();
}

void CliRunner::Tell(const Outcome& outcome) {
    // A No the operator gave (or that no terminal could give) was told when it was asked.
    if (outcome.Ok() || (outcome.Why == Outcome::Cause::Declined && m_dialogs.Declined()))
        return;
    if (outcome.Told) {
        // The box told step and cause; how far it got is added.
        const QString partway = PartwayText(m_partway, outcome);
        if (!partway.isEmpty()) {
            m_progress.End();
            m_io.Err << partway << Qt::endl;
        }
        return;
    }
    m_progress.End();
    m_io.Err << FailureLine(outcome) << Qt::endl;
}

QString CliRunner::FailureLine(const Outcome& outcome) const {
    const QString partway = PartwayText(m_partway, outcome);
    return partway.isEmpty() ? outcome.Text() : outcome.Text() + QStringLiteral("; ") + partway;
}

int CliRunner::Finish(const Outcome& outcome) {
    Tell(outcome);
    if (!outcome.Ok()) {
        m_failure = outcome;
        // What the operator was told (a box, or why nobody could answer), else the outcome.
        const bool toldAlready =
            outcome.Told || (outcome.Why == Outcome::Cause::Declined && m_dialogs.Declined());
        m_failureMessage = toldAlready && !m_dialogs.LastError().isEmpty() ? m_dialogs.LastError()
                                                                           : FailureLine(outcome);
    }
    if (outcome.Ok())
        return CliExit::Ok;
    if (outcome.Why == Outcome::Cause::Declined)
        return CliExit::Declined;
    return CliExit::Failed;
}

QString CliRunner::Version(int hundredths) const {
    return QString::number(hundredths / 100.0, 'f', 2);
}

int CliRunner::Info() {
    const DeviceIdentity& id = Session().Identity();
    if (m_options.Json) {
        m_json = CliJson::Info(id);
        return CliExit::Ok;
    }
    QTextStream& out = m_io.Out;
    out << LoadText(CliText::DeviceInfo) << ' ' << id.DeviceVersionText << '\n';
    out << LoadText(CliText::FirmwareVersion) << ": " << Version(id.FwVersion) << '\n';
    out << LoadText(CliText::HardwareVersion) << ": " << Version(id.HwVersion) << '\n';
    out << LoadText(CliText::SerialNumber) << ' ' << id.SerialNumber << '\n';
    out << LoadText(CliText::SimId) << ": " << id.SimId << Qt::endl;
    return CliExit::Ok;
}

void CliRunner::FollowProgress(const QString& label) {
    DeviceSession* session = m_session.get();
    m_progressLinks.append(QObject::connect(session, &DeviceSession::OperationProgress, session,
                                            [this, label](int done, int total) {
                                                m_progress.Show(label, done, total);
                                                ReportUnitProgress(done, total);
                                            }));
    m_progressLinks.append(QObject::connect(session, &DeviceSession::OperationFinished, session,
                                            [this](const Outcome&) { m_progress.End(); }));
}

void CliRunner::StopFollowingProgress() {
    for (const QMetaObject::Connection& link : m_progressLinks)
        QObject::disconnect(link);
    m_progressLinks.clear();
    m_progress.End();
}

Outcome CliRunner::ReadStatus() {
    return m_session->ReadStatus();
}

void CliRunner::PrintStatus(int output) {
    const DeviceStatus& s = Session().Status();
    if (m_options.Json) {
        m_json = CliJson::Status(s);
        return;
    }
    QTextStream& out = m_io.Out;
    const auto line = [&out](quint16 label, const QString& value) {
        out << LoadText(label) << ": " << value << '\n';
    };
    if (output == 0) {
        line(CliText::In1, DeviceStatus::InputHint(s.In1Active));
        line(CliText::In2, DeviceStatus::InputHint(s.In2Active));
    }
    if (output != 2)
        line(CliText::Out1, DeviceStatus::OutputHint(s.Out1On));
    if (output != 1)
        line(CliText::Out2, DeviceStatus::OutputHint(s.Out2On));
    if (output == 0) {
        line(CliText::PowerSupply, QString::number(s.SupplyVoltage, 'f', 2) + QStringLiteral(" V"));
        line(CliText::BatteryVoltage,
             QString::number(s.BatteryVoltage, 'f', 2) + QStringLiteral(" V"));
        line(CliText::SignalLevel, QString::number(s.SignalLevel) + QStringLiteral(" %"));
    }
    out.flush();
}

int CliRunner::Status() {
    if (m_options.Watch)
        return Watch();
    const Outcome read = ReadStatus();
    if (!read.Ok())
        return Finish(read);
    PrintStatus();
    return CliExit::Ok;
}

int CliRunner::Output() {
    // The arguments were checked before connecting.
    const int output = m_options.Arguments.at(0).toInt();
    const bool set = m_options.Arguments.at(1) == QLatin1String("set");
    // The switch offers SET while the output is off and RESTORE while it is on: the state
    // decides which one the device gets, as the window's button does.
    Outcome step = ReadStatus();
    if (!step.Ok())
        return Finish(step);
    const bool on = Session().Status().OutputOn(output);
    if (on != set) {
        step = m_session->SwitchOutput(output);
        if (!step.Ok())
            return Finish(step);
        step = ReadStatus();
        if (!step.Ok())
            return Finish(step);
    }
    PrintStatus(output);
    return CliExit::Ok;
}

bool CliRunner::SettleBeforeConnecting() {
    const QString command = m_options.Command;
    const CliCommand* row = FindCliCommand(command);
    if (row && row->Operation) {
        m_plan = m_session->PlanOperation(*row->Operation);
        // The unit's settings are saved first unless --no-backup.
        m_plan.Answer(PlanQuestion::Kind::Backup, !m_options.NoBackup);
    } else if (command == QLatin1String("upload") ||
               (command == QLatin1String("provision-unit") && !m_fileLines.isEmpty()))
        m_plan = PlanFileTexts();
    else
        return true;
    return Settle(m_plan);
}

bool CliRunner::Settle(OperationPlan& plan) {
    // --yes answers every question the operator was not asked by a flag.
    if (m_options.AssumeYes) {
        for (PlanQuestion& q : plan.Questions) {
            if (!q.Answer)
                q.Answer = true;
        }
    }
    return SettleByDialogs(plan, m_dialogs);
}

int CliRunner::RunOperation() {
    const CliCommand* row = FindCliCommand(m_options.Command);
    m_session->SetBackupBeforeSettingsLost([this] { return Backup(); });
    return Finish(m_session->RunOperation(*row->Operation, m_plan));
}

Outcome CliRunner::Backup() {
    FollowProgress(LoadText(CliText::BackupStep));
    QString path;
    Outcome saved = SaveBackup(*m_session, true, &path);
    StopFollowingProgress();
    if (saved.Ok()) {
        m_dialogs.Information(LoadText(CliText::BackupSaved).arg(path));
        m_json.insert(QStringLiteral("backup"), path);
    } else if (saved.Why == Outcome::Cause::Failed || saved.Why == Outcome::Cause::Declined) {
        // The backup itself could not be made (not the unit): the way on without it.
        const QString hint = LoadText(CliText::NoBackupHint);
        saved.Detail = saved.Detail.isEmpty() ? hint : saved.Detail + QStringLiteral("; ") + hint;
    }
    return saved;
}

int CliRunner::Firmware() {
    return RunFirmware(m_options.Arguments.at(0), false, nullptr);
}

int CliRunner::RunFirmware(const QString& path, bool onlyIfDiffers, bool* sent) {
    if (sent)
        *sent = false;
    if (!m_options.KeyPath.isEmpty())
        m_session->SetFirmwareKey(ReadFirmwareKeyFile(m_options.KeyPath));
    // Which key is used, never what it holds.
    if (m_options.Verbose) {
        const FirmwareKeySource& key = Session().FirmwareKey();
        m_io.Err << (key.From == FirmwareKeySource::Origin::BuiltIn
                         ? LoadText(CliText::KeyBuiltIn)
                         : LoadText(CliText::KeyFromFile).arg(key.Path))
                 << Qt::endl;
    }
    // The file, its warning and the confirmation are settled before the update sends anything.
    OperationPlan plan = m_session->PlanFirmware(path);
    // A unit that runs the file's version already keeps it.
    if (onlyIfDiffers && !plan.Refused() && !Session().Identity().BootloaderMode &&
        int(std::llround(Session().PreparedFirmware().Version * 100)) ==
            Session().Identity().FwVersion)
        return CliExit::Ok;
    if (sent)
        *sent = true;
    // A file that clears the unit's settings gets them saved first, unless --no-backup (or a
    // backup was made before, as provision does).
    plan.Answer(PlanQuestion::Kind::Backup, !m_options.NoBackup && !onlyIfDiffers);
    if (!Settle(plan)) {
        if (!plan.Refused())
            return Finish(plan.NotApproved());
        // A file the checks refused is bad input, like a bad settings file.
        Outcome refused = plan.Refusal;
        Finish(refused);
        return CliExit::Usage;
    }
    // Ctrl-C and SIGTERM during the transfer stop it as STOP UPDATE does (the session's stop),
    // so the run ends with its word instead of in the middle of a frame.
    QElapsedTimer sending;
    DeviceSession* session = m_session.get();
    const QMetaObject::Connection started = QObject::connect(
        session, &DeviceSession::FirmwareTransferStarted, session, [&sending] { sending.start(); });
    const QMetaObject::Connection progress = QObject::connect(
        session, &DeviceSession::FirmwareChunkSent, session,
        [this, &sending](qint32 p, qint32 count) {
            const qint64 size = Session().PreparedFirmware().Size;
            const qint64 sent = count > 0 ? size * p / count : 0;
            m_progress.Show(LoadText(CliText::FirmwareTab), p, count,
                            ProgressLine::Rate(sent, sending.elapsed(), size - sent));
            ReportUnitProgress(p, count);
        });
    // While the unit takes its time to ask for the next chunk, the line says how long.
    const QMetaObject::Connection waiting = QObject::connect(
        session, &DeviceSession::FirmwareChunkWait, session,
        [this](qint32 chunk, qint32 count, int seconds) {
            m_progress.Show(LoadText(CliText::FirmwareTab), chunk - 1, count,
                            LoadText(CliText::WaitingForChunk).arg(chunk).arg(seconds));
        });
    Outcome outcome = m_session->UpdateFirmware(plan, [this] { return Backup(); });
    QObject::disconnect(started);
    QObject::disconnect(progress);
    QObject::disconnect(waiting);
    m_progress.End();
    // A file the checks refused is bad input, like a bad settings file.
    if (outcome.Why == Outcome::Cause::Refused) {
        Finish(outcome);
        return CliExit::Usage;
    }
    // The update's box says only that it failed ("Error during FW update process.", or the
    // unit's own "FW Update is canceled."); the line names the step and the cause. A stop by
    // a signal is said by its outcome alone: it is not the unit's cancel.
    outcome.Told = false;
    if (outcome.Ok())
        m_json.insert(QStringLiteral("version"),
                      QString::asprintf("%0.2f", Session().PreparedFirmware().Version));
    return Finish(outcome);
}

int CliRunner::SendScript() {
    DeviceSession* session = m_session.get();
    const QMetaObject::Connection progress = QObject::connect(
        session, &DeviceSession::ScriptProgress, session, [this](int sent, int total) {
            m_progress.Show(LoadText(CliText::ScriptTab), sent, total);
        });
    m_partway = PartwayKind::ScriptLines;
    // Checked before the port opened: what is left to send refused values is --unchecked.
    OperationPlan plan = m_session->PlanScript(m_fileLines);
    plan.Answer(PlanQuestion::Kind::RefusedValues, m_options.Unchecked);
    const Outcome outcome = m_session->SendScript(m_fileLines, plan);
    QObject::disconnect(progress);
    m_progress.End();
    return Finish(outcome);
}
