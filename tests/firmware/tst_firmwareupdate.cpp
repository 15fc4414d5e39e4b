// The firmware update end to end: the tool's update sequence against the simulated device over
// a real pseudo-terminal (in-process and the korvel-sim program) and over the fake USB device
// with the restart into the loader.

#include "UpdateRig.h"
#include "common/SessionWaits.h"
#include "config/DeviceOperations.h"
#include "protocol/Frame.h"
#include "resources/StringTable.h"
#include "session/UnitModel.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

QString Text(quint16 id) {
    return LoadText(id);
}

const QRegularExpression kLoggedChunk(QStringLiteral("\\$\\$65,\\d+,(\\d+),---,(\\*\\d+)$"));

} // namespace

class TestFirmwareUpdate : public QObject {
    Q_OBJECT

private slots:
    void init() { FakeHid::Reset(); }

    // The simulated device checks what it is sent, so a test that ends with its image proves
    // the transfer: a bad chunk or a wrong image checksum is cancelled (67).
    void simulatorRefusesBadTransfers_data() {
        QTest::addColumn<QString>("start"); // payload of 63
        QTest::addColumn<QString>("chunk"); // payload of the one 65
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("installed");
        const FirmwareKey key = TestKey();
        QByteArray plain("0123456789");
        QByteArray scrambled = plain;
        key.ScrambleChunks(scrambled, 256);
        const QString hex = QString::fromLatin1(scrambled.toHex().toUpper());
        const QString crc = QString::number(CalcCrc16(plain));
        const QString start = QStringLiteral("215,1,256,10,") + crc;
        QTest::newRow("good") << start << "1," + hex << false << true;
        QTest::newRow("short chunk") << start << "1," + hex.left(18) << true << false;
        QTest::newRow("odd hex") << start << "1," + hex.left(19) << true << false;
        QTest::newRow("not hex") << start << "1," + hex.left(18) + "ZZ" << true << false;
        QTest::newRow("chunk 2 of 1") << start << "2," + hex << true << false;
        QTest::newRow("wrong checksum announced")
            << QStringLiteral("215,1,256,10,%1").arg((CalcCrc16(plain) + 1) & 0xFFFF) << "1," + hex
            << true << false;
        QTest::newRow("count does not add up")
            << QStringLiteral("215,2,256,10,") + crc << "1," + hex << true << false;
    }
    void simulatorRefusesBadTransfers() {
        QFETCH(QString, start);
        QFETCH(QString, chunk);
        QFETCH(bool, cancelled);
        QFETCH(bool, installed);
        DeviceSimulator sim;
        sim.Firmware().Key = TestKey();
        QStringList sent;
        QObject::connect(&sim, &DeviceSimulator::Transmit, &sim, [&sent](const QByteArray& b) {
            sent << QString::fromLatin1(b).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        });
        sim.Receive(AddCrcTrailer(QStringLiteral("$$63,5,") + start + ",").toLatin1() + "\r\n");
        sim.Receive(AddCrcTrailer(QStringLiteral("$$65,6,") + chunk + ",").toLatin1() + "\r\n");
        QCOMPARE(sent.filter(QRegularExpression(QStringLiteral("^\\$\\$67,"))).isEmpty(),
                 !cancelled);
        QCOMPARE(sim.Firmware().InstalledImage == QByteArray("0123456789"), installed);
        QCOMPARE(sim.Firmware().Problems.isEmpty(), !cancelled);
    }

