// Sending a script for real: QSerialPort on a pseudo-terminal, the simulated device on the
// other side, every line framed, acknowledged and stored by the device.

#include "FakeHid.h"
#include "common/ScriptedDialogs.h"
#include "common/SessionWaits.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/OperationGate.h"
#include "protocol/TrafficLog.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "transport/PortOption.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A simulated device on its own pseudo-terminal, and the tool connected to it.
struct Bench {
    // Members are destroyed in reverse order, so the session goes before the pseudo-terminal and
    // simulator it talks to.
    DeviceSimulator sim;
    PtyPort pty;
    ScriptedDialogs dialogs;
    std::unique_ptr<DeviceSession> session = std::make_unique<DeviceSession>();
    // Bound after session by declaration order; both refer into the session and are valid only
    // while it lives.
    ScriptDocument& script = session->Script();
    ScriptTransfer* transfer = &session->Scripts();
    // The result of Connect, checked by Connected().
    Outcome opened;
    QStringList received; // lines the device saw after the handshake
    QStringList busy;     // the session's busy owner: "busy" / "idle", and whether it held
    QStringList log;      // the traffic log

    // Opens the pseudo-terminal first and stops the whole run with qFatal if that fails.
    Bench() {
        QString error;
        if (!pty.Open(&error))
            qFatal("pseudo-terminal: %s", qPrintable(error));
        pty.Attach(&sim);
        dialogs.Attach(*session);
        session->Log().AttachView([this](const QString& line) { log.append(line); });
        // Shortens the open timeout to 500 ms for the connect below.
        SetWait(*session, &SessionOptions::OpenTimeoutMs, 500);
        PortOption port;
        port.What = PortOption::Serial;
        // The tool opens the slave path as a serial port, while pty carries the simulator's side.
        port.Path = pty.SlavePath();
        opened = session->Connect(port);
        // Connected after Connect, so busy holds only the transitions of the tests' own transfers.
        QObject::connect(session.get(), &DeviceSession::BusyChanged, [this](bool on, bool held) {
            busy.append(QString::fromLatin1(on ? "busy" : "idle") +
                        QString::fromLatin1(held ? " held" : ""));
        });
        // Also connected after the handshake, which keeps those lines out of received.
        QObject::connect(&sim, &DeviceSimulator::LineReceived,
                         [this](const QString& line) { received.append(line); });
    }
    // Both the connect outcome and the session's live state must be true.
    bool Connected() const { return opened.Ok() && session->IsConnected(); }

    // What this device does with a line that is not a message: acknowledges it with the number
    // of the last message it was given.
    void AckPlainLines() {
        // Shared so the lambda, copied into the connection, keeps the number after AckPlainLines
        // returns.
        auto last = std::make_shared<quint16>(0);
        QObject::connect(&sim, &DeviceSimulator::LineReceived, [this, last](const QString& line) {
            quint16 seq = 0;
            // A line that parses as a message updates the number; any other line is answered with
            // a $$30 frame carrying it, so the blank line after $$381,700,25 is acknowledged with
            // 700.
            if (ScriptTransfer::ScriptLineSeqNo(line, &seq))
                *last = seq;
            else
                pty.Write(AddCrcTrailer(QStringLiteral("$$30,%1,").arg(*last)).toLatin1() + "\r\n");
        });
    }
};

// Frames each script line as the transfer does, giving in order what the device should receive.
QStringList Sent(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines)
        out.append(ScriptTransfer::FrameScriptLine(line));
    return out;
}

} // namespace

