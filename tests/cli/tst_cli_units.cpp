// korvel-cli over many units: list finds every unit on the ports it is given and leaves a port
// another program holds alone; provision runs the same steps on every unit, and a unit lost
// part-way fails alone, named in the table with its step and cause.

#include "CliRig.h"

#include "CliTexts.h"

#include "protocol/Cp1251.h"
#include "protocol/Outcome.h"
#include "resources/StringTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

namespace {

// One more simulated serial unit beside the rig's own.
struct ExtraUnit {
    explicit ExtraUnit(const QString& serial) {
        ready = port.Open();
        if (ready)
            port.Attach(&sim);
        sim.State().SerialNumber = serial;
        QObject::connect(&sim, &DeviceSimulator::LineReceived, &sim, [this] { ++lines; });
    }
    DeviceSimulator sim;
    PtyPort port;
    bool ready = false;
    int lines = 0;
};

QString English(quint16 id) {
    return TextIn(LangEnglish, id);
}

} // namespace

class TestCliUnits : public QObject {
    Q_OBJECT
private slots:
    void listFindsUnitsAndLeavesBusyPortAlone();
    void provisionGoesOnPastALostUnit();
    void provisionBacksUpACyrillicName();
    void provisionBoundsAndTellsEachUnit_data();
    void provisionBoundsAndTellsEachUnit();
    void provisionTellsLostHistoryRowsOnce_data();
    void provisionTellsLostHistoryRowsOnce();
    void unitRunsEndWithTheirParent();
    void provisionRefusesBadInputFirst_data();
    void provisionRefusesBadInputFirst();
};

void TestCliUnits::listFindsUnitsAndLeavesBusyPortAlone() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    rig.Sim.State().SerialNumber = QStringLiteral("2400000001");
    ExtraUnit second(QStringLiteral("2400000002"));
    ExtraUnit held(QStringLiteral("2400000003"));
    QVERIFY(second.ready && held.ready);
    // Another program holds the third port: its lock is taken, as the tool's own open does.
    const int holder = ::open(QFile::encodeName(held.port.SlavePath()).constData(),
                              O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const QString missing = rig.StateFolder() + QStringLiteral("/no-such-port");

    const CliResult r = rig.Run(
        {QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--ports"),
         QStringList{rig.Path(), second.port.SlavePath(), held.port.SlavePath(), missing}.join(
             QLatin1Char(','))});
    ::close(holder);
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    const QJsonArray units = QJsonDocument::fromJson(r.Out.toUtf8()).array();
    QCOMPARE(units.size(), 4);
    const auto unit = [&units](int i) { return units.at(i).toObject(); };
    QCOMPARE(unit(0).value(QStringLiteral("serial")).toString(), QStringLiteral("2400000001"));
    QCOMPARE(unit(1).value(QStringLiteral("serial")).toString(), QStringLiteral("2400000002"));
    for (int i : {0, 1}) {
        QCOMPARE(unit(i).value(QStringLiteral("state")).toString(), QStringLiteral("application"));
        QCOMPARE(unit(i).value(QStringLiteral("firmware")).toString(), QStringLiteral("2.12"));
        QCOMPARE(unit(i).value(QStringLiteral("bootloader")).toBool(true), false);
    }
    QCOMPARE(unit(2).value(QStringLiteral("state")).toString(), QStringLiteral("busy"));
    QCOMPARE(unit(3).value(QStringLiteral("state")).toString(), QStringLiteral("noAnswer"));
    // The busy port was never opened: its unit heard nothing.
    QCOMPARE(held.lines, 0);
}

