// HIDComm and the USB polling against the scripted hidapi fake, with a simulated device
// behind it for the handshake.

#include "FakeHid.h"
#include "FakeHidSimulator.h"
#include "common/RecordingView.h"
#include "common/ScriptedDialogs.h"
#include "common/SessionWaits.h"
#include "firmware/DeviceIdentity.h"
#include "korvel-sim/DeviceSimulator.h"
#include "protocol/Exchange.h"
#include "protocol/OperationPlan.h"
#include "protocol/TrafficLog.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "transport/HIDComm.h"
#include "transport/PortOption.h"
#include "transport/UsbLink.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

// Registered so QFETCH in linkOpenResults can carry OpenResult as a test column.
Q_DECLARE_METATYPE(Link::OpenResult)

namespace {

// Reads the buffer as a zero-terminated Latin-1 string, so the text stops at the first zero byte.
QString BufferText(const HIDComm& hid) {
    return QString::fromLatin1(reinterpret_cast<const char*>(hid.GetBuffer()));
}

// A session on the fake USB device with a simulated Korvel behind it.
struct UsbRig {
    DeviceSimulator sim;
    RecordingView view;
    ScriptedDialogs dialogs;
    QStringList log;
    // Declared after sim, so the session is destroyed before the simulator it talks to.
    std::unique_ptr<DeviceSession> session;

    // Plugs the fake device and joins it to the simulator before the session exists, then hooks
    // the view, dialogs and a log collector before any connect; the 300 ms open and reopen
    // time-outs keep failing attempts short.
    UsbRig() {
        FakeHid::Plug();
        ConnectFakeHidToSimulator(sim);
        session = std::make_unique<DeviceSession>();
        view.Watch(*session);
        dialogs.Attach(*session);
        session->Log().AttachView([this](const QString& line) { log.append(line); });
        SessionOptions options;
        options.OpenTimeoutMs = 300;
        options.ReopenTimeoutMs = 300;
        session->SetOptions(options);
    }
    Outcome Open() {
        PortOption usb;
        usb.What = PortOption::Usb;
        return session->Connect(usb);
    }
    // Counts log lines that contain text, not lines equal to it.
    int Count(const QString& text) const { return int(log.filter(text).size()); }
};

} // namespace

