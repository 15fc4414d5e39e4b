// The main window without a device: start-up defaults, enabling rules, language switch and
// the language coming back at the next start.

#include "common/ScriptedDialogs.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/TrafficLog.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "transport/ConnectionManager.h"
#include "transport/DeviceSession.h"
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
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Qt Test fixture. Each private slot is a test, and a slot ending in _data supplies the rows for
// the test of the same name. Qt Test runs init and cleanup around every test function, so each
// test gets a new settings folder and a new window.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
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

private:
    // The window reports through the shared scripted dialogs, so no real message box waits for a
    // click. The caller owns the window, which is destroyed at the end of the test or block.
    std::unique_ptr<TKVServMainF> MakeWindow();

    // A new folder per test, so settings saved by one test (language, widths, dock state) never
    // reach another. Within one test, a second window does see what the first one saved.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared by every window that MakeWindow builds; init empties its Boxes list so each test
    // starts with no recorded boxes.
    ScriptedDialogs m_dialogs;
};

void TestMainWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Settings are read when a window is built, so the override must be set before any MakeWindow
    // call. Tests that pre-write settings depend on this.
    SetSettingsBaseFolderOverride(m_dir->path());
    m_dialogs.Boxes.clear();
}

void TestMainWindow::cleanup() {
    SetSettingsBaseFolderOverride(QString());
    // The UI language is process-wide (UiLanguage), so a test that switches to Bulgarian would
    // otherwise change the texts the next test expects.
    SetUiLanguage(LangEnglish);
    // Removed after the override is cleared, so nothing points settings at a deleted folder.
    m_dir.reset();
}

std::unique_ptr<TKVServMainF> TestMainWindow::MakeWindow() {
    auto w = std::make_unique<TKVServMainF>();
    w->SetDialogs(&m_dialogs);
    return w;
}

// With an empty settings folder, the window starts in English with the traffic view docked right
// but hidden, auto connection on, and the device tabs locked.
void TestMainWindow::startUpDefaults() {
    auto w = MakeWindow();
    QCOMPARE(UiLanguage(), quint16(LangEnglish));
    // Item 1 is ENG and item 0 is BG, the index order that the language tests below rely on.
    QCOMPARE(w->LanguageCBox->currentText(), QStringLiteral("ENG"));
    QCOMPARE(w->LanguageCBox->count(), 2);
    QCOMPARE(w->LanguageCBox->itemText(0), QStringLiteral("BG"));
    QVERIFY(!w->LanguageCBox->itemIcon(0).isNull());
    QCOMPARE(w->windowTitle(), QStringLiteral("Korvel Service Module v.1.0.0.0"));
    QVERIFY(w->width() >= w->MainP->minimumWidth()); // nothing cut off at the right

    QVERIFY(!w->TransferViewM->isFloating());
    QVERIFY(w->TransferViewM->isHidden());
    QCOMPARE(w->dockWidgetArea(w->TransferViewM), Qt::RightDockWidgetArea);
    QVERIFY(w->DockCB->isChecked());
    QVERIFY(!w->TransferViewVisibleCB->isChecked());
    // The dock and visibility check boxes mirror the traffic view's state but are not shown in the
    // main window.
    QVERIFY(w->DockCB->isHidden() && w->TransferViewVisibleCB->isHidden());

    QVERIFY(w->AutoCommCB->isChecked() && w->AutoCommCB->isEnabled());
    QCOMPARE(w->AutoCommCB->text(), QStringLiteral("Auto"));
    // With Auto checked, the port choice stays disabled, and Open is the only usable connection
    // button.
    QVERIFY(!w->USBPortRB->isEnabled() && !w->COMPortRB->isEnabled());
    QVERIFY(!w->ComCBox->isEnabled());
    QCOMPARE(w->ComCBox->currentIndex(), -1);
    QVERIFY(!w->RefreshBtn->isEnabled());
    QVERIFY(w->OpenBtn->isEnabled());
    QVERIFY(!w->CloseBtn->isEnabled());
    QCOMPARE(w->ConnectionL->text(), QStringLiteral("Connection: "));
    QVERIFY(w->PrgImg->isHidden());

    // The tabs stay disabled until a device is present; the tests that need pages enable Tabset by
    // hand.
    QVERIFY(!w->Tabset->isEnabled());
    QCOMPARE(w->Tabset->currentWidget(), w->SetupTab);
    for (QPushButton* b :
         {w->RestartBtn, w->FactorySettingsBtn, w->ReadFromFileBtn, w->SaveToFileBtn, w->FWUpdBtn})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));

    QCOMPARE(w->Out1NumModeCBox->currentText(), QStringLiteral("Trigger"));
    QCOMPARE(w->Out1NumModeCBox->count(), 2);
    QCOMPARE(w->Out2NumModeCBox->currentText(), QStringLiteral("LED"));
    QCOMPARE(w->AcknowledgeSMSCBox->currentText(), QStringLiteral("On"));
    QCOMPARE(w->DialingModeCBox->currentText(), QStringLiteral("Single response"));
    // The extra parameters and the In 2 restore controls start hidden.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             w->ExtraParamsGB, w->InTxtLbl, w->In1TxtEdit, w->In2RestoreCB, w->UploadIn2RestoreBtn})
        QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
    // All four status panels start in the inactive colour, which decides the SET captions and
    // tooltips tested below.
    for (QFrame* p : {w->StatusIn1P, w->StatusIn2P, w->StatusOut1P, w->StatusOut2P})
        QCOMPARE(PanelColourOf(p), PanelColour::Inactive());
    QCOMPARE(w->SetActionOut1Btn->text(), QStringLiteral("SET"));
    QCOMPARE(w->IncomingCallMT->rowCount(), 8);
    QCOMPARE(w->ActionInsMT->rowCount(), 4);
    QCOMPARE(w->FWProgressL->text(), QStringLiteral("0 / 0"));
}

