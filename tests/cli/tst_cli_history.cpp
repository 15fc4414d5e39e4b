// korvel-cli's service history as its own process against the simulated unit: a command on
// the unit adds one row, --no-history none, and `history` lists the rows (JSON, CSV, filters)
// without opening any port.

#include "CliRig.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Runs the command-line program as a child process through CliRig against the simulated unit and
// checks its service history. A successful read adds one row carrying operation, outcome, serial,
// program, port and firmware, and a run under --no-history adds none. The history command lists
// the rows as JSON or CSV, filtered by serial or by --since. HistoryRows lists through a port path
// that cannot open, so each listing also shows that the history is read without the unit. The mode
// test names the database by absolute or working-folder-relative path under umask 0 and checks
// that the file is made 0600 while its folder keeps its mode.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Appends --json and puts an unopenable port before the command. A failed run only warns. Output
// that is not a JSON object parses to an empty object, whose missing rows key gives an empty
// array, so the callers' size checks are what catch the failure.
QJsonArray HistoryRows(CliRig& rig, QStringList arguments) {
    arguments << QStringLiteral("--json");
    // The port named is never opened: the history needs no unit.
    const CliResult r = rig.Run(
        QStringList{QStringLiteral("--port=/nonexistent"), QStringLiteral("history")} + arguments);
    if (!r.Finished || r.ExitCode != 0)
        qWarning("%s", qPrintable(Why(r)));
    const QJsonObject object = QJsonDocument::fromJson(r.Out.toUtf8()).object();
    return object.value(QStringLiteral("rows")).toArray();
}

} // namespace

class TestCliHistory : public QObject {
    Q_OBJECT

private slots:
    void rowsOfRuns();
    void badSinceIsUsage();
    void namedFolderLeftAsFound_data();
    void namedFolderLeftAsFound();
};

void TestCliHistory::rowsOfRuns() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    const QString serial = rig.Sim.State().SerialNumber;
    // The fresh rig starts with an empty history, so every row seen later comes from the runs
    // below.
    QVERIFY(HistoryRows(rig, {}).isEmpty());

    CliResult r = rig.Run({QStringLiteral("read"), QStringLiteral("setup")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    // --no-history must keep this info run out of the history, which is why the listing below
    // holds exactly one row.
    r = rig.Run({QStringLiteral("--no-history"), QStringLiteral("info")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));

    // A serial given as a positional argument filters the rows to that unit.
    QJsonArray rows = HistoryRows(rig, {serial});
    QCOMPARE(rows.size(), 1);
    const QJsonObject row = rows.at(0).toObject();
    QCOMPARE(row.value(QStringLiteral("operation")).toString(), QStringLiteral("read"));
    QCOMPARE(row.value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
    QCOMPARE(row.value(QStringLiteral("serial")).toString(), serial);
    QCOMPARE(row.value(QStringLiteral("program")).toString(), QStringLiteral("korvel-cli"));
    QCOMPARE(row.value(QStringLiteral("port")).toString(), rig.Path());
    QCOMPARE(row.value(QStringLiteral("firmware")).toString(), QStringLiteral("2.12"));

    // A serial that no row carries gives no rows.
    QVERIFY(HistoryRows(rig, {QStringLiteral("0000")}).isEmpty());
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    // --since takes an ISO date. Tomorrow excludes today's row and yesterday includes it, so the
    // row's time lies between the two bounds.
    QVERIFY(HistoryRows(rig, {QStringLiteral("--since"), tomorrow}).isEmpty());
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    QCOMPARE(HistoryRows(rig, {QStringLiteral("--since"), yesterday}).size(), 1);

    // CSV output is a header line and then one line per row, so the single read gives 2 lines, and
    // the second holds operation and outcome next to each other.
    r = rig.Run({QStringLiteral("history"), QStringLiteral("--csv")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    const QStringList lines = r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(1).contains(QLatin1String(",read,ok,")));
}

// A --since value that is not an ISO date is a usage error (exit 2) whose message names the value.
// --since given to a command other than history is refused with exit 2 as well, and neither run
// sends a frame to the simulator.
void TestCliHistory::badSinceIsUsage() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    const CliResult r = rig.Run(
        {QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("yesterday")});
    QCOMPARE(r.ExitCode, 2);
    QVERIFY2(r.Err.contains(QLatin1String("yesterday")), qPrintable(Why(r)));
    const CliResult info =
        rig.Run({QStringLiteral("info"), QStringLiteral("--since"), QStringLiteral("2026-01-01")});
    QCOMPARE(info.ExitCode, 2);
    QCOMPARE(rig.Sim.ReceivedFrames(), 0);
}

void TestCliHistory::namedFolderLeftAsFound_data() {
    QTest::addColumn<int>("mode");               // the folder's mode before the run
    QTest::addColumn<bool>("fromWorkingFolder"); // named relative to the working folder
    // 01777 is rwx for everyone plus the sticky bit, as on a shared temporary folder, and the run
    // must leave it that way.
    QTest::newRow("sticky folder open to all") << 01777 << false;
    QTest::newRow("working folder") << 0755 << true;
}

void TestCliHistory::namedFolderLeftAsFound() {
    QFETCH(int, mode);
    QFETCH(bool, fromWorkingFolder);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    // Setting the mode explicitly gives the check after the run a known value to compare with.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), mode_t(mode)) == 0);
    const QString file = dir.filePath(QStringLiteral("h.sqlite"));
    if (fromWorkingFolder)
        rig.WorkingDirectory = dir.path();
    // Whatever the umask, the file the run makes is the user's alone.
    rig.ChildSetup = [] { ::umask(0); };
    // In the working-folder case only the bare name is passed, so the program has to resolve it
    // against rig.WorkingDirectory.
    const QString named = fromWorkingFolder ? QStringLiteral("h.sqlite") : file;
    const CliResult r = rig.Run(
        {QStringLiteral("--history-db"), named, QStringLiteral("read"), QStringLiteral("setup")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    // The path must not appear on stderr, where any notice about the history file would name it.
    QVERIFY2(!r.Err.contains(named), qPrintable(Why(r)));
    QCOMPARE(ModeOf(dir.path()), mode_t(mode));
    QCOMPARE(ModeOf(file), mode_t(0600));
    // Listing by the absolute path shows that the row landed in the named file, however it was
    // named.
    QCOMPARE(HistoryRows(rig, {QStringLiteral("--history-db"), file}).size(), 1);
}

QTEST_GUILESS_MAIN(TestCliHistory)
#include "tst_cli_history.moc"
