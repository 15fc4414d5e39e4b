// korvel-cli provision: the same steps on every unit at once, each unit in a run of its own
// ("provision-unit"). Everything that needs no unit is checked and settled here first; a
// unit's failure is its own and never stops the others.

#include "CliExit.h"
#include "CliJson.h"
#include "CliTexts.h"
#include "ManyUnits.h"
#include "StopSignals.h"
#include "TerminalDialogs.h"
#include "UnitRuns.h"
#include "config/LinesFile.h"
#include "config/SettingsFile.h"
#include "firmware/FirmwareKey.h"
#include "resources/StringTable.h"
#include "session/LatinPlan.h"
#include "ui/PlanDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QTextStream>

#include <cstdio>

namespace {

// A unit's run takes at most this long unless --unit-timeout says otherwise: far more than a
// sound unit needs for a firmware update and a full upload.
constexpr int kDefaultUnitTimeoutSeconds = 600;
// A unit that needed more resends than this has a flaky link (a cable, a connector).
constexpr int kFlakyLinkRetries = 3;

// A value of zero or less means the default of 600 s. Provision turns the result into RunLimitMs
// (×1000) and UnitObject puts it in the time-out message.
int UnitTimeoutSeconds(const CliOptions& options) {
    return options.UnitTimeoutSeconds > 0 ? options.UnitTimeoutSeconds : kDefaultUnitTimeoutSeconds;
}

// The lines of every unit's progress on a terminal, redrawn in place as they change.
class UnitLines {
public:
    UnitLines(QTextStream& out, bool terminal) : m_out(out), m_terminal(terminal) {}
    // m_drawn is the number of lines the last call wrote. The first call writes below the cursor;
    // each later call climbs back to the first line of that block and overwrites it.
    void Show(const QStringList& lines) {
        if (!m_terminal)
            return;
        // ESC [ n A is the standard terminal sequence that moves the cursor up n lines.
        if (m_drawn > 0)
            m_out << "\x1b[" << m_drawn << 'A';
        // A carriage return plus ESC [ 2 K erases the whole line first, so a shorter text leaves
        // nothing of the longer one it replaces.
        for (const QString& line : lines)
            m_out << "\r\x1b[2K" << line << '\n';
        m_out.flush();
        m_drawn = int(lines.size());
    }

private:
    QTextStream& m_out;
    bool m_terminal;
    int m_drawn = 0;
};

QString StepText(const QString& key) {
    if (key == QLatin1String("backup"))
        return LoadText(CliText::StepBackup);
    if (key == QLatin1String("firmware"))
        return LoadText(CliText::StepFirmware);
    if (key == QLatin1String("settings"))
        return LoadText(CliText::StepSettings);
    if (key == QLatin1String("verify"))
        return LoadText(CliText::StepVerify);
    // An empty key means the run has not reported a step yet, so it counts as connecting. An
    // unknown key is shown as it stands.
    return key.isEmpty() ? LoadText(CliText::StepConnect) : key;
}

// Builds one unit's line in the progress block: its port, then the final outcome, "..." before the
// run starts, or the current step with done / total when a total is known (e.g. "  3 / 10").
QString ProgressText(const UnitRun& run) {
    QString text = run.Port + QStringLiteral("  ");
    // Only the first line of a failure message is used, so each unit keeps exactly one line in the
    // redrawn block.
    if (run.Ended)
        return text + (run.ExitCode == CliExit::Ok ? LoadText(CliText::OutcomeDone)
                                                   : run.Result.value(QStringLiteral("message"))
                                                         .toString()
                                                         .section(QLatin1Char('\n'), 0, 0));
    if (!run.Started)
        return text + QStringLiteral("...");
    text += StepText(run.Step);
    if (run.Total > 0)
        text += QStringLiteral("  %1 / %2").arg(run.Done).arg(run.Total);
    return text;
}

// The unit's object as the summary tells it: its run's own, or why there is none.
QJsonObject UnitObject(const UnitRun& run, int unitTimeoutSeconds) {
    // Starts from the run's own JSON result and adds or overrides fields, so whatever else the run
    // reported passes through.
    QJsonObject object = run.Result;
    object.insert(QStringLiteral("port"), run.Port);
    // Written back as an integer, so a result without "retries" carries 0.
    const int retries = object.value(QStringLiteral("retries")).toInt();
    object.insert(QStringLiteral("retries"), retries);
    // Above kFlakyLinkRetries: 4 resends mark the link flaky, 3 do not.
    object.insert(QStringLiteral("flakyLink"), retries > kFlakyLinkRetries);
    // A run that never started has no result. It is reported as stopped, with an empty step.
    if (!run.Started) {
        object.insert(QStringLiteral("ok"), false);
        object.insert(QStringLiteral("step"), QString());
        object.insert(QStringLiteral("cause"), Outcome::CauseKey(Outcome::Cause::Stopped));
        object.insert(QStringLiteral("message"), LoadText(CliText::NotStarted));
    } else if (run.Result.isEmpty()) {
        object.insert(QStringLiteral("ok"), false);
        object.insert(QStringLiteral("step"), run.Step);
        object.insert(QStringLiteral("phase"), run.Step);
        object.insert(QStringLiteral("cause"), QStringLiteral("ended"));
        object.insert(QStringLiteral("message"), LoadText(CliText::UnitEnded).arg(run.ExitCode));
    }
    // Applied after the run's own fields, so a result that said ok is still marked failed when the
    // time limit ended the run.
    if (run.TimedOut) {
        // Stopped by its bound, whatever the run itself could still say: the step it was at
        // stays.
        object.insert(QStringLiteral("ok"), false);
        object.insert(QStringLiteral("cause"), QStringLiteral("unitTimeout"));
        object.insert(QStringLiteral("message"),
                      LoadText(CliText::UnitTimedOut).arg(unitTimeoutSeconds));
    }
    // Truncated to tenths of a second: 12345 ms becomes 123, then 12.3.
    object.insert(QStringLiteral("seconds"), double(run.ElapsedMs / 100) / 10.0);
    return object;
}

// Only the exit code and the time-out decide success; the result's own "ok" field is not
// consulted.
bool Succeeded(const UnitRun& run) {
    return run.Ended && run.ExitCode == CliExit::Ok && !run.TimedOut;
}

// The settings file and the firmware and key files checked before any port opens; the words
// go to err. False: bad input.
bool CheckInputFirst(const CliOptions& options, TerminalDialogs& dialogs, QStringList* lines) {
    // lines is filled here and read again by Provision to plan the settings file's questions.
    if (!options.SettingsPath.isEmpty()) {
        QString reason;
        // Read errors go through a Notices signal connected to the dialogs, so they are worded the
        // same way as the other notices.
        if (!ReadLinesFile(options.SettingsPath, lines, &reason)) {
            Notices notices;
            QObject::connect(&notices, &Notices::Notice,
                             [&dialogs](NoticeKind kind, const QString& text) {
                                 ShowNotice(dialogs, kind, text);
                             });
            ReportReadError(&notices, options.SettingsPath, reason);
            return false;
        }
        // Every faulty line is reported before the check fails, so all of them are shown in one
        // go.
        int settingsLines = 0;
        const QList<SkippedLine> faults = CheckSettingsLines(*lines, &settingsLines);
        for (const SkippedLine& line : faults)
            dialogs.Error(LoadText(CliText::FileLineFault)
                              .arg(options.SettingsPath, QString::number(line.Number), line.Reason,
                                   line.Text));
        if (!faults.isEmpty())
            return false;
        // A file that parses but holds no settings line is refused too, since there would be
        // nothing to write.
        if (settingsLines == 0) {
            dialogs.Error(LoadText(CliText::NoSettingsLine).arg(options.SettingsPath));
            return false;
        }
    }
    // A non-empty problem text means the firmware file can't be used; the message names the file
    // in native separators.
    if (!options.FirmwarePath.isEmpty()) {
        const QString problem = FirmwareFileProblem(options.FirmwarePath);
        if (!problem.isEmpty()) {
            dialogs.Error(LoadText(CliText::FirmwareFileUnreadable) +
                          QDir::toNativeSeparators(options.FirmwarePath) + QStringLiteral(" (") +
                          problem + QLatin1Char(')'));
            return false;
        }
    }
    // The key file must be usable before any unit is touched; its path and problem text go into
    // the error.
    if (!options.KeyPath.isEmpty()) {
        const FirmwareKeySource key = ReadFirmwareKeyFile(options.KeyPath);
        if (!key.Usable()) {
            dialogs.Error(LoadText(CliText::KeyFileUnusable) + key.Path + QStringLiteral(" (") +
                          key.Problem() + QLatin1Char(')'));
            return false;
        }
    }
    return true;
}

// The arguments of one unit's run: the same steps and files for every unit.
QStringList UnitArguments(const CliOptions& options, const QString& port) {
    // Starts from the options every unit run shares (language, history), then adds the flags that
    // keep the run non-interactive and reporting progress as JSON.
    QStringList arguments = UnitRunOptions(options);
    // Every question was settled before any port opened: the run asks nothing.
    arguments << QStringLiteral("--json") << QStringLiteral("--yes")
              << QStringLiteral("--report-progress") << QStringLiteral("--port") << port;
    if (options.NoBackup)
        arguments << QStringLiteral("--no-backup");
    if (options.Verify)
        arguments << QStringLiteral("--verify");
    if (options.SkipUnsupported)
        arguments << QStringLiteral("--skip-unsupported");
    // Passed only when zero or more; a negative value leaves the unit run at its own default.
    if (options.ChunkWaitSeconds >= 0)
        arguments << QStringLiteral("--chunk-wait") << QString::number(options.ChunkWaitSeconds);
    // Paths are passed in absolute form, so a relative path given here names the same file
    // whatever the unit run's working directory is.
    const auto file = [&arguments](const char* name, const QString& path) {
        if (!path.isEmpty())
            arguments << QLatin1String(name) << QFileInfo(path).absoluteFilePath();
    };
    file("--settings", options.SettingsPath);
    file("--firmware", options.FirmwarePath);
    file("--key", options.KeyPath);
    // The subcommand goes last, after every option.
    arguments << QStringLiteral("provision-unit");
    return arguments;
}

// Written straight to stdout and flushed at once, so a script reading the output sees each object
// as a complete line as soon as it is written.
void WriteJsonLine(const QJsonObject& object) {
    const QByteArray line = CliJson::Line(object);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Prints one row per run, built from UnitObject so the table and the JSON output tell the same
// story. The line after the table gives succeeded, total, and seconds with one decimal.
void PrintSummary(QTextStream& out, const std::vector<UnitRun>& runs, int succeeded,
                  qint64 elapsedMs, int unitTimeoutSeconds) {
    QList<QStringList> rows;
    for (const UnitRun& run : runs) {
        const QJsonObject unit = UnitObject(run, unitTimeoutSeconds);
        QStringList steps;
        for (const QJsonValue& step : unit.value(QStringLiteral("steps")).toArray())
            steps.append(StepText(step.toString()));
        const QString before = unit.value(QStringLiteral("firmwareBefore")).toString();
        const QString after = unit.value(QStringLiteral("firmwareAfter")).toString();
        // Shown as "before → after" when the run reports a new version; otherwise only the version
        // it had before.
        QString firmware = before;
        if (!after.isEmpty())
            firmware += QStringLiteral(" → ") + after;
        // A failure names the step of provision it ended, then the operation's own words.
        QString outcome = LoadText(CliText::OutcomeDone);
        // A failure shows the first line of its message. A run that started also gets its phase's
        // step name in front, e.g. "<step>: <message>".
        if (!Succeeded(run)) {
            outcome =
                unit.value(QStringLiteral("message")).toString().section(QLatin1Char('\n'), 0, 0);
            if (run.Started)
                outcome = StepText(unit.value(QStringLiteral("phase")).toString()) +
                          QStringLiteral(": ") + outcome;
        }
        const int retries = unit.value(QStringLiteral("retries")).toInt();
        // The flaky-link note is added to successful outcomes too, since a unit can finish despite
        // many resends.
        if (unit.value(QStringLiteral("flakyLink")).toBool())
            outcome += QStringLiteral("; ") + LoadText(CliText::FlakyLink).arg(retries);
        rows.append({run.Port, unit.value(QStringLiteral("serial")).toString(), firmware,
                     steps.join(QStringLiteral(", ")), outcome,
                     QString::number(unit.value(QStringLiteral("seconds")).toDouble(), 'f', 1),
                     QString::number(retries)});
    }
    out << TextTable({LoadText(CliText::ColumnPort), LoadText(CliText::ColumnSerial),
                      LoadText(CliText::ColumnFirmware), LoadText(CliText::ColumnSteps),
                      LoadText(CliText::ColumnOutcome), LoadText(CliText::ColumnSeconds),
                      LoadText(CliText::ColumnRetries)},
                     rows)
        << LoadText(CliText::ProvisionSummary)
               .arg(succeeded)
               .arg(runs.size())
               .arg(double(elapsedMs) / 1000.0, 0, 'f', 1)
        << Qt::endl;
}

} // namespace

// Works in a fixed order: check the input files, settle the questions, find the ports (probing for
// --all), run every unit, then add up the results and report once. No port is opened before the
// questions are settled.
int Provision(const CliOptions& options, CliStreams streams, CliTimeouts timeouts) {
    TerminalDialogs dialogs(streams.Err, streams.Answers, options.AssumeYes);
    QStringList lines;
    // With --json a summary line is still written (units 0, step "file", the last error), so a
    // script always gets a closing object; the exit code says the usage was wrong.
    if (!CheckInputFirst(options, dialogs, &lines)) {
        // The summary a script reads, also when no unit was started.
        if (options.Json)
            WriteJsonLine({{QStringLiteral("summary"), true},
                           {QStringLiteral("ok"), false},
                           {QStringLiteral("units"), 0},
                           {QStringLiteral("step"), QStringLiteral("file")},
                           {QStringLiteral("cause"), QStringLiteral("invalidInput")},
                           {QStringLiteral("message"), dialogs.LastError()}});
        return CliExit::Usage;
    }
    // The questions the file raises are asked once, for every unit, before any port opens.
    if (!lines.isEmpty()) {
        OperationPlan plan = PlanLatinFormsOfLines(lines, LoadText(CliText::DeviceSetupTab));
        // With --yes the answers are filled in here, before SettleByDialogs sees the plan.
        if (options.AssumeYes) {
            for (PlanQuestion& q : plan.Questions) {
                if (!q.Answer)
                    q.Answer = true;
            }
        }
        // A declined question ends the command before any port is opened.
        if (!SettleByDialogs(plan, dialogs))
            return CliExit::Declined;
    }

    UnitRuns* current = nullptr;
    // The signal handler reaches whichever UnitRuns current points to. Between phases current is
    // null, and the signal is only recorded for stop.Received.
    StopSignals stop([&current](int) {
        if (current)
            current->Stop();
    });
    QElapsedTimer clock;
    clock.start();
    QStringList ports = options.Ports;
    // --all adds to any ports named with --ports. Only units that answered (application or
    // bootloader) are provisioned; busy or silent ports are left out.
    if (options.All) {
        for (const FoundUnit& unit : ProbeUnits(PortsToProbe({}), options, timeouts, &current)) {
            if (unit.Answered())
                ports.append(unit.Port);
        }
        // A stop during probing ends the command before any unit is provisioned.
        if (stop.Received() != 0)
            return CliExit::StoppedBy(stop.Received());
        // Not even one unit answered: reported as a failure, with a JSON summary of zero units
        // when --json is given.
        if (ports.isEmpty()) {
            dialogs.Error(LoadText(CliText::NoUnitFound));
            if (options.Json)
                WriteJsonLine({{QStringLiteral("summary"), true},
                               {QStringLiteral("ok"), false},
                               {QStringLiteral("units"), 0}});
            return CliExit::Failed;
        }
    }

    UnitRuns runs(QCoreApplication::applicationFilePath(), UnitRunEnvironment(options),
                  options.Jobs);
    const int unitTimeoutSeconds = UnitTimeoutSeconds(options);
    // The per-unit limit in milliseconds: the default 600 s gives 600000.
    runs.RunLimitMs = unitTimeoutSeconds * 1000;
    for (const QString& port : ports)
        runs.Add(port, UnitArguments(options, port));
    UnitLines progress(streams.Err, streams.ErrIsTerminal);
    // Each progress callback redraws the lines of every run; its integer argument is not used.
    const auto show = [&runs, &progress](int) {
        QStringList text;
        for (const UnitRun& run : runs.Runs())
            text.append(ProgressText(run));
        progress.Show(text);
    };
    // current is set only while RunAll is going, so a stop signal stops these runs and no others.
    current = &runs;
    runs.RunAll(show);
    current = nullptr;

    int succeeded = 0;
    int historyLost = 0;
    QString historyLocation;
    QString historyReason;
    // Succeeded runs are counted. Lost history rows are summed over all runs, but the location and
    // reason come from the first run that lost any, so the warning is given once.
    for (const UnitRun& run : runs.Runs()) {
        succeeded += Succeeded(run) ? 1 : 0;
        // Each unit's run tells the rows it could not write; here they are told once.
        const int lost = run.Result.value(QStringLiteral("historyLost")).toInt();
        if (lost > 0 && historyReason.isEmpty()) {
            historyLocation = run.Result.value(QStringLiteral("historyLocation")).toString();
            historyReason = run.Result.value(QStringLiteral("historyReason")).toString();
        }
        historyLost += lost;
    }
    if (historyLost > 0)
        dialogs.Warning(LoadText(CliText::HistoryRowsLost)
                            .arg(historyLocation, historyReason)
                            .arg(historyLost));
    const bool allDone = succeeded == int(runs.Runs().size());
    // With --json, one line per unit comes first, then the summary object; its seconds are
    // truncated to tenths the same way as each unit's.
    if (options.Json) {
        for (const UnitRun& run : runs.Runs())
            WriteJsonLine(UnitObject(run, unitTimeoutSeconds));
        QJsonObject summary{{QStringLiteral("summary"), true},
                            {QStringLiteral("ok"), allDone},
                            {QStringLiteral("units"), int(runs.Runs().size())},
                            {QStringLiteral("succeeded"), succeeded},
                            {QStringLiteral("failed"), int(runs.Runs().size()) - succeeded},
                            {QStringLiteral("historyLost"), historyLost},
                            {QStringLiteral("seconds"), double(clock.elapsed() / 100) / 10.0}};
        if (historyLost > 0) {
            summary.insert(QStringLiteral("historyLocation"), historyLocation);
            summary.insert(QStringLiteral("historyReason"), historyReason);
        }
        WriteJsonLine(summary);
    } else {
        PrintSummary(streams.Out, runs.Runs(), succeeded, clock.elapsed(), unitTimeoutSeconds);
    }
    // Not every unit succeeded: a stop signal sets the exit code, ahead of the plain failure.
    if (allDone)
        return CliExit::Ok;
    return stop.Received() != 0 ? CliExit::StoppedBy(stop.Received()) : CliExit::Failed;
}
