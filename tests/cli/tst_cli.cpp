// korvel-cli as a technician runs it: its own process, the simulator on a pseudo-terminal.

#include "CliRig.h"

#include "common/FileBytes.h"
#include "config/LinesFile.h"
#include "config/SettingsFile.h"
#include "firmware/FirmwareFixtures.h"
#include "protocol/Cp1251.h"
#include "resources/StringTable.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

// Qt Test suite driving the command-line program as a separate process: each private slot is one
// test, and a slot ending in _data supplies the rows that the slot of the same name runs once per
// row. Every test builds its own CliRig, so each gets a fresh simulator, port and environment and
// a request-number record that starts at 1.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void info_data();
    void info();
    void silentDeviceFailsWithinTheBudget();
    void badUsageSendsNothing_data();
    void badUsageSendsNothing();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void searchWithoutADeviceGivesUp();
    void verboseAndCapture();
    void captureThatCannotBeWritten_data();
    void captureThatCannotBeWritten();
    void captureBeyondTheFileSizeLimit();
    void helpAndVersion();
    void status();
    void output_data();
    void output();
    void restartWaitsForTheUnit_data();
    void restartWaitsForTheUnit();
    void questions_data();
    void questions();
    void sendScript();
    void sendScriptWithRefusedValues_data();
    void sendScriptWithRefusedValues();
    void firmware_data();
    void firmware();
    void firmwareKeyOption();
    void backupBeforeSettingsAreLost_data();
    void backupBeforeSettingsAreLost();
    void json_data();
    void json();
    void signalStopsTheTransfer_data();
    void signalStopsTheTransfer();
    void firmwareFailsAfterTheQuestion();
    void causesInWords_data();
    void causesInWords();
    void diffOfOneLine();
    void saveEditUploadDiff();
    void deviceLostMidway_data();
    void deviceLostMidway();
    void consecutiveRunsNumberOn();
    void uploadOfAPartialFileKeepsTheRest();
    void uploadVerifyReadsBack_data();
    void uploadVerifyReadsBack();
    void latinFormsAreSettledBeforeThePortOpens();
    void readPrintsTheSettingsFile_data();
    void readPrintsTheSettingsFile();
    void badSettingsFile_data();
    void badSettingsFile();
    void linesTheUnitCannotHold_data();
    void linesTheUnitCannotHold();
    void saveLeavesTheTargetWhenItCannotWrite_data();
    void saveLeavesTheTargetWhenItCannotWrite();
};

// Each row pairs the --lang value given on the command line with the language id TextIn uses, so
// the expected lines come from the string table rather than from fixed text.
void TestCli::info_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<quint16>("language");
    QTest::newRow("English") << QStringLiteral("en") << quint16(LangEnglish);
    QTest::newRow("Bulgarian") << QStringLiteral("bg") << quint16(LangBulgarian);
}

void TestCli::info() {
    QFETCH(QString, lang);
    QFETCH(quint16, language);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    // Versions are held as one number and printed with two decimals: 217 becomes 2.17 and 305
    // becomes 3.05, as the expected lines below show.
    rig.Sim.State().FwVersion = 217;
    rig.Sim.State().HwVersion = 305;
    rig.Sim.State().SerialNumber = QStringLiteral("2412000777");
    rig.Sim.State().SimId = QStringLiteral("8935901990099999999");
    const CliResult r = rig.Run({QStringLiteral("--lang"), lang, QStringLiteral("info")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    const QStringList lines = r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly five non-empty lines: the identity line, then firmware, hardware, serial number and
    // SIM identity, in that order.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), TextIn(language, 11) + QStringLiteral(" KORVEL FW: 2.17 HW: 3.05"));
    QCOMPARE(lines.at(1), TextIn(language, 766) + QStringLiteral(": 2.17"));
    QCOMPARE(lines.at(2), TextIn(language, 767) + QStringLiteral(": 3.05"));
    QCOMPARE(lines.at(3), TextIn(language, 12) + QStringLiteral(" 2412000777"));
    QCOMPARE(lines.at(4), TextIn(language, 768) + QStringLiteral(": 8935901990099999999"));
    QVERIFY2(r.Err.isEmpty(), qPrintable(r.Err));
    // The handshake and nothing else: version, serial number, SIM identity.
    QCOMPARE(rig.Sim.ReceivedFrames(), 3);
}

void TestCli::silentDeviceFailsWithinTheBudget() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    // Silent makes the simulator answer nothing, so the handshake's first request goes unanswered
    // and the run can only end on the program's own retry limit.
    rig.Sim.Faults().Silent = true;
    const CliResult r = rig.Run({QStringLiteral("info")});
    // Exit code 1 is a failed device exchange, set apart from 2 for bad usage or input and 3 for a
    // declined question, as the other tests check them.
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    QVERIFY2(r.Out.isEmpty(), qPrintable(r.Out));
    // One line names the step, the cause and the request that went unanswered.
    const QStringList said = r.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(said.size(), 1);
    // The expected parts are built from the table's own format strings, here with 3 and with 91
    // and 90, so a change of wording in the table does not break the test.
    QVERIFY2(said.at(0).startsWith(TextIn(LangEnglish, 1116) + QLatin1Char(' ') + rig.Path()),
             qPrintable(r.Err));
    QVERIFY2(said.at(0).contains(TextIn(LangEnglish, 1100).arg(3)), qPrintable(r.Err));
    QVERIFY2(said.at(0).contains(TextIn(LangEnglish, 1109).arg(91).arg(90)), qPrintable(r.Err));
    // Three attempts of the version request with the shortened time-out: far from the 15 s
    // that the default time-out would take.
    QVERIFY2(r.ElapsedMs < 10000, qPrintable(Why(r)));
}

// Each row is an argument list that must be refused before the port is opened, with the message
// expected on standard error, formatted from the English table with the offending word.
void TestCli::badUsageSendsNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString info = QStringLiteral("info");
    QTest::newRow("no command") << QStringList{} << TextIn(LangEnglish, 762);
    QTest::newRow("unknown command") << QStringList{QStringLiteral("reboot")}
                                     << TextIn(LangEnglish, 760).arg(QStringLiteral("reboot"));
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast"), info}
                                    << TextIn(LangEnglish, 758).arg(QStringLiteral("--fast"));
    // --yes takes no value, so "--yes=no" is reported as an unknown option, just like "--fast".
    QTest::newRow("value on a switch") << QStringList{QStringLiteral("--yes=no"), info}
                                       << TextIn(LangEnglish, 758).arg(QStringLiteral("--yes=no"));
    QTest::newRow("argument too many")
        << QStringList{info, QStringLiteral("more")} << TextIn(LangEnglish, 761).arg(info, info);
    QTest::newRow("port without value") << QStringList{info, QStringLiteral("--port")}
                                        << TextIn(LangEnglish, 759).arg(QStringLiteral("--port"));
    // A value made only of blanks after "=" is reported like a missing value.
    QTest::newRow("empty port") << QStringList{QStringLiteral("--port= "), info}
                                << TextIn(LangEnglish, 759).arg(QStringLiteral("--port"));
    QTest::newRow("capture without value")
        << QStringList{info, QStringLiteral("--capture")}
        << TextIn(LangEnglish, 759).arg(QStringLiteral("--capture"));
    QTest::newRow("unknown language") << QStringList{QStringLiteral("--lang=de"), info}
                                      << TextIn(LangEnglish, 707).arg(QStringLiteral("de"));
    // The command is bad, yet the --lang bg given after it still sets the language of the message,
    // so all options are read before the command is judged.
    QTest::newRow("message in the language asked for")
        << QStringList{QStringLiteral("bogus"), QStringLiteral("--lang"), QStringLiteral("bg")}
        << TextIn(LangBulgarian, 760).arg(QStringLiteral("bogus"));
    // Words for a file argument that names nothing, not a folder "" that does not exist.
    for (const char* command : {"save", "upload", "firmware"})
        QTest::addRow("%s with an empty file name", command)
            << QStringList{QLatin1String(command), QString()}
            << TextIn(LangEnglish, 1909).arg(QLatin1String(command));
}

void TestCli::badUsageSendsNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    // The simulator's port is named first, so a bad option cannot be mistaken for no port.
    arguments.prepend(QStringLiteral("--port=") + rig.Path());
    // The two port rows carry their own bad --port, so the rig's one is taken off again; Run then
    // adds none, because the argument list already contains "--port".
    if (QTest::currentDataTag() == QLatin1String("port without value") ||
        QTest::currentDataTag() == QLatin1String("empty port"))
        arguments.removeFirst();
    const CliResult r = rig.Run(arguments);
    QVERIFY2(r.Finished && r.ExitCode == 2, qPrintable(Why(r)));
    QVERIFY2(r.Err.contains(message), qPrintable(Why(r)));
    QVERIFY2(r.Out.isEmpty(), qPrintable(r.Out));
    // The short wait lets any frame the program may have written reach the simulator before
    // counting, so zero means nothing was sent rather than nothing arrived yet.
    QTest::qWait(50);
    QCOMPARE(rig.Sim.ReceivedFrames(), 0);
}

// cause is the table id of the text the error line must end with for each kind of failure.
void TestCli::portThatCannotBeOpened_data() {
    QTest::addColumn<QString>("port"); // "" for the rig's own port, held by another user
    QTest::addColumn<quint16>("cause");
    QTest::newRow("missing") << QStringLiteral("no-such-port") << quint16(1000);
    QTest::newRow("directory") << QStringLiteral(".") << quint16(1001);
    QTest::newRow("busy") << QString() << quint16(1002);
}

void TestCli::portThatCannotBeOpened() {
    QFETCH(QString, port);
    QFETCH(quint16, cause);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    // The busy row uses the rig's own pseudo-terminal while another QSerialPort holds it; the
    // other rows name a path inside an empty temporary folder: one that does not exist, or the
    // folder itself.
    const QString path = port.isEmpty() ? rig.Path() : dir.filePath(port);
    // Another program holds the port: the open is refused, and that program keeps it.
    QSerialPort holder(rig.Path());
    // The holder is opened only for the busy row; in the other rows it stays closed and holds
    // nothing.
    if (port.isEmpty())
        QVERIFY(holder.open(QIODevice::ReadWrite));
    const CliResult r = rig.Run({QStringLiteral("--port"), path, QStringLiteral("info")});
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    const QStringList said = r.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(said.size(), 1);
    // The program may print the path cleaned, so "<folder>/." can appear as "<folder>"; either
    // form passes.
    QVERIFY2(said.at(0).contains(QDir::cleanPath(path)) || said.at(0).contains(path),
             qPrintable(Why(r)));
    QVERIFY2(said.at(0).endsWith(TextIn(LangEnglish, cause)), qPrintable(Why(r)));
    QCOMPARE(rig.Sim.ReceivedFrames(), 0);
}

