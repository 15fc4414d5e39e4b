// The main window without a device: start-up defaults, enabling rules, language switch and
// the language coming back at the next start.

#include "common/OffscreenScreen.h"
#include "common/ScriptedDialogs.h"
#include "common/WindowControls.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/OperationGate.h"
#include "protocol/TrafficLog.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "ui/MainWindow.h"
#include "ui/StatusPanel.h"
#include "ui/TransferView.h"
#include "ui/WidgetDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// Test fixture for the main window, run with no device attached. Each test builds its own window
// through MakeWindow. init and cleanup keep stored settings and the global UI language from
// leaking from one test into the next.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test. It gives the test a fresh temporary settings folder, so settings
    // that one test stores (language, docked width, panel width) cannot reach the next test. It
    // also empties the scripted dialog record.
    void init();
    // Clears the settings override with an empty string. It resets the process-wide UI language to
    // English, because the window changes that global when the language combo moves. Finally it
    // drops the temporary folder, which QTemporaryDir removes by default.
    void cleanup();
    void startUpDefaults();
    void spinLimitsAndFormats_data();
    void spinLimitsAndFormats();
    void pageLocksDeviceButtons_data();
    void pageLocksDeviceButtons();
    void busyKeepsButtonsDisabledOnPageChange();
    void deviceControlsOffLeavesOthersAlone();
    void updateModeShowsFirmwarePage();
    void tabCaptions_data();
    void tabCaptions();
    void switchCaptionFollowsPanel_data();
    void switchCaptionFollowsPanel();
    void acknowledgeLabelByVersion_data();
    void acknowledgeLabelByVersion();
    void ledKeptInOut2();
    void ctrlDTogglesTrafficView();
    void dockModeFloatsAndDocksView();
    void dockedViewKeepsMainPanelWidth();
    void dockedViewNeverOnTopAtStart_data();
    void dockedViewNeverOnTopAtStart();
    void nonBlockingBoxGoesAwayByItself_data();
    void nonBlockingBoxGoesAwayByItself();
    void fileFilters_data();
    void fileFilters();
    void languageComesBackCaptureDoesNot();
    void mainPanelWidthComesBack();
    void everyRuleButton_data();
    void everyRuleButton();
    void floatButtonDoesNotDockWithoutDockMode();
    void deviceErrorsShareOneBox();
    void dockedWidthIsRemembered();
    void grownWindowStaysOnScreen();
    void setupPageOpensAtItsTop();
    void closingDockedViewGivesRoomBack();

private:
    // Builds a window wired to the fixture's scripted dialogs. Use it instead of constructing the
    // window directly, or the window's dialog calls go elsewhere.
    std::unique_ptr<TKVServMainF> MakeWindow();

    // Held by pointer so that init can make a new folder for each test and cleanup can destroy it.
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedDialogs m_dialogs;
};

// The base-folder override has to be set before any window exists, since the window reads its
// stored settings during construction.
void TestMainWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SetSettingsBaseFolderOverride(m_dir->path());
    m_dialogs.Boxes.clear();
}

// The order matters: the override is cleared before the folder it names is deleted.
void TestMainWindow::cleanup() {
    SetSettingsBaseFolderOverride(QString());
    SetUiLanguage(LangEnglish);
    m_dir.reset();
}

// A fresh window per call. Tests that need a "next start" let the first window go out of scope and
// then call this again.
std::unique_ptr<TKVServMainF> TestMainWindow::MakeWindow() {
    auto w = std::make_unique<TKVServMainF>();
    w->SetDialogs(&m_dialogs);
    return w;
}

