// libkorvel-hidsim: the hidapi functions over korvel-sim's USB sockets. Loaded into this
// process to look at what it lists and passes on, and preloaded into the real korvel-cli
// against the real korvel-sim to see a simulated unit used and lost as a USB unit is.

#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/UsbSocketPort.h"
#include "resources/StringTable.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <hidapi.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// Holds the variable's name so that ProgramEnvironment can drop it from the child's environment;
// LibraryPath reads the same variable by its literal name.
const QString kLibraryVariable = QStringLiteral("KORVEL_HIDSIM_LIBRARY");

// Gives an empty path when the variable is unset, and initTestCase then fails because no such file
// exists.
QString LibraryPath() {
    return qEnvironmentVariable("KORVEL_HIDSIM_LIBRARY");
}

// The library's own functions, whatever hidapi this process links.
struct Shim {
    void* Handle = nullptr;
    // Each pointer takes its type from hidapi's own declaration, so calls through it keep hidapi's
    // signature while the code comes from the loaded library.
    decltype(&hid_enumerate) Enumerate = nullptr;
    decltype(&hid_free_enumeration) FreeEnumeration = nullptr;
    decltype(&hid_open) Open = nullptr;
    decltype(&hid_write) Write = nullptr;
    decltype(&hid_read_timeout) ReadTimeout = nullptr;
    decltype(&hid_close) Close = nullptr;
    decltype(&hid_get_serial_number_string) SerialNumber = nullptr;

    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps them out of the global
    // namespace, so dlsym on Handle finds the library's functions rather than those of any hidapi
    // the process links; the result is true only if all seven are found.
    bool Load() {
        Handle = ::dlopen(QFile::encodeName(LibraryPath()).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle)
            return false;
        Enumerate = reinterpret_cast<decltype(Enumerate)>(::dlsym(Handle, "hid_enumerate"));
        FreeEnumeration =
            reinterpret_cast<decltype(FreeEnumeration)>(::dlsym(Handle, "hid_free_enumeration"));
        Open = reinterpret_cast<decltype(Open)>(::dlsym(Handle, "hid_open"));
        Write = reinterpret_cast<decltype(Write)>(::dlsym(Handle, "hid_write"));
        ReadTimeout = reinterpret_cast<decltype(ReadTimeout)>(::dlsym(Handle, "hid_read_timeout"));
        Close = reinterpret_cast<decltype(Close)>(::dlsym(Handle, "hid_close"));
        SerialNumber = reinterpret_cast<decltype(SerialNumber)>(
            ::dlsym(Handle, "hid_get_serial_number_string"));
        return Enumerate && FreeEnumeration && Open && Write && ReadTimeout && Close &&
               SerialNumber;
    }
    // Path and serial number of every unit listed.
    QStringList Listed(unsigned short vendorId, unsigned short productId) const {
        // Each entry is "path serial"; the test compares these strings in the order the library
        // lists them.
        QStringList out;
        hid_device_info* list = Enumerate(vendorId, productId);
        for (const hid_device_info* d = list; d; d = d->next) {
            out.append(QString::fromLocal8Bit(d->path) + QLatin1Char(' ') +
                       QString::fromWCharArray(d->serial_number));
        }
        // The list is freed by the library that built it.
        FreeEnumeration(list);
        return out;
    }
};

// A socket file nobody listens on: what a killed simulator leaves behind.
void LeaveStaleSocket(const QString& path) {
    // The address is zeroed first, so the copied path stays NUL-terminated as long as it is
    // shorter than sun_path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file, and closing without unlinking leaves the file on disk with no
    // listener behind it.
    QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    ::close(fd);
}

