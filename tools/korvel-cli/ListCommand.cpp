// korvel-cli list: every attached unit, each port probed by a run of its own at once.

#include "CliExit.h"
#include "CliTexts.h"
#include "ManyUnits.h"
#include "StopSignals.h"
#include "UnitRuns.h"
#include "history/HistoryLocation.h"
#include "resources/StringTable.h"
#include "transport/ConnectionManager.h"
#include "transport/PortOption.h"
#include "transport/SerialPortCheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSerialPortInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// A probe waits this long for each answer of the handshake unless a shorter wait is asked for:
// twice the automatic search's own wait, so a silent port costs about a second in all.
constexpr int kProbeWaitMs = 2 * ConnectionManager::SearchTimeoutMs;

const char* StateKey(FoundUnit::State state) {
    switch (state) {
    case FoundUnit::State::Application:
        return "application";
    case FoundUnit::State::Bootloader:
        return "bootloader";
    case FoundUnit::State::Busy:
        return "busy";
    case FoundUnit::State::NoAnswer:
        break;
    }
    return "noAnswer";
}

// The device node behind a port name, for the busy check.
QString NodeOf(const QString& port) {
    const PortOption option = ParsePortOption(port);
    if (option.What == PortOption::Usb)
        return option.Path; // a unit named by serial number only is checked by its run
    return SerialPortCheck::DevicePath(QFileInfo(port).isRelative() &&
                                               port.contains(QLatin1Char('/'))
                                           ? QFileInfo(port).absoluteFilePath()
                                           : port);
}

} // namespace

QString StateText(FoundUnit::State state) {
    switch (state) {
    case FoundUnit::State::Application:
        return LoadText(CliText::StateApplication);
    case FoundUnit::State::Bootloader:
        return LoadText(CliText::StateBootloader);
    case FoundUnit::State::Busy:
        return LoadText(CliText::StateBusy);
    case FoundUnit::State::NoAnswer:
        break;
    }
    return LoadText(CliText::StateNoAnswer);
}

QStringList UnitRunOptions(const CliOptions& options) {
    QStringList arguments;
    if (options.Language >= 0)
        arguments << QStringLiteral("--lang")
                  << (options.Language == 0 ? QStringLiteral("bg") : QStringLiteral("en"));
    if (options.NoHistory)
        arguments << QStringLiteral("--no-history");
    if (!options.HistoryDb.isEmpty())
        arguments << QStringLiteral("--history-db") << LocationWithoutPassword(options.HistoryDb);
    return arguments;
}

QString TextTable(const QStringList& headings, const QList<QStringList>& rows) {
    QList<int> widths;
    for (const QString& h : headings)
        widths.append(int(h.size()));
    for (const QStringList& row : rows) {
        for (int i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], int(row.at(i).size()));
    }
    const auto line = [&widths](const QStringList& cells) {
        QString text;
        for (int i = 0; i < cells.size(); ++i) {
            // The last column is not padded: no blanks at the ends of lines.
            text +=
                i + 1 < cells.size() ? cells.at(i).leftJustified(widths.value(i) + 2) : cells.at(i);
        }
        // A row whose last cells are empty ends with its padding: cut.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text + QLatin1Char('\n');
    };
    QString text = line(headings);
    for (const QStringList& row : rows)
        text += line(row);
    return text;
}

QStringList PortsToProbe(const QStringList& named) {
    if (!named.isEmpty()) {
        // --ports names serial ports the system does not list (a simulator's pseudo-terminal,
        // a port behind a symlink); USB units are found anyway unless one is named.
        const bool namesUsb = std::any_of(named.begin(), named.end(), [](const QString& port) {
            return ParsePortOption(port).What == PortOption::Usb;
        });
        return namesUsb ? named : named + ConnectionManager::UsbUnitNames();
    }
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append(info.systemLocation());
    std::sort(ports.begin(), ports.end());
    ports += ConnectionManager::UsbUnitNames();
    return ports;
}

QProcessEnvironment UnitRunEnvironment(const CliOptions& options) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    HistoryLocation location;
    if (!options.HistoryDb.isEmpty() && ReadHistoryLocation(options.HistoryDb, &location) &&
        location.Server && !location.Password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), location.Password);
    return environment;
}