void TestCli::searchWithoutADeviceGivesUp() {
    // Pseudo-terminals are not among the ports the search tries, and there is no USB device:
    // the search finds nothing and ends at its time limit.
    CliRig rig;
    // The rig's search time of 1500 ms is cut to 500 ms to end the run sooner; AUTO asks for the
    // search instead of naming a port.
    rig.Environment.insert(QStringLiteral("KORVEL_CLI_SEARCH_MS"), QStringLiteral("500"));
    const CliResult r = rig.Run({QStringLiteral("--port=AUTO"), QStringLiteral("info")});
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    QVERIFY2(r.Err.contains(TextIn(LangEnglish, 769)), qPrintable(Why(r)));
    QCOMPARE(rig.Sim.ReceivedFrames(), 0);
}

void TestCli::verboseAndCapture() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("traffic.txt"));
    // --verbose logs the exchange on standard error and --capture writes it to a file; both are
    // checked on the same run.
    const CliResult r = rig.Run({QStringLiteral("--verbose"), QStringLiteral("--capture"), capture,
                                 QStringLiteral("info")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    // Every frame of the handshake both ways, with the log's prefixes.
    for (const QString& frame :
         {QStringLiteral("$$91,1,*45941"), QStringLiteral("$$95,"), QStringLiteral("$$97,")}) {
        QVERIFY2(r.Err.contains(frame), qPrintable(r.Err));
    }
    // The device's answer must be logged as well, so the log shows traffic in both directions.
    QVERIFY2(r.Err.contains(QStringLiteral("$$90,")), qPrintable(r.Err));
    QFile file(capture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read as Latin-1, every byte maps to one character, so no decoding failure can hide a frame.
    const QString captured = QString::fromLatin1(file.readAll());
    // The first handshake request carries request number 1 because the rig's record starts each
    // fresh rig at 1, which lets the frame be matched byte for byte.
    QVERIFY2(captured.contains(QStringLiteral("$$91,1,*45941")), qPrintable(captured));
    QVERIFY2(captured.contains(QStringLiteral("$$96,")), qPrintable(captured));
    // The capture also holds the port path directly followed by a table text, with nothing between
    // them.
    QVERIFY2(captured.contains(rig.Path() + TextIn(LangEnglish, 328)), qPrintable(captured));
}

void TestCli::captureThatCannotBeWritten_data() {
    QTest::addColumn<QString>("name"); // in a temporary folder; "." is the folder itself
    QTest::newRow("a folder") << ".";
    QTest::newRow("in a missing folder") << "missing/traffic.txt";
}

void TestCli::captureThatCannotBeWritten() {
    QFETCH(QString, name);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const CliResult r = rig.Run({QStringLiteral("--capture"), path, QStringLiteral("info")});
    // Told before the port is opened: nothing reaches the device.
    QVERIFY2(r.Finished && r.ExitCode == 2, qPrintable(Why(r)));
    // The refused path must appear in the message, and the reason must be in the program's own
    // words rather than a bare "Unknown error".
    QVERIFY2(r.Err.contains(path), qPrintable(Why(r)));
    // Why, in words.
    QVERIFY2(!r.Err.contains(QLatin1String("Unknown error")), qPrintable(Why(r)));
    // Only the folder row has a table text of its own, formatted with the path; the missing-folder
    // row is checked by path and wording alone.
    if (name == QLatin1String("."))
        QVERIFY2(r.Err.contains(TextIn(LangEnglish, 1202).arg(path)), qPrintable(Why(r)));
    QVERIFY2(r.Out.isEmpty(), qPrintable(r.Out));
    QTest::qWait(50);
    QCOMPARE(rig.Sim.ReceivedFrames(), 0);
}

void TestCli::captureBeyondTheFileSizeLimit() {
    // A capture file already at the file size limit: the next line's write fails and is told
    // once; the signal the limit raises does not end the run.
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    // The file is made 8 bytes short of the 4096-byte limit, so the first captured line longer
    // than 8 bytes cannot be written in full.
    constexpr rlim_t kLimit = 4096;
    QVERIFY(WriteAll(path, QByteArray(int(kLimit) - 8, 'x')));
    // ChildSetup runs in the child before the program starts, so the limit binds the program and
    // not the test process.
    rig.ChildSetup = [] {
        rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const CliResult r = rig.Run({QStringLiteral("--capture"), path, QStringLiteral("info")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    // The path appears exactly once on standard error: the failed write is reported once, not
    // again for each later line.
    QCOMPARE(r.Err.count(path), 1);
    // This is the simulator's default serial number, so its presence shows the info command still
    // ran to its end after the capture failed.
    QVERIFY2(r.Out.contains(QStringLiteral("2301000123")), qPrintable(Why(r)));
}

// Help and version need no device: the frame count below stays 0, and the rig's readiness is not
// checked.
void TestCli::helpAndVersion() {
    CliRig rig;
    const CliResult help = rig.Run({QStringLiteral("--help")});
    QVERIFY2(help.Finished && help.ExitCode == 0, qPrintable(Why(help)));
    // Every listed table text must appear in the English help.
    for (quint16 id : {quint16(750), quint16(770), quint16(771), quint16(753), quint16(754),
                       quint16(755), quint16(1239)})
        QVERIFY2(help.Out.contains(TextIn(LangEnglish, id)), qPrintable(help.Out));
    // The Bulgarian help is checked for one text only.
    const CliResult bg = rig.Run({QStringLiteral("--help"), QStringLiteral("--lang=bg")});
    QVERIFY2(bg.Out.contains(TextIn(LangBulgarian, 770)), qPrintable(bg.Out));
    const CliResult version = rig.Run({QStringLiteral("--version")});
    QVERIFY2(version.Finished && version.ExitCode == 0, qPrintable(Why(version)));
    // The version line is the program name followed by the version text given to the test when it
    // is built.
    QCOMPARE(version.Out.trimmed(),
             QStringLiteral("korvel-cli ") + QStringLiteral(KORVEL_VERSION_TEXT));
    QCOMPARE(rig.Sim.ReceivedFrames(), 0);
}

void TestCli::status() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    DeviceState& s = rig.Sim.State();
    s.Inputs = 2;  // In 1 active
    s.Outputs = 1; // Out 2 on
    s.SignalLevel = 71;
    s.SupplyVoltage = 11.85;
    s.BatteryVoltage = 3.9;
    const CliResult r = rig.Run({QStringLiteral("status")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    // Builds a label as the English text followed by ": ", the form each status line starts with.
    const auto en = [](quint16 id) { return TextIn(LangEnglish, id) + QStringLiteral(": "); };
    // Order: the two inputs, the two outputs, supply and battery voltage with two decimals (3.9
    // prints as "3.90 V"), then the signal level in percent.
    const QStringList expected{
        en(14) + TextIn(LangEnglish, 616),  en(15) + TextIn(LangEnglish, 617),
        en(18) + TextIn(LangEnglish, 619),  en(19) + TextIn(LangEnglish, 618),
        en(16) + QStringLiteral("11.85 V"), en(34) + QStringLiteral("3.90 V"),
        en(17) + QStringLiteral("71 %")};
    QCOMPARE(r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    // A status needs one request after the handshake and nothing more.
    QCOMPARE(rig.CommandsAfterHandshake(), QList<int>{41});
}

// The output columns are the simulator's output bits: bit 0 for Out 1 and bit 1 for Out 2. For
// example "set Out 1" from 3 clears bit 0 and leaves 2, while "restore Out 2" from 0 sets bit 1
// and leaves 2.
void TestCli::output_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("outputsBefore"); // a clear bit is an output that is on
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("outputsAfter");
    QTest::addColumn<quint16>("shown");
    const QString set = QStringLiteral("set");
    const QString restore = QStringLiteral("restore");
    // Each change sends its command between two status requests, so the state is read before and
    // after; when the output is already as asked, as in the last two rows, only the first status
    // request goes out.
    QTest::newRow("set Out 1") << QStringLiteral("1") << set << 3 << QList<int>{41, 393, 41} << 2
                               << quint16(618);
    QTest::newRow("restore Out 1")
        << QStringLiteral("1") << restore << 2 << QList<int>{41, 396, 41} << 3 << quint16(619);
    QTest::newRow("set Out 2") << QStringLiteral("2") << set << 3 << QList<int>{41, 399, 41} << 1
                               << quint16(618);
    QTest::newRow("restore Out 2")
        << QStringLiteral("2") << restore << 0 << QList<int>{41, 402, 41} << 2 << quint16(619);
    QTest::newRow("Out 1 already set")
        << QStringLiteral("1") << set << 0 << QList<int>{41} << 0 << quint16(618);
    QTest::newRow("Out 2 already restored")
        << QStringLiteral("2") << restore << 3 << QList<int>{41} << 3 << quint16(619);
}

void TestCli::output() {
    QFETCH(QString, output);
    QFETCH(QString, action);
    QFETCH(int, outputsBefore);
    QFETCH(quint16, shown);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    rig.Sim.State().Outputs = outputsBefore;
    const CliResult r = rig.Run({QStringLiteral("output"), output, action});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    QTEST(rig.CommandsAfterHandshake(), "sent");
    QTEST(rig.Sim.State().Outputs, "outputsAfter");
    // The printed line is the label of the output asked for (table text 18 or 19) followed by the
    // state text from the row.
    QCOMPARE(r.Out.trimmed(), TextIn(LangEnglish, output == QLatin1String("1") ? 18 : 19) +
                                  QStringLiteral(": ") + TextIn(LangEnglish, shown));
}

// --no-wait ends the run once the restart frame is sent, so even a unit that never restarts gives
// exit 0; --restart-wait 1 cuts the wait to one second before the run gives up.
void TestCli::restartWaitsForTheUnit_data() {
    QTest::addColumn<bool>("unitRestarts");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the unit starts again") << true << QStringList{} << 0;
    QTest::newRow("the unit never restarts")
        << false << QStringList{QStringLiteral("--restart-wait"), QStringLiteral("1")} << 1;
    QTest::newRow("--no-wait: the frame is enough")
        << false << QStringList{QStringLiteral("--no-wait")} << 0;
}

void TestCli::restartWaitsForTheUnit() {
    QFETCH(bool, unitRestarts);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    // IgnoreRestart keeps the simulator from going through a restart after the request.
    rig.Sim.Faults().IgnoreRestart = !unitRestarts;
    const CliResult r = rig.Run(QStringList{QStringLiteral("--yes"), QStringLiteral("--json")} +
                                options + QStringList{QStringLiteral("restart")});
    QVERIFY2(r.Finished && r.ExitCode == exitCode, qPrintable(Why(r)));
    // Whatever the outcome, the only command after the handshake is 52.
    QCOMPARE(rig.CommandsAfterHandshake(), QList<int>{52});
    // On failure the JSON object on standard output names the cause, and standard error names the
    // one-second wait set by --restart-wait.
    if (exitCode != 0) {
        const QJsonObject json = QJsonDocument::fromJson(r.Out.toUtf8()).object();
        QCOMPARE(json.value(QStringLiteral("cause")).toString(), QStringLiteral("notRestarted"));
        QVERIFY2(r.Err.contains(QStringLiteral("1 s")), qPrintable(Why(r)));
    }
}

// doneMessage is a table text expected after success, or 0 where none is checked.
void TestCli::questions_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("sentWhenYes");
    QTest::addColumn<quint16>("question");
    QTest::addColumn<quint16>("doneMessage"); // 0: none
    QTest::newRow("restart") << QStringLiteral("restart") << 52 << quint16(302) << quint16(0);
    QTest::newRow("factory-reset")
        << QStringLiteral("factory-reset") << 62 << quint16(322) << quint16(343);
}

void TestCli::questions() {
    QFETCH(QString, command);
    QFETCH(int, sentWhenYes);
    QFETCH(quint16, question);
    QFETCH(quint16, doneMessage);
    {
        // No terminal, no --yes: No, nothing of the command sent, exit 3.
        CliRig rig;
        QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
        // "y" is fed on standard input, yet without a terminal it is not taken as an answer: the
        // question is printed and answered No.
        const CliResult r = rig.Run({command}, "y\n");
        QVERIFY2(r.Finished && r.ExitCode == 3, qPrintable(Why(r)));
        QVERIFY2(r.Err.contains(TextIn(LangEnglish, question)), qPrintable(r.Err));
        QVERIFY2(r.Err.contains(TextIn(LangEnglish, 765)), qPrintable(r.Err));
        // The wait gives any stray frame time to arrive before checking that nothing followed the
        // handshake and the unit is not restarting.
        QTest::qWait(100);
        QCOMPARE(rig.CommandsAfterHandshake(), QList<int>{});
        QCOMPARE(rig.Sim.Restarting(), false);
    }
    {
        CliRig rig;
        QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
        // A short factory-reset delay keeps the simulator's reset from stretching the run.
        rig.Sim.Delays().FactoryResetMs = 20;
        // The backup before a factory reset has a test of its own.
        const CliResult r =
            rig.Run({QStringLiteral("--yes"), QStringLiteral("--no-backup"), command});
        QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
        // With --yes the question is not printed at all.
        QVERIFY2(!r.Err.contains(TextIn(LangEnglish, question)), qPrintable(r.Err));
        if (doneMessage)
            QVERIFY2(r.Err.contains(TextIn(LangEnglish, doneMessage)), qPrintable(Why(r)));
        QCOMPARE(rig.CommandsAfterHandshake(), QList<int>{sentWhenYes});
    }
}

void TestCli::sendScript() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    // A comment, a blank line and a line with blanks around it are sent as they stand.
    QVERIFY(WriteFile(script, "$$381,7,25\r\n$$375,8,4\r\n$$384,9,12\r\n"));
    const CliResult r = rig.Run({QStringLiteral("send-script"), script});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    QVERIFY2(r.Err.contains(TextIn(LangEnglish, 310)), qPrintable(r.Err));
    // The commands reach the unit in the file's order.
    QCOMPARE(rig.CommandsAfterHandshake(), (QList<int>{381, 375, 384}));
    // Each upload stores its value under the setting two below its code: 381 under 379, 375 under
    // 373 and 384 under 382.
    QCOMPARE(rig.Sim.State().Settings.value(379), QStringList{QStringLiteral("25")});
    QCOMPARE(rig.Sim.State().Settings.value(373), QStringList{QStringLiteral("4")});
    QCOMPARE(rig.Sim.State().Settings.value(382), QStringList{QStringLiteral("12")});

    // A file that cannot be read: exit 2, its name and the reason, the port not even opened.
    CliRig again;
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    const CliResult m = again.Run({QStringLiteral("send-script"), missing});
    QVERIFY2(m.Finished && m.ExitCode == 2, qPrintable(Why(m)));
    QVERIFY2(m.Err.contains(missing), qPrintable(m.Err));
    QTest::qWait(50);
    // Commands is empty, not merely free of uploads: not even the handshake took place.
    QCOMPARE(again.Commands, QList<int>{});
}

// A script line that uploads a value its setting's row refuses: named with the upload's words,
// exit 2 and nothing sent, unless --unchecked sends the script as it stands.
void TestCli::sendScriptWithRefusedValues_data() {
    QTest::addColumn<bool>("unchecked");
    QTest::newRow("refused") << false;
    QTest::newRow("--unchecked") << true;
}

void TestCli::sendScriptWithRefusedValues() {
    QFETCH(bool, unchecked);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    // A request and a restart are the script's own: only the uploads are checked.
    QVERIFY(WriteFile(script, "$$381,7,25\r\n$$376,8\r\n$$375,9,9\r\n$$384,10,9999\r\n"));
    QStringList arguments{QStringLiteral("send-script"), script};
    if (unchecked)
        arguments.prepend(QStringLiteral("--unchecked"));
    const CliResult r = rig.Run(arguments);
    QVERIFY(r.Finished);
    if (!unchecked) {
        QVERIFY2(r.ExitCode == 2, qPrintable(Why(r)));
        for (const char* words : {"line 3: Call retries: 9 is outside 1..5",
                                  "line 4: Automatic report: 9999 is outside"})
            QVERIFY2(r.Err.contains(QLatin1String(words)), qPrintable(Why(r)));
        // The closing table text is formatted with 2, and setting 373 must not hold the refused 9.
        QVERIFY2(r.Err.contains(TextIn(LangEnglish, 2004).arg(2)), qPrintable(Why(r)));
        QTest::qWait(50);
        QCOMPARE(rig.Commands, QList<int>{}); // the port was not even opened
        QVERIFY(rig.Sim.State().Settings.value(373) != QStringList{QStringLiteral("9")});
        return;
    }
    QVERIFY2(r.ExitCode == 0, qPrintable(Why(r)));
    // With --unchecked every line goes out in file order, out-of-range ones included, and 9 is
    // stored under 373.
    QCOMPARE(rig.CommandsAfterHandshake(), (QList<int>{381, 376, 375, 384}));
    QCOMPARE(rig.Sim.State().Settings.value(373), QStringList{QStringLiteral("9")});
}

// file is "good" for an image packed with the test key, "garbage" for 900 bytes of 'x', and
// "missing" for a path never written.
void TestCli::firmware_data() {
    QTest::addColumn<QString>("file"); // good, garbage, missing
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<quint16>("message");
    QTest::newRow("update") << QStringLiteral("good") << true << 0 << quint16(311);
    QTest::newRow("no --yes, no terminal") << QStringLiteral("good") << false << 3 << quint16(765);
    QTest::newRow("not a firmware file") << QStringLiteral("garbage") << true << 2 << quint16(312);
    QTest::newRow("no such file") << QStringLiteral("missing") << true << 2 << quint16(361);
}

void TestCli::firmware() {
    QFETCH(QString, file);
    QFETCH(bool, yes);
    QFETCH(int, exitCode);
    QFETCH(quint16, message);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    // The program finds the key in its configuration folder; the device has the same one.
    const QString config = dir.filePath(QStringLiteral("config"));
    // The key file goes into the program's folder under XDG_CONFIG_HOME, which points into the
    // temporary folder, so the program finds it without --key.
    QVERIFY(QDir().mkpath(config + QStringLiteral("/Korvel Service Module")));
    QVERIFY(WriteFirmwareKeyFile(
        config + QStringLiteral("/Korvel Service Module/") + FirmwareKeyFileName(), TestKey()));
    rig.Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    rig.Sim.Firmware().Key = TestKey();
    // A 700-byte image carrying version 2.15; MakeDat packs it with the same key the simulator
    // holds.
    const QByteArray image = MakeImage(700, "2.15");
    const QString dat = dir.filePath(QStringLiteral("fw.dat"));
    if (file == QLatin1String("good"))
        QVERIFY(WriteFile(dat, MakeDat(image, TestKey())));
    else if (file == QLatin1String("garbage"))
        QVERIFY(WriteFile(dat, QByteArray(900, 'x')));
    QStringList arguments{QStringLiteral("firmware"), dat};
    if (yes)
        arguments.prepend(QStringLiteral("--yes"));
    const CliResult r = rig.Run(arguments);
    QVERIFY2(r.Finished && r.ExitCode == exitCode, qPrintable(Why(r)));
    QVERIFY2(r.Err.contains(TextIn(LangEnglish, message)), qPrintable(r.Err));
    // On success the simulator holds exactly the image sent and reports no problem with the
    // transfer.
    if (exitCode == 0) {
        QCOMPARE(rig.Sim.Firmware().InstalledImage, image);
        QVERIFY(rig.Sim.Firmware().Problems.isEmpty());
    } else {
        // Identified again (91), then nothing of the update.
        QVERIFY2(!rig.CommandsAfterHandshake().contains(63), qPrintable(Why(r)));
        // No chunk arrived, whether the run stopped at the question or at the file check.
        QVERIFY(rig.Sim.Firmware().ChunksArrived.isEmpty());
    }
}

void TestCli::firmwareFailsAfterTheQuestion() {
    // The file was good and the operator said Yes: what fails afterwards is a failure (1), not
    // bad input (2).
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.ini"));
    QVERIFY(WriteFirmwareKeyFile(key, TestKey()));
    rig.Sim.Firmware().Key = TestKey();
    // The simulator cancels at chunk 2, after the file was accepted and the question answered by
    // --yes.
    rig.Sim.Firmware().CancelAtChunk = 2;
    const QString dat = dir.filePath(QStringLiteral("fw.dat"));
    QVERIFY(WriteFile(dat, MakeDat(MakeImage(700, "2.15"), TestKey())));
    // --key names the key file directly, so no XDG_CONFIG_HOME is set up here.
    const CliResult r = rig.Run(
        {QStringLiteral("--yes"), QStringLiteral("--key"), key, QStringLiteral("firmware"), dat});
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    QVERIFY2(r.Err.contains(TextIn(LangEnglish, 317)), qPrintable(r.Err));
    // Besides the unit's box text, the line names the chunk and whose cancel it was.
    QVERIFY2(r.Err.contains(TextIn(LangEnglish, 1113).arg(2).arg(3) + QStringLiteral(": ") +
                            TextIn(LangEnglish, 1108)),
             qPrintable(r.Err));
}

void TestCli::causesInWords_data() {
    // What the unit does when the status is asked for; what the line and --json say.
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("requests"); // status requests the unit got
    // For the wrong acknowledgement only the text before its first '(' is compared; rows where the
    // unit answers with its error expect a single status request, the others three.
    QTest::newRow("wrong acknowledgement")
        << "wrong ack" << TextIn(LangEnglish, 1160).section(QLatin1Char('('), 0, 0) << "wrongAck"
        << 3;
    QTest::newRow("reply before its acknowledgement")
        << "reply first" << TextIn(LangEnglish, 1161) << "replyBeforeAck" << 3;
    QTest::newRow("device error instead of the reply")
        << "error" << TextIn(LangEnglish, 1162).arg(QStringLiteral("SIMFAIL")) << "deviceError"
        << 1;
    QTest::newRow("device error after the reply")
        << "error after" << TextIn(LangEnglish, 1162).arg(QStringLiteral("SIMFAIL"))
        << "deviceError" << 1;
}

void TestCli::causesInWords() {
    QFETCH(QString, unit);
    QFETCH(QString, said);
    QFETCH(QString, cause);
    QFETCH(int, requests);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    DeviceSimulator& sim = rig.Sim;
    // The handler replaces the simulator's answer to the status request 41 for this run; the row's
    // unit column picks what the unit does wrong.
    sim.SetHandler(41, [unit](DeviceSimulator& d, const DeviceSimulator::Request& r) {
        // The fields of a status reply, used in the rows where the unit sends one.
        const QStringList status{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("50"),
                                 QStringLiteral("12.00"), QStringLiteral("4.00")};
        if (unit == QLatin1String("wrong ack")) {
            // The acknowledgement carries a request number 7 above the one asked, so it matches no
            // request the program sent.
            d.SendAck(quint16(r.SeqNo + 7));
        } else if (unit == QLatin1String("reply first")) {
            d.SendFrame(40, status);
            d.SendAck(r.SeqNo);
        } else if (unit == QLatin1String("error after")) {
            d.SendAck(r.SeqNo);
            d.SendFrame(40, status);
            d.SendDeviceError(QStringLiteral("SIMFAIL"));
        } else {
            d.SendAck(r.SeqNo);
            d.SendDeviceError(QStringLiteral("SIMFAIL"));
        }
    });
    const CliResult r = rig.Run({QStringLiteral("--json"), QStringLiteral("status")});
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    QVERIFY2(r.Err.contains(said), qPrintable(Why(r)));
    // These cases must not be reported with the three-attempt text a silent unit produces.
    QVERIFY2(!r.Err.contains(TextIn(LangEnglish, 1100).arg(3)), qPrintable(Why(r)));
    const QJsonObject json = QJsonDocument::fromJson(r.Out.toUtf8()).object();
    // toBool(true) reads a missing "ok" as true, so the comparison passes only when the key is
    // there and false.
    QCOMPARE(json.value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(json.value(QStringLiteral("cause")).toString(), cause);
    if (cause == QLatin1String("deviceError")) {
        QCOMPARE(json.value(QStringLiteral("deviceText")).toString(), QStringLiteral("SIMFAIL"));
        // Never a bare line of the unit's words: they are said as the unit's.
        QVERIFY2(!r.Err.split(QLatin1Char('\n')).contains(QStringLiteral("SIMFAIL")),
                 qPrintable(Why(r)));
    }
    // A unit that answered with its error is not asked again.
    QCOMPARE(rig.CommandsAfterHandshake(), QList<int>(requests, 41));
}

void TestCli::firmwareKeyOption() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    // No key file where the program looks by itself: only --key brings the device's key.
    rig.Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("none")));
    rig.Sim.Firmware().Key = TestKey();
    const QString key = dir.filePath(QStringLiteral("workshop-key.ini"));
    QVERIFY(WriteFirmwareKeyFile(key, TestKey()));
    const QByteArray image = MakeImage(700, "2.15");
    const QString dat = dir.filePath(QStringLiteral("fw.dat"));
    QVERIFY(WriteFile(dat, MakeDat(image, TestKey())));

    // A --key naming a file that does not exist is bad input: exit 2 before any frame is sent.
    const CliResult missing =
        rig.Run({QStringLiteral("--yes"), QStringLiteral("--key"),
                 dir.filePath(QStringLiteral("no-key.ini")), QStringLiteral("firmware"), dat});
    QVERIFY2(missing.Finished && missing.ExitCode == 2, qPrintable(Why(missing)));
    QVERIFY2(missing.Err.contains(TextIn(LangEnglish, 363)), qPrintable(Why(missing)));
    QCOMPARE(rig.Sim.ReceivedFrames(), 0);

    const CliResult r = rig.Run({QStringLiteral("--yes"), QStringLiteral("--verbose"),
                                 QStringLiteral("--key"), key, QStringLiteral("firmware"), dat});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    QCOMPARE(rig.Sim.Firmware().InstalledImage, image);
    // With --verbose the key file is named by its path.
    QVERIFY2(r.Err.contains(TextIn(LangEnglish, 1251).arg(key)), qPrintable(r.Err));
    // Named, never shown: neither the password nor its stored bytes.
    const QByteArray password = TestKey().Password();
    // The password is looked for as text and as hex in either case, so neither form may reach the
    // log.
    QVERIFY(!r.Err.contains(QString::fromLatin1(password)));
    QVERIFY(!r.Err.contains(QString::fromLatin1(password.toHex()), Qt::CaseInsensitive));
}

// Each of the two commands that lose the settings runs four ways: backup saved, saved with a
// Cyrillic device name, backup folder blocked, and backup skipped with --no-backup.
void TestCli::backupBeforeSettingsAreLost_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("backup"); // saved, folder blocked, --no-backup
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("name"); // the unit's device name
    const QString latin = QStringLiteral("Gate West");
    for (const char* command : {"factory-reset", "firmware"}) {
        QTest::addRow("%s, saved", command) << command << QStringLiteral("saved") << 0 << latin;
        // Kept as the unit holds it, with no question about a Latin form.
        QTest::addRow("%s, Cyrillic name saved", command)
            << command << QStringLiteral("saved") << 0 << QStringLiteral("Дом-Охрана");
        QTest::addRow("%s, folder blocked", command)
            << command << QStringLiteral("blocked") << 1 << latin;
        QTest::addRow("%s, --no-backup", command)
            << command << QStringLiteral("skipped") << 0 << latin;
    }
}

void TestCli::backupBeforeSettingsAreLost() {
    QFETCH(QString, command);
    QFETCH(QString, backup);
    QFETCH(int, exitCode);
    QFETCH(QString, name);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    DeviceState& state = rig.Sim.State();
    // Firmware 2.12 on hardware 2.10 takes a 2.03 file, which clears the settings.
    state.HwVersion = 210;
    // The '/' and ':' of this serial number must be replaced in the backup's file name, giving the
    // "23_01_7_" prefix checked below.
    state.SerialNumber = QStringLiteral("23/01:7");
    state.Settings[100] = QStringList{name};
    rig.Sim.Delays().FactoryResetMs = 20;
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    // A plain file where the data folder would be makes the backup folder impossible to create.
    if (backup == QLatin1String("blocked"))
        QVERIFY(WriteFile(data, "a file where the folder would be"));
    rig.Environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    QStringList arguments{QStringLiteral("--yes")};
    if (backup == QLatin1String("skipped"))
        arguments << QStringLiteral("--no-backup");
    arguments << command;
    // The command after which the settings are lost: 62 for a factory reset, 63 for firmware.
    qint16 destructive = 62;
    const QByteArray image = MakeImage(700, "2.03");
    if (command == QLatin1String("firmware")) {
        destructive = 63;
        const QString key = dir.filePath(QStringLiteral("key.ini"));
        QVERIFY(WriteFirmwareKeyFile(key, TestKey()));
        rig.Sim.Firmware().Key = TestKey();
        const QString dat = dir.filePath(QStringLiteral("fw.dat"));
        QVERIFY(WriteFile(dat, MakeDat(image, TestKey())));
        // --key comes after the file here, so options are also taken after the command's argument.
        arguments << dat << QStringLiteral("--key") << key;
    }
    const CliResult r = rig.Run(arguments);
    QVERIFY2(r.Finished && r.ExitCode == exitCode, qPrintable(Why(r)));
    const QList<int> sent = rig.CommandsAfterHandshake();
    const QDir folder(data + QStringLiteral("/korvel-service/backups"));
    const QStringList backups = folder.entryList(QDir::Files);
    if (backup == QLatin1String("saved")) {
        QCOMPARE(backups.size(), 1);
        // Named by the serial number, cut to safe characters, and the time.
        QVERIFY2(backups.at(0).startsWith(QStringLiteral("23_01_7_")), qPrintable(backups.at(0)));
        const QString path = folder.filePath(backups.at(0));
        QVERIFY2(r.Err.contains(path), qPrintable(r.Err));
        // & 0x0077 keeps the group and other bits of Qt's permission flags; both folders the
        // program made must have none of them, leaving access to the owner alone.
        for (const QString& made : {folder.path(), data + QStringLiteral("/korvel-service")})
            QCOMPARE(QFileInfo(made).permissions() & 0x0077, QFileDevice::Permissions());
        // A settings file "Read from file" takes back, with what the unit held.
        QStringList lines;
        QString reason;
        QVERIFY2(ReadLinesFile(path, &lines, &reason), qPrintable(reason));
        int settingsLines = 0;
        QVERIFY(CheckSettingsLines(lines, &settingsLines).isEmpty());
        QVERIFY(settingsLines > 0);
        // Exactly one device-name line (102) ends with the name as the unit held it, Cyrillic
        // included.
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^\\$\\$102,\\d+,") + name +
                                                 QLatin1Char('$')))
                         .size() == 1,
                 qPrintable(lines.join(QLatin1Char('\n'))));
        // The unit was read whole before anything that loses the settings was sent.
        QVERIFY(sent.contains(destructive));
        // The reads 101 and 238 come before the destructive command.
        QVERIFY(sent.indexOf(101) < sent.indexOf(destructive));
        QVERIFY(sent.indexOf(238) < sent.indexOf(destructive));
    } else if (backup == QLatin1String("blocked")) {
        QVERIFY2(r.Err.contains(TextIn(LangEnglish, 1350)), qPrintable(r.Err));
        QVERIFY2(r.Err.contains(data), qPrintable(r.Err));
        // Why, and the way on without one.
        QVERIFY2(r.Err.contains(QLatin1String("--no-backup")), qPrintable(r.Err));
        // Without a backup the run stops before the destructive command and before any firmware
        // chunk.
        QVERIFY2(!sent.contains(destructive), qPrintable(Why(r)));
        QVERIFY(rig.Sim.Firmware().ChunksArrived.isEmpty());
    } else {
        // With --no-backup nothing is read for a backup (no 101), yet the destructive command
        // still goes out.
        QVERIFY(backups.isEmpty());
        QVERIFY(!sent.contains(101));
        QVERIFY(sent.contains(destructive));
    }
    if (command == QLatin1String("firmware") && exitCode == 0)
        QCOMPARE(rig.Sim.Firmware().InstalledImage, image);
}