// Fresh settings, so these are the first-start values. The language combo holds BG at index 0 and
// ENG at index 1, and English is selected.
void TestMainWindow::startUpDefaults() {
    auto w = MakeWindow();
    QCOMPARE(UiLanguage(), quint16(LangEnglish));
    QCOMPARE(Ctl<QComboBox>(*w, "LanguageCBox")->currentText(), QStringLiteral("ENG"));
    QCOMPARE(Ctl<QComboBox>(*w, "LanguageCBox")->count(), 2);
    QCOMPARE(Ctl<QComboBox>(*w, "LanguageCBox")->itemText(0), QStringLiteral("BG"));
    QVERIFY(!Ctl<QComboBox>(*w, "LanguageCBox")->itemIcon(0).isNull());
    QCOMPARE(w->windowTitle(), QStringLiteral("Korvel Service Module v.1.0.0.0"));
    QVERIFY(w->width() >=
            Ctl<QWidget>(*w, "MainP")->minimumWidth()); // nothing cut off at the right

    // The traffic view starts docked on the right but hidden. Its two mirror checkboxes in the
    // main window are hidden too.
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->isFloating());
    QVERIFY(Ctl<TTransferViewM>(*w, "TransferViewM")->isHidden());
    QCOMPARE(w->dockWidgetArea(Ctl<TTransferViewM>(*w, "TransferViewM")), Qt::RightDockWidgetArea);
    QVERIFY(Ctl<QCheckBox>(*w, "DockCB")->isChecked());
    QVERIFY(!Ctl<QCheckBox>(*w, "TransferViewVisibleCB")->isChecked());
    QVERIFY(Ctl<QCheckBox>(*w, "DockCB")->isHidden() &&
            Ctl<QCheckBox>(*w, "TransferViewVisibleCB")->isHidden());

    // Automatic port choice is on, which keeps the manual port radios, the port combo and Refresh
    // disabled. The port combo has no selection (-1). Only Open is usable before a connection.
    QVERIFY(Ctl<QCheckBox>(*w, "AutoCommCB")->isChecked() &&
            Ctl<QCheckBox>(*w, "AutoCommCB")->isEnabled());
    QCOMPARE(Ctl<QCheckBox>(*w, "AutoCommCB")->text(), QStringLiteral("Auto"));
    QVERIFY(!Ctl<QRadioButton>(*w, "USBPortRB")->isEnabled() &&
            !Ctl<QRadioButton>(*w, "COMPortRB")->isEnabled());
    QVERIFY(!Ctl<QComboBox>(*w, "ComCBox")->isEnabled());
    QCOMPARE(Ctl<QComboBox>(*w, "ComCBox")->currentIndex(), -1);
    QVERIFY(!Ctl<QPushButton>(*w, "RefreshBtn")->isEnabled());
    QVERIFY(Ctl<QPushButton>(*w, "OpenBtn")->isEnabled());
    QVERIFY(!Ctl<QPushButton>(*w, "CloseBtn")->isEnabled());
    QCOMPARE(Ctl<QLabel>(*w, "ConnectionL")->text(), QStringLiteral("Connection: "));
    QVERIFY(Ctl<QProgressBar>(*w, "PrgImg")->isHidden());

    // With the tab set disabled, every device action button starts disabled, whatever page is
    // current.
    QVERIFY(!Ctl<QWidget>(*w, "SetupTab")->isEnabled());
    QCOMPARE(Ctl<QTabWidget>(*w, "Tabset")->currentWidget(), Ctl<QWidget>(*w, "SetupTab"));
    for (QPushButton* b :
         {Ctl<QPushButton>(*w, "RestartBtn"), Ctl<QPushButton>(*w, "FactorySettingsBtn"),
          Ctl<QPushButton>(*w, "ReadFromFileBtn"), Ctl<QPushButton>(*w, "SaveToFileBtn"),
          Ctl<QPushButton>(*w, "FWUpdBtn")})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));

    QCOMPARE(Ctl<QComboBox>(*w, "Out1NumModeCBox")->currentText(), QStringLiteral("Trigger"));
    QCOMPARE(Ctl<QComboBox>(*w, "Out1NumModeCBox")->count(), 2);
    QCOMPARE(Ctl<QComboBox>(*w, "Out2NumModeCBox")->currentText(), QStringLiteral("LED"));
    QCOMPARE(Ctl<QComboBox>(*w, "AcknowledgeSMSCBox")->currentText(), QStringLiteral("On"));
    QCOMPARE(Ctl<QComboBox>(*w, "DialingModeCBox")->currentText(),
             QStringLiteral("Single response"));
    // Extra parameters and the In 1 text and In 2 restore controls start hidden. All four status
    // panels start with the inactive colour.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             Ctl<QGroupBox>(*w, "ExtraParamsGB"), Ctl<QLabel>(*w, "InTxtLbl"),
             Ctl<QLineEdit>(*w, "In1TxtEdit"), Ctl<QCheckBox>(*w, "In2RestoreCB"),
             Ctl<QPushButton>(*w, "UploadIn2RestoreBtn")})
        QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
    for (QFrame* p : {Ctl<QFrame>(*w, "StatusIn1P"), Ctl<QFrame>(*w, "StatusIn2P"),
                      Ctl<QFrame>(*w, "StatusOut1P"), Ctl<QFrame>(*w, "StatusOut2P")})
        QCOMPARE(PanelColourOf(p), PanelColour::Inactive());
    QCOMPARE(Ctl<QPushButton>(*w, "SetActionOut1Btn")->text(), QStringLiteral("SET"));
    QCOMPARE(Ctl<QStandardItemModel>(*w, "IncomingCallMT")->rowCount(), 8);
    QCOMPARE(Ctl<QStandardItemModel>(*w, "ActionInsMT")->rowCount(), 4);
    QCOMPARE(Ctl<QLabel>(*w, "FWProgressL")->text(), QStringLiteral("0 / 0"));
}

// Each row is a spin box object name, its minimum, maximum, start value and exact suffix. The
// retries suffix is a single space, and it is compared as such.
void TestMainWindow::spinLimitsAndFormats_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("call duration") << "DurationOfConversationSE" << 1 << 65535 << 1 << " min";
    QTest::newRow("call retries") << "AttemptsForCallSE" << 1 << 5 << 2 << " ";
    QTest::newRow("automatic report") << "AutomaticReportSE" << 0 << 720 << 0 << " h";
    QTest::newRow("power supply") << "PowerSupplyFilterSE" << 0 << 180 << 0 << " sec";
    QTest::newRow("In 1 filter") << "In1FilterSE" << 1 << 60 << 1 << " sec";
    QTest::newRow("In 2 filter") << "In2FilterSE" << 1 << 60 << 3 << " sec";
    QTest::newRow("Out 1 period") << "Out1TimeSE" << 1 << 255 << 1 << " sec";
    QTest::newRow("Out 2 period") << "Out2TimeSE" << 1 << 255 << 1 << " sec";
    QTest::newRow("signal level") << "SignalLevelSE" << 0 << 100 << 0 << " %";
}

// The spin box is looked up by the row's object name, so a renamed control fails on the QVERIFY
// rather than crashing.
void TestMainWindow::spinLimitsAndFormats() {
    QFETCH(QString, name);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(QString, suffix);
    auto w = MakeWindow();
    auto* se = w->findChild<QSpinBox*>(name);
    QVERIFY(se);
    QCOMPARE(se->minimum(), min);
    QCOMPARE(se->maximum(), max);
    QCOMPARE(se->value(), value);
    QCOMPARE(se->suffix(), suffix);
}

// Page index paired with whether the per-page device buttons must be disabled there. Pages 0 and 1
// leave them on; Script (2) and Firmware Updater (3) turn them off.
void TestMainWindow::pageLocksDeviceButtons_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("locked");
    QTest::newRow("Device Setup") << 0 << false;
    QTest::newRow("In/Out") << 1 << false;
    QTest::newRow("Script") << 2 << true;
    QTest::newRow("Firmware Updater") << 3 << true;
}