// A line from the unit: reports read until one ends in zero; empty on a failed read.
QByteArray ReadLine(const Shim& shim, hid_device* dev, int* result) {
    QByteArray line;
    unsigned char report[65] = {};
    // Reads never block (timeout 0) and each empty read waits 5 ms, so the loop gives up after
    // about 2.5 s of silence and returns what it has gathered, with *result left at 0.
    for (int tries = 0; tries < 500; ++tries) {
        *result = shim.ReadTimeout(dev, report, sizeof report, 0);
        // A negative result is a failed read, such as after unplugging; the caller sees it through
        // *result and gets an empty line.
        if (*result < 0)
            return QByteArray();
        if (*result == 0) {
            QTest::qWait(5); // the simulator in this process answers meanwhile
            continue;
        }
        // Each report is padded with zeros, so a report with 20 bytes of text and 44 zeros ends
        // the line, and the text is cut at its first zero.
        line.append(reinterpret_cast<const char*>(report), *result);
        if (report[*result - 1] == 0)
            return line.left(line.indexOf('\0'));
    }
    return line;
}

// ExitCode stays -1 when the program timed out or did not exit normally.
struct Run {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Preloads the library so korvel-cli's hidapi calls reach the sockets in units, and points XDG
// state and data into state so settings and history stay in the temporary directory.
QProcessEnvironment ProgramEnvironment(const QTemporaryDir& units, const QTemporaryDir& state) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), LibraryPath());
    env.insert(QStringLiteral("KORVEL_HIDSIM_DIR"), units.path());
    // A sanitizer build wants its runtime first; the stand-in only adds hidapi functions.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), state.filePath(QStringLiteral("data")));
    // A fixed locale keeps the program's text output the same on every machine.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Removed so the child does not inherit it.
    env.remove(kLibraryVariable);
    return env;
}

// The simulator's first line of output is the path it listens on; this waits for it but leaves it
// unread, so the caller can take it with readLine.
void StartSim(QProcess& sim, const QTemporaryDir& units, const QStringList& extra) {
    sim.start(QStringLiteral(KORVEL_SIM_PROGRAM),
              QStringList{QStringLiteral("--usb-socket"), units.path(), QStringLiteral("--baud"),
                          QStringLiteral("0")} +
                  extra);
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY(sim.canReadLine());
}

// Allows 60 s; a program still running by then is killed, and the Run comes back with ExitCode -1
// and empty output.
Run RunCli(const QProcessEnvironment& env, const QStringList& arguments) {
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(KORVEL_CLI_PROGRAM), arguments);
    Run run;
    if (!cli.waitForFinished(60000)) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.ExitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.Out = cli.readAllStandardOutput();
    run.Err = cli.readAllStandardError();
    return run;
}

// Expects a single JSON object on standard output; output that does not parse gives an empty
// object.
QJsonObject JsonOf(const Run& run) {
    return QJsonDocument::fromJson(run.Out.trimmed()).object();
}

} // namespace

class TestHidSim : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listsPluggedUnitsByPath();
    void exchangesAndFailsOnceUnplugged();
    void cliReadsUnitOverUsb();
    void cliLosesUnitUnpluggedMidway();
    void cliListsSerialAndUsbUnits();
    void cliFindsUsbUnitBySerialNumber_data();
    void cliFindsUsbUnitBySerialNumber();
    void cliProvisionsEveryUnitPastALostOne();

private:
    Shim m_shim;
};

// Every later test calls through m_shim, so failing here with dlerror's reason stops the run
// early.
void TestHidSim::initTestCase() {
    QVERIFY2(QFileInfo::exists(LibraryPath()), "KORVEL_HIDSIM_LIBRARY names the built library");
    QVERIFY2(m_shim.Load(), ::dlerror());
}

