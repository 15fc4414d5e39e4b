// The serial link for real: QSerialPort on a pseudo-terminal with the simulated device on
// the other side, driven through the session as the window drives it.

#include "FakeHid.h"
#include "RecordingView.h"
#include "common/ScriptedDialogs.h"
#include "firmware/DeviceIdentity.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"
#include "transport/ConnectionManager.h"
#include "transport/DeviceSession.h"
#include "transport/PacketCollector.h"
#include "transport/SerialLink.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace {

const QString kReceived = QStringLiteral("\u00AB\u00AB\u00AB  ");

// One simulated device on its own pseudo-terminal.
struct PtyDevice {
    DeviceSimulator sim;
    PtyPort pty;
    explicit PtyDevice(const QString& link = QString()) {
        QString error;
        if (!pty.Open(&error))
            qFatal("pseudo-terminal: %s", qPrintable(error));
        if (!link.isEmpty() && !pty.CreateLink(link, &error))
            qFatal("link: %s", qPrintable(error));
        pty.Attach(&sim);
    }
};

struct Session {
    RecordingView view;
    ScriptedDialogs dialogs;
    std::unique_ptr<DeviceSession> session = std::make_unique<DeviceSession>();
    QStringList log;
    int rebuilt = 0;

    Session() {
        session->SetView(&view);
        session->SetDialogs(&dialogs);
        session->Log().AttachView([this](const QString& line) { log.append(line); });
        session->RebuildNumbersTable = [this] { ++rebuilt; };
        session->Connection().OpenTimeout = 500;
    }
    void OpenTyped(const QString& port) {
        view.Auto = false;
        view.Choice = PortChoice::Com;
        view.TypedPort = port;
        session->Connection().OpenBtnClick();
    }
    QStringList Lines(const QString& prefix) const {
        QStringList out;
        for (const QString& l : log)
            if (l.startsWith(prefix))
                out.append(l);
        return out;
    }
    qsizetype Index(const QString& text) const {
        for (qsizetype i = 0; i < log.size(); ++i)
            if (log.at(i).contains(text))
                return i;
        return -1;
    }
    int Count(const QString& text) const { return int(log.filter(text).size()); }
};

QByteArray Wire(const QString& frameWithoutTrailer) {
    return AddCrcTrailer(frameWithoutTrailer).toLatin1() + "\r\n";
}

} // namespace

class TestSerialPty : public QObject {
    Q_OBJECT

private slots:
    void init() { FakeHid::Reset(); } // no USB device

    void collectorCutsOnlyAtCrLf() {
        PacketCollector c;
        QList<QByteArray> packets;
        c.Packet = [&](const QByteArray& p) { packets.append(p); };
        c.Append("one\r\ntwo\r\nthr");
        QCOMPARE(packets, (QList<QByteArray>{"one\r\n", "two\r\n"}));
        c.Append("ee\r");
        QCOMPARE(packets.size(), 2);
        c.Append("\nlone LF\nand CR\r then\r\n");
        QCOMPARE(packets.size(), 4);
        QCOMPARE(packets.at(2), QByteArray("three\r\n"));
        QCOMPARE(packets.at(3), QByteArray("lone LF\nand CR\r then\r\n"));
        QCOMPARE(c.Pending(), 0);
    }

    void collectorDropsAtItsLimit() {
        PacketCollector c;
        QList<QByteArray> packets;
        c.Packet = [&](const QByteArray& p) { packets.append(p); };
        c.Append(QByteArray(PacketCollector::MaxBuffer - 1, 'x'));
        QCOMPARE(c.Pending(), PacketCollector::MaxBuffer - 1);
        c.Append("x");
        QCOMPARE(c.Pending(), 0);
        c.Append("ok\r\n");
        QCOMPARE(packets, QList<QByteArray>{"ok\r\n"});
    }

    void handshake_data() {
        QTest::addColumn<bool>("loader");
        QTest::newRow("application") << false;
        QTest::newRow("loader") << true;
    }

