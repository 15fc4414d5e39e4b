/*
 * Reads korvel-cli's command line and checks which options fit the command. ApplyLanguageFirst
 * scans for --lang before anything else, so that every message the parse produces is in that
 * language. ParseCliArguments then walks the arguments once: the first non-option word is the
 * command and the rest are its arguments, and an option's value is read after '=' or from the next
 * argument. It keeps only the first error but still reads the rest. CheckCommandOptions runs
 * afterwards on the filled CliOptions and refuses any option given with a command that does not
 * take it.
 */
#include "CliOptions.h"

#include "CliTexts.h"
#include "resources/StringTable.h"

namespace {

// Options that take a value, as "--name VALUE" or "--name=VALUE".
bool TakesValue(const QString& name) {
    // Only these names take a value; every other option is a flag. A flag written with '=' is
    // reported as unknown by ParseCliArguments.
    return name == QLatin1String("--port") || name == QLatin1String("--lang") ||
           name == QLatin1String("--capture") || name == QLatin1String("--key") ||
           name == QLatin1String("--interval") || name == QLatin1String("--chunk-wait") ||
           name == QLatin1String("--restart-wait") || name == QLatin1String("--ports") ||
           name == QLatin1String("--settings") || name == QLatin1String("--firmware") ||
           name == QLatin1String("--jobs") || name == QLatin1String("--since") ||
           name == QLatin1String("--history-db") || name == QLatin1String("--unit-timeout");
}

// A day (from its start, local time) or a moment in ISO 8601.
QDateTime ReadSince(const QString& value) {
    // A plain date of exactly ten characters (YYYY-MM-DD) means the start of that day in local
    // time. Anything else is read as an ISO 8601 date and time with optional milliseconds. An
    // unreadable value gives an invalid QDateTime, which the caller reports.
    const QString v = value.trimmed();
    const QDate day = QDate::fromString(v, Qt::ISODate);
    if (day.isValid() && v.size() == 10)
        return day.startOfDay();
    return QDateTime::fromString(v, Qt::ISODateWithMs);
}

// Maps en to 1 and bg to 0, ignoring case and surrounding spaces. Any other word returns false and
// leaves *language as it was.
bool ReadLanguage(const QString& value, int* language) {
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("en"))
        *language = 1;
    else if (v == QLatin1String("bg"))
        *language = 0;
    else
        return false;
    return true;
}

// Messages about the other options come in the language --lang asks for, wherever it stands.
void ApplyLanguageFirst(const QStringList& arguments) {
    // Stops at "--", after which nothing is an option. Each readable value is applied in turn, so
    // a later --lang overrides an earlier one. An unreadable value is skipped here and reported by
    // the main parse.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--"))
            return;
        QString value;
        if (arg == QLatin1String("--lang") && i + 1 < arguments.size())
            value = arguments.at(i + 1);
        else if (arg.startsWith(QLatin1String("--lang=")))
            value = arg.mid(7);
        else
            continue;
        int language = -1;
        if (ReadLanguage(value, &language))
            SetUiLanguage(language == 0 ? LangBulgarian : LangEnglish);
    }
}

} // namespace

