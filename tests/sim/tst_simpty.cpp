// The simulator on a real pseudo-terminal, opened by QSerialPort as the tool opens a port.

#include "SimTestHelpers.h"

#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"

#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The request several tests write; the simulator must answer it with the two lines
// ExpectedVersionAnswer lists, in that order.
const QByteArray kVersionRequest = "$$91,1,*45941\r\n";

// The two lines a DeviceSimulator built with no options sends back for kVersionRequest; the
// program test started with --loader and --hw 2.30 expects other text.
QStringList ExpectedVersionAnswer() {
    return {Frame(30, 1), Frame(90, 1, {QStringLiteral("KORVEL FW: 2.12 HW: 2.20")})};
}

// Opens the slave side at 115200 the way the tool would, then clears anything already buffered, so
// ReadLines sees only answers to what the test writes next; on failure errorString tells why.
bool OpenSerial(QSerialPort& serial, const QString& path) {
    serial.setPortName(path);
    serial.setBaudRate(115200);
    if (!serial.open(QIODevice::ReadWrite))
        return false;
    serial.clear();
    return true;
}

// Reads whole lines until count have arrived or the wait ends. The event loop keeps running:
// an in-process simulator shares this thread.
QStringList ReadLines(QSerialPort& serial, int count) {
    QByteArray data;
    // The loop ends once the raw data holds count CR LF pairs or after 10 s; on time-out the
    // shorter list is returned and the caller's QCOMPARE fails, showing the lines that did arrive.
    QDeadlineTimer deadline(10000);
    while (data.count("\r\n") < count && !deadline.hasExpired()) {
        QTest::qWait(5);
        data += serial.readAll();
    }
    QStringList lines;
    // Splitting on LF and trimming removes the CR; the empty piece after the final LF is skipped,
    // so "A\r\nB\r\n" gives {"A", "B"}.
    for (const QByteArray& line : data.split('\n')) {
        if (!line.isEmpty())
            lines.append(QString::fromLatin1(line.trimmed()));
    }
    return lines;
}

} // namespace

class TestSimPty : public QObject {
    Q_OBJECT
private slots:
    void versionRoundTrip_data();
    void versionRoundTrip();
    void splitAndJoinedWrites();
    void reopenAfterClose();
    void linkPathOpensAndIsRemoved();
    void disconnectReachesTheTool();
    void programPrintsPathAndServes();
    void programUsageListsEveryOption();
};

// The "unpaced" row passes 0; the other paces the pseudo-terminal at 115200, so the answer
// trickles out and ReadLines must keep waiting for it.
void TestSimPty::versionRoundTrip_data() {
    QTest::addColumn<int>("baud");
    QTest::newRow("unpaced") << 0;
    QTest::newRow("paced at 115200") << 115200;
}

void TestSimPty::versionRoundTrip() {
    QFETCH(int, baud);
    DeviceSimulator sim;
    PtyPort port;
    QString error;
    // Order: open the pseudo-terminal, set its pacing, attach the simulator, and only then open
    // SlavePath, which is read after Open succeeded.
    QVERIFY2(port.Open(&error), qPrintable(error));
    port.SetBaudRate(baud);
    port.Attach(&sim);
    QSerialPort serial;
    QVERIFY2(OpenSerial(serial, port.SlavePath()), qPrintable(serial.errorString()));
    serial.write(kVersionRequest);
    QCOMPARE(ReadLines(serial, 2), ExpectedVersionAnswer());
}

void TestSimPty::splitAndJoinedWrites() {
    DeviceSimulator sim;
    PtyPort port;
    QVERIFY(port.Open());
    port.Attach(&sim);
    QSerialPort serial;
    QVERIFY(OpenSerial(serial, port.SlavePath()));
    // A frame in three writes, then two frames in one write.
    for (const QByteArray& part :
         {kVersionRequest.left(4), kVersionRequest.mid(4, 8), kVersionRequest.mid(12)}) {
        serial.write(part);
        QVERIFY(serial.waitForBytesWritten(1000));
        QTest::qWait(20);
    }
    // Both frames leave in one write, so one read carries two requests; six lines are expected,
    // two per request, in request order.
    serial.write(Wire(Frame(95, 2)) + Wire(Frame(97, 3)));
    const QStringList lines = ReadLines(serial, 6);
    QCOMPARE(lines, (QStringList{Frame(30, 1), Frame(90, 1, {"KORVEL FW: 2.12 HW: 2.20"}),
                                 Frame(30, 2), Frame(94, 2, {"2301000123"}), Frame(30, 3),
                                 Frame(96, 3, {"8935901990012345678"})}));
}