    void handshake() {
        QFETCH(bool, loader);
        PtyDevice device;
        device.sim.State().Bootloader = loader;
        Session s;
        const QString path = device.pty.SlavePath();
        s.OpenTyped(path);

        QVERIFY(s.session->Link().Connected);
        QVERIFY(s.view.ComLedLit);
        QCOMPARE(s.session->Connection().PortName, path);
        QCOMPARE(s.view.ConnectionLabel, QStringLiteral("Connection: ") + path);
        QCOMPARE(s.view.TrafficCaption, path);
        QCOMPARE(s.Count(path + QStringLiteral(" is opened successfully.")), 1);
        QCOMPARE(s.session->Link().TimeoutT.interval(), Exchange::DefaultTimeoutMs);
        QCOMPARE(s.rebuilt, 1);
        const DeviceIdentity& id = s.session->Identity();
        QCOMPARE(id.BootloaderMode, loader);
        QCOMPARE(s.view.UpdateMode, loader);
        QVERIFY(s.Lines(QStringLiteral("DBG:")).isEmpty());
        if (loader) {
            QCOMPARE(device.sim.ReceivedFrames(), 1); // 95 and 97 are not asked
            QCOMPARE(id.HwVersion, 220);
            QCOMPARE(id.FwVersion, 0);
            QCOMPARE(id.UpdateChunkSize, 2048);
            QCOMPARE(s.view.SerialNum, QString());
            // The loader starts the application: its start-up lines reach the pages.
            device.sim.Start();
            QTRY_VERIFY(!s.view.UpdateMode);
            QCOMPARE(s.view.SerialNum, device.sim.State().SerialNumber);
            QCOMPARE(s.rebuilt, 2);
        } else {
            QCOMPARE(device.sim.ReceivedFrames(), 3);
            QCOMPARE(id.FwVersion, 212);
            QCOMPARE(id.UpdateChunkSize, 256);
            QCOMPARE(s.view.SerialNum, device.sim.State().SerialNumber);
            QCOMPARE(s.view.Sim, device.sim.State().SimId);
        }

        s.session->Connection().CloseBtnClick();
        QVERIFY(!s.session->Link().Connected);
        QVERIFY(!s.view.ComLedLit);
        QCOMPARE(s.Count(path + QStringLiteral(" is closed.")), 1);
        QCOMPARE(s.view.ConnectionLabel, QStringLiteral("Connection: "));
        QVERIFY(s.view.IsEnabled(PortControl::OpenBtn));
        QVERIFY(!s.view.IsEnabled(PortControl::CloseBtn));
    }

    void requestAndReply() {
        PtyDevice device;
        device.sim.State().Settings[379] = QStringList{QStringLiteral("45")};
        Session s;
        s.OpenTyped(device.pty.SlavePath());
        QVERIFY(s.session->Link().Connected);
        Exchange& ex = s.session->Link();
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        const QStringList received = s.Lines(kReceived);
        QVERIFY(!received.isEmpty());
        QVERIFY2(received.last().contains(QStringLiteral("$$379,")), qPrintable(received.last()));
        QVERIFY(received.last().contains(QStringLiteral(",45,*")));
    }

    void framesAcrossReads() {
        PtyDevice device;
        Session s;
        s.OpenTyped(device.pty.SlavePath());
        QVERIFY(s.session->Link().Connected);
        const int before = int(s.Lines(kReceived).size());
        SerialLink& serial = s.session->Serial();

        // Two frames in one write.
        device.pty.Write(Wire(QStringLiteral("$$200,1,")) + Wire(QStringLiteral("$$201,2,")));
        QTRY_COMPARE(s.Lines(kReceived).size(), before + 2);
        QVERIFY(s.Lines(kReceived).at(before).contains(QStringLiteral("$$200,1,")));
        QVERIFY(s.Lines(kReceived).at(before + 1).contains(QStringLiteral("$$201,2,")));

        // One frame split over reads: delivered once its CR LF is there.
        const QByteArray frame = Wire(QStringLiteral("$$202,3,"));
        quint64 seen = serial.ReceivedBytes();
        device.pty.Write(frame.left(6));
        QTRY_COMPARE(serial.ReceivedBytes(), seen + 6);
        QCOMPARE(s.Lines(kReceived).size(), before + 2);
        device.pty.Write(frame.mid(6));
        QTRY_COMPARE(s.Lines(kReceived).size(), before + 3);

        // A lone LF ends nothing: both lines arrive as one packet of plain text.
        seen = serial.ReceivedBytes();
        const QByteArray first = AddCrcTrailer(QStringLiteral("$$203,4,")).toLatin1() + "\n";
        device.pty.Write(first);
        QTRY_COMPARE(serial.ReceivedBytes(), seen + quint64(first.size()));
        QVERIFY(s.Lines(QStringLiteral("DBG:")).isEmpty());
        device.pty.Write(Wire(QStringLiteral("$$204,5,")));
        QTRY_COMPARE(s.Lines(QStringLiteral("DBG:")).size(), 1);
        QCOMPARE(s.Lines(kReceived).size(), before + 3);
        QVERIFY(s.Lines(QStringLiteral("DBG:")).first().contains(QStringLiteral("$$204,5,")));
    }

