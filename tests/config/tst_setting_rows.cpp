// The one table of settings: the whole-tab steps it gives, the values each row allows, why a
// unit cannot hold a row, and that a refused value sends nothing of its operation.

#include "SimSession.h"
#include "config/DeviceOperations.h"
#include "config/NumbersTable.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Dispatcher.h"
#include "protocol/Frame.h"
#include "resources/StringTable.h"

#include <QtTest>

namespace {

// The requests (reads) or uploads of a tab as command numbers; -1 stands for the numbers.
QList<int> Commands(TabOperation operation) {
    // The list keeps the order of StepsOf, so the comparisons in tabStepsFollowTheTable check the
    // order of the steps as well as which commands they send.
    QList<int> out;
    for (const OperationStep& step : StepsOf(operation)) {
        switch (step.What) {
        case OperationStep::Read:
            // A read step sends its reply number plus one. For example, the dialing mode keeps its
            // value under 267 on the simulated device, so reading it sends 268.
            out.append(step.Reply + 1);
            break;
        case OperationStep::Upload:
            // An upload step looks up the reply number in the spec of the step's own setting and
            // adds two. For example, In 1 filter is kept under 231, so it goes out as 233.
            out.append(SpecOf(step.Which).Reply + 2);
            break;
        case OperationStep::ReadNumbers:
        case OperationStep::UploadNumbers:
            // Each numbers step adds a single -1, however many rows it covers, so the expected
            // lists do not depend on the contents of the numbers table.
            out.append(-1);
            break;
        }
    }
    return out;
}

} // namespace