void TestCliUnits::provisionGoesOnPastALostUnit() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    const QString file = rig.StateFolder() + QStringLiteral("/settings.txt");
    const CliResult saved = rig.Run({QStringLiteral("save"), file});
    QVERIFY2(saved.ExitCode == 0, qPrintable(Why(saved)));
    rig.Commands.clear();

    std::vector<std::unique_ptr<ExtraUnit>> extra;
    for (const char* serial : {"2400000002", "2400000003", "2400000004"}) {
        extra.push_back(std::make_unique<ExtraUnit>(QLatin1String(serial)));
        QVERIFY(extra.back()->ready);
    }
    // The third extra unit goes away part-way through its upload.
    ExtraUnit& lost = *extra.at(1);
    const QString lostPath = lost.port.SlavePath();
    QObject::connect(&lost.sim, &DeviceSimulator::LineReceived, &lost.sim, [&lost] {
        if (lost.lines == 600)
            QTimer::singleShot(0, &lost.port, [&lost] { lost.port.Close(); });
    });
    QStringList ports{rig.Path()};
    for (const auto& unit : extra)
        ports.append(unit->port.SlavePath());

    SetUiLanguage(LangEnglish);
    const CliResult r = rig.Run({QStringLiteral("provision"), QStringLiteral("--ports"),
                                 ports.join(QLatin1Char(',')), QStringLiteral("--settings"), file,
                                 QStringLiteral("--verify")});
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    const QStringList rows = r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 6); // headings, four units, the count
    for (int i = 1; i <= 4; ++i) {
        const QString& row = rows.at(i);
        if (row.startsWith(lostPath)) {
            // The step of provision, then the operation's own step and cause.
            QVERIFY2(row.contains(English(CliText::StepSettings) + QStringLiteral(": ")),
                     qPrintable(row));
            QVERIFY2(row.contains(Outcome::Failure(Outcome::Cause::DeviceLost, {}).CauseText()),
                     qPrintable(row));
        } else {
            QVERIFY2(row.contains(English(CliText::OutcomeDone)), qPrintable(row));
            QVERIFY2(row.contains(English(CliText::StepVerify)), qPrintable(row));
        }
    }
    QVERIFY(rows.at(5).startsWith(QStringLiteral("3 of 4")));
    // Every unit that stayed got the whole upload and the read-back.
    for (const auto& unit : extra) {
        if (unit.get() != &lost)
            QCOMPARE(unit->lines, rig.Commands.size());
    }

    // The service history holds one provision row per unit, the lost one's with its cause.
    const CliResult listed = rig.Run({QStringLiteral("--json"), QStringLiteral("history")});
    QVERIFY2(listed.ExitCode == 0, qPrintable(Why(listed)));
    QMap<QString, QString> outcomeBySerial;
    const QJsonArray history = QJsonDocument::fromJson(listed.Out.toUtf8())
                                   .object()
                                   .value(QStringLiteral("rows"))
                                   .toArray();
    for (const QJsonValue& row : history) {
        const QJsonObject o = row.toObject();
        if (o.value(QStringLiteral("operation")).toString() == QLatin1String("provision"))
            outcomeBySerial.insert(o.value(QStringLiteral("serial")).toString(),
                                   o.value(QStringLiteral("outcome")).toString());
    }
    QCOMPARE(outcomeBySerial.size(), 4);
    QVERIFY2(outcomeBySerial.value(QStringLiteral("2400000003")) != QLatin1String("ok"),
             qPrintable(listed.Out));
    QCOMPARE(outcomeBySerial.values().count(QStringLiteral("ok")), 3);
}

// The backup keeps the unit's name as the unit holds it: no Latin question blocks it.
void TestCliUnits::provisionBacksUpACyrillicName() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    const QString name = QStringLiteral("Дом-Охрана");
    rig.Sim.State().Settings[100] = QStringList{name};
    const CliResult r = rig.Run({QStringLiteral("--json"), QStringLiteral("provision"),
                                 QStringLiteral("--ports"), rig.Path()});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    const QJsonObject unit =
        QJsonDocument::fromJson(r.Out.section(QLatin1Char('\n'), 0, 0).toUtf8()).object();
    QCOMPARE(unit.value(QStringLiteral("steps")).toArray(), QJsonArray{QStringLiteral("backup")});
    QFile backup(unit.value(QStringLiteral("backup")).toString());
    QVERIFY2(backup.open(QIODevice::ReadOnly), qPrintable(Why(r)));
    const QString text = FromCp1251(backup.readAll());
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\$\\$102,\\d+,") + name +
                                              QStringLiteral("\r\n"))),
             qPrintable(text));
}

void TestCliUnits::provisionBoundsAndTellsEachUnit_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("answerDelayMs"); // the unit's own reaction time
    QTest::addColumn<int>("droppedAcks");   // acknowledgements it never sends
    QTest::addColumn<QString>("cause");     // empty: provisioned
    QTest::addColumn<bool>("flaky");
    // Its backup alone reads some 500 requests: far past a one-second bound.
    QTest::newRow("slow unit stopped by its bound")
        << QStringList{QStringLiteral("--unit-timeout"), QStringLiteral("1")} << 30 << 0
        << QStringLiteral("unitTimeout") << false;
    QTest::newRow("unit that needed resends told as a flaky link")
        << QStringList{} << 0 << 5 << QString() << true;
}

