/*
 * Builds the command-line tool's command table once and answers questions about it: lookup by
 * name, argument checks, usage strings and the help text. CliCommands fills a static vector on
 * first use in a fixed order: three fixed commands, one command per operation-table row, the file
 * and firmware commands, then list, provision, a hidden provision-unit and history.
 * FindCliCommand, CliArgumentsFit, CliCommandUsage and CliHelpText all read that same vector, and
 * none of them changes it. AddRow and kOptions serve only the help text, which lays out commands
 * and then options in two columns.
 */
#include "CliCommands.h"

#include "CliRunner.h"
#include "CliTexts.h"
#include "resources/StringTable.h"
#include "session/OperationTable.h"

namespace {

// One help row for an option: the spelling shown to the user, and the string-table id of its
// description.
struct OptionHelp {
    const char* Names;
    quint16 DescriptionId;
};

// Array order is the order of the option rows in the help text; in this file only CliHelpText
// reads it.
const OptionHelp kOptions[] = {
    {"--port auto|usb|PATH", CliText::CliPortOption},
    {"--ports P1,P2,...", CliText::PortsOption},
    {"--all", CliText::AllOption},
    {"--settings FILE", CliText::SettingsOption},
    {"--firmware FILE.dat", CliText::FirmwareFileOption},
    {"--backup", CliText::BackupOption},
    {"--jobs N", CliText::JobsOption},
    {"--unit-timeout S", CliText::UnitTimeoutOption},
    {"--yes, -y", CliText::YesOption},
    {"--lang en|bg", CliText::LangOption},
    {"--verbose", CliText::VerboseOption},
    {"--capture FILE", CliText::CaptureOption},
    {"--skip-unsupported", CliText::SkipUnsupportedOption},
    {"--unchecked", CliText::UncheckedOption},
    {"--key FILE", CliText::KeyOption},
    {"--no-backup", CliText::NoBackupOption},
    {"--verify", CliText::VerifyOption},
    {"--chunk-wait S", CliText::ChunkWaitOption},
    {"--restart-wait S", CliText::RestartWaitOption},
    {"--no-wait", CliText::NoWaitOption},
    {"--watch", CliText::WatchOption},
    {"--interval S", CliText::IntervalOption},
    {"--csv", CliText::CsvOption},
    {"--since DATE", CliText::SinceOption},
    {"--no-history", CliText::NoHistoryOption},
    {"--history-db DB", CliText::HistoryDbOption},
    {"--json", CliText::JsonOption},
    {"--help, -h", CliText::HelpOption},
    {"--version", CliText::VersionOption},
};

// Two columns: the name part padded, then the description.
void AddRow(QString* text, const QString& name, const QString& description) {
    // The column includes the two-space indent. For example, "  --jobs N" is 10 characters, so 16
    // spaces are added. A row of 26 or more characters (such as "  --port auto|usb|PATH" plus
    // more) instead ends the line, and the description starts on the next line after 26 spaces.
    constexpr int kColumn = 26;
    QString row = QStringLiteral("  ") + name;
    row += row.size() < kColumn ? QString(kColumn - row.size(), QLatin1Char(' '))
                                : QStringLiteral("\n") + QString(kColumn, QLatin1Char(' '));
    *text += row + description + QLatin1Char('\n');
}

} // namespace