    void lineThatNeverEndsIsDropped() {
        PtyDevice device;
        Session s;
        s.OpenTyped(device.pty.SlavePath());
        QVERIFY(s.session->Link().Connected);
        SerialLink& serial = s.session->Serial();
        const quint64 seen = serial.ReceivedBytes();
        device.pty.Write(QByteArray(PacketCollector::MaxBuffer, 'x'));
        QTRY_COMPARE(serial.ReceivedBytes(), seen + quint64(PacketCollector::MaxBuffer));
        const int before = int(s.Lines(kReceived).size());
        device.pty.Write(Wire(QStringLiteral("$$200,9,")));
        QTRY_COMPARE(s.Lines(kReceived).size(), before + 1);
        for (const QString& line : s.log)
            QVERIFY(line.size() < 1000);
    }

    void portThatDoesNotExist() {
        Session s;
        s.OpenTyped(QStringLiteral("/dev/korvel-no-such-port"));
        QVERIFY(!s.session->Link().Connected);
        QCOMPARE(s.dialogs.Boxes.size(), 1);
        QCOMPARE(s.dialogs.Boxes.first().kind, QStringLiteral("error"));
        QCOMPARE(s.dialogs.Boxes.first().text,
                 QStringLiteral("You can not open this port, because it is inaccessible or "
                                "opened by another program."));
        QVERIFY(s.view.IsEnabled(PortControl::OpenBtn));
        QVERIFY(!s.view.IsEnabled(PortControl::CloseBtn));
        QVERIFY(s.view.IsEnabled(PortControl::ComCBox));
        QVERIFY(!s.view.Tabset);
        QVERIFY(!s.view.FWUpdBtn);
    }

    void portWithoutRights() {
        if (::geteuid() == 0)
            QSKIP("the superuser is never refused");
        PtyDevice device;
        const QString path = device.pty.SlavePath();
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        Session s;
        s.OpenTyped(path);
        QVERIFY(!s.session->Link().Connected);
        QCOMPARE(s.dialogs.Boxes.size(), 1);
        QCOMPARE(s.Count(path + QStringLiteral(": Access denied")), 1);
        QCOMPARE(s.Count(QStringLiteral("dialout")), 1);
    }

    void portInUse() {
        PtyDevice device;
        Session first;
        first.OpenTyped(device.pty.SlavePath());
        QVERIFY(first.session->Link().Connected);
        Session second;
        second.OpenTyped(device.pty.SlavePath());
        QVERIFY(!second.session->Link().Connected);
        QCOMPARE(second.dialogs.Boxes.size(), 1);
        QCOMPARE(second.Count(QStringLiteral("dialout")), 0); // in use, not a rights problem
    }