// Each row gives a spin box's object name, its range, its start value and its suffix. Note that
// the call-retries suffix is a single space. Rows fail at QVERIFY(se) if the object name changes.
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

void TestMainWindow::spinLimitsAndFormats() {
    QFETCH(QString, name);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(QString, suffix);
    auto w = MakeWindow();
    // findChild searches the whole widget tree by objectName, so the spin box may sit on any page.
    auto* se = w->findChild<QSpinBox*>(name);
    QVERIFY(se);
    QCOMPARE(se->minimum(), min);
    QCOMPARE(se->maximum(), max);
    QCOMPARE(se->value(), value);
    QCOMPARE(se->suffix(), suffix);
}

// Pages 0 and 1 leave the device-reading buttons usable; the Script and Firmware Updater pages
// lock them.
void TestMainWindow::pageLocksDeviceButtons_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("locked");
    QTest::newRow("Device Setup") << 0 << false;
    QTest::newRow("In/Out") << 1 << false;
    QTest::newRow("Script") << 2 << true;
    QTest::newRow("Firmware Updater") << 3 << true;
}

void TestMainWindow::pageLocksDeviceButtons() {
    QFETCH(int, page);
    QFETCH(bool, locked);
    auto w = MakeWindow();
    // The tabs are enabled by hand because, without a device, Tabset starts disabled.
    w->Tabset->setEnabled(true);
    // Page 0 is already current at start, so setting 0 directly would emit no change; visiting
    // page 1 first makes the page rule run.
    w->Tabset->setCurrentIndex(page == 0 ? 1 : 0); // a change happens for every row
    w->Tabset->setCurrentIndex(page);
    // Every button in this group must be enabled exactly when the page is 0 or 1.
    for (QPushButton* b : {w->ReadSetupBtn, w->UploadInBtn, w->ReadStatusBtn, w->ReadDevNameBtn,
                           w->UploadIn2RestoreBtn, w->SetActionOut2Btn, w->ReadAllNumsBtnClick})
        QVERIFY2(b->isEnabled() == !locked, qPrintable(b->objectName()));
    // Files, script sending and the device buttons stay usable on every page while idle.
    for (QPushButton* b : {w->ReadFromFileBtn, w->SaveToFileBtn, w->ScriptUploadBtn, w->RestartBtn,
                           w->FactorySettingsBtn})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
}

