// "Save all to file" and loading it back: the lines for each kind of device, the checks that
// come first, a refused Latin text, save/load/save giving the same bytes, and the whole round
// of saving a device, changing it, loading the file and sending it back as a script. Loading
// hand-edited lines: what is left out and why, what an older unit cannot hold, and the checks
// korvel-cli makes before it opens a port.

#include "FakeHid.h"
#include "SimSession.h"
#include "common/FileBytes.h"
#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/FileLines.h"
#include "config/NumbersTable.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsFile.h"
#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "protocol/Cp1251.h"
#include "resources/StringTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every line of a saved file: command and sequence number, checked for the file's form.
struct FileLine {
    // The text after the two leading dollar signs up to the first comma; it is 0 when that field
    // is missing or is not a number, because toInt gives 0 on failure.
    int command = 0;
    // The second field, which the tests compare with the link's running sequence counter.
    int seq = 0;
};
// Splits on LF, drops the empty piece after the final CR LF, then records a fault for any line
// without a trailing CR, starting with the three bytes checked, holding an asterisk or not
// starting with $$. Each fault overwrites the last, so only one survives, and the caller passes an
// empty string and reads empty as a well-formed file. Fields are parsed from faulty lines too, so
// the commands come back either way.
QList<FileLine> ParseFile(const QByteArray& bytes, QString* fault) {
    QList<FileLine> out;
    // An empty file is allowed: it gives no lines and no fault.
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
        *fault = "no CR LF at the end";
    QList<QByteArray> lines = bytes.split('\n');
    // Without this step a file that ends in CR LF would yield a last empty line, and that line
    // would fail the CR check.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray& line : lines) {
        if (!line.endsWith('\r') || line.startsWith("\xEF\xBB\xBF") || line.contains('*') ||
            !line.startsWith("$$"))
            *fault = "bad line " + QString::fromLatin1(line);
        // chopped(1) drops the CR and mid(2) the dollar signs, so
        // "$$140,41,+359888123456,1,2,3,1,0" followed by CR gives command 140 and seq 41.
        const QList<QByteArray> f = line.chopped(1).mid(2).split(',');
        out.append({f.value(0).toInt(), f.value(1).toInt()});
    }
    return out;
}

// The commands of a file, group by group, for a device that has these features.
QList<int> ExpectedCommands(int mainRows, int extendedRows, bool extraParams, bool powerSupply,
                            bool acknowledgeSms, bool inputTexts, bool restore) {
    // The list always opens with 102 and keeps a fixed order, with absent features simply left
    // out. A writer that reorders groups therefore fails the test, as does one that drops a group.
    QList<int> c{102};
    // Main rows use codes three apart: ids 1..5 give 140, 143, 146, 149 and 152.
    for (int id = 1; id <= mainRows; ++id)
        c << 140 + 3 * (id - 1);
    // Each extended row repeats code 155. Its row index is the last field of the line (lineForm
    // expects 1 for the first and 495 for the last), not part of the code.
    for (int i = 0; i < extendedRows; ++i)
        c << 155;
    // These three are added for every device, even when no version is known.
    c << 381 << 375 << 384;
    if (extraParams)
        c << 269;
    if (powerSupply)
        c << 272;
    if (acknowledgeSms)
        c << 275;
    // These four also come for every device, after the optional group and before the texts.
    c << 233 << 236 << 239 << 242;
    if (inputTexts)
        c << 263 << 266;
    if (restore)
        c << 278 << 281;
    return c;
}

// Sets the values the file writes to known numbers and Latin texts, so that no text is refused.
// In2Restore is 0 so that the two restore lines carry a 1 and a 0.
void SetLatinValues(SettingsValues& v) {
    v.SetText(Setting::DeviceName, QStringLiteral("Pump house"));
    v.SetNumber(Setting::CallDuration, 25);
    v.SetNumber(Setting::CallRetries, 3);
    v.SetNumber(Setting::AutomaticReport, 12);
    v.SetNumber(Setting::DialingMode, 1);
    v.SetNumber(Setting::PowerSupplyNotification, 30);
    v.SetNumber(Setting::AcknowledgeSms, 1);
    v.SetNumber(Setting::In1Filter, 4);
    v.SetNumber(Setting::In2Filter, 9);
    // Out 1 gets both a mode and a period; lineForm expects them written together as "2,17".
    v.SetNumber(Setting::Out1, OutputModePulse);
    v.SetPeriod(Setting::Out1, 17);
    v.SetNumber(Setting::Out2, OutputModeTrigger);
    v.SetText(Setting::In1Text, QStringLiteral("Door open"));
    v.SetText(Setting::In2Text, QStringLiteral("Flood"));
    v.SetNumber(Setting::In1Restore, 1);
    v.SetNumber(Setting::In2Restore, 0);
}

// Takes what lies between the first two characters and the first comma: "$$155,7,0044,1,3" gives
// 155.
int CommandOf(const QString& line) {
    return line.mid(2).section(QLatin1Char(','), 0, 0).toInt();
}