bool ParseCliArguments(const QStringList& arguments, CliOptions* options, QString* error) {
    ApplyLanguageFirst(arguments);
    QString firstError;
    // Keeps only the first message. Later errors are still detected because the loop goes on, but
    // they are not reported, so the operator sees the earliest problem.
    const auto fail = [&firstError](const QString& text) {
        if (firstError.isEmpty())
            firstError = text;
    };
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // A word not starting with '-', a lone '-', or any word after "--" is positional. The
        // first becomes the command and the rest its arguments, in order, so options may stand
        // before, between or after them.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (options->Command.isEmpty())
                options->Command = arg;
            else
                options->Arguments.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = arg;
        QString value;
        bool hasValue = false;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        // Only long options split at '=': "--port=usb" gives name "--port" and value "usb". A
        // short option such as "-y=1" keeps its whole text as the name and ends up as unknown.
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        if (TakesValue(name)) {
            if (!hasValue) {
                // A value-taking option at the very end records the error and the loop ends; the
                // option keeps its default.
                if (i + 1 >= arguments.size()) {
                    fail(LoadText(CliText::OptionNeedsValue).arg(name));
                    continue;
                }
                // The next argument is taken as the value even when it starts with '-': "--port
                // --json" sets Port to "--json" and the --json flag is not set.
                value = arguments.at(++i);
            }
            if (name == QLatin1String("--port")) {
                if (value.trimmed().isEmpty())
                    fail(LoadText(CliText::OptionNeedsValue).arg(name));
                options->Port = value;
            } else if (name == QLatin1String("--capture")) {
                if (value.isEmpty())
                    fail(LoadText(CliText::OptionNeedsValue).arg(name));
                options->CapturePath = value;
            } else if (name == QLatin1String("--interval")) {
                bool ok = false;
                const int seconds = value.trimmed().toInt(&ok);
                // Accepts whole seconds from 1 to 60, with surrounding spaces trimmed. Anything
                // else ("0", "61", "5s") is an error and leaves IntervalSeconds at 0, which means
                // not given.
                if (!ok || seconds < 1 || seconds > 60)
                    fail(LoadText(CliText::BadInterval).arg(value));
                else
                    options->IntervalSeconds = seconds;
            } else if (name == QLatin1String("--chunk-wait") ||
                       name == QLatin1String("--restart-wait")) {
                const bool chunk = name == QLatin1String("--chunk-wait");
                // No bound is the unit's own way for the chunk wait; a restart needs one.
                const int least = chunk ? 0 : 1;
                constexpr int kMost = 3600;
                bool ok = false;
                const int seconds = value.trimmed().toInt(&ok);
                // The range is 0 to 3600 for --chunk-wait and 1 to 3600 for --restart-wait, so
                // "--restart-wait 0" fails. The message names the option, the value and both
                // bounds.
                if (!ok || seconds < least || seconds > kMost)
                    fail(LoadText(CliText::BadWaitSeconds).arg(name, value).arg(least).arg(kMost));
                else
                    (chunk ? options->ChunkWaitSeconds : options->RestartWaitSeconds) = seconds;
            } else if (name == QLatin1String("--unit-timeout")) {
                // Allows one second up to 86400, a full day. A failure leaves UnitTimeoutSeconds
                // at -1, which means not given.
                constexpr int kLeast = 1;
                constexpr int kMost = 24 * 3600;
                bool ok = false;
                const int seconds = value.trimmed().toInt(&ok);
                if (!ok || seconds < kLeast || seconds > kMost)
                    fail(LoadText(CliText::BadWaitSeconds).arg(name, value).arg(kLeast).arg(kMost));
                else
                    options->UnitTimeoutSeconds = seconds;
            } else if (name == QLatin1String("--ports")) {
                // A repeated --ports replaces the earlier list instead of adding to it. Entries
                // are trimmed, blanks dropped and duplicates kept once, so " a, ,a,b" gives a and
                // b. A list that ends up empty is an error.
                options->Ports.clear();
                for (const QString& port : value.split(QLatin1Char(','))) {
                    if (!port.trimmed().isEmpty() && !options->Ports.contains(port.trimmed()))
                        options->Ports.append(port.trimmed());
                }
                if (options->Ports.isEmpty())
                    fail(LoadText(CliText::OptionNeedsValue).arg(name));
            } else if (name == QLatin1String("--settings") || name == QLatin1String("--firmware")) {
                if (value.isEmpty())
                    fail(LoadText(CliText::OptionNeedsValue).arg(name));
                (name == QLatin1String("--settings") ? options->SettingsPath
                                                     : options->FirmwarePath) = value;
            } else if (name == QLatin1String("--jobs")) {
                // Allows 1 to 64 jobs. The default 0, meaning every unit at once, cannot be given
                // on the command line.
                constexpr int kMostJobs = 64;
                bool ok = false;
                const int jobs = value.trimmed().toInt(&ok);
                if (!ok || jobs < 1 || jobs > kMostJobs)
                    fail(LoadText(CliText::BadJobs).arg(value).arg(kMostJobs));
                else
                    options->Jobs = jobs;
            } else if (name == QLatin1String("--history-db")) {
                if (value.trimmed().isEmpty())
                    fail(LoadText(CliText::OptionNeedsValue).arg(name));
                // Stored trimmed, unlike --capture and --key, whose values are kept exactly as
                // given.
                options->HistoryDb = value.trimmed();
            } else if (name == QLatin1String("--since")) {
                // The parsed moment is stored even when it is invalid. An invalid Since reads as
                // not given, so a bad --since fails the parse and leaves the field as if it were
                // absent.
                options->Since = ReadSince(value);
                if (!options->Since.isValid())
                    fail(LoadText(CliText::BadSince).arg(value));
            } else if (name == QLatin1String("--key")) {
                if (value.isEmpty())
                    fail(LoadText(CliText::OptionNeedsValue).arg(name));
                options->KeyPath = value;
            } else if (!ReadLanguage(value, &options->Language)) {
                fail(LoadText(CliText::BadLang).arg(value));
            }
            continue;
        }
        // Value-taking options were handled above, so a flag given with '=' (e.g. "--yes=1") is
        // unknown.
        if (hasValue) {
            fail(LoadText(CliText::UnknownOption).arg(arg));
        } else if (name == QLatin1String("--yes") || name == QLatin1String("-y")) {
            options->AssumeYes = true;
        } else if (name == QLatin1String("--verbose")) {
            options->Verbose = true;
        } else if (name == QLatin1String("--json")) {
            options->Json = true;
        } else if (name == QLatin1String("--no-history")) {
            options->NoHistory = true;
        } else if (name == QLatin1String("--no-backup")) {
            options->NoBackup = true;
        } else if (name == QLatin1String("--all")) {
            options->All = true;
        } else if (name == QLatin1String("--backup")) {
            options->BackupAsked = true;
        } else if (name == QLatin1String("--report-progress")) {
            options->ReportProgress = true;
        } else if (name == QLatin1String("--no-wait")) {
            options->NoWait = true;
        } else if (name == QLatin1String("--verify")) {
            options->Verify = true;
        } else if (name == QLatin1String("--watch")) {
            options->Watch = true;
        } else if (name == QLatin1String("--csv")) {
            options->Csv = true;
        } else if (name == QLatin1String("--skip-unsupported")) {
            options->SkipUnsupported = true;
        } else if (name == QLatin1String("--unchecked")) {
            options->Unchecked = true;
        } else if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            options->Help = true;
        } else if (name == QLatin1String("--version")) {
            options->Version = true;
        } else {
            fail(LoadText(CliText::UnknownOption).arg(arg));
        }
    }
    // Options after the first error have still been applied to *options; the caller gets false and
    // only that first message.
    if (!firstError.isEmpty()) {
        *error = firstError;
        return false;
    }
    return true;
}

