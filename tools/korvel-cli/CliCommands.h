#pragma once
// The commands korvel-cli knows: name, arguments, help text, and the runner's step for it.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

class CliRunner;
struct OperationSpec;

struct CliCommand {
    const char* Name;
    const char* ArgumentsText; // shown in the help, e.g. "FILE"
    int MinArguments;
    int MaxArguments;
    quint16 DescriptionId;
    int (CliRunner::*Run)(); // runs on an open connection; returns the exit code
    // Words the arguments must be, in order ("1|2"); nullptr or "" takes any text.
    const char* Choices[2] = {nullptr, nullptr};
    // The first argument is a settings file or script, read before the port is opened.
    bool ReadsLinesFile = false;
    // ... and a settings file whose every line and value is checked before the port is opened.
    bool ChecksSettingsFile = false;
    // Runs while the unit is in its bootloader; every other command needs the application
    // and is refused at once there.
    bool WorksInBootloader = false;
    // The first argument is a file the command writes: checked before the port is opened.
    bool WritesFile = false;
    // The first argument is a firmware file: read before the port is opened.
    bool ReadsFirmwareFile = false;
    // A row of the session's operation table: planned before the port opens, then run.
    const OperationSpec* Operation = nullptr;
    // Works on many units, each in a run of its own (ManyUnits.h); Run is not used.
    bool ManyUnits = false;
    // Run by provision for each unit, not by the operator: left out of the help.
    bool Hidden = false;
    // Runs without a unit: no session, no port.
    bool NeedsNoUnit = false;
};

const std::vector<CliCommand>& CliCommands();
// nullptr when no command has that name.
const CliCommand* FindCliCommand(const QString& name);
// The number of arguments and the words they must be; checked before anything is opened.
bool CliArgumentsFit(const CliCommand& command, const QStringList& arguments);
// "name ARGUMENTS" as the help and the usage messages show it.
QString CliCommandUsage(const CliCommand& command);
// The whole --help text in the current language.
QString CliHelpText();
