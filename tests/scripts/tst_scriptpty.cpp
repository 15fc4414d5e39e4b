// Sending a script for real: QSerialPort on a pseudo-terminal, the simulated device on the
// other side, every line framed, acknowledged and stored by the device.

#include "FakeHid.h"
#include "common/ScriptedDialogs.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"
#include "transport/ConnectionManager.h"
#include "transport/DeviceSession.h"
#include "transport/RecordingView.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A simulated device on its own pseudo-terminal, and the tool connected to it.
struct Bench {
    // The tool opens the pty's slave path, and Attach puts this simulator on the other end of it,
    // so every frame crosses a real serial line.
    DeviceSimulator sim;
    PtyPort pty;
    RecordingView view;
    ScriptedDialogs dialogs;
    std::unique_ptr<DeviceSession> session = std::make_unique<DeviceSession>();
    ScriptDocument script;
    // Built only after the connection is open, on the session's link and dispatcher, and shares
    // the bench's script document.
    std::unique_ptr<ScriptTransfer> transfer;
    QStringList received; // lines the device saw after the handshake
    // Each SetBusy call in order, as "busy" or "idle"; every test here expects exactly one of
    // each.
    QStringList busy;
    QStringList log; // the traffic log

    // The order matters: view, dialogs and log hook are set before the open, and with Auto off,
    // the Com choice and the typed slave path, OpenBtnClick opens the pty without asking anything.
    Bench() {
        QString error;
        // Without its pty no test on this bench can run, so the whole run stops here.
        if (!pty.Open(&error))
            qFatal("pseudo-terminal: %s", qPrintable(error));
        pty.Attach(&sim);
        session->SetView(&view);
        session->SetDialogs(&dialogs);
        session->Log().AttachView([this](const QString& line) { log.append(line); });
        // Bounds how long opening the port may wait, so a broken pty fails in half a second.
        session->Connection().OpenTimeout = 500;
        view.Auto = false;
        view.Choice = PortChoice::Com;
        view.TypedPort = pty.SlavePath();
        session->Connection().OpenBtnClick();
        transfer = std::make_unique<ScriptTransfer>(script, session->Link(), session->Dispatch());
        transfer->SetDialogs(&dialogs);
        transfer->SetBusy = [this](bool on) { busy.append(on ? "busy" : "idle"); };
        // Connected after OpenBtnClick, so the handshake's lines never reach received and each
        // test sees only its own traffic.
        QObject::connect(&sim, &DeviceSimulator::LineReceived,
                         [this](const QString& line) { received.append(line); });
    }

    // What this device does with a line that is not a message: acknowledges it with the number
    // of the last message it was given.
    void AckPlainLines() {
        // Shared so the number outlives this call and is kept between the lambda's calls.
        auto last = std::make_shared<quint16>(0);
        QObject::connect(&sim, &DeviceSimulator::LineReceived, [this, last](const QString& line) {
            quint16 seq = 0;
            if (ScriptTransfer::ScriptLineSeqNo(line, &seq))
                *last = seq;
            else
                pty.Write(AddCrcTrailer(QStringLiteral("$$30,%1,").arg(*last)).toLatin1() + "\r\n");
        });
    }
};