// Each test here works on the static settings table or on a session that is never opened, except
// numbersRowCodes and refusedValueSendsNothing, which open a simulated link to show that a refusal
// sends nothing.
class TestSettingRows : public QObject {
    Q_OBJECT

private slots:
    // The expected lists mix reads (reply+1) and uploads (reply+2). The read lists start with 91,
    // which also begins the in/out read; neither upload list contains it. The in/out upload does
    // not follow the order of its read: 263 and 266 come before 233.
    void tabStepsFollowTheTable_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QList<int>>("commands");
        QTest::newRow("read setup")
            << int(TabOperation::ReadDeviceSetup)
            << QList<int>{91, 101, 95, 97, 139, -1, 380, 374, 383, 268, 271, 274};
        QTest::newRow("upload setup") << int(TabOperation::UploadDeviceSetup)
                                      << QList<int>{102, -1, 381, 375, 384, 269, 272, 275};
        QTest::newRow("read in/out") << int(TabOperation::ReadInOuts)
                                     << QList<int>{91, 41, 232, 235, 238, 241, 262, 265, 277, 280};
        QTest::newRow("upload in/out") << int(TabOperation::UploadInOuts)
                                       << QList<int>{263, 266, 233, 236, 239, 242, 278, 281};
    }
    // The data column holds a plain int, so the value is cast back to TabOperation before the
    // steps are built.
    void tabStepsFollowTheTable() {
        QFETCH(int, operation);
        QFETCH(QList<int>, commands);
        QCOMPARE(Commands(TabOperation(operation)), commands);
    }

    // A row sets a number and period for numeric settings, or a text for text settings; the other
    // columns are ignored. The refusal text is what follows the fixed prefix that valueChecks
    // adds.
    void valueChecks_data() {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal"); // empty: allowed
        // The data columns are int, so each Setting is converted once through this lambda.
        const auto s = [](Setting x) { return int(x); };
        // These rows test the bounds 1 and 65535, each allowed, and the values just outside them
        // on each side, plus a negative number.
        QTest::newRow("duration 1") << s(Setting::CallDuration) << 1 << 0 << ""
                                    << "";
        QTest::newRow("duration 65535") << s(Setting::CallDuration) << 65535 << 0 << ""
                                        << "";
        QTest::newRow("duration 0") << s(Setting::CallDuration) << 0 << 0 << ""
                                    << "0 is outside 1..65535";
        QTest::newRow("duration 65536") << s(Setting::CallDuration) << 65536 << 0 << ""
                                        << "65536 is outside 1..65535";
        QTest::newRow("duration -5") << s(Setting::CallDuration) << -5 << 0 << ""
                                     << "-5 is outside 1..65535";
        QTest::newRow("retries 9") << s(Setting::CallRetries) << 9 << 0 << ""
                                   << "9 is outside 1..5";
        QTest::newRow("report 720") << s(Setting::AutomaticReport) << 720 << 0 << ""
                                    << "";
        QTest::newRow("dialing 7") << s(Setting::DialingMode) << 7 << 0 << ""
                                   << "7 is outside 0, 1";
        // The allowed set has a gap: 0 passes and 5..180 passes, so 180 is allowed while 100000 is
        // refused. The message lists both parts of the set.
        QTest::newRow("supply 0") << s(Setting::PowerSupplyNotification) << 0 << 0 << ""
                                  << "";
        QTest::newRow("supply 180") << s(Setting::PowerSupplyNotification) << 180 << 0 << ""
                                    << "";
        QTest::newRow("supply 100000") << s(Setting::PowerSupplyNotification) << 100000 << 0 << ""
                                       << "100000 is outside 0, 5..180";
        QTest::newRow("filter 61") << s(Setting::In1Filter) << 61 << 0 << ""
                                   << "61 is outside 1..60";
        // Mode 2 with period 255 sits on the upper bound of 0..255. The next rows show that Out 1
        // refuses mode 3 while Out 2 accepts it.
        QTest::newRow("out 1 pulse") << s(Setting::Out1) << 2 << 255 << ""
                                     << "";
        QTest::newRow("out 1 led") << s(Setting::Out1) << 3 << 0 << ""
                                   << "3 is outside 1, 2";
        QTest::newRow("out 2 led") << s(Setting::Out2) << 3 << 0 << ""
                                   << "";
        QTest::newRow("out 1 mode 9") << s(Setting::Out1) << 9 << 0 << ""
                                      << "9 is outside 1, 2";
        // These period rows use mode 2, so the refusal comes from the period and not the mode.
        // Both 256 and -1 are reported with the "period" prefix.
        QTest::newRow("out 2 period 256") << s(Setting::Out2) << 2 << 256 << ""
                                          << "period 256 is outside 0..255";
        QTest::newRow("out 1 period -1") << s(Setting::Out1) << 2 << -1 << ""
                                         << "period -1 is outside 0..255";
        QTest::newRow("restore 2") << s(Setting::In2Restore) << 2 << 0 << ""
                                   << "2 is outside 0, 1";
        // Exactly 40 characters pass; the limit counts the Latin form, as the row below shows.
        QTest::newRow("name of 40") << s(Setting::DeviceName) << 0 << 0 << QString(40, 'N') << "";
        QTest::newRow("name of 300")
            << s(Setting::DeviceName) << 0 << 0 << QString(300, 'N') << "longer than 40 characters";
        // The device gets the Latin form: "Ж" becomes two letters.
        QTest::newRow("name longer in Latin")
            << s(Setting::DeviceName) << 0 << 0 << QString(21, QChar(0x0416))
            << "longer than 40 characters";
        // A star or a line end (either \n or \r) is refused for the device name and for input
        // texts alike.
        QTest::newRow("name with star") << s(Setting::DeviceName) << 0 << 0 << "Pump*2"
                                        << "holds a character a frame cannot carry (*, line end)";
        QTest::newRow("text with line end")
            << s(Setting::In1Text) << 0 << 0 << "Door\nopen"
            << "holds a character a frame cannot carry (*, line end)";
        QTest::newRow("text with carriage return")
            << s(Setting::In2Text) << 0 << 0 << "Door\ropen"
            << "holds a character a frame cannot carry (*, line end)";
        // Input texts stop at 20 characters, half the limit of the device name.
        QTest::newRow("text of 21")
            << s(Setting::In2Text) << 0 << 0 << QString(21, 'x') << "longer than 20 characters";
    }
    // The session is never opened, so CheckValue runs only the table's rule and nothing can reach
    // a device.
    void valueChecks() {
        QFETCH(int, setting);
        QFETCH(int, number);
        QFETCH(int, period);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        // The refusal texts in the data are English, so the UI language is fixed before the
        // outcome text is built.
        SetUiLanguage(LangEnglish);
        DeviceSession session;
        const auto which = Setting(setting);
        SettingsValues& values = session.Values();
        // A text setting takes only the text column. A numeric one takes the number, and an output
        // also takes the period, which valueChecks_data can then refuse on its own.
        if (SettingsValues::IsText(which)) {
            values.SetText(which, text);
        } else {
            values.SetNumber(which, number);
            if (SettingsValues::IsOutput(which))
                values.SetPeriod(which, period);
        }
        const Outcome o = session.Settings().CheckValue(which);
        if (refusal.isEmpty()) {
            QVERIFY2(o.Ok(), qPrintable(o.Text()));
            return;
        }
        // Every refusal has the same form: the setting's caption, the fixed prefix, then the
        // rule's own message.
        QCOMPARE(o.Why, Outcome::Cause::Refused);
        // Nothing went out: the text names no request.
        QCOMPARE(o.Text(), CaptionOf(which) +
                               QStringLiteral(": refused by the check, nothing sent: ") + refusal);
        // The outcome still carries the upload command it would have sent. For call duration, that
        // is 379+2 = 381.
        QCOMPARE(o.Request, qint16(SpecOf(which).Reply + 2));
    }

    // The lists a setting offers: each code with its caption, in the order shown.
    void choices_data() {
        // Codes and text ids are kept in separate lists, so each column is compared in the table's
        // own order.
        QTest::addColumn<int>("setting");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QList<int>>("texts");
        const auto s = [](Setting x) { return int(x); };
        QTest::newRow("dialing mode")
            << s(Setting::DialingMode) << QList<int>{0, 1} << QList<int>{515, 516};
        QTest::newRow("acknowledge sms")
            << s(Setting::AcknowledgeSms) << QList<int>{0, 1} << QList<int>{519, 520};
        // Out 1 has no LED mode.
        QTest::newRow("out 1") << s(Setting::Out1) << QList<int>{1, 2} << QList<int>{512, 513};
        QTest::newRow("out 2") << s(Setting::Out2) << QList<int>{1, 2, 3}
                               << QList<int>{512, 513, 514};
        // Both choices of the restore flag carry text id 0 in the table.
        QTest::newRow("restore") << s(Setting::In2Restore) << QList<int>{0, 1} << QList<int>{0, 0};
    }
    void choices() {
        QFETCH(int, setting);
        QFETCH(QList<int>, codes);
        QFETCH(QList<int>, texts);
        // The rule comes straight from the static spec, so no session is needed.
        const ValueRule& rule = SpecOf(Setting(setting)).Value;
        QList<int> actualCodes;
        QList<int> actualTexts;
        // Only the first ChoiceCount entries are read, so entries past the count do not affect the
        // test.
        for (int i = 0; i < rule.ChoiceCount; ++i) {
            actualCodes.append(rule.Choices[i].Code);
            actualTexts.append(rule.Choices[i].TextId);
        }
        QCOMPARE(actualCodes, codes);
        QCOMPARE(actualTexts, texts);
    }

    // fw and hw are written as integers: 212 stands for 2.12, and 118 for 1.18. An empty why means
    // the unit holds the row.
    void whyAUnitCannotHoldARow_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("hw");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("why");
        QTest::newRow("2.12 holds restore") << 212 << 220 << int(Setting::In1Restore) << "";
        QTest::newRow("2.03 lacks dialing mode")
            << 203 << 220 << int(Setting::DialingMode) << "needs firmware 2.04 or 1.17";
        QTest::newRow("2.03 lacks supply")
            << 203 << 220 << int(Setting::PowerSupplyNotification) << "needs firmware 2.04";
        QTest::newRow("1.18 lacks restore")
            << 118 << 110 << int(Setting::In2Restore) << "needs firmware 2.08 or 1.21";
        QTest::newRow("1.18 holds texts") << 118 << 110 << int(Setting::In1Text) << "";
    }
    // The identity is set on a session that is never opened, so the answer depends only on these
    // two numbers and the table.
    void whyAUnitCannotHoldARow() {
        QFETCH(int, fw);
        QFETCH(int, hw);
        QFETCH(int, setting);
        QFETCH(QString, why);
        SetUiLanguage(LangEnglish);
        DeviceSession session;
        session.Identity().FwVersion = fw;
        session.Identity().HwVersion = hw;
        QCOMPARE(session.Settings().WhyNotOffered(Setting(setting)), why);
        // Offered must agree with WhyNotOffered: a row is offered exactly when no reason is given.
        QCOMPARE(session.Settings().Offered(Setting(setting)), why.isEmpty());
    }

    // A numbers row's codes are checked like a setting's value; a free slot goes out with
    // zeros whatever it holds, so its codes do not matter.
    void numbersRowCodes_data() {
        // The three codes go in this order: incoming call (0..7), action In 1 (0..3), action In 2
        // (0..3). Row 300 stands for the extended part of the table.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QList<int>>("codes"); // incoming call, action In 1, action In 2
        QTest::addColumn<QString>("refusal");
        QTest::newRow("main row ok") << 2 << "+359888" << QList<int>{7, 3, 0} << "";
        QTest::newRow("incoming 9")
            << 2 << "+359888" << QList<int>{9, 0, 0} << "Incoming call: 9 is outside 0..7";
        // Both actions hold 9 here, yet only the In 1 message is expected, so the first failing
        // code is the one reported.
        QTest::newRow("action 9") << 3 << "0888" << QList<int>{1, 9, 9}
                                  << "Action of 'In1': 9 is outside 0..3";
        QTest::newRow("in 2 action 4")
            << 4 << "0888" << QList<int>{1, 0, 4} << "Action of 'In2': 4 is outside 0..3";
        // The number is empty, so the slot is free and its out-of-range codes are never checked.
        QTest::newRow("free slot") << 2 << "" << QList<int>{9, 9, 9} << "";
        QTest::newRow("extended row ok") << 300 << "0044" << QList<int>{5, 0, 0} << "";
        QTest::newRow("extended incoming 8")
            << 300 << "0044" << QList<int>{8, 0, 0} << "Incoming call: 8 is outside 0..7";
    }
    void numbersRowCodes() {
        QFETCH(int, row);
        QFETCH(QString, number);
        QFETCH(QList<int>, codes);
        QFETCH(QString, refusal);
        SetUiLanguage(LangEnglish);
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        // The codes are stored in table order; the last two arguments are left at 0.
        d.Numbers().StoreNumberRow(row, number, codes.at(0), codes.at(1), codes.at(2), 0, 0);
        // The row is marked as changed before the tab upload runs.
        d.Numbers().SetRecIsChanged(row, true);
        const Outcome o = d.Operations().RunTab(TabOperation::UploadDeviceSetup);
        if (refusal.isEmpty()) {
            QVERIFY2(o.Ok(), qPrintable(o.Text()));
            return;
        }
        QCOMPARE(o.Why, Outcome::Cause::Refused);
        // The step names the numbers row, and Detail holds the bare rule message, without the
        // caption prefix that valueChecks sees.
        QCOMPARE(o.Step, StepName::NumbersRow(row));
        QCOMPARE(o.Detail, refusal);
        // Not even the setup commands of the tab went out: a refused row stops the whole upload
        // before anything is sent.
        QVERIFY(s.TakeCommands().isEmpty());
        // The operator sees exactly one error box, built from the row's step name and the same
        // message.
        QCOMPARE(s.BoxTexts(QStringLiteral("error")),
                 QStringList{StepName::NumbersRow(row) + QStringLiteral(": ") + refusal});
    }

    // A value received from the unit may lie outside its row: it is shown as received, but
    // neither its own upload nor the tab's upload sends anything until it is changed.
    void refusedValueSendsNothing() {
        // The link is opened so that the test can show that nothing at all is written to it.
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        // The name and the retries (2, inside 1..5) are given allowed values, so the refusal the
        // test expects comes from the automatic report.
        d.Values().SetText(Setting::DeviceName, QStringLiteral("Barn"));
        d.Values().SetNumber(Setting::CallRetries, 2);
        // The line goes through the dispatcher as if the unit had sent it: reply 382 with the
        // value 900 and a valid trailer.
        d.Dispatch().HandleIncomingLine(AddCrcTrailer(QStringLiteral("$$382,9,900")));
        // The received value is kept exactly as it arrived, even though an upload of it is refused
        // below.
        QCOMPARE(d.Values().Number(Setting::AutomaticReport), 900);

        // The single upload is refused and names the setting's caption as its step.
        const Outcome one = d.Operations().UploadSetting(Setting::AutomaticReport);
        QCOMPARE(one.Why, Outcome::Cause::Refused);
        QCOMPARE(one.Step, CaptionOf(Setting::AutomaticReport));
        // The tab upload is refused too, and its detail names the offending 900.
        const Outcome tab = d.Operations().RunTab(TabOperation::UploadDeviceSetup);
        QCOMPARE(tab.Why, Outcome::Cause::Refused);
        QVERIFY2(tab.Detail.contains(QStringLiteral("900")), qPrintable(tab.Text()));
        // Neither upload wrote a command, and no information box was shown.
        QVERIFY(s.TakeCommands().isEmpty());
        QVERIFY(s.BoxTexts(QStringLiteral("information")).isEmpty());

        // Once 24 replaces the received value, the tab upload goes through and includes the
        // report's upload, 382+2 = 384.
        d.Values().SetNumber(Setting::AutomaticReport, 24);
        const Outcome again = d.Operations().RunTab(TabOperation::UploadDeviceSetup);
        QVERIFY2(again.Ok(), qPrintable(again.Text()));
        QVERIFY(s.TakeCommands().contains(384));
    }
};

QTEST_GUILESS_MAIN(TestSettingRows)
#include "tst_setting_rows.moc"
