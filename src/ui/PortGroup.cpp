// The window's side of connection management and identity: the port group's state and
// enabling, the busy indicator, the captions and the device-info area.

#include "resources/StringTable.h"
#include "transport/ConnectionManager.h"
#include "transport/DeviceSession.h"
#include "ui/Led.h"
#include "ui/MainWindow.h"
#include "ui/TransferView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

void TKVServMainF::ConnectPortGroup() {
    // Only the operator's own actions reach connection management; states set from there
    // do not call back.
    ConnectionManager* cm = &m_session->Connection();
    // Each lambda uses the manager as its context object, so these connections end when the
    // manager is destroyed.
    connect(OpenBtn, &QPushButton::clicked, cm, [cm] { cm->OpenBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, cm, [cm] { cm->CloseBtnClick(); });
    connect(AutoCommCB, &QCheckBox::clicked, cm, [cm] { cm->AutoCommCBClick(); });
    // Both radio buttons reach the same handler, which is passed nothing telling which one was
    // clicked.
    connect(USBPortRB, &QRadioButton::clicked, cm, [cm] { cm->RBClick(); });
    connect(COMPortRB, &QRadioButton::clicked, cm, [cm] { cm->RBClick(); });
    connect(RefreshBtn, &QPushButton::clicked, cm, [cm] { cm->RefreshBtnClick(); });
    // A port picked from the list sends the operator on to Open. Typing a path must stay
    // possible, so only Enter in the typed text does the same.
    connect(ComCBox, &QComboBox::activated, cm, [cm] { cm->ComCBoxChange(); });
    // lineEdit() exists only while the combo box is editable; a non-editable list gets no Enter
    // handler.
    if (QLineEdit* typed = ComCBox->lineEdit())
        connect(typed, &QLineEdit::returnPressed, cm, [cm] { cm->ComCBoxKeyPress(); });
}

bool TKVServMainF::AutoChecked() const {
    return AutoCommCB->isChecked();
}

// None when neither button is checked, as SelectPort(PortChoice::None) leaves them.
PortChoice TKVServMainF::SelectedPort() const {
    if (USBPortRB->isChecked())
        return PortChoice::Usb;
    if (COMPortRB->isChecked())
        return PortChoice::Com;
    return PortChoice::None;
}

void TKVServMainF::SelectPort(PortChoice choice) {
    if (choice == PortChoice::None) {
        // Exclusive radio buttons cannot be cleared while they are exclusive.
        for (QRadioButton* rb : {USBPortRB, COMPortRB}) {
            rb->setAutoExclusive(false);
            rb->setChecked(false);
            // Exclusivity is restored after unchecking, so later clicks still switch between the
            // two buttons.
            rb->setAutoExclusive(true);
        }
        return;
    }
    (choice == PortChoice::Usb ? USBPortRB : COMPortRB)->setChecked(true);
}

QString TKVServMainF::PortText() const {
    // Leading and trailing spaces of a picked or typed path are dropped.
    return ComCBox->currentText().trimmed();
}

void TKVServMainF::FillPortList(const QStringList& names) {
    // Clearing drops the current selection; once names are added the first becomes current, which
    // SelectPortIndex may then change.
    ComCBox->clear();
    ComCBox->addItems(names);
}

void TKVServMainF::SelectPortIndex(int index) {
    // An index at or past the item count selects nothing; for example, with three ports and index
    // 5 the list shows no selection and, when editable, its typed text is cleared so no earlier
    // path stays visible.
    ComCBox->setCurrentIndex(index < ComCBox->count() ? index : -1);
    if (ComCBox->currentIndex() < 0 && ComCBox->isEditable())
        ComCBox->setEditText(QString());
}

void TKVServMainF::SetPortControlEnabled(PortControl control, bool enabled) {
    QWidget* w = nullptr;
    switch (control) {
    case PortControl::AutoCommCB:
        w = AutoCommCB;
        break;
    case PortControl::USBPortRB:
        w = USBPortRB;
        break;
    case PortControl::COMPortRB:
        w = COMPortRB;
        break;
    case PortControl::ComCBox:
        w = ComCBox;
        break;
    case PortControl::RefreshBtn:
        w = RefreshBtn;
        break;
    case PortControl::ComLed1:
        w = ComLed1;
        break;
    case PortControl::OpenBtn:
        w = OpenBtn;
        break;
    case PortControl::CloseBtn:
        w = CloseBtn;
        break;
    }
    // w stays null only for a value outside the listed enumerators, which then changes nothing.
    if (w)
        w->setEnabled(enabled);
}

void TKVServMainF::SetComLedLit(bool lit) {
    ComLed1->SetLit(lit);
}

void TKVServMainF::FocusOpenButton() {
    OpenBtn->setFocus();
}

void TKVServMainF::SetBusyIndicatorVisible(bool visible) {
    PrgImg->setVisible(visible);
}

void TKVServMainF::SetConnectionLabel(const QString& text) {
    ConnectionL->setText(text);
}

void TKVServMainF::SetTrafficViewCaption(const QString& caption) {
    // Without a traffic view the caption is dropped.
    if (TransferViewM)
        TransferViewM->SetPortName(caption);
}

void TKVServMainF::ShowPlainCaption() {
    setWindowTitle(StartCaption());
}

void TKVServMainF::SetFWUpdBtnEnabled(bool enabled) {
    FWUpdBtn->setEnabled(enabled);
}

void TKVServMainF::SetStopUpdBtnEnabled(bool enabled) {
    StopUpdBtn->setEnabled(enabled);
}

void TKVServMainF::SetTabsetEnabled(bool enabled) {
    Tabset->setEnabled(enabled);
}

// The title is StartCaption with " - " and the version text appended; ShowPlainCaption returns it
// to StartCaption alone.
void TKVServMainF::ShowDeviceCaption(const QString& versionText) {
    setWindowTitle(StartCaption() + QStringLiteral(" - ") + versionText);
}

void TKVServMainF::ShowDevInfoCaption(const QString& text) {
    DevInfoCaptionLbl->setText(text);
}

void TKVServMainF::ShowSerialNumber(const QString& text) {
    SerialNumEdit->setText(text);
}

void TKVServMainF::ShowSimId(const QString& text) {
    SIMEdit->setText(text);
}

// Each feature flag shows or hides a whole group, its label, editor and Read and Upload buttons
// together; hidden controls stay enabled as they were.
void TKVServMainF::ShowVersionDependentControls(const VersionFeatures& f) {
    ExtraParamsGB->setVisible(f.ExtraParams);
    for (QWidget* w : std::initializer_list<QWidget*>{DialingModeLbl, DialingModeCBox,
                                                      ReadDialingModeBtn, UploadDialingModeBtn})
        w->setVisible(f.ExtraParams);
    for (QWidget* w :
         std::initializer_list<QWidget*>{InTxtLbl, In1TxtEdit, In2TxtEdit, ReadIn1TxtBtn,
                                         UploadIn1TxtBtn, ReadIn2TxtBtn, UploadIn2TxtBtn})
        w->setVisible(f.InputTexts);
    for (QWidget* w : std::initializer_list<QWidget*>{SendSMSOnLossExtPowerLbl, PowerSupplyFilterSE,
                                                      ReadSendSMSBtn, UploadSendSMSBtn})
        w->setVisible(f.PowerSupplyNotification);
    for (QWidget* w : std::initializer_list<QWidget*>{
             AcknowledgeSMSLbl, AcknowledgeSMSCBox, ReadAcknowledgeSMSBtn, UploadAcknowledgeSMSBtn})
        w->setVisible(f.AcknowledgeSms);
    for (QWidget* w : std::initializer_list<QWidget*>{InformAtRestoreL, In1RestoreCB, In2RestoreCB,
                                                      ReadIn1RestoreBtn, UploadIn1RestoreBtn,
                                                      ReadIn2RestoreBtn, UploadIn2RestoreBtn})
        w->setVisible(f.RestoreNotification);
    // The label's string ID follows UnauthorizedSmsDisable: 44 when set, 43 otherwise.
    AcknowledgeSMSLbl->setText(LoadText(f.UnauthorizedSmsDisable ? 44 : 43));
}
