// The "Script" page and "Read from file" in the real window, with the simulator on a
// pseudo-terminal: loading fills the editor and applies the lines (telling in one box what it
// left out, marking the numbers rows it filled for the upload), saving writes what the editor
// shows, sending goes line by line with the busy state and its progress.

#include "common/FileBytes.h"
#include "common/ScriptedDialogs.h"
#include "common/SessionWaits.h"
#include "common/WindowControls.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Outcome.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"
#include "transport/ConnectionManager.h"
#include "ui/MainWindow.h"
#include "ui/NumbersGrid.h"
#include "ui/NumbersMT.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Rows of the numbers grid whose first cell carries the changed mark; each must be a row the
// unit model counts as changed.
int MarkedRows(TKVServMainF& w) {
    const QAbstractItemModel* grid = Ctl<QTableView>(w, "NumbersGrid")->model();
    const UnitModel& unit = w.Session().Unit();
    int marked = 0;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const bool mark = grid->index(row, NumbersMT::ColName).data(Qt::BackgroundRole) ==
                          QVariant(QBrush(QColor::fromRgb(QRgb(TNumbersGridColours::ChangedRgb))));
        const int id = grid->index(row, NumbersMT::ColID).data().toInt();
        if (mark != unit.RowChangedSinceUnit(id))
            return -1;
        marked += mark ? 1 : 0;
    }
    return marked;
}

// The window connected to a simulated device.
struct Rig {
    DeviceSimulator sim;
    PtyPort pty;
    ScriptedDialogs dialogs;
    std::unique_ptr<TKVServMainF> w;
    QStringList received; // lines the device saw after the handshake

    // fw: the simulated firmware version in hundredths (0 keeps 2.12).
    explicit Rig(int fw = 0) {
        if (fw)
            sim.State().FwVersion = fw;
        if (!pty.Open())
            qFatal("no pseudo-terminal");
        pty.Attach(&sim);
        w = std::make_unique<TKVServMainF>();
        w->SetDialogs(&dialogs);
        SetWait(w->Session(), &SessionOptions::OpenTimeoutMs, 500);
        Ctl<QCheckBox>(*w, "AutoCommCB")->click();
        Ctl<QComboBox>(*w, "ComCBox")->setEditText(pty.SlavePath());
        Ctl<QPushButton>(*w, "OpenBtn")->click();
        QObject::connect(&sim, &DeviceSimulator::LineReceived,
                         [this](const QString& line) { received.append(line); });
    }
    bool Connected() { return w->Session().IsConnected(); }
    QPushButton* Button(const char* name) { return Ctl<QPushButton>(*w, name); }
    QPlainTextEdit* Editor() { return Ctl<QPlainTextEdit>(*w, "ScriptM"); }
    QWidget* CurrentPage() { return Ctl<QTabWidget>(*w, "Tabset")->currentWidget(); }
};

} // namespace