class TestScriptPty : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test.
    void init() { FakeHid::Reset(); } // no USB device

    void everyLineWithItsOwnChecksum() {
        Bench b;
        QVERIFY(b.Connected());
        // Numbers far from the tool's own counter: the device's acknowledgements carry them.
        const QStringList lines{"$$381,700,25", "", "$$375,701,3,", "// note", "$$384,702,12"};
        b.script.SetLines(lines);
        // Needed because blank and comment lines are sent too, and each waits for an
        // acknowledgement.
        b.AckPlainLines();
        QSignalSpy progress(b.transfer, &ScriptTransfer::UploadProgress);

        const Outcome o = b.transfer->SendScript();
        QVERIFY2(o.Ok(), qPrintable(o.Text()));

        // Every line is sent framed, blank and comment lines included; a blank line becomes only a
        // comma and its trailer.
        QCOMPARE(b.received, Sent(lines));
        QCOMPARE(b.received.at(1), QStringLiteral(",*1054"));
        // A line that already ends in a comma gets a second one before the trailer.
        QVERIFY(b.received.at(2).startsWith(QStringLiteral("$$375,701,3,,*")));
        for (const QString& line : b.received)
            QVERIFY2(CheckCrcTrailer(line), qPrintable(line));
        // The simulator stores each message line's value under the setting key checked here.
        QCOMPARE(b.sim.State().Settings.value(379), QStringList{"25"});
        QCOMPARE(b.sim.State().Settings.value(373), QStringList{"3"});
        QCOMPARE(b.sim.State().Settings.value(382), QStringList{"12"});
        QCOMPARE(b.dialogs.Boxes.size(), 1);
        QCOMPARE(b.dialogs.Boxes.at(0).kind, QStringLiteral("information"));
        QCOMPARE(b.dialogs.Boxes.at(0).text, QStringLiteral("Upload complete successfully."));
        // The session is busy and held for the whole transfer, and released once at the end.
        QCOMPARE(b.busy, (QStringList{"busy held", "idle held"}));
        // Progress comes before the first line and after each of the five, as (sent, total) from
        // (0, 5) to (5, 5).
        QCOMPARE(progress.size(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(progress.at(i), (QList<QVariant>{i, 5}));
        // The link's prebuilt sequence number ends as the script's last, 702, not the tool's own
        // counter.
        QCOMPARE(b.session->Link().PrebuiltSeqNo(), quint16(702));
    }

    void unacknowledgedLineStops() {
        Bench b;
        QVERIFY(b.Connected());
        // The 150 ms wait keeps the three attempts short.
        SetWait(*b.session, &SessionOptions::ExchangeWaitMs, 150);
        // An empty handler makes the simulator ignore command 375, so the second line is never
        // acknowledged.
        b.sim.SetHandler(375, [](DeviceSimulator&, const DeviceSimulator::Request&) {});
        const auto before = b.sim.State().Settings.value(382);
        b.script.SetLines({"$$381,20,25", "$$375,21,3", "$$384,22,12"});
        QSignalSpy progress(b.transfer, &ScriptTransfer::UploadProgress);

        const Outcome o = b.transfer->SendScript();
        // The failure gives the cause, the step by line number, the request number, and Told,
        // which matches the one error box below.
        QCOMPARE(o.Why, Outcome::Cause::NoAnswer);
        QCOMPARE(o.Step, StepName::ScriptLine(2));
        QCOMPARE(o.Request, qint16(375));
        QVERIFY(o.Told);

        // Three attempts at the second line, nothing of the third.
        const QString second = ScriptTransfer::FrameScriptLine("$$375,21,3");
        QCOMPARE(b.received, (QStringList{ScriptTransfer::FrameScriptLine("$$381,20,25"), second,
                                          second, second}));
        QCOMPARE(b.sim.State().Settings.value(382), before);
        // The traffic log tells why, once, after the last attempt.
        QCOMPARE(b.log.filter(QStringLiteral("ERROR!!! Device not responding!")).size(), 1);
        QCOMPARE(b.log.filter(QStringLiteral("Missing response for MsgID: ")).size(), 1);
        QCOMPARE(b.dialogs.Boxes.size(), 1);
        QCOMPARE(b.dialogs.Boxes.at(0).kind, QStringLiteral("error"));
        // The box names the line by number and shows it.
        QCOMPARE(b.dialogs.Boxes.at(0).text, QStringLiteral("Error in sending script.\n") +
                                                 o.Text() + QStringLiteral("\nLine 2: $$375,21,3"));
        // Progress ends at one line sent of three.
        QCOMPARE(progress.last(), (QList<QVariant>{1, 3}));
        QCOMPARE(b.busy, (QStringList{"busy held", "idle held"}));
        QVERIFY(!b.transfer->Sending());
    }

    void emptyScript() {
        Bench b;
        QVERIFY(b.Connected());
        // The frame count before the call shows that nothing at all is sent for an empty script.
        const int frames = b.sim.ReceivedFrames();
        QSignalSpy progress(b.transfer, &ScriptTransfer::UploadProgress);
        QVERIFY(b.transfer->SendScript().Ok());
        // Waits 50 ms so any stray frame would reach the simulator before the checks.
        QTest::qWait(50);
        QVERIFY(b.received.isEmpty());
        QCOMPARE(b.sim.ReceivedFrames(), frames);
        QCOMPARE(b.dialogs.Boxes.size(), 1);
        QCOMPARE(b.dialogs.Boxes.at(0).text, QStringLiteral("Upload complete successfully."));
        // Even with no lines, a single (0, 0) report and the success box appear.
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.at(0), (QList<QVariant>{0, 0}));
        QCOMPARE(b.busy, (QStringList{"busy held", "idle held"}));
    }

    void linkLostMidScript() {
        // The device goes away after the first line: the second fails, the third is not tried.
        Bench b;
        QVERIFY(b.Connected());
        SetWait(*b.session, &SessionOptions::ExchangeWaitMs, 150);
        // Closing the pseudo-terminal from the second line's handler drops the link while that
        // line waits.
        b.sim.SetHandler(
            375, [&b](DeviceSimulator&, const DeviceSimulator::Request&) { b.pty.Close(); });
        b.script.SetLines({"$$381,30,25", "$$375,31,3", "$$384,32,12"});
        const Outcome o = b.transfer->SendScript();
        QCOMPARE(o.Why, Outcome::Cause::DeviceLost);
        QCOMPARE(o.Step, StepName::ScriptLine(2));
        QVERIFY(!b.session->IsConnected());
        // The device saw only the first two lines.
        QCOMPARE(b.received.size(), 2);
        QCOMPARE(b.dialogs.Boxes.size(), 1);
        QCOMPARE(b.dialogs.Boxes.at(0).text, QStringLiteral("Error in sending script.\n") +
                                                 o.Text() + QStringLiteral("\nLine 2: $$375,31,3"));
        QCOMPARE(b.busy, (QStringList{"busy held", "idle held"}));
    }

    void cancelledByAClosingOwner() {
        Bench b;
        QVERIFY(b.Connected());
        b.script.SetLines({"$$381,50,25", "$$375,51,3", "$$384,52,12"});
        const auto cancel =
            QObject::connect(b.transfer, &ScriptTransfer::UploadProgress, [&](int sent, int) {
                if (sent == 1)
                    b.transfer->CancelUpload();
            });
        const Outcome o = b.transfer->SendScript();
        QCOMPARE(o.Why, Outcome::Cause::Stopped);
        QCOMPARE(o.Step, StepName::ScriptLine(1));
        // Disconnected first, so the next transfer is not cancelled by it as well.
        QObject::disconnect(cancel);
        QCOMPARE(b.received.size(), 1);
        QVERIFY(b.dialogs.Boxes.isEmpty());
        QCOMPARE(b.busy, (QStringList{"busy held", "idle held"}));
        // Cancelling when nothing runs leaves the next transfer alone.
        b.transfer->CancelUpload();
        b.script.SetLines({"$$381,53,26"});
        QVERIFY(b.transfer->SendScript().Ok());
        QCOMPARE(b.sim.State().Settings.value(379), QStringList{"26"});
    }

    // A file loaded while a line waits for its acknowledgement would put its lines into that
    // exchange; nothing is loaded or started then.
    void nothingLoadedOrStartedWhileALineWaits() {
        Bench b;
        QVERIFY(b.Connected());
        QTemporaryDir dir;
        const QString path = dir.filePath("file.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file's lines differ from the script, so a load during the transfer would show in
        // Lines().
        file.write("$$30,61,\r\n$$381,62,9\r\n");
        file.close();
        b.script.SetLines({"$$381,60,25", "$$375,61,3"});
        b.dialogs.FilePath = path;
        QStringList during;
        // While the first line awaits its acknowledgement, LoadScriptFile is tried and must return
        // false before the ack is sent.
        b.sim.SetHandler(381, [&](DeviceSimulator& sim, const DeviceSimulator::Request& r) {
            during << QString::number(b.transfer->LoadScriptFile(path));
            sim.SendAck(r.SeqNo);
        });
        b.sim.SetHandler(375, [&](DeviceSimulator& sim, const DeviceSimulator::Request& r) {
            OperationGate gate; // its own gate: only the waiting line can refuse it
            // Shares the session's link and dispatcher, so the line waiting there must make this
            // transfer fail as Busy.
            ScriptTransfer other(b.script, b.session->Link(), b.session->Dispatch(), gate);
            const Outcome nested = other.SendScript();
            during << QString::number(nested.Ok());
            QCOMPARE(nested.Why, Outcome::Cause::Busy);
            sim.SendAck(r.SeqNo);
        });
        QVERIFY(b.transfer->SendScript().Ok());
        // Both attempts made during the transfer returned false.
        QCOMPARE(during, (QStringList{"0", "0"}));
        QCOMPARE(b.script.Lines(), (QStringList{"$$381,60,25", "$$375,61,3"}));
        QCOMPARE(b.received.size(), 2);
        QCOMPARE(b.dialogs.Boxes.size(), 1); // no open dialog, only the end of the transfer
        QCOMPARE(b.dialogs.Boxes.at(0).text, QStringLiteral("Upload complete successfully."));
        // Afterwards the file loads.
        QVERIFY(b.transfer->LoadScriptFile(path));
        QCOMPARE(b.script.Lines(), (QStringList{"$$30,61,", "$$381,62,9"}));
    }

    void secondStartWhileSendingIsRefused() {
        Bench b;
        QVERIFY(b.Connected());
        b.script.SetLines({"$$381,40,25", "$$375,41,3"});
        Outcome nested;
        // Starting again from the report after the first line returns Busy at once, while the
        // running transfer still sends both lines.
        QObject::connect(b.transfer, &ScriptTransfer::UploadProgress, [&](int sent, int) {
            if (sent == 1)
                nested = b.transfer->SendScript();
        });
        QVERIFY(b.transfer->SendScript().Ok());
        QCOMPARE(nested.Why, Outcome::Cause::Busy);
        QCOMPARE(b.received.size(), 2);
        // Only the first transfer's completion box appears.
        QCOMPARE(b.dialogs.Boxes.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestScriptPty)
#include "tst_scriptpty.moc"