namespace {

// Every key of expected is in actual with the same value; objects and arrays by their parts.
bool Holds(const QJsonValue& actual, const QJsonValue& expected, QString* where) {
    // expected must be a subset of actual: objects may hold extra keys and arrays extra elements
    // after the expected ones, and leaves compare by QJsonValue equality. On a mismatch each level
    // prepends its key or index, so where reads like "settings/out1/mode/" or
    // "differences/0/device/".
    if (expected.isObject()) {
        const QJsonObject e = expected.toObject();
        const QJsonObject a = actual.toObject();
        for (auto it = e.constBegin(); it != e.constEnd(); ++it) {
            if (!a.contains(it.key()) || !Holds(a.value(it.key()), it.value(), where)) {
                where->prepend(it.key() + QLatin1Char('/'));
                return false;
            }
        }
        // Checked after the loop so an empty expected object still demands an object: toObject of
        // a non-object gives an empty object that the loop alone would accept.
        return actual.isObject();
    }
    if (expected.isArray()) {
        const QJsonArray e = expected.toArray();
        const QJsonArray a = actual.toArray();
        for (int i = 0; i < e.size(); ++i) {
            if (i >= a.size() || !Holds(a.at(i), e.at(i), where)) {
                where->prepend(QString::number(i) + QLatin1Char('/'));
                return false;
            }
        }
        return actual.isArray();
    }
    // QJsonValue holds numbers as doubles, so 25 and 25.0 compare equal.
    return actual == expected;
}

// Text that does not parse gives an empty object, which Holds accepts for any object.
QJsonObject Json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

void TestCli::json_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file"); // written to a file named last on the command line
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QJsonObject>("expected");
    const QByteArray none;
    // Each expected object lists only the keys checked; the output may hold more. The device state
    // these rows assume is set up in json() below.
    QTest::newRow("info") << QStringList{"info"} << none << false << 0
                          << Json(R"({"ok": true, "command": "info", "firmware": "2.12",
                                  "hardware": "2.20", "bootloader": false,
                                  "serial": "2301000123", "sim": "8935901990012345678"})");
    QTest::newRow("status") << QStringList{"status"} << none << false << 0
                            << Json(R"({"ok": true, "command": "status", "in1": true,
                                    "in2": false, "out1": false, "out2": true, "signal": 71,
                                    "supply": 11.85, "battery": 3.9})");
    QTest::newRow("output") << QStringList{"output", "1", "set"} << none << false << 0
                            << Json(R"({"ok": true, "out1": true})");
    QTest::newRow("read") << QStringList{"read"} << none << false << 0
                          << Json(R"({"ok": true, "command": "read",
                                  "settings": {"deviceName": "Gate West", "callDuration": 25,
                                               "in1Filter": 4, "out1": {"mode": 2, "period": 7}},
                                  "numbers": [{"row": 1, "number": "+359888123456"}]})");
    // The file's 30 differs from the 25 the unit holds, so diff exits 1 and lists the line with
    // both sides; the identical row uses 25 and exits 0.
    QTest::newRow("diff, one line differs")
        << QStringList{"diff"} << QByteArray("$$381,1,30\r\n") << false << 1
        << Json(R"({"ok": true, "command": "diff", "identical": false,
                "differences": [{"command": 381, "device": "$$381,25", "file": "$$381,30"}]})");
    QTest::newRow("diff, identical") << QStringList{"diff"} << QByteArray("$$381,1,25\r\n") << false
                                     << 0 << Json(R"({"ok": true, "identical": true})");
    // A silent device fails with exit 1 and still prints an object naming the command.
    QTest::newRow("silent device") << QStringList{"status"} << none << true << 1
                                   << Json(R"({"ok": false, "command": "status"})");
    // factory-reset without --yes and without a terminal is declined: exit 3.
    QTest::newRow("declined") << QStringList{"factory-reset"} << none << false << 3
                              << Json(R"({"ok": false, "cause": "declined"})");
    // "abc" where a number belongs is refused as invalid input with exit 2.
    QTest::newRow("bad settings file")
        << QStringList{"upload"} << QByteArray("$$381,1,abc\r\n") << false << 2
        << Json(R"({"ok": false, "cause": "invalidInput"})");
    QTest::newRow("bad usage") << QStringList{"frobnicate"} << none << false << 2
                               << Json(R"({"ok": false, "command": "frobnicate",
                                       "cause": "usage"})");
}