    void completeUpdateOverSerial() {
        UpdateRig rig;
        QVERIFY(rig.OpenSerial());
        rig.Offer(MakeImage(1000, "2.15"));
        const Outcome o = rig.RunUpdate();
        QVERIFY2(o.Ok(), qPrintable(o.Text()));

        const SimFirmware& fw = rig.sim.Firmware();
        QCOMPARE(fw.InstalledImage, rig.image);
        QCOMPARE(rig.Kinds(), (QStringList{"open", "okcancel", "information"}));
        QCOMPARE(rig.dialogs.Boxes.at(0).text, Text(364));
        QVERIFY(rig.dialogs.Boxes.at(1).text.startsWith(
            QStringLiteral("Firmware version 2.15 will be uploaded.\n")));
        QCOMPARE(rig.LastBox().text, Text(311));
        // Message 63: 2.15 as 215, 4 chunks of 256, 1000 bytes, the plain image's checksum.
        QCOMPARE(fw.AnnouncedVersion, 215);
        QCOMPARE(fw.ChunkCount, 4);
        QCOMPARE(fw.ChunkSize, 256);
        QCOMPARE(fw.ImageSize, 1000);
        QCOMPARE(fw.Checksum, CalcCrc16(rig.image));
        QCOMPARE(fw.RequestAcks, 4);
        QCOMPARE(rig.progress, (QStringList{"25 1 / 4", "50 2 / 4", "75 3 / 4", "100 4 / 4"}));
        QCOMPARE(rig.running, (QList<bool>{true, false}));
        QCOMPARE(rig.session->Identity().UpdateChunkSize, 0);
        QVERIFY(!rig.session->Connection().TransferRunning());
        QVERIFY(!rig.session->Busy());

        // The log shows "---," for the hex data, with the checksum of the real frame.
        QStringList real;
        for (const QString& line : rig.deviceGot)
            if (line.startsWith(QStringLiteral("$$65,")))
                real << line;
        QCOMPARE(real.size(), 4);
        QStringList logged;
        for (const QString& line : rig.log)
            if (line.contains(QStringLiteral("$$65,")))
                logged << line;
        QCOMPARE(logged.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QRegularExpressionMatch m = kLoggedChunk.match(logged.at(i));
            QVERIFY2(m.hasMatch(), qPrintable(logged.at(i)));
            QCOMPARE(m.captured(1).toInt(), i + 1);
            QVERIFY(real.at(i).endsWith(m.captured(2)));
            QVERIFY(CheckCrcTrailer(real.at(i)));
        }
    }

    void requestOrders_data() {
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<QList<int>>("arrived");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("failedStep"); // empty: done
        QTest::newRow("3 of 3 before 2")
            << QList<int>{1, 3, 2} << Text(311) << QList<int>{1, 3} << false << QString();
        QTest::newRow("2 asked twice")
            << QList<int>{1, 2, 2, 3} << Text(311) << QList<int>{1, 2, 2, 3} << true << QString();
        QTest::newRow("4 of 3") << QList<int>{1, 4} << Text(321) << QList<int>{1} << false
                                << StepName::Chunk(4, 3);
        QTest::newRow("negative chunk")
            << QList<int>{1, -1} << Text(321) << QList<int>{1} << false << StepName::Chunk(-1, 3);
        QTest::newRow("huge chunk") << QList<int>{2147483647} << Text(321) << QList<int>{} << false
                                    << StepName::Chunk(2147483647, 3);
        QTest::newRow("chunk 0 is no request")
            << QList<int>{0} << Text(311) << QList<int>{1, 2, 3} << true << QString();
    }
    void requestOrders() {
        QFETCH(QList<int>, order);
        QFETCH(QString, lastText);
        QFETCH(QList<int>, arrived);
        QFETCH(bool, installed);
        QFETCH(QString, failedStep);
        UpdateRig rig;
        rig.sim.Firmware().RequestOrder = order;
        rig.sim.Firmware().RequestRepeatMs = 150;
        QVERIFY(rig.OpenSerial());
        rig.Offer(MakeImage(600)); // 3 chunks of 256
        const Outcome o = rig.RunUpdate();
        QCOMPARE(o.Ok(), failedStep.isEmpty());
        if (!o.Ok()) {
            QCOMPARE(o.Step, failedStep);
            QCOMPARE(o.Why, Outcome::Cause::Failed);
        }
        QCOMPARE(rig.LastBox().text, lastText);
        QCOMPARE(rig.CountBoxes(Text(311)) + rig.CountBoxes(Text(321)), 1);
        QCOMPARE(rig.sim.Firmware().ChunksArrived, arrived);
        QCOMPARE(rig.sim.Firmware().InstalledImage == rig.image, installed);
        QVERIFY(!rig.update->Running());
        QCOMPARE(rig.update->UpdateChunkCount, 0);
    }