class TestHidComm : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function; after Reset the fake is unplugged, as openAndClose expects
    // NoDevice at once.
    void init() { FakeHid::Reset(); }

    // An init result of -1 makes the constructor throw; with init fixed, buffer sizes 0 and -1 are
    // rejected with their own message.
    void constructorErrors() {
        FakeHid::SetInitResult(-1);
        try {
            HIDComm hid(0x0483, 0x5750, 256);
            QFAIL("no error raised");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("HID initialization failed"));
        }
        FakeHid::SetInitResult(0);
        for (int size : {0, -1}) {
            try {
                HIDComm hid(0x0483, 0x5750, size);
                QFAIL("no error raised");
            } catch (const std::runtime_error& e) {
                QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Bad buffer value"));
            }
        }
    }

    void openAndClose() {
        HIDComm hid(0x0483, 0x5750, 256);
        QCOMPARE(hid.Open(), HIDComm::OpenResult::NoDevice);
        QVERIFY(!hid.IsOpen());
        FakeHid::Plug();
        QCOMPARE(hid.Open(), HIDComm::OpenResult::Opened);
        QVERIFY(hid.IsOpen());
        // Open on an open handle reports AlreadyOpen rather than opening again.
        QCOMPARE(hid.Open(), HIDComm::OpenResult::AlreadyOpen);
        hid.Close();
        QVERIFY(!hid.IsOpen());
        QVERIFY(!FakeHid::IsOpen());
    }

    // The USB link opens itself and names why it could not; an opened link is polled.
    void linkOpenResults_data() {
        QTest::addColumn<bool>("plugged");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<bool>("held"); // by another program
        QTest::addColumn<Link::OpenResult>("result");
        QTest::newRow("unplugged") << false << false << false << Link::OpenResult::NotFound;
        QTest::newRow("no rights") << true << true << false << Link::OpenResult::NoPermission;
        QTest::newRow("held by another program") << true << false << true << Link::OpenResult::Busy;
        QTest::newRow("plugged") << true << false << false << Link::OpenResult::Opened;
    }

    void linkOpenResults() {
        QFETCH(bool, plugged);
        QFETCH(bool, denied);
        QFETCH(bool, held);
        QFETCH(Link::OpenResult, result);
        if (plugged)
            FakeHid::Plug();
        FakeHid::SetAccessDenied(denied);
        FakeHid::SetHeldElsewhere(held);
        HIDComm hid(0x0483, 0x5750, 256);
        TrafficLog log;
        UsbLink usb(hid, log);
        QCOMPARE(usb.Open(QStringLiteral("USB")), result);
        const bool opened = result == Link::OpenResult::Opened;
        QCOMPARE(usb.IsOpen(), opened);
        // The read timer runs exactly when the link opened, and Close stops it.
        QCOMPARE(usb.USBCommReadT.isActive(), opened);
        if (!opened)
            return;
        QCOMPARE(usb.Open(QStringLiteral("USB")), Link::OpenResult::AlreadyOpen);
        usb.Close();
        QVERIFY(!usb.IsOpen());
        QVERIFY(!usb.USBCommReadT.isActive());
        QVERIFY(!FakeHid::IsOpen());
    }

    // A report with 64 data bytes has no room to show the line ended, so the next short report
    // completes it: 64 is returned first, then ReadLineComplete with 66 characters in the buffer.
    void lineOf64BytesJoinsNextReport() {
        FakeHid::Plug();
        HIDComm hid(0x0483, 0x5750, 256);
        QCOMPARE(hid.Open(), HIDComm::OpenResult::Opened);
        const QByteArray first(64, 'A');
        FakeHid::QueueReport(first);
        FakeHid::QueueReport("BC");
        QCOMPARE(hid.ReadChunk(65, 0, 0), 64);
        QCOMPARE(hid.ReadChunk(65, 0, 0), HIDComm::ReadLineComplete);
        QCOMPARE(BufferText(hid), QString::fromLatin1(first + "BC"));
        QCOMPARE(hid.ReadChunk(65, 0, 0), 0); // nothing more queued
    }

    // An empty queued report reaches HIDComm as all zeros and completes an empty line.
    void allZeroReportIsAnEmptyLine() {
        FakeHid::Plug();
        HIDComm hid(0x0483, 0x5750, 256);
        QCOMPARE(hid.Open(), HIDComm::OpenResult::Opened);
        FakeHid::QueueReport(QByteArray());
        QCOMPARE(hid.ReadChunk(65, 0, 0), HIDComm::ReadLineComplete);
        QCOMPARE(BufferText(hid), QString());
    }

    // Five 64-byte reports are more than the 256-byte buffer holds: the first four return 64 with
    // the last byte still zero, the fifth gives ReadLineTooLong and drops the collected part, so
    // "$$ok" completes as a line of its own.
    void lineTooLongIsDroppedAndCollectionRestarts() {
        FakeHid::Plug();
        HIDComm hid(0x0483, 0x5750, 256);
        QCOMPARE(hid.Open(), HIDComm::OpenResult::Opened);
        for (int i = 0; i < 5; ++i)
            FakeHid::QueueReport(QByteArray(64, char('a' + i)));
        FakeHid::QueueReport("$$ok");
        for (int i = 0; i < 4; ++i)
            QCOMPARE(hid.ReadChunk(65, 0, 0), 64);
        QCOMPARE(hid.GetBuffer()[255], 0); // the buffer always ends in a zero
        QCOMPARE(hid.ReadChunk(65, 0, 0), HIDComm::ReadLineTooLong);
        QCOMPARE(hid.ReadChunk(65, 0, 0), HIDComm::ReadLineComplete);
        QCOMPARE(BufferText(hid), QStringLiteral("$$ok"));
    }

    // After a read error mid-line, Close and Open discard the 64 'p' bytes already collected; the
    // next report starts a fresh line.
    void readErrorAndReopening() {
        FakeHid::Plug();
        HIDComm hid(0x0483, 0x5750, 256);
        QCOMPARE(hid.Open(), HIDComm::OpenResult::Opened);
        FakeHid::QueueReport(QByteArray(64, 'p')); // part of a line, then the device is lost
        QCOMPARE(hid.ReadChunk(65, 0, 0), 64);
        FakeHid::FailNextReads(1);
        QCOMPARE(hid.ReadChunk(65, 0, 0), HIDComm::ReadDeviceError);
        hid.Close();
        QCOMPARE(hid.Open(), HIDComm::OpenResult::Opened);
        FakeHid::QueueReport("$$new");
        QCOMPARE(hid.ReadChunk(65, 0, 0), HIDComm::ReadLineComplete);
        QCOMPARE(BufferText(hid), QStringLiteral("$$new"));
    }

    // Each report is 65 bytes: a zero first byte and up to 64 data bytes; 130 bytes split 64 + 64
    // + 2, and an empty line sends no report.
    void writeSplitsIntoReports_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("dataPerReport");
        QTest::newRow("frame of 15 bytes") << 15 << QList<int>{15};
        QTest::newRow("64 bytes") << 64 << QList<int>{64};
        QTest::newRow("130 bytes") << 130 << QList<int>{64, 64, 2};
        QTest::newRow("empty") << 0 << QList<int>{};
    }

    void writeSplitsIntoReports() {
        QFETCH(int, count);
        QFETCH(QList<int>, dataPerReport);
        FakeHid::Plug();
        HIDComm hid(0x0483, 0x5750, 256);
        QCOMPARE(hid.Open(), HIDComm::OpenResult::Opened);
        QByteArray line(count, '\0');
        for (int i = 0; i < count; ++i)
            line[i] = char('0' + i % 70);
        const int written =
            hid.WriteData(reinterpret_cast<const unsigned char*>(line.constData()), count, 0, 65);
        const QList<QByteArray> reports = FakeHid::WrittenReports();
        QCOMPARE(reports.size(), dataPerReport.size());
        // WriteData returns report bytes written, 65 per report, not the data count: 130 bytes
        // give 195.
        QCOMPARE(written, 65 * int(reports.size()));
        QByteArray joined;
        for (int i = 0; i < reports.size(); ++i) {
            const QByteArray& r = reports.at(i);
            QCOMPARE(r.size(), 65);
            QCOMPARE(r.at(0), '\0');
            joined += r.mid(1, dataPerReport.at(i));
            // The unused tail of each report is zero-filled, e.g. 62 zeros after the last 2 bytes.
            QCOMPARE(r.mid(1 + dataPerReport.at(i)), QByteArray(64 - dataPerReport.at(i), '\0'));
        }
        QCOMPARE(joined, line);
    }

    void failedWriteStopsTheLine() {
        FakeHid::Plug();
        HIDComm hid(0x0483, 0x5750, 256);
        QCOMPARE(hid.Open(), HIDComm::OpenResult::Opened);
        // With the device gone the write returns -1 and no report is recorded, so the remaining
        // reports of the line are not attempted.
        FakeHid::Unplug();
        const QByteArray line(130, 'x');
        QCOMPARE(
            hid.WriteData(reinterpret_cast<const unsigned char*>(line.constData()), 130, 0, 65),
            -1);
        QVERIFY(FakeHid::WrittenReports().isEmpty());
    }

    // A full connect through the session: handshake, identity shown, update chunk 2048 on USB;
    // Close then stops polling, releases the device, logs the close once and resets the chunk size
    // to 0.
    void handshakeOverUsb() {
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        QVERIFY(rig.session->IsConnected());
        QCOMPARE(rig.session->Connection().PortName, QStringLiteral("USB"));
        QCOMPARE(rig.view.Events, QStringList{QStringLiteral("connected USB")});
        QVERIFY(!rig.view.SerialOpen); // the serial lamp stays dark on USB
        const DeviceIdentity& id = rig.session->Identity();
        QCOMPARE(id.FwVersion, 212);
        QCOMPARE(id.UpdateChunkSize, 2048); // on the USB link
        QCOMPARE(rig.view.SerialNum, rig.sim.State().SerialNumber);
        QCOMPARE(rig.view.Sim, rig.sim.State().SimId);
        QCOMPARE(rig.session->Link().TimeoutMs(), Exchange::DefaultTimeoutMs);
        // Every frame went out in 65-byte reports.
        for (const QByteArray& r : FakeHid::WrittenReports())
            QCOMPARE(r.size(), 65);

        rig.session->Close();
        QVERIFY(!rig.session->IsConnected());
        QCOMPARE(rig.view.Events.last(), QStringLiteral("closed"));
        QVERIFY(!FakeHid::IsOpen());
        QVERIFY(!rig.session->Usb().USBCommReadT.isActive());
        QCOMPARE(rig.Count(QStringLiteral("USB is closed.")), 1);
        QCOMPARE(rig.session->Identity().UpdateChunkSize, 0);
    }

    // After unplugging, the loss is logged once, opens are retried without further log lines and
    // the session stays connected; on replug the three handshake frames go out again and
    // VersionReplyHandled fires once.
    void unplugReopensAndShakesHandsAgain() {
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        const int framesBefore = rig.sim.ReceivedFrames();

        FakeHid::Unplug();
        QTRY_COMPARE(rig.Count(QStringLiteral("USB device disconnected")), 1);
        QVERIFY(!FakeHid::IsOpen());
        const int attempts = FakeHid::OpenCalls();
        // More than two opens past the count taken at the loss shows the retrying repeats.
        QTRY_VERIFY(FakeHid::OpenCalls() > attempts + 2); // keeps trying, silently
        QCOMPARE(rig.Count(QStringLiteral("USB device disconnected")), 1);
        QCOMPARE(rig.Count(QStringLiteral("No USB device")), 0);
        QVERIFY(rig.session->IsConnected());
        QVERIFY(!rig.view.Events.contains(QStringLiteral("closed")));

        QSignalSpy handled(&rig.session->Identity(), &DeviceIdentity::VersionReplyHandled);
        FakeHid::Plug();
        QTRY_COMPARE(handled.count(), 1);
        QTRY_COMPARE(rig.sim.ReceivedFrames(), framesBefore + 3); // 91, 95, 97 again
        QCOMPARE(rig.Count(QStringLiteral("USB is opened successfully.")), 2);
        QCOMPARE(rig.view.Count(QStringLiteral("connected USB")), 2);
        QVERIFY(FakeHid::IsOpen());
        QVERIFY(rig.session->Usb().USBCommReadT.isActive());
    }

    // One failed read with the device still plugged is treated as a loss: logged once, reopened,
    // and the handshake repeats.
    void readErrorWithDevicePresentReopensAtOnce() {
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        QSignalSpy handled(&rig.session->Identity(), &DeviceIdentity::VersionReplyHandled);
        FakeHid::FailNextReads(1);
        QTRY_COMPARE(handled.count(), 1);
        QCOMPARE(rig.Count(QStringLiteral("USB device disconnected")), 1);
        QVERIFY(FakeHid::IsOpen());
    }

    // Close during reopening ends the retries: 100 ms after replugging, OpenCalls has not moved
    // and the device stays closed.
    void closeWhileReopeningStopsIt() {
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        FakeHid::Unplug();
        QTRY_COMPARE(rig.Count(QStringLiteral("USB device disconnected")), 1);
        rig.session->Close();
        QVERIFY(!rig.session->IsConnected());
        QVERIFY(!rig.session->Usb().USBCommReadT.isActive());
        const int attempts = FakeHid::OpenCalls();
        FakeHid::Plug();
        QTest::qWait(100);
        QCOMPARE(FakeHid::OpenCalls(), attempts);
        QVERIFY(!FakeHid::IsOpen());
    }

    void linesArriveWhileABoxIsOpen() {
        // An acknowledgement arriving while an error box is open, past the time-out, is
        // still taken by the polling: the request is not sent again.
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        Exchange& ex = rig.session->Link();
        DeviceSimulator& sim = rig.sim;
        // The error goes out at once and the ack 30 ms later; the box stays 400 ms, past the 200
        // ms wait, yet exactly one frame is received and one box shown.
        sim.SetHandler(380, [&sim](DeviceSimulator&, const DeviceSimulator::Request& r) {
            sim.SendDeviceError(QStringLiteral("Busy"));
            QTimer::singleShot(30, &sim, [&sim, seq = r.SeqNo] { sim.SendAck(seq); });
        });
        rig.dialogs.WhileShown = [](const ScriptedDialogs::Shown&) { QTest::qWait(400); };
        SetWait(*rig.session, &SessionOptions::ExchangeWaitMs, 200);
        const int before = sim.ReceivedFrames();
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 0));
        QCOMPARE(sim.ReceivedFrames(), before + 1);
        QCOMPARE(rig.dialogs.Boxes.size(), 1);
    }

    void readErrorWhileAnUploadWaits_data() {
        QTest::addColumn<bool>("acknowledgedAfterReopen");
        QTest::newRow("never acknowledged") << false;
        QTest::newRow("device answers again after the reopening") << true;
    }

    void readErrorWhileAnUploadWaits() {
        // The device is lost (read error) while an upload waits for its acknowledgement: the
        // reopening and its handshake must not run inside that wait, and the upload that was
        // never acknowledged must not report success.
        QFETCH(bool, acknowledgedAfterReopen);
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        Exchange& ex = rig.session->Link();
        int uploads = 0;
        // The first upload makes the next read fail; later uploads are acknowledged only in the
        // second row.
        rig.sim.SetHandler(381, [&](DeviceSimulator& sim, const DeviceSimulator::Request& r) {
            if (++uploads == 1)
                FakeHid::FailNextReads(1);
            else if (acknowledgedAfterReopen)
                sim.SendAck(r.SeqNo);
        });
        QSignalSpy handled(&rig.session->Identity(), &DeviceIdentity::VersionReplyHandled);
        const quint16 seqBefore = ex.NextSeqNo();
        QVERIFY(!ex.SendAndWait(ex.BuildMessage(381, QStringLiteral("5")), 0));
        QCOMPARE(ex.LastResult(), ExchangeResult::LinkLost);
        QCOMPARE(handled.count(), 0); // no handshake inside the wait
        QCOMPARE(uploads, 1);         // not sent again on a link it was not sent on
        // The sequence number moved on by exactly one, so the lost request was not sent again
        // under a new number.
        QCOMPARE(ex.NextSeqNo(), quint16(seqBefore + 1));
        QCOMPARE(rig.Count(QStringLiteral("USB device disconnected")), 1);
        QCOMPARE(rig.Count(QStringLiteral("ERROR!!! Device not responding!")), 0);
        // Once the request has ended the device is reopened and greeted again.
        QTRY_COMPARE(handled.count(), 1);
        QTRY_VERIFY(!rig.session->Busy());
        QVERIFY(ex.Connected());
        QCOMPARE(ex.TimeoutMs(), Exchange::DefaultTimeoutMs);
        // Two "connected USB" events: the first open and the reopening.
        QCOMPARE(rig.view.Events,
                 (QStringList{QStringLiteral("connected USB"), QStringLiteral("connected USB")}));
        QCOMPARE(rig.view.PortShown, QStringLiteral("USB"));
        // The operator's retry now goes through on the reopened link.
        SetWait(*rig.session, &SessionOptions::ExchangeWaitMs, 200);
        // The retry succeeds only when the simulator answers it, matching the row.
        QCOMPARE(ex.SendAndWait(ex.BuildMessage(381, QStringLiteral("5")), 0),
                 acknowledgedAfterReopen);
    }

    // Each logged line appears at the end of one capture record followed by CR, with no CR or LF
    // inside the logged text and no empty debug lines.
    void linesLoggedWithoutTheirLineEnd() {
        QTemporaryDir dir;
        UsbRig rig;
        TrafficLog& log = rig.session->Log();
        log.CaptureFilePath = dir.filePath(QStringLiteral("KVCapture.txt"));
        log.SetCaptureOn(true);
        QVERIFY(rig.Open().Ok());
        rig.sim.SendDebugLine(QStringLiteral("GSM: registered"));
        QTRY_COMPARE(rig.Count(QStringLiteral("DBG:  GSM: registered")), 1);
        for (const QString& line : rig.log) {
            QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
                     qPrintable(line));
            QVERIFY2(!line.endsWith(QStringLiteral("DBG:  ")), "an empty line was logged");
        }
        QVERIFY(rig.log.last().endsWith(QStringLiteral("DBG:  GSM: registered")));
        QFile capture(log.CaptureFilePath);
        QVERIFY(capture.open(QIODevice::ReadOnly));
        const QList<QByteArray> records = capture.readAll().split('\n');
        // split('\n') leaves an empty piece after the final LF, so five log lines give six pieces.
        QCOMPARE(records.size(), rig.log.size() + 1); // the last CR LF ends the file
        for (qsizetype i = 0; i < rig.log.size(); ++i)
            QVERIFY(records.at(i).endsWith(rig.log.at(i).toLatin1() + '\r'));
    }

    // The timer is stopped so only the explicit Poll reads: one Poll must take all four reports
    // (the 72-byte line needs two), then processEvents delivers three debug lines.
    void everyWaitingReportIsTakenInOneTick() {
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        UsbLink& usb = rig.session->Usb();
        usb.USBCommReadT.stop();
        FakeHid::QueueLine("one\r\n");
        FakeHid::QueueLine(QByteArray(70, 'x') + "\r\n"); // two reports
        FakeHid::QueueLine("three\r\n");
        usb.Poll();
        QCOMPARE(FakeHid::PendingReports(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(rig.Count(QStringLiteral("DBG:  ")), 3);
        QVERIFY(rig.log.last().endsWith(QStringLiteral("DBG:  three")));
    }

    // The poll interval switches to WaitingInterval while a request waits and back to IdleInterval
    // once it ends, with the timer still running.
    void pollsFasterWhileARequestWaits() {
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        UsbLink& usb = rig.session->Usb();
        QCOMPARE(usb.USBCommReadT.interval(), usb.IdleInterval);
        int intervalWhileWaiting = -1;
        rig.sim.SetHandler(380, [&](DeviceSimulator& sim, const DeviceSimulator::Request& r) {
            intervalWhileWaiting = usb.USBCommReadT.interval();
            sim.AckAndReply(r, 379, {QStringLiteral("45")});
        });
        Exchange& ex = rig.session->Link();
        QVERIFY(ex.SendAndWait(ex.BuildMessage(380, QString()), 379));
        QCOMPARE(intervalWhileWaiting, usb.WaitingInterval);
        QCOMPARE(usb.USBCommReadT.interval(), usb.IdleInterval);
        QVERIFY(usb.USBCommReadT.isActive());
    }

    // Five full reports overflow the buffer as in the direct HIDComm test; through the rig's
    // polling this is logged once.
    void incomingLineTooLongIsNoted() {
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        for (int i = 0; i < 5; ++i)
            FakeHid::QueueReport(QByteArray(64, 'x'));
        QTRY_COMPARE(rig.Count(QStringLiteral("Incoming USB message too long")), 1);
    }

    // A manual open with no device fails as Failed at step "connect USB", starts no search and
    // sends no view event or dialog.
    void noDeviceOnManualOpen() {
        UsbRig rig;
        FakeHid::Unplug();
        const Outcome o = rig.Open();
        QCOMPARE(rig.Count(QStringLiteral("No USB device")), 1);
        QVERIFY(!rig.session->IsConnected());
        QVERIFY(!rig.session->IsSearching());
        QCOMPARE(o.Why, Outcome::Cause::Failed);
        QCOMPARE(o.Step, QStringLiteral("connect USB"));
        QCOMPARE(o.Detail, QStringLiteral("No USB device"));
        QVERIFY(rig.view.Events.isEmpty());
        QVERIFY(rig.dialogs.Boxes.isEmpty()); // the front end tells the operator
    }

    void deviceHeldByAnotherProgram_data() {
        QTest::addColumn<bool>("lockedByUs"); // else hidapi refuses it
        QTest::newRow("refused by the system") << false;
        // hidraw lets a second program in: the window or korvel-cli holding it says so.
        QTest::newRow("held by another program of ours") << true;
    }
    void deviceHeldByAnotherProgram() {
        // Present, open to this user, and still refused: said as busy, neither as a missing
        // device nor as one that was lost.
        QFETCH(bool, lockedByUs);
        UsbRig rig;
        FakeHid::SetHeldElsewhere(!lockedByUs);
        // Opens the fake's device node and either takes a non-blocking exclusive flock or releases
        // it; in the "refused" row the refusal comes from SetHeldElsewhere instead. Closing the
        // descriptor drops the lock.
        const int other = ::open(FakeHid::NodePath(), O_WRONLY | O_CLOEXEC);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, lockedByUs ? LOCK_EX | LOCK_NB : LOCK_UN), 0);
        const Outcome o = rig.Open();
        ::close(other);
        QVERIFY(!rig.session->IsConnected());
        QCOMPARE(o.Why, Outcome::Cause::Busy);
        QCOMPARE(o.Detail, Link::OpenResultText(Link::OpenResult::Busy));
        QCOMPARE(rig.Count(QStringLiteral("No USB device")), 0);
        // Busy is logged once with its own text and never as a missing device.
        QCOMPARE(rig.Count(Link::OpenResultText(Link::OpenResult::Busy)), 1);
        QVERIFY(!FakeHid::IsOpen());
        // Let go, the unit opens.
        FakeHid::SetHeldElsewhere(false);
        QVERIFY(rig.Open().Ok());
    }

    void restartShownByTheDeviceComingBack() {
        // A restarted USB unit leaves the bus and is taken up again; its start notice may be
        // lost on the way. Its return is the sign that it restarted.
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        // The handler for request 52 unplugs the fake 30 ms later and plugs it back at 200 ms,
        // well inside the 5000 ms restart wait.
        rig.sim.SetHandler(52, [](DeviceSimulator& sim, const DeviceSimulator::Request&) {
            QTimer::singleShot(30, &sim, [] { FakeHid::Unplug(); });
            QTimer::singleShot(200, &sim, [] { FakeHid::Plug(); });
        });
        SetWait(*rig.session, &SessionOptions::RestartWaitMs, 5000);
        OperationPlan plan = rig.session->PlanRestart();
        // The plan's first question is answered yes so Restart goes ahead.
        plan.Questions.front().Answer = true;
        const Outcome o = rig.session->Restart(plan);
        QVERIFY2(o.Ok(), qPrintable(o.Text()));
        QVERIFY(rig.session->IsConnected());
    }

    void readingsWhileTheDeviceIsOutAreNotSilence() {
        // A reading that finds the USB unit gone is the device lost, never a reading without
        // an answer ("no answer after 1 attempts").
        UsbRig rig;
        QVERIFY(rig.Open().Ok());
        // The spies are made before unplugging so the loss and any missed reading are counted.
        QSignalSpy missed(rig.session.get(), &DeviceSession::MonitorReadingMissed);
        QSignalSpy lost(rig.session.get(), &DeviceSession::UsbLost);
        FakeHid::Unplug();
        QTRY_COMPARE(lost.size(), 1);
        rig.session->SetMonitorIntervalSeconds(1);
        rig.session->StartMonitor(); // the first reading goes at once, to the unit that is gone
        // 300 ms gives the first reading time to run; it must not count as a missed reading.
        QTest::qWait(300);
        QCOMPARE(missed.size(), 0);
        // Pausing stops further readings before the rig is destroyed.
        rig.session->PauseMonitor();
    }

    // Refused for rights, the open logs "No USB device" once plus a udev rule hint, which also
    // appears in the Outcome detail.
    void deviceRefusedForLackOfRights() {
        UsbRig rig;
        FakeHid::SetAccessDenied(true);
        const Outcome o = rig.Open();
        QVERIFY(!rig.session->IsConnected());
        QCOMPARE(rig.Count(QStringLiteral("No USB device")), 1);
        QCOMPARE(rig.Count(QStringLiteral("udev rule")), 1);
        QVERIFY2(o.Detail.contains(QStringLiteral("udev rule")), qPrintable(o.Text()));
    }
};

// Runs the tests under a QCoreApplication, whose event loop the timers, QTRY waits and signal
// spies rely on.
QTEST_GUILESS_MAIN(TestHidComm)
#include "tst_hidcomm.moc"