// The tab set is enabled first. Without it, startUpDefaults shows that the device buttons are off
// on every page, so the page rule could not be seen.
void TestMainWindow::pageLocksDeviceButtons() {
    QFETCH(int, page);
    QFETCH(bool, locked);
    auto w = MakeWindow();
    w->SetTabsetEnabled(true);
    Ctl<QTabWidget>(*w, "Tabset")
        ->setCurrentIndex(page == 0 ? 1 : 0); // a change happens for every row
    Ctl<QTabWidget>(*w, "Tabset")->setCurrentIndex(page);
    for (QPushButton* b :
         {Ctl<QPushButton>(*w, "ReadSetupBtn"), Ctl<QPushButton>(*w, "UploadInBtn"),
          Ctl<QPushButton>(*w, "ReadStatusBtn"), Ctl<QPushButton>(*w, "ReadDevNameBtn"),
          Ctl<QPushButton>(*w, "UploadIn2RestoreBtn"), Ctl<QPushButton>(*w, "SetActionOut2Btn"),
          Ctl<QPushButton>(*w, "ReadAllNumsBtnClick")})
        QVERIFY2(b->isEnabled() == !locked, qPrintable(b->objectName()));
    // Files, script sending and the device buttons stay usable on every page while idle.
    for (QPushButton* b :
         {Ctl<QPushButton>(*w, "ReadFromFileBtn"), Ctl<QPushButton>(*w, "SaveToFileBtn"),
          Ctl<QPushButton>(*w, "ScriptUploadBtn"), Ctl<QPushButton>(*w, "RestartBtn"),
          Ctl<QPushButton>(*w, "FactorySettingsBtn")})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
}

// TryEnter returning true means the gate was free and is now held. While it is held the device
// buttons stay off on every page, including pages that would otherwise turn them on.
void TestMainWindow::busyKeepsButtonsDisabledOnPageChange() {
    auto w = MakeWindow();
    w->SetTabsetEnabled(true);
    QVERIFY(w->Session().Gate().TryEnter()); // an operation holds the controls
    QVERIFY(!Ctl<QPushButton>(*w, "ReadSetupBtn")->isEnabled());
    // Switching to the Script page while busy must not re-enable the file and script buttons that
    // this page otherwise leaves on.
    Ctl<QTabWidget>(*w, "Tabset")->setCurrentWidget(Ctl<QWidget>(*w, "ScriptTabSheet"));
    QVERIFY(!Ctl<QPushButton>(*w, "ReadFromFileBtn")->isEnabled());
    QVERIFY(!Ctl<QPushButton>(*w, "ScriptUploadBtn")->isEnabled());
    Ctl<QTabWidget>(*w, "Tabset")->setCurrentWidget(Ctl<QWidget>(*w, "InTab"));
    QVERIFY(!Ctl<QPushButton>(*w, "ReadInBtn")->isEnabled());
    QVERIFY(!Ctl<QPushButton>(*w, "RestartBtn")->isEnabled());
    QVERIFY(Ctl<QPushButton>(*w, "ReadFromFileBtn")
                ->isEnabled()); // the page rule alone decides these two

    // Leaving the gate re-enables the In/Out page's buttons without another page change.
    w->Session().Gate().Leave();
    QVERIFY(Ctl<QPushButton>(*w, "ReadInBtn")->isEnabled());
}

// SetDeviceControls only governs its own set of buttons. ReadFirstFiveBtn, LoadBtn and FWUpdBtn
// are switched on by hand first, and they must still be on after the controls are switched off.
void TestMainWindow::deviceControlsOffLeavesOthersAlone() {
    auto w = MakeWindow();
    w->SetTabsetEnabled(true);
    w->SetDeviceControls(true);
    Ctl<QPushButton>(*w, "ReadFirstFiveBtn")->setEnabled(true);
    Ctl<QPushButton>(*w, "LoadBtn")->setEnabled(true);
    Ctl<QPushButton>(*w, "FWUpdBtn")->setEnabled(true);
    w->SetDeviceControls(false);
    for (QPushButton* b :
         {Ctl<QPushButton>(*w, "ScriptUploadBtn"), Ctl<QPushButton>(*w, "RestartBtn"),
          Ctl<QPushButton>(*w, "FactorySettingsBtn"), Ctl<QPushButton>(*w, "ReadFromFileBtn"),
          Ctl<QPushButton>(*w, "SaveToFileBtn"), Ctl<QPushButton>(*w, "UploadAllNumsBtn")})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    for (QPushButton* b : {Ctl<QPushButton>(*w, "ReadFirstFiveBtn"),
                           Ctl<QPushButton>(*w, "LoadBtn"), Ctl<QPushButton>(*w, "FWUpdBtn")})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
}

// In update mode only the Script and Firmware Updater pages stay enabled, and the firmware page is
// selected. Script upload is usable even though the device controls were just switched off.
void TestMainWindow::updateModeShowsFirmwarePage() {
    auto w = MakeWindow();
    w->SetTabsetEnabled(true);
    w->SetDeviceControls(false);
    w->SetUpdateMode(true);
    QVERIFY(!Ctl<QTabWidget>(*w, "Tabset")->isTabEnabled(0));
    QVERIFY(!Ctl<QTabWidget>(*w, "Tabset")->isTabEnabled(1));
    QVERIFY(Ctl<QTabWidget>(*w, "Tabset")->isTabEnabled(2) &&
            Ctl<QTabWidget>(*w, "Tabset")->isTabEnabled(3));
    QCOMPARE(Ctl<QTabWidget>(*w, "Tabset")->currentWidget(),
             Ctl<QWidget>(*w, "FirmwareUpdaterTab"));
    QVERIFY(Ctl<QPushButton>(*w, "ScriptUploadBtn")->isEnabled());
    // Leaving update mode restores the first two pages.
    w->SetUpdateMode(false);
    QVERIFY(Ctl<QTabWidget>(*w, "Tabset")->isTabEnabled(0) &&
            Ctl<QTabWidget>(*w, "Tabset")->isTabEnabled(1));
}

