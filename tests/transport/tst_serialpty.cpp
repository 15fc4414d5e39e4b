// The serial link for real: QSerialPort on a pseudo-terminal with the simulated device on
// the other side, driven through the session as the window drives it.

#include "FakeHid.h"
#include "common/RecordingView.h"
#include "common/ScriptedDialogs.h"
#include "common/SessionWaits.h"
#include "firmware/DeviceIdentity.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "transport/PacketCollector.h"
#include "transport/PortOption.h"
#include "transport/SerialLink.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// Lines the session log starts with this prefix are what the tests count as frames received from
// the device.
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

// Wraps a DeviceSession together with a recording view, scripted dialogs, every log line and a
// count of number-table rebuilds, so that tests can read what the window would have shown.
struct Session {
    RecordingView view;
    ScriptedDialogs dialogs;
    std::unique_ptr<DeviceSession> session = std::make_unique<DeviceSession>();
    QStringList log;
    int rebuilt = 0;

    Session() {
        view.Watch(*session);
        dialogs.Attach(*session);
        session->Log().AttachView([this](const QString& line) { log.append(line); });
        session->RebuildNumbersTable = [this] { ++rebuilt; };
        // Sets the open time-out to 500 ms, so a handshake that gets no answer gives up quickly.
        SetWait(*session, &SessionOptions::OpenTimeoutMs, 500);
    }
    // Does what an operator does by typing a path: builds a serial PortOption for that path and
    // returns the Outcome of Connect.
    Outcome OpenTyped(const QString& port) {
        PortOption option;
        option.What = PortOption::Serial;
        option.Path = port;
        return session->Connect(option);
    }
    // The automatic search over the listed ports, with short tries.
    void Search(int tryMs = 30) {
        SessionOptions options = session->Options();
        options.SearchTimeoutMs = tryMs;
        options.SearchIntervalMs = 10;
        session->SetOptions(options);
        session->Search();
    }
    QStringList Lines(const QString& prefix) const {
        QStringList out;
        for (const QString& l : log)
            if (l.startsWith(prefix))
                out.append(l);
        return out;
    }
    // Returns the index of the first log line containing the text, or -1. The search tests compare
    // these indices to check the order of events.
    qsizetype Index(const QString& text) const {
        for (qsizetype i = 0; i < log.size(); ++i)
            if (log.at(i).contains(text))
                return i;
        return -1;
    }
    // Counts the lines that contain the text, not how many times it occurs in them.
    int Count(const QString& text) const { return int(log.filter(text).size()); }
};

QByteArray Wire(const QString& frameWithoutTrailer) {
    // The CRC trailer comes before CR LF, and CR LF is what the packet collector cuts on.
    return AddCrcTrailer(frameWithoutTrailer).toLatin1() + "\r\n";
}

} // namespace

