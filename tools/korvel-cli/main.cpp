// korvel-cli: the service tool's operations from the command line, one command per run.
// Exit codes: 0 done, 1 the device did not answer / refused / differs, 2 bad usage or an
// invalid file, 3 declined, 4 the unit is in its bootloader, 130 / 143 stopped by SIGINT /
// SIGTERM (CliExit.h).

#include "CliCommands.h"
#include "CliExit.h"
#include "CliJson.h"
#include "CliOptions.h"
#include "CliRunner.h"
#include "CliTexts.h"
#include "ManyUnits.h"
#include "resources/RuntimeFolder.h"
#include "resources/StringTable.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int UsageError(QTextStream& err, const QString& text, const CliOptions& options) {
    err << text << '\n' << LoadText(CliText::SeeHelp) << Qt::endl;
    if (options.Json) {
        // The one object a script reads, also when the command line itself is wrong.
        const QJsonObject object{{QStringLiteral("ok"), false},
                                 {QStringLiteral("command"), options.Command},
                                 {QStringLiteral("step"), QStringLiteral("usage")},
                                 {QStringLiteral("cause"), QStringLiteral("usage")},
                                 {QStringLiteral("message"), text}};
        const QByteArray line = CliJson::Line(object);
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    return CliExit::Usage;
}

} // namespace

int main(int argc, char** argv) {
    EnsureRuntimeFolder();
#ifdef SIGXFSZ
    // Past a file size limit a write fails and is told, instead of the signal ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION_TEXT));
    QTextStream out(stdout);
    QTextStream err(stderr);

    CliOptions options;
    QString error;
    if (!ParseCliArguments(QCoreApplication::arguments().mid(1), &options, &error))
        return UsageError(err, error, options);
    if (options.Help) {
        out << CliHelpText() << Qt::flush;
        return CliExit::Ok;
    }
    if (options.Version) {
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion()
            << Qt::endl;
        return CliExit::Ok;
    }
    if (options.Command.isEmpty())
        return UsageError(err, LoadText(CliText::NoCommand), options);
    const CliCommand* command = FindCliCommand(options.Command);
    if (!command)
        return UsageError(err, LoadText(CliText::UnknownCommand).arg(options.Command), options);
    if (!CliArgumentsFit(*command, options.Arguments)) {
        return UsageError(
            err, LoadText(CliText::WrongArguments).arg(options.Command, CliCommandUsage(*command)),
            options);
    }

    if (!CheckCommandOptions(options, &error))
        return UsageError(err, error, options);

    // Questions are asked only where someone can answer them.
    QTextStream in(stdin);
    const bool interactive = isatty(STDIN_FILENO) == 1;
    CliStreams streams{out, err, interactive ? &in : nullptr, isatty(STDERR_FILENO) == 1};
    if (command->ManyUnits) {
        const CliTimeouts timeouts = CliTimeouts::FromEnvironment();
        const int result = options.Command == QLatin1String("list")
                               ? ListUnits(options, streams, timeouts)
                               : Provision(options, streams, timeouts);
        out.flush();
        err.flush();
        return result;
    }
    CliRunner runner(options, streams, CliTimeouts::FromEnvironment());
    const int result = runner.Run();
    out.flush();
    err.flush();
    return result;
}
