// The enabling rules of the window, called around every busy operation, on page changes and
// by the port state changes.

#include "ui/MainWindow.h"

#include <QPushButton>
#include <QTabWidget>

void TKVServMainF::SetDeviceControls(bool enable) {
    const QWidget* page = Tabset->currentWidget();
    const bool pageLocked = page == FirmwareUpdaterTab || page == ScriptTabSheet;
    const bool on = enable && !pageLocked;
    for (QPushButton* b : {ReadSetupBtn,
                           UploadSetupBtn,
                           ReadInBtn,
                           UploadInBtn,
                           ReadStatusBtn,
                           ReadFromFileBtn,
                           SaveToFileBtn,
                           SetActionOut1Btn,
                           SetActionOut2Btn,
                           ReadAllNumsBtnClick,
                           UploadAllNumsBtn,
                           ReadDevNameBtn,
                           UploadDevNameBtn,
                           ReadDurationOfConversBtn,
                           UploadDurationOfConversBtn,
                           ReadAttemptsForCallBtn,
                           UploadAttemptsForCallBtn,
                           ReadAutomaticReportBtn,
                           UploadAutomaticReportBtn,
                           ReadDialingModeBtn,
                           UploadDialingModeBtn,
                           ReadSendSMSBtn,
                           UploadSendSMSBtn,
                           ReadAcknowledgeSMSBtn,
                           UploadAcknowledgeSMSBtn,
                           ReadOut1Btn,
                           UploadOut1Btn,
                           ReadOut2Btn,
                           UploadOut2Btn,
                           ReadIn1Btn,
                           UploadIn1Btn,
                           ReadIn2Btn,
                           UploadIn2Btn,
                           ReadIn1TxtBtn,
                           UploadIn1TxtBtn,
                           ReadIn2TxtBtn,
                           UploadIn2TxtBtn,
                           ReadIn1RestoreBtn,
                           UploadIn1RestoreBtn,
                           ReadIn2RestoreBtn,
                           UploadIn2RestoreBtn})
        b->setEnabled(on);
    for (QPushButton* b : {ScriptUploadBtn, RestartBtn, FactorySettingsBtn})
        b->setEnabled(enable);
    SetConfigButtons(enable);
}

void TKVServMainF::SetConfigButtons(bool enable) {
    for (QPushButton* b : {RestartBtn, FactorySettingsBtn, ReadFromFileBtn, SaveToFileBtn})
        b->setEnabled(enable);
}

void TKVServMainF::SetUpdateMode(bool on) {
    Tabset->setTabEnabled(Tabset->indexOf(SetupTab), !on);
    Tabset->setTabEnabled(Tabset->indexOf(InTab), !on);
    if (on) {
        Tabset->setTabEnabled(Tabset->indexOf(FirmwareUpdaterTab), true);
        Tabset->setTabEnabled(Tabset->indexOf(ScriptTabSheet), true);
        ScriptUploadBtn->setEnabled(true);
        Tabset->setCurrentWidget(FirmwareUpdaterTab);
    }
}

void TKVServMainF::TabsetChange() {
    const QWidget* page = Tabset->currentWidget();
    const bool filesAllowed = page != FirmwareUpdaterTab && page != ScriptTabSheet;
    ReadFromFileBtn->setEnabled(filesAllowed);
    SaveToFileBtn->setEnabled(filesAllowed);
    if (!IsBusy())
        SetDeviceControls(true);
}