// While the connection is busy, a page change must not re-enable the buttons that
// SetDeviceControls(false) turned off.
void TestMainWindow::busyKeepsButtonsDisabledOnPageChange() {
    auto w = MakeWindow();
    w->Tabset->setEnabled(true);
    // Busy is set on the connection before the page changes, so the page-change handler sees it.
    w->Session().Connection().Busy = true;
    w->SetDeviceControls(false);
    w->Tabset->setCurrentWidget(w->ScriptTabSheet);
    QVERIFY(!w->ReadFromFileBtn->isEnabled());
    QVERIFY(!w->ScriptUploadBtn->isEnabled());
    w->Tabset->setCurrentWidget(w->InTab);
    QVERIFY(!w->ReadInBtn->isEnabled());
    QVERIFY(!w->RestartBtn->isEnabled());
    // On the In page the page rule re-enables the file button, while the device buttons stay off
    // as long as Busy is set.
    QVERIFY(w->ReadFromFileBtn->isEnabled()); // the page rule alone decides these two

    w->Session().Connection().Busy = false;
    // Clearing Busy and calling SetDeviceControls(true) brings the device buttons back on the
    // current page.
    w->SetDeviceControls(true);
    QVERIFY(w->ReadInBtn->isEnabled());
}

// SetDeviceControls(false) turns off the script, restart, factory, file and upload-all buttons but
// leaves ReadFirstFiveBtn, LoadBtn and FWUpdBtn as they are. Those three are enabled by hand
// first, so the test can see they were not touched.
void TestMainWindow::deviceControlsOffLeavesOthersAlone() {
    auto w = MakeWindow();
    w->Tabset->setEnabled(true);
    w->SetDeviceControls(true);
    w->ReadFirstFiveBtn->setEnabled(true);
    w->LoadBtn->setEnabled(true);
    w->FWUpdBtn->setEnabled(true);
    w->SetDeviceControls(false);
    for (QPushButton* b : {w->ScriptUploadBtn, w->RestartBtn, w->FactorySettingsBtn,
                           w->ReadFromFileBtn, w->SaveToFileBtn, w->UploadAllNumsBtn})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    for (QPushButton* b : {w->ReadFirstFiveBtn, w->LoadBtn, w->FWUpdBtn})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
}

// Update mode disables pages 0 and 1, keeps Script and Firmware Updater usable, and jumps to the
// firmware page. Script upload is enabled even though device controls were switched off first.
// Leaving update mode re-enables the first two pages.
void TestMainWindow::updateModeShowsFirmwarePage() {
    auto w = MakeWindow();
    w->Tabset->setEnabled(true);
    w->SetDeviceControls(false);
    w->SetUpdateMode(true);
    QVERIFY(!w->Tabset->isTabEnabled(0));
    QVERIFY(!w->Tabset->isTabEnabled(1));
    QVERIFY(w->Tabset->isTabEnabled(2) && w->Tabset->isTabEnabled(3));
    QCOMPARE(w->Tabset->currentWidget(), w->FirmwareUpdaterTab);
    QVERIFY(w->ScriptUploadBtn->isEnabled());
    w->SetUpdateMode(false);
    QVERIFY(w->Tabset->isTabEnabled(0) && w->Tabset->isTabEnabled(1));
}

// The item is the language combo index. With -1 (no selection) the window is expected to keep
// English captions.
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