    // A unit that asks for no chunk it can have for the whole bound is not waited for any
    // longer: the update ends with its error, naming the chunk it waited for and why.
    void unitStopsAsking_data() {
        QTest::addColumn<bool>("silent"); // else: chunk 0 over and over
        QTest::addColumn<int>("cause");
        // Silent: the next chunk's own five attempts go unanswered first.
        QTest::newRow("silent after chunk 1") << true << int(Outcome::Cause::NoAnswer);
        // Requests, but none the update can serve, for the whole bound.
        QTest::newRow("chunk 0 over and over") << false << int(Outcome::Cause::NoChunkRequest);
    }
    void unitStopsAsking() {
        QFETCH(bool, silent);
        QFETCH(int, cause);
        UpdateRig rig;
        if (silent) {
            rig.sim.Firmware().RequestRepeatMs = 60000;
            QObject::connect(rig.update, &FirmwareUpdate::ChunkSent, rig.update, [&rig](qint32 p) {
                if (p == 1)
                    rig.sim.Faults().Silent = true;
            });
        } else {
            rig.sim.Firmware().RequestOrder = QList<int>{1} + QList<int>(200, 0);
            rig.sim.Firmware().RequestRepeatMs = 20;
        }
        QVERIFY(rig.OpenSerial());
        SetWait(*rig.session, &SessionOptions::ExchangeWaitMs, 200);
        SetWait(*rig.session, &SessionOptions::ChunkWaitMs, 900);
        rig.Offer(MakeImage(600)); // 3 chunks of 256
        const Outcome o = rig.RunUpdate();
        QCOMPARE(int(o.Why), cause);
        QCOMPARE(o.Step, StepName::Chunk(2, 3));
        if (silent)
            QCOMPARE(o.Attempts, 5);
        else
            QCOMPARE(o.WaitedMs, 900); // the bound it was given, not one of its own
        QCOMPARE(rig.LastBox().text, Text(321));
        QCOMPARE(rig.sim.Firmware().ChunksArrived, QList<int>{1});
        QVERIFY(!rig.update->Running());
        QCOMPARE(rig.update->UpdateChunkCount, 0);
    }

    // A unit that missed a request (it never reached the tool) asks again once its own pause
    // is over, far later than a few of the tool's time-outs: the update waits for it and
    // completes.
    void lateChunkRequestWithinTheBound() {
        UpdateRig rig;
        rig.sim.Firmware().LoseRequest = 2;
        rig.sim.Firmware().RequestRepeatMs = 1500;
        QVERIFY(rig.OpenSerial());
        SetWait(*rig.session, &SessionOptions::ExchangeWaitMs, 200);
        SetWait(*rig.session, &SessionOptions::ChunkWaitMs, 5000);
        rig.Offer(MakeImage(600));
        QSignalSpy waiting(rig.session.get(), &DeviceSession::FirmwareChunkWait);
        const Outcome o = rig.RunUpdate();
        QVERIFY2(o.Ok(), qPrintable(o.Text()));
        // Told while it waited: for chunk 2, from the first whole second on.
        QVERIFY(!waiting.isEmpty());
        QCOMPARE(waiting.first().at(0).toInt(), 2);
        QVERIFY(waiting.first().at(2).toInt() >= 1);
        QCOMPARE(rig.sim.Firmware().Requested, (QList<int>{1, 2, 2, 3}));
        QCOMPARE(rig.sim.Firmware().InstalledImage, rig.image);
        QCOMPARE(rig.LastBox().text, Text(311));
    }

    // The bound the tool starts with is well past the pause of a unit that asks again after
    // half a minute, and it is a bound.
    void defaultChunkWaitOutlastsALateRequest() {
        const int bound = SessionOptions().ChunkWaitMs;
        QVERIFY2(bound >= 60000 && bound <= 600000, qPrintable(QString::number(bound)));
        DeviceSession session;
        QCOMPARE(session.Firmware().ChunkWaitMs, bound);
    }