// Combo index paired with the four expected tab captions. Index -1, with no item selected, must
// keep the English captions.
void TestMainWindow::tabCaptions_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("captions");
    const QStringList english{"Device Setup", "In/Out", "Script", "Firmware Updater"};
    QTest::newRow("BG") << 0
                        << QStringList{"Общи настройки", "Входове/Изходи", "Скрипт",
                                       "FW Обновяване"};
    QTest::newRow("ENG") << 1 << english;
    QTest::newRow("no item") << -1 << english;
}

// The combo is first set to the other language, so the second setCurrentIndex is a real change
// that rebuilds the captions. For item 1 it starts at 0; for 0 and -1 it starts at 1.
void TestMainWindow::tabCaptions() {
    QFETCH(int, item);
    QFETCH(QStringList, captions);
    auto w = MakeWindow();
    Ctl<QComboBox>(*w, "LanguageCBox")
        ->setCurrentIndex(item == 1 ? 0 : 1); // start from the other language
    Ctl<QComboBox>(*w, "LanguageCBox")->setCurrentIndex(item);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(Ctl<QTabWidget>(*w, "Tabset")->tabText(i), captions.at(i));
    // Beyond the tabs, labels, the dock-mode checkbox, spin suffixes and the table models' cells
    // and headers must follow the string table of the language now in force. The duration suffix
    // is the table entry without its first character.
    QCOMPARE(Ctl<QLabel>(*w, "ConnectionL")->text(), LoadText(46));
    QCOMPARE(Ctl<TTransferViewM>(*w, "TransferViewM")->DockModeCB->text(), LoadText(700));
    QCOMPARE(Ctl<QCheckBox>(*w, "AutoCommCB")->text(), LoadText(702));
    QCOMPARE(Ctl<QSpinBox>(*w, "DurationOfConversationSE")->suffix(), LoadText(154).mid(1));
    QCOMPARE(Ctl<QStandardItemModel>(*w, "IncomingCallMT")->item(1, 1)->text(), LoadText(501));
    QCOMPARE(
        Ctl<QStandardItemModel>(*w, "IncomingCallMT")->headerData(1, Qt::Horizontal).toString(),
        LoadText(26));
    QCOMPARE(Ctl<QStandardItemModel>(*w, "ActionInsMT")->item(2, 1)->text(), LoadText(510));
}

// Language index and whether the Out 1 panel is active, with the expected captions of the two SET
// buttons. Out 2's panel is never made active, so its button keeps the inactive caption.
void TestMainWindow::switchCaptionFollowsPanel_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("out1On");
    QTest::addColumn<QString>("out1Caption");
    QTest::addColumn<QString>("out2Caption");
    QTest::newRow("ENG, out 1 on") << 1 << true << "RESTORE"
                                   << "SET";
    QTest::newRow("ENG, out 1 off") << 1 << false << "SET"
                                    << "SET";
    QTest::newRow("BG, out 1 on") << 0 << true << "ИЗКЛЮЧИ"
                                  << "ВКЛЮЧИ";
}

// Panel colours are set before the language change. The re-captioning must therefore read each
// panel's current colour, not its start-up state: an active Out 1 panel gives RESTORE in English,
// an inactive one gives SET.
void TestMainWindow::switchCaptionFollowsPanel() {
    QFETCH(int, item);
    QFETCH(bool, out1On);
    QFETCH(QString, out1Caption);
    QFETCH(QString, out2Caption);
    auto w = MakeWindow();
    SetPanelColour(Ctl<QFrame>(*w, "StatusOut1P"),
                   out1On ? PanelColour::Active() : PanelColour::Inactive());
    SetPanelColour(Ctl<QFrame>(*w, "StatusIn2P"), PanelColour::Active());
    Ctl<QComboBox>(*w, "LanguageCBox")->setCurrentIndex(item == 1 ? 0 : 1);
    Ctl<QComboBox>(*w, "LanguageCBox")->setCurrentIndex(item);
    QCOMPARE(Ctl<QPushButton>(*w, "SetActionOut1Btn")->text(), out1Caption);
    QCOMPARE(Ctl<QPushButton>(*w, "SetActionOut2Btn")->text(), out2Caption);
    // Tooltips follow the colour as well: Out 1 takes entry 618 when active and 619 otherwise. The
    // In 2 panel, which is active, takes 616, and the inactive In 1 panel takes 617.
    QCOMPARE(Ctl<QFrame>(*w, "StatusOut1P")->toolTip(), LoadText(out1On ? 618 : 619));
    QCOMPARE(Ctl<QFrame>(*w, "StatusIn2P")->toolTip(), LoadText(616));
    QCOMPARE(Ctl<QFrame>(*w, "StatusIn1P")->toolTip(), LoadText(617));
}

// Firmware version (major times 100 plus minor) paired with the expected acknowledge label.
// Versions 120 to 199 and 207 give the "Disable" wording. Versions 0, 119 and 206 give the plain
// wording, which fixes the edges at 119/120 and 206/207.
void TestMainWindow::acknowledgeLabelByVersion_data() {
    QTest::addColumn<int>("fwVersion");
    QTest::addColumn<QString>("caption");
    const QString disable = QStringLiteral("Disable unauthorized SMS replies");
    const QString plain = QStringLiteral("Unauthorized SMS replies");
    QTest::newRow("no device") << 0 << plain;
    QTest::newRow("1.19") << 119 << plain;
    QTest::newRow("1.20") << 120 << disable;
    QTest::newRow("1.99") << 199 << disable;
    QTest::newRow("2.06") << 206 << plain;
    QTest::newRow("2.07") << 207 << disable;
}

