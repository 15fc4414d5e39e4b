// The window against the simulator on a pseudo-terminal: COM with a typed path, Open shows
// the connection, the device info and the caption with the version; Close undoes it.

#include "common/ScriptedDialogs.h"
#include "common/WindowControls.h"
#include "firmware/DeviceIdentity.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/TrafficLog.h"
#include "resources/SettingsLocation.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "transport/SerialLink.h"
#include "ui/Led.h"
#include "ui/MainWindow.h"
#include "ui/TransferView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each test builds its own simulator, pseudo-terminal and window, so only the settings folder and
// m_dialogs live on the fixture; QTEST_MAIN makes one fixture object, and nothing shown here
// clears m_dialogs.Boxes, so each isEmpty check also covers boxes recorded by earlier tests.
class TestWindowConnect : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openTypedPathThenClose();
    void closingTheWindowClosesThePort();
    void portOptionOpensThePath();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedDialogs m_dialogs;
};

// Points the settings at a fresh temporary folder, so every test starts from empty saved settings
// instead of those left by another test.
void TestWindowConnect::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Fails the test before it runs if the temporary folder could not be created, rather than
    // letting settings land in an unknown place.
    QVERIFY(m_dir->isValid());
    SetSettingsBaseFolderOverride(m_dir->path());
}

void TestWindowConnect::cleanup() {
    // The override is cleared before the folder is deleted, so the settings location never names a
    // removed path.
    SetSettingsBaseFolderOverride(QString());
    m_dir.reset();
}

void TestWindowConnect::openTypedPathThenClose() {
    DeviceSimulator sim;
    PtyPort pty;
    QString error;
    QVERIFY2(pty.Open(&error), qPrintable(error));
    pty.Attach(&sim);
    // Attach lets the simulator answer on the pseudo-terminal, and SlavePath is the device path
    // the window opens as if it were a COM port.
    const QString path = pty.SlavePath();

    TKVServMainF w;
    w.SetDialogs(&m_dialogs);
    Ctl<QCheckBox>(w, "AutoCommCB")
        ->click(); // untick: the radio buttons and the port list become usable
    QVERIFY(Ctl<QRadioButton>(w, "COMPortRB")->isEnabled() &&
            Ctl<QRadioButton>(w, "COMPortRB")->isChecked());
    QVERIFY(Ctl<QComboBox>(w, "ComCBox")->isEnabled() &&
            Ctl<QComboBox>(w, "ComCBox")->isEditable());
    // The combo is editable, so a path that is not in the port list can be typed in directly.
    Ctl<QComboBox>(w, "ComCBox")->setEditText(path);
    Ctl<QPushButton>(w, "OpenBtn")->click();

    // Boxes.value(0) returns an empty entry when the list is empty, so the failure message can be
    // built whether or not a box was shown.
    QVERIFY2(m_dialogs.Boxes.isEmpty(), qPrintable(m_dialogs.Boxes.value(0).text));
    QCOMPARE(Ctl<QLabel>(w, "ConnectionL")->text(), QStringLiteral("Connection: ") + path);
    const QString version = w.Session().Identity().DeviceVersionText;
    QVERIFY(!version.isEmpty());
    QCOMPARE(Ctl<QLabel>(w, "DevInfoCaptionLbl")->text(), version);
    // The caption is the fixed program name, then " - ", then the version text the session read
    // from the device.
    QCOMPARE(w.windowTitle(), QStringLiteral("Korvel Service Module v.1.0.0.0 - ") + version);
    QCOMPARE(Ctl<QLineEdit>(w, "SerialNumEdit")->text(), sim.State().SerialNumber);
    QCOMPARE(Ctl<QLineEdit>(w, "SIMEdit")->text(), sim.State().SimId);
    QCOMPARE(Ctl<TTransferViewM>(w, "TransferViewM")->PortName(), path);
    QVERIFY(!Ctl<QGroupBox>(w, "ExtraParamsGB")->isHidden()); // the simulator reports firmware 2.12
    QVERIFY(!Ctl<QCheckBox>(w, "In1RestoreCB")->isHidden());
    QCOMPARE(Ctl<QLabel>(w, "AcknowledgeSMSLbl")->text(),
             QStringLiteral("Disable unauthorized SMS replies"));
    QVERIFY(Ctl<TLed>(w, "ComLed1")->IsLit());
    QVERIFY(Ctl<QWidget>(w, "SetupTab")->isEnabled());
    QVERIFY(!Ctl<QPushButton>(w, "OpenBtn")->isEnabled() &&
            Ctl<QPushButton>(w, "CloseBtn")->isEnabled());
    QVERIFY(!Ctl<QCheckBox>(w, "AutoCommCB")->isEnabled() &&
            !Ctl<QComboBox>(w, "ComCBox")->isEnabled());
    QVERIFY(Ctl<QPushButton>(w, "ReadSetupBtn")->isEnabled() &&
            Ctl<QPushButton>(w, "RestartBtn")->isEnabled());

    // Each check below reverses one check made while the port was open.
    Ctl<QPushButton>(w, "CloseBtn")->click();
    QCOMPARE(Ctl<QLabel>(w, "ConnectionL")->text(), QStringLiteral("Connection: "));
    QCOMPARE(w.windowTitle(), QStringLiteral("Korvel Service Module v.1.0.0.0"));
    QVERIFY(Ctl<QLabel>(w, "DevInfoCaptionLbl")->text().isEmpty());
    QVERIFY(Ctl<QLineEdit>(w, "SerialNumEdit")->text().isEmpty() &&
            Ctl<QLineEdit>(w, "SIMEdit")->text().isEmpty());
    QVERIFY(Ctl<TTransferViewM>(w, "TransferViewM")->PortName().isEmpty());
    QVERIFY(!Ctl<TLed>(w, "ComLed1")->IsLit());
    QVERIFY(!Ctl<QWidget>(w, "SetupTab")->isEnabled());
    QVERIFY(Ctl<QPushButton>(w, "OpenBtn")->isEnabled() &&
            !Ctl<QPushButton>(w, "CloseBtn")->isEnabled());
    QVERIFY(Ctl<QCheckBox>(w, "AutoCommCB")->isEnabled() &&
            Ctl<QRadioButton>(w, "COMPortRB")->isEnabled() &&
            Ctl<QComboBox>(w, "ComCBox")->isEnabled());
    QVERIFY(!Ctl<QPushButton>(w, "RestartBtn")->isEnabled());
    QVERIFY(m_dialogs.Boxes.isEmpty());
}