void TestMainWindow::tabCaptions() {
    QFETCH(int, item);
    QFETCH(QStringList, captions);
    auto w = MakeWindow();
    // Starting from the other language makes the next call a real change. For -1 the combo starts
    // at ENG (1) and then has no selection, so the captions stay English.
    w->LanguageCBox->setCurrentIndex(item == 1 ? 0 : 1); // start from the other language
    w->LanguageCBox->setCurrentIndex(item);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(w->Tabset->tabText(i), captions.at(i));
    // Comparing against the string table, not literal text, makes these checks hold in whichever
    // language the row leaves active.
    QCOMPARE(w->ConnectionL->text(), LoadText(46));
    QCOMPARE(w->TransferViewM->DockModeCB->text(), LoadText(700));
    QCOMPARE(w->AutoCommCB->text(), LoadText(702));
    // The suffix is that string-table entry with its first character dropped.
    QCOMPARE(w->DurationOfConversationSE->suffix(), LoadText(154).mid(1));
    QCOMPARE(w->IncomingCallMT->item(1, 1)->text(), LoadText(501));
    QCOMPARE(w->IncomingCallMT->headerData(1, Qt::Horizontal).toString(), LoadText(26));
    QCOMPARE(w->ActionInsMT->item(2, 1)->text(), LoadText(510));
}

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

void TestMainWindow::switchCaptionFollowsPanel() {
    QFETCH(int, item);
    QFETCH(bool, out1On);
    QFETCH(QString, out1Caption);
    QFETCH(QString, out2Caption);
    auto w = MakeWindow();
    // The panel colours are set before the language switch, because retranslation picks the switch
    // captions and tooltips from them: Out 1 active shows RESTORE (ИЗКЛЮЧИ), inactive shows SET.
    // Out 2 stays inactive, so it shows SET (ВКЛЮЧИ).
    SetPanelColour(w->StatusOut1P, out1On ? PanelColour::Active() : PanelColour::Inactive());
    SetPanelColour(w->StatusIn2P, PanelColour::Active());
    w->LanguageCBox->setCurrentIndex(item == 1 ? 0 : 1);
    w->LanguageCBox->setCurrentIndex(item);
    QCOMPARE(w->SetActionOut1Btn->text(), out1Caption);
    QCOMPARE(w->SetActionOut2Btn->text(), out2Caption);
    // Each panel's tooltip is a different string-table entry depending on whether the panel is
    // active, so Out 1 expects one of two entries and In 1 and In 2 differ.
    QCOMPARE(w->StatusOut1P->toolTip(), LoadText(out1On ? 618 : 619));
    QCOMPARE(w->StatusIn2P->toolTip(), LoadText(616));
    QCOMPARE(w->StatusIn1P->toolTip(), LoadText(617));
}

// The row names read the version numbers as major.minor, so 119 is 1.19. The boundaries tested are
// 119 to 120, where the label changes to the Disable form, and 206 to 207, where it changes to the
// Disable form again. Version 0 stands for no device.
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

void TestMainWindow::acknowledgeLabelByVersion() {
    QFETCH(int, fwVersion);
    QFETCH(QString, caption);
    auto w = MakeWindow();
    // The label is only refreshed on a language change. Setting the version first and then going
    // BG to ENG makes it be rebuilt in English for that version.
    w->Session().Identity().FwVersion = fwVersion;
    w->LanguageCBox->setCurrentIndex(0);
    w->LanguageCBox->setCurrentIndex(1);
    QCOMPARE(w->AcknowledgeSMSLbl->text(), caption);
}

void TestMainWindow::ledKeptInOut2() {
    auto w = MakeWindow();
    // The Out 2 item with data 3 is the LED item that startUpDefaults sees as current.
    QCOMPARE(w->Out2NumModeCBox->currentData().toInt(), 3);
    w->Out1NumModeCBox->setCurrentIndex(1);
    // The spy starts after Out 1 is set, so only index changes caused by the language switch are
    // counted.
    QSignalSpy modeChanges(w->Out1NumModeCBox, &QComboBox::currentIndexChanged);
    w->LanguageCBox->setCurrentIndex(0);
    QCOMPARE(modeChanges.count(), 0); // new texts, same selection: no mode change
    QCOMPARE(w->Out2NumModeCBox->currentData().toInt(), 3);
    QCOMPARE(w->Out2NumModeCBox->currentText(), LoadText(514));
    QCOMPARE(w->Out1NumModeCBox->currentData().toInt(), 2);
    // Out 1 never offers data 3, so the LED mode can only be chosen for Out 2.
    QCOMPARE(w->Out1NumModeCBox->findData(3), -1);
}