void TestSimPty::reopenAfterClose() {
    DeviceSimulator sim;
    PtyPort port;
    QVERIFY(port.Open());
    port.Attach(&sim);
    // Two rounds on one PtyPort: the second open of the slave path shows the port still serves
    // after the tool closed it; only the first line of each answer is checked.
    for (int round = 0; round < 2; ++round) {
        QSerialPort serial;
        QVERIFY(OpenSerial(serial, port.SlavePath()));
        serial.write(Wire(Frame(95, 5)));
        // value(0) gives an empty string if nothing arrived, so a silent port fails the compare
        // instead of indexing past the end.
        QCOMPARE(ReadLines(serial, 2).value(0), Frame(30, 5));
        serial.close();
    }
}

void TestSimPty::linkPathOpensAndIsRemoved() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("korvel0"));
    DeviceSimulator sim;
    PtyPort port;
    QVERIFY(port.Open());
    QString error;
    // The link is made after Open and opens like the slave path itself.
    QVERIFY2(port.CreateLink(link, &error), qPrintable(error));
    port.Attach(&sim);
    {
        QSerialPort serial;
        QVERIFY(OpenSerial(serial, link));
        serial.write(kVersionRequest);
        QCOMPARE(ReadLines(serial, 2), ExpectedVersionAnswer());
    }
    port.Close();
    // Close must also delete the link it created.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestSimPty::disconnectReachesTheTool() {
    DeviceSimulator sim;
    // With DisconnectAfterFrames at 1 the version request is still answered, and the next frame
    // makes the simulator end the link.
    sim.Faults().DisconnectAfterFrames = 1;
    PtyPort port;
    QVERIFY(port.Open());
    port.Attach(&sim);
    // The spy is made before any traffic so the single Closed emission is counted.
    QSignalSpy closed(&port, &PtyPort::Closed);
    QSerialPort serial;
    QVERIFY(OpenSerial(serial, port.SlavePath()));
    QSignalSpy errors(&serial, &QSerialPort::errorOccurred);
    serial.write(kVersionRequest);
    QCOMPARE(ReadLines(serial, 2), ExpectedVersionAnswer());
    serial.write(Wire(Frame(95, 2)));
    // QTRY_COMPARE keeps the event loop running while it waits, which the in-process simulator
    // needs to act.
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!port.IsOpen());
    // After the master side goes away, QSerialPort reports ResourceError on its side.
    QTRY_VERIFY(serial.error() == QSerialPort::ResourceError);
}

// Runs the built program (path from KORVEL_SIM_PROGRAM); its first stdout line is the slave path,
// which the link given by --link must point to.
void TestSimPty::programPrintsPathAndServes() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("korvel0"));
    QProcess sim;
    sim.start(QStringLiteral(KORVEL_SIM_PROGRAM),
              {QStringLiteral("--loader"), QStringLiteral("--hw"), QStringLiteral("2.30"),
               QStringLiteral("--link"), link});
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY(sim.canReadLine());
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY(path.startsWith(QLatin1String("/dev/")));
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);
    {
        QSerialPort serial;
        QVERIFY(OpenSerial(serial, link));
        serial.write(kVersionRequest);
        // The start-up notices are paced too and may still be arriving: keep frames only.
        QStringList frames;
        QByteArray data;
        QDeadlineTimer deadline(10000);
        // Frames are rebuilt from all data on each pass, cut at the last CR LF so a half-arrived
        // line is never taken; lines not starting with "$$" are skipped.
        while (frames.size() < 2 && !deadline.hasExpired()) {
            QTest::qWait(5);
            data += serial.readAll();
            frames.clear();
            for (const QByteArray& line : data.left(data.lastIndexOf("\r\n")).split('\n')) {
                if (line.trimmed().startsWith("$$"))
                    frames.append(QString::fromLatin1(line.trimmed()));
            }
        }
        QCOMPARE(frames, (QStringList{Frame(30, 1),
                                      Frame(90, 1, {"BOOTLOADER FW VER. 1.00", "HW VER. 2.30"})}));
    }
    // terminate() asks the program to quit; it must exit normally within 5 s and remove its link.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestSimPty::programUsageListsEveryOption() {
    QProcess sim;
    sim.start(QStringLiteral(KORVEL_SIM_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(sim.waitForFinished(5000));
    const QString usage = QString::fromLocal8Bit(sim.readAllStandardOutput());
    // Each listed option name must appear somewhere in the --help output.
    for (const char* option :
         {"--loader", "--fw", "--hw", "--loader-fw", "--sg", "--version-text", "--serial",
          "--sim-id", "--silent", "--drop-acks", "--wrong-acks", "--corrupt-crc", "--reply-first",
          "--disconnect-after", "--baud", "--restart-delay", "--link", "--usb-socket", "--verbose"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);

    // A non-numeric --fw value must give a non-zero exit code and name the option on stderr.
    QProcess bad;
    bad.start(QStringLiteral(KORVEL_SIM_PROGRAM), {QStringLiteral("--fw"), QStringLiteral("two")});
    QVERIFY(bad.waitForFinished(5000));
    QVERIFY(bad.exitCode() != 0);
    QVERIFY(bad.readAllStandardError().contains("--fw"));
}

QTEST_GUILESS_MAIN(TestSimPty)
#include "tst_simpty.moc"
