// Every whole operation against a misbehaving device, on the serial link (a real
// pseudo-terminal) and on USB (the fake hidapi): a silent device, dropped or wrongly numbered
// acknowledgements, corrupted checksums, a reply ahead of its acknowledgement, a device that
// goes away part-way and one that answers just inside the time-out. Each run must end within
// its budget with the window's event loop kept turning, tell the operator the truth (retries
// and notes in the traffic log, no success message after a failure), send nothing past the
// failing step, and the same operation must work once the device behaves again.
//
// The rows are split in two sets: the quick one runs by default, the slow one (the slow
// device, and a fault on every frame over USB) under the CTest label "slow".

#include "FirmwareFixtures.h"
#include "UpdateRig.h"

#include "config/DeviceOperations.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "resources/StringTable.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr int kTimeoutMs = 250; // TimeoutT in these tests (the tool's default is 5000)
// Bounds that only tell a hang from a slow run: many times what a run takes on an idle
// machine, so a loaded one never reaches them.
constexpr int kHangMs = 60000;
constexpr int kStallMs = 10000;

enum class Via { Serial, Usb };
enum class Op { Read, Upload, Script, Firmware };
enum class Fault {
    Silent,
    DropAcks,
    WrongAcks,
    CorruptCrcs,
    ReplyBeforeAck,
    Disconnect,
    Slow,
};
// What the operation must come to while the fault lasts.
enum class Expect { Succeeds, Fails };

QString SuccessText(Op op) {
    switch (op) {
    case Op::Read:
        return LoadText(324);
    case Op::Upload:
        return LoadText(325);
    case Op::Script:
        return LoadText(310);
    case Op::Firmware:
        return LoadText(311);
    }
    return {};
}

const QStringList kScript = {"$$381,30,25", "$$375,31,3", "$$384,32,12", "$$268,33,1"};

struct Cell {
    UpdateRig rig;
    std::unique_ptr<PtyPort> secondPty; // the serial device plugged in again
    Via link = Via::Serial;

    bool Open(Via which) {
        link = which;
        const bool open = which == Via::Serial ? rig.OpenSerial() : rig.OpenUsb();
        SessionOptions options = rig.session->Options();
        options.ExchangeWaitMs = kTimeoutMs;
        options.LoaderWaitMs = 3000;
        rig.session->SetOptions(options);
        return open;
    }

    Outcome Run(Op op) {
        switch (op) {
        case Op::Read:
            return rig.session->Operations().RunTab(TabOperation::ReadInOuts);
        case Op::Upload:
            return rig.session->Operations().RunTab(TabOperation::UploadInOuts);
        case Op::Script:
            rig.session->Script().SetLines(kScript);
            return rig.session->Scripts().SendScript();
        case Op::Firmware:
            rig.Offer(MakeImage(1000, "2.15"));
            return rig.RunUpdate();
        }
        return Outcome::Failure(Outcome::Cause::Failed, QString());
    }

    // The device is back: a serial device on a fresh port the operator opens again, the USB
    // device plugged in again (the polling reopens it by itself).
    bool Reconnect() {
        if (link == Via::Usb) {
            QSignalSpy handshook(rig.session.get(), &DeviceSession::Connected);
            FakeHid::Plug();
            // A reopening whose handshake met the vanished device closed the connection: the
            // operator opens it again.
            if (!rig.session->IsConnected())
                return rig.ConnectUsb();
            // Back once the polling has reopened it and its handshake went through; the bound
            // only keeps a broken reopening from hanging the test.
            const bool back = QTest::qWaitFor(
                [&] {
                    return !handshook.isEmpty() && FakeHid::IsOpen() &&
                           !rig.session->Link().InProgress();
                },
                kHangMs);
            return back && rig.session->IsConnected();
        }
        rig.session->Close();
        secondPty = std::make_unique<PtyPort>();
        if (!secondPty->Open())
            return false;
        secondPty->Attach(&rig.sim);
        return rig.ConnectSerial(secondPty->SlavePath());
    }
};

void Arm(SimFaults& faults, Fault fault, int count) {
    switch (fault) {
    case Fault::Silent:
        faults.Silent = true;
        break;
    case Fault::DropAcks:
        faults.DropAcks = count;
        break;
    case Fault::WrongAcks:
        faults.WrongAcks = count;
        break;
    case Fault::CorruptCrcs:
        faults.CorruptCrcs = count;
        break;
    case Fault::ReplyBeforeAck:
        faults.ReplyBeforeAck = count;
        break;
    case Fault::Disconnect:
        faults.DisconnectAfterFrames = count;
        break;
    case Fault::Slow:
        faults.AnswerDelayMs = count;
        break;
    }
}

bool SlowSet() {
    return qEnvironmentVariable("KORVEL_FAULT_ROWS") == QLatin1String("slow");
}

} // namespace