// No unit holds the run past its bound, and one that needed resends is named as a flaky link,
// in its row and its object.
void TestCliUnits::provisionBoundsAndTellsEachUnit() {
    QFETCH(QStringList, options);
    QFETCH(int, answerDelayMs);
    QFETCH(int, droppedAcks);
    QFETCH(QString, cause);
    QFETCH(bool, flaky);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    rig.Sim.Faults().AnswerDelayMs = answerDelayMs;
    // One acknowledgement in ten lost after the handshake, up to the count: each costs one
    // resend, none fails a request.
    int received = 0;
    int dropped = 0;
    QObject::connect(&rig.Sim, &DeviceSimulator::LineReceived, &rig.Sim, [&] {
        if (++received > 3 && received % 10 == 0 && dropped < droppedAcks) {
            ++dropped;
            rig.Sim.Faults().DropAcks = 1;
        }
    });
    const QStringList arguments =
        QStringList{QStringLiteral("provision"), QStringLiteral("--ports"), rig.Path()} + options;
    const CliResult r = rig.Run(QStringList{QStringLiteral("--json")} + arguments);
    QVERIFY2(r.Finished && r.ExitCode == (cause.isEmpty() ? 0 : 1), qPrintable(Why(r)));
    const QJsonObject unit =
        QJsonDocument::fromJson(r.Out.section(QLatin1Char('\n'), 0, 0).toUtf8()).object();
    QCOMPARE(unit.value(QStringLiteral("ok")).toBool(), cause.isEmpty());
    if (!cause.isEmpty()) {
        QCOMPARE(unit.value(QStringLiteral("cause")).toString(), cause);
        QCOMPARE(unit.value(QStringLiteral("phase")).toString(), QStringLiteral("backup"));
    }
    QCOMPARE(unit.value(QStringLiteral("flakyLink")).toBool(), flaky);
    if (flaky)
        QVERIFY2(unit.value(QStringLiteral("retries")).toInt() >= droppedAcks, qPrintable(r.Out));

    // The table says the same in words.
    received = dropped = 0;
    SetUiLanguage(LangEnglish);
    const CliResult table = rig.Run(arguments);
    const QStringList rows = table.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 3); // headings, the unit, the count
    QVERIFY2(rows.at(0).endsWith(English(CliText::ColumnRetries)), qPrintable(rows.at(0)));
    const QString flakyWords = English(CliText::FlakyLink).section(QLatin1Char(':'), 0, 0);
    QCOMPARE(rows.at(1).contains(flakyWords), flaky);
    if (!cause.isEmpty())
        QVERIFY2(rows.at(1).contains(English(CliText::UnitTimedOut).arg(1)),
                 qPrintable(rows.at(1)));
}

void TestCliUnits::provisionTellsLostHistoryRowsOnce_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("a newer tool's file") << QStringLiteral("newer");
    QTest::newRow("a file where its folder would be") << QStringLiteral("no folder");
}

// Each unit's run tells its parent the row it could not write; provision tells them once, in
// one line and in its summary object, and the units are provisioned all the same.
void TestCliUnits::provisionTellsLostHistoryRowsOnce() {
    QFETCH(QString, fault);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    ExtraUnit second(QStringLiteral("2400000002"));
    QVERIFY(second.ready);
    QString history = rig.StateFolder() + QStringLiteral("/history.sqlite");
    if (fault == QLatin1String("newer")) {
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
            db.setDatabaseName(history);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 99")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    } else {
        QFile file(history);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        history += QStringLiteral("/history.sqlite");
    }
    SetUiLanguage(LangEnglish);
    const CliResult r = rig.Run({QStringLiteral("--json"), QStringLiteral("--history-db"), history,
                                 QStringLiteral("provision"), QStringLiteral("--no-backup"),
                                 QStringLiteral("--ports"),
                                 rig.Path() + QLatin1Char(',') + second.port.SlavePath()});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    const QStringList told =
        r.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .filter(English(CliText::HistoryRowsLost).section(QStringLiteral("%1"), 0, 0));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.at(0).contains(history), qPrintable(told.at(0)));
    QVERIFY2(told.at(0).contains(QLatin1String("(2 ")), qPrintable(told.at(0)));
    const QJsonObject summary =
        QJsonDocument::fromJson(r.Out.trimmed().section(QLatin1Char('\n'), -1).toUtf8()).object();
    QVERIFY2(summary.value(QStringLiteral("summary")).toBool(), qPrintable(r.Out));
    QCOMPARE(summary.value(QStringLiteral("historyLost")).toInt(), 2);
    QVERIFY(!summary.value(QStringLiteral("historyReason")).toString().isEmpty());
}