// The version is set before the language flip from BG to ENG, because the label is only
// re-captioned on a language change.
void TestMainWindow::acknowledgeLabelByVersion() {
    QFETCH(int, fwVersion);
    QFETCH(QString, caption);
    auto w = MakeWindow();
    w->Session().Identity().FwVersion = fwVersion;
    Ctl<QComboBox>(*w, "LanguageCBox")->setCurrentIndex(0);
    Ctl<QComboBox>(*w, "LanguageCBox")->setCurrentIndex(1);
    QCOMPARE(Ctl<QLabel>(*w, "AcknowledgeSMSLbl")->text(), caption);
}

// Out 2 starts on the entry whose data is 3. The user then moves Out 1 to index 1, whose data is
// 2.
void TestMainWindow::ledKeptInOut2() {
    auto w = MakeWindow();
    QCOMPARE(Ctl<QComboBox>(*w, "Out2NumModeCBox")->currentData().toInt(), 3);
    Ctl<QComboBox>(*w, "Out1NumModeCBox")->setCurrentIndex(1);
    // The spy is attached after the user's own change, so it counts only index changes caused by
    // the language switch.
    QSignalSpy modeChanges(Ctl<QComboBox>(*w, "Out1NumModeCBox"), &QComboBox::currentIndexChanged);
    Ctl<QComboBox>(*w, "LanguageCBox")->setCurrentIndex(0);
    // Re-captioning keeps each combo's selected data. Out 2 stays on 3, now with the Bulgarian
    // text of entry 514, and Out 1 has no entry with data 3 at all.
    QCOMPARE(modeChanges.count(), 0); // new texts, same selection: no mode change
    QCOMPARE(Ctl<QComboBox>(*w, "Out2NumModeCBox")->currentData().toInt(), 3);
    QCOMPARE(Ctl<QComboBox>(*w, "Out2NumModeCBox")->currentText(), LoadText(514));
    QCOMPARE(Ctl<QComboBox>(*w, "Out1NumModeCBox")->currentData().toInt(), 2);
    QCOMPARE(Ctl<QComboBox>(*w, "Out1NumModeCBox")->findData(3), -1);
}

// Key shortcuts reach only the active window, so the window is exposed and activated before Ctrl+D
// is sent.
void TestMainWindow::ctrlDTogglesTrafficView() {
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(MakeActive(w.get()));
    const int mainWidth = Ctl<QWidget>(*w, "MainP")->width();
    QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->isHidden());
    QVERIFY(Ctl<QCheckBox>(*w, "TransferViewVisibleCB")->isChecked());
    // Showing the docked view widens the window by the default docked width and leaves the main
    // panel's width as it was.
    QCOMPARE(w->width(), mainWidth + TTransferViewM::DefaultDockedWidth);
    QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(Ctl<TTransferViewM>(*w, "TransferViewM")->isHidden());
    // The view hides at once, but the mirror checkbox unchecks only after pending events run,
    // hence the retrying macro.
    QTRY_VERIFY(!Ctl<QCheckBox>(*w, "TransferViewVisibleCB")->isChecked());
}

void TestMainWindow::dockModeFloatsAndDocksView() {
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // FormKeyPress is the same toggle as Ctrl+D; here it shows the view without needing an active
    // window.
    w->FormKeyPress();
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->isHidden());

    // Unchecking dock mode floats the view, clears the main window's mirror checkbox, and makes
    // stay-on-top available only while floating.
    Ctl<TTransferViewM>(*w, "TransferViewM")->DockModeCB->setChecked(false);
    QVERIFY(Ctl<TTransferViewM>(*w, "TransferViewM")->isFloating());
    QVERIFY(!Ctl<QCheckBox>(*w, "DockCB")->isChecked());
    QVERIFY(Ctl<TTransferViewM>(*w, "TransferViewM")->StayOnTopCB->isEnabled());

    // Stay-on-top is checked while floating. Docking again must clear and disable it, so a docked
    // view is never on top.
    Ctl<TTransferViewM>(*w, "TransferViewM")->StayOnTopCB->setChecked(true);
    Ctl<TTransferViewM>(*w, "TransferViewM")->DockModeCB->setChecked(true);
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->isFloating());
    QCOMPARE(w->dockWidgetArea(Ctl<TTransferViewM>(*w, "TransferViewM")), Qt::RightDockWidgetArea);
    QVERIFY(Ctl<QCheckBox>(*w, "DockCB")->isChecked());
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->StayOnTopCB->isChecked());
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->StayOnTopCB->isEnabled());
}

void TestMainWindow::dockedViewKeepsMainPanelWidth() {
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The helper's result, not the 90 pixels asked for, is the panel width used from here on. The
    // docked width is passed to it as well.
    const int wide = PanelWidthThatFits(*w, Ctl<QWidget>(*w, "MainP")->minimumWidth() + 90,
                                        Ctl<QWidget>(*w, "MainP")->minimumWidth(),
                                        TTransferViewM::DefaultDockedWidth);
    w->resize(wide, w->height());
    // The layout settles asynchronously after resize, so the panel width is polled.
    QTRY_COMPARE(Ctl<QWidget>(*w, "MainP")->width(), wide);

    w->FormKeyPress(); // shown docked: the view's area is added beside the main panel
    QCOMPARE(w->width(), wide + TTransferViewM::DefaultDockedWidth);
    QTRY_COMPARE(Ctl<QWidget>(*w, "MainP")->width(), wide);

    Ctl<TTransferViewM>(*w, "TransferViewM")
        ->DockModeCB->setChecked(false); // floated: the area goes again
    QVERIFY(Ctl<TTransferViewM>(*w, "TransferViewM")->isFloating());
    QCOMPARE(w->width(), wide);
}

void TestMainWindow::dockedViewNeverOnTopAtStart_data() {
    QTest::addColumn<bool>("storedOnTop");
    QTest::newRow("first start") << false;
    QTest::newRow("stored on top") << true;
}