// Frames each line as the tool does, giving the exact list the device must receive.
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
    // With no USB device the session can only use the pty.
    void init() { FakeHid::Reset(); } // no USB device

    void everyLineWithItsOwnChecksum() {
        Bench b;
        QVERIFY(b.session->Link().Connected);
        // Numbers far from the tool's own counter: the device's acknowledgements carry them.
        const QStringList lines{"$$381,700,25", "", "$$375,701,3,", "// note", "$$384,702,12"};
        b.script.SetLines(lines);
        // The blank line and the note are not messages; only AckPlainLines answers them, so
        // without it the transfer would wait on them.
        b.AckPlainLines();
        QSignalSpy progress(b.transfer.get(), &ScriptTransfer::UploadProgress);

        QVERIFY(b.transfer->ScriptUploadBtnClick());

        // The blank line and the note still go out as framed lines, and a trailing comma is kept
        // before the checksum.
        QCOMPARE(b.received, Sent(lines));
        QCOMPARE(b.received.at(1), QStringLiteral(",*1054"));
        QVERIFY(b.received.at(2).startsWith(QStringLiteral("$$375,701,3,,*")));
        for (const QString& line : b.received)
            QVERIFY2(CheckCrcTrailer(line), qPrintable(line));
        // The three message lines were stored by the device; the plain lines changed no setting.
        QCOMPARE(b.sim.State().Settings.value(379), QStringList{"25"});
        QCOMPARE(b.sim.State().Settings.value(373), QStringList{"3"});
        QCOMPARE(b.sim.State().Settings.value(382), QStringList{"12"});
        QCOMPARE(b.dialogs.Boxes.size(), 1);
        QCOMPARE(b.dialogs.Boxes.at(0).kind, QStringLiteral("information"));
        QCOMPARE(b.dialogs.Boxes.at(0).text, QStringLiteral("Upload complete successfully."));
        QCOMPARE(b.busy, (QStringList{"busy", "idle"}));
        // One signal before the first line, then one per line: (0,5) through (5,5).
        QCOMPARE(progress.size(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(progress.at(i), (QList<QVariant>{i, 5}));
        // The link's counter ends at the script's last number, 702, not at its own.
        QCOMPARE(b.session->Link().PrebuiltSeqNo, quint16(702));
    }

    void unacknowledgedLineStops() {
        Bench b;
        QVERIFY(b.session->Link().Connected);
        // 150 ms keeps the three time-outs of the unanswered line under half a second.
        b.session->Link().TimeoutT.setInterval(150);
        // An empty handler stores nothing and never acknowledges 375.
        b.sim.SetHandler(375, [](DeviceSimulator&, const DeviceSimulator::Request&) {});
        const auto before = b.sim.State().Settings.value(382);
        b.script.SetLines({"$$381,20,25", "$$375,21,3", "$$384,22,12"});
        QSignalSpy progress(b.transfer.get(), &ScriptTransfer::UploadProgress);

        QVERIFY(!b.transfer->ScriptUploadBtnClick());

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
        QCOMPARE(b.dialogs.Boxes.at(0).text, QStringLiteral("Error in sending script."));
        // Progress stops at one line sent of three.
        QCOMPARE(progress.last(), (QList<QVariant>{1, 3}));
        QCOMPARE(b.busy, (QStringList{"busy", "idle"}));
        QVERIFY(!b.transfer->Sending());
    }

    void emptyScript() {
        Bench b;
        QVERIFY(b.session->Link().Connected);
        const int frames = b.sim.ReceivedFrames();
        QSignalSpy progress(b.transfer.get(), &ScriptTransfer::UploadProgress);
        QVERIFY(b.transfer->ScriptUploadBtnClick());
        // Gives a stray frame time to arrive before the counts are checked.
        QTest::qWait(50);
        QVERIFY(b.received.isEmpty());
        QCOMPARE(b.sim.ReceivedFrames(), frames);
        QCOMPARE(b.dialogs.Boxes.size(), 1);
        QCOMPARE(b.dialogs.Boxes.at(0).text, QStringLiteral("Upload complete successfully."));
        QCOMPARE(progress.size(), 1);
        // An empty script still reports progress once, as zero of zero.
        QCOMPARE(progress.at(0), (QList<QVariant>{0, 0}));
        QCOMPARE(b.busy, (QStringList{"busy", "idle"}));
    }

    void linkLostMidScript() {
        // The device goes away after the first line: the second fails, the third is not tried.
        Bench b;
        QVERIFY(b.session->Link().Connected);
        b.session->Link().TimeoutT.setInterval(150);
        // Closing the pty inside the handler leaves 375 unacknowledged and drops the link.
        b.sim.SetHandler(
            375, [&b](DeviceSimulator&, const DeviceSimulator::Request&) { b.pty.Close(); });
        b.script.SetLines({"$$381,30,25", "$$375,31,3", "$$384,32,12"});
        QVERIFY(!b.transfer->ScriptUploadBtnClick());
        QVERIFY(!b.session->Link().Connected);
        // Only the first two lines reached the device.
        QCOMPARE(b.received.size(), 2);
        QCOMPARE(b.dialogs.Boxes.size(), 1);
        QCOMPARE(b.dialogs.Boxes.at(0).text, QStringLiteral("Error in sending script."));
        QCOMPARE(b.busy, (QStringList{"busy", "idle"}));
    }

    void cancelledByAClosingOwner() {
        Bench b;
        QVERIFY(b.session->Link().Connected);
        b.script.SetLines({"$$381,50,25", "$$375,51,3", "$$384,52,12"});
        // Cancels from inside the transfer, as soon as the first line is acknowledged.
        const auto cancel =
            QObject::connect(b.transfer.get(), &ScriptTransfer::UploadProgress, [&](int sent, int) {
                if (sent == 1)
                    b.transfer->CancelUpload();
            });
        QVERIFY(!b.transfer->ScriptUploadBtnClick());
        // Disconnected so the later run is not cancelled too.
        QObject::disconnect(cancel);
        QCOMPARE(b.received.size(), 1);
        // A cancelled transfer shows no box, neither success nor error.
        QVERIFY(b.dialogs.Boxes.isEmpty());
        QCOMPARE(b.busy, (QStringList{"busy", "idle"}));
        // Cancelling when nothing runs leaves the next transfer alone.
        b.transfer->CancelUpload();
        b.script.SetLines({"$$381,53,26"});
        QVERIFY(b.transfer->ScriptUploadBtnClick());
        QCOMPARE(b.sim.State().Settings.value(379), QStringList{"26"});
    }

    // A file loaded while a line waits for its acknowledgement would put its lines into that
    // exchange; nothing is loaded or started then.
    void nothingLoadedOrStartedWhileALineWaits() {
        Bench b;
        QVERIFY(b.session->Link().Connected);
        QTemporaryDir dir;
        const QString path = dir.filePath("file.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("$$30,61,\r\n$$381,62,9\r\n");
        file.close();
        b.script.SetLines({"$$381,60,25", "$$375,61,3"});
        // LoadBtnClick would pick this file if it were allowed to run.
        b.dialogs.FilePath = path;
        QStringList during;
        b.sim.SetHandler(381, [&](DeviceSimulator& sim, const DeviceSimulator::Request& r) {
            during << QString::number(b.transfer->LoadScriptFile(path))
                   << QString::number(b.transfer->LoadBtnClick());
            sim.SendAck(r.SeqNo);
        });
        b.sim.SetHandler(375, [&](DeviceSimulator& sim, const DeviceSimulator::Request& r) {
            ScriptTransfer other(b.script, b.session->Link(), b.session->Dispatch());
            during << QString::number(other.ScriptUploadBtnClick());
            sim.SendAck(r.SeqNo);
        });
        QVERIFY(b.transfer->ScriptUploadBtnClick());
        // The file load, the load button and the second start are all refused.
        QCOMPARE(during, (QStringList{"0", "0", "0"}));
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
        QVERIFY(b.session->Link().Connected);
        b.script.SetLines({"$$381,40,25", "$$375,41,3"});
        // Starts true so a slot that never fired fails the check.
        bool nested = true;
        QObject::connect(b.transfer.get(), &ScriptTransfer::UploadProgress, [&](int sent, int) {
            if (sent == 1)
                nested = b.transfer->ScriptUploadBtnClick();
        });
        QVERIFY(b.transfer->ScriptUploadBtnClick());
        QVERIFY(!nested);
        // The refused start sent nothing extra: the two lines went out once each.
        QCOMPARE(b.received.size(), 2);
        QCOMPARE(b.dialogs.Boxes.size(), 1);
    }
};

// Runs without a GUI; the serial port, timers and waits need only the event loop.
QTEST_GUILESS_MAIN(TestScriptPty)
#include "tst_scriptpty.moc"