    // 67 while chunk 2 waits for its acknowledgement: the cancel is shown, the acknowledgement
    // that follows neither moves the progress nor completes.
    void deviceCancelsDuringAChunk() {
        UpdateRig rig;
        rig.sim.Firmware().CancelAtChunk = 2;
        QVERIFY(rig.OpenSerial());
        rig.Offer(MakeImage(600));
        const Outcome o = rig.RunUpdate();
        QCOMPARE(o.Why, Outcome::Cause::DeviceCancelled);
        // The unit's cancel, at the chunk it cancelled, not the operator's stop.
        QCOMPARE(o.Step, StepName::Chunk(2, 3));
        QVERIFY(o.CauseText() != Outcome::Failure(Outcome::Cause::Stopped, o.Step).CauseText());
        QCOMPARE(rig.Kinds(), (QStringList{"open", "okcancel", "error"}));
        QCOMPARE(rig.LastBox().text, Text(317));
        QCOMPARE(rig.progress, QStringList{"33 1 / 3"});
        QCOMPARE(rig.sim.Firmware().Cancels, 1);
        QVERIFY(!rig.update->Running());
    }

    void cancelWithoutUpdateIsShown() {
        UpdateRig rig;
        QVERIFY(rig.OpenSerial());
        rig.sim.SendFrame(67, {});
        QTRY_COMPARE(rig.Kinds(), QStringList{"error"});
        QCOMPARE(rig.LastBox().text, Text(317));
    }

    void stopUpdate() {
        UpdateRig rig;
        QVERIFY(rig.OpenSerial());
        rig.Offer(MakeImage(600));
        QObject::connect(rig.update, &FirmwareUpdate::ChunkSent, rig.update, [&rig](qint32 p) {
            if (p == 1)
                rig.update->Stop();
        });
        const Outcome o = rig.RunUpdate();
        QCOMPARE(o.Why, Outcome::Cause::Stopped);
        QCOMPARE(o.Step, StepName::Chunk(2, 3)); // the chunk that was not sent
        QCOMPARE(rig.Kinds(), (QStringList{"open", "okcancel"}));
        QCOMPARE(rig.progress, QStringList{"33 1 / 3"});
        QCOMPARE(rig.sim.Firmware().ChunksArrived, QList<int>{1});
        QVERIFY(rig.sim.Firmware().Active); // the device is not told
        QCOMPARE(rig.running.last(), false);
        QVERIFY(!rig.update->Running());
    }

    // The owner closing during the transfer: no box for the link it closes itself.
    void ownerClosesDuringTheTransfer() {
        UpdateRig rig;
        QVERIFY(rig.OpenSerial());
        rig.Offer(MakeImage(600));
        QObject::connect(rig.update, &FirmwareUpdate::ChunkSent, rig.update, [&rig](qint32 p) {
            if (p == 1) {
                rig.update->EndWithoutBox();
                rig.session->Close();
            }
        });
        const Outcome o = rig.RunUpdate();
        QVERIFY(!o.Ok());
        QVERIFY(!o.Told);
        QCOMPARE(rig.Kinds(), (QStringList{"open", "okcancel"}));
        QVERIFY(!rig.update->Running());
        QVERIFY(!rig.session->IsConnected());
        // Afterwards the device's cancel is shown again as always.
        rig.update->FinishUpdate(QStringLiteral("x"), true);
        QCOMPARE(rig.Kinds().size(), 3);
    }

    void linkClosesDuringTheTransfer() {
        UpdateRig rig;
        QVERIFY(rig.OpenSerial());
        rig.Offer(MakeImage(600));
        QObject::connect(rig.update, &FirmwareUpdate::ChunkSent, rig.update, [&rig](qint32 p) {
            // Answer the acknowledgement of the next request, then go away
            // when chunk 2 arrives.
            if (p == 1)
                rig.sim.Faults().DisconnectAfterFrames = 1;
        });
        const Outcome o = rig.RunUpdate();
        QCOMPARE(o.Why, Outcome::Cause::DeviceLost);
        QCOMPARE(o.Step, StepName::Chunk(2, 3));
        QCOMPARE(rig.LastBox().kind, QStringLiteral("error"));
        QCOMPARE(rig.LastBox().text, Text(321));
        QCOMPARE(rig.CountBoxes(Text(321)), 1);
        QVERIFY(!rig.session->IsConnected());
        QVERIFY(!rig.update->Running());
    }

