// Single settings, number rows and outputs on a real pseudo-terminal with the simulated
// device: the frames on the wire, the values the device keeps and the values shown.

#include "SimSession.h"
#include "common/SessionWaits.h"
#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/DeviceStatus.h"
#include "config/NumbersTable.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "protocol/Dispatcher.h"
#include "resources/StringTable.h"

#include <QBuffer>
#include <QSignalSpy>

// These tests run real exchanges with the simulated device, except those that parse or format
// lines on a session that is never opened: receivedValues, uploadsKeepTheValue and statusDecoding.
class TestSettingsLink : public QObject {
    Q_OBJECT

private slots:
    // This runs after each test function, so English is restored for the box texts that the
    // following functions compare.
    void cleanup() { SetUiLanguage(LangEnglish); }

    // The frames quoted for the device, byte for byte, and what the device keeps of them.
    void framesOnTheWire_data() {
        // action selects the call made in framesOnTheWire. which is read as a Setting, a row
        // number or an output number depending on the action. seq is set as the next sequence
        // number, and frame is the exact first line the device receives.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("which"); // the setting, numbers row or output it works on
        QTest::addColumn<int>("seq");
        QTest::addColumn<QString>("frame");
        QTest::newRow("read dialing mode")
            << QStringLiteral("read setting") << int(Setting::DialingMode) << 3
            << QStringLiteral("$$268,3,*24585");
        // Filter uploads end with two commas, while call duration ends with one. The number after
        // * is the trailer, which is taken as given here.
        QTest::newRow("In 1 filter 5")
            << QStringLiteral("upload setting") << int(Setting::In1Filter) << 7
            << QStringLiteral("$$233,7,5,,*9044");
        QTest::newRow("In 2 filter 3")
            << QStringLiteral("upload setting") << int(Setting::In2Filter) << 10
            << QStringLiteral("$$236,10,3,,*26691");
        QTest::newRow("call duration 5")
            << QStringLiteral("upload setting") << int(Setting::CallDuration) << 17
            << QStringLiteral("$$381,17,5,*53791");
        // Row 3 has codes edited, but its number stays empty, so it goes out blank with zero
        // codes.
        QTest::newRow("blank row 3") << QStringLiteral("upload row") << 3 << 31
                                     << QStringLiteral("$$146,31,,0,0,0,0,0,*5104");
        QTest::newRow("row 6 upload") << QStringLiteral("upload row") << 6 << 32
                                      << QStringLiteral("$$155,32,0044123,1,1,*8927");
        QTest::newRow("row 6 read")
            << QStringLiteral("read row") << 6 << 33 << QStringLiteral("$$154,33,1,*30989");
        // The status applied in framesOnTheWire shows Out 1 as on, so switching it sends the
        // restore command, not the set command.
        QTest::newRow("Out 1 RESTORE")
            << QStringLiteral("switch output") << 1 << 9 << QStringLiteral("$$396,9,*3521");
        QTest::newRow("restart") << QStringLiteral("restart") << 0 << 14
                                 << QStringLiteral("$$52,14,*26813");
        QTest::newRow("factory settings")
            << QStringLiteral("factory reset") << 0 << 15 << QStringLiteral("$$62,15,*38252");
    }