// Plugged in reverse order of serial number, yet listed with 2301000001 first; the stale socket
// file is left out.
void TestHidSim::listsPluggedUnitsByPath() {
    QTemporaryDir units;
    // The library reads this variable on every call: once it is unset at the end, the same listing
    // comes back empty.
    qputenv("KORVEL_HIDSIM_DIR", QFile::encodeName(units.path()));
    UsbSocketPort first;
    UsbSocketPort second;
    QVERIFY(first.Plug(UsbSocketPort::SocketPathFor(units.path(), QStringLiteral("2301000002"))));
    QVERIFY(second.Plug(UsbSocketPort::SocketPathFor(units.path(), QStringLiteral("2301000001"))));
    LeaveStaleSocket(units.filePath(QStringLiteral("2301000003.sock")));
    const QStringList both{second.Path() + QStringLiteral(" 2301000001"),
                           first.Path() + QStringLiteral(" 2301000002")};
    QCOMPARE(m_shim.Listed(0x0483, 0x5750), both);
    // Vendor and product id 0 match every unit, giving the same list as the exact pair.
    QCOMPARE(m_shim.Listed(0, 0), both);
    QVERIFY(m_shim.Listed(0x0483, 0x5751).isEmpty());

    // Unplug drops the unit from the list, and Replug brings it back under the same path.
    second.Unplug();
    QCOMPARE(m_shim.Listed(0x0483, 0x5750), QStringList{both.last()});
    QVERIFY(second.Replug());
    QCOMPARE(m_shim.Listed(0x0483, 0x5750), both);

    qunsetenv("KORVEL_HIDSIM_DIR");
    QVERIFY(m_shim.Listed(0x0483, 0x5750).isEmpty());
}

void TestHidSim::exchangesAndFailsOnceUnplugged() {
    QTemporaryDir units;
    qputenv("KORVEL_HIDSIM_DIR", QFile::encodeName(units.path()));
    // A second unit is plugged so that Open has to choose by serial number.
    DeviceSimulator other;
    DeviceSimulator sim;
    other.State().SerialNumber = QStringLiteral("2301000010");
    sim.State().SerialNumber = QStringLiteral("2301000011");
    UsbSocketPort otherPort;
    UsbSocketPort port;
    QVERIFY(otherPort.Plug(UsbSocketPort::SocketPathFor(units.path(), other.State().SerialNumber)));
    QVERIFY(port.Plug(UsbSocketPort::SocketPathFor(units.path(), sim.State().SerialNumber)));
    otherPort.Attach(&other);
    port.Attach(&sim);
    QStringList heard;
    connect(&sim, &DeviceSimulator::LineReceived, &sim,
            [&heard](const QString& line) { heard.append(line); });

    hid_device* dev = m_shim.Open(0x0483, 0x5750, L"2301000011");
    QVERIFY(dev);
    wchar_t serial[32] = {};
    // The serial number comes back as a wide string matching the one the opened unit was given.
    QCOMPARE(m_shim.SerialNumber(dev, serial, 32), 0);
    QCOMPARE(QString::fromWCharArray(serial), sim.State().SerialNumber);

    // Report id 0 first, as the tool writes: the unit gets the 64 data bytes.
    unsigned char report[65] = {};
    const QByteArray request = "$$91,1,*45941\r\n";
    std::memcpy(report + 1, request.constData(), size_t(request.size()));
    // The write counts all 65 bytes, report id included.
    QCOMPARE(m_shim.Write(dev, report, sizeof report), 65);
    int result = 0;
    const QByteArray ack = ReadLine(m_shim, dev, &result);
    QVERIFY2(ack.startsWith("$$30,1,"), ack.constData());
    // The simulator heard exactly the request, without its CR LF.
    QCOMPARE(heard, QStringList{QString::fromLatin1(request.trimmed())});

    // What had arrived before is still read, as from a hidraw node; then reading fails.
    port.Unplug();
    // At most three more lines are read; the loop stops as soon as a read fails.
    for (int lines = 0; lines < 3 && result >= 0; ++lines)
        ReadLine(m_shim, dev, &result);
    QCOMPARE(result, -1);
    // Writing fails once the unit is gone, and after that the serial number can no longer be
    // opened.
    QCOMPARE(m_shim.Write(dev, report, sizeof report), -1);
    m_shim.Close(dev);
    QVERIFY(!m_shim.Open(0x0483, 0x5750, L"2301000011"));
    qunsetenv("KORVEL_HIDSIM_DIR");
}