void TestCli::json() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(bool, silent);
    QFETCH(int, exitCode);
    QFETCH(QJsonObject, expected);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    DeviceState& s = rig.Sim.State();
    s.Inputs = 2;  // In 1 active
    s.Outputs = 1; // Out 2 on
    s.SignalLevel = 71;
    s.SupplyVoltage = 11.85;
    s.BatteryVoltage = 3.9;
    s.Settings[100] = QStringList{QStringLiteral("Gate West")};
    // Settings 379, 231 and 237 and row 1's number feed the read row; 379 also decides the two
    // diff rows.
    s.Settings[379] = QStringList{QStringLiteral("25")};
    s.Settings[231] = QStringList{QStringLiteral("4")};
    s.Settings[237] = QStringList{QStringLiteral("2"), QStringLiteral("7")};
    s.Row(1)->Number = QStringLiteral("+359888123456");
    rig.Sim.Faults().Silent = silent;
    QTemporaryDir dir;
    // The file's path goes last, after the command and its arguments, while --json goes first.
    if (!file.isNull()) {
        const QString path = dir.filePath(QStringLiteral("settings.txt"));
        QVERIFY(WriteFile(path, file));
        arguments << path;
    }
    arguments.prepend(QStringLiteral("--json"));
    const CliResult r = rig.Run(arguments);
    QVERIFY2(r.Finished && r.ExitCode == exitCode, qPrintable(Why(r)));
    // Nothing on standard output but the one object.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.Out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(), qPrintable(Why(r)));
    // Exactly one line end: the object is printed as one line, with nothing else on standard
    // output.
    QCOMPARE(r.Out.count(QLatin1Char('\n')), 1);
    const QJsonObject object = doc.object();
    QString where;
    QVERIFY2(Holds(object, expected, &where), qPrintable(where + QLatin1Char('\n') + Why(r)));
    if (!object.value(QStringLiteral("ok")).toBool()) {
        // A failure says where, why and in words.
        for (const char* key : {"step", "cause", "message"})
            QVERIFY2(object.value(QLatin1String(key)).isString(), key);
        QVERIFY(!object.value(QStringLiteral("cause")).toString().isEmpty());
        QVERIFY(!object.value(QStringLiteral("message")).toString().isEmpty());
        QVERIFY2(r.Err.contains(object.value(QStringLiteral("message")).toString()),
                 qPrintable(Why(r)));
    }
}