class TestWindowScript : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SetSettingsBaseFolderOverride(m_dir->path());
    }
    void cleanup() {
        SetSettingsBaseFolderOverride(QString());
        m_dir.reset();
    }

    void loadFromEitherButton_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Load script from file") << "LoadBtn";
        QTest::newRow("Read from file") << "ReadFromFileBtn";
    }

    void loadFromEitherButton() {
        QFETCH(QString, button);
        Rig r;
        QVERIFY(r.Connected());
        const QString path = m_dir->filePath("unit.txt");
        QVERIFY(WriteAll(path, "$$381,40,25 // call time\r\n\r\n$$375,41,3\r\n"));
        QStringList applied;
        r.w->Session().Dispatch().RegisterHandler(
            381, [&](const FrameFields& f) { applied.append(f.Text(2)); });
        if (button == QLatin1String("LoadBtn"))
            Ctl<QTabWidget>(*r.w, "Tabset")->setCurrentWidget(Ctl<QWidget>(*r.w, "ScriptTabSheet"));
        QVERIFY(r.Button(qPrintable(button))->isEnabled());
        r.dialogs.FilePath = path;
        r.Button(qPrintable(button))->click();

        QCOMPARE(r.CurrentPage(), Ctl<QWidget>(*r.w, "ScriptTabSheet"));
        QCOMPARE(r.Editor()->toPlainText(),
                 QStringLiteral("$$381,40,25 // call time\n\n$$375,41,3"));
        QCOMPARE(r.w->Script().Lines(),
                 (QStringList{"$$381,40,25 // call time", "", "$$375,41,3"}));
        QCOMPARE(applied, QStringList{"25"});
        QCOMPARE(r.dialogs.Boxes.size(), 1);
        QCOMPARE(r.dialogs.Boxes.at(0).kind, QStringLiteral("open"));
        QVERIFY(r.received.isEmpty()); // loading sends nothing
    }

    // A device without input texts hides their fields, and a file does not fill them either:
    // the lines the unit cannot hold and those that are no settings lines are told in one box,
    // and a version or notice line in the file changes nothing.
    void linesLeftOutAreToldInOneBox() {
        Rig r(116);
        QVERIFY(r.Connected());
        auto* in1 = Ctl<QLineEdit>(*r.w, "In1TxtEdit");
        QVERIFY(in1->isHidden());
        const QString path = m_dir->filePath("texts.txt");
        QVERIFY(WriteAll(path, "$$263,5,Door\r\n"
                               "$$381,6,12\r\n"
                               "$$90,7,KORVEL FW: 2.20 HW: 2.20\r\n"
                               "$$5,8,SIM card missing\r\n"
                               "$$102,9,Office,North\r\n"));
        r.dialogs.FilePath = path;
        r.Button("ReadFromFileBtn")->click();

        QCOMPARE(Ctl<QSpinBox>(*r.w, "DurationOfConversationSE")->value(), 12);
        QCOMPARE(in1->text(), QString());
        QVERIFY(in1->isHidden());
        QCOMPARE(r.w->Session().Identity().FwVersion, 116);
        QCOMPARE(Ctl<QLineEdit>(*r.w, "DeviceNameEdit")->text(), QString());
        QCOMPARE(r.dialogs.Boxes.size(), 2); // the file dialog, then the one box
        QCOMPARE(r.dialogs.Boxes.at(1).kind, QStringLiteral("warning"));
        QCOMPARE(r.dialogs.Boxes.at(1).text,
                 QStringLiteral("Lines of %1 that were not applied:\n"
                                "Line 3: an identity reply, not a setting: "
                                "$$90,7,KORVEL FW: 2.20 HW: 2.20\n"
                                "Line 4: a notice of the device, not a setting: "
                                "$$5,8,SIM card missing\n"
                                "Line 5: Device Name takes 1 value field(s), the line has 2: "
                                "$$102,9,Office,North\n"
                                "Not held by this unit:\n"
                                "Line 1: In 1 name/SMS text: needs firmware 2.02 or 1.17: "
                                "$$263,5,Door")
                     .arg(path));
        QVERIFY(r.received.isEmpty());
    }

    // A value its row refuses is shown, named in the load box with the range, and marked on its
    // field until a good one stands there.
    void outOfRangeValueIsMarked() {
        Rig r;
        QVERIFY(r.Connected());
        const QString path = m_dir->filePath("retries.txt");
        QVERIFY(WriteAll(path, "$$375,5,9\r\n"));
        r.dialogs.FilePath = path;
        r.Button("ReadFromFileBtn")->click();
        QCOMPARE(r.dialogs.Boxes.size(), 2); // the file dialog, then the one box
        const QString box = r.dialogs.Boxes.at(1).text;
        QVERIFY2(box.contains(QStringLiteral("Call retries: 9 is outside 1..5")), qPrintable(box));
        auto* field = Ctl<QSpinBox>(*r.w, "AttemptsForCallSE");
        QVERIFY(field->property("valueFault").toBool());
        QVERIFY2(field->toolTip().contains(QStringLiteral("1..5")), qPrintable(field->toolTip()));
        const QString plain = field->property("plainToolTip").toString();
        // The operator sets a value the unit takes: the mark goes, the hint comes back.
        field->setValue(3);
        QCOMPARE(r.w->Session().Values().Number(Setting::CallRetries), 3);
        QVERIFY(!field->property("valueFault").toBool());
        QCOMPARE(field->toolTip(), plain);
        QVERIFY(r.received.isEmpty());
    }

    // Rows read from a file are the operator's changes: "Upload to device" sends them, and
    // only them, as it sends rows edited in the grid. Until then they and the values the file
    // brought are marked as changed since the last read; the upload clears the marks.
    void numbersFromAFileAreUploaded() {
        Rig r;
        QVERIFY(r.Connected());
        const QString path = m_dir->filePath("numbers.txt");
        QVERIFY(WriteAll(path, "$$143,5,+44700900123,2,1,0,1,0\r\n"
                               "$$155,6,0035988000,3,2\r\n"
                               "$$381,7,25\r\n"));
        r.dialogs.FilePath = path;
        r.Button("ReadFromFileBtn")->click();
        QCOMPARE(r.dialogs.Boxes.size(), 1); // the file dialog only
        QCOMPARE(r.w->Session().Numbers().ChangedCount(), 2);
        QVERIFY(r.received.isEmpty());
        auto* duration = Ctl<QSpinBox>(*r.w, "DurationOfConversationSE");
        QVERIFY(duration->property("changedSinceRead").toBool());
        QVERIFY(!duration->styleSheet().isEmpty());
        QVERIFY(!Ctl<QSpinBox>(*r.w, "AttemptsForCallSE")->property("changedSinceRead").toBool());
        QCOMPARE(MarkedRows(*r.w), 2);

        Ctl<QTabWidget>(*r.w, "Tabset")->setCurrentWidget(Ctl<QWidget>(*r.w, "SetupTab"));
        QVERIFY(r.Button("UploadSetupBtn")->isEnabled());
        r.Button("UploadSetupBtn")->click();
        QCOMPARE(r.dialogs.Boxes.last().text,
                 QStringLiteral("Upload 'Device Setup' successfully."));
        QList<int> rows;
        for (const QString& line : r.received) {
            const int command = line.mid(2).section(QLatin1Char(','), 0, 0).toInt();
            if (command >= 140 && command <= 155 && command % 3 == 2)
                rows << command;
        }
        QCOMPARE(rows, (QList<int>{143, 155}));
        const DeviceState& device = r.sim.State();
        QCOMPARE(device.Numbers[1].Number, QStringLiteral("+44700900123"));
        QCOMPARE(device.Numbers[1].IncomingCall, 2);
        QCOMPARE(device.Numbers[1].ActionIn1, 1);
        QCOMPARE(device.Numbers[1].SmsOut1, 1);
        QCOMPARE(device.Numbers[6].Number, QStringLiteral("0035988000"));
        QCOMPARE(device.Numbers[6].IncomingCall, 3);
        QCOMPARE(device.Settings.value(379), QStringList{"25"});
        QCOMPARE(r.w->Session().Numbers().ChangedCount(), 0);
        QVERIFY(!duration->property("changedSinceRead").toBool());
        QVERIFY(duration->styleSheet().isEmpty());
        QCOMPARE(MarkedRows(*r.w), 0);
    }

    void unreadableFileKeepsTheEditor() {
        Rig r;
        r.Editor()->setPlainText(QStringLiteral("$$381,1,5"));
        r.dialogs.FilePath = m_dir->filePath("gone.txt");
        r.Button("LoadBtn")->click();
        QCOMPARE(r.Editor()->toPlainText(), QStringLiteral("$$381,1,5"));
        QCOMPARE(r.dialogs.Boxes.last().kind, QStringLiteral("error"));
        QVERIFY(r.dialogs.Boxes.last().text.contains(m_dir->filePath("gone.txt")));
    }

    void savesWhatTheEditorShows() {
        Rig r;
        r.Editor()->setFocus();
        QTest::keyClicks(r.Editor(), QStringLiteral("$$381,5,7"));
        QTest::keyClick(r.Editor(), Qt::Key_Return);
        r.Editor()->insertPlainText(u"// Помпа"_qs); // typed through an input method
        QTest::keyClick(r.Editor(), Qt::Key_Return); // a last line end adds no line
        QCOMPARE(r.w->Script().Lines(), (QStringList{"$$381,5,7", u"// Помпа"_qs}));
        const QString path = m_dir->filePath("saved.txt");
        r.dialogs.FilePath = path;
        r.Button("SaveScriptBtn")->click();
        QCOMPARE(ReadAll(path), QByteArray("$$381,5,7\r\n// \xCF\xEE\xEC\xEF\xE0\r\n"));

        // A save that fails is reported and the file stays as it was.
        r.dialogs.Boxes.clear();
        r.dialogs.FilePath = m_dir->filePath("no/such/folder/x.txt");
        r.Button("SaveScriptBtn")->click();
        QCOMPARE(r.dialogs.Boxes.size(), 2);
        QCOMPARE(r.dialogs.Boxes.at(1).kind, QStringLiteral("error"));
        QVERIFY(r.dialogs.Boxes.at(1).text.startsWith(
            QStringLiteral("The file %1 could not be saved.").arg(r.dialogs.FilePath)));
    }

    void sendsWithBusyStateAndProgress() {
        Rig r;
        QVERIFY(r.Connected());
        Ctl<QTabWidget>(*r.w, "Tabset")->setCurrentWidget(Ctl<QWidget>(*r.w, "ScriptTabSheet"));
        r.Editor()->setPlainText(QStringLiteral("$$381,300,25\n$$375,301,3\n$$384,302,12\n"));
        QStringList duringSend;
        r.sim.SetHandler(375, [&](DeviceSimulator& sim, const DeviceSimulator::Request& req) {
            duringSend << QString::number(r.w->IsBusy())
                       << QString::number(r.Button("ScriptUploadBtn")->isEnabled())
                       << QString::number(r.Button("RestartBtn")->isEnabled());
            sim.SendAck(req.SeqNo);
        });
        QVERIFY(r.Button("ScriptUploadBtn")->isEnabled());
        r.Button("ScriptUploadBtn")->click();

        QCOMPARE(duringSend, (QStringList{"1", "0", "0"}));
        QCOMPARE(r.received.size(), 3);
        QCOMPARE(r.sim.State().Settings.value(382), QStringList{"12"});
        QCOMPARE(r.dialogs.Boxes.size(), 1);
        QCOMPARE(r.dialogs.Boxes.at(0).text, QStringLiteral("Upload complete successfully."));
        QVERIFY(!r.w->IsBusy());
        QVERIFY(r.Button("ScriptUploadBtn")->isEnabled());
        QVERIFY(r.Button("RestartBtn")->isEnabled());
        auto* bar = Ctl<QProgressBar>(*r.w, "ScriptPrgBar");
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->text(), QStringLiteral("3 / 3"));
    }

    void linkLostDuringSendLeavesTheBarDisabled() {
        Rig r;
        QVERIFY(r.Connected());
        Ctl<QTabWidget>(*r.w, "Tabset")->setCurrentWidget(Ctl<QWidget>(*r.w, "ScriptTabSheet"));
        r.Editor()->setPlainText(QStringLiteral("$$381,310,25\n$$375,311,3\n$$384,312,12"));
        r.sim.SetHandler(375,
                         [&](DeviceSimulator&, const DeviceSimulator::Request&) { r.pty.Close(); });
        r.Button("ScriptUploadBtn")->click();
        QVERIFY(!r.Connected());
        QCOMPARE(r.received.size(), 2);
        // The box names the line the device was lost on.
        const QString said = r.dialogs.Boxes.last().text;
        QVERIFY2(said.startsWith(QStringLiteral("Error in sending script.\n")), qPrintable(said));
        QVERIFY2(said.contains(StepName::ScriptLine(2) + QStringLiteral(": ")), qPrintable(said));
        QCOMPARE(Ctl<QProgressBar>(*r.w, "ScriptPrgBar")->text(), QStringLiteral("1 / 3"));
        QVERIFY(!r.w->IsBusy());
        for (const char* name :
             {"RestartBtn", "FactorySettingsBtn", "ReadFromFileBtn", "SaveToFileBtn"})
            QVERIFY2(!r.Button(name)->isEnabled(), name);
        QVERIFY(!Ctl<QWidget>(*r.w, "SetupTab")->isEnabled());
    }

    // Whole-tab operations and the configuration bar's own buttons end the same way: a link
    // lost on the way leaves the bar as the close left it.
    void linkLostDuringAnOperationClosesTheControls_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("closeOnLine");
        QTest::newRow("Device Setup read") << "SetupTab"
                                           << "ReadSetupBtn" << 2;
        QTest::newRow("In/Out upload") << "InTab"
                                       << "UploadInBtn" << 2;
        QTest::newRow("factory settings") << "InTab"
                                          << "FactorySettingsBtn" << 1;
    }
    void linkLostDuringAnOperationClosesTheControls() {
        QFETCH(QString, page);
        QFETCH(QString, button);
        QFETCH(int, closeOnLine);
        Rig r;
        QVERIFY(r.Connected());
        Ctl<QTabWidget>(*r.w, "Tabset")->setCurrentWidget(Ctl<QWidget>(*r.w, qPrintable(page)));
        QObject::connect(&r.sim, &DeviceSimulator::LineReceived, [&] {
            if (r.received.size() == closeOnLine)
                r.pty.Close();
        });
        r.Button(qPrintable(button))->click();
        QVERIFY(!r.Connected());
        QVERIFY(!r.w->IsBusy());
        for (const ScriptedDialogs::Shown& box : r.dialogs.Boxes)
            QVERIFY2(box.kind != QLatin1String("information"), qPrintable(box.text));
        for (const char* name :
             {"RestartBtn", "FactorySettingsBtn", "ReadFromFileBtn", "SaveToFileBtn"})
            QVERIFY2(!r.Button(name)->isEnabled(), name);
        QVERIFY(!Ctl<QWidget>(*r.w, "SetupTab")->isEnabled());
        QVERIFY(Ctl<QPushButton>(*r.w, "OpenBtn")->isEnabled());
    }

    void closingTheWindowEndsTheTransfer() {
        Rig r;
        QVERIFY(r.Connected());
        r.Editor()->setPlainText(QStringLiteral("$$381,320,25\n$$375,321,3\n$$384,322,12"));
        r.sim.SetHandler(375,
                         [&](DeviceSimulator&, const DeviceSimulator::Request&) { r.w->close(); });
        QVERIFY(!r.w->ScriptOps().SendScript().Ok());
        QVERIFY(!r.Connected());
        QCOMPARE(r.received.size(), 2);
        QVERIFY(r.dialogs.Boxes.isEmpty()); // no "Error in sending script." over a closing window
        QVERIFY(!r.w->IsBusy());
    }

    // A script line uploading a value its row refuses is named before anything is sent, in
    // the words the Device Setup upload refuses the same value with; Enter (No) sends nothing
    // and needs no second box, Yes sends the script as it stands.
    void scriptWithRefusedValuesAsksFirst_data() {
        QTest::addColumn<bool>("sendAnyway");
        QTest::newRow("no: nothing sent") << false;
        QTest::newRow("yes: sent as it stands") << true;
    }
    void scriptWithRefusedValuesAsksFirst() {
        QFETCH(bool, sendAnyway);
        Rig r;
        QVERIFY(r.Connected());
        // What the upload says of the same value.
        SettingsValues& values = r.w->Session().Values();
        values.SetNumber(Setting::CallRetries, 9);
        Ctl<QTabWidget>(*r.w, "Tabset")->setCurrentWidget(Ctl<QWidget>(*r.w, "SetupTab"));
        r.Button("UploadSetupBtn")->click();
        QVERIFY(r.received.isEmpty());
        QCOMPARE(r.dialogs.Boxes.last().kind, QStringLiteral("error"));
        const QString uploadSaid = r.dialogs.Boxes.last().text;
        const QString detail = r.w->Session().ValueFault(Setting::CallRetries);
        const QString words = CaptionOf(Setting::CallRetries) + QStringLiteral(": ") + detail;
        QVERIFY2(uploadSaid.contains(CaptionOf(Setting::CallRetries) + QStringLiteral(": ")) &&
                     uploadSaid.endsWith(QStringLiteral(": ") + detail),
                 qPrintable(uploadSaid));
        values.SetNumber(Setting::CallRetries, 3);
        r.dialogs.Boxes.clear();

        Ctl<QTabWidget>(*r.w, "Tabset")->setCurrentWidget(Ctl<QWidget>(*r.w, "ScriptTabSheet"));
        r.Editor()->setPlainText(QStringLiteral("$$381,300,25\n$$375,301,9\n$$374,302\n"));
        r.dialogs.Answer = sendAnyway;
        r.Button("ScriptUploadBtn")->click();
        QVERIFY(!r.dialogs.Boxes.isEmpty());
        const ScriptedDialogs::Shown asked = r.dialogs.Boxes.at(0);
        QCOMPARE(asked.kind, QStringLiteral("yesno"));
        QCOMPARE(r.dialogs.DefaultYesAsked, 0);
        QVERIFY2(asked.text.contains(QStringLiteral("Line 2: ") + words), qPrintable(asked.text));
        if (!sendAnyway) {
            QCOMPARE(r.dialogs.Boxes.size(), 1);
            QVERIFY(r.received.isEmpty());
            QVERIFY(r.sim.State().Settings.value(373) != QStringList{"9"});
            QVERIFY(!r.w->IsBusy());
            return;
        }
        QCOMPARE(r.received.size(), 3);
        QCOMPARE(r.sim.State().Settings.value(373), QStringList{"9"});
        QCOMPARE(r.dialogs.Boxes.last().text, QStringLiteral("Upload complete successfully."));
    }

    // "Read from device" over values loaded from a file and not uploaded yet asks first, naming
    // how many it would replace, Enter reading; No sends nothing and keeps them.
    void readOverLoadedValuesAsksFirst_data() {
        QTest::addColumn<bool>("read");
        QTest::newRow("yes: read") << true;
        QTest::newRow("no: kept") << false;
    }
    void readOverLoadedValuesAsksFirst() {
        QFETCH(bool, read);
        Rig r;
        QVERIFY(r.Connected());
        r.sim.State().Settings[379] = {QStringLiteral("40")};
        const QString path = m_dir->filePath("loaded.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("$$381,1,25\r\n$$375,2,3\r\n");
        file.close();
        r.dialogs.FilePath = path;
        r.Button("ReadFromFileBtn")->click();
        SettingsValues& values = r.w->Session().Values();
        QCOMPARE(values.Number(Setting::CallDuration), 25);
        r.dialogs.Boxes.clear();
        r.dialogs.Answer = read;
        Ctl<QTabWidget>(*r.w, "Tabset")->setCurrentWidget(Ctl<QWidget>(*r.w, "SetupTab"));
        r.Button("ReadSetupBtn")->click();
        QVERIFY(!r.dialogs.Boxes.isEmpty());
        QCOMPARE(r.dialogs.Boxes.at(0).kind, QStringLiteral("yesno"));
        QCOMPARE(r.dialogs.DefaultYesAsked, 1);
        QCOMPARE(r.dialogs.Boxes.at(0).text, LoadText(2051).arg(2));
        QCOMPARE(values.Number(Setting::CallDuration), read ? 40 : 25);
        QCOMPARE(r.received.isEmpty(), !read);

        // Nothing of the operator's left to replace: the next read asks nothing.
        if (read) {
            r.dialogs.Boxes.clear();
            r.Button("ReadSetupBtn")->click();
            for (const ScriptedDialogs::Shown& box : r.dialogs.Boxes)
                QVERIFY2(box.kind != QLatin1String("yesno"), qPrintable(box.text));
        }
    }

    // "Save all to file" names the values an upload would refuse before anything is written;
    // Enter (No) writes nothing, Yes writes them as they stand.
    void saveAllNamesRefusedValues_data() {
        QTest::addColumn<bool>("saveAnyway");
        QTest::newRow("no: no file") << false;
        QTest::newRow("yes: written") << true;
    }
    void saveAllNamesRefusedValues() {
        QFETCH(bool, saveAnyway);
        Rig r;
        QVERIFY(r.Connected());
        SettingsValues& values = r.w->Session().Values();
        values.SetNumber(Setting::CallRetries, 9);
        values.SetNumber(Setting::AutomaticReport, 9999);
        const QString path = m_dir->filePath("refused.txt");
        r.dialogs.FilePath = path;
        r.dialogs.Answer = saveAnyway;
        r.Button("SaveToFileBtn")->click();
        QList<ScriptedDialogs::Shown> asked;
        for (const ScriptedDialogs::Shown& box : r.dialogs.Boxes) {
            if (box.kind == QLatin1String("yesno"))
                asked << box;
        }
        QCOMPARE(asked.size(), 1);
        QCOMPARE(r.dialogs.DefaultYesAsked, 0);
        for (Setting s : {Setting::CallRetries, Setting::AutomaticReport}) {
            const QString words =
                CaptionOf(s) + QStringLiteral(": ") + r.w->Session().ValueFault(s);
            QVERIFY2(asked.at(0).text.contains(words), qPrintable(asked.at(0).text));
        }
        QCOMPARE(QFile::exists(path), saveAnyway);
        if (saveAnyway)
            QVERIFY(ReadAll(path).contains("\r\n$$375,"));
        QVERIFY(r.received.isEmpty());
    }

    // "Save all to file", a change, "Read from file", "Send script to device": the device
    // holds what the file holds.
    void saveAllReadBackAndSend() {
        Rig r;
        QVERIFY(r.Connected());
        SettingsValues& values = r.w->Session().Values();
        values.SetText(Setting::DeviceName, QStringLiteral("Pump house"));
        values.SetNumber(Setting::CallDuration, 25);
        values.SetNumber(Setting::In2Filter, 9);
        r.w->Session().Numbers().StoreNumberRow(4, QStringLiteral("+359888"), 1, 0, 0, 0, 0);
        const QString path = m_dir->filePath("unit.txt");
        r.dialogs.FilePath = path;
        QVERIFY(r.Button("SaveToFileBtn")->isEnabled());
        r.Button("SaveToFileBtn")->click();
        const QList<QByteArray> lines = ReadAll(path).split('\n');
        QCOMPARE(lines.size(), 516); // 515 lines, each ended by CR LF
        QVERIFY(lines.first().startsWith("$$102,"));
        QVERIFY(r.received.isEmpty());

        values.SetText(Setting::DeviceName, QStringLiteral("Other"));
        values.SetNumber(Setting::CallDuration, 1);
        values.SetNumber(Setting::In2Filter, 1);
        r.Button("ReadFromFileBtn")->click();
        QCOMPARE(r.CurrentPage(), Ctl<QWidget>(*r.w, "ScriptTabSheet"));
        QCOMPARE(r.w->Script().Lines().size(), 515);
        QCOMPARE(r.Editor()->blockCount(), 515);
        QCOMPARE(values.Text(Setting::DeviceName), QStringLiteral("Pump house"));
        QCOMPARE(values.Number(Setting::CallDuration), 25);
        QCOMPARE(values.Number(Setting::In2Filter), 9);

        r.Button("ScriptUploadBtn")->click();
        QCOMPARE(r.dialogs.Boxes.last().text, QStringLiteral("Upload complete successfully."));
        QCOMPARE(r.received.size(), 515);
        QCOMPARE(Ctl<QProgressBar>(*r.w, "ScriptPrgBar")->text(), QStringLiteral("515 / 515"));
        QCOMPARE(r.sim.State().Settings.value(100), QStringList{"Pump house"});
        QCOMPARE(r.sim.State().Settings.value(379), QStringList{"25"});
        QCOMPARE(r.sim.State().Settings.value(234), QStringList{"9"});
        QCOMPARE(r.sim.State().Row(4)->Number, QStringLiteral("+359888"));
    }

    // The pages' controls after "Read from file" are what they were at "Save all to file", and
    // saving again from the same counter writes the same bytes.
    void saveLoadGivesTheSameControls() {
        Rig r;
        QVERIFY(r.Connected());
        SettingsValues& values = r.w->Session().Values();
        values.SetText(Setting::DeviceName, QStringLiteral("Pump house"));
        values.SetNumber(Setting::CallDuration, 25);
        values.SetNumber(Setting::CallRetries, 4);
        values.SetNumber(Setting::AutomaticReport, 12);
        values.SetNumber(Setting::DialingMode, 1);
        values.SetNumber(Setting::PowerSupplyNotification, 30);
        values.SetNumber(Setting::AcknowledgeSms, 1);
        values.SetNumber(Setting::In1Filter, 7);
        values.SetNumber(Setting::In2Filter, 9);
        values.SetNumber(Setting::Out1, OutputModePulse);
        values.SetPeriod(Setting::Out1, 17);
        values.SetText(Setting::In1Text, QStringLiteral("Door"));
        values.SetText(Setting::In2Text, QStringLiteral("Flood"));
        values.SetNumber(Setting::In1Restore, 1);
        r.w->Session().Numbers().StoreNumberRow(2, QStringLiteral("+359888"), 3, 1, 2, 1, 1);
        r.w->Session().Numbers().StoreNumberRow(300, QStringLiteral("0044777"), 5, 0, 0, 0, 0);
        const QVariantMap saved = Controls(*r.w);
        r.w->Session().Link().SetNextSeqNo(2000);
        const QString first = m_dir->filePath("first.txt");
        r.dialogs.FilePath = first;
        r.Button("SaveToFileBtn")->click();
        QVERIFY(QFile::exists(first));

        // The operator changes every control.
        for (const char* name : {"DeviceNameEdit", "In1TxtEdit", "In2TxtEdit"}) {
            auto* edit = Ctl<QLineEdit>(*r.w, name);
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("Other"));
        }
        for (const char* name :
             {"DurationOfConversationSE", "AttemptsForCallSE", "AutomaticReportSE",
              "PowerSupplyFilterSE", "In1FilterSE", "In2FilterSE", "Out1TimeSE", "Out2TimeSE"})
            Ctl<QSpinBox>(*r.w, name)->setValue(Ctl<QSpinBox>(*r.w, name)->value() == 1 ? 2 : 1);
        for (const char* name :
             {"DialingModeCBox", "AcknowledgeSMSCBox", "Out1NumModeCBox", "Out2NumModeCBox"}) {
            auto* box = Ctl<QComboBox>(*r.w, name);
            const int other = box->currentIndex() == 0 ? 1 : 0;
            box->setCurrentIndex(other);
            emit box->activated(other); // as a choice in the open list
        }
        Ctl<QCheckBox>(*r.w, "In1RestoreCB")->click();
        Ctl<QCheckBox>(*r.w, "In2RestoreCB")->click();
        r.w->Session().Numbers().StoreNumberRow(2, QString(), 0, 0, 0, 0, 0);
        r.w->Session().Numbers().StoreNumberRow(300, QString(), 0, 0, 0, 0, 0);
        const QVariantMap changed = Controls(*r.w);
        for (auto it = saved.begin(); it != saved.end(); ++it)
            QVERIFY2(changed.value(it.key()) != it.value(), qPrintable(it.key()));

        r.dialogs.FilePath = first;
        r.Button("ReadFromFileBtn")->click();
        QCOMPARE(Controls(*r.w), saved);

        r.w->Session().Link().SetNextSeqNo(2000);
        const QString second = m_dir->filePath("second.txt");
        r.dialogs.FilePath = second;
        Ctl<QTabWidget>(*r.w, "Tabset")->setCurrentIndex(0); // the bar's file buttons are there
        r.Button("SaveToFileBtn")->click();
        QCOMPARE(ReadAll(second), ReadAll(first));
        QCOMPARE(r.dialogs.Boxes.size(), 3); // the three file dialogs, nothing else
    }