QList<FoundUnit> ProbeUnits(const QStringList& ports, const CliOptions& options,
                            const CliTimeouts& timeouts, UnitRuns** current) {
    QProcessEnvironment environment = UnitRunEnvironment(options);
    const int waitMs = timeouts.WaitMs > 0 ? std::min(timeouts.WaitMs, kProbeWaitMs) : kProbeWaitMs;
    environment.insert(QStringLiteral("KORVEL_CLI_TIMEOUT_MS"), QString::number(waitMs));
    UnitRuns runs(QCoreApplication::applicationFilePath(), environment, 0);
    QList<FoundUnit> found;
    QList<int> runOf; // the run of each found port, -1 for one not opened
    for (const QString& port : ports) {
        FoundUnit unit;
        unit.Port = port;
        const QString node = NodeOf(port);
        if (!node.isEmpty() && SerialPortCheck::HeldElsewhere(node)) {
            unit.What = FoundUnit::State::Busy;
            runOf.append(-1);
        } else {
            runOf.append(int(runs.Runs().size()));
            // A look at what is plugged in is no service of a unit: it leaves no history row.
            runs.Add(port, UnitRunOptions(options) +
                               QStringList{QStringLiteral("--no-history"), QStringLiteral("--json"),
                                           QStringLiteral("--port"), port, QStringLiteral("info")});
        }
        found.append(unit);
    }
    *current = &runs;
    runs.RunAll({});
    *current = nullptr;
    for (int i = 0; i < found.size(); ++i) {
        if (runOf.at(i) < 0)
            continue;
        const UnitRun& run = runs.Runs()[size_t(runOf.at(i))];
        FoundUnit& unit = found[i];
        if (run.ExitCode == CliExit::Ok && run.Result.value(QStringLiteral("ok")).toBool()) {
            unit.Info = run.Result;
            unit.What = run.Result.value(QStringLiteral("bootloader")).toBool()
                            ? FoundUnit::State::Bootloader
                            : FoundUnit::State::Application;
        }
    }
    return found;
}

int ListUnits(const CliOptions& options, CliStreams streams, CliTimeouts timeouts) {
    UnitRuns* current = nullptr;
    StopSignals stop([&current](int) {
        if (current)
            current->Stop();
    });
    const QList<FoundUnit> found =
        ProbeUnits(PortsToProbe(options.Ports), options, timeouts, &current);
    if (stop.Received() != 0)
        return CliExit::StoppedBy(stop.Received());
    // Of the system's ports only those with a unit (or held by another program) are shown;
    // the ports asked for by name are shown all.
    QList<FoundUnit> shown;
    for (const FoundUnit& unit : found) {
        if (!options.Ports.isEmpty() || unit.What != FoundUnit::State::NoAnswer)
            shown.append(unit);
    }
    const bool any = std::any_of(shown.begin(), shown.end(),
                                 [](const FoundUnit& unit) { return unit.Answered(); });
    if (options.Json) {
        QJsonArray units;
        for (const FoundUnit& unit : shown) {
            QJsonObject object{{QStringLiteral("port"), unit.Port},
                               {QStringLiteral("state"), QLatin1String(StateKey(unit.What))}};
            if (unit.Answered()) {
                for (const char* key : {"firmware", "hardware", "serial", "bootloader"})
                    object.insert(QLatin1String(key), unit.Info.value(QLatin1String(key)));
            }
            units.append(object);
        }
        const QByteArray line = QJsonDocument(units).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        std::fflush(stdout);
        return any ? CliExit::Ok : CliExit::Failed;
    }
    if (!any && shown.isEmpty()) {
        streams.Err << LoadText(CliText::NoUnitFound) << Qt::endl;
        return CliExit::Failed;
    }
    QList<QStringList> rows;
    for (const FoundUnit& unit : shown) {
        const auto field = [&unit](const char* key) {
            return unit.Answered() ? unit.Info.value(QLatin1String(key)).toVariant().toString()
                                   : QString();
        };
        rows.append({unit.Port, field("firmware"), field("hardware"), field("serial"),
                     StateText(unit.What)});
    }
    streams.Out << TextTable({LoadText(CliText::ColumnPort), LoadText(CliText::ColumnFirmware),
                              LoadText(CliText::ColumnHardware), LoadText(CliText::ColumnSerial),
                              LoadText(CliText::ColumnState)},
                             rows)
                << Qt::flush;
    return any ? CliExit::Ok : CliExit::Failed;
}
