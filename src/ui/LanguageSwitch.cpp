// The language switch: every language-dependent text of the window and the traffic view,
// then the ordered last steps (mode lists, number names, lookup tables, traffic view, Auto).

#include "firmware/DeviceIdentity.h"
#include "resources/StringTable.h"
#include "transport/ConnectionManager.h"
#include "transport/DeviceSession.h"
#include "ui/MainWindow.h"
#include "ui/SpinFormat.h"
#include "ui/StatusPanel.h"
#include "ui/TransferView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

void Caption(QAbstractButton* b, quint16 id) {
    b->setText(LoadText(id));
}
void Caption(QLabel* l, quint16 id) {
    l->setText(LoadText(id));
}
void Caption(QGroupBox* g, quint16 id) {
    g->setTitle(LoadText(id));
}
void Hint(QWidget* w, quint16 id) {
    w->setToolTip(LoadText(id));
}

} // namespace

void TKVServMainF::LanguageCBoxPropertiesEditValueChanged() {
    // Item 0 is Bulgarian; item 1, and no item at all, English.
    SetUiLanguage(LanguageCBox->currentIndex() == 0 ? LangBulgarian : LangEnglish);

    RelabelTopAndPages();
    RelabelSetupPage();
    RelabelInOutPage();
    RelabelOutputsAndStatus();
    if (RelabelNumbersGrid)
        RelabelNumbersGrid();

    FillModeCombos(true);
    if (RelabelNumberNames)
        RelabelNumberNames();
    RelabelLookupTables();
    if (TransferViewM)
        TransferViewM->Relabel();
    Caption(AutoCommCB, 702);
}

void TKVServMainF::RelabelTopAndPages() {
    Caption(PortGB, 401);
    Caption(RefreshBtn, 100);
    Caption(OpenBtn, 101);
    Caption(CloseBtn, 102);
    ConnectionL->setText(LoadText(46) + m_session->Connection().PortName);
    Tabset->setTabText(Tabset->indexOf(SetupTab), LoadText(1));
    Tabset->setTabText(Tabset->indexOf(InTab), LoadText(2));
    Tabset->setTabText(Tabset->indexOf(ScriptTabSheet), LoadText(3));
    Tabset->setTabText(Tabset->indexOf(FirmwareUpdaterTab), LoadText(4));
    Caption(LangGB, 402);
    Caption(ConfGBox, 400);
    Caption(PhoneNumberGB, 152);
    Caption(InputsGB, 150);
    Caption(OutputsGB, 151);
    Caption(LoadBtn, 113);
    Caption(SaveScriptBtn, 114);
    Caption(ScriptUploadBtn, 115);
    Caption(FWUpdBtn, 116);
    Caption(StopUpdBtn, 117);
    Caption(RestartBtn, 108);
    Caption(FactorySettingsBtn, 109);
    Caption(ReadFromFileBtn, 110);
    Caption(SaveToFileBtn, 111);
}

void TKVServMainF::RelabelSetupPage() {
    Caption(DevInfoLbl, 11);
    Caption(SerialNumL, 12);
    Caption(DeviceNameL, 13);
    Caption(ReadAllNumsBtnClick, 104);
    Caption(UploadAllNumsBtn, 105);
    Caption(ReadFirstFiveBtn, 120);
    Caption(ReadSetupBtn, 106);
    Caption(ReadInBtn, 106);
    Caption(UploadSetupBtn, 107);
    Caption(UploadInBtn, 107);
    Caption(ReadStatusBtn, 112);
    Caption(DurationCallLbl, 30);
    Caption(CallAttemptsLbl, 31);
    Caption(AutomaticReportLbl, 32);
    DurationCallLbl->setToolTip(QString());
    Hint(CallAttemptsLbl, 610);
    Hint(AutomaticReportLbl, 611);
    Hint(DeviceNameL, 602);
    Hint(DeviceNameEdit, 602);
    Caption(DialingModeLbl, 41);
    Hint(DialingModeLbl, 623);
    Caption(SendSMSOnLossExtPowerLbl, 42);
    Caption(AcknowledgeSMSLbl, m_session->Identity().SupportsUnauthorizedSmsDisable() ? 44 : 43);

    for (QPushButton* b : {ReadDevNameBtn, ReadDurationOfConversBtn, ReadAttemptsForCallBtn,
                           ReadAutomaticReportBtn, ReadDialingModeBtn, ReadSendSMSBtn,
                           ReadAcknowledgeSMSBtn, ReadIn1Btn, ReadIn2Btn, ReadOut1Btn, ReadOut2Btn})
        Hint(b, 600);
    for (QPushButton* b :
         {UploadDevNameBtn, UploadDurationOfConversBtn, UploadAttemptsForCallBtn,
          UploadAutomaticReportBtn, UploadDialingModeBtn, UploadSendSMSBtn, UploadAcknowledgeSMSBtn,
          UploadIn1Btn, UploadIn2Btn, UploadOut1Btn, UploadOut2Btn})
        Hint(b, 601);

    ApplyDisplayFormat(DurationOfConversationSE, LoadText(154));
    ApplyDisplayFormat(AutomaticReportSE, LoadText(155));
    Hint(DurationOfConversationSE, 612);
    Hint(AutomaticReportSE, 613);
    ApplyDisplayFormat(PowerSupplyFilterSE, LoadText(153));
    Hint(PowerSupplyFilterSE, 624);
}

void TKVServMainF::RelabelInOutPage() {
    Caption(InformAtRestoreL, 45);
    Caption(InTxtLbl, 40);
    Caption(In1Lbl, 14);
    Caption(In2Lbl, 15);
    Caption(Out1Lbl, 18);
    Caption(Out2Lbl, 19);
    Caption(PowerSupplyLbl, 16);
    Caption(BattVoltageLbl, 34);
    Caption(SignalLevelLbl, 17);
    Caption(InputFilterLbl, 35);
    Caption(InputStatusLbl, 36);
    Caption(OutputStatusLbl, 36);
    Caption(NumOutModeLbl, 37);
    Caption(NumOutTimeLbl, 38);
    Caption(OutputActionLbl, 39);
    Hint(InputFilterLbl, 614);
    for (QSpinBox* se : {In1FilterSE, In2FilterSE, Out1TimeSE, Out2TimeSE})
        ApplyDisplayFormat(se, LoadText(153));
    Hint(In1FilterSE, 615);
    Hint(In2FilterSE, 615);
    Hint(Out1TimeSE, 620);
    Hint(Out2TimeSE, 621);
    Hint(In1TxtEdit, 622);
    Hint(In2TxtEdit, 622);
}

void TKVServMainF::RelabelOutputsAndStatus() {
    // Captions and hints follow the state the panels show (red = active).
    Caption(SetActionOut1Btn, PanelIsRed(StatusOut1P) ? 118 : 119);
    Caption(SetActionOut2Btn, PanelIsRed(StatusOut2P) ? 118 : 119);
    for (QFrame* p : {StatusIn1P, StatusIn2P})
        Hint(p, PanelIsRed(p) ? 616 : 617);
    for (QFrame* p : {StatusOut1P, StatusOut2P})
        Hint(p, PanelIsRed(p) ? 618 : 619);
}