    // Every action runs on the same device preparation; only the checks after the frame depend on
    // the action.
    void framesOnTheWire() {
        QFETCH(QString, action);
        QFETCH(int, which);
        QFETCH(int, seq);
        QFETCH(QString, frame);
        SimSession s;
        // The device starts with the dialing mode "1" under reply 267, so the read brings back 1.
        s.sim.State().Settings[267] = {QStringLiteral("1")};
        s.sim.State().Outputs = 2; // Out 1 on
        // The device's row 6 holds 0999, so reading the row replaces whatever the tool had.
        s.sim.State().Row(6)->Number = QStringLiteral("0999");
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        NumbersTable& mt = d.Numbers();
        // Only codes are edited on row 3, and its number stays empty.
        mt.EditCode(3, NumbersTable::ActionIn1, 3); // row 3 stays blank
        mt.EditCode(3, NumbersTable::SmsOut2, 1);
        mt.EditNumber(6, QStringLiteral("0044123"));
        mt.EditCode(6, NumbersTable::IncomingCall, 1);
        d.Values().SetNumber(Setting::In1Filter, 5);
        d.Values().SetNumber(Setting::In2Filter, 3);
        d.Values().SetNumber(Setting::CallDuration, 5);
        // Outputs 2 decodes to Out 1 on and Out 2 off, as in the "example" row of statusDecoding.
        d.Status().ApplyStatusReply(AddCrcTrailer(QStringLiteral("$$40,1,3,2,50,12.00,4.00,")));
        // Yes is answered to the restart and factory-reset confirmations.
        s.dialogs.Answer = true;
        // The sequence number is set just before the action so that the frame carries the number
        // given in the table.
        d.Link().SetNextSeqNo(quint16(seq));
        QSignalSpy factoryNotice(&d, &DeviceSession::FactoryResetNoticed);

        DeviceOperations& op = d.Operations();
        // The default is a failure, so an action name that matches nothing fails the check below.
        Outcome outcome = Outcome::Failure(Outcome::Cause::Failed, action);
        if (action == QLatin1String("read setting"))
            outcome = op.ReadSetting(Setting(which));
        else if (action == QLatin1String("upload setting"))
            outcome = op.UploadSetting(Setting(which));
        else if (action == QLatin1String("upload row"))
            outcome = op.UploadNumberRow(which);
        else if (action == QLatin1String("read row"))
            outcome = op.ReadNumberRow(which);
        else if (action == QLatin1String("switch output"))
            outcome = op.SwitchOutput(which);
        else if (action == QLatin1String("restart")) {
            // Settle returns true here because the dialogs answer yes. restartDeclined shows it
            // returning false when they answer no.
            OperationPlan plan = d.PlanRestart();
            QVERIFY(s.dialogs.Settle(plan));
            outcome = d.Restart(plan);
        } else if (action == QLatin1String("factory reset")) {
            OperationPlan plan = d.PlanFactoryReset();
            // The backup question is answered in advance, so only the confirmation reaches the
            // dialogs.
            plan.Answer(PlanQuestion::Kind::Backup, false);
            QVERIFY(s.dialogs.Settle(plan));
            outcome = d.FactoryReset(plan);
        }
        QVERIFY2(outcome.Ok(), qPrintable(outcome.Text()));
        // The device reads from a pseudo-terminal, so the test waits until the first line has
        // arrived.
        QTRY_VERIFY(!s.received.isEmpty());
        QCOMPARE(s.received.first(), frame);
        // Each action leaves the session not busy once it returns.
        QVERIFY(!d.Busy());

        // What the device and the tool hold afterwards.
        const DeviceState& dev = s.sim.State();
        if (action == QLatin1String("read setting"))
            QCOMPARE(d.Values().Number(Setting::DialingMode), 1); // "Dial all"
        if (Setting(which) == Setting::In1Filter && action == QLatin1String("upload setting"))
            QCOMPARE(dev.Settings.value(231), QStringList{QStringLiteral("5")});
        if (Setting(which) == Setting::In2Filter && action == QLatin1String("upload setting"))
            QCOMPARE(dev.Settings.value(234), QStringList{QStringLiteral("3")});
        if (action == QLatin1String("upload row") && which == 6) {
            QCOMPARE(s.sim.State().Row(6)->Number, QStringLiteral("0044123"));
            QCOMPARE(s.sim.State().Row(6)->IncomingCall, 1);
            // After a single-row upload, the tool's row is still marked as changed.
            QCOMPARE(mt.Row(6)->REC_IS_CHANGED, 1); // the row button keeps the mark
        }
        if (action == QLatin1String("read row"))
            QCOMPARE(mt.Row(6)->NUMBER, QStringLiteral("0999"));
        if (action == QLatin1String("switch output"))
            QCOMPARE(dev.Outputs & 1, 1); // restored: off again
        if (action == QLatin1String("restart")) {
            // Written once, no acknowledgement awaited; done once the unit has started again.
            // The next request waits as usual, so a device that does not answer fails it.
            QVERIFY(!s.sim.Restarting());
            // Only one frame reached the device for the restart.
            QCOMPARE(s.received.size(), 1);
            // With the device silent and a 50 ms wait, the next read shows that requests after a
            // restart still wait for an answer.
            s.sim.Faults().Silent = true;
            SetWait(d, &SessionOptions::ExchangeWaitMs, 50);
            QCOMPARE(d.Operations().ReadSetting(Setting::CallRetries).Why,
                     Outcome::Cause::NoAnswer);
        }
        if (action == QLatin1String("factory reset")) {
            // The information box can appear after the reset's outcome has returned, so the test
            // waits for it.
            QTRY_COMPARE(s.BoxTexts(QStringLiteral("information")),
                         QStringList{QStringLiteral("Successfully reset to factory settings.")});
            // The session signals the factory reset exactly once.
            QCOMPARE(factoryNotice.size(), 1);
        }
    }