void TestCli::signalStopsTheTransfer_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCli::signalStopsTheTransfer() {
    QFETCH(int, signal);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.ini"));
    QVERIFY(WriteFirmwareKeyFile(key, TestKey()));
    rig.Sim.Firmware().Key = TestKey();
    // A 5 ms delay on every answer keeps the transfer running long enough for the signal to land
    // part-way.
    rig.Sim.Faults().AnswerDelayMs = 5;
    const QString dat = dir.filePath(QStringLiteral("fw.dat"));
    // A 64 KiB image gives many chunks, so stopping at the second leaves most of them unsent.
    QVERIFY(WriteFile(dat, MakeDat(MakeImage(64 * 1024, "2.15"), TestKey())));
    // The signal as the second chunk arrives: the transfer is running.
    rig.Started = [&rig, signal](QProcess& process) {
        // target becomes null once the QProcess is destroyed, so a late line cannot reach a dead
        // process object.
        QPointer<QProcess> target(&process);
        QObject::connect(&rig.Sim, &DeviceSimulator::LineReceived, &process,
                         [target, signal, &rig](const QString&) {
                             // The signal goes out while exactly two chunks have arrived.
                             if (target && rig.Sim.Firmware().ChunksArrived.size() == 2)
                                 ::kill(pid_t(target->processId()), signal);
                         });
    };
    const CliResult r = rig.Run(
        {QStringLiteral("--yes"), QStringLiteral("--key"), key, QStringLiteral("firmware"), dat});
    // The shell's count for the signal: 130 for SIGINT, 143 for SIGTERM.
    QVERIFY2(r.Finished && r.ExitCode == 128 + signal, qPrintable(Why(r)));
    // The operator's stop in its own words, at the chunk not sent: not the unit's cancel.
    QVERIFY2(r.Err.contains(TextIn(LangEnglish, 1107)), qPrintable(r.Err));
    // Only the first word of the chunk text is compared, since its numbers depend on where the
    // signal landed.
    QVERIFY2(r.Err.contains(TextIn(LangEnglish, 1113).section(QLatin1Char(' '), 0, 0)),
             qPrintable(r.Err));
    QVERIFY2(!r.Err.contains(TextIn(LangEnglish, 317)), qPrintable(r.Err));
    const SimFirmware& fw = rig.Sim.Firmware();
    QVERIFY(fw.InstalledImage.isEmpty());
    QVERIFY(fw.ChunksArrived.size() >= 2);
    // Some chunks arrived but not all, and nothing was installed.
    QVERIFY(fw.ChunksArrived.size() < fw.ChunkCount);
}

namespace {

// The settings file's lines with their line ends (CR LF) checked.
QStringList FileLines(const QByteArray& bytes) {
    QStringList lines;
    // Splitting on '\n' leaves the CR at each line's end; empty pieces, such as the one after the
    // last '\n', are skipped.
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        // A line without CR returns a one-element list holding an error text, so a later size or
        // content comparison fails and shows the line.
        if (!line.endsWith('\r'))
            return {QStringLiteral("line without CR LF: ") + QString::fromLatin1(line)};
        lines.append(QString::fromLatin1(line.chopped(1)));
    }
    return lines;
}

// Replaces the value fields of the first line of that command, keeping its sequence number.
bool EditLine(QStringList& lines, int command, const QString& values, int occurrence = 0) {
    const QString head = QStringLiteral("$$%1,").arg(command);
    for (QString& line : lines) {
        // occurrence is counted down only on lines of the command, because startsWith is tested
        // first: with occurrence 1 the second matching line is edited, e.g. the second "$$155,"
        // line, row 7.
        if (!line.startsWith(head) || occurrence-- > 0)
            continue;
        // Field 1 is the sequence number; the line becomes the head, that number and the new
        // values, e.g. "$$381,12,25".
        const QString seq = line.section(QLatin1Char(','), 1, 1);
        line = head + seq + QLatin1Char(',') + values;
        return true;
    }
    return false;
}