// Everything a file could change in a session, but the automatic report (the line every
// hand-edited file below starts with): values, identity and numbers rows.
QStringList StateBesidesTheReport(DeviceSession& d) {
    QStringList state;
    // Each entry joins the number, period and text of a setting, so a change to any one of them
    // makes two snapshots differ.
    for (int i = 0; i < SettingCount; ++i) {
        const Setting s = Setting(i);
        // The report is left out because every hand-edited file sets it on its first line, and it
        // would always differ from the state before loading.
        if (s != Setting::AutomaticReport)
            state << QStringLiteral("%1=%2/%3/%4")
                         .arg(i)
                         .arg(d.Values().Number(s))
                         .arg(d.Values().Period(s))
                         .arg(d.Values().Text(s));
    }
    const DeviceIdentity& id = d.Identity();
    // The identity is part of the snapshot, so a line that altered the known versions or the
    // serial number would show up as a change.
    state << QStringLiteral("version %1 %2 %3 %4")
                 .arg(id.FwVersion)
                 .arg(id.HwVersion)
                 .arg(id.DeviceVersionText, id.SerialNumber);
    // Only the number, the incoming-call code and the changed flag of each row are compared; the
    // row's other codes are not part of this snapshot.
    for (const NumberRow& r : d.Numbers().Rows())
        state << QStringLiteral("row %1=%2,%3,%4")
                     .arg(r.ID)
                     .arg(r.NUMBER)
                     .arg(r.INCOMING_CALL)
                     .arg(r.REC_IS_CHANGED);
    return state;
}

} // namespace