    // Values arriving as replies or as settings-file lines.
    void receivedValues_data() {
        // number -1 means the value stays as it was; for outputs, the period also stays. text is
        // compared only when it is not null.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("number"); // -1: unchanged
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("text");
        const auto crc = [](const char* t) { return AddCrcTrailer(QString::fromLatin1(t)); };
        QTest::newRow("duration beyond its hint")
            << crc("$$379,9,90,") << int(Setting::CallDuration) << 90 << 0 << QString();
        // A settings-file line uses the upload command (381) instead of the reply (379), carries
        // no trailer, and still sets the value.
        QTest::newRow("file line 381")
            << QStringLiteral("$$381,5,12") << int(Setting::CallDuration) << 12 << 0 << QString();
        QTest::newRow("acknowledge sms on")
            << crc("$$273,9,1,") << int(Setting::AcknowledgeSms) << 1 << 0 << QString();
        // Code 5 is outside the dialing choices 0, 1 but is stored anyway. Only uploads from the
        // tool are checked against the rule.
        QTest::newRow("code with no entry")
            << crc("$$267,9,5,") << int(Setting::DialingMode) << 5 << 0 << QString();
        // A field that is not a number leaves the old value untouched.
        QTest::newRow("not a number")
            << crc("$$382,9,x,") << int(Setting::AutomaticReport) << -1 << 0 << QString();
        QTest::newRow("pulse with its period")
            << crc("$$237,9,2,17,") << int(Setting::Out1) << 2 << 17 << QString();
        QTest::newRow("trigger reported with 0")
            << crc("$$240,9,1,0,") << int(Setting::Out2) << 1 << 0 << QString();
        // LED mode on Out 1 is accepted from the device, even though valueChecks refuses it when
        // it is typed in.
        QTest::newRow("LED on Out 1")
            << crc("$$237,9,3,0,") << int(Setting::Out1) << 3 << 0 << QString();
        // An output line without its period leaves both mode and period unchanged.
        QTest::newRow("output period missing")
            << crc("$$237,9,2,") << int(Setting::Out1) << -1 << 0 << QString();
        // The restore flag 4 is kept as 1.
        QTest::newRow("restore flag 4")
            << crc("$$279,9,4,") << int(Setting::In2Restore) << 1 << 0 << QString();
        QTest::newRow("filter") << crc("$$236,9,45,") << int(Setting::In2Filter) << 45 << 0
                                << QString();
        QTest::newRow("name as received") << crc("$$100,9,Office 7,") << int(Setting::DeviceName)
                                          << -1 << 0 << QStringLiteral("Office 7");
        QTest::newRow("input text")
            << crc("$$264,9,Door,") << int(Setting::In2Text) << -1 << 0 << QStringLiteral("Door");
    }

    // A fresh, unopened session supplies the starting values that the unchanged rows compare
    // against.
    void receivedValues() {
        QFETCH(QString, line);
        QFETCH(int, setting);
        QFETCH(int, number);
        QFETCH(int, period);
        QFETCH(QString, text);
        DeviceSession d;
        const Setting which = Setting(setting);
        // The values are read before parsing so that the rows with -1 can expect them back.
        const int before = d.Values().Number(which);
        const int periodBefore = d.Values().Period(which);
        // A settings-file line carries no trailer; the file reader does not check one.
        d.Dispatch().ParseMessage(line, line.contains(QLatin1Char('*')));
        QCOMPARE(d.Values().Number(which), number < 0 ? before : number);
        if (SettingsValues::IsOutput(which)) {
            QCOMPARE(d.Values().Period(which), number < 0 ? periodBefore : period);
            // The period counts as enabled only in pulse mode. When the line is rejected, the
            // number is -1, so the flag is expected to be off.
            QCOMPARE(d.Values().PeriodEnabled(which), number == OutputModePulse);
        }
        if (!text.isNull())
            QCOMPARE(d.Values().Text(which), text);
    }