// Latin-1 with CR LF after every line, the form FileLines expects back.
QByteArray Joined(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

// Upload commands of the single settings and the number rows: none may go out for a refused
// file.
bool AnyUpload(const QList<int>& commands) {
    for (int c : commands) {
        // The number-row uploads are 140, 143, ..., 155: codes in 140..155 leaving 2 when divided
        // by 3 (140 = 46 x 3 + 2), so 141 and 142 do not count.
        if (c == 102 || (c >= 140 && c <= 155 && c % 3 == 2) || c == 233 || c == 236 || c == 239 ||
            c == 242 || c == 263 || c == 266 || c == 269 || c == 272 || c == 275 || c == 278 ||
            c == 281 || c == 375 || c == 381 || c == 384)
            return true;
    }
    return false;
}

} // namespace

void TestCli::diffOfOneLine() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unit.txt"));
    // The file is first saved from the unit, so every line but the edited one matches it.
    const CliResult saved = rig.Run({QStringLiteral("save"), path});
    QVERIFY2(saved.Finished && saved.ExitCode == 0, qPrintable(Why(saved)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines = FileLines(file.readAll());
    file.close();
    // The Call retries line (375) gets 4; diff shows each side without the sequence number, "-
    // $$375,2" from the unit and "+ $$375,4" from the file, and exits 1.
    QVERIFY(EditLine(lines, 375, QStringLiteral("4")));
    QVERIFY(WriteFile(path, Joined(lines)));
    const CliResult r = rig.Run({QStringLiteral("diff"), path});
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    QCOMPARE(r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("- $$375,2"), QStringLiteral("+ $$375,4")}));
    // The table text is formatted with 1 here, and with 3 after three edits in the test below.
    QVERIFY2(r.Err.contains(TextIn(LangEnglish, 783).arg(1)), qPrintable(r.Err));
}

void TestCli::saveEditUploadDiff() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    // A device name and row 1's number with incoming call 1 are preset, so the first two saved
    // lines can be checked.
    rig.Sim.State().Settings[100] = QStringList{QStringLiteral("Pump house")};
    rig.Sim.State().Numbers[0].Number = QStringLiteral("+359888111222");
    rig.Sim.State().Numbers[0].IncomingCall = 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unit.txt"));

    const CliResult saved = rig.Run({QStringLiteral("save"), path});
    QVERIFY2(saved.Finished && saved.ExitCode == 0, qPrintable(Why(saved)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines = FileLines(file.readAll());
    file.close();
    // 1 name + 500 number rows + 3 + 3 + 4 + 2 + 2 for a 2.12 device.
    QCOMPARE(lines.size(), 515);
    QVERIFY2(lines.at(0).endsWith(QStringLiteral(",Pump house")), qPrintable(lines.at(0)));
    // Row 1's line ends with the number and its five value fields, the first of them the
    // incoming-call value 1.
    QVERIFY2(lines.at(1).endsWith(QStringLiteral(",+359888111222,1,0,0,0,0")),
             qPrintable(lines.at(1)));

    // Unchanged, the device holds the file.
    const CliResult same = rig.Run({QStringLiteral("diff"), path});
    QVERIFY2(same.Finished && same.ExitCode == 0, qPrintable(Why(same)));
    QVERIFY2(same.Out.isEmpty(), qPrintable(same.Out));

    // The technician's edit: call duration, row 2 (a main row), row 7 (an extended row).
    QVERIFY(EditLine(lines, 381, QStringLiteral("25")));
    // Row 2's line (143) gets a number and new fields; the second "$$155," line, row 7, gets a
    // number and incoming call 3.
    QVERIFY(EditLine(lines, 143, QStringLiteral("+44700900123,2,1,0,1,0")));
    QVERIFY(EditLine(lines, 155, QStringLiteral("0035988000,3,2"), 1));
    QVERIFY(WriteFile(path, Joined(lines)));

    const CliResult before = rig.Run({QStringLiteral("diff"), path});
    QVERIFY2(before.Finished && before.ExitCode == 1, qPrintable(Why(before)));
    const QStringList shown = before.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Six diff lines, a '-' and a '+' for each of the three edited lines; row 7's unit side shows
    // the empty number as "$$155,,0,2".
    QCOMPARE(shown.size(), 6);
    QVERIFY2(shown.contains(QStringLiteral("+ $$381,25")), qPrintable(before.Out));
    QVERIFY2(shown.contains(QStringLiteral("+ $$143,+44700900123,2,1,0,1,0")),
             qPrintable(before.Out));
    QVERIFY2(shown.contains(QStringLiteral("- $$155,,0,2")), qPrintable(before.Out));
    QVERIFY2(shown.contains(QStringLiteral("+ $$155,0035988000,3,2")), qPrintable(before.Out));
    QVERIFY2(before.Err.contains(TextIn(LangEnglish, 783).arg(3)), qPrintable(before.Err));

    // Cleared so the counts below cover the upload run alone.
    rig.Commands.clear();
    const CliResult uploaded = rig.Run({QStringLiteral("upload"), path});
    QVERIFY2(uploaded.Finished && uploaded.ExitCode == 0, qPrintable(Why(uploaded)));
    QVERIFY2(uploaded.Err.contains(TextIn(LangEnglish, 307)), qPrintable(uploaded.Err));
    QVERIFY2(uploaded.Err.contains(TextIn(LangEnglish, 325)), qPrintable(uploaded.Err));
    const DeviceState& s = rig.Sim.State();
    QCOMPARE(s.Settings.value(379), QStringList{QStringLiteral("25")});
    QCOMPARE(s.Settings.value(100), QStringList{QStringLiteral("Pump house")});
    // Numbers is zero-based: index 1 is row 2 and index 6 is row 7; row 1 keeps its number
    // although its line went out again.
    QCOMPARE(s.Numbers[1].Number, QStringLiteral("+44700900123"));
    QCOMPARE(s.Numbers[1].ActionIn1, 1);
    QCOMPARE(s.Numbers[6].Number, QStringLiteral("0035988000"));
    QCOMPARE(s.Numbers[6].IncomingCall, 3);
    QCOMPARE(s.Numbers[0].Number, QStringLiteral("+359888111222"));
    // Every row the file holds went out, not only the edited ones.
    QCOMPARE(rig.Commands.count(155), 495);
    // Rows 6..500, 495 of them, share command 155; row 2's command 143 goes out once.
    QCOMPARE(rig.Commands.count(143), 1);

    const CliResult after = rig.Run({QStringLiteral("diff"), path});
    QVERIFY2(after.Finished && after.ExitCode == 0, qPrintable(Why(after)));
    // After the upload the same file shows no difference.
    QVERIFY2(after.Err.contains(TextIn(LangEnglish, 784)), qPrintable(after.Err));
}

void TestCli::deviceLostMidway_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("afterFrames");
    // The whole read of a 2.12 unit is about 524 frames: frame 201 is a numbers row.
    QTest::newRow("save") << QStringLiteral("save") << 200;
    QTest::newRow("upload") << QStringLiteral("upload") << 200;
    // 3 handshake + 521 reads: frame 531 is the seventh upload.
    QTest::newRow("upload, in the uploads") << QStringLiteral("upload") << 530;
}

void TestCli::deviceLostMidway() {
    QFETCH(QString, command);
    QFETCH(int, afterFrames);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unit.txt"));
    // An upload needs a file; it is written first and its bytes kept to show the run leaves it as
    // it was.
    if (command == QLatin1String("upload"))
        QVERIFY(WriteFile(path, QByteArray("$$381,1,25\r\n$$102,2,Gate\r\n")));
    const QByteArray before = command == QLatin1String("upload") ? ReadAll(path) : QByteArray();
    // The simulator drops the connection after this many frames.
    rig.Sim.Faults().DisconnectAfterFrames = afterFrames;
    const CliResult r = rig.Run({command, path});
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    // A save writes nothing; an upload leaves its file as it was.
    if (command == QLatin1String("save"))
        QVERIFY(!QFile::exists(path));
    else
        QCOMPARE(ReadAll(path), before);
    // One line beside the messages of the reads that were done: the step where it stopped
    // and that the device was lost.
    QStringList said = r.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two table texts, wherever they occur, are taken out before counting, leaving only the line
    // checked below.
    said.removeAll(TextIn(LangEnglish, 308));
    said.removeAll(TextIn(LangEnglish, 324));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.at(0).contains(TextIn(LangEnglish, 1102)), qPrintable(Why(r)));
    // The step is the text before the first ": "; a line without ": " gives the whole line, which
    // the next check refuses.
    const QString step = said.at(0).section(QStringLiteral(": "), 0, 0);
    QVERIFY2(!step.isEmpty() && step != said.at(0), qPrintable(Why(r)));
    // At frame 200 the step must begin with the first two words of table text 1111.
    if (afterFrames == 200)
        QVERIFY2(step.startsWith(TextIn(LangEnglish, 1111).section(QLatin1Char(' '), 0, 1)),
                 qPrintable(Why(r)));
    // How far it got: the reads done, or the uploads written with what that leaves the unit.
    const QRegularExpression partway(afterFrames == 200
                                         ? QStringLiteral("; (\\d+) of (\\d+) read$")
                                         : QStringLiteral("; (\\d+) of (\\d+) written; "));
    // The captured counts must show a stop part-way, done below total; in the uploads row at least
    // one upload was written.
    const QRegularExpressionMatch match = partway.match(said.at(0));
    QVERIFY2(match.hasMatch(), qPrintable(Why(r)));
    QVERIFY2(match.captured(1).toInt() < match.captured(2).toInt(), qPrintable(Why(r)));
    if (afterFrames == 530)
        QVERIFY2(match.captured(1).toInt() > 0, qPrintable(Why(r)));
}