class FaultMatrixTest : public QObject {
    Q_OBJECT
private slots:
    void operationUnderFault_data() {
        QTest::addColumn<Via>("link");
        QTest::addColumn<Op>("op");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("count");
        QTest::addColumn<Expect>("outcome");

        constexpr Expect S = Expect::Succeeds;
        constexpr Expect F = Expect::Fails;
        struct Kind {
            const char* name;
            Fault fault;
            int count;
            Expect outcome[4]; // read, upload, script, firmware
            bool slow;
        };
        // A fault on every frame stops the operation at its first step (three attempts); a
        // fault on one frame costs one retry and the operation succeeds. A reply ahead of its
        // acknowledgement only concerns requests that await a reply: the reads, and the
        // version request that starts a firmware update; the reply is overwritten by the
        // acknowledgement and a second copy is awaited.
        const Kind kinds[] = {
            {"silent", Fault::Silent, 0, {F, F, F, F}, false},
            {"acks dropped", Fault::DropAcks, -1, {F, F, F, F}, false},
            {"one ack dropped", Fault::DropAcks, 1, {S, S, S, S}, false},
            {"acks wrongly numbered", Fault::WrongAcks, -1, {F, F, F, F}, false},
            {"one ack wrongly numbered", Fault::WrongAcks, 1, {S, S, S, S}, false},
            {"checksums corrupted", Fault::CorruptCrcs, -1, {F, F, F, F}, false},
            {"one checksum corrupted", Fault::CorruptCrcs, 1, {S, S, S, S}, false},
            {"replies before acks", Fault::ReplyBeforeAck, -1, {F, S, S, F}, false},
            {"one reply before its ack", Fault::ReplyBeforeAck, 1, {S, S, S, S}, false},
            {"gone after two frames", Fault::Disconnect, 2, {F, F, F, F}, false},
            {"slow, 80% of the time-out", Fault::Slow, kTimeoutMs * 8 / 10, {S, S, S, S}, true},
        };
        const std::pair<const char*, Via> links[] = {{"serial", Via::Serial}, {"usb", Via::Usb}};
        const std::pair<const char*, Op> ops[] = {{"read", Op::Read},
                                                  {"upload", Op::Upload},
                                                  {"script", Op::Script},
                                                  {"firmware", Op::Firmware}};
        const bool slowSet = SlowSet();
        for (const auto& [linkName, link] : links)
            for (const auto& [opName, op] : ops)
                for (const Kind& k : kinds) {
                    // A fault on every frame over USB takes the same exchange paths as over
                    // the serial link, at three time-outs a row: with the slow rows.
                    const bool slow = k.slow || (link == Via::Usb && k.count < 0);
                    if (slow != slowSet)
                        continue;
                    QTest::addRow("%s %s %s", linkName, opName, k.name)
                        << link << op << k.fault << k.count << k.outcome[int(op)];
                }
    }