private:
    // What the pages' setting controls and two rows of the numbers grid show.
    static QVariantMap Controls(TKVServMainF& w) {
        QVariantMap m;
        for (const char* name : {"DeviceNameEdit", "In1TxtEdit", "In2TxtEdit"})
            m[name] = Ctl<QLineEdit>(w, name)->text();
        for (const char* name :
             {"DurationOfConversationSE", "AttemptsForCallSE", "AutomaticReportSE",
              "PowerSupplyFilterSE", "In1FilterSE", "In2FilterSE", "Out1TimeSE", "Out2TimeSE"})
            m[name] = Ctl<QSpinBox>(w, name)->value();
        for (const char* name :
             {"DialingModeCBox", "AcknowledgeSMSCBox", "Out1NumModeCBox", "Out2NumModeCBox"})
            m[name] = Ctl<QComboBox>(w, name)->currentText();
        for (const char* name : {"In1RestoreCB", "In2RestoreCB"})
            m[name] = Ctl<QCheckBox>(w, name)->isChecked();
        // Row 2 with every column; row 300 has only its number and incoming-call action.
        const QAbstractItemModel* grid = Ctl<QTableView>(w, "NumbersGrid")->model();
        for (int column = NumbersMT::ColNumber; column <= NumbersMT::ColSmsOut2; ++column)
            m[QStringLiteral("grid 2/%1").arg(column)] = QVariantList{
                grid->index(1, column).data(), grid->index(1, column).data(Qt::CheckStateRole)};
        for (int column : {NumbersMT::ColNumber, NumbersMT::ColIncomingCall})
            m[QStringLiteral("grid 300/%1").arg(column)] = grid->index(299, column).data();
        return m;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestWindowScript)
#include "tst_window_script.moc"