    void deviceVanishesMidExchange() {
        PtyDevice device;
        Session s;
        s.OpenTyped(device.pty.SlavePath());
        QVERIFY(s.session->Link().Connected);
        Exchange& ex = s.session->Link();
        device.sim.SetHandler(380, [&device](DeviceSimulator&, const DeviceSimulator::Request&) {
            device.pty.Close();
        });
        QVERIFY(!ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        QVERIFY(!ex.Connected);
        QVERIFY(!s.session->Serial().Connected());
        QVERIFY(!s.view.ComLedLit);
        QCOMPARE(s.Count(device.pty.SlavePath() + QStringLiteral(" is closed.")), 1);
        QCOMPARE(s.Count(QStringLiteral("ERROR!!! Device not responding!")), 0);
        QVERIFY(!s.view.BusyShown);
    }

    void oneShotSendSurvivesAnImmediateClose() {
        // A restart request is not acknowledged; closing right after it must not lose it.
        PtyDevice device;
        Session s;
        s.OpenTyped(device.pty.SlavePath());
        QVERIFY(s.session->Link().Connected);
        Exchange& ex = s.session->Link();
        const int before = device.sim.ReceivedFrames();
        ex.WaitForAck = false;
        QVERIFY(ex.SendAndWait(ex.BuildMessage(52, QString()), 0));
        s.session->Connection().CloseConnection();
        QTRY_COMPARE(device.sim.ReceivedFrames(), before + 1);
    }

    void linesArriveWhileABoxIsOpen() {
        // The device reports an error, then acknowledges while the operator still reads the
        // box, past the time-out: the acknowledgement counts, the request is not sent again.
        PtyDevice device;
        Session s;
        s.OpenTyped(device.pty.SlavePath());
        QVERIFY(s.session->Link().Connected);
        Exchange& ex = s.session->Link();
        DeviceSimulator& sim = device.sim;
        sim.SetHandler(380, [&sim](DeviceSimulator&, const DeviceSimulator::Request& r) {
            sim.SendDeviceError(QStringLiteral("Busy"));
            QTimer::singleShot(30, &sim, [&sim, seq = r.SeqNo] { sim.SendAck(seq); });
        });
        s.dialogs.WhileShown = [](const ScriptedDialogs::Shown&) { QTest::qWait(400); };
        ex.TimeoutT.setInterval(200);
        const int before = sim.ReceivedFrames();
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 0));
        QCOMPARE(sim.ReceivedFrames(), before + 1);
        QCOMPARE(s.dialogs.Boxes.size(), 1);
    }

    void automaticSearchTriesPortsInTextOrder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString silentPath = dir.filePath(QStringLiteral("port10"));
        const QString answeringPath = dir.filePath(QStringLiteral("port2"));
        PtyDevice silent(silentPath);
        silent.sim.Faults().Silent = true;
        QSignalSpy silentHeard(&silent.sim, &DeviceSimulator::LineReceived);
        PtyDevice answering(answeringPath);
        Session s;
        s.session->Serial().PortLister = [&] { return QStringList{answeringPath, silentPath}; };
        s.session->Connection().SearchTimeout = 30;
        s.session->Connection().ConnectionT.setInterval(10);
        s.view.Auto = true;
        s.session->Connection().OpenBtnClick();
        QVERIFY(s.session->Connection().AutoSearchActive);

        QTRY_VERIFY(s.session->Link().Connected);
        QCOMPARE(s.session->Connection().PortName, answeringPath);
        QVERIFY(!s.session->Connection().AutoSearchActive);
        QVERIFY(!s.session->Connection().ConnectionT.isActive());
        QVERIFY(!s.view.BusyShown);
        QCOMPARE(s.session->Link().TimeoutT.interval(), Exchange::DefaultTimeoutMs);
        // USB first, then "port10" before "port2".
        const qsizetype usb = s.Index(QStringLiteral("No USB device"));
        const qsizetype silentOpened = s.Index(silentPath + QStringLiteral(" is opened"));
        const qsizetype silentClosed = s.Index(silentPath + QStringLiteral(" is closed."));
        const qsizetype answered = s.Index(answeringPath + QStringLiteral(" is opened"));
        QVERIFY(usb >= 0);
        QVERIFY(usb < silentOpened);
        QVERIFY(silentOpened < silentClosed);
        QVERIFY(silentClosed < answered);
        QCOMPARE(s.Count(QStringLiteral("ERROR!!! Device not responding!")), 1);
        QCOMPARE(silentHeard.count(), 3); // three attempts of request 91
        for (const QList<QVariant>& line : silentHeard)
            QVERIFY(line.first().toString().startsWith(QStringLiteral("$$91,")));
    }

    void automaticSearchSkipsAPortThatCannotBeOpened() {
        PtyDevice device;
        Session s;
        const QString devicePath = device.pty.SlavePath();
        s.session->Serial().PortLister = [&] {
            return QStringList{devicePath, QStringLiteral("/dev/korvel-absent")};
        };
        s.session->Connection().SearchTimeout = 30;
        s.session->Connection().ConnectionT.setInterval(10);
        s.view.Auto = true;
        s.session->Connection().OpenBtnClick();
        QTRY_VERIFY(s.session->Link().Connected);
        QCOMPARE(s.session->Connection().PortName, devicePath);
        QVERIFY(s.dialogs.Boxes.isEmpty());
        QCOMPARE(s.Count(QStringLiteral("/dev/korvel-absent: You can not open this port")), 1);
        // The controls show what finally connected.
        QVERIFY(!s.view.IsEnabled(PortControl::OpenBtn));
        QVERIFY(s.view.IsEnabled(PortControl::CloseBtn));
        QVERIFY(s.view.Tabset);
        QCOMPARE(s.view.ConnectionLabel, QStringLiteral("Connection: ") + devicePath);
        QVERIFY(!s.session->Connection().ConnectionT.isActive());
    }

    void automaticSearchSkipsABusyPort() {
        // Another program holds the port that sorts first; the device is on the next one.
        PtyDevice one;
        PtyDevice two;
        const bool oneFirst = one.pty.SlavePath() < two.pty.SlavePath();
        PtyDevice& busy = oneFirst ? one : two;
        PtyDevice& device = oneFirst ? two : one;
        const QString busyPath = busy.pty.SlavePath();
        const QString devicePath = device.pty.SlavePath();
        Session holder;
        holder.OpenTyped(busyPath);
        QVERIFY(holder.session->Link().Connected);
        const int heldFrames = busy.sim.ReceivedFrames();
        Session s;
        s.session->Serial().PortLister = [&] { return QStringList{devicePath, busyPath}; };
        s.session->Connection().SearchTimeout = 30;
        s.session->Connection().ConnectionT.setInterval(10);
        s.view.Auto = true;
        s.session->Connection().OpenBtnClick();
        QTRY_VERIFY(s.session->Link().Connected);
        QCOMPARE(s.session->Connection().PortName, devicePath);
        QVERIFY(s.dialogs.Boxes.isEmpty());
        QCOMPARE(s.Count(busyPath + QStringLiteral(": You can not open this port")), 1);
        QVERIFY(s.Index(busyPath + QStringLiteral(": ")) < s.Index(devicePath + " is opened"));
        QCOMPARE(busy.sim.ReceivedFrames(), heldFrames);
        QVERIFY(holder.session->Link().Connected);
    }

    void handshakeClosedUnderIt_data() {
        QTest::addColumn<bool>("byClose");
        QTest::addColumn<bool>("search");
        QTest::newRow("Close pressed") << true << false;
        QTest::newRow("device vanishes") << false << false;
        QTest::newRow("device vanishes during the search") << false << true;
    }

    void handshakeClosedUnderIt() {
        // Right after the version reply, before the serial number request is answered.
        QFETCH(bool, byClose);
        QFETCH(bool, search);
        PtyDevice device;
        Session s;
        QSignalSpy opened(&s.session->Connection(), &ConnectionManager::ConnectionOpened);
        bool once = true;
        QObject::connect(&s.session->Identity(), &DeviceIdentity::VersionReplyHandled, [&] {
            if (!once)
                return;
            once = false;
            if (byClose)
                s.session->Connection().CloseBtnClick();
            else
                device.pty.Close();
        });
        if (search) {
            PtyDevice second;
            const QString first = device.pty.SlavePath();
            const QString other = second.pty.SlavePath();
            s.session->Serial().PortLister = [&] { return QStringList{first}; };
            s.session->Connection().SearchTimeout = 200;
            s.session->Connection().ConnectionT.setInterval(10);
            s.view.Auto = true;
            s.session->Connection().OpenBtnClick();
            QTRY_VERIFY(!once);
            QTRY_VERIFY(!s.session->Serial().Connected());
            QVERIFY(!s.session->Link().Connected);
            QCOMPARE(opened.count(), 0);
            // The search goes on and finds the device on another port.
            QVERIFY(s.session->Connection().AutoSearchActive);
            s.session->Serial().PortLister = [&] { return QStringList{other}; };
            QTRY_VERIFY(s.session->Link().Connected);
            QCOMPARE(s.session->Connection().PortName, other);
            QCOMPARE(opened.count(), 1);
            return;
        }
        const QString path = device.pty.SlavePath();
        s.OpenTyped(path);
        QTRY_VERIFY(!s.session->Serial().Connected());
        QVERIFY(!s.session->Link().Connected);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(s.view.ConnectionLabel, QStringLiteral("Connection: "));
        QCOMPARE(s.session->Connection().PortName, QString());
        QTRY_VERIFY(s.view.IsEnabled(PortControl::OpenBtn));
        QVERIFY(!s.view.IsEnabled(PortControl::CloseBtn));
        QVERIFY(!s.view.Tabset);
    }

    void openDuringTheCloseYield() {
        // Close pressed while a request waits (the close yields), Open pressed during it.
        PtyDevice device;
        Session s;
        const QString path = device.pty.SlavePath();
        s.OpenTyped(path);
        QVERIFY(s.session->Link().Connected);
        device.sim.SetHandler(380, [](DeviceSimulator&, const DeviceSimulator::Request&) {});
        const int framesBefore = device.sim.ReceivedFrames();
        QTimer::singleShot(30, [&] {
            QTimer::singleShot(15, [&] { s.session->Connection().OpenBtnClick(); });
            s.session->Connection().CloseBtnClick();
        });
        Exchange& ex = s.session->Link();
        QVERIFY(!ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        QTest::qWait(50);
        // Nothing opened inside the close; the close's state holds.
        QCOMPARE(device.sim.ReceivedFrames(), framesBefore + 1);
        QVERIFY(!ex.Connected);
        QVERIFY(!s.session->Serial().Connected());
        QCOMPARE(s.session->Connection().PortName, QString());
        QVERIFY(s.view.IsEnabled(PortControl::OpenBtn));
        // Open after the close connects as always.
        s.session->Connection().OpenBtnClick();
        QVERIFY(ex.Connected);
        QCOMPARE(s.session->Connection().PortName, path);
        QCOMPARE(s.view.ConnectionLabel, QStringLiteral("Connection: ") + path);
        QCOMPARE(s.view.TrafficCaption, path);
    }

    void lateAcknowledgementLandsInTheNextAttempt() {
        // The device handles the first attempt late: its acknowledgement and reply arrive
        // while the tool waits for the retry (same sequence number), whose own answer follows.
        PtyDevice device;
        device.sim.State().Settings[379] = QStringList{QStringLiteral("45")};
        Session s;
        s.OpenTyped(device.pty.SlavePath());
        QVERIFY(s.session->Link().Connected);
        Exchange& ex = s.session->Link();
        ex.TimeoutT.setInterval(150);
        device.sim.Faults().LateAcks = 1;
        device.sim.Faults().LateAckMs = 200;
        QSignalSpy heard(&device.sim, &DeviceSimulator::LineReceived);
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        QCOMPARE(heard.count(), 2);
        QCOMPARE(s.Count(QStringLiteral("ERROR!!! Device not responding!")), 0);
        // The late answers that follow do not break the next request.
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        QTest::qWait(300);
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
    }

    void closeEndsAWaitingRequest() {
        PtyDevice device;
        Session s;
        s.OpenTyped(device.pty.SlavePath());
        QVERIFY(s.session->Link().Connected);
        device.sim.Faults().Silent = true;
        Exchange& ex = s.session->Link();
        QCOMPARE(ex.TimeoutT.interval(), Exchange::DefaultTimeoutMs);
        QTimer::singleShot(30, [&] { s.session->Connection().CloseBtnClick(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(s.Count(QStringLiteral("\u00BB\u00BB\u00BB")), 4); // 91, 95, 97, 380 once
        QCOMPARE(s.Count(QStringLiteral("ERROR!!! Device not responding!")), 0);
    }

    void serialNumberFailureSkipsTheSimRequest() {
        PtyDevice device;
        device.sim.SetHandler(95, [](DeviceSimulator& sim, const DeviceSimulator::Request& r) {
            sim.SendAck(r.SeqNo); // acknowledged, never answered
        });
        QSignalSpy heard(&device.sim, &DeviceSimulator::LineReceived);
        Session s;
        s.session->Connection().OpenTimeout = 60;
        s.OpenTyped(device.pty.SlavePath());
        QVERIFY(s.session->Link().Connected);
        QStringList commands;
        for (const QList<QVariant>& line : heard)
            commands.append(SplitFields(line.first().toString().mid(2)).value(0));
        QCOMPARE(commands, (QStringList{"91", "95", "95", "95"}));
        QCOMPARE(s.Count(QStringLiteral("Missing response - required Cmd: 94")), 1);
        QCOMPARE(s.view.Sim, QString());
    }

    void openStartsWithAnEmptyPacketBuffer() {
        // Half a line left from before: the first reply after the next open must not be
        // glued to it.
        PtyDevice device;
        Session s;
        const QString path = device.pty.SlavePath();
        s.OpenTyped(path);
        QVERIFY(s.session->Link().Connected);
        SerialLink& serial = s.session->Serial();
        const quint64 seen = serial.ReceivedBytes();
        device.pty.Write("$$90,17,HALF A LI");
        QTRY_COMPARE(serial.ReceivedBytes(), seen + 17);
        QTest::qWait(20); // the bytes reach the packet collector
        s.session->Connection().CloseBtnClick();
        const int before = device.sim.ReceivedFrames();
        s.session->Connection().OpenBtnClick();
        QVERIFY(s.session->Link().Connected);
        QCOMPARE(device.sim.ReceivedFrames(), before + 3); // 91, 95, 97 each answered at once
        QVERIFY(s.Lines(QStringLiteral("DBG:")).isEmpty());
    }

    void lostDeviceIsNoticedEveryTime_data() {
        // Qt reports the end of file of a hung-up port by whatever system error an unrelated
        // earlier call left behind; a window leaves all sorts there.
        QTest::addColumn<bool>("searching");
        QTest::newRow("COM") << false;
        QTest::newRow("Auto") << true;
    }

    void lostDeviceIsNoticedEveryTime() {
        QFETCH(bool, searching);
        const int leftBehind[] = {0, EAGAIN, EIO, ENOENT, EINVAL, ENOTTY, EINTR, EACCES};
        int run = 0;
        for (int error : leftBehind) {
            for (bool waiting : {false, true}) {
                ++run;
                PtyDevice device;
                Session s;
                const QString path = device.pty.SlavePath();
                if (searching) {
                    s.session->Serial().PortLister = [path] { return QStringList{path}; };
                    s.session->Connection().SearchTimeout = 200;
                    s.session->Connection().ConnectionT.setInterval(10);
                    s.view.Auto = true;
                    s.session->Connection().OpenBtnClick();
                    QTRY_VERIFY(s.session->Link().Connected);
                } else {
                    s.OpenTyped(path);
                    QVERIFY(s.session->Link().Connected);
                }
                Exchange& ex = s.session->Link();
                if (waiting) {
                    device.sim.SetHandler(
                        380, [&device, error](DeviceSimulator&, const DeviceSimulator::Request&) {
                            device.pty.Close();
                            errno = error;
                        });
                    QVERIFY(!ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
                } else {
                    device.pty.Close();
                    errno = error;
                }
                QTRY_VERIFY2(!ex.Connected, qPrintable(QStringLiteral("run %1").arg(run)));
                QVERIFY(!s.session->Serial().Connected());
                QCOMPARE(s.Count(path + QStringLiteral(": Device lost: ")), 1);
                QCOMPARE(s.Count(path + QStringLiteral(" is closed.")), 1);
                QCOMPARE(s.view.ConnectionLabel, QStringLiteral("Connection: "));
                if (searching) {
                    // Searching again: the controls stay opened.
                    QVERIFY(s.session->Connection().AutoSearchActive);
                    QVERIFY(s.session->Connection().ConnectionT.isActive() ||
                            s.session->Connection().Busy);
                    QVERIFY(s.view.IsEnabled(PortControl::CloseBtn));
                } else {
                    QVERIFY(s.view.IsEnabled(PortControl::OpenBtn));
                    QVERIFY(!s.view.IsEnabled(PortControl::CloseBtn));
                    QVERIFY(!s.view.Tabset);
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSerialPty)
#include "tst_serialpty.moc"