void TestCli::consecutiveRunsNumberOn() {
    // A unit that takes a frame with the number its command had last time for a resend and
    // ignores it: each run numbers on from the last, so both resets reach the unit.
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    // With IgnoreRepeatedSeq the simulator drops a frame whose command carries the number it had
    // last time, so a second run starting from the same number would lose its reset.
    rig.Sim.Faults().IgnoreRepeatedSeq = true;
    rig.Sim.Delays().FactoryResetMs = 20;
    QList<quint16> resets;
    int notices = 0;
    // Collects the request number, field 1, of every factory-reset frame ("$$62,") over both runs.
    QObject::connect(&rig.Sim, &DeviceSimulator::LineReceived, &rig.Sim,
                     [&resets](const QString& line) {
                         if (line.startsWith(QStringLiteral("$$62,")))
                             resets.append(quint16(line.section(QLatin1Char(','), 1, 1).toUInt()));
                     });
    for (int run = 0; run < 2; ++run) {
        const CliResult r = rig.Run({QStringLiteral("--yes"), QStringLiteral("factory-reset")});
        QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
        if (r.Err.contains(TextIn(LangEnglish, 343)))
            ++notices;
    }
    QCOMPARE(resets.size(), 2);
    // Different numbers show the second run went on from the first run's record instead of
    // starting again at 1.
    QVERIFY(resets.at(0) != resets.at(1));
    QCOMPARE(notices, 2);

    // Without a record the first number is a random one, and it is recorded for the next run.
    QFile::remove(rig.SequenceRecord());
    const CliResult r = rig.Run({QStringLiteral("info")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    QFile record(rig.SequenceRecord());
    QVERIFY(record.open(QIODevice::ReadOnly));
    // A number above 0 was written back for the next run.
    QVERIFY(record.readAll().trimmed().toUInt() > 0);
}

void TestCli::uploadOfAPartialFileKeepsTheRest() {
    // The uploads send every setting of both tabs: what the file does not name goes back to
    // the device with the value it already had, not with an empty one.
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    DeviceState& s = rig.Sim.State();
    s.Settings[100] = QStringList{QStringLiteral("Gate 4")};
    s.Settings[373] = QStringList{QStringLiteral("4")};
    s.Settings[261] = QStringList{QStringLiteral("DOOR")};
    s.Numbers[0].Number = QStringLiteral("+359888111222");
    // Settings 231 and 237, each joined with commas, are kept to show they come back unchanged.
    const QStringList before{s.Settings.value(231).join(QLatin1Char(',')),
                             s.Settings.value(237).join(QLatin1Char(','))};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("partial.txt"));
    // The file holds a comment and one upload; everything else must go back to the unit as it
    // already was.
    QVERIFY(WriteFile(path, "// only the call duration\r\n$$381,1,25\r\n"));
    const CliResult r = rig.Run({QStringLiteral("upload"), path});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    QCOMPARE(s.Settings.value(379), QStringList{QStringLiteral("25")});
    QCOMPARE(s.Settings.value(100), QStringList{QStringLiteral("Gate 4")});
    QCOMPARE(s.Settings.value(373), QStringList{QStringLiteral("4")});
    QCOMPARE(s.Settings.value(261), QStringList{QStringLiteral("DOOR")});
    QCOMPARE(s.Numbers[0].Number, QStringLiteral("+359888111222"));
    QCOMPARE((QStringList{s.Settings.value(231).join(QLatin1Char(',')),
                          s.Settings.value(237).join(QLatin1Char(','))}),
             before);
    // No number row in the file: none sent.
    for (int row : {140, 143, 146, 149, 152, 155})
        QVERIFY2(!rig.Commands.contains(row), qPrintable(QString::number(row)));
}

void TestCli::uploadVerifyReadsBack_data() {
    QTest::addColumn<bool>("unitKeepsIt");
    QTest::newRow("the unit holds what was written") << true;
    QTest::newRow("the unit acknowledges the call duration and keeps its own") << false;
}

void TestCli::uploadVerifyReadsBack() {
    QFETCH(bool, unitKeepsIt);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    DeviceState& s = rig.Sim.State();
    // The unit starts with call duration 10; the file asks for 25.
    s.Settings[379] = QStringList{QStringLiteral("10")};
    if (!unitKeepsIt)
        rig.Sim.SetHandler(381, [](DeviceSimulator& sim, const DeviceSimulator::Request& r) {
            sim.SendAck(r.SeqNo);
        });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("call.txt"));
    QVERIFY(WriteFile(path, "$$381,1,25\r\n"));
    const CliResult r = rig.Run(
        {QStringLiteral("--json"), QStringLiteral("--verify"), QStringLiteral("upload"), path});
    // With --verify a mismatch found by the read-back turns an upload the unit acknowledged into
    // exit 1.
    QVERIFY2(r.Finished && r.ExitCode == (unitKeepsIt ? 0 : 1), qPrintable(Why(r)));
    const QJsonObject json = QJsonDocument::fromJson(r.Out.toUtf8()).object();
    QCOMPARE(json.value(QStringLiteral("verified")).toBool(), unitKeepsIt);
    const QJsonArray differences = json.value(QStringLiteral("differences")).toArray();
    QCOMPARE(differences.size(), unitKeepsIt ? 0 : 1);
    if (!unitKeepsIt) {
        const QJsonObject d = differences.at(0).toObject();
        QCOMPARE(d.value(QStringLiteral("command")).toInt(), 381);
        QVERIFY2(d.value(QStringLiteral("device")).toString().endsWith(QStringLiteral(",10")) &&
                     d.value(QStringLiteral("file")).toString().endsWith(QStringLiteral(",25")),
                 qPrintable(Why(r)));
        QVERIFY2(r.Err.contains(TextIn(LangEnglish, 1542).arg(1)), qPrintable(Why(r)));
    }
    // Read back after the uploads: the call duration's request follows its upload.
    QVERIFY(rig.Commands.lastIndexOf(380) > rig.Commands.indexOf(381));
}

void TestCli::readPrintsTheSettingsFile_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QList<int>>("absent");
    QTest::addColumn<int>("lineCount");
    // Line counts: 515 for both tabs; setup is the name, 500 number rows and 3 + 3 settings (507);
    // inouts is 4 + 2 + 2 (8). present and absent list codes that must or must not start some
    // line.
    QTest::newRow("both") << QStringList{} << QList<int>{102, 140, 155, 381, 233, 242}
                          << QList<int>{} << 515;
    QTest::newRow("setup") << QStringList{QStringLiteral("setup")}
                           << QList<int>{102, 140, 155, 381, 375, 384, 269}
                           << QList<int>{233, 236, 239, 242, 263, 278} << 1 + 500 + 3 + 3;
    QTest::newRow("inouts") << QStringList{QStringLiteral("inouts")}
                            << QList<int>{233, 236, 239, 242, 263, 266, 278, 281}
                            << QList<int>{102, 140, 155, 381} << 4 + 2 + 2;
}

void TestCli::readPrintsTheSettingsFile() {
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, present);
    QFETCH(QList<int>, absent);
    QFETCH(int, lineCount);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    arguments.prepend(QStringLiteral("read"));
    const CliResult r = rig.Run(arguments);
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    // The printed file must end its lines with CR LF, as a saved file does; FileLines turns a bare
    // LF into a failing one-element list.
    const QStringList lines = FileLines(r.Out.toLatin1());
    QCOMPARE(lines.size(), lineCount);
    QSet<int> commands;
    // A line's command is the number between "$$" and the first comma.
    for (const QString& line : lines)
        commands.insert(line.mid(2).section(QLatin1Char(','), 0, 0).toInt());
    for (int c : present)
        QVERIFY2(commands.contains(c), qPrintable(QString::number(c)));
    for (int c : absent)
        QVERIFY2(!commands.contains(c), qPrintable(QString::number(c)));
}

void TestCli::badSettingsFile_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("told"); // the message on standard error, %1 the file
    const QByteArray good = "$$381,1,25\r\n// a comment\r\n\r\n";
    // The fourth line of the file, and why it is refused.
    const QList<QPair<QByteArray, QString>> lines{
        {"$$375,2,three", "Call retries: value field 1 is not a number: three"},
        {"call duration 25", "not a message"},
        {"$$381,2,0", "Max. call duration: 0 is outside 1..65535"},
        {"$$381,2,65536", "Max. call duration: 65536 is outside 1..65535"},
        {"$$381,2,99999", "Max. call duration: 99999 is outside 1..65535"},
        {"$$381,1,-5", "Max. call duration: -5 is outside 1..65535"},
        {"$$375,2,0", "Call retries: 0 is outside 1..5"},
        {"$$375,2,9", "Call retries: 9 is outside 1..5"},
        {"$$269,2,7", "Dialing mode: 7 is outside 0, 1"},
        {"$$272,2,100000", "Power supply notification: 100000 is outside 0, 5..180"},
        {"$$272,2,3", "Power supply notification: 3 is outside 0, 5..180"},
        {"$$239,2,9,5", "Out 1 mode and period: 9 is outside 1, 2"},
        {"$$102,2," + QByteArray(300, 'A'), "Device Name: longer than 40 characters"},
        {"$$102,2,Office,North", "Device Name takes 1 value field(s), the line has 2"},
        {"$$90,2,KORVEL FW: 1.10 HW: 1.00", "an identity reply, not a setting"},
        {"$$5,2,SIM card missing", "a notice of the device, not a setting"},
        {"$$999,2,1", "code 999 is neither a setting nor a numbers row"},
        {"$$140,2,08x1,1,0,0,0,0", "numbers row 1: Invalid '08x1'"},
        {"$$143,2,0888,1,9,9,0,0", "numbers row 2: Action of 'In1': 9 is outside 0..3"},
        {"$$155,2,0044,9,7", "numbers row 12: Incoming call: 9 is outside 0..7"},
    };
    // upload and diff must refuse the same files with the same message.
    for (const QString& command : {QStringLiteral("upload"), QStringLiteral("diff")}) {
        for (const auto& [line, reason] : lines) {
            // The message is the path (%1), the line number, the reason and the refused line
            // itself; the row name uses the line's first 24 characters.
            QTest::addRow("%s: %s", qPrintable(command), line.left(24).constData())
                << command << good + line + "\r\n"
                << QStringLiteral("%1, line 4: ") + reason + QStringLiteral(": ") +
                       QString::fromLatin1(line);
        }
        // The explicit length 16 keeps the NUL bytes after the 12-byte first line; only the path
        // is required in the message.
        QTest::addRow("%s: binary", qPrintable(command))
            << command << QByteArray("$$381,1,25\r\n\0\0\x01\x02", 16) << QStringLiteral("%1");
        // An empty file and one with only a comment and a blank line both count as holding no
        // settings line.
        QTest::addRow("%s: empty", qPrintable(command))
            << command << QByteArray() << QStringLiteral("%1 holds no settings line.");
        QTest::addRow("%s: only comments", qPrintable(command))
            << command << QByteArray("// unit 4\r\n\r\n")
            << QStringLiteral("%1 holds no settings line.");
    }
}

void TestCli::badSettingsFile() {
    QFETCH(QString, command);
    QFETCH(QByteArray, content);
    QFETCH(QString, told);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.txt"));
    QVERIFY(WriteFile(path, content));
    const CliResult r = rig.Run({command, path});
    QVERIFY2(r.Finished && r.ExitCode == 2, qPrintable(Why(r)));
    QVERIFY2(r.Err.contains(told.arg(path)), qPrintable(Why(r)));
    // Told before the port is opened: the unit heard nothing at all.
    QTest::qWait(50);
    QCOMPARE(rig.Commands, QList<int>{});
    // Compared with a freshly built DeviceState, so the check holds whatever the simulator's
    // default is.
    QCOMPARE(rig.Sim.State().Settings.value(379), DeviceState().Settings.value(379));
}

