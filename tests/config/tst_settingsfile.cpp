// "Save all to file" and loading it back: the lines for each kind of device, the checks that
// come first, a refused Latin text, save/load/save giving the same bytes, and the whole round
// of saving a device, changing it, loading the file and sending it back as a script.

#include "FakeHid.h"
#include "common/FileBytes.h"
#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/NumbersMT.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsFile.h"
#include "config/SettingsValues.h"
#include "SimSession.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every line of a saved file: command and sequence number, checked for the file's form.
struct FileLine {
    int command = 0;
    int seq = 0;
};
QList<FileLine> ParseFile(const QByteArray& bytes, QString* fault) {
    QList<FileLine> out;
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
        *fault = "no CR LF at the end";
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray& line : lines) {
        if (!line.endsWith('\r') || line.startsWith("\xEF\xBB\xBF") || line.contains('*') ||
            !line.startsWith("$$"))
            *fault = "bad line " + QString::fromLatin1(line);
        const QList<QByteArray> f = line.chopped(1).mid(2).split(',');
        out.append({f.value(0).toInt(), f.value(1).toInt()});
    }
    return out;
}

// The commands of a file, group by group, for a device that has these features.
QList<int> ExpectedCommands(int mainRows, int extendedRows, bool extraParams, bool powerSupply,
                            bool acknowledgeSms, bool inputTexts, bool restore) {
    QList<int> c{102};
    for (int id = 1; id <= mainRows; ++id)
        c << 140 + 3 * (id - 1);
    for (int i = 0; i < extendedRows; ++i)
        c << 155;
    c << 381 << 375 << 384;
    if (extraParams)
        c << 269;
    if (powerSupply)
        c << 272;
    if (acknowledgeSms)
        c << 275;
    c << 233 << 236 << 239 << 242;
    if (inputTexts)
        c << 263 << 266;
    if (restore)
        c << 278 << 281;
    return c;
}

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
    v.SetNumber(Setting::Out1, OutputModePulse);
    v.SetPeriod(Setting::Out1, 17);
    v.SetNumber(Setting::Out2, OutputModeTrigger);
    v.SetText(Setting::In1Text, QStringLiteral("Door open"));
    v.SetText(Setting::In2Text, QStringLiteral("Flood"));
    v.SetNumber(Setting::In1Restore, 1);
    v.SetNumber(Setting::In2Restore, 0);
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        FakeHid::Reset(); // no USB device
        QVERIFY(m_dir.isValid());
    }

    void linesForEachDevice_data() {
        QTest::addColumn<int>("fw"); // 0: no device connected, no version known
        QTest::addColumn<int>("hw");
        QTest::addColumn<QList<int>>("commands");
        QTest::newRow("2.12 / 2.20: 515 lines")
            << 212 << 220 << ExpectedCommands(5, 495, true, true, true, true, true);
        QTest::newRow("2.12 / 2.10: five numbers")
            << 212 << 210 << ExpectedCommands(5, 0, true, true, true, true, true);
        QTest::newRow("2.03: input texts only")
            << 203 << 200 << ExpectedCommands(5, 0, false, false, false, true, false);
        QTest::newRow("1.16") << 116 << 100
                              << ExpectedCommands(5, 0, false, false, false, false, false);
        QTest::newRow("no version known: no number lines")
            << 0 << 0 << ExpectedCommands(0, 0, false, false, false, false, false);
    }

    void linesForEachDevice() {
        QFETCH(int, fw);
        QFETCH(int, hw);
        QFETCH(QList<int>, commands);
        SimSession s(fw, hw);
        if (fw)
            QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        const int firstSeq = d.Link().NextSeqNo();
        const QString path = m_dir.filePath("all.txt");
        QVERIFY(WriteSettingsFile(path, d.Settings(), d.NumberRows(), &s.dialogs));

        QString fault;
        const QList<FileLine> lines = ParseFile(ReadAll(path), &fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QList<int> got;
        for (const FileLine& l : lines)
            got << l.command;
        QCOMPARE(got, commands);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines.at(i).seq, firstSeq + i);
        QCOMPARE(int(d.Link().NextSeqNo()), firstSeq + int(lines.size()));
        QVERIFY(s.received.isEmpty()); // nothing goes to the device
        QVERIFY(s.dialogs.Boxes.isEmpty());
    }

    void lineForm() {
        SimSession s(212, 220);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        SetLatinValues(d.Values());
        d.Numbers().StoreNumberRow(1, QStringLiteral("+359888123456"), 1, 2, 3, 1, 0);
        d.Numbers().StoreNumberRow(7, QStringLiteral("0044123"), 4, 0, 0, 0, 0);
        d.Link().SetNextSeqNo(40);
        const QString path = m_dir.filePath("form.txt");
        QVERIFY(WriteSettingsFile(path, d.Settings(), d.NumberRows(), &s.dialogs));
        const QList<QByteArray> lines = ReadAll(path).split('\n');
        QCOMPARE(lines.at(0), QByteArray("$$102,40,Pump house\r"));
        QCOMPARE(lines.at(1), QByteArray("$$140,41,+359888123456,1,2,3,1,0\r"));
        QCOMPARE(lines.at(2), QByteArray("$$143,42,,0,0,0,0,0\r")); // a blank row, codes 0
        QCOMPARE(lines.at(6), QByteArray("$$155,46,,0,1\r"));
        QCOMPARE(lines.at(7), QByteArray("$$155,47,0044123,4,2\r"));
        QCOMPARE(lines.at(500), QByteArray("$$155,540,,0,495\r"));
        QCOMPARE(lines.at(501), QByteArray("$$381,541,25\r"));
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
        QTest::newRow("invalid phone number") << "+35 988" << 30 << "Invalid '";
        QTest::newRow("power supply notification below 5 s")
            << "+359888" << 3 << "'Power supply notification' can't be less than 5 sec.";
    }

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
        QVERIFY(WriteAll(path, "old\r\n"));
        s.dialogs.FilePath = path;
        QVERIFY(!SaveSettingsFile(d.Settings(), d.NumberRows(), &s.dialogs));
        QCOMPARE(ReadAll(path), QByteArray("old\r\n"));
        QCOMPARE(d.Link().NextSeqNo(), seq);
        QCOMPARE(s.dialogs.Boxes.size(), 2); // the save dialog, then the check's box
        QCOMPARE(s.dialogs.Boxes.at(1).kind, QStringLiteral("error"));
        QVERIFY2(s.dialogs.Boxes.at(1).text.startsWith(box),
                 qPrintable(s.dialogs.Boxes.at(1).text));
        // Nothing at all without a file chosen.
        s.dialogs.Boxes.clear();
        s.dialogs.FilePath.clear();
        QVERIFY(!SaveSettingsFile(d.Settings(), d.NumberRows(), &s.dialogs));
        QCOMPARE(s.dialogs.Boxes.size(), 1);
    }

    void refusedLatinTextIsLeftOut() {
        SimSession s(212, 210);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        SetLatinValues(d.Values());
        d.Values().SetText(Setting::DeviceName, u"Помпа"_qs);
        d.Values().SetText(Setting::In2Text, u"Наводнение"_qs);
        s.dialogs.Answer = false; // "No" to the Latin form
        const QString path = m_dir.filePath("latin.txt");
        QVERIFY(WriteSettingsFile(path, d.Settings(), d.NumberRows(), &s.dialogs));
        QString fault;
        QList<int> got;
        for (const FileLine& l : ParseFile(ReadAll(path), &fault))
            got << l.command;
        QVERIFY(fault.isEmpty());
        QList<int> expected = ExpectedCommands(5, 0, true, true, true, true, true);
        expected.removeAll(102);
        expected.removeAll(266);
        QCOMPARE(got, expected);
        QCOMPARE(s.dialogs.Boxes.size(), 2); // one question per text
    }

    void unwritableFileIsReported() {
        SimSession s;
        const QString path = m_dir.filePath("no/such/folder/all.txt");
        QVERIFY(
            !WriteSettingsFile(path, s.session->Settings(), s.session->NumberRows(), &s.dialogs));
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
        d.Link().SetNextSeqNo(1000);
        const QString first = m_dir.filePath("first.txt");
        QVERIFY(WriteSettingsFile(first, d.Settings(), d.NumberRows(), &s.dialogs));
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
        d.Numbers().StoreNumberRow(3, QString(), 0, 0, 0, 0, 0);
        d.Numbers().StoreNumberRow(500, QString(), 0, 0, 0, 0, 0);
        d.Numbers().SetRecIsChanged(3, true);

        ScriptDocument& script = d.Script();
        ScriptTransfer& transfer = d.Scripts();
        QVERIFY(transfer.LoadScriptFile(first));
        QCOMPARE(script.Lines().size(), 515);
        QCOMPARE(d.Values().Text(Setting::DeviceName), QStringLiteral("Pump house"));
        QCOMPARE(d.Values().Number(Setting::CallDuration), 25);
        QCOMPARE(d.Values().Number(Setting::PowerSupplyNotification), 30);
        QCOMPARE(d.Values().Number(Setting::Out1), int(OutputModePulse));
        QCOMPARE(d.Values().Period(Setting::Out1), 17);
        QCOMPARE(d.Values().Text(Setting::In1Text), QStringLiteral("Door open"));
        QCOMPARE(d.Values().Number(Setting::In1Restore), 1);
        for (int i = 0; i < rows.size(); ++i) {
            const NumberRow& a = rows.at(i);
            const NumberRow& b = d.Numbers().Rows().at(i);
            QCOMPARE(b.NUMBER, a.NUMBER);
            QCOMPARE(b.INCOMING_CALL, a.INCOMING_CALL);
            QCOMPARE(b.ACTION_IN1, a.ACTION_IN1);
            QCOMPARE(b.SMS_OUT2, a.SMS_OUT2);
            QCOMPARE(b.REC_IS_CHANGED, 0); // stored unmarked, as read from a device
        }

        d.Link().SetNextSeqNo(1000);
        const QString second = m_dir.filePath("second.txt");
        QVERIFY(WriteSettingsFile(second, d.Settings(), d.NumberRows(), &s.dialogs));
        QCOMPARE(ReadAll(second), ReadAll(first));
        QVERIFY(s.dialogs.Boxes.isEmpty());
    }

    // A technician saves a unit, the unit is changed, the file is loaded and sent back.
    void deviceBackToWhatTheFileHolds() {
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
        const DeviceState saved = device;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        QVERIFY(d.Operations().ReadDeviceSetup().Ok());
        QVERIFY(d.Operations().ReadInOuts().Ok());
        const QString path = m_dir.filePath("unit.txt");
        QVERIFY(WriteSettingsFile(path, d.Settings(), d.NumberRows(), &s.dialogs));

        device.RestoreFactorySettings();
        QVERIFY(device.Settings != saved.Settings);
        QVERIFY(device.Numbers != saved.Numbers);

        ScriptTransfer& transfer = d.Scripts();
        QVERIFY(transfer.LoadScriptFile(path));
        QCOMPARE(d.Script().Lines().size(), 515);
        s.received.clear();
        const Outcome sent = transfer.ScriptUploadBtnClick();
        QVERIFY2(sent.Ok(), qPrintable(sent.Text()));
        QCOMPARE(s.received.size(), 515); // every line acknowledged at the first attempt
        QCOMPARE(s.dialogs.Boxes.last().text, QStringLiteral("Upload complete successfully."));
        QCOMPARE(device.Settings, saved.Settings);
        QCOMPARE(device.Numbers, saved.Numbers);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