    void unknownDevice() {
        UpdateRig rig;
        QVERIFY(rig.OpenSerial());
        SetWait(*rig.session, &SessionOptions::ExchangeWaitMs, 100);
        rig.Offer(MakeImage(600));
        rig.sim.Faults().Silent = true;
        const Outcome o = rig.RunUpdate();
        QCOMPARE(o.Why, Outcome::Cause::NoAnswer);
        QCOMPARE(o.Request, qint16(DeviceIdentity::VersionRequest));
        QCOMPARE(rig.Kinds(), (QStringList{"open", "okcancel", "error"}));
        QCOMPARE(rig.LastBox().text, Text(316));
        QCOMPARE(rig.running, (QList<bool>{true, false}));
    }

    void confirmationCancelled() {
        UpdateRig rig;
        QVERIFY(rig.OpenSerial());
        rig.Offer(MakeImage(600));
        rig.dialogs.Answer = false;
        const int handshake = int(rig.deviceGot.size());
        QCOMPARE(rig.RunUpdate().Why, Outcome::Cause::Declined);
        QCOMPARE(rig.Kinds(), (QStringList{"open", "okcancel"}));
        // Asked before anything is sent: not even the version request went out.
        QCOMPARE(rig.deviceGot.size(), handshake);
        QCOMPARE(rig.sim.Firmware().ChunkCount, 0);
        QCOMPARE(rig.running, QList<bool>{});
    }

    void rejectedFileSendsNothing() {
        UpdateRig rig;
        QVERIFY(rig.OpenSerial());
        rig.Offer(MakeImage(600, "2.15", "KORVEL_ROUTER"));
        const int handshake = int(rig.deviceGot.size());
        const Outcome o = rig.RunUpdate();
        QCOMPARE(o.Why, Outcome::Cause::Refused);
        QCOMPARE(o.Step, QStringLiteral("firmware file"));
        QCOMPARE(o.Detail, Text(313));
        QCOMPARE(rig.Kinds(), (QStringList{"open", "error"}));
        QCOMPARE(rig.LastBox().text, Text(313));
        QCOMPARE(rig.sim.Firmware().ChunkCount, 0);
        // Checked before the update starts: nothing went to the unit.
        QCOMPARE(rig.deviceGot.size(), handshake);
        QCOMPARE(rig.running, QList<bool>{});
    }

    // The program as a user runs it: korvel-sim on its pseudo-terminal writes what it received.
    void simulatorProgramReceivesTheImage() {
        UpdateRig rig;
        const QString keyFile = rig.dir.filePath(QStringLiteral("key.ini"));
        QVERIFY(WriteFirmwareKeyFile(keyFile, TestKey()));
        const QString out = rig.dir.filePath(QStringLiteral("received.bin"));
        QProcess sim;
        sim.start(QStringLiteral(KORVEL_SIM_PROGRAM),
                  {"--baud", "0", "--restart-delay", "50", "--key", keyFile, "--write-image", out});
        QVERIFY(sim.waitForStarted(5000));
        QTRY_VERIFY(sim.canReadLine());
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        SetWait(*rig.session, &SessionOptions::OpenTimeoutMs, 2000);
        QVERIFY(rig.ConnectSerial(path));
        rig.Offer(MakeImage(3000, "2.15"));
        QVERIFY(rig.RunUpdate().Ok());
        QCOMPARE(rig.LastBox().text, Text(311));
        // The device writes the image once it has acknowledged the last chunk.
        QTRY_COMPARE(ReadFile(out), rig.image);
        rig.session->Close();
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
    }