    // What a value the device reported, or the mode rule set, goes back as.
    void uploadsKeepTheValue_data() {
        // text is the file form, with sequence 1 and no trailer. period -1 leaves the period
        // unset, so the mode rule decides it.
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("period"); // -1: the mode rule's
        QTest::addColumn<QString>("text");
        // A mode other than pulse goes back with period 0.
        QTest::newRow("non-pulse period 0")
            << int(Setting::Out2) << 1 << -1 << QStringLiteral("$$242,1,1,0");
        QTest::newRow("pulse keeps 9")
            << int(Setting::Out2) << 2 << 9 << QStringLiteral("$$242,1,2,9");
        // Formatting does no value check, so a code the tool would refuse when typed is written
        // back as the device reported it.
        QTest::newRow("LED on Out 1 sent back")
            << int(Setting::Out1) << 3 << 0 << QStringLiteral("$$239,1,3,0");
        QTest::newRow("unlisted dialing code")
            << int(Setting::DialingMode) << 5 << 0 << QStringLiteral("$$269,1,5");
        QTest::newRow("restore flag")
            << int(Setting::In1Restore) << 1 << 0 << QStringLiteral("$$278,1,1");
        // The filter line keeps the trailing empty field seen in its link frame "$$233,7,5,,".
        QTest::newRow("filter keeps its comma")
            << int(Setting::In1Filter) << 5 << 0 << QStringLiteral("$$233,1,5,");
    }

    void uploadsKeepTheValue() {
        QFETCH(int, setting);
        QFETCH(int, number);
        QFETCH(int, period);
        QFETCH(QString, text);
        DeviceSession d;
        const Setting which = Setting(setting);
        d.Values().SetNumber(which, number);
        if (period >= 0)
            d.Values().SetPeriod(which, period);
        // A write-only QBuffer stands in as the settings file, so the exact bytes written can be
        // compared.
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        // The file form is returned and also written with a CRLF line end.
        QCOMPARE(d.Settings().FormatSettingUpload(which, UploadTarget::File, &file), text);
        QCOMPARE(file.data(), text.toLatin1() + "\r\n");
        // Writing the file line used sequence number 1, so the next one is 2.
        QCOMPARE(d.Link().NextSeqNo(), quint16(2));
        // The same fields on the link, with the next number and the trailer.
        const QString link = QStringLiteral("$$") + text.mid(2, 3) + QStringLiteral(",2,") +
                             text.mid(8) + QLatin1Char(',');
        QCOMPARE(d.Settings().FormatSettingUpload(which, UploadTarget::Link), AddCrcTrailer(link));
    }

    // Texts for the device: commas, Cyrillic and the operator's answer to question 333.
    void latinTexts_data() {
        // asked is the Latin form quoted in the question; empty means no question is asked. stored
        // is what the device keeps; empty means nothing was sent. seqSpent is how far the sequence
        // number moves.
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("asked");  // empty: no question
        QTest::addColumn<QString>("stored"); // empty: nothing sent
        QTest::addColumn<int>("seqSpent");
        // A comma is replaced by a space and still triggers the question, even though the text is
        // otherwise Latin.
        QTest::newRow("comma, yes")
            << int(Setting::DeviceName) << QStringLiteral("Office,North") << true
            << QStringLiteral("Office North") << QStringLiteral("Office North") << 1;
        QTest::newRow("latin, no question")
            << int(Setting::DeviceName) << QStringLiteral("Office 7") << true << QStringLiteral("")
            << QStringLiteral("Office 7") << 1;
        QTest::newRow("cyrillic name, no")
            << int(Setting::DeviceName) << QStringLiteral("Офис") << false << QStringLiteral("Ofis")
            << QStringLiteral("") << 0;
        QTest::newRow("cyrillic input, yes")
            << int(Setting::In1Text) << QStringLiteral("Врата") << true << QStringLiteral("Vrata")
            << QStringLiteral("Vrata") << 1;
        QTest::newRow("cyrillic input, no")
            << int(Setting::In2Text) << QStringLiteral("Щора") << false << QStringLiteral("SHTora")
            << QStringLiteral("") << 0;
    }

