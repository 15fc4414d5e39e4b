// korvel-cli status --watch as its own process against the simulated device: readings as
// CSV and JSON lines (parsed, not compared as text), a signal that ends it cleanly, a lost
// device that ends it with exit 1, and options that do not fit refused before the port opens.

#include "CliRig.h"

#include "korvel-sim/SimStatusScript.h"
#include "resources/StringTable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>

namespace {

// ExitCode stays -1 and Finished stays false when the program never started or had to be killed
// after the budget ran out, so a caller that checks both fails in those cases.
struct WatchRun {
    int ExitCode = -1;
    bool Finished = false;
    QStringList Lines; // standard output
    QString Err;
};

// Runs korvel-cli until it has printed `lines` lines (then sends `stop`, 0: none) or ends.
WatchRun RunWatch(CliRig& rig, const QStringList& arguments, int lines, int stop = SIGINT) {
    QProcess process;
    process.setProcessEnvironment(rig.Environment);
    process.setProgram(QStringLiteral(KORVEL_CLI_PROGRAM));
    // --port is put ahead of the caller's arguments, so every run talks to the rig's simulated
    // unit whatever subcommand follows.
    process.setArguments(QStringList{QStringLiteral("--port=") + rig.Path()} + arguments);
    WatchRun run;
    QByteArray out;
    // The loop ends on whichever comes first: the process finishing or the 60-second budget timer.
    QEventLoop loop;
    QTimer budget;
    budget.setSingleShot(true);
    QObject::connect(&budget, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    bool stopped = false;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += process.readAllStandardOutput();
        if (!stopped && stop != 0 && out.count('\n') >= lines) {
            stopped = true;
            ::kill(pid_t(process.processId()), stop);
        }
    });
    process.start();
    // On a failed start, run keeps its defaults, so Finished is false.
    if (!process.waitForStarted(10000))
        return run;
    // Standard input is closed so the program reads end of input at once instead of waiting on it.
    process.closeWriteChannel();
    budget.start(60000);
    loop.exec();
    // Still running here means the budget ran out: it is killed and Finished stays false.
    // Otherwise it counts as finished only on a normal exit, not when a signal it did not handle
    // ended it.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        run.Finished = process.exitStatus() == QProcess::NormalExit;
        run.ExitCode = process.exitCode();
    }
    // Read once more after the loop, since output written just before exit may not have raised
    // readyReadStandardOutput before finished quit the loop.
    out += process.readAllStandardOutput();
    // Empty pieces are dropped, so the trailing newline adds no empty line.
    run.Lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Failure text for QVERIFY2: exit code, every output line, then standard error.
QString Why(const WatchRun& r) {
    return QStringLiteral("exit %1, out:\n%2\nerr:\n%3")
        .arg(r.ExitCode)
        .arg(r.Lines.join(QLatin1Char('\n')), r.Err);
}

} // namespace

class TestCliWatch : public QObject {
    Q_OBJECT
private slots:
    void csvLines_data();
    void csvLines();
    void jsonLines();
    void lostDeviceEndsWithExit1();
    void refusedBeforeThePortOpens_data();
    void refusedBeforeThePortOpens();
};