void TestHidSim::cliReadsUnitOverUsb() {
    QTemporaryDir units;
    QTemporaryDir state;
    QProcess sim;
    // The first line of output names the socket, named after the serial number with ".sock"
    // appended.
    StartSim(sim, units, {QStringLiteral("--serial"), QStringLiteral("2301000777")});
    QCOMPARE(QString::fromLocal8Bit(sim.readLine()).trimmed(),
             units.filePath(QStringLiteral("2301000777.sock")));

    const Run run = RunCli(ProgramEnvironment(units, state),
                           {QStringLiteral("--port"), QStringLiteral("usb"),
                            QStringLiteral("--json"), QStringLiteral("info")});
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    QCOMPARE(JsonOf(run).value(QStringLiteral("serial")).toString(), QStringLiteral("2301000777"));

    // On termination the simulator exits with 0 and removes its socket file.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(units.filePath(QStringLiteral("2301000777.sock"))));
}

void TestHidSim::cliLosesUnitUnpluggedMidway() {
    QTemporaryDir units;
    QTemporaryDir state;
    QProcess sim;
    // Slow answers, so that the read is under way when the unit is pulled.
    StartSim(sim, units,
             {QStringLiteral("--answer-delay"), QStringLiteral("20"), QStringLiteral("--verbose")});
    // The socket's path is kept so the test can watch it disappear and come back.
    const QString socket = QString::fromLocal8Bit(sim.readLine()).trimmed();
    const QProcessEnvironment env = ProgramEnvironment(units, state);

    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(KORVEL_CLI_PROGRAM),
              {QStringLiteral("--port"), QStringLiteral("usb"), QStringLiteral("--json"),
               QStringLiteral("read")});
    QVERIFY(cli.waitForStarted());
    // Pulled once the unit has taken a few requests of the read.
    QByteArray heard;
    // With --verbose each request reaches standard error as "<< $$..."; output is gathered until
    // ten requests have been seen, allowing up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT((heard += sim.readAllStandardError(), heard.count("<< $$") >= 10),
                             20000);
    // SIGUSR1 unplugs the simulated unit, which removes its socket file; the second SIGUSR1 below
    // plugs it back.
    QCOMPARE(::kill(pid_t(sim.processId()), SIGUSR1), 0);
    QTRY_VERIFY(!QFileInfo::exists(socket));
    // The events processed above may have seen it end already.
    QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 30000);
    const QJsonObject lost =
        QJsonDocument::fromJson(cli.readAllStandardOutput().trimmed()).object();
    // A lost unit ends the read with exit code 1, cause "deviceLost", and fewer items done than
    // the total.
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(lost.value(QStringLiteral("cause")).toString(), QStringLiteral("deviceLost"));
    QVERIFY(lost.value(QStringLiteral("done")).toInt() <
            lost.value(QStringLiteral("total")).toInt());

    QCOMPARE(::kill(pid_t(sim.processId()), SIGUSR1), 0);
    QTRY_VERIFY(QFileInfo::exists(socket));
    const Run again = RunCli(env, {QStringLiteral("--port"), QStringLiteral("usb"),
                                   QStringLiteral("--json"), QStringLiteral("info")});
    QVERIFY2(again.ExitCode == 0, again.Err.constData());
    // No --serial was passed to this simulator, so this is the number it tells by default.
    QCOMPARE(JsonOf(again).value(QStringLiteral("serial")).toString(),
             QStringLiteral("2301000123"));
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