// All files go into m_dir, one temporary folder for the whole run. Each test function uses its own
// file name, and data rows of one test overwrite the same file.
class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. The HID fake is reset, so no test sees a
    // device left by an earlier one.
    void init() {
        FakeHid::Reset(); // no USB device
        // If the temporary folder couldn't be created, every test fails here rather than later on
        // a path.
        QVERIFY(m_dir.isValid());
    }

    void linesForEachDevice_data() {
        QTest::addColumn<int>("fw"); // 0: no device connected, no version known
        QTest::addColumn<int>("hw");
        QTest::addColumn<QList<int>>("commands");
        // 1 name line, 5 main rows, 495 extended rows, 3 fixed lines, 3 optional ones, 4 fixed, 2
        // texts and 2 restore lines make 515.
        QTest::newRow("2.12 / 2.20: 515 lines")
            << 212 << 220 << ExpectedCommands(5, 495, true, true, true, true, true);
        // Same firmware on hardware 2.10: every optional group but no extended rows, which makes
        // 20 lines.
        QTest::newRow("2.12 / 2.10: five numbers")
            << 212 << 210 << ExpectedCommands(5, 0, true, true, true, true, true);
        // 1 + 5 + 3 + 4 + 2 texts makes 15 lines.
        QTest::newRow("2.03: input texts only")
            << 203 << 200 << ExpectedCommands(5, 0, false, false, false, true, false);
        // Only the fixed groups and the five rows: 13 lines.
        QTest::newRow("1.16") << 116 << 100
                              << ExpectedCommands(5, 0, false, false, false, false, false);
        // Only the name line and the seven fixed lines: 8 lines, with no row codes.
        QTest::newRow("no version known: no number lines")
            << 0 << 0 << ExpectedCommands(0, 0, false, false, false, false, false);
    }

    // Writing a file draws one sequence number per line from the link without sending anything.
    // The first line takes the counter as it stood, each next line takes one more, and the counter
    // ends just past the last.
    void linesForEachDevice() {
        QFETCH(int, fw);
        QFETCH(int, hw);
        QFETCH(QList<int>, commands);
        SimSession s(fw, hw);
        // With fw 0 the session is never opened, which gives the row with no version known.
        if (fw)
            QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        // Read before writing, because the write itself moves the counter.
        const int firstSeq = d.Link().NextSeqNo();
        const QString path = m_dir.filePath("all.txt");
        QVERIFY(WriteSettingsFile(path, d.Settings(), d.NumberRows(), s.dialogs.Sink()));

        QString fault;
        const QList<FileLine> lines = ParseFile(ReadAll(path), &fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QList<int> got;
        for (const FileLine& l : lines)
            got << l.command;
        QCOMPARE(got, commands);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines.at(i).seq, firstSeq + i);
        // The counter moved by exactly the number of lines, for example by 515 on 2.12 / 2.20.
        QCOMPARE(int(d.Link().NextSeqNo()), firstSeq + int(lines.size()));
        QVERIFY(s.received.isEmpty()); // nothing goes to the device
        QVERIFY(s.dialogs.Boxes.isEmpty());
    }

    void lineForm() {
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        SetLatinValues(d.Values());
        // Row 1's five codes come out in the order given here, right after the number.
        d.Numbers().StoreNumberRow(1, QStringLiteral("+359888123456"), 1, 2, 3, 1, 0);
        d.Numbers().StoreNumberRow(7, QStringLiteral("0044123"), 4, 0, 0, 0, 0);
        d.Link().SetNextSeqNo(40);
        const QString path = m_dir.filePath("form.txt");
        QVERIFY(WriteSettingsFile(path, d.Settings(), d.NumberRows(), s.dialogs.Sink()));
        const QList<QByteArray> lines = ReadAll(path).split('\n');
        QCOMPARE(lines.at(0), QByteArray("$$102,40,Pump house\r"));
        QCOMPARE(lines.at(1), QByteArray("$$140,41,+359888123456,1,2,3,1,0\r"));
        QCOMPARE(lines.at(2), QByteArray("$$143,42,,0,0,0,0,0\r")); // a blank row, codes 0
        QCOMPARE(lines.at(6), QByteArray("$$155,46,,0,1\r"));
        QCOMPARE(lines.at(7), QByteArray("$$155,47,0044123,4,2\r"));
        QCOMPARE(lines.at(500), QByteArray("$$155,540,,0,495\r"));
        QCOMPARE(lines.at(501), QByteArray("$$381,541,25\r"));
        // The filter line keeps an empty field after its value; the hand-edited tests load that
        // same form without a fault.
        QCOMPARE(lines.at(507), QByteArray("$$233,547,4,\r"));
        QCOMPARE(lines.at(509), QByteArray("$$239,549,2,17\r"));
        QCOMPARE(lines.at(511), QByteArray("$$263,551,Door open\r"));
        QCOMPARE(lines.at(513), QByteArray("$$278,553,1\r"));
        QCOMPARE(lines.at(514), QByteArray("$$281,554,0\r"));
    }

    void checksComeFirst_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("powerSupply");
        QTest::addColumn<QString>("box");
        // Only the start of the box text is compared, so the number and the rest of the message
        // may follow the quote.
        QTest::newRow("invalid phone number") << "+35 988" << 30 << "Invalid '";
        QTest::newRow("power supply notification below 5 s")
            << "+359888" << 3 << "'Power supply notification' can't be less than 5 sec.";
    }

    // A save whose checks fail leaves an existing file byte for byte, takes no sequence number and
    // shows nothing but the check's error box.
    void checksComeFirst() {
        QFETCH(QString, number);
        QFETCH(int, powerSupply);
        QFETCH(QString, box);
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        d.Numbers().StoreNumberRow(2, number, 1, 0, 0, 0, 0);
        d.Values().SetNumber(Setting::PowerSupplyNotification, powerSupply);
        const quint16 seq = d.Link().NextSeqNo();
        const QString path = m_dir.filePath("kept.txt");
        // The file exists beforehand, so the test can see that it was neither truncated nor
        // replaced.
        QVERIFY(WriteAll(path, "old\r\n"));
        // The planned save is passed straight in; SaveSettings refuses it and returns false.
        QVERIFY(!d.SaveSettings(path, d.PlanSaveSettings()));
        QCOMPARE(ReadAll(path), QByteArray("old\r\n"));
        QCOMPARE(d.Link().NextSeqNo(), seq);
        QCOMPARE(s.dialogs.Boxes.size(), 1); // the check's box
        QCOMPARE(s.dialogs.Boxes.at(0).kind, QStringLiteral("error"));
        QVERIFY2(s.dialogs.Boxes.at(0).text.startsWith(box),
                 qPrintable(s.dialogs.Boxes.at(0).text));
    }

    void refusedLatinTextIsLeftOut() {
        SimSession s(212, 210);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        SetLatinValues(d.Values());
        // Cyrillic texts, which make WriteSettingsLines return false.
        d.Values().SetText(Setting::DeviceName, u"Помпа"_qs);
        d.Values().SetText(Setting::In2Text, u"Наводнение"_qs);
        // Their Latin forms were never approved: the lines are written without the two texts
        // and tell they are not the whole settings (a file is then not written at all).
        QByteArray bytes;
        // The lines are written to memory, so that what WriteSettingsLines produces can be read
        // even though it returns false.
        QBuffer out(&bytes);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(!WriteSettingsLines(out, d.Settings(), d.NumberRows()));
        QString fault;
        QList<int> got;
        for (const FileLine& l : ParseFile(bytes, &fault))
            got << l.command;
        QVERIFY(fault.isEmpty());
        QList<int> expected = ExpectedCommands(5, 0, true, true, true, true, true);
        expected.removeAll(102);
        expected.removeAll(266);
        QCOMPARE(got, expected);
        QVERIFY(s.dialogs.Boxes.isEmpty()); // nothing asks while the lines are written
    }

    void unwritableFileIsReported() {
        // A session with no version that is never opened. The folder doesn't exist, so the write
        // fails, and one box names the path in its first line.
        SimSession s;
        const QString path = m_dir.filePath("no/such/folder/all.txt");
        QVERIFY(!WriteSettingsFile(path, s.session->Settings(), s.session->NumberRows(),
                                   s.dialogs.Sink()));
        QCOMPARE(s.dialogs.Boxes.size(), 1);
        QVERIFY(s.dialogs.Boxes.at(0).text.startsWith(
            QStringLiteral("The file %1 could not be saved.\n").arg(path)));
    }

    // Saved, changed, loaded: the values and the table are what was saved, and saving again
    // from the same counter gives the same bytes.
    void saveLoadSave() {
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        SetLatinValues(d.Values());
        d.Numbers().StoreNumberRow(3, QStringLiteral("+44123"), 7, 3, 2, 1, 1);
        d.Numbers().StoreNumberRow(500, QStringLiteral("0035988"), 5, 0, 0, 0, 0);
        // The counter is set to 1000 before each save, so both files carry the same sequence
        // numbers; without this the second save would start where the first ended.
        d.Link().SetNextSeqNo(1000);
        const QString first = m_dir.filePath("first.txt");
        QVERIFY(WriteSettingsFile(first, d.Settings(), d.NumberRows(), s.dialogs.Sink()));
        // The rows are copied now, before they are blanked, to compare with the table after
        // loading.
        const QVector<NumberRow> rows = d.Numbers().Rows();

        // Everything changed.
        d.Values().SetText(Setting::DeviceName, QStringLiteral("Other"));
        for (Setting v :
             {Setting::CallDuration, Setting::CallRetries, Setting::AutomaticReport,
              Setting::DialingMode, Setting::PowerSupplyNotification, Setting::AcknowledgeSms,
              Setting::In1Filter, Setting::In2Filter, Setting::In1Restore, Setting::In2Restore})
            d.Values().SetNumber(v, 0);
        d.Values().SetNumber(Setting::Out1, OutputModeTrigger);
        d.Values().SetText(Setting::In1Text, QString());
        // Rows 3 and 500 are blanked and row 3 is flagged as changed, so loading has to bring both
        // rows back from the file.
        d.Numbers().StoreNumberRow(3, QString(), 0, 0, 0, 0, 0);
        d.Numbers().StoreNumberRow(500, QString(), 0, 0, 0, 0, 0);
        d.Numbers().SetRecIsChanged(3, true);

        ScriptDocument& script = d.Script();
        ScriptTransfer& transfer = d.Scripts();
        QVERIFY(transfer.LoadScriptFile(first));
        // 515 lines, because the file comes from a 2.12 / 2.20 session.
        QCOMPARE(script.Lines().size(), 515);
        QCOMPARE(d.Values().Text(Setting::DeviceName), QStringLiteral("Pump house"));
        QCOMPARE(d.Values().Number(Setting::CallDuration), 25);
        QCOMPARE(d.Values().Number(Setting::PowerSupplyNotification), 30);
        QCOMPARE(d.Values().Number(Setting::Out1), int(OutputModePulse));
        QCOMPARE(d.Values().Period(Setting::Out1), 17);
        QCOMPARE(d.Values().Text(Setting::In1Text), QStringLiteral("Door open"));
        QCOMPARE(d.Values().Number(Setting::In1Restore), 1);
        // All rows are compared by position, so rows never stored here must also come back blank.
        for (int i = 0; i < rows.size(); ++i) {
            const NumberRow& a = rows.at(i);
            const NumberRow& b = d.Numbers().Rows().at(i);
            QCOMPARE(b.NUMBER, a.NUMBER);
            QCOMPARE(b.INCOMING_CALL, a.INCOMING_CALL);
            QCOMPARE(b.ACTION_IN1, a.ACTION_IN1);
            QCOMPARE(b.SMS_OUT2, a.SMS_OUT2);
            QCOMPARE(b.REC_IS_CHANGED, 1); // from a file: the next numbers upload sends it
        }

        d.Link().SetNextSeqNo(1000);
        const QString second = m_dir.filePath("second.txt");
        QVERIFY(WriteSettingsFile(second, d.Settings(), d.NumberRows(), s.dialogs.Sink()));
        // The bytes match only if loading restored every value the writer reads, including those
        // not checked one by one above.
        QCOMPARE(ReadAll(second), ReadAll(first));
        QVERIFY(s.dialogs.Boxes.isEmpty());
    }

    // A technician saves a unit, the unit is changed, the file is loaded and sent back.
    void deviceBackToWhatTheFileHolds() {
        // The simulated unit keeps settings under its own codes: 379 holds what a 381 line
        // uploads, as newerFileOnOlderUnits checks.
        SimSession s(212, 220);
        DeviceState& device = s.sim.State();
        device.Settings[100] = QStringList{"Pump house"};
        device.Settings[379] = QStringList{"25"};
        device.Settings[373] = QStringList{"4"};
        device.Settings[231] = QStringList{"7"};
        device.Settings[237] = QStringList{"2", "15"};
        device.Settings[261] = QStringList{"Door"};
        device.Settings[276] = QStringList{"1"};
        device.Row(2)->Number = "+359888111222";
        device.Row(2)->IncomingCall = 3;
        device.Row(2)->SmsOut1 = 1;
        device.Row(400)->Number = "0044777";
        device.Row(400)->IncomingCall = 1;
        // A copy of the unit before the session reads it; the last two checks compare against this
        // copy.
        const DeviceState saved = device;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        // Both reads fill the session's values and rows from the unit, so the file written next
        // holds the unit's state.
        QVERIFY(d.Operations().ReadDeviceSetup().Ok());
        QVERIFY(d.Operations().ReadInOuts().Ok());
        const QString path = m_dir.filePath("unit.txt");
        QVERIFY(WriteSettingsFile(path, d.Settings(), d.NumberRows(), s.dialogs.Sink()));

        // The two checks after the reset make sure it changed something; otherwise the final
        // comparison would prove nothing.
        device.RestoreFactorySettings();
        QVERIFY(device.Settings != saved.Settings);
        QVERIFY(device.Numbers != saved.Numbers);

        ScriptTransfer& transfer = d.Scripts();
        QVERIFY(transfer.LoadScriptFile(path));
        QCOMPARE(d.Script().Lines().size(), 515);
        // Cleared so that only the traffic of the send is counted.
        s.received.clear();
        const Outcome sent = transfer.SendScript();
        QVERIFY2(sent.Ok(), qPrintable(sent.Text()));
        QCOMPARE(s.received.size(), 515); // every line acknowledged at the first attempt
        QCOMPARE(s.dialogs.Boxes.last().text, QStringLiteral("Upload complete successfully."));
        // The unit's settings and its number table both match the copy taken before the session
        // opened.
        QCOMPARE(device.Settings, saved.Settings);
        QCOMPARE(device.Numbers, saved.Numbers);
    }

    // One hand-edited line after a good one, loaded into a session connected to a unit: applied,
    // skipped or not held by the unit, with the reason; nothing of a line left out reaches the
    // session, nothing is sent, and korvel-cli's check before any port names the same line.
    void handEditedLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("fw"); // 0: the simulator's 2.12 / 2.20
        QTest::addColumn<int>("hw");
        QTest::addColumn<QString>("kind"); // applied, skipped, not held
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("checked"); // the check without a unit; empty: no fault
        // Lines that parse and are applied but whose value their row refuses. Reason stays empty
        // because nothing is skipped, and checked holds the refusal.
        const auto outside = [](const char* name, const char* line, const char* why) {
            QTest::newRow(name) << QString::fromLatin1(line) << 0 << 0 << "applied" << QString()
                                << QString::fromLatin1(why);
        };
        // Values their row refuses: applied to the controls, refused before any upload.
        outside("call duration 0", "$$381,7,0", "Max. call duration: 0 is outside 1..65535");
        // 65536 is one past the top of 1..65535.
        outside("call duration 65536", "$$381,7,65536",
                "Max. call duration: 65536 is outside 1..65535");
        outside("call duration 99999", "$$381,7,99999",
                "Max. call duration: 99999 is outside 1..65535");
        // This row uses sequence number 1 instead of 7; the sequence number of a loaded line plays
        // no part in the result.
        outside("call duration -5", "$$381,1,-5", "Max. call duration: -5 is outside 1..65535");
        outside("call retries 0", "$$375,7,0", "Call retries: 0 is outside 1..5");
        outside("call retries 9", "$$375,7,9", "Call retries: 9 is outside 1..5");
        outside("dialing mode 7", "$$269,7,7", "Dialing mode: 7 is outside 0, 1");
        outside("power supply notification 100000", "$$272,7,100000",
                "Power supply notification: 100000 is outside 0, 5..180");
        // Mode 9 comes with a period; the refusal names the mode.
        outside("Out 1 mode 9", "$$239,7,9,5", "Out 1 mode and period: 9 is outside 1, 2");
        outside("invalid phone number", "$$143,7,08x1,1,0,0,0,0", "numbers row 2: Invalid '08x1'");
        // 300 characters against a limit of 40.
        QTest::newRow("300-character device name")
            << QStringLiteral("$$102,7,") + QString(300, QLatin1Char('A')) << 0 << 0 << "applied"
            << QString() << "Device Name: longer than 40 characters";

        // Lines that are not what their setting takes, or not settings lines at all.
        const auto skipped = [](const char* name, const char* line, const char* why) {
            // Reason and checked get the same text: korvel-cli's check refuses these lines with
            // the words used when loading.
            QTest::newRow(name) << QString::fromLatin1(line) << 0 << 0 << "skipped"
                                << QString::fromLatin1(why) << QString::fromLatin1(why);
        };
        // A comma inside a text splits it, so the name line has two value fields where one is
        // taken.
        skipped("a comma too many in the name", "$$102,7,Office,North",
                "Device Name takes 1 value field(s), the line has 2");
        skipped("a decimal comma", "$$381,7,2,5",
                "Max. call duration takes 1 value field(s), the line has 2");
        skipped("a field too many in a numbers row", "$$140,7,+359,1,0,0,0,0,0",
                "numbers row 1 takes 6 value field(s), the line has 7");
        skipped("Out 1 without its period", "$$239,7,2",
                "Out 1 mode and period takes 2 value field(s), the line has 1");
        skipped("not a number", "$$375,7,three",
                "Call retries: value field 1 is not a number: three");
        // Extended indexes run 1..495 for rows 6..500, so index 0 lies below the range.
        skipped("extended row index 0", "$$155,7,0044,1,0",
                "numbers row 6..500: row index 0 is outside 1..495");
        skipped("version reply", "$$90,7,KORVEL FW: 1.10 HW: 1.00",
                "an identity reply, not a setting");
        skipped("serial number reply", "$$94,7,9999999999", "an identity reply, not a setting");
        skipped("device notice", "$$5,7,SIM card missing", "a notice of the device, not a setting");
        skipped("acknowledgement", "$$30,7,", "code 30 is neither a setting nor a numbers row");
        skipped("a request", "$$380,7,", "code 380 is neither a setting nor a numbers row");
        skipped("unknown code", "$$999,7,1", "code 999 is neither a setting nor a numbers row");
        // 65917 is 65536 + 381, so a code cut to 16 bits would read as the call-duration code. The
        // expected reason shows that the full number is checked.
        skipped("a code that wraps to a setting's", "$$65917,7,25",
                "code 65917 is neither a setting nor a numbers row");
        // No $$ prefix at all.
        skipped("not a message", "call duration 25", "not a message");

        // Good lines.
        QTest::newRow("filter as saved")
            << "$$233,7,4," << 0 << 0 << "applied" << QString() << QString();
        // The line carries the trailer AddCrcTrailer adds, and it still applies with no fault.
        QTest::newRow("copied from the traffic log")
            << AddCrcTrailer("$$381,7,30") << 0 << 0 << "applied" << QString() << QString();
        // A trailing // comment does not count as a value field.
        QTest::newRow("Out 1 pulse")
            << "$$239,7,2,17 // 17 s" << 0 << 0 << "applied" << QString() << QString();

        // Lines the unit's version cannot hold: left out, whatever their value.
        QTest::newRow("input text on 1.16")
            << "$$263,7,Door" << 116 << 100 << "not held"
            << "In 1 name/SMS text: needs firmware 2.02 or 1.17" << QString();
        QTest::newRow("restore notice on 2.03")
            << "$$278,7,1" << 203 << 220 << "not held"
            << "In 1 SMS when restore: needs firmware 2.08 or 1.21" << QString();
        QTest::newRow("power supply notification on 1.18")
            << "$$272,7,30" << 118 << 220 << "not held"
            << "Power supply notification: needs firmware 2.04" << QString();
        // Extended rows need both versions: 2.03 fails on firmware, and 2.12 / 2.10 fails on
        // hardware with the same text. Index 3 is row 8.
        QTest::newRow("extended row on 2.03")
            << "$$155,7,0044,1,3" << 203 << 220 << "not held"
            << "numbers row 8: needs firmware 2.12 and hardware 2.20" << QString();
        QTest::newRow("extended row on 2.12 / 2.10")
            << "$$155,7,0044,1,3" << 212 << 210 << "not held"
            << "numbers row 8: needs firmware 2.12 and hardware 2.20" << QString();
    }

    void handEditedLines() {
        QFETCH(QString, line);
        QFETCH(int, fw);
        QFETCH(int, hw);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(QString, checked);
        SimSession s(fw, hw);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        const QStringList before = StateBesidesTheReport(d);
        const QString path = m_dir.filePath("edited.txt");
        // A good report line comes first and the edited line second, so every line listed is
        // number 2. The edited text is encoded with ToCp1251.
        QVERIFY(WriteAll(path, "$$384,1,12\r\n" + ToCp1251(line) + "\r\n"));

        QVERIFY(d.Scripts().LoadScriptFile(path));
        const AppliedSettings& applied = d.Scripts().LastApplied();
        QCOMPARE(d.Values().Number(Setting::AutomaticReport), 12); // the line before it applies
        QVERIFY(s.received.isEmpty());
        QVERIFY(s.BoxTexts("error").isEmpty()); // no device error from a file
        // An applied line counts as applied even when its value is refused; the refusal only adds
        // one entry and one box.
        if (kind == QLatin1String("applied")) {
            QVERIFY(applied.AllApplied());
            // A value its row refuses is listed when the file is read, with the check's words.
            QCOMPARE(applied.OutOfRange.size(), checked.isEmpty() ? 0 : 1);
            QCOMPARE(s.dialogs.Boxes.size(), checked.isEmpty() ? 0 : 1);
            if (!checked.isEmpty()) {
                QCOMPARE(applied.OutOfRange.at(0).Reason, checked);
                const QString box = s.dialogs.Boxes.at(0).text;
                QVERIFY2(box.startsWith(LoadText(1547).arg(path)) &&
                             box.contains(QStringLiteral("\nLine 2: ") + checked),
                         qPrintable(box));
            }
        } else {
            // A single line lands in exactly one list, so the other list must be empty.
            const bool notHeld = kind == QLatin1String("not held");
            const QList<SkippedLine>& listed = notHeld ? applied.NotHeld : applied.Skipped;
            QCOMPARE((notHeld ? applied.Skipped : applied.NotHeld).size(), 0);
            QCOMPARE(listed.size(), 1);
            QCOMPARE(listed.at(0).Number, 2);
            QCOMPARE(listed.at(0).Text, line);
            QCOMPARE(listed.at(0).Reason, reason);
            // Compared with the snapshot taken before loading, covering everything except the
            // report.
            QCOMPARE(StateBesidesTheReport(d), before);
            QCOMPARE(s.dialogs.Boxes.size(), 1);
            QCOMPARE(s.dialogs.Boxes.at(0).kind, QStringLiteral("warning"));
            const QString box = s.dialogs.Boxes.at(0).text;
            QVERIFY2(box.startsWith(QStringLiteral("Lines of %1 that were not applied:").arg(path)),
                     qPrintable(box));
            QVERIFY2(box.contains(QStringLiteral("\nLine 2: ") + reason), qPrintable(box));
            // The "Not held" heading appears only when a line wasn't held.
            QCOMPARE(box.contains(QStringLiteral("\nNot held by this unit:\n")), notHeld);
            // A unit that holds it takes it as it is.
            if (notHeld)
                QVERIFY(LinesNotHeld({line}, d.Settings(), d.Identity()).size() == 1);
        }

        // korvel-cli's check before it opens a port: no unit, nothing applied anywhere.
        const QList<SkippedLine> faults = CheckSettingsLines({QStringLiteral("// edited"), line});
        if (checked.isEmpty()) {
            QVERIFY2(faults.isEmpty(), qPrintable(faults.value(0).Reason));
        } else {
            QCOMPARE(faults.size(), 1);
            QCOMPARE(faults.at(0).Number, 2);
            QCOMPARE(faults.at(0).Reason, checked);
        }

        // A value its row refuses reaches the controls, never the unit: the upload names it.
        if (kind == QLatin1String("applied") && !checked.isEmpty()) {
            // Numbers rows and device-setup settings go with the device-setup upload, and the rest
            // with the in/outs upload.
            const SettingsFileLine read = ReadSettingsFileLine(line);
            const bool setup = read.What == SettingsFileLine::NumbersRow ||
                               SpecOf(read.Which).Tab == SettingTab::DeviceSetup;
            const Outcome upload = d.Operations().RunTab(setup ? TabOperation::UploadDeviceSetup
                                                               : TabOperation::UploadInOuts);
            QCOMPARE(upload.Why, Outcome::Cause::Refused);
            // The refusal is the step and the detail joined by ": ", for example "Call retries"
            // and "9 is outside 1..5".
            QCOMPARE(upload.Step + QStringLiteral(": ") + upload.Detail, checked);
            QVERIFY(s.received.isEmpty());
        }
    }

    // A script line that uploads a setting or a numbers row is checked by that row, in the
    // upload's words; every other line (a reply, a request, a command, text) is the script's own.
    void scriptLinesCheckedAsUploads_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("refused"); // empty: sent as it stands
        // Refused holds the upload's words for the line; empty means the line passes.
        const auto row = [](const char* name, const QString& line, const char* why) {
            QTest::newRow(name) << line << QString::fromLatin1(why);
        };
        row("call retries 9", "$$375,7,9", "Call retries: 9 is outside 1..5");
        row("automatic report 9999", "$$384,7,9999", "Automatic report: 9999 is outside 0..720");
        // The comment after the line does not hide its value from the check.
        row("a comment after it", "$$375,7,9 // try", "Call retries: 9 is outside 1..5");
        row("not a number", "$$375,7,three", "Call retries: value field 1 is not a number: three");
        row("a field too many", "$$381,7,2,5",
            "Max. call duration takes 1 value field(s), the line has 2");
        row("invalid phone number", "$$143,7,08x1,1,0,0,0,0", "numbers row 2: Invalid '08x1'");
        row("extended row index 0", "$$155,7,0044,1,0",
            "numbers row 6..500: row index 0 is outside 1..495");
        row("300-character device name", "$$102,7," + QString(300, QLatin1Char('A')),
            "Device Name: longer than 40 characters");
        row("good value", "$$375,7,3", "");
        // A trailing empty field is accepted, but the value before it is still checked, as the
        // next row shows.
        row("good value, a comma after it", "$$375,7,3,", "");
        row("a comma after a value refused", "$$375,7,9,", "Call retries: 9 is outside 1..5");
        row("filter as saved", "$$233,7,4,", "");
        // This code is not an upload here, so its value is not checked.
        row("a reply, not an upload", "$$373,7,9", "");
        // A request with no value field.
        row("a request", "$$374,7", "");
        row("restart", "$$52,7", "");
        row("commented out", "// $$375,7,9", "");
        row("plain text", "call retries 9", "");
        row("empty", "", "");
    }
    void scriptLinesCheckedAsUploads() {
        QFETCH(QString, line);
        QFETCH(QString, refused);
        // A good first line makes the tested line number 2.
        const QList<SkippedLine> faults = CheckScriptLines({QStringLiteral("$$381,1,25"), line});
        if (refused.isEmpty()) {
            QVERIFY2(faults.isEmpty(), qPrintable(faults.value(0).Reason));
            return;
        }
        QCOMPARE(faults.size(), 1);
        QCOMPARE(faults.at(0).Number, 2);
        QCOMPARE(faults.at(0).Reason, refused);
    }

    // A 2.12 / 2.20 unit's whole file read into older units: what they hold is applied, the rest
    // listed in the one box, and "Upload to device" then sends the file's rows 1..5.
    void newerFileOnOlderUnits_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<QList<int>>("settingsNotHeld"); // besides the 495 extended rows
        // 1.18 lacks the power supply line and both restore lines; 2.03 also lacks 269 and 275.
        QTest::newRow("1.18") << 118 << QList<int>{272, 278, 281};
        QTest::newRow("2.03") << 203 << QList<int>{269, 272, 275, 278, 281};
    }

    void newerFileOnOlderUnits() {
        QFETCH(int, fw);
        QFETCH(QList<int>, settingsNotHeld);
        const QString path = m_dir.filePath("newer.txt");
        {
            // The file this session writes carries the 495 extended rows, as the not-held count
            // below shows. The block ends that session before the older unit's session starts.
            SimSession newer;
            QVERIFY(newer.Open());
            SetLatinValues(newer.session->Values());
            newer.session->Numbers().StoreNumberRow(2, QStringLiteral("+359888111"), 3, 1, 2, 1, 0);
            newer.session->Numbers().StoreNumberRow(9, QStringLiteral("0044777"), 4, 0, 0, 0, 0);
            QVERIFY(WriteSettingsFile(path, newer.session->Settings(), newer.session->NumberRows(),
                                      newer.dialogs.Sink()));
        }
        SimSession s(fw, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        QVERIFY(d.Scripts().LoadScriptFile(path));
        const AppliedSettings& applied = d.Scripts().LastApplied();

        QVERIFY(applied.Skipped.isEmpty());
        QList<int> notHeld;
        for (const SkippedLine& l : applied.NotHeld)
            notHeld << CommandOf(l.Text);
        // 495 copies of 155 come first, then the settings not held, in file order.
        QCOMPARE(notHeld, QList<int>(495, 155) + settingsNotHeld);
        QCOMPARE(applied.NotHeld.first().Number, 7);
        QCOMPARE(applied.NotHeld.first().Reason,
                 QStringLiteral("numbers row 6: needs firmware 2.12 and hardware 2.20"));
        // korvel-cli asks the same before it reads anything.
        const QList<SkippedLine> asked =
            LinesNotHeld(d.Script().Lines(), d.Settings(), d.Identity());
        QCOMPARE(asked.size(), applied.NotHeld.size());
        QCOMPARE(asked.last().Reason, applied.NotHeld.last().Reason);
        // One box, cut after twenty lines.
        QCOMPARE(s.dialogs.Boxes.size(), 1);
        // Only twenty lines are listed. On 1.18, 495 + 3 = 498 lines are not held, so the box ends
        // with "... and 478 more".
        QVERIFY(s.dialogs.Boxes.at(0).text.endsWith(
            QStringLiteral("\n... and %1 more").arg(applied.NotHeld.size() - 20)));

        // What the unit holds came from the file; what it cannot hold kept its value.
        QCOMPARE(d.Values().Text(Setting::DeviceName), QStringLiteral("Pump house"));
        QCOMPARE(d.Values().Number(Setting::CallDuration), 25);
        QCOMPARE(d.Values().Text(Setting::In1Text), QStringLiteral("Door open"));
        QCOMPARE(d.Values().Number(Setting::PowerSupplyNotification), 0);
        QCOMPARE(d.Values().Number(Setting::In1Restore), 0);
        // Only rows 1..5 are applied from the file, and all five are flagged as changed, blank
        // ones included.
        QCOMPARE(applied.Rows, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(d.Numbers().ChangedCount(), 5);
        QVERIFY(s.received.isEmpty());

        // The device-setup upload sends each main row code once, with no extended row and no power
        // supply line.
        const Outcome upload = d.Operations().RunTab(TabOperation::UploadDeviceSetup);
        QVERIFY2(upload.Ok(), qPrintable(upload.Text()));
        const QList<int> sent = s.TakeCommands();
        for (int row : {140, 143, 146, 149, 152})
            QCOMPARE(sent.count(row), 1);
        QVERIFY(!sent.contains(155) && !sent.contains(272));
        QCOMPARE(s.sim.State().Row(2)->Number, QStringLiteral("+359888111"));
        QCOMPARE(s.sim.State().Row(2)->IncomingCall, 3);
        // The unit stores the 381 line's value under 379.
        QCOMPARE(s.sim.State().Settings.value(379), QStringList{"25"});
        // A good upload clears the changed flags.
        QCOMPARE(d.Numbers().ChangedCount(), 0);
    }

    void fileWithoutSettingsLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // Only a comment and lines made of blanks and tabs, none a setting.
        QTest::newRow("comments and blank lines") << QByteArray("// unit 4\r\n\r\n  \t\r\n");
    }

    void fileWithoutSettingsLines() {
        QFETCH(QByteArray, bytes);
        SimSession s;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        const QStringList before = StateBesidesTheReport(d);
        const QString path = m_dir.filePath("none.txt");
        QVERIFY(WriteAll(path, bytes));
        // Loading succeeds and applies nothing.
        QVERIFY(d.Scripts().LoadScriptFile(path));
        QVERIFY(d.Scripts().LastApplied().AllApplied());
        QVERIFY(d.Scripts().LastApplied().Settings.isEmpty());
        QCOMPARE(StateBesidesTheReport(d), before);
        QVERIFY(s.dialogs.Boxes.isEmpty());
        // korvel-cli refuses such a file: nothing wrong in it, but nothing to upload either.
        int settingsLines = -1;
        QVERIFY(CheckSettingsLines(d.Script().Lines(), &settingsLines).isEmpty());
        QCOMPARE(settingsLines, 0);
    }

private:
    QTemporaryDir m_dir;
};

// Builds a main with only a core application, so the tests need no display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