    // The plan is built and settled before any send, so declining costs no sequence number and
    // writes nothing.
    void latinTexts() {
        QFETCH(int, setting);
        QFETCH(QString, typed);
        QFETCH(bool, answer);
        QFETCH(QString, asked);
        QFETCH(QString, stored);
        QFETCH(int, seqSpent);
        SimSession s;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        const Setting which = Setting(setting);
        d.Values().SetText(which, typed);
        s.dialogs.Answer = answer;
        const quint16 seqBefore = d.Link().NextSeqNo();
        const int reply = SpecOf(which).Reply;
        const QStringList before = s.sim.State().Settings.value(reply);
        // Asked before anything is sent; only the Latin question matters here.
        OperationPlan plan = d.PlanUpload({which}, CaptionOf(which));
        // The other question is answered in advance, so the Latin question is the only one the
        // dialogs see.
        plan.Answer(PlanQuestion::Kind::NotFromThisUnit, true);
        // The result of Settle is ignored because a declined plan is one of the cases tested.
        s.dialogs.Settle(plan);
        const Outcome sent = d.UploadSetting(which, plan);
        // The upload succeeds exactly in the rows where the device ends up storing a text.
        QCOMPARE(sent.Ok(), !stored.isEmpty());
        const QStringList questions = s.BoxTexts(QStringLiteral("yesno"));
        if (asked.isEmpty()) {
            QVERIFY(questions.isEmpty());
        } else {
            // The question quotes the Latin form and ends with '?'.
            QCOMPARE(questions, QStringList{QStringLiteral("Entered text should be Latin. Would "
                                                           "you like exchange with Latin - ") +
                                            asked + QLatin1Char('?')});
        }
        if (stored.isEmpty()) {
            // A declined upload leaves the sequence number, the received frames and the device's
            // stored value exactly as they were.
            QCOMPARE(sent.Why, Outcome::Cause::Declined);
            QCOMPARE(sent.Step, CaptionOf(which));
            QCOMPARE(d.Link().NextSeqNo(), quint16(seqBefore + seqSpent));
            QCOMPARE(s.received.size(), 0);
            QCOMPARE(s.sim.State().Settings.value(reply), before);
        } else {
            QCOMPARE(s.sim.State().Settings.value(reply), QStringList{stored});
        }
    }