namespace {

// The processes whose command line holds every one of the words.
QList<pid_t> ProcessesWith(const QList<QByteArray>& words) {
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = cmdline.readAll();
        if (std::all_of(words.begin(), words.end(),
                        [&line](const QByteArray& w) { return line.contains(w); }))
            found.append(pid_t(pid));
    }
    return found;
}

} // namespace

// provision killed outright (SIGKILL) takes its units' runs with it: none goes on alone, also
// one that writes nothing while it waits for a silent unit, and none sends anything more.
void TestCliUnits::unitRunsEndWithTheirParent() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    // Once past the handshake the unit falls silent, and the run waits long for each answer.
    rig.Environment.insert(QStringLiteral("KORVEL_CLI_TIMEOUT_MS"), QStringLiteral("5000"));
    const QList<QByteArray> unitRun{"provision-unit", QFile::encodeName(rig.Path())};
    bool killed = false;
    rig.Started = [&](QProcess& process) {
        QPointer<QProcess> parent(&process);
        QObject::connect(&rig.Sim, &DeviceSimulator::LineReceived, &process, [&, parent] {
            if (parent && !killed && rig.Commands.size() > 3) {
                killed = true;
                rig.Sim.Faults().Silent = true;
                ::kill(pid_t(parent->processId()), SIGKILL);
            }
        });
    };
    const CliResult r =
        rig.Run({QStringLiteral("provision"), QStringLiteral("--ports"), rig.Path()}, {}, 30000);
    QVERIFY2(killed, qPrintable(Why(r)));
    QTRY_VERIFY_WITH_TIMEOUT(ProcessesWith(unitRun).isEmpty(), 30000);
    // Told at once, the run sent its request no second time: the handshake and that request.
    QCOMPARE(rig.Commands.size(), 4);
}

void TestCliUnits::provisionRefusesBadInputFirst_data() {
    QTest::addColumn<QStringList>("arguments"); // PORT: the simulated unit
    QTest::newRow("no units named") << QStringList{QStringLiteral("--verify")};
    QTest::newRow("--ports and --all")
        << QStringList{QStringLiteral("--ports"), QStringLiteral("PORT"), QStringLiteral("--all")};
    QTest::newRow("--jobs 0") << QStringList{QStringLiteral("--ports"), QStringLiteral("PORT"),
                                             QStringLiteral("--jobs"), QStringLiteral("0")};
    QTest::newRow("--backup and --no-backup")
        << QStringList{QStringLiteral("--ports"), QStringLiteral("PORT"),
                       QStringLiteral("--backup"), QStringLiteral("--no-backup")};
    QTest::newRow("settings file missing")
        << QStringList{QStringLiteral("--ports"), QStringLiteral("PORT"),
                       QStringLiteral("--settings"), QStringLiteral("/nonexistent/settings.txt")};
    QTest::newRow("settings file with a bad line")
        << QStringList{QStringLiteral("--ports"), QStringLiteral("PORT"),
                       QStringLiteral("--settings"), QStringLiteral("BAD")};
    QTest::newRow("firmware file missing")
        << QStringList{QStringLiteral("--ports"), QStringLiteral("PORT"),
                       QStringLiteral("--firmware"), QStringLiteral("/nonexistent/fw.dat")};
}

// Bad input is told before any port opens: exit 2 and nothing reaches any unit.
void TestCliUnits::provisionRefusesBadInputFirst() {
    QFETCH(QStringList, arguments);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    const QString bad = rig.StateFolder() + QStringLiteral("/bad.txt");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("$$375,4,9\r\n"); // call retries outside their range
    file.close();
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^PORT$")), rig.Path());
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^BAD$")), bad);
    const CliResult r = rig.Run(QStringList{QStringLiteral("provision")} + arguments);
    QVERIFY2(r.Finished && r.ExitCode == 2, qPrintable(Why(r)));
    QVERIFY2(!r.Err.trimmed().isEmpty(), qPrintable(Why(r)));
    QVERIFY(rig.Commands.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliUnits)
#include "tst_cli_units.moc"