bool CheckCommandOptions(const CliOptions& options, QString* error) {
    // --watch counts only with status. --interval needs a watch, and --csv works with a watch or
    // with history.
    const bool watching = options.Watch && options.Command == QLatin1String("status");
    const char* onlyWithWatch = nullptr;
    // The checks run in order and only the first misplaced option is named. For "history --watch
    // --interval 5", watching is false, so the message names --watch.
    if (options.Watch && !watching)
        onlyWithWatch = "--watch";
    else if (options.IntervalSeconds != 0 && !watching)
        onlyWithWatch = "--interval";
    else if (options.Csv && !watching && options.Command != QLatin1String("history"))
        onlyWithWatch = "--csv";
    if (onlyWithWatch) {
        *error = LoadText(CliText::OnlyWithWatch).arg(QLatin1String(onlyWithWatch));
        return false;
    }
    if (options.Since.isValid() && options.Command != QLatin1String("history")) {
        *error = LoadText(CliText::OnlyWithHistory).arg(QStringLiteral("--since"));
        return false;
    }
    if (options.Csv && options.Json) {
        *error = LoadText(CliText::CsvOrJson);
        return false;
    }
    // The options of the commands over many units go with them only.
    const bool provision = options.Command == QLatin1String("provision");
    const bool unitRun = options.Command == QLatin1String("provision-unit");
    const bool list = options.Command == QLatin1String("list");
    const char* notHere = nullptr;
    // --ports is also taken by list, and --settings and --firmware also by provision-unit; the
    // others by provision alone. UnitTimeoutSeconds >= 0 means it was given, since its default is
    // -1.
    if (!options.Ports.isEmpty() && !provision && !list)
        notHere = "--ports";
    else if (options.All && !provision)
        notHere = "--all";
    else if (options.Jobs != 0 && !provision)
        notHere = "--jobs";
    else if (options.UnitTimeoutSeconds >= 0 && !provision)
        notHere = "--unit-timeout";
    else if (options.BackupAsked && !provision)
        notHere = "--backup";
    else if (!options.SettingsPath.isEmpty() && !provision && !unitRun)
        notHere = "--settings";
    else if (!options.FirmwarePath.isEmpty() && !provision && !unitRun)
        notHere = "--firmware";
    if (notHere) {
        *error = LoadText(CliText::OnlyWithCommand).arg(QLatin1String(notHere));
        return false;
    }
    if (provision) {
        // Exactly one of --ports and --all must be given. The test is true both when neither is
        // given (Ports empty, All false) and when both are.
        if (options.Ports.isEmpty() == !options.All) {
            *error = LoadText(CliText::PortsOrAll);
            return false;
        }
        // Neither --backup nor --no-backup is fine; asking for both at once is the error.
        if (options.BackupAsked && options.NoBackup) {
            *error = LoadText(CliText::BackupOrNot);
            return false;
        }
    }
    return true;
}