class TestSerialPty : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test. With the fake USB layer reset, a search finds no USB device and logs
    // that before trying serial ports.
    void init() { FakeHid::Reset(); } // no USB device

    void collectorCutsOnlyAtCrLf() {
        PacketCollector c;
        QList<QByteArray> packets;
        c.Packet = [&](const QByteArray& p) { packets.append(p); };
        // "one\r\n" and "two\r\n" come out at once; "thr" waits in the buffer.
        c.Append("one\r\ntwo\r\nthr");
        QCOMPARE(packets, (QList<QByteArray>{"one\r\n", "two\r\n"}));
        // A CR alone does not end a packet, so "three" is still pending.
        c.Append("ee\r");
        QCOMPARE(packets.size(), 2);
        // The LF completes "three\r\n". A lone LF or a lone CR inside the rest does not cut it, so
        // that whole text up to the final CR LF is a single fourth packet.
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
        // One byte short of MaxBuffer is kept as pending.
        c.Append(QByteArray(PacketCollector::MaxBuffer - 1, 'x'));
        QCOMPARE(c.Pending(), PacketCollector::MaxBuffer - 1);
        // Reaching exactly MaxBuffer bytes without CR LF throws the whole buffer away, so Pending
        // drops to 0.
        c.Append("x");
        QCOMPARE(c.Pending(), 0);
        // The packet after the drop comes out alone and is not glued to the discarded bytes.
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
        // The spy counts requests to change update mode; in loader mode one arrives only after the
        // simulated device starts its application.
        QSignalSpy updateMode(s.session.get(), &DeviceSession::UpdateModeRequested);
        const QString path = device.pty.SlavePath();
        const Outcome opened = s.OpenTyped(path);

        QVERIFY2(opened.Ok(), qPrintable(opened.Text()));
        QVERIFY(s.session->IsConnected());
        QVERIFY(s.session->Link().Connected());
        QVERIFY(!s.session->IsSearching());
        QVERIFY(s.view.SerialOpen);
        QCOMPARE(s.session->Connection().PortName, path);
        QCOMPARE(s.view.Events, QStringList{QStringLiteral("connected ") + path});
        QCOMPARE(s.view.PortShown, path);
        QCOMPARE(s.Count(path + QStringLiteral(" is opened successfully.")), 1);
        // Once connected, the link's time-out is the exchange default again.
        QCOMPARE(s.session->Link().TimeoutMs(), Exchange::DefaultTimeoutMs);
        // A successful connect rebuilds the numbers table once; the loader case rebuilds it a
        // second time when the application starts.
        QCOMPARE(s.rebuilt, 1);
        QVERIFY(!s.session->Busy());
        const DeviceIdentity& id = s.session->Identity();
        QCOMPARE(id.BootloaderMode, loader);
        QCOMPARE(updateMode.count(), 0);
        // DBG: lines are text that came in without being a frame, so the handshake must have
        // produced none.
        QVERIFY(s.Lines(QStringLiteral("DBG:")).isEmpty());
        if (loader) {
            QCOMPARE(device.sim.ReceivedFrames(), 1); // 95 and 97 are not asked
            QCOMPARE(id.HwVersion, 220);
            QCOMPARE(id.FwVersion, 0);
            QCOMPARE(id.UpdateChunkSize, 2048);
            QCOMPARE(s.view.SerialNum, QString());
            // The loader starts the application: its start-up lines reach the pages, and the
            // firmware page is left.
            device.sim.Start();
            QTRY_COMPARE(updateMode.count(), 1);
            QCOMPARE(updateMode.first().first().toBool(), false);
            QCOMPARE(s.view.SerialNum, device.sim.State().SerialNumber);
            QCOMPARE(s.rebuilt, 2);
        } else {
            // The application answers all three handshake requests, so the identity also gets a
            // firmware version and the view gets a serial number and SIM id.
            QCOMPARE(device.sim.ReceivedFrames(), 3);
            QCOMPARE(id.FwVersion, 212);
            QCOMPARE(id.UpdateChunkSize, 256);
            QCOMPARE(s.view.SerialNum, device.sim.State().SerialNumber);
            QCOMPARE(s.view.Sim, device.sim.State().SimId);
        }

        // Closing resets the link, the view and the connection's port name, and logs the close
        // exactly once.
        s.session->Close();
        QVERIFY(!s.session->IsConnected());
        QVERIFY(!s.session->Link().Connected());
        QVERIFY(!s.view.SerialOpen);
        QCOMPARE(s.Count(path + QStringLiteral(" is closed.")), 1);
        QCOMPARE(s.view.Events.last(), QStringLiteral("closed"));
        QCOMPARE(s.view.PortShown, QString());
        QCOMPARE(s.session->Connection().PortName, QString());
        QCOMPARE(s.view.SerialNum, QString());
    }

    void requestAndReply() {
        PtyDevice device;
        // The simulator's setting 379 is preset, so the reply to request 380 can be recognised by
        // its value.
        device.sim.State().Settings[379] = QStringList{QStringLiteral("45")};
        Session s;
        QVERIFY(s.OpenTyped(device.pty.SlavePath()).Ok());
        Exchange& ex = s.session->Link();
        // SendAndWait sends request 380 and succeeds only when a 379 frame comes back.
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        const QStringList received = s.Lines(kReceived);
        QVERIFY(!received.isEmpty());
        QVERIFY2(received.last().contains(QStringLiteral("$$379,")), qPrintable(received.last()));
        QVERIFY(received.last().contains(QStringLiteral(",45,*")));
    }

    void framesAcrossReads() {
        PtyDevice device;
        Session s;
        QVERIFY(s.OpenTyped(device.pty.SlavePath()).Ok());
        const int before = int(s.Lines(kReceived).size());
        SerialLink& serial = s.session->Serial();

        // Two frames in one write.
        device.pty.Write(Wire(QStringLiteral("$$200,1,")) + Wire(QStringLiteral("$$201,2,")));
        QTRY_COMPARE(s.Lines(kReceived).size(), before + 2);
        QVERIFY(s.Lines(kReceived).at(before).contains(QStringLiteral("$$200,1,")));
        QVERIFY(s.Lines(kReceived).at(before + 1).contains(QStringLiteral("$$201,2,")));

        // One frame split over reads: delivered once its CR LF is there.
        const QByteArray frame = Wire(QStringLiteral("$$202,3,"));
        // ReceivedBytes counts raw bytes read from the port, so the test knows the first 6 bytes
        // have arrived before it checks that no frame was delivered early.
        quint64 seen = serial.ReceivedBytes();
        device.pty.Write(frame.left(6));
        QTRY_COMPARE(serial.ReceivedBytes(), seen + 6);
        QCOMPARE(s.Lines(kReceived).size(), before + 2);
        device.pty.Write(frame.mid(6));
        QTRY_COMPARE(s.Lines(kReceived).size(), before + 3);

        // A lone LF ends nothing: both lines arrive as one packet of plain text.
        seen = serial.ReceivedBytes();
        // This frame ends with LF only, so the collector keeps it and joins it with the next frame
        // into one packet. That packet is logged once under DBG:, and no received frame is counted
        // for either line.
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
        QVERIFY(s.OpenTyped(device.pty.SlavePath()).Ok());
        SerialLink& serial = s.session->Serial();
        const quint64 seen = serial.ReceivedBytes();
        // Exactly MaxBuffer bytes without CR LF reach the limit and are dropped.
        device.pty.Write(QByteArray(PacketCollector::MaxBuffer, 'x'));
        QTRY_COMPARE(serial.ReceivedBytes(), seen + quint64(PacketCollector::MaxBuffer));
        const int before = int(s.Lines(kReceived).size());
        device.pty.Write(Wire(QStringLiteral("$$200,9,")));
        // The next frame is delivered on its own after the drop.
        QTRY_COMPARE(s.Lines(kReceived).size(), before + 1);
        // No log line is 1000 characters or longer, so the dropped bytes never reached the log as
        // one line.
        for (const QString& line : s.log)
            QVERIFY(line.size() < 1000);
    }

    void portThatDoesNotExist() {
        Session s;
        const QString path = QStringLiteral("/dev/korvel-no-such-port");
        const Outcome o = s.OpenTyped(path);
        QVERIFY(!s.session->IsConnected());
        QVERIFY(!s.session->IsSearching());
        // A missing path ends as CannotOpen. Its detail is the NotFound text, and the full message
        // includes the step and that detail.
        QCOMPARE(o.Why, Outcome::Cause::CannotOpen);
        QCOMPARE(o.Step, QStringLiteral("connect ") + path);
        QCOMPARE(o.Detail, Link::OpenResultText(Link::OpenResult::NotFound));
        QVERIFY2(o.Text().contains(o.Detail), qPrintable(o.Text()));
        // The front end tells the operator; the session shows no box of its own.
        QVERIFY(s.dialogs.Boxes.isEmpty());
        // Nothing was connected or closed, so the view received no events.
        QVERIFY(s.view.Events.isEmpty());
    }

    void portWithoutRights() {
        if (::geteuid() == 0)
            QSKIP("the superuser is never refused");
        PtyDevice device;
        const QString path = device.pty.SlavePath();
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        Session s;
        const Outcome o = s.OpenTyped(path);
        QVERIFY(!s.session->IsConnected());
        QCOMPARE(o.Why, Outcome::Cause::CannotOpen);
        QCOMPARE(o.Detail, Link::OpenResultText(Link::OpenResult::NoPermission));
        // The log gets the access-denied line once, and once a line naming the dialout group.
        QCOMPARE(s.Count(path + QStringLiteral(": Access denied")), 1);
        QCOMPARE(s.Count(QStringLiteral("dialout")), 1);
    }

    void portInUse() {
        PtyDevice device;
        Session first;
        QVERIFY(first.OpenTyped(device.pty.SlavePath()).Ok());
        Session second;
        const Outcome o = second.OpenTyped(device.pty.SlavePath());
        QVERIFY(!second.session->IsConnected());
        QCOMPARE(o.Why, Outcome::Cause::Busy);
        QCOMPARE(o.Detail, Link::OpenResultText(Link::OpenResult::Busy));
        // The message is the step, a colon and the Busy text; nothing else is added for a port in
        // use.
        QCOMPARE(o.Text(), QStringLiteral("connect ") + device.pty.SlavePath() +
                               QStringLiteral(": ") + o.Detail);
        QCOMPARE(second.Count(QStringLiteral("dialout")), 0); // in use, not a rights problem
        // The refused second session leaves the first one connected.
        QVERIFY(first.session->IsConnected());
    }

    void deviceVanishesMidExchange() {
        PtyDevice device;
        Session s;
        QVERIFY(s.OpenTyped(device.pty.SlavePath()).Ok());
        Exchange& ex = s.session->Link();
        // Waits until the handshake's requests are done, so the spy only sees activity from
        // request 380.
        QTRY_VERIFY(!s.session->Active()); // the handshake's requests are over
        QSignalSpy activity(s.session.get(), &DeviceSession::ActivityChanged);
        device.sim.SetHandler(380, [&device](DeviceSimulator&, const DeviceSimulator::Request&) {
            // Closing the master in the handler hangs up the port while the request is still
            // waiting.
            device.pty.Close();
        });
        QVERIFY(!ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        // The loss ends the wait as LinkLost and not as a time-out, so the device-not-responding
        // error is never logged.
        QCOMPARE(ex.LastResult(), ExchangeResult::LinkLost);
        QVERIFY(!ex.Connected());
        QVERIFY(!s.session->IsConnected());
        QVERIFY(!s.session->Serial().IsOpen());
        QVERIFY(!s.view.SerialOpen);
        // The view gets exactly one closed event and one lost event, and the log has exactly one
        // close line.
        QCOMPARE(s.view.Count(QStringLiteral("closed")), 1);
        QCOMPARE(s.view.Events.filter(QStringLiteral("lost ")).size(), 1);
        QCOMPARE(s.Count(device.pty.SlavePath() + QStringLiteral(" is closed.")), 1);
        QCOMPARE(s.Count(QStringLiteral("ERROR!!! Device not responding!")), 0);
        // The busy indicator came up for the request and went again.
        QTRY_VERIFY(!s.session->Active());
        QVERIFY(!activity.isEmpty());
        // The spy records the busy indicator going on for the request first and off last.
        QCOMPARE(activity.first().first().toBool(), true);
        QCOMPARE(activity.last().first().toBool(), false);
    }

    void oneShotSendSurvivesAnImmediateClose() {
        // A restart request is not acknowledged; closing right after it must not lose it.
        PtyDevice device;
        Session s;
        QVERIFY(s.OpenTyped(device.pty.SlavePath()).Ok());
        Exchange& ex = s.session->Link();
        const int before = device.sim.ReceivedFrames();
        SendSpec once;
        once.WaitForAck = false;
        // With WaitForAck off, Send reports Done without waiting for any answer from the device.
        QCOMPARE(ex.Send(ex.BuildMessage(52, QString()), once), ExchangeResult::Done);
        s.session->Connection().CloseConnection();
        // The frame still reaches the simulator even though the connection was closed right after
        // Send.
        QTRY_COMPARE(device.sim.ReceivedFrames(), before + 1);
    }

    void linesArriveWhileABoxIsOpen() {
        // The device reports an error, then acknowledges while the operator still reads the
        // box, past the time-out: the acknowledgement counts, the request is not sent again.
        PtyDevice device;
        Session s;
        QVERIFY(s.OpenTyped(device.pty.SlavePath()).Ok());
        Exchange& ex = s.session->Link();
        DeviceSimulator& sim = device.sim;
        // The device sends an error line first and acknowledges 30 ms later. That is while the
        // error box is shown and after the 200 ms exchange wait set below has started running.
        sim.SetHandler(380, [&sim](DeviceSimulator&, const DeviceSimulator::Request& r) {
            sim.SendDeviceError(QStringLiteral("Busy"));
            QTimer::singleShot(30, &sim, [&sim, seq = r.SeqNo] { sim.SendAck(seq); });
        });
        // qWait keeps the event loop running while the box is shown, so the port is read and the
        // late acknowledgement is seen.
        s.dialogs.WhileShown = [](const ScriptedDialogs::Shown&) { QTest::qWait(400); };
        SetWait(*s.session, &SessionOptions::ExchangeWaitMs, 200);
        const int before = sim.ReceivedFrames();
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 0));
        // The device received the request once, so it was not sent again when the wait ran out
        // during the box.
        QCOMPARE(sim.ReceivedFrames(), before + 1);
        QCOMPARE(s.dialogs.Boxes.size(), 1);
    }

    void automaticSearchTriesPortsInTextOrder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString silentPath = dir.filePath(QStringLiteral("port10"));
        const QString answeringPath = dir.filePath(QStringLiteral("port2"));
        // port10 is given no answer; the tests expect its handshake to fail.
        PtyDevice silent(silentPath);
        silent.sim.Faults().Silent = true;
        QSignalSpy silentHeard(&silent.sim, &DeviceSimulator::LineReceived);
        PtyDevice answering(answeringPath);
        Session s;
        QSignalSpy searching(s.session.get(), &DeviceSession::SearchingChanged);
        // The lister returns port2 first, yet the search tries port10 first: paths are tried in
        // text order, and "port10" sorts before "port2" because '1' is less than '2'.
        s.session->Serial().PortLister = [&] { return QStringList{answeringPath, silentPath}; };
        s.Search();
        QVERIFY(s.session->IsSearching());
        QVERIFY(s.session->Active()); // the busy indicator runs while the search does

        QTRY_VERIFY(s.session->IsConnected());
        QCOMPARE(s.session->Connection().PortName, answeringPath);
        // The silent port was closed again after its handshake failed.
        QCOMPARE(s.view.Events, (QStringList{QStringLiteral("closed"),
                                             QStringLiteral("connected ") + answeringPath}));
        QVERIFY(!s.session->IsSearching());
        // SearchingChanged fires twice: once when the search starts and once, with false, when it
        // connects.
        QCOMPARE(searching.size(), 2);
        QCOMPARE(searching.last().first().toBool(), false);
        // After connecting, the connection's timer is not left running.
        QVERIFY(!s.session->Connection().ConnectionT.isActive());
        QTRY_VERIFY(!s.session->Active());
        QCOMPARE(s.session->Link().TimeoutMs(), Exchange::DefaultTimeoutMs);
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
        // The silent port heard request 91 three times and nothing else, so the search gave up
        // after the first request's tries.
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
        s.Search();
        QTRY_VERIFY(s.session->IsConnected());
        QCOMPARE(s.session->Connection().PortName, devicePath);
        QVERIFY(s.dialogs.Boxes.isEmpty());
        // The port that cannot be opened is logged once and skipped without a box; the search then
        // connects to the device.
        QCOMPARE(s.Count(QStringLiteral("/dev/korvel-absent: You can not open this port")), 1);
        // What finally connected is what the session reports.
        QCOMPARE(s.view.Events, QStringList{QStringLiteral("connected ") + devicePath});
        QCOMPARE(s.view.PortShown, devicePath);
        QVERIFY(!s.session->IsSearching());
        QVERIFY(!s.session->Connection().ConnectionT.isActive());
    }

    void automaticSearchSkipsABusyPort() {
        // Another program holds the port that sorts first; the device is on the next one.
        PtyDevice one;
        PtyDevice two;
        // Comparing the two slave paths as strings decides which one the search tries first, so
        // the held port is always the one that sorts first.
        const bool oneFirst = one.pty.SlavePath() < two.pty.SlavePath();
        PtyDevice& busy = oneFirst ? one : two;
        PtyDevice& device = oneFirst ? two : one;
        const QString busyPath = busy.pty.SlavePath();
        const QString devicePath = device.pty.SlavePath();
        Session holder;
        // A separate session holds the port, as another program would.
        QVERIFY(holder.OpenTyped(busyPath).Ok());
        const int heldFrames = busy.sim.ReceivedFrames();
        Session s;
        s.session->Serial().PortLister = [&] { return QStringList{devicePath, busyPath}; };
        s.Search();
        QTRY_VERIFY(s.session->IsConnected());
        QCOMPARE(s.session->Connection().PortName, devicePath);
        QVERIFY(s.dialogs.Boxes.isEmpty());
        QCOMPARE(s.Count(busyPath + QStringLiteral(": You can not open this port")), 1);
        // The refusal of the held port is logged before the device's port is opened.
        QVERIFY(s.Index(busyPath + QStringLiteral(": ")) < s.Index(devicePath + " is opened"));
        // The held device received no frame from the search, so the refusal came before anything
        // was sent.
        QCOMPARE(busy.sim.ReceivedFrames(), heldFrames);
        QVERIFY(holder.session->IsConnected());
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
        QSignalSpy opened(s.session.get(), &DeviceSession::Connected);
        QSignalSpy closed(s.session.get(), &DeviceSession::Closed);
        // once makes only the first version reply act; later handshakes, such as the search's
        // retry on another port, run undisturbed.
        bool once = true;
        QObject::connect(&s.session->Identity(), &DeviceIdentity::VersionReplyHandled, [&] {
            if (!once)
                return;
            once = false;
            if (byClose)
                s.session->Close();
            else
                device.pty.Close();
        });
        if (search) {
            // The second device lives until this branch returns, so its port stays open for the
            // search to find.
            PtyDevice second;
            const QString first = device.pty.SlavePath();
            const QString other = second.pty.SlavePath();
            s.session->Serial().PortLister = [&] { return QStringList{first}; };
            s.Search(200);
            QTRY_VERIFY(!once);
            QTRY_VERIFY(!s.session->Serial().IsOpen());
            QVERIFY(!s.session->IsConnected());
            QCOMPARE(opened.count(), 0);
            // The session emits Closed exactly once and never Connected for the handshake that was
            // cut.
            QTRY_COMPARE(closed.count(), 1);
            // The search goes on and finds the device on another port.
            QVERIFY(s.session->IsSearching());
            // Switching the lister lets the still-running search try the other port on its next
            // round.
            s.session->Serial().PortLister = [&] { return QStringList{other}; };
            QTRY_VERIFY(s.session->IsConnected());
            QCOMPARE(s.session->Connection().PortName, other);
            QCOMPARE(opened.count(), 1);
            return;
        }
        const QString path = device.pty.SlavePath();
        const Outcome o = s.OpenTyped(path);
        QVERIFY(!o.Ok());
        QCOMPARE(o.Step, QStringLiteral("connect ") + path);
        // A handshake cut under it ends as DeviceLost, with the connect step named, in both the
        // Close and the hang-up rows.
        QCOMPARE(o.Why, Outcome::Cause::DeviceLost);
        QTRY_VERIFY(!s.session->Serial().IsOpen());
        QVERIFY(!s.session->IsConnected());
        QVERIFY(!s.session->IsSearching());
        QCOMPARE(opened.count(), 0);
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(s.view.PortShown, QString());
        QCOMPARE(s.session->Connection().PortName, QString());
        QTRY_VERIFY(!s.session->Busy());
    }

    void openDuringTheCloseYield() {
        // Close pressed while a request waits (the close yields), Open pressed during it.
        PtyDevice device;
        Session s;
        const QString path = device.pty.SlavePath();
        QVERIFY(s.OpenTyped(path).Ok());
        // The handler swallows request 380, so the request waits until the close ends it.
        device.sim.SetHandler(380, [](DeviceSimulator&, const DeviceSimulator::Request&) {});
        const int framesBefore = device.sim.ReceivedFrames();
        std::optional<Outcome> duringClose;
        // The inner 15 ms timer is armed before Close is called, so it fires while Close yields.
        // The Open it makes then happens during the close.
        QTimer::singleShot(30, [&] {
            QTimer::singleShot(15, [&] { duringClose = s.OpenTyped(path); });
            s.session->Close();
        });
        Exchange& ex = s.session->Link();
        QVERIFY(!ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        // Lets the event loop run, so the close and the inner timer are done before their results
        // are checked.
        QTest::qWait(50);
        // Nothing opened inside the close; the close's state holds.
        QVERIFY(duringClose.has_value());
        // The Open made during the close is refused as Busy, and no frame beyond request 380
        // reached the device.
        QCOMPARE(duringClose->Why, Outcome::Cause::Busy);
        QCOMPARE(device.sim.ReceivedFrames(), framesBefore + 1);
        QVERIFY(!ex.Connected());
        QVERIFY(!s.session->Serial().IsOpen());
        QCOMPARE(s.session->Connection().PortName, QString());
        QCOMPARE(s.view.Events.last(), QStringLiteral("closed"));
        // After the close the connection accepts a new Open, and that Open connects as usual.
        QVERIFY(s.session->Connection().MayOpen());
        // Open after the close connects as always.
        QVERIFY(s.OpenTyped(path).Ok());
        QVERIFY(ex.Connected());
        QCOMPARE(s.session->Connection().PortName, path);
        QCOMPARE(s.view.PortShown, path);
        // The view has now seen two connected events for this path: the first open and this one.
        QCOMPARE(s.view.Count(QStringLiteral("connected ") + path), 2);
    }

    void lateAcknowledgementLandsInTheNextAttempt() {
        // The device handles the first attempt late: its acknowledgement and reply arrive
        // while the tool waits for the retry (same sequence number), whose own answer follows.
        PtyDevice device;
        device.sim.State().Settings[379] = QStringList{QStringLiteral("45")};
        Session s;
        QVERIFY(s.OpenTyped(device.pty.SlavePath()).Ok());
        Exchange& ex = s.session->Link();
        SetWait(*s.session, &SessionOptions::ExchangeWaitMs, 150);
        // The first attempt is answered after 200 ms, longer than the 150 ms wait, so the tool
        // sends the request again with the same sequence number.
        device.sim.Faults().LateAcks = 1;
        device.sim.Faults().LateAckMs = 200;
        QSignalSpy heard(&device.sim, &DeviceSimulator::LineReceived);
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        // The device heard the request twice, the original and one retry, and the late answer
        // counts without a not-responding error.
        QCOMPARE(heard.count(), 2);
        QCOMPARE(s.Count(QStringLiteral("ERROR!!! Device not responding!")), 0);
        // The late answers that follow do not break the next request.
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        // Gives the answers still on their way time to arrive before the third request, which must
        // still succeed.
        QTest::qWait(300);
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
    }

    void closeEndsAWaitingRequest() {
        PtyDevice device;
        Session s;
        QVERIFY(s.OpenTyped(device.pty.SlavePath()).Ok());
        device.sim.Faults().Silent = true;
        Exchange& ex = s.session->Link();
        QCOMPARE(ex.TimeoutMs(), Exchange::DefaultTimeoutMs);
        // The wait is over as soon as the close returns, not at the request's time-out.
        bool waitingBefore = false;
        bool waitingAfter = true;
        QTimer::singleShot(30, [&] {
            waitingBefore = ex.Waiting();
            s.session->Close();
            waitingAfter = ex.Waiting();
        });
        // The request waits on a silent device; the close 30 ms later ends it with LinkLost long
        // before the default time-out.
        QVERIFY(!ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        QVERIFY(waitingBefore);
        QVERIFY(!waitingAfter);
        QCOMPARE(ex.LastResult(), ExchangeResult::LinkLost);
        QCOMPARE(s.Count(QStringLiteral("\u00BB\u00BB\u00BB")), 4); // 91, 95, 97, 380 once
        QCOMPARE(s.Count(QStringLiteral("ERROR!!! Device not responding!")), 0);
    }

    void serialNumberFailureSkipsTheSimRequest() {
        PtyDevice device;
        device.sim.SetHandler(95, [](DeviceSimulator& sim, const DeviceSimulator::Request& r) {
            // The simulator acknowledges 95 but never answers it.
            sim.SendAck(r.SeqNo); // acknowledged, never answered
        });
        QSignalSpy heard(&device.sim, &DeviceSimulator::LineReceived);
        Session s;
        // A 60 ms open time-out keeps the three tries of 95 short.
        SetWait(*s.session, &SessionOptions::OpenTimeoutMs, 60);
        QVERIFY(s.OpenTyped(device.pty.SlavePath()).Ok());
        QVERIFY(s.session->IsConnected());
        QStringList commands;
        for (const QList<QVariant>& line : heard)
            commands.append(SplitFields(line.first().toString().mid(2)).value(0));
        // Request 95 is tried three times and 97 is never sent; the open still succeeds, with the
        // SIM id left empty.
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
        QVERIFY(s.OpenTyped(path).Ok());
        SerialLink& serial = s.session->Serial();
        const quint64 seen = serial.ReceivedBytes();
        // 17 bytes: "$$" 2, "90," 3, "17," 3 and "HALF A LI" 9, with no CR LF.
        device.pty.Write("$$90,17,HALF A LI");
        QTRY_COMPARE(serial.ReceivedBytes(), seen + 17);
        QTest::qWait(20); // the bytes reach the packet collector
        s.session->Close();
        const int before = device.sim.ReceivedFrames();
        QVERIFY(s.OpenTyped(path).Ok());
        // The reopened port's three handshake requests are answered at once, and no DBG: line
        // appears, so the collector started empty at the open.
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
        // Each leftover error value is run twice, once while a request waits and once with the
        // link idle, giving sixteen runs per row.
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
                    s.Search(200);
                    QTRY_VERIFY(s.session->IsConnected());
                } else {
                    QVERIFY(s.OpenTyped(path).Ok());
                }
                Exchange& ex = s.session->Link();
                if (waiting) {
                    device.sim.SetHandler(
                        380, [&device, error](DeviceSimulator&, const DeviceSimulator::Request&) {
                            device.pty.Close();
                            // errno is set after Close, so the value it holds is the chosen one
                            // and not whatever Close left there.
                            errno = error;
                        });
                    QVERIFY(!ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
                } else {
                    device.pty.Close();
                    errno = error;
                }
                // The run number in the message identifies the errno value and mode that failed.
                QTRY_VERIFY2(!ex.Connected(), qPrintable(QStringLiteral("run %1").arg(run)));
                QVERIFY(!s.session->IsConnected());
                QVERIFY(!s.session->Serial().IsOpen());
                // Each run logs the loss and the close exactly once and hides the port name,
                // whatever value errno held.
                QCOMPARE(s.Count(path + QStringLiteral(": Device lost: ")), 1);
                QCOMPARE(s.Count(path + QStringLiteral(" is closed.")), 1);
                QCOMPARE(s.view.Events.filter(QStringLiteral("lost ")).size(), 1);
                QCOMPARE(s.view.Count(QStringLiteral("closed")), 1);
                QCOMPARE(s.view.PortShown, QString());
                if (searching) {
                    // A search without deadline looks for the device again.
                    QVERIFY(s.session->IsSearching());
                    // The search is either waiting on its timer or already inside a try.
                    QVERIFY(s.session->Connection().ConnectionT.isActive() || s.session->Busy());
                } else {
                    QVERIFY(!s.session->IsSearching());
                    QVERIFY(!s.session->Connection().ConnectionT.isActive());
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSerialPty)
#include "tst_serialpty.moc"