void TestMainWindow::ctrlDTogglesTrafficView() {
    auto w = MakeWindow();
    w->show();
    // Waiting for an active window, not only an exposed one, because the Ctrl+D shortcut is
    // matched against the active window.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const int mainWidth = w->MainP->width();
    QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(!w->TransferViewM->isHidden());
    QVERIFY(w->TransferViewVisibleCB->isChecked());
    // Showing the view docked widens the window by exactly DockedViewWidth. For example, a main
    // panel of 700 gives 700 + DockedViewWidth.
    QCOMPARE(w->width(), mainWidth + TKVServMainF::DockedViewWidth);
    QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(w->TransferViewM->isHidden());
    // The check box is polled with QTRY instead of being read at once after the second press.
    QTRY_VERIFY(!w->TransferViewVisibleCB->isChecked());
}

void TestMainWindow::dockModeFloatsAndDocksView() {
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // FormKeyPress shows the view the same way Ctrl+D does.
    w->FormKeyPress();
    QVERIFY(!w->TransferViewM->isHidden());

    // Unchecking dock mode floats the view, mirrors the state into DockCB, and makes stay-on-top
    // available.
    w->TransferViewM->DockModeCB->setChecked(false);
    QVERIFY(w->TransferViewM->isFloating());
    QVERIFY(!w->DockCB->isChecked());
    QVERIFY(w->TransferViewM->StayOnTopCB->isEnabled());

    w->TransferViewM->StayOnTopCB->setChecked(true);
    w->TransferViewM->DockModeCB->setChecked(true);
    QVERIFY(!w->TransferViewM->isFloating());
    QCOMPARE(w->dockWidgetArea(w->TransferViewM), Qt::RightDockWidgetArea);
    QVERIFY(w->DockCB->isChecked());
    // Docking again clears and disables stay-on-top, even though it was checked while floating.
    QVERIFY(!w->TransferViewM->StayOnTopCB->isChecked());
    QVERIFY(!w->TransferViewM->StayOnTopCB->isEnabled());
}

void TestMainWindow::dockedViewKeepsMainPanelWidth() {
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // 90 pixels above the minimum makes the preserved width distinguishable from the minimum
    // width.
    const int wide = w->MainP->minimumWidth() + 90;
    w->resize(wide, w->height());
    // QTRY lets the layout settle after the resize before the width is compared.
    QTRY_COMPARE(w->MainP->width(), wide);

    w->FormKeyPress(); // shown docked: the view's area is added beside the main panel
    QCOMPARE(w->width(), wide + TKVServMainF::DockedViewWidth);
    QTRY_COMPARE(w->MainP->width(), wide);

    // Floating removes the added area, so the window returns to the main panel width.
    w->TransferViewM->DockModeCB->setChecked(false); // floated: the area goes again
    QVERIFY(w->TransferViewM->isFloating());
    QCOMPARE(w->width(), wide);
}

// Whether or not the settings say on top, the docked view must start not on top.
void TestMainWindow::dockedViewNeverOnTopAtStart_data() {
    QTest::addColumn<bool>("storedOnTop");
    QTest::newRow("first start") << false;
    QTest::newRow("stored on top") << true;
}

void TestMainWindow::dockedViewNeverOnTopAtStart() {
    QFETCH(bool, storedOnTop);
    if (storedOnTop) {
        // Left floating in dock mode and on top: the next start docks it.
        EnsureSettingsFolder();
        // Both QSettings objects live inside this block and are destroyed, writing their values,
        // before MakeWindow reads them. Dock mode and stay-on-top go to the traffic view's file,
        // and DockCB goes to the main file.
        QSettings view(TrafficSettingsFilePath(), QSettings::IniFormat);
        view.setValue(QStringLiteral("DockModeCB/Checked"), true);
        view.setValue(QStringLiteral("StayOnTopCB/Checked"), true);
        QSettings main(MainSettingsFilePath(), QSettings::IniFormat);
        main.setValue(QStringLiteral("DockCB/Checked"), true);
    }
    auto w = MakeWindow();
    QVERIFY(!w->TransferViewM->isFloating());
    QVERIFY(!w->TransferViewM->StayOnTopCB->isChecked());
    QVERIFY(!w->TransferViewM->StayOnTopCB->isEnabled());
    // StayOnTop() is checked as well as the check box, so the view itself, not only its control,
    // is off top.
    QVERIFY(!w->TransferViewM->StayOnTop());
}