void TestWindowConnect::closingTheWindowClosesThePort() {
    DeviceSimulator sim;
    PtyPort pty;
    // Unlike the first test, no error text is collected, so a failure here reports no reason.
    QVERIFY(pty.Open());
    pty.Attach(&sim);

    TKVServMainF w;
    w.SetDialogs(&m_dialogs);
    Ctl<QCheckBox>(w, "AutoCommCB")->click();
    Ctl<QComboBox>(w, "ComCBox")->setEditText(pty.SlavePath());
    Ctl<QPushButton>(w, "OpenBtn")->click();
    QVERIFY(w.Session().Serial().IsOpen());
    // close() returns true only if the window accepted the close; the port being shut afterwards
    // shows that closing the window also closes the link.
    QVERIFY(w.close());
    QVERIFY(!w.Session().Serial().IsOpen());
    QCOMPARE(Ctl<QLabel>(w, "ConnectionL")->text(), QStringLiteral("Connection: "));
}

void TestWindowConnect::portOptionOpensThePath() {
    DeviceSimulator sim;
    PtyPort pty;
    QVERIFY(pty.Open());
    pty.Attach(&sim);

    // What --port PATH does once the window is up: the operator's clicks, without the operator.
    TKVServMainF w;
    w.SetDialogs(&m_dialogs);
    // Leading and trailing spaces are added to the path; the combo check below expects the bare
    // path, so the option is trimmed before use.
    w.OpenPortAtStart(QStringLiteral("  ") + pty.SlavePath() + QStringLiteral(" "));
    QVERIFY2(m_dialogs.Boxes.isEmpty(), qPrintable(m_dialogs.Boxes.value(0).text));
    QVERIFY(w.Session().Serial().IsOpen());
    QVERIFY(!Ctl<QCheckBox>(w, "AutoCommCB")->isChecked());
    QVERIFY(Ctl<QRadioButton>(w, "COMPortRB")->isChecked());
    QCOMPARE(Ctl<QComboBox>(w, "ComCBox")->currentText(), pty.SlavePath());
    QCOMPARE(Ctl<QLabel>(w, "ConnectionL")->text(),
             QStringLiteral("Connection: ") + pty.SlavePath());
    QVERIFY(!w.Session().Identity().DeviceVersionText.isEmpty());

    // An empty option opens nothing.
    TKVServMainF idle;
    idle.SetDialogs(&m_dialogs);
    // With an empty option no open is attempted, and the buttons stay in their closed-port state.
    idle.OpenPortAtStart(QString());
    QVERIFY(Ctl<QPushButton>(idle, "OpenBtn")->isEnabled());
    QVERIFY(!Ctl<QPushButton>(idle, "CloseBtn")->isEnabled());
}

// QTEST_MAIN builds the application and one TestWindowConnect, then runs the slots in declaration
// order with init and cleanup around each.
QTEST_MAIN(TestWindowConnect)
#include "tst_window_connect.moc"