namespace {

// A file as a 2.12 / 2.20 unit saves it, each line's sequence number its line number: the
// name, rows 1..5 (row 2 with a number), rows 6..500, then the single settings.
QByteArray NewerUnitsFile() {
    // Rows 1..5 use commands 140, 143, ..., 152 (140 + 3 x (row - 1)); each sequence number is
    // lines.size() + 1 before the append, the line's own number.
    QStringList lines{QStringLiteral("$$102,1,Pump house")};
    for (int id = 1; id <= 5; ++id)
        lines << QStringLiteral("$$%1,%2,%3")
                     .arg(140 + 3 * (id - 1))
                     .arg(lines.size() + 1)
                     .arg(id == 2 ? QStringLiteral("+359888111,3,1,0,1,0")
                                  : QStringLiteral(",0,0,0,0,0"));
    for (int index = 1; index <= 495; ++index)
        lines << QStringLiteral("$$155,%1,,0,%2").arg(lines.size() + 1).arg(index);
    for (const char* setting :
         {"381,25", "375,2", "384,0", "269,0", "272,30", "275,1", "233,1,", "236,3,", "239,1,0",
          "242,3,0", "263,IN1", "266,IN2", "278,1", "281,0"}) {
        const QString text = QString::fromLatin1(setting);
        lines << QStringLiteral("$$%1,%2,%3")
                     .arg(text.section(QLatin1Char(','), 0, 0))
                     .arg(lines.size() + 1)
                     .arg(text.section(QLatin1Char(','), 1));
    }
    return Joined(lines);
}

} // namespace

void TestCli::linesTheUnitCannotHold_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<int>>("notHeld"); // the lines besides the rows 6..500 (lines 7..501)
    QTest::addColumn<QString>("said");       // how each is told, %1 the file
    // The two message forms take %1 the file, %2 the line number, %3 the reason and %4 the line:
    // refused lines are listed as not held, while with --skip-unsupported they are reported as
    // skipped.
    const QString listed = QStringLiteral("%1, line %2 is not held by this unit: %3: %4");
    const QString skipped =
        QStringLiteral("%1, line %2 was skipped, this unit cannot hold it: %3: %4");
    const QStringList diff{QStringLiteral("diff")};
    const QStringList upload{QStringLiteral("upload")};
    const QStringList skip{QStringLiteral("--skip-unsupported"), QStringLiteral("upload")};
    // Lines 505..515: 269 dialing mode, 272 power supply, 275 unauthorized SMS, 233, 236, 239,
    // 242, 263, 266, 278 and 281 the restore notices.
    const QList<int> on118{506, 514, 515};
    const QList<int> on203{505, 506, 507, 514, 515};
    // diff exits 1 and upload 2 on this file; only --skip-unsupported lets the upload end with 0.
    QTest::newRow("diff, 1.18") << diff << 118 << 1 << on118 << listed;
    QTest::newRow("diff, 2.03") << diff << 203 << 1 << on203 << listed;
    QTest::newRow("upload, 1.18") << upload << 118 << 2 << on118 << listed;
    QTest::newRow("upload, 2.03") << upload << 203 << 2 << on203 << listed;
    QTest::newRow("upload --skip-unsupported, 1.18") << skip << 118 << 0 << on118 << skipped;
    QTest::newRow("upload --skip-unsupported, 2.03") << skip << 203 << 0 << on203 << skipped;
}

void TestCli::linesTheUnitCannotHold() {
    QFETCH(QStringList, arguments);
    QFETCH(int, fw);
    QFETCH(int, exitCode);
    QFETCH(QList<int>, notHeld);
    QFETCH(QString, said);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    rig.Sim.State().FwVersion = fw;
    // A copy of the state, so the refused uploads can be shown to leave the settings as they were.
    const DeviceState before = rig.Sim.State();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("newer.txt"));
    const QByteArray file = NewerUnitsFile();
    QVERIFY(WriteFile(path, file));
    const QStringList lines = FileLines(file);
    arguments << path;
    const CliResult r = rig.Run(arguments);
    QVERIFY2(r.Finished && r.ExitCode == exitCode, qPrintable(Why(r)));

    // Every line the unit cannot hold is named with its reason, and nothing else is: each
    // message has " is not held by this unit: " or " was skipped, this unit cannot hold it: ".
    const QString head =
        said.section(QStringLiteral("%2"), 1, 1).section(QStringLiteral("%3"), 0, 0);
    // head is the part of the form between %2 and %3, e.g. " is not held by this unit: "; it must
    // occur once for each of the 495 rows 6..500 and once for each listed line, and nowhere else.
    QCOMPARE(r.Err.count(head), 495 + notHeld.size());
    QVERIFY2(r.Err.contains(said.arg(path, QStringLiteral("7"),
                                     QStringLiteral("numbers row 6: needs firmware 2.12 and "
                                                    "hardware 2.20"),
                                     lines.at(6))),
             qPrintable(r.Err));
    QVERIFY2(r.Err.contains(said.arg(path, QStringLiteral("506"),
                                     QStringLiteral("Power supply notification: needs firmware "
                                                    "2.04"),
                                     lines.at(505))),
             qPrintable(r.Err));
    // arg with two values fills only %1 and %2, leaving %3 and %4; the text is cut before %3, so
    // each listed line is checked for being named, whatever its reason.
    for (int line : notHeld)
        QVERIFY2(r.Err.contains(
                     said.arg(path, QString::number(line)).section(QStringLiteral("%3"), 0, 0)),
                 qPrintable(QString::number(line)));

    const QList<int> after = rig.CommandsAfterHandshake();
    // Only the first argument is compared, so the --skip-unsupported rows fall to the last branch.
    if (arguments.first() == QLatin1String("upload")) {
        // Refused as soon as the unit's version is known: nothing read, nothing sent.
        QVERIFY2(r.Err.contains(TextIn(LangEnglish, 1237).arg(495 + notHeld.size())),
                 qPrintable(r.Err));
        // Nothing followed the handshake and the settings equal the copy taken before.
        QCOMPARE(after, QList<int>{});
        QCOMPARE(rig.Sim.State().Settings, before.Settings);
    } else if (arguments.first() == QLatin1String("diff")) {
        QVERIFY2(r.Out.contains(QStringLiteral("+ $$381,25")), qPrintable(r.Out));
        QVERIFY2(r.Err.contains(TextIn(LangEnglish, 1240).arg(495 + notHeld.size())),
                 qPrintable(r.Err));
        // diff reads but must send no upload command.
        QVERIFY2(!AnyUpload(after), qPrintable(Why(r)));
    } else {
        // The rest went out: the file's values and its rows 1..5, none of what was skipped.
        QCOMPARE(rig.Sim.State().Settings.value(379), QStringList{QStringLiteral("25")});
        QCOMPARE(rig.Sim.State().Row(2)->Number, QStringLiteral("+359888111"));
        QCOMPARE(rig.Sim.State().Row(2)->IncomingCall, 3);
        // Rows 1..5 go out once each; 155, 272, 278 and 281 must be absent, the last three being
        // lines neither firmware holds.
        for (int row : {140, 143, 146, 149, 152})
            QCOMPARE(after.count(row), 1);
        for (int command : {155, 272, 278, 281})
            QVERIFY2(!after.contains(command), qPrintable(QString::number(command)));
    }
}

void TestCli::saveLeavesTheTargetWhenItCannotWrite_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<quint16>("told"); // the question asked, or why the path was refused
    // One row: the name's Latin form is declined, giving exit 3 and the question text.
    QTest::newRow("Latin form of the name declined") << "file" << 3 << quint16(333);
    // Targets that are not files are refused before the port opens (tst_cli_stops).
}

void TestCli::saveLeavesTheTargetWhenItCannotWrite() {
    QFETCH(QString, target);
    QFETCH(int, exitCode);
    QFETCH(quint16, told);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(target);
    // encodeName gives the path's bytes in the form the system calls take, for lstat.
    const QByteArray name = QFile::encodeName(path);
    const QByteArray old("$$381,1,5\r\n");
    // No terminal and no --yes: the question of the name's Latin form is answered No.
    rig.Sim.State().Settings[100] = QStringList{u"Помпа"_qs};
    QVERIFY(WriteFile(path, old));
    struct stat before {};
    // lstat describes the path itself, not a link's target; its mode, device number and inode are
    // kept for comparison after the run.
    QVERIFY(::lstat(name.constData(), &before) == 0);

    const CliResult r = rig.Run({QStringLiteral("save"), path});
    QVERIFY2(r.Finished && r.ExitCode == exitCode, qPrintable(Why(r)));
    // The question text's %s is filled with "Pompa", the Latin form of the preset name.
    const QString text =
        TextIn(LangEnglish, told).replace(QStringLiteral("%s"), QStringLiteral("Pompa"));
    QVERIFY2(r.Err.contains(text), qPrintable(Why(r)));
    struct stat after {};
    QVERIFY(::lstat(name.constData(), &after) == 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_rdev, before.st_rdev);
    // The same inode shows the file was not replaced by a new one under the same name; with
    // unchanged bytes and a folder holding only the target, no leftover file remains.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(ReadAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{target});
}

// Runs the suite without a GUI; the QCoreApplication it creates provides the event loop
// CliRig::Run runs.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

// The Latin form of a file's text is the operator's word, given before anything is opened:
// without --yes and without a terminal the upload ends as declined with the unit untouched
// (its port not even opened); with --yes the Latin form is written; diff never asks.
void TestCli::latinFormsAreSettledBeforeThePortOpens() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unit.txt"));
    QVERIFY(WriteFile(path, ToCp1251(QStringLiteral("$$263,1,Врата\r\n$$381,2,25\r\n"))));
    // The expected question carries "Vrata", the Latin form, in place of %s.
    const QString question =
        TextIn(LangEnglish, 333).replace(QStringLiteral("%s"), QStringLiteral("Vrata"));
    {
        CliRig rig;
        QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
        const CliResult r = rig.Run({QStringLiteral("upload"), path});
        QVERIFY2(r.Finished && r.ExitCode == 3, qPrintable(Why(r)));
        QVERIFY2(r.Err.contains(question), qPrintable(r.Err));
        QTest::qWait(100);
        // Commands stays empty: the program asked and stopped before opening the port, so not even
        // the handshake was sent.
        QCOMPARE(rig.Commands, QList<int>{});
    }
    {
        CliRig rig;
        QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
        const CliResult r = rig.Run({QStringLiteral("--yes"), QStringLiteral("upload"), path});
        QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
        // With --yes the Latin form is stored under 261, two below its upload code 263.
        QCOMPARE(rig.Sim.State().Settings.value(261), QStringList{QStringLiteral("Vrata")});
        QCOMPARE(rig.Sim.State().Settings.value(379), QStringList{QStringLiteral("25")});
    }
    {
        CliRig rig;
        QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
        const CliResult r = rig.Run({QStringLiteral("diff"), path});
        QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
        QVERIFY2(!r.Err.contains(question), qPrintable(r.Err));
        // diff shows the Latin form without asking and exits 1, since the unit does not hold these
        // values.
        QVERIFY2(r.Out.contains(QStringLiteral("Vrata")), qPrintable(r.Out));
    }
}