void TestCliWatch::csvLines_data() {
    // Both signals must end the watch cleanly with exit 0, as csvLines checks.
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestCliWatch::csvLines() {
    QFETCH(int, signal);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    DeviceState& s = rig.Sim.State();
    // Every reading row below must show these values: in1 1, in2 0, out1 0, out2 1, signal 48,
    // supply 12.25, battery 4.02.
    SimStatusScript::Apply({0, true, false, false, true, 48, 12.25, 4.02}, &s);
    const WatchRun r =
        RunWatch(rig,
                 {QStringLiteral("status"), QStringLiteral("--watch"), QStringLiteral("--interval"),
                  QStringLiteral("1"), QStringLiteral("--csv")},
                 3, signal);
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    // At least three lines, not exactly: more readings may arrive between the signal and the exit.
    QVERIFY2(r.Lines.size() >= 3, qPrintable(Why(r)));
    const QStringList header = r.Lines.first().split(QLatin1Char(','));
    QCOMPARE(header, (QStringList{"time", "in1", "in2", "out1", "out2", "signal", "supply",
                                  "battery", "unit"}));
    QDateTime previous;
    for (int i = 1; i < r.Lines.size(); ++i) {
        const QStringList f = r.Lines.at(i).split(QLatin1Char(','));
        QCOMPARE(f.size(), header.size());
        // Each time must parse as an ISO date and must never go back from one row to the next.
        const QDateTime at = QDateTime::fromString(f.at(0), Qt::ISODate);
        QVERIFY2(at.isValid(), qPrintable(f.at(0)));
        QVERIFY(!previous.isValid() || previous <= at);
        previous = at;
        QCOMPARE(f.at(1).toInt(), 1);
        QCOMPARE(f.at(2).toInt(), 0);
        QCOMPARE(f.at(3).toInt(), 0);
        QCOMPARE(f.at(4).toInt(), 1);
        QCOMPARE(f.at(5).toInt(), 48);
        QCOMPARE(f.at(6).toDouble(), 12.25);
        QCOMPARE(f.at(7).toDouble(), 4.02);
        QVERIFY(!f.at(8).isEmpty()); // the unit's serial number
    }
    // Only status requests after the handshake.
    for (int command : rig.CommandsAfterHandshake())
        QCOMPARE(command, 41);
}

void TestCliWatch::jsonLines() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    // The status changes between readings: the lines follow it.
    SimStatusScript script;
    QString error;
    // The second script line changes only in1, signal and supply, so in2, out1, out2 and battery
    // must stay the same in every line checked below.
    QVERIFY2(script.Parse(QStringLiteral("0 in1=0 in2=1 out1=1 out2=0 signal=55 supply=12.3 "
                                         "battery=4.1\n"
                                         "1.5 in1=1 signal=20 supply=11.85\n"),
                          &error),
             qPrintable(error));
    script.Start(&rig.Sim.State());
    // Four lines with readings a second apart reach past the change, so both states should appear.
    const WatchRun r = RunWatch(rig,
                                {QStringLiteral("--json"), QStringLiteral("status"),
                                 QStringLiteral("--watch"), QStringLiteral("--interval=1")},
                                4);
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    QVERIFY2(r.Lines.size() >= 4, qPrintable(Why(r)));
    bool sawFirst = false;
    bool sawSecond = false;
    for (const QString& line : r.Lines) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &parseError);
        QVERIFY2(doc.isObject(), qPrintable(line + parseError.errorString()));
        const QJsonObject o = doc.object();
        // Exactly nine keys: unit, time, the four inputs and outputs, and signal, supply and
        // battery.
        QCOMPARE(QStringList(o.keys()).size(), 9);
        QVERIFY(!o.value("unit").toString().isEmpty()); // the unit's serial number
        QVERIFY(QDateTime::fromString(o.value("time").toString(), Qt::ISODate).isValid());
        for (const char* key : {"in1", "in2", "out1", "out2"})
            QVERIFY2(o.value(QLatin1String(key)).isBool(), key);
        for (const char* key : {"signal", "supply", "battery"})
            QVERIFY2(o.value(QLatin1String(key)).isDouble(), key);
        QVERIFY(o.value("in2").toBool() && o.value("out1").toBool() && !o.value("out2").toBool());
        QCOMPARE(o.value("battery").toDouble(), 4.1);
        // in1 false marks the first state; once a second-state line has been seen, no first-state
        // line may follow.
        if (!o.value("in1").toBool()) {
            QVERIFY(!sawSecond); // in the order the device changed
            QCOMPARE(o.value("signal").toInt(), 55);
            QCOMPARE(o.value("supply").toDouble(), 12.3);
            sawFirst = true;
        } else {
            QCOMPARE(o.value("signal").toInt(), 20);
            QCOMPARE(o.value("supply").toDouble(), 11.85);
            sawSecond = true;
        }
    }
    QVERIFY(sawFirst && sawSecond);
}

void TestCliWatch::lostDeviceEndsWithExit1() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    // The handshake, two readings, then the device drops the link.
    rig.Sim.Faults().DisconnectAfterFrames = 5;
    const WatchRun r = RunWatch(rig,
                                {QStringLiteral("status"), QStringLiteral("--watch"),
                                 QStringLiteral("--interval"), QStringLiteral("1")},
                                0, 0);
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    // Without --csv there is no header line: one line for each of the two readings before the
    // drop.
    QCOMPARE(r.Lines.size(), 2);
    const QStringList said = r.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one line on standard error, which must begin with the string-table text for that id.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.at(0).startsWith(LoadText(112)), qPrintable(r.Err));
}

void TestCliWatch::refusedBeforeThePortOpens_data() {
    QTest::addColumn<QStringList>("arguments");
    // A piece the refusal on standard error must contain: the option at fault, or the bad value as
    // given.
    QTest::addColumn<QString>("names");
    QTest::newRow("interval 0") << QStringList{"status", "--watch", "--interval", "0"}
                                << QStringLiteral("--interval");
    // Both 0 in the row above and 61 here are refused as intervals.
    QTest::newRow("interval 61") << QStringList{"status", "--watch", "--interval=61"}
                                 << QStringLiteral("61");
    QTest::newRow("interval not a number")
        << QStringList{"status", "--watch", "--interval", "x"} << QStringLiteral("'x'");
    QTest::newRow("watch on info") << QStringList{"info", "--watch"} << QStringLiteral("--watch");
    QTest::newRow("interval without watch")
        << QStringList{"status", "--interval", "5"} << QStringLiteral("--interval");
    QTest::newRow("csv without watch") << QStringList{"status", "--csv"} << QStringLiteral("--csv");
    QTest::newRow("csv and json") << QStringList{"status", "--watch", "--csv", "--json"}
                                  << QStringLiteral("--json");
}

// Each row must be refused with exit 2 before any command reaches the simulated unit.
void TestCliWatch::refusedBeforeThePortOpens() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, names);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    const CliResult r = rig.Run(arguments);
    QVERIFY2(r.Finished && r.ExitCode == 2, qPrintable(r.Err));
    QVERIFY2(r.Err.contains(names), qPrintable(r.Err));
    if (arguments.contains(QStringLiteral("--json"))) {
        // With --json the refusal is also the one object on standard output.
        const QJsonObject o = QJsonDocument::fromJson(r.Out.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(o.value(QStringLiteral("cause")).toString(), QStringLiteral("usage"));
    } else {
        // Without --json a refusal writes nothing to standard output.
        QVERIFY(r.Out.isEmpty());
    }
    QVERIFY(rig.Commands.isEmpty()); // the port was never opened
}

QTEST_GUILESS_MAIN(TestCliWatch)
#include "tst_cli_watch.moc"