    // 0 is accepted and, by the row name, disables the notice. Values from 1 to 4 are refused,
    // while 5 and 180 are sent.
    void powerSupplyNotification_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("sent");
        QTest::newRow("0 disables") << 0 << true;
        QTest::newRow("3 is refused") << 3 << false;
        QTest::newRow("1 is refused") << 1 << false;
        QTest::newRow("5") << 5 << true;
        QTest::newRow("180") << 180 << true;
    }

    // Unlike valueChecks, this test goes through UploadOne, which also shows the refusal and asks
    // for focus.
    void powerSupplyNotification() {
        QFETCH(int, seconds);
        QFETCH(bool, sent);
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        // The spy counts focus requests, which happen only on a refusal.
        QSignalSpy focus(&d.Settings(), &SettingsCatalogue::FocusRequested);
        d.Values().SetNumber(Setting::PowerSupplyNotification, seconds);
        const Outcome o = d.Settings().UploadOne(Setting::PowerSupplyNotification);
        QCOMPARE(o.Ok(), sent);
        QCOMPARE(s.received.size(), sent ? 1 : 0);
        if (sent) {
            // The device keeps the value under reply 270; the upload command is 270+2 = 272, as in
            // the setup upload list.
            QCOMPARE(s.sim.State().Settings.value(270), QStringList{QString::number(seconds)});
            // A successful send shows no box at all.
            QVERIFY(s.dialogs.Boxes.isEmpty());
        } else {
            QCOMPARE(o.Why, Outcome::Cause::Refused);
            QCOMPARE(o.Step, CaptionOf(Setting::PowerSupplyNotification));
            // Told is set, so the operator has already seen this refusal.
            QVERIFY(o.Told);
            // The box shows the setting's own message, not the generic refusal text from
            // valueChecks.
            QCOMPARE(s.BoxTexts(QStringLiteral("error")),
                     QStringList{
                         QStringLiteral("'Power supply notification' can't be less than 5 sec.")});
            QCOMPARE(focus.size(), 1);
        }
    }

    // Every setting's read and upload reach its own triple, and a silent device leaves the
    // value alone.
    void readAndUploadEachSetting() {
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        // The spec array is indexed by the Setting value, which the check at 635 confirms for
        // every entry.
        const SettingSpec* specs = SettingSpecs();
        for (int i = 0; i < SettingCount; ++i) {
            const SettingSpec& spec = specs[i];
            QCOMPARE(spec.Which, Setting(i));
            const Outcome read = d.Settings().ReadOne(spec.Which);
            QVERIFY2(read.Ok(), qPrintable(read.Text()));
            const Outcome upload = d.Settings().UploadOne(spec.Which);
            QVERIFY2(upload.Ok(), qPrintable(upload.Text()));
            // TakeCommands is drained on every pass, so each pass sees only its own read (reply+1)
            // followed by its upload (reply+2).
            QCOMPARE(s.TakeCommands(), (QList<int>{spec.Reply + 1, spec.Reply + 2}));
        }
        // No received lines remain beyond those already taken.
        QVERIFY(s.received.isEmpty());
        s.sim.Faults().Silent = true;
        // The value is set before the silent read, so the check at 650 can show that a failed read
        // keeps it.
        d.Values().SetNumber(Setting::CallRetries, 4);
        const Outcome o = d.Settings().ReadOne(Setting::CallRetries);
        QCOMPARE(o.Why, Outcome::Cause::NoAnswer);
        QCOMPARE(o.Step, CaptionOf(Setting::CallRetries));
        // The outcome names the read command: retries reply 373, plus one.
        QCOMPARE(o.Request, qint16(374));
        // LastOutcome records the same failure as the returned outcome.
        QCOMPARE(d.Settings().LastOutcome().Why, o.Why);
        QCOMPARE(d.Values().Number(Setting::CallRetries), 4);
        // A failed ReadOne shows no box.
        QVERIFY(s.dialogs.Boxes.isEmpty());
    }

    void statusDecoding_data() {
        // After "$$40,seq", the fields are inputs, outputs, signal, supply and battery. A set bit
        // means inactive or off. For example, inputs 6 (binary 110) gives In 1 active and In 2
        // inactive, and outputs 5 (binary 101) gives Out 1 off and Out 2 on.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<bool>>("active"); // In 1, In 2, Out 1, Out 2
        QTest::addColumn<int>("signal");
        QTest::addColumn<double>("supply");
        QTest::addColumn<double>("battery");
        const auto crc = [](const char* t) { return AddCrcTrailer(QString::fromLatin1(t)); };
        QTest::newRow("example") << QStringLiteral("$$40,8,1,2,55,12.30,4.05,*33646")
                                 << QList<bool>{false, true, true, false} << 55 << 12.30 << 4.05;
        QTest::newRow("inputs 3, outputs 0")
            << crc("$$40,8,3,0,10,11.5,3.9,") << QList<bool>{false, false, true, true} << 10 << 11.5
            << 3.9;
        QTest::newRow("inputs 0, outputs 3")
            << crc("$$40,8,0,3,0,0,0,") << QList<bool>{true, true, false, false} << 0 << 0.0 << 0.0;
        QTest::newRow("beyond 3: bits decide")
            << crc("$$40,8,6,5,1,1,1,") << QList<bool>{true, false, false, true} << 1 << 1.0 << 1.0;
        // Applied up to the bad field; the rest keeps the earlier values (all start at 0).
        QTest::newRow("bad signal") << crc("$$40,8,0,0,x,12.30,4.05,")
                                    << QList<bool>{true, true, true, true} << 0 << 0.0 << 0.0;
        // Inputs 0 were applied, but the bad outputs field stops decoding, so both outputs keep
        // their starting off state.
        QTest::newRow("bad outputs") << crc("$$40,8,0,z,7,12.30,4.05,")
                                     << QList<bool>{true, true, false, false} << 0 << 0.0 << 0.0;
        // A line without a trailer and without its last field still applies every field it has.
        QTest::newRow("battery missing")
            << QStringLiteral("$$40,8,2,1,30,12.5") << QList<bool>{true, false, false, true} << 30
            << 12.5 << 0.0;
        // Without the $$ marker, nothing is applied.
        QTest::newRow("no marker") << QStringLiteral("40,8,0,0,1,1,1")
                                   << QList<bool>{false, false, false, false} << 0 << 0.0 << 0.0;
    }

    // The fields are applied directly on an unopened session, so the line is the only input.
    void statusDecoding() {
        QFETCH(QString, line);
        QFETCH(QList<bool>, active);
        QFETCH(int, signal);
        QFETCH(double, supply);
        QFETCH(double, battery);
        DeviceSession d;
        DeviceStatus& st = d.Status();
        st.ApplyStatusReply(line);
        QCOMPARE((QList<bool>{st.In1Active, st.In2Active, st.Out1On, st.Out2On}), active);
        QCOMPARE(st.SignalLevel, signal);
        QCOMPARE(st.SupplyVoltage, supply);
        QCOMPARE(st.BatteryVoltage, battery);
        // A button shows RESTORE for an output that is on and SET for one that is off. An input's
        // hint reads Activated or Deactivated.
        QCOMPARE(DeviceStatus::OutputCaption(st.Out1On),
                 active.at(2) ? QStringLiteral("RESTORE") : QStringLiteral("SET"));
        QCOMPARE(DeviceStatus::InputHint(st.In1Active),
                 active.at(0) ? QStringLiteral("Activated") : QStringLiteral("Deactivated"));
    }

    // SET switches the output on, the status read shows it, and the button then restores it.
    void outputSwitching() {
        // The device's Outputs value uses the same bits as the status line: a clear bit means the
        // output is on.
        SimSession s;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        QVERIFY(d.Operations().ReadStatus().Ok());
        QVERIFY(!d.Status().Out2On);
        // Out 2 is off, so the switch sends SET, and the device clears bit 2.
        QVERIFY(d.Operations().SwitchOutput(2).Ok());
        QCOMPARE(s.sim.State().Outputs & 2, 0);
        QVERIFY(!d.Status().Out2On); // follows the next status reply only
        // The spy is created after the switch, so it records only the next status read.
        QSignalSpy busy(&d, &DeviceSession::BusyChanged);
        QVERIFY(d.Operations().ReadStatus().Ok());
        // The status read held the device controls and let them go again.
        QCOMPARE(QList<QList<QVariant>>(busy),
                 (QList<QList<QVariant>>{{true, true}, {false, true}}));
        QVERIFY(d.Status().Out2On);
        QVERIFY(d.Operations().SwitchOutput(2).Ok());
        // The order is: status (41), SET Out 2 (399), status (41), RESTORE Out 2 (402).
        QCOMPARE(s.TakeCommands(), (QList<int>{41, 399, 41, 402}));
        // After the restore, bit 2 is set again, which means Out 2 is off.
        QCOMPARE(s.sim.State().Outputs & 2, 2);
        QVERIFY(s.dialogs.Boxes.isEmpty());
        QVERIFY(!d.Busy());
    }

    // Both plans are answered no, so no frame is written and each run returns Declined.
    void restartDeclined() {
        SimSession s;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        s.dialogs.Answer = false;
        OperationPlan restart = d.PlanRestart();
        // Settle returns false for a plan the operator declined, and Restart then refuses the
        // plan.
        QVERIFY(!s.dialogs.Settle(restart));
        QCOMPARE(d.Restart(restart).Why, Outcome::Cause::Declined);
        OperationPlan factory = d.PlanFactoryReset();
        QVERIFY(!s.dialogs.Settle(factory));
        QCOMPARE(d.FactoryReset(factory).Why, Outcome::Cause::Declined);
        // Both confirmations were asked, in the order the plans were made.
        QCOMPARE(s.BoxTexts(QStringLiteral("yesno")),
                 (QStringList{QStringLiteral("Do you want to restart device?"),
                              QStringLiteral("Do you want to Reset to Factory Settings?")}));
        QVERIFY(s.received.isEmpty());
        // The next request waits for its acknowledgement: a silent device fails it.
        s.sim.Faults().Silent = true;
        // RequestSetting returns false when the exchange fails, and LastOutcome keeps the reason.
        QVERIFY(!d.Settings().RequestSetting(Setting::CallRetries));
        QCOMPARE(d.Settings().LastOutcome().Why, Outcome::Cause::NoAnswer);
        // The failed request still releases the busy state.
        QVERIFY(!d.Busy());
    }
};

QTEST_GUILESS_MAIN(TestSettingsLink)
#include "tst_settings_link.moc"