// With storedOnTop, the stored settings describe dock mode on and stay-on-top on. The fresh window
// must still start docked and not on top.
void TestMainWindow::dockedViewNeverOnTopAtStart() {
    QFETCH(bool, storedOnTop);
    if (storedOnTop) {
        // Left floating in dock mode and on top: the next start docks it.
        EnsureSettingsFolder();
        // Written before the window exists, so its constructor reads these INI keys. The traffic
        // view's keys and the main window's DockCB key live in separate files.
        QSettings view(TrafficSettingsFilePath(), QSettings::IniFormat);
        view.setValue(QStringLiteral("DockModeCB/Checked"), true);
        view.setValue(QStringLiteral("StayOnTopCB/Checked"), true);
        QSettings main(MainSettingsFilePath(), QSettings::IniFormat);
        main.setValue(QStringLiteral("DockCB/Checked"), true);
    }
    auto w = MakeWindow();
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->isFloating());
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->StayOnTopCB->isChecked());
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->StayOnTopCB->isEnabled());
    // StayOnTop() is checked as well as its checkbox, so the window flag itself is not left set.
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->StayOnTop());
}

void TestMainWindow::nonBlockingBoxGoesAwayByItself_data() {
    QTest::addColumn<bool>("error");
    QTest::newRow("information") << false;
    QTest::newRow("error") << true;
}

// TWidgetDialogs is created directly here; the scripted dialogs are not involved.
void TestMainWindow::nonBlockingBoxGoesAwayByItself() {
    QFETCH(bool, error);
    auto w = MakeWindow();
    TWidgetDialogs dialogs(w.get());
    if (error)
        dialogs.ErrorNonBlocking(QStringLiteral("done"));
    else
        dialogs.InformationNonBlocking(QStringLiteral("done"));
    // The box is found as a child of the window right after the call returns. The call therefore
    // does not wait for an answer, and the box is not modal.
    auto* box = w->findChild<QMessageBox*>();
    QVERIFY(box); // the call came back while the box is still up
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QCOMPARE(box->icon(), error ? QMessageBox::Critical : QMessageBox::Information);
    QCOMPARE(box->text(), QStringLiteral("done"));
    // A QPointer becomes null when its object is destroyed. Polling it shows that pressing OK also
    // destroys the box, not merely hides it, possibly later in the event loop.
    QPointer<QMessageBox> watched(box);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(watched.isNull());
}

// Pipe-separated description|pattern pairs become Qt filters joined by ";;". A description with no
// "(...)" gets its patterns appended, with ";" turned into spaces; for example
// "Scripts|*.txt;*.scr" becomes "Scripts (*.txt *.scr)". A string without pipes passes through
// unchanged.
void TestMainWindow::fileFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qtFilter");
    QTest::newRow("text files") << "Text files (*.txt)|*.txt|All Files (*.*)|*.*"
                                << "Text files (*.txt);;All Files (*.*)";
    QTest::newRow("firmware") << "Binary files (*.dat)|*.dat"
                              << "Binary files (*.dat)";
    QTest::newRow("no pattern in the text") << "Scripts|*.txt;*.scr"
                                            << "Scripts (*.txt *.scr)";
    QTest::newRow("already Qt form") << "Text files (*.txt)"
                                     << "Text files (*.txt)";
}

void TestMainWindow::fileFilters() {
    QFETCH(QString, filter);
    QFETCH(QString, qtFilter);
    QCOMPARE(TWidgetDialogs::ToQtFilter(filter), qtFilter);
}

// The inner block destroys the first window, after closing it, before the second one is made. This
// is the "next start".
void TestMainWindow::languageComesBackCaptureDoesNot() {
    {
        auto w = MakeWindow();
        Ctl<QComboBox>(*w, "LanguageCBox")->setCurrentIndex(0);
        Ctl<TTransferViewM>(*w, "TransferViewM")->CaptureToFileMI->trigger();
        QVERIFY(w->Session().Log().CaptureOn());
        w->close();
    }
    // The global is reset to English, so the Bulgarian seen afterwards can only come from the
    // stored setting read by the new window.
    SetUiLanguage(LangEnglish);
    auto w = MakeWindow();
    QCOMPARE(Ctl<QComboBox>(*w, "LanguageCBox")->currentIndex(), 0);
    QCOMPARE(UiLanguage(), quint16(LangBulgarian));
    QCOMPARE(Ctl<QTabWidget>(*w, "Tabset")->tabText(0), QStringLiteral("Общи настройки"));
    // Capture to file was on when the first window closed, but it must start off again and not be
    // restored from settings.
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->CaptureToFileMI->isChecked());
    QVERIFY(!w->Session().Log().CaptureOn());
}

// Starts from a requested 800 pixels, trimmed by the helper to a width that fits with the docked
// view beside it.
void TestMainWindow::mainPanelWidthComesBack() {
    int wide = 800;
    {
        auto w = MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        wide = PanelWidthThatFits(*w, wide, Ctl<QWidget>(*w, "MainP")->minimumWidth(),
                                  TTransferViewM::DefaultDockedWidth);
        w->resize(wide, w->height());
        QTRY_COMPARE(Ctl<QWidget>(*w, "MainP")->width(), wide);
        w->FormKeyPress(); // the docked view beside the main panel
        QTRY_COMPARE(Ctl<QWidget>(*w, "MainP")->width(), wide);
        w->close();
    }
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Both the view's visibility and the panel width come back: the window opens at panel plus
    // default docked width.
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->isHidden());
    QCOMPARE(w->width(), wide + TTransferViewM::DefaultDockedWidth);
    QTRY_COMPARE(Ctl<QWidget>(*w, "MainP")->width(), wide);
}