    // USB: the device restarts into its loader (leaves the bus, comes back), the connection
    // management reopens it, the loader's version reply lets the transfer go on with 2048.
    void usbWithLoaderRestart() {
        UpdateRig rig;
        QVERIFY(rig.OpenUsb());
        QVERIFY(!rig.session->Identity().BootloaderMode);
        QCOMPARE(rig.session->Identity().UpdateChunkSize, 2048);
        QSignalSpy mode(rig.update, &FirmwareUpdate::UpdateModeRequested);
        QSignalSpy sessionMode(rig.session.get(), &DeviceSession::UpdateModeRequested);
        rig.Offer(MakeImage(5000, "2.15"));
        const Outcome o = rig.RunUpdate();
        QVERIFY2(o.Ok(), qPrintable(o.Text()));
        const SimFirmware& fw = rig.sim.Firmware();
        QCOMPARE(fw.LoaderRestarts, 1);
        QCOMPARE(mode.size(), 1);
        QCOMPARE(mode.at(0).at(0).toBool(), false);
        // The session hands it on to its front end; the new application's start notice,
        // awaited before the update returns, asks the same once more.
        QCOMPARE(sessionMode.size(), 2);
        QCOMPARE(fw.ChunkCount, 3);
        QCOMPARE(fw.ChunkSize, 2048);
        QCOMPARE(fw.ImageSize, 5000);
        QCOMPARE(fw.InstalledImage, rig.image);
        QCOMPARE(rig.Kinds(), (QStringList{"open", "okcancel", "nonblocking"}));
        QCOMPARE(rig.LastBox().text, Text(311));
        QCOMPARE(rig.progress, (QStringList{"33 1 / 3", "66 2 / 3", "100 3 / 3"}));
        // The new application started and was reopened before the update returned.
        QCOMPARE(rig.session->Identity().BootloaderMode, false);
        QCOMPARE(rig.session->Identity().FwVersion, 215);
    }

    // The cable pulled out during the transfer: the transfer ends with 321 at once instead of
    // waiting for requests that cannot come.
    void usbDeviceLostDuringTheTransfer() {
        UpdateRig rig;
        // After chunk 1 the device asks for "chunk 0" (no request): the tool waits for the next
        // request when the device goes.
        rig.sim.Firmware().RequestOrder = {1, 0};
        rig.sim.Firmware().RequestRepeatMs = 30000;
        QVERIFY(rig.OpenUsb());
        rig.Offer(MakeImage(5000, "2.15"));
        QObject::connect(rig.update, &FirmwareUpdate::ChunkSent, rig.update, [](qint32 p) {
            if (p == 1)
                QTimer::singleShot(100, [] { FakeHid::Unplug(); });
        });
        // Should the loop not notice, this stops it (the outcome then says Stopped) so the test
        // fails instead of hanging.
        QTimer::singleShot(20000, rig.update, [&rig] { rig.update->Stop(); });
        const Outcome o = rig.RunUpdate();
        QCOMPARE(o.Why, Outcome::Cause::DeviceLost);
        QCOMPARE(rig.LastBox().text, Text(321));
        QCOMPARE(rig.CountBoxes(Text(321)), 1);
        QCOMPARE(rig.progress, QStringList{"33 1 / 3"});
        QVERIFY(!rig.update->Running());
    }

    // The last chunk's acknowledgement is lost while the unit installs the image and starts
    // again: the unit's version once it is back decides, on either link.
    void lastAcknowledgementLost_data() {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<bool>("landed"); // else the unit comes back with its old firmware
        QTest::newRow("serial, landed") << false << true;
        QTest::newRow("serial, old firmware") << false << false;
        QTest::newRow("usb, landed") << true << true;
        QTest::newRow("usb, old firmware") << true << false;
    }
    void lastAcknowledgementLost() {
        QFETCH(bool, usb);
        QFETCH(bool, landed);
        UpdateRig rig;
        rig.sim.State().FwVersion = 212;
        rig.sim.Firmware().DropLastAck = true;
        SetWait(*rig.session, &SessionOptions::ComeBackWaitMs, 5000);
        if (!landed) {
            QObject::connect(&rig.sim, &DeviceSimulator::CameBack, &rig.sim, [&rig] {
                if (!rig.sim.State().Bootloader)
                    rig.sim.State().FwVersion = 212;
            });
        }
        QVERIFY(usb ? rig.OpenUsb() : rig.OpenSerial());
        SetWait(*rig.session, &SessionOptions::ExchangeWaitMs, 200);
        rig.Offer(MakeImage(usb ? 5000 : 600, "2.15"));
        const Outcome o = rig.RunUpdate();
        QCOMPARE(rig.sim.Firmware().InstalledImage, rig.image);
        QCOMPARE(o.Ok(), landed);
        QCOMPARE(rig.LastBox().text, Text(landed ? 311 : 321));
        QCOMPARE(rig.CountBoxes(Text(311)) + rig.CountBoxes(Text(321)), 1);
        if (!landed)
            QCOMPARE(o.Step, StepName::Chunk(3, 3));
        // Asked again once back: the identity shows what the unit runs now.
        QCOMPARE(rig.session->Identity().FwVersion, landed ? 215 : 212);
        QVERIFY(!rig.update->Running());
        QVERIFY(!rig.session->Connection().TransferRunning());
    }