// Units of both kinds at once: two on pseudo-terminals, one on USB, each known by its serial
// number.
void TestHidSim::cliListsSerialAndUsbUnits() {
    QTemporaryDir units;
    QTemporaryDir state;
    QProcess usb;
    StartSim(usb, units, {QStringLiteral("--serial"), QStringLiteral("2301000003")});
    // These two get no --usb-socket, so the first line each prints is a pseudo-terminal path.
    QProcess serial[2];
    QStringList ports;
    for (int i = 0; i < 2; ++i) {
        serial[i].start(QStringLiteral(KORVEL_SIM_PROGRAM),
                        {QStringLiteral("--baud"), QStringLiteral("0"), QStringLiteral("--serial"),
                         QStringLiteral("230100000%1").arg(i + 1)});
        QVERIFY(serial[i].waitForStarted());
        QTRY_VERIFY(serial[i].canReadLine());
        ports << QString::fromLocal8Bit(serial[i].readLine()).trimmed();
    }

    // Only the pseudo-terminals are given on --ports; the USB unit is found through the preloaded
    // library.
    const Run run = RunCli(ProgramEnvironment(units, state),
                           {QStringLiteral("--json"), QStringLiteral("--ports"),
                            ports.join(QLatin1Char(',')), QStringLiteral("list")});
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    const QJsonArray listed = QJsonDocument::fromJson(run.Out.trimmed()).array();
    // USB units are keyed "usb:" followed by the socket path; the other two are keyed by the
    // pseudo-terminal paths.
    QMap<QString, QString> serialByPort;
    for (const QJsonValue& unit : listed)
        serialByPort.insert(unit.toObject().value(QStringLiteral("port")).toString(),
                            unit.toObject().value(QStringLiteral("serial")).toString());
    QCOMPARE(serialByPort.size(), 3);
    QCOMPARE(serialByPort.value(ports[0]), QStringLiteral("2301000001"));
    QCOMPARE(serialByPort.value(ports[1]), QStringLiteral("2301000002"));
    QCOMPARE(serialByPort.value(QStringLiteral("usb:") +
                                units.filePath(QStringLiteral("2301000003.sock"))),
             QStringLiteral("2301000003"));

    for (QProcess* sim : {&usb, &serial[0], &serial[1]}) {
        sim->terminate();
        QVERIFY(sim->waitForFinished(5000));
    }
}

void TestHidSim::cliFindsUsbUnitBySerialNumber_data() {
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("exitCode");
    // The second unit's USB descriptor carries another number than the one it tells.
    QTest::newRow("unit whose USB serial differs") << QStringLiteral("2301000022") << 0;
    QTest::newRow("no unit has it") << QStringLiteral("999") << 1;
}

// usb:serial=SN asks each USB unit once for the serial number it tells and takes the one that
// matches; a number no unit tells is named as not found, with what each unit is.
void TestHidSim::cliFindsUsbUnitBySerialNumber() {
    QFETCH(QString, wanted);
    QFETCH(int, exitCode);
    QTemporaryDir units;
    QTemporaryDir state;
    QProcess sims[2];
    const QStringList serials{QStringLiteral("2301000021"), QStringLiteral("2301000022")};
    for (int i = 0; i < 2; ++i)
        StartSim(sims[i], units,
                 {QStringLiteral("--serial"), serials[i], QStringLiteral("--verbose")});
    // Listed after the first unit: that one is asked too, before it.
    const QString renamed = units.filePath(QStringLiteral("9002.sock"));
    // readLine gives the socket path the simulator printed; the unit is still reached under the
    // new name.
    QVERIFY(QFile::rename(QString::fromLocal8Bit(sims[1].readLine()).trimmed(), renamed));

    const Run run = RunCli(ProgramEnvironment(units, state),
                           {QStringLiteral("--port"), QStringLiteral("usb:serial=") + wanted,
                            QStringLiteral("--json"), QStringLiteral("info")});
    QVERIFY2(run.ExitCode == exitCode, run.Err.constData());
    const QJsonObject object = JsonOf(run);
    if (exitCode == 0) {
        QCOMPARE(object.value(QStringLiteral("serial")).toString(), wanted);
    } else {
        const QString message = object.value(QStringLiteral("message")).toString();
        // A failure names the wanted number in the text from LoadText(1901), along with each
        // number the units told and the renamed socket's path.
        QVERIFY2(message.contains(LoadText(1901).arg(wanted)), qPrintable(message));
        for (int i = 0; i < 2; ++i)
            QVERIFY2(message.contains(serials[i]), qPrintable(message));
        QVERIFY2(message.contains(renamed), qPrintable(message));
    }
    // Each unit was asked once.
    for (QProcess& sim : sims) {
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        // Each simulator's verbose log shows exactly one "$$91," request, whichever row ran.
        QCOMPARE(sim.readAllStandardError().count("<< $$91,"), 1);
    }
}