    void operationUnderFault() {
        QFETCH(Via, link);
        QFETCH(Op, op);
        QFETCH(Fault, fault);
        QFETCH(int, count);
        QFETCH(Expect, outcome);

        Cell cell;
        QVERIFY(cell.Open(link));
        QVERIFY(cell.rig.session->IsConnected());
        const QByteArray installedBefore = cell.rig.sim.Firmware().InstalledImage;
        cell.rig.deviceGot.clear();
        cell.rig.log.clear();
        Arm(cell.rig.sim.Faults(), fault, count);

        // The window's event loop keeps turning: a 10 ms timer, its ticks and longest gap
        // noted. A wait that ends by its time-out (a frame or its acknowledgement lost) or by
        // the slow device's late answer lets the overdue tick in first, so those rows tick
        // whatever the machine's load.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            longestGap = qMax(longestGap, sinceTick.restart());
        });
        sinceTick.start();
        ticker.start();
        QElapsedTimer took;
        took.start();
        const Outcome result = cell.Run(op);
        const qint64 elapsed = took.elapsed();
        ticker.stop();

        QVERIFY2(elapsed < kHangMs, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
        const bool timedWait = fault == Fault::Silent || fault == Fault::DropAcks ||
                               fault == Fault::CorruptCrcs || fault == Fault::Slow;
        if (timedWait)
            QVERIFY2(ticks > 0, "the event loop never turned");
        QVERIFY2(longestGap < kStallMs,
                 qPrintable(QStringLiteral("stalled %1 ms").arg(longestGap)));
        QVERIFY(!cell.rig.session->Busy());
        QVERIFY(!cell.rig.session->Link().InProgress());

        // The cell's outcome in the test's output, for the record of the matrix.
        QStringList shown;
        for (const auto& box : cell.rig.dialogs.Boxes)
            if (box.kind != QLatin1String("open") && box.kind != QLatin1String("okcancel"))
                shown << box.text.section(QLatin1Char('\n'), 0, 0);
        qInfo("outcome: %lld ms, %lld frames to the device, boxes: [%s], %s",
              static_cast<long long>(elapsed), static_cast<long long>(cell.rig.deviceGot.size()),
              qPrintable(shown.join(QStringLiteral(" | "))),
              qPrintable(result.Ok() ? QStringLiteral("done") : result.Text()));

        const QString success = SuccessText(op);
        int successes = 0;
        for (const auto& box : cell.rig.dialogs.Boxes)
            successes += box.text == success ? 1 : 0;
        const QString joined = cell.rig.log.join(QLatin1Char('\n'));
        if (outcome == Expect::Succeeds) {
            QVERIFY2(result.Ok(), qPrintable(result.Text()));
            QVERIFY2(successes == 1, qPrintable(joined));
            const bool retried =
                (fault == Fault::DropAcks || fault == Fault::WrongAcks ||
                 fault == Fault::CorruptCrcs ||
                 (fault == Fault::ReplyBeforeAck && (op == Op::Read || op == Op::Firmware)));
            if (retried) {
                // The frame that met the fault went out again.
                QVERIFY2(
                    cell.rig.deviceGot.size() >
                        QSet<QString>(cell.rig.deviceGot.begin(), cell.rig.deviceGot.end()).size(),
                    "no frame was sent again");
            }
            if (op == Op::Firmware)
                QCOMPARE(cell.rig.sim.Firmware().InstalledImage, cell.rig.image);
        } else {
            // The outcome says why: no answer, a wrong acknowledgement, the reply before its
            // acknowledgement, or the device gone (over USB the firmware update then waits in vain
            // for the loader).
            Outcome::Cause cause = Outcome::Cause::NoAnswer;
            if (fault == Fault::ReplyBeforeAck)
                cause = Outcome::Cause::ReplyBeforeAck;
            else if (fault == Fault::WrongAcks)
                cause = Outcome::Cause::WrongAck;
            else if (fault == Fault::Disconnect)
                cause = op == Op::Firmware && link == Via::Usb ? Outcome::Cause::Failed
                                                               : Outcome::Cause::DeviceLost;
            QVERIFY2(result.Why == cause, qPrintable(result.Text()));
            QCOMPARE(successes, 0);
            for (const auto& box : cell.rig.dialogs.Boxes)
                QVERIFY2(!box.kind.contains(QLatin1String("information")) &&
                             box.kind != QLatin1String("nonblocking"),
                         qPrintable(box.text));
            if (op == Op::Firmware)
                QCOMPARE(cell.rig.sim.Firmware().InstalledImage, installedBefore);
            if (fault != Fault::Disconnect) {
                // Three attempts at the first step, noted in the traffic log; nothing after it.
                if (fault == Fault::ReplyBeforeAck) {
                    // Acknowledged every time, the reply never after it.
                    QVERIFY2(joined.contains(LoadText(330)), qPrintable(joined));
                } else {
                    QVERIFY2(joined.contains(LoadText(331)), qPrintable(joined));
                    QVERIFY2(joined.contains(LoadText(329)), qPrintable(joined));
                }
                const QSet<QString> distinct(cell.rig.deviceGot.begin(), cell.rig.deviceGot.end());
                if (fault != Fault::Silent) {
                    QCOMPARE(distinct.size(), 1);
                    QCOMPARE(cell.rig.deviceGot.size(), 3);
                }
            } else {
                // Nothing reached the device after it went away.
                QCOMPARE(cell.rig.deviceGot.size(), count + 1);
            }
        }

        // The device behaves again: the same operation goes through. (A finished update has
        // restarted the device into the new firmware; that one is not repeated.)
        if (op == Op::Firmware && outcome == Expect::Succeeds)
            return;
        cell.rig.sim.Faults() = SimFaults{};
        if (fault == Fault::Disconnect)
            QVERIFY2(cell.Reconnect(), qPrintable(cell.rig.log.join(QLatin1Char('\n'))));
        if (op == Op::Firmware)
            cell.rig.sim.Firmware().InstalledImage.clear();
        const int boxesBefore = int(cell.rig.dialogs.Boxes.size());
        const Outcome again = cell.Run(op);
        QVERIFY2(again.Ok(), qPrintable(again.Text()));
        int after = 0;
        for (int i = boxesBefore; i < cell.rig.dialogs.Boxes.size(); ++i)
            after += cell.rig.dialogs.Boxes.at(i).text == success ? 1 : 0;
        QCOMPARE(after, 1);
        if (op == Op::Firmware)
            QCOMPARE(cell.rig.sim.Firmware().InstalledImage, cell.rig.image);
    }
};

QTEST_GUILESS_MAIN(FaultMatrixTest)
#include "tst_fault_matrix.moc"