// Each row is a button name and whether the page rule also applies to it. For these rows the
// button must be on only when the device controls are on and, if pageLocks, the page is below 2.
void TestMainWindow::everyRuleButton_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pageLocks"); // off on the Script and Firmware Updater pages
    // The 41 device buttons: on the two file buttons the configuration rule has the last word.
    const char* const device[] = {"ReadSetupBtn",
                                  "UploadSetupBtn",
                                  "ReadInBtn",
                                  "UploadInBtn",
                                  "ReadStatusBtn",
                                  "SetActionOut1Btn",
                                  "SetActionOut2Btn",
                                  "ReadAllNumsBtnClick",
                                  "UploadAllNumsBtn",
                                  "ReadDevNameBtn",
                                  "UploadDevNameBtn",
                                  "ReadDurationOfConversBtn",
                                  "UploadDurationOfConversBtn",
                                  "ReadAttemptsForCallBtn",
                                  "UploadAttemptsForCallBtn",
                                  "ReadAutomaticReportBtn",
                                  "UploadAutomaticReportBtn",
                                  "ReadDialingModeBtn",
                                  "UploadDialingModeBtn",
                                  "ReadSendSMSBtn",
                                  "UploadSendSMSBtn",
                                  "ReadAcknowledgeSMSBtn",
                                  "UploadAcknowledgeSMSBtn",
                                  "ReadOut1Btn",
                                  "UploadOut1Btn",
                                  "ReadOut2Btn",
                                  "UploadOut2Btn",
                                  "ReadIn1Btn",
                                  "UploadIn1Btn",
                                  "ReadIn2Btn",
                                  "UploadIn2Btn",
                                  "ReadIn1TxtBtn",
                                  "UploadIn1TxtBtn",
                                  "ReadIn2TxtBtn",
                                  "UploadIn2TxtBtn",
                                  "ReadIn1RestoreBtn",
                                  "UploadIn1RestoreBtn",
                                  "ReadIn2RestoreBtn",
                                  "UploadIn2RestoreBtn"};
    // Fails the build if a name is added to or dropped from the list without changing this count.
    static_assert(std::size(device) == 39);
    for (const char* name : device)
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    for (const char* name : {"ReadFromFileBtn", "SaveToFileBtn", "ScriptUploadBtn", "RestartBtn",
                             "FactorySettingsBtn"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

// Every page is tried with the controls switched off, on and off again, so both directions of the
// switch are checked on each page. For example, ReadSetupBtn on page 3 with the controls on must
// be off, while RestartBtn there must be on.
void TestMainWindow::everyRuleButton() {
    QFETCH(QString, name);
    QFETCH(bool, pageLocks);
    auto w = MakeWindow();
    auto* tabs = Ctl<QTabWidget>(*w, "Tabset");
    w->SetTabsetEnabled(true);
    auto* button = w->findChild<QPushButton*>(name);
    QVERIFY(button);
    // Pages 2 and 3 are the locking pages, matching pageLocksDeviceButtons.
    for (int page = 0; page < 4; ++page) {
        tabs->setCurrentIndex(page);
        const bool locked = page >= 2;
        for (bool enable : {false, true, false}) {
            w->SetDeviceControls(enable);
            QVERIFY2(button->isEnabled() == (enable && !(pageLocks && locked)),
                     qPrintable(QStringLiteral("page %1, enable %2").arg(page).arg(enable)));
        }
    }
}

// Dock mode off: the view floats and the window shrinks to the panel width alone.
void TestMainWindow::floatButtonDoesNotDockWithoutDockMode() {
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* view = Ctl<TTransferViewM>(*w, "TransferViewM");
    w->FormKeyPress(); // shown docked
    view->DockModeCB->setChecked(false);
    QVERIFY(view->isFloating());
    const int panelWidth = Ctl<QWidget>(*w, "MainP")->width();
    QCOMPARE(w->width(), panelWidth);

    // The title bar's float button: the toolkit docks the view, the window floats it again.
    auto* floatButton =
        view->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"));
    QVERIFY(floatButton);
    // On a floating view the title-bar button docks it. The window must float it again while dock
    // mode stays off.
    floatButton->click();
    QTRY_VERIFY(view->isFloating());
    // After the view is seen floating, the short wait and second check catch a later re-dock that
    // the first poll could miss.
    QTest::qWait(20);
    QVERIFY(view->isFloating());
    QVERIFY(!view->DockModeCB->isChecked());
    QVERIFY(!Ctl<QCheckBox>(*w, "DockCB")->isChecked());
    QCOMPARE(w->width(), panelWidth);
    QTRY_COMPARE(Ctl<QWidget>(*w, "MainP")->width(), panelWidth); // nothing covers the panel

    // Dock mode docks it, and the window grows by the dock.
    view->DockModeCB->setChecked(true);
    QVERIFY(!view->isFloating());
    QCOMPARE(w->width(), panelWidth + view->DockedWidth());
    QTRY_COMPARE(Ctl<QWidget>(*w, "MainP")->width(), panelWidth);
}

// The first DeviceError call does not return while its box is open; it runs an event loop until
// the box is answered. The zero-delay timer queued before the call therefore fires inside that
// loop, while the first box is up.
void TestMainWindow::deviceErrorsShareOneBox() {
    auto w = MakeWindow();
    TWidgetDialogs dialogs(w.get());
    // Only visible message boxes count, so boxes that are closed but not yet destroyed are
    // ignored.
    auto openBoxes = [&w] {
        QList<QMessageBox*> open;
        for (QMessageBox* box : w->findChildren<QMessageBox*>())
            if (box->isVisible())
                open.append(box);
        return open;
    };
    // Stacked boxes would never end by themselves: an operator who answers every box keeps
    // the test going, and the most boxes open at one time is noted.
    int mostOpen = 0;
    // Every 100 ms it presses OK on the newest open box and records the most boxes seen open at
    // once. If boxes stacked, this keeps the test from hanging and makes mostOpen exceed 1.
    QTimer operatorHand;
    operatorHand.setInterval(100);
    connect(&operatorHand, &QTimer::timeout, w.get(), [&] {
        const QList<QMessageBox*> open = openBoxes();
        mostOpen = std::max(mostOpen, int(open.size()));
        if (!open.isEmpty())
            open.last()->button(QMessageBox::Ok)->click();
    });
    operatorHand.start();

    int boxesSeen = 0;
    QString informative;
    // Twenty reports in a burst: the first box is open while the other nineteen arrive.
    QTimer::singleShot(0, w.get(), [&] {
        // Reports 2 to 20 arrive while box 1 is open. They must not open boxes of their own;
        // instead the open box's informative text mentions the 19 extra reports.
        for (int i = 2; i <= 20; ++i)
            dialogs.DeviceError(QStringLiteral("error %1").arg(i));
        const QList<QMessageBox*> open = openBoxes();
        boxesSeen = int(open.size());
        mostOpen = std::max(mostOpen, boxesSeen);
        if (!open.isEmpty()) {
            informative = open.first()->informativeText();
            QCOMPARE(open.first()->text(), QStringLiteral("error 1"));
            open.first()->button(QMessageBox::Ok)->click();
        }
    });
    // When this returns, box 1 has been answered. Exactly one box was ever open, and it still
    // showed the first report's text.
    dialogs.DeviceError(QStringLiteral("error 1"));
    QCOMPARE(mostOpen, 1);
    QCOMPARE(boxesSeen, 1);
    QVERIFY2(informative.contains(QStringLiteral("19")), qPrintable(informative));
    QTRY_VERIFY(openBoxes().isEmpty());

    // The next report after the box closed opens a box of its own again.
    QTimer::singleShot(0, w.get(), [&] {
        const QList<QMessageBox*> open = openBoxes();
        boxesSeen = int(open.size());
        if (!open.isEmpty()) {
            informative = open.first()->informativeText();
            open.first()->button(QMessageBox::Ok)->click();
        }
    });
    dialogs.DeviceError(QStringLiteral("error 21"));
    QCOMPARE(boxesSeen, 1);
    QVERIFY(informative.isEmpty());
}

// The operator's width of 430 must survive hiding the view and a restart.
void TestMainWindow::dockedWidthIsRemembered() {
    const int chosen = 430;
    {
        auto w = MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* view = Ctl<TTransferViewM>(*w, "TransferViewM");
        QCOMPARE(view->DockedWidth(), TTransferViewM::DefaultDockedWidth);
        w->FormKeyPress();
        // The operator drags the separator.
        const int separator = w->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
        w->resizeDocks({view}, {chosen - separator}, Qt::Horizontal);
        QTRY_COMPARE(view->width(), chosen - separator);
        // DockedWidth is read after hiding, so the width is kept once the view is no longer shown.
        w->FormKeyPress(); // hidden
        QCOMPARE(view->DockedWidth(), chosen);
        w->close();
    }
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const int panelWidth = Ctl<QWidget>(*w, "MainP")->width();
    // The second window widens by the remembered 430, not by the default.
    w->FormKeyPress();
    QCOMPARE(w->width(), panelWidth + chosen);
}

// The window is placed with its right edge about 5 pixels inside the available area. Showing the
// docked view then grows it past the edge, and afterwards its whole frame must still lie inside
// the available geometry.
void TestMainWindow::grownWindowStaysOnScreen() {
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QRect screen = w->screen()->availableGeometry();
    w->move(screen.right() - w->frameGeometry().width() - 5, 100); // near the right edge
    // Window moves can be applied asynchronously, so the start position is polled before the view
    // is shown.
    QTRY_VERIFY(w->frameGeometry().right() <= screen.right());
    w->FormKeyPress();
    QVERIFY(!Ctl<TTransferViewM>(*w, "TransferViewM")->isHidden());
    QTRY_VERIFY2(screen.contains(w->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(w->frameGeometry().x())
                                .arg(w->frameGeometry().y())
                                .arg(w->frameGeometry().width())
                                .arg(w->frameGeometry().height())));
}

// The Setup page's scroll area starts at the top.
void TestMainWindow::setupPageOpensAtItsTop() {
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* scroll = Ctl<QScrollArea>(*w, "SetupScroll");
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    // At the default size the device's identity is in sight without scrolling.
    for (const char* name : {"DevInfoCaptionLbl", "SerialNumEdit", "SIMEdit"}) {
        QWidget* field = Ctl<QWidget>(*w, name);
        // Each field's rectangle is mapped into viewport coordinates and must lie wholly inside
        // the visible viewport.
        const QRect inViewport(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size());
        QVERIFY2(scroll->viewport()->rect().contains(inViewport), name);
    }
}

// Closing the view from its own title bar or with Esc must behave like the toggle: hidden, mirror
// checkbox cleared, and the window shrunk back to the panel width.
void TestMainWindow::closingDockedViewGivesRoomBack() {
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const int panelWidth = Ctl<QWidget>(*w, "MainP")->width();
    w->FormKeyPress();
    QCOMPARE(w->width(), panelWidth + TTransferViewM::DefaultDockedWidth);
    auto* view = Ctl<TTransferViewM>(*w, "TransferViewM");
    QTRY_COMPARE(Ctl<QWidget>(*w, "MainP")->width(), panelWidth); // the dock laid out
    view->close(); // its title bar's close button, or Esc: hidden
    QTRY_VERIFY(!Ctl<QCheckBox>(*w, "TransferViewVisibleCB")->isChecked());
    QTRY_COMPARE(w->width(), panelWidth);
    // Dock mode survives the close, so toggling again shows the view docked and widens the window
    // once more.
    QVERIFY(view->DockModeCB->isChecked()); // still docked, only hidden
    w->FormKeyPress();
    QCOMPARE(w->width(), panelWidth + TTransferViewM::DefaultDockedWidth);
}

// Runs the class with the screen size given here. The window-placement tests measure against that
// screen's available geometry.
KORVEL_TEST_MAIN_WITH_SCREEN(TestMainWindow, 1920, 1080)
#include "tst_mainwindow.moc"
