#pragma once
// korvel-cli's commands over many units: list (every attached unit, probed in parallel) and
// provision (the same steps on every unit at once). Each unit is served by a korvel-cli run of
// its own (UnitRuns.h); this process checks the input first, starts the runs and tells the
// whole.

#include "CliOptions.h"
#include "CliRunner.h"

#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class UnitRuns;

int ListUnits(const CliOptions& options, CliStreams streams, CliTimeouts timeouts);
int Provision(const CliOptions& options, CliStreams streams, CliTimeouts timeouts);

// One port as list found it.
struct FoundUnit {
    enum class State { Application, Bootloader, Busy, NoAnswer };
    QString Port;
    State What = State::NoAnswer;
    QJsonObject Info; // "info --json" of the unit (firmware, hardware, serial, ...)
    bool Answered() const { return What == State::Application || What == State::Bootloader; }
};

// The ports list probes: those named (and every USB unit, unless a USB unit is named among
// them), or every serial port of the system and every USB unit.
QStringList PortsToProbe(const QStringList& named);
// Probes the ports in parallel with a short handshake time-out; a port another program holds
// is not opened. current is set to the runs while they go (for a stop signal to reach them).
QList<FoundUnit> ProbeUnits(const QStringList& ports, const CliOptions& options,
                            const CliTimeouts& timeouts, UnitRuns** current);

// What every unit's run gets from this run's own options (--lang, --verbose).
QStringList UnitRunOptions(const CliOptions& options);
// The environment of a unit's run: this process's, and the history server's password, which
// goes there rather than into the run's arguments (other users can read a command line).
QProcessEnvironment UnitRunEnvironment(const CliOptions& options);
// Columns padded to their widest cell, the headings first.
QString TextTable(const QStringList& headings, const QList<QStringList>& rows);
// The unit's state as list shows it, in words.
QString StateText(FoundUnit::State state);
