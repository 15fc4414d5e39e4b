#pragma once
// Runs the built korvel-cli as its own process against the simulator on a real
// pseudo-terminal. The simulator lives in the test process, so the test can preset the device
// and look at what it received; the event loop runs while the program does.

#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "resources/StringTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

struct CliResult {
    bool Finished = false; // false: still running at the end of the budget (then killed)
    int ExitCode = -1;
    QString Out;
    QString Err;
    qint64 ElapsedMs = 0;
};

// A text of the string table in one language, whatever the language of the moment.
inline QString TextIn(quint16 language, quint16 id) {
    const quint16 before = UiLanguage();
    SetUiLanguage(language);
    const QString text = LoadText(id);
    SetUiLanguage(before);
    return text;
}

// What a run did, for a failed check's message.
inline QString Why(const CliResult& r) {
    return QStringLiteral("exit %1 after %2 ms\nstdout:\n%3\nstderr:\n%4")
        .arg(r.ExitCode)
        .arg(r.ElapsedMs)
        .arg(r.Out, r.Err);
}

class CliRig {
public:
    // Every wait of the program for the device, unless a test sets its own.
    static constexpr int ShortTimeoutMs = 300;

    CliRig() {
        m_ready = Port.Open(&m_error);
        if (m_ready)
            Port.Attach(&Sim);
        QObject::connect(&Sim, &DeviceSimulator::LineReceived, &Sim, [this](const QString& line) {
            // "$$" command "," ...: the command of every line the device received.
            Commands.append(line.mid(2).section(QLatin1Char(','), 0, 0).toInt());
        });
        Environment.insert(QStringLiteral("KORVEL_CLI_TIMEOUT_MS"),
                           QString::number(ShortTimeoutMs));
        Environment.insert(QStringLiteral("KORVEL_CLI_SEARCH_MS"), QStringLiteral("1500"));
        Environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // The request numbers a run continues from live in a state folder of the rig's own;
        // runs start at 1 unless a test says otherwise, so frames can be compared byte for byte.
        Environment.insert(QStringLiteral("XDG_STATE_HOME"), m_state.path());
        // Settings backups too, never in the user's own folder.
        Environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           m_state.filePath(QStringLiteral("data")));
        SetNextSeqNo(1);
    }

    // The record every run of the program reads its first request number from.
    QString SequenceRecord() const {
        return m_state.filePath(QStringLiteral("korvel-service/sequence"));
    }
    void SetNextSeqNo(quint16 next) {
        QDir().mkpath(m_state.filePath(QStringLiteral("korvel-service")));
        QFile record(SequenceRecord());
        if (record.open(QIODevice::WriteOnly | QIODevice::Truncate))
            record.write(QByteArray::number(next) + '\n');
    }

    bool Ready() const { return m_ready; }
    QString Error() const { return m_error; }
    QString Path() const { return Port.SlavePath(); }

    // Runs korvel-cli with these arguments (and --port to the simulator unless the arguments
    // name a port) and the standard input given; without a terminal anywhere.
    CliResult Run(QStringList arguments, const QByteArray& input = {}, int budgetMs = 60000) {
        if (!arguments.join(QLatin1Char(' ')).contains(QLatin1String("--port")))
            arguments.prepend(QStringLiteral("--port=") + Path());
        QProcess process;
        process.setProcessEnvironment(Environment);
        if (ChildSetup)
            process.setChildProcessModifier(ChildSetup);
        process.setProgram(QStringLiteral(KORVEL_CLI_PROGRAM));
        if (!WorkingDirectory.isEmpty())
            process.setWorkingDirectory(WorkingDirectory);
        process.setArguments(arguments);
        CliResult result;
        QEventLoop loop;
        QTimer budget;
        budget.setSingleShot(true);
        QObject::connect(&budget, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        process.start();
        if (!process.waitForStarted(10000))
            return result;
        process.write(input);
        process.closeWriteChannel();
        if (Started)
            Started(process);
        budget.start(budgetMs);
        loop.exec();
        result.ElapsedMs = clock.elapsed();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        } else {
            result.Finished = process.exitStatus() == QProcess::NormalExit;
            result.ExitCode = process.exitCode();
        }
        result.Out = QString::fromUtf8(process.readAllStandardOutput());
        result.Err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Commands beyond the connect handshake (91, 95, 97) that the device received.
    QList<int> CommandsAfterHandshake() const {
        QList<int> rest = Commands;
        for (int handshake : {91, 95, 97})
            rest.removeOne(handshake);
        return rest;
    }

    // Called once the program runs (to signal it, for example); empty: nothing.
    std::function<void(QProcess&)> Started;
    // Runs in the child before the program starts (limits, for example); empty: nothing.
    std::function<void()> ChildSetup;
    DeviceSimulator Sim;
    PtyPort Port;
    QList<int> Commands; // every line the device received, by command
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    QString WorkingDirectory; // empty: the test's own
    // The folders the rig's runs keep their records in (request numbers; backups below data/).
    QString StateFolder() const { return m_state.path(); }

private:
    QTemporaryDir m_state;
    bool m_ready = false;
    QString m_error;
};