    // A completed update asks the unit's version once it has started again.
    void completedUpdateShowsTheNewVersion_data() {
        QTest::addColumn<bool>("usb");
        QTest::newRow("serial") << false;
        QTest::newRow("usb") << true;
    }
    void completedUpdateShowsTheNewVersion() {
        QFETCH(bool, usb);
        UpdateRig rig;
        rig.sim.State().FwVersion = 212;
        QVERIFY(usb ? rig.OpenUsb() : rig.OpenSerial());
        rig.Offer(MakeImage(2100, "2.15"));
        QVERIFY(rig.RunUpdate().Ok());
        QCOMPARE(rig.LastBox().text, Text(311));
        // Right when the update returns, not some time later.
        QCOMPARE(rig.session->Identity().FwVersion, 215);
        QVERIFY(!rig.session->Identity().BootloaderMode);
    }

    // An update that clears the unit's settings: values read from it no longer hold there,
    // so an upload of them asks first; one that keeps them changes no claim.
    void clearingUpdateEndsTheClaims_data() {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("clears");
        QTest::newRow("upgrade keeps the settings") << QByteArray("2.05") << false;
        QTest::newRow("downgrade clears them") << QByteArray("2.03") << true;
    }
    void clearingUpdateEndsTheClaims() {
        QFETCH(QByteArray, version);
        QFETCH(bool, clears);
        UpdateRig rig;
        rig.sim.State().FwVersion = 210;
        rig.sim.State().HwVersion = 200;
        QVERIFY(rig.OpenSerial());
        QVERIFY(rig.session->Operations().ReadSetting(Setting::DeviceName).Ok());
        QVERIFY(rig.session->Unit().Confirmed(Setting::DeviceName));
        rig.Offer(MakeImage(2100, version));
        QVERIFY(rig.RunUpdate().Ok());
        QCOMPARE(rig.session->Unit().Confirmed(Setting::DeviceName), !clears);
        QCOMPARE(rig.session->Unit().ClaimOf(Setting::DeviceName).Why ==
                     ValueClaim::SettingsCleared,
                 clears);
    }

    void usbDeviceAlreadyInLoader() {
        UpdateRig rig;
        rig.sim.State().Bootloader = true;
        QVERIFY(rig.OpenUsb());
        QVERIFY(rig.session->Identity().BootloaderMode);
        rig.Offer(MakeImage(2100, "2.15"));
        QVERIFY(rig.RunUpdate().Ok());
        QCOMPARE(rig.sim.Firmware().LoaderRestarts, 0);
        for (const QString& line : rig.deviceGot)
            QVERIFY(!line.startsWith(QStringLiteral("$$63,")) ||
                    !line.contains(QStringLiteral(",0,0,2048,0,0,")));
        QCOMPARE(rig.sim.Firmware().InstalledImage, rig.image);
        QCOMPARE(rig.LastBox().text, Text(311));
    }

    void usbLoaderDoesNotComeBack() {
        UpdateRig rig;
        rig.sim.Firmware().LoaderRestartMs = 60000;
        SetWait(*rig.session, &SessionOptions::LoaderWaitMs, 600);
        QVERIFY(rig.OpenUsb());
        rig.Offer(MakeImage(2100, "2.15"));
        const Outcome o = rig.RunUpdate();
        QCOMPARE(o.Why, Outcome::Cause::Failed);
        QCOMPARE(o.Detail, Text(341));
        QCOMPARE(rig.Kinds(), (QStringList{"open", "okcancel", "error", "nonblocking error"}));
        QCOMPARE(rig.dialogs.Boxes.at(2).text, Text(341));
        QCOMPARE(rig.LastBox().text, Text(321));
        QCOMPARE(rig.log.filter(Text(341)).size(), 1);
        QCOMPARE(rig.sim.Firmware().ChunkCount, 0);
    }
};

QTEST_GUILESS_MAIN(TestFirmwareUpdate)
#include "tst_firmwareupdate.moc"