const std::vector<CliCommand>& CliCommands() {
    // A lambda-initialised function-local static is built once, on the first call, with
    // initialisation that is thread-safe by C++ rules. References and pointers into it therefore
    // stay valid for the rest of the program.
    static const std::vector<CliCommand> commands = [] {
        // Entries are positional: name, argument text, minimum and maximum argument count,
        // description id, handler, the choices for the first two arguments, then optional trailing
        // flags that keep their defaults when left out.
        std::vector<CliCommand> list{
            {"info", "", 0, 0, CliText::InfoCommand, &CliRunner::Info, {}, false, false, true},
            {"status", "", 0, 0, CliText::StatusCommand, &CliRunner::Status, {}},
            {"output",
             "1|2 set|restore",
             2,
             2,
             CliText::OutputCommand,
             &CliRunner::Output,
             {"1|2", "set|restore"}},
        };
        // The operation table's rows: each a command of its own, asked before the port opens.
        for (const OperationSpec& op : OperationSpecs()) {
            // Operation commands take no arguments and share one handler; the Operation pointer
            // set next is how that handler tells which row it runs.
            CliCommand command{op.Key, "", 0, 0, op.CommandHelpId, &CliRunner::RunOperation, {}};
            command.Operation = &op;
            list.push_back(command);
        }
        // The order of the entries here is the order in which the help text lists them.
        const std::vector<CliCommand> rest{
            {"read",
             "[setup|inouts]",
             0,
             1,
             CliText::ReadCommand,
             &CliRunner::Read,
             {"setup|inouts", nullptr}},
            {"save",
             "FILE",
             1,
             1,
             CliText::SaveCommand,
             &CliRunner::Save,
             {},
             false,
             false,
             false,
             true},
            {"upload", "FILE", 1, 1, CliText::UploadCommand, &CliRunner::Upload, {}, true, true},
            {"diff", "FILE", 1, 1, CliText::DiffCommand, &CliRunner::Diff, {}, true, true},
            {"send-script",
             "FILE",
             1,
             1,
             CliText::SendScriptCommand,
             &CliRunner::SendScript,
             {},
             true},
            {"firmware",
             "FILE.dat",
             1,
             1,
             CliText::FirmwareCommand,
             &CliRunner::Firmware,
             {},
             false,
             false,
             true,
             false,
             true},
        };
        list.insert(list.end(), rest.begin(), rest.end());
        // list and provision carry no handler pointer; they are only marked ManyUnits.
        CliCommand listUnits{"list", "", 0, 0, CliText::ListCommand, nullptr, {}};
        listUnits.ManyUnits = true;
        CliCommand provision{"provision", "", 0, 0, CliText::ProvisionCommand, nullptr, {}};
        provision.ManyUnits = true;
        // Description id 0 and Hidden: CliHelpText skips this row, but FindCliCommand still finds
        // it by name.
        CliCommand unit{"provision-unit", "", 0, 0, 0, &CliRunner::ProvisionUnit, {}};
        unit.Hidden = true;
        list.push_back(listUnits);
        list.push_back(provision);
        list.push_back(unit);
        CliCommand history{"history",           "[SERIAL]", 0, 1, CliText::HistoryCommand,
                           &CliRunner::History, {}};
        history.NeedsNoUnit = true;
        list.push_back(history);
        return list;
    }();
    return commands;
}

// The match is exact and case-sensitive against the static table. The first entry with that name
// wins, and an unknown name gives nullptr.
const CliCommand* FindCliCommand(const QString& name) {
    for (const CliCommand& c : CliCommands()) {
        if (name == QLatin1String(c.Name))
            return &c;
    }
    return nullptr;
}

// The count must lie in [MinArguments, MaxArguments]. After that, only the first two arguments are
// checked against their '|' lists, and a null or empty list accepts anything. For example, "output
// 1 set" has 2 arguments, which fits [2,2], and "1" is in {1,2} and "set" is in {set,restore}, so
// the result is true. "output 3 set" fails on "3". "read inouts" passes, because its second choice
// is null.
bool CliArgumentsFit(const CliCommand& command, const QStringList& arguments) {
    const int count = int(arguments.size());
    if (count < command.MinArguments || count > command.MaxArguments)
        return false;
    for (int i = 0; i < count && i < 2; ++i) {
        const char* choices = command.Choices[i];
        if (!choices || !*choices)
            continue;
        if (!QString::fromLatin1(choices).split(QLatin1Char('|')).contains(arguments.at(i)))
            return false;
    }
    return true;
}

// If ArgumentsText is empty, only the name is returned; otherwise the result is for example
// "output 1|2 set|restore".
QString CliCommandUsage(const CliCommand& command) {
    QString usage = QLatin1String(command.Name);
    if (*command.ArgumentsText)
        usage += QLatin1Char(' ') + QLatin1String(command.ArgumentsText);
    return usage;
}

// Layout: the usage line, a blank line, the commands heading, one row per command that is not
// hidden (in table order), a blank line, the options heading, and then one row per kOptions entry.
QString CliHelpText() {
    QString text = LoadText(CliText::Usage) + QStringLiteral("\n\n");
    text += LoadText(CliText::CommandsHeading) + QLatin1Char('\n');
    for (const CliCommand& c : CliCommands()) {
        if (!c.Hidden)
            AddRow(&text, CliCommandUsage(c), LoadText(c.DescriptionId));
    }
    text += QLatin1Char('\n') + LoadText(CliText::OptionsHeading) + QLatin1Char('\n');
    for (const OptionHelp& o : kOptions)
        AddRow(&text, QLatin1String(o.Names), LoadText(o.DescriptionId));
    return text;
}
