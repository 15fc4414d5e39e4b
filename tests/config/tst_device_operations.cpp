// Whole-tab reads and uploads, the number group's buttons and their progress, against the
// simulated device on a real pseudo-terminal.

#include "SimSession.h"
#include "common/SessionWaits.h"
#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/DeviceStatus.h"
#include "config/NumbersTable.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "resources/StringTable.h"

#include <QSignalSpy>

// Lets the data columns of stepLists carry a TabOperation, since QTest::addColumn and QFETCH keep
// each cell in a QVariant.
Q_DECLARE_METATYPE(TabOperation)

namespace {

// Rows with something in every field the row carries.
void FillDeviceNumbers(DeviceState& state) {
    // Row ids start at 1; the tests below compare rows 1 to 500 one by one against the tool's
    // table.
    for (int id = 1; id <= DeviceState::kNumberRows; ++id) {
        SimNumberRow& row = *state.Row(id);
        // Each row gets its own number: id 7 pads to "00007", giving "+359800007".
        row.Number = QStringLiteral("+3598%1").arg(id, 5, 10, QLatin1Char('0'));
        // The call code cycles 0..7, so every eighth row (8, 16, ...) carries 0.
        row.IncomingCall = id % 8;
        // Only the main rows carry the action and SMS fields; the other rows keep the simulator's
        // defaults there. For id 1 the codes are 1, 2, 1, 0, so neighbouring fields differ and a
        // swapped field would show.
        if (id <= DeviceState::kMainNumberRows) {
            row.ActionIn1 = id % 4;
            row.ActionIn2 = (id + 1) % 4;
            row.SmsOut1 = id % 2;
            row.SmsOut2 = (id + 1) % 2;
        }
    }
}

// All six fields the device keeps must match; the tool's change mark is not part of the
// comparison.
bool SameRow(const NumberRow& tool, const SimNumberRow& dev) {
    return tool.NUMBER == dev.Number && tool.INCOMING_CALL == dev.IncomingCall &&
           tool.ACTION_IN1 == dev.ActionIn1 && tool.ACTION_IN2 == dev.ActionIn2 &&
           tool.SMS_OUT1 == dev.SmsOut1 && tool.SMS_OUT2 == dev.SmsOut2;
}

// The busy owner's signals over one operation: it held the device controls and let them go.
QList<QList<QVariant>> HeldOnce() {
    // One list per BusyChanged emission, with its two arguments: busy on, then off, the second
    // argument true both times.
    return {{true, true}, {false, true}};
}

// Both ends are inclusive when the step lands on the last value: Range(139, 151, 3) gives 139,
// 142, 145, 148, 151. It gives an empty list when first is above last.
QList<int> Range(int first, int last, int step = 1) {
    QList<int> out;
    for (int v = first; v <= last; v += step)
        out.append(v);
    return out;
}

} // namespace

// Each slot builds its own SimSession, so no device state or recorded box carries from one test to
// the next.
class TestDeviceOperations : public QObject {
    Q_OBJECT

private slots:
    // Fills every number row and three settings on the device, then checks that one whole-tab read
    // brings all of them into the tool.
    void fullReadFillsEveryRow() {
        SimSession s(212, 220);
        FillDeviceNumbers(s.sim.State());
        // Settings are keyed by the numbers the device stores them under; the checks below expect
        // these three to come back as the name, call duration and power supply values.
        s.sim.State().Settings[100] = {QStringLiteral("Barn")};
        s.sim.State().Settings[379] = {QStringLiteral("7")};
        s.sim.State().Settings[270] = {QStringLiteral("30")};
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        // The table already holds all 500 rows before anything is read.
        QCOMPARE(d.Numbers().Rows().size(), 500);
        QSignalSpy progress(&d.Operations(), &DeviceOperations::Progress);
        QSignalSpy busy(&d, &DeviceSession::BusyChanged);
        const Outcome o = d.Operations().RunTab(TabOperation::ReadDeviceSetup);
        QVERIFY2(o.Ok(), qPrintable(o.Text()));
        // With every row filled the read sends 511 frames, far more than the 16 of the same read
        // on an empty device in stepLists.
        QCOMPARE(s.received.size(), 511);
        for (int id = 1; id <= 500; ++id)
            QVERIFY2(SameRow(*d.Numbers().Row(id), *s.sim.State().Row(id)),
                     qPrintable(QString::number(id)));
        // A read leaves no row marked as changed, so a later list upload would send nothing.
        QCOMPARE(d.Numbers().ChangedCount(), 0);
        QCOMPARE(d.Values().Text(Setting::DeviceName), QStringLiteral("Barn"));
        QCOMPARE(d.Values().Number(Setting::CallDuration), 7);
        QCOMPARE(d.Values().Number(Setting::PowerSupplyNotification), 30);
        QCOMPARE(s.BoxTexts(QStringLiteral("information")),
                 QStringList{QStringLiteral("Read 'Device Setup' successfully.")});
        // Progress counts frames: it starts at 0 of 511, ends at 511 of 511 and never passes the
        // total in between.
        QCOMPARE(progress.first(), (QList<QVariant>{0, 511}));
        QCOMPARE(progress.last(), (QList<QVariant>{511, 511}));
        for (const auto& p : progress)
            QVERIFY(p.at(0).toInt() <= p.at(1).toInt());
        QVERIFY(!d.Busy());
        QCOMPARE(QList<QList<QVariant>>(busy), HeldOnce());
    }