void TestMainWindow::nonBlockingBoxGoesAwayByItself_data() {
    QTest::addColumn<bool>("error");
    QTest::newRow("information") << false;
    QTest::newRow("error") << true;
}

void TestMainWindow::nonBlockingBoxGoesAwayByItself() {
    QFETCH(bool, error);
    auto w = MakeWindow();
    // Real widget dialogs parented to the window, so findChild on the window finds the box they
    // create.
    TWidgetDialogs dialogs(w.get());
    if (error)
        dialogs.ErrorNonBlocking(QStringLiteral("done"));
    else
        dialogs.InformationNonBlocking(QStringLiteral("done"));
    auto* box = w->findChild<QMessageBox*>();
    // findChild finds the box right after the call, so the box is parented to the window.
    QVERIFY(box); // the call came back while the box is still up
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QCOMPARE(box->icon(), error ? QMessageBox::Critical : QMessageBox::Information);
    QCOMPARE(box->text(), QStringLiteral("done"));
    QPointer<QMessageBox> watched(box);
    box->button(QMessageBox::Ok)->click();
    // QPointer becomes null once the box is destroyed; QTRY runs the event loop until that happens
    // after Ok is clicked.
    QTRY_VERIFY(watched.isNull());
}

// Each row maps a '|'-separated description|pattern list to the Qt ';;' form. The first row keeps
// only the descriptions, because they already show their patterns. In the third row the patterns
// "*.txt;*.scr" are added in parentheses with ';' turned into a space. A string with no '|' passes
// through unchanged.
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
    // ToQtFilter is static, so no window is built.
    QCOMPARE(TWidgetDialogs::ToQtFilter(filter), qtFilter);
}

void TestMainWindow::languageComesBackCaptureDoesNot() {
    {
        // The first window lives in its own block, so it is closed and destroyed, saving its
        // settings, before the second window is built.
        auto w = MakeWindow();
        w->LanguageCBox->setCurrentIndex(0);
        // Capture is switched on through the menu action, so both the action and the log state are
        // tested.
        w->TransferViewM->CaptureToFileMI->trigger();
        QVERIFY(w->Session().Log().CaptureOn());
        w->close();
    }
    // Resetting the process-wide language to English means the Bulgarian seen next can only come
    // from the saved settings.
    SetUiLanguage(LangEnglish);
    auto w = MakeWindow();
    QCOMPARE(w->LanguageCBox->currentIndex(), 0);
    QCOMPARE(UiLanguage(), quint16(LangBulgarian));
    QCOMPARE(w->Tabset->tabText(0), QStringLiteral("Общи настройки"));
    // After the restart capture is off in both places, while the language did come back.
    QVERIFY(!w->TransferViewM->CaptureToFileMI->isChecked());
    QVERIFY(!w->Session().Log().CaptureOn());
}

void TestMainWindow::mainPanelWidthComesBack() {
    // 800 is the width saved by the first window and expected back from the second.
    const int wide = 800;
    {
        auto w = MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->resize(wide, w->height());
        QTRY_COMPARE(w->MainP->width(), wide);
        // The view is shown docked before closing, so both its visibility and the main panel width
        // are saved.
        w->FormKeyPress(); // the docked view beside the main panel
        QTRY_COMPARE(w->MainP->width(), wide);
        w->close();
    }
    auto w = MakeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(!w->TransferViewM->isHidden());
    // The saved view comes back visible and docked, so the window is 800 + DockedViewWidth wide
    // and the main panel keeps 800.
    QCOMPARE(w->width(), wide + TKVServMainF::DockedViewWidth);
    QTRY_COMPARE(w->MainP->width(), wide);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