// provision --all on four USB units, one of which goes away part-way: the other three are
// provisioned, the lost one is named with its step and cause, and each leaves its history row.
void TestHidSim::cliProvisionsEveryUnitPastALostOne() {
    QTemporaryDir units;
    QTemporaryDir state;
    QProcess sims[4];
    for (int i = 0; i < 4; ++i) {
        // The serial numbers run 2301000011 to 2301000014.
        QStringList extra{QStringLiteral("--serial"), QStringLiteral("23010000%1").arg(11 + i)};
        if (i == 3)
            extra << QStringLiteral("--disconnect-after") << QStringLiteral("200");
        StartSim(sims[i], units, extra);
    }
    const QProcessEnvironment env = ProgramEnvironment(units, state);
    const QString file = state.filePath(QStringLiteral("settings.txt"));
    // Settings are saved from the first unit into a file that provisioning then applies to every
    // unit.
    const Run saved =
        RunCli(env, {QStringLiteral("--port"), QStringLiteral("usb:serial=2301000011"),
                     QStringLiteral("save"), file});
    QVERIFY2(saved.ExitCode == 0, saved.Err.constData());

    const Run run =
        RunCli(env, {QStringLiteral("--json"), QStringLiteral("provision"), QStringLiteral("--all"),
                     QStringLiteral("--settings"), file, QStringLiteral("--verify")});
    // The run as a whole ends with exit code 1 because one unit failed.
    QVERIFY2(run.ExitCode == 1, run.Err.constData());
    QMap<QString, QJsonObject> bySerial;
    // Output is one JSON object per line; the summary line and blank lines are skipped, and the
    // rest are keyed by serial number.
    for (const QByteArray& line : run.Out.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty() && !o.contains(QStringLiteral("summary")))
            bySerial.insert(o.value(QStringLiteral("serial")).toString(), o);
    }
    QCOMPARE(bySerial.size(), 4);
    for (const QJsonObject& unit : bySerial) {
        const bool lost = unit.value(QStringLiteral("serial")) == QLatin1String("2301000014");
        QVERIFY2(unit.value(QStringLiteral("ok")).toBool() == !lost,
                 QJsonDocument(unit).toJson().constData());
        if (lost)
            QCOMPARE(unit.value(QStringLiteral("cause")).toString(), QStringLiteral("deviceLost"));
    }

    const Run history = RunCli(env, {QStringLiteral("--json"), QStringLiteral("history")});
    QVERIFY2(history.ExitCode == 0, history.Err.constData());
    int provisionRows = 0;
    for (const QJsonValue& row : JsonOf(history).value(QStringLiteral("rows")).toArray())
        provisionRows +=
            row.toObject().value(QStringLiteral("operation")) == QLatin1String("provision");
    // All four units leave a provision row, the lost one included.
    QCOMPARE(provisionRows, 4);
    for (QProcess& sim : sims) {
        sim.terminate();
        sim.waitForFinished(5000);
    }
}

// QProcess, qWait and the QTRY checks need an event loop, but no GUI.
QTEST_GUILESS_MAIN(TestHidSim)
#include "tst_hidsim.moc"