    // Which frames each operation sends for a device version; conditions are looked at as
    // each step comes up.
    void stepLists_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("hw");
        QTest::addColumn<TabOperation>("operation");
        QTest::addColumn<QList<int>>("commands");
        // The five frames of the main rows.
        const QList<int> mainRows = Range(139, 151, 3);
        // Across the versions only the tail differs: 1.18 on 1.00 adds 268 and 274, 2.03 on 2.00
        // adds neither, 2.12 on 2.10 adds 268, 271 and 274.
        QTest::newRow("1.18 setup read")
            << 118 << 100 << TabOperation::ReadDeviceSetup
            << QList<int>{91, 101, 95, 97, 139} + mainRows + QList<int>{380, 374, 383, 268, 274};
        QTest::newRow("1.18 setup upload") << 118 << 100 << TabOperation::UploadDeviceSetup
                                           << QList<int>{102, 381, 375, 384, 269, 275};
        // The in/outs read is the same for 1.18 and 2.03.
        QTest::newRow("1.18 in/outs read") << 118 << 100 << TabOperation::ReadInOuts
                                           << QList<int>{91, 41, 232, 235, 238, 241, 262, 265};
        QTest::newRow("1.18 in/outs upload")
            << 118 << 100 << TabOperation::UploadInOuts << QList<int>{263, 266, 233, 236, 239, 242};
        QTest::newRow("2.03 setup read")
            << 203 << 200 << TabOperation::ReadDeviceSetup
            << QList<int>{91, 101, 95, 97, 139} + mainRows + QList<int>{380, 374, 383};
        QTest::newRow("2.03 setup upload")
            << 203 << 200 << TabOperation::UploadDeviceSetup << QList<int>{102, 381, 375, 384};
        QTest::newRow("2.03 in/outs read") << 203 << 200 << TabOperation::ReadInOuts
                                           << QList<int>{91, 41, 232, 235, 238, 241, 262, 265};
        QTest::newRow("2.12 on 2.10 setup read") << 212 << 210 << TabOperation::ReadDeviceSetup
                                                 << QList<int>{91, 101, 95, 97, 139} + mainRows +
                                                        QList<int>{380, 374, 383, 268, 271, 274};
        // On 2.12 the in/outs upload sends two frames more than on 1.18.
        QTest::newRow("2.12 in/outs upload") << 212 << 210 << TabOperation::UploadInOuts
                                             << QList<int>{263, 266, 233, 236, 239, 242, 278, 281};
    }

    void stepLists() {
        QFETCH(int, fw);
        QFETCH(int, hw);
        QFETCH(TabOperation, operation);
        QFETCH(QList<int>, commands);
        // The device's number rows stay as the simulator starts them.
        SimSession s(fw, hw);
        QVERIFY(s.Open());
        QSignalSpy progress(&s.session->Operations(), &DeviceOperations::Progress);
        const Outcome o = s.session->Operations().Run(operation);
        QVERIFY2(o.Ok(), qPrintable(o.Text()));
        QCOMPARE(s.TakeCommands(), commands);
        // The last progress signal reports every frame of the list as done.
        QCOMPARE(progress.last(), (QList<QVariant>{int(commands.size()), int(commands.size())}));
    }

    // The device reports a newer firmware in the first step: the later steps follow it.
    void versionReplyDecidesLaterSteps() {
        // Open sees firmware 2.03; raising it afterwards means only the replies during the read
        // can tell the tool about 2.12.
        SimSession s(203, 210);
        QVERIFY(s.Open());
        s.sim.State().FwVersion = 212;
        QVERIFY(s.session->Operations().ReadDeviceSetup().Ok());
        const QList<int> sent = s.TakeCommands();
        // The three frames a 2.03 read never sends, so the steps were chosen from the reply and
        // not from what Open saw.
        QCOMPARE(sent.mid(sent.size() - 3), (QList<int>{268, 271, 274}));
    }

    // A failing automatic-report upload ends the operation there, without a message.
    void uploadFailingPartWayStops() {
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        // A handler that sends nothing makes the device silent for this one request.
        s.sim.SetHandler(384, [](DeviceSimulator&, const DeviceSimulator::Request&) {});
        d.Values().SetNumber(Setting::AutomaticReport, 12);
        d.Values().SetNumber(Setting::CallRetries, 4);
        QSignalSpy busy(&d, &DeviceSession::BusyChanged);
        QSignalSpy finished(&d.Operations(), &DeviceOperations::Finished);
        const Outcome o = d.Operations().RunTab(TabOperation::UploadDeviceSetup);
        // The silent request goes out three times before the operation gives up, and nothing
        // follows it.
        QCOMPARE(s.TakeCommands(), (QList<int>{102, 381, 375, 384, 384, 384}));
        // Steps before the failing one are already on the device: the retries value sent with 375
        // is stored.
        QCOMPARE(s.sim.State().Settings.value(373), QStringList{QStringLiteral("4")});
        QVERIFY(s.dialogs.Boxes.isEmpty());
        // The outcome names the step that failed and why.
        QCOMPARE(o.Why, Outcome::Cause::NoAnswer);
        QCOMPARE(o.Step, CaptionOf(Setting::AutomaticReport));
        QCOMPARE(o.Request, qint16(384));
        QCOMPARE(finished.size(), 1);
        // Finished carries the same Outcome as the return value, wrapped in a QVariant.
        QCOMPARE(finished.first().first().value<Outcome>().Step, o.Step);
        QVERIFY(!d.Busy());
        QCOMPARE(QList<QList<QVariant>>(busy), HeldOnce());
    }

    // A bad number or power supply value is found before anything is sent.
    void refusedValuesSendNothing_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("powerSupply");
        QTest::addColumn<QString>("error");
        // Power supply 0 is not refused here, so only the number is at fault.
        QTest::newRow("number with a blank")
            << QStringLiteral("+44 20") << 0 << QStringLiteral("Invalid '+44 20'");
        // A valid number, so only the power supply value is at fault.
        QTest::newRow("power supply 3")
            << QStringLiteral("0044") << 3
            << QStringLiteral("'Power supply notification' can't be less than 5 sec.");
    }

    void refusedValuesSendNothing() {
        QFETCH(QString, number);
        QFETCH(int, powerSupply);
        QFETCH(QString, error);
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        QSignalSpy current(&d.Numbers(), &NumbersTable::CurrentRowRequested);
        d.Numbers().EditNumber(3, number);
        d.Values().SetNumber(Setting::PowerSupplyNotification, powerSupply);
        d.Values().SetText(Setting::DeviceName, QStringLiteral("New name"));
        QSignalSpy busy(&d, &DeviceSession::BusyChanged);
        const Outcome o = d.Operations().RunTab(TabOperation::UploadDeviceSetup);
        QCOMPARE(o.Why, Outcome::Cause::Refused);
        // The outcome names the step of whichever value was refused.
        QCOMPARE(o.Step, powerSupply == 0 ? StepName::NumbersRow(3)
                                          : CaptionOf(Setting::PowerSupplyNotification));
        QVERIFY(o.Told);
        // No BusyChanged at all, so the check comes before the controls are held.
        QVERIFY(busy.isEmpty()); // refused before the controls are touched
        QCOMPARE(s.BoxTexts(QStringLiteral("error")), QStringList{error});
        QVERIFY(s.received.isEmpty());
        // The device keeps its default name: the new name was never sent.
        QCOMPARE(s.sim.State().Settings.value(100), QStringList{QStringLiteral("Korvel")});
        if (powerSupply == 0)
            QCOMPARE(current.last().first().toInt(), 2);
        // The list upload alone refuses it the same way.
        if (powerSupply == 0) {
            // The list upload runs the same number check and also sends nothing.
            QCOMPARE(d.Operations().UploadChangedNumbers().Why, Outcome::Cause::Refused);
            QVERIFY(s.received.isEmpty());
        }
    }

    // Everything shown goes to the device, and the device ends up with exactly that.
    void uploadRoundTrip() {
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        SettingsValues& v = d.Values();
        v.SetText(Setting::DeviceName, QStringLiteral("Pump house"));
        v.SetNumber(Setting::CallDuration, 90);
        v.SetNumber(Setting::CallRetries, 5);
        v.SetNumber(Setting::AutomaticReport, 720);
        v.SetNumber(Setting::DialingMode, 1);
        v.SetNumber(Setting::PowerSupplyNotification, 5);
        v.SetNumber(Setting::AcknowledgeSms, 0);
        NumbersTable& mt = d.Numbers();
        mt.EditNumber(1, QStringLiteral("+359888"));
        mt.EditCode(1, NumbersTable::ActionIn2, 3);
        mt.EditCode(1, NumbersTable::SmsOut1, 1);
        mt.EditNumber(500, QStringLiteral("0044"));
        mt.EditCode(500, NumbersTable::IncomingCall, 7);
        QVERIFY(d.Operations().RunTab(TabOperation::UploadDeviceSetup).Ok());
        // Only the two edited rows are sent: 140 for main row 1, 155 for row 500, among the
        // settings frames.
        QCOMPARE(s.TakeCommands(), (QList<int>{102, 140, 155, 381, 375, 384, 269, 272, 275}));
        DeviceState& dev = s.sim.State();
        QCOMPARE(dev.Settings.value(100), QStringList{QStringLiteral("Pump house")});
        QCOMPARE(dev.Settings.value(379), QStringList{QStringLiteral("90")});
        QCOMPARE(dev.Settings.value(373), QStringList{QStringLiteral("5")});
        QCOMPARE(dev.Settings.value(382), QStringList{QStringLiteral("720")});
        QCOMPARE(dev.Settings.value(267), QStringList{QStringLiteral("1")});
        QCOMPARE(dev.Settings.value(270), QStringList{QStringLiteral("5")});
        QCOMPARE(dev.Settings.value(273), QStringList{QStringLiteral("0")});
        QVERIFY(SameRow(*mt.Row(1), *dev.Row(1)));
        QVERIFY(SameRow(*mt.Row(500), *dev.Row(500)));
        // A successful upload clears every row's change mark.
        QCOMPARE(mt.ChangedCount(), 0);
        QCOMPARE(s.BoxTexts(QStringLiteral("information")),
                 QStringList{QStringLiteral("Upload 'Device Setup' successfully.")});

        v.SetNumber(Setting::In1Filter, 60);
        v.SetText(Setting::In1Text, QStringLiteral("Door"));
        v.SetNumber(Setting::Out2, OutputModePulse);
        v.SetPeriod(Setting::Out2, 200);
        v.SetNumber(Setting::In2Restore, 1);
        QVERIFY(d.Operations().RunTab(TabOperation::UploadInOuts).Ok());
        QCOMPARE(dev.Settings.value(231), QStringList{QStringLiteral("60")});
        QCOMPARE(dev.Settings.value(261), QStringList{QStringLiteral("Door")});
        // Out 1 untouched: its mode and the period spin's default.
        QCOMPARE(dev.Settings.value(237), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
        // Out 2 stores its mode and its period as two fields.
        QCOMPARE(dev.Settings.value(240),
                 (QStringList{QStringLiteral("2"), QStringLiteral("200")}));
        QCOMPARE(dev.Settings.value(279), QStringList{QStringLiteral("1")});
        QCOMPARE(s.BoxTexts(QStringLiteral("information")).last(),
                 QStringLiteral("Upload 'Device Inputs' settings successfully."));

        // Read back into fresh values: the same.
        s.received.clear();
        // Changes the local values first, so the checks below can only pass if the read overwrote
        // them.
        v.SetNumber(Setting::Out2, OutputModeLed);
        v.SetText(Setting::In1Text, QString());
        QVERIFY(d.Operations().RunTab(TabOperation::ReadInOuts).Ok());
        QCOMPARE(v.Number(Setting::Out2), OutputModePulse);
        QCOMPARE(v.Period(Setting::Out2), 200);
        QCOMPARE(v.Text(Setting::In1Text), QStringLiteral("Door"));
        QCOMPARE(s.BoxTexts(QStringLiteral("information")).last(),
                 QStringLiteral("Read 'In/Outs' settings successfully."));
    }

    // A refused Latin form ends the in/outs upload at once, without a message.
    void refusedLatinEndsInOutsUpload() {
        SimSession s(212, 220);
        QVERIFY(s.Open());
        // With Answer false the scripted operator says no to the question raised by this non-Latin
        // text.
        s.session->Values().SetText(Setting::In1Text, QStringLiteral("Врата"));
        s.dialogs.Answer = false;
        const Outcome o = s.session->Operations().RunTab(TabOperation::UploadInOuts);
        QCOMPARE(o.Why, Outcome::Cause::Declined);
        QCOMPARE(o.Step, CaptionOf(Setting::In1Text));
        // The question comes before any frame, so declining sends nothing.
        QVERIFY(s.received.isEmpty());
        QCOMPARE(s.BoxTexts(QStringLiteral("information")), QStringList());
    }

    void numberGroupButtons() {
        SimSession s(212, 220);
        FillDeviceNumbers(s.sim.State());
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        QSignalSpy busy(&d, &DeviceSession::BusyChanged);
        // Reads only the first five rows.
        QVERIFY(d.Operations().ReadFirstFive().Ok());
        // The controls stay as they are meanwhile.
        QCOMPARE(QList<QList<QVariant>>(busy),
                 (QList<QList<QVariant>>{{true, false}, {false, false}}));
        QCOMPARE(s.TakeCommands(), QList<int>{91} + Range(139, 151, 3));
        QVERIFY(SameRow(*d.Numbers().Row(5), *s.sim.State().Row(5)));
        // Row 6 was not part of the read and stays empty.
        QVERIFY(d.Numbers().Row(6)->NUMBER.isEmpty());
        QCOMPARE(s.BoxTexts(QStringLiteral("information")).last(),
                 QStringLiteral("First five phone numbers settings have been read successfully."));

        // With no row marked, no frame goes out, yet the success box still appears.
        QVERIFY(d.Operations().UploadChangedNumbers().Ok()); // nothing changed: nothing sent
        QVERIFY(s.received.isEmpty());
        QCOMPARE(s.BoxTexts(QStringLiteral("information")).last(),
                 QStringLiteral("Upload phone numbers settings complete successfully."));

        QVERIFY(d.Operations().ReadAllNumbers().Ok());
        // One frame per row plus one more.
        QCOMPARE(s.received.size(), 501);
        s.received.clear();
        QVERIFY(SameRow(*d.Numbers().Row(321), *s.sim.State().Row(321)));
        QCOMPARE(s.BoxTexts(QStringLiteral("information")).last(),
                 QStringLiteral("Read phone numbers settings successfully."));

        // The device stops acknowledging extended rows: row 2 went through, row 7 stays marked.
        NumbersTable& mt = d.Numbers();
        mt.EditNumber(2, QStringLiteral("111"));
        mt.EditNumber(7, QStringLiteral("777"));
        mt.EditNumber(9, QStringLiteral("999"));
        // Silences the request used for row 7, while row 2 goes out with 143.
        s.sim.SetHandler(155, [](DeviceSimulator&, const DeviceSimulator::Request&) {});
        const int boxes = int(s.dialogs.Boxes.size());
        const Outcome o = d.Operations().UploadChangedNumbers();
        QCOMPARE(o.Why, Outcome::Cause::NoAnswer);
        QCOMPARE(o.Step, StepName::NumbersRow(7));
        // Row 2 once, then row 7 three times; row 9 is never tried because the upload stops at row
        // 7.
        QCOMPARE(s.TakeCommands(), (QList<int>{143, 155, 155, 155}));
        // Only a row the device acknowledged loses its change mark.
        QCOMPARE(mt.Row(2)->REC_IS_CHANGED, 0);
        QCOMPARE(mt.Row(7)->REC_IS_CHANGED, 1);
        QCOMPARE(mt.Row(9)->REC_IS_CHANGED, 1);
        QCOMPARE(s.sim.State().Row(2)->Number, QStringLiteral("111"));
        // A failing list upload shows no box.
        QCOMPARE(int(s.dialogs.Boxes.size()), boxes);
    }

    // The device goes away in the middle: the operation ends at the next step, quietly.
    void linkClosingMidOperation() {
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        // The simulated unit drops the link after 40 frames.
        s.sim.Faults().DisconnectAfterFrames = 40;
        QSignalSpy finished(&d.Operations(), &DeviceOperations::Finished);
        QSignalSpy busy(&d, &DeviceSession::BusyChanged);
        const Outcome o = d.Operations().RunTab(TabOperation::ReadDeviceSetup);
        QVERIFY(!o.Ok());
        // Every request the unit answered counts, the numbers rows among them.
        QVERIFY2(o.DoneCount >= 38 && o.DoneCount <= 40, qPrintable(QString::number(o.DoneCount)));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<Outcome>().Why, o.Why);
        // At most a few frames go out after the drop before the operation notices it.
        QVERIFY(s.received.size() <= 44);
        QVERIFY(s.BoxTexts(QStringLiteral("information")).isEmpty());
        QVERIFY(!d.Busy());
        QCOMPARE(QList<QList<QVariant>>(busy), HeldOnce());
        // The session sees the link gone through the event loop, so the check waits for it.
        QTRY_VERIFY(!d.IsConnected());
        // Nothing more goes out once the link is gone.
        const int sent = int(s.received.size());
        const Outcome next = d.Operations().RunTab(TabOperation::ReadInOuts);
        QVERIFY(!next.Ok());
        // An operation started after the loss sends nothing at all.
        QCOMPARE(int(s.received.size()), sent);
    }

    // The restart frame is never acknowledged: only the unit starting again shows that it
    // reached a unit at all.
    void restartWaitsForTheUnitToStart_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("cause");
        // The cause is stored as an int, so the column needs no metatype for Outcome::Cause.
        QTest::newRow("starts again") << "restarts" << int(Outcome::Cause::None);
        QTest::newRow("never restarts") << "stays" << int(Outcome::Cause::NotRestarted);
        QTest::newRow("gone before the frame") << "gone" << int(Outcome::Cause::DeviceLost);
    }
    void restartWaitsForTheUnitToStart() {
        QFETCH(QString, unit);
        QFETCH(int, cause);
        SimSession s;
        // The unit starts again after 100 ms, well inside the 1500 ms wait set below.
        s.sim.Delays().RestartMs = 100;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        SetWait(d, &SessionOptions::RestartWaitMs, 1500);
        if (unit == QLatin1String("stays"))
            s.sim.Faults().IgnoreRestart = true;
        else if (unit == QLatin1String("gone"))
            s.pty.Close();
        const Outcome o = d.Operations().Restart();
        if (unit == QLatin1String("gone")) {
            // Lost before or after the frame went out: never a restart that worked.
            QVERIFY2(o.Why == Outcome::Cause::DeviceLost || o.Why == Outcome::Cause::NotConnected,
                     qPrintable(o.Text()));
            return;
        }
        QCOMPARE(int(o.Why), cause);
        // The restart is a single frame and nothing follows it.
        QCOMPARE(s.TakeCommands(), QList<int>{52});
        if (o.Why == Outcome::Cause::NotRestarted) {
            // A unit that never starts again costs the whole wait.
            QCOMPARE(o.WaitedMs, 1500);
            QCOMPARE(o.Step, LoadText(108));
        }
        QVERIFY(!d.Busy());
    }
};

// Runs without widgets; the event loop still delivers the simulator's replies and the link's
// signals.
QTEST_GUILESS_MAIN(TestDeviceOperations)
#include "tst_device_operations.moc"
