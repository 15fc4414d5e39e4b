// The "Device Setup" page: extra parameters, single settings, authorized numbers and the
// device identity, in a scrolling area above the page's bottom bar.

#include "ui/LayoutTexts.h"
#include "ui/MainWindow.h"
#include "ui/SmallButtons.h"
#include "ui/SpinFormat.h"
#include "ui/WidgetNaming.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// One setting row: caption, value, read and upload buttons.
void AddSettingRow(QGridLayout* grid, int row, QLabel* label, QWidget* field, QPushButton* read,
                   QPushButton* upload) {
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    grid->addWidget(read, row, 2);
    grid->addWidget(upload, row, 3);
}

QSpinBox* MakeSpin(const char* name, int min, int max, int value) {
    auto* se = MakeNamed<QSpinBox>(name);
    se->setRange(min, max);
    se->setValue(value);
    se->setMinimumWidth(90);
    return se;
}

QLineEdit* MakeReadOnlyEdit(const char* name) {
    auto* edit = MakeNamed<QLineEdit>(name);
    edit->setReadOnly(true);
    edit->setMaxLength(63);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, QColor(212, 208, 200));
    edit->setPalette(pal);
    return edit;
}

} // namespace

QWidget* TKVServMainF::BuildSetupPage() {
    SetupTab = MakeNamed<QWidget>("SetupTab");
    auto* page = new QVBoxLayout(SetupTab);
    page->setContentsMargins(2, 2, 2, 2);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);

    ExtraParamsGB = MakeNamed<QGroupBox>("ExtraParamsGB");
    auto* extra = new QGridLayout(ExtraParamsGB);
    DialingModeLbl = MakeNamed<QLabel>("DialingModeLbl");
    DialingModeCBox = MakeNamed<QComboBox>("DialingModeCBox");
    // The list texts change with the language: the width follows them.
    DialingModeCBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ReadDialingModeBtn = MakeReadButton("ReadDialingModeBtn");
    UploadDialingModeBtn = MakeUploadButton("UploadDialingModeBtn");
    AddSettingRow(extra, 0, DialingModeLbl, DialingModeCBox, ReadDialingModeBtn,
                  UploadDialingModeBtn);
    SendSMSOnLossExtPowerLbl = MakeNamed<QLabel>("SendSMSOnLossExtPowerLbl");
    PowerSupplyFilterSE = MakeSpin("PowerSupplyFilterSE", 0, 180, 0);
    ReadSendSMSBtn = MakeReadButton("ReadSendSMSBtn");
    UploadSendSMSBtn = MakeUploadButton("UploadSendSMSBtn");
    AddSettingRow(extra, 1, SendSMSOnLossExtPowerLbl, PowerSupplyFilterSE, ReadSendSMSBtn,
                  UploadSendSMSBtn);
    AcknowledgeSMSLbl = MakeNamed<QLabel>("AcknowledgeSMSLbl");
    AcknowledgeSMSCBox = MakeNamed<QComboBox>("AcknowledgeSMSCBox");
    AcknowledgeSMSCBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ReadAcknowledgeSMSBtn = MakeReadButton("ReadAcknowledgeSMSBtn");
    UploadAcknowledgeSMSBtn = MakeUploadButton("UploadAcknowledgeSMSBtn");
    AddSettingRow(extra, 2, AcknowledgeSMSLbl, AcknowledgeSMSCBox, ReadAcknowledgeSMSBtn,
                  UploadAcknowledgeSMSBtn);
    extra->setColumnStretch(4, 1);

    SettingsGB = MakeNamed<QGroupBox>("SettingsGB");
    auto* settings = new QGridLayout(SettingsGB);
    DurationCallLbl = MakeNamed<QLabel>("DurationCallLbl");
    DurationOfConversationSE = MakeSpin("DurationOfConversationSE", 1, 65535, 1);
    ReadDurationOfConversBtn = MakeReadButton("ReadDurationOfConversBtn");
    UploadDurationOfConversBtn = MakeUploadButton("UploadDurationOfConversBtn");
    AddSettingRow(settings, 0, DurationCallLbl, DurationOfConversationSE, ReadDurationOfConversBtn,
                  UploadDurationOfConversBtn);
    CallAttemptsLbl = MakeNamed<QLabel>("CallAttemptsLbl");
    AttemptsForCallSE = MakeSpin("AttemptsForCallSE", 1, 5, 2);
    ApplyDisplayFormat(AttemptsForCallSE, LayoutText::AttemptsFormat());
    AttemptsForCallSE->setToolTip(LayoutText::AttemptsHint());
    ReadAttemptsForCallBtn = MakeReadButton("ReadAttemptsForCallBtn");
    UploadAttemptsForCallBtn = MakeUploadButton("UploadAttemptsForCallBtn");
    AddSettingRow(settings, 1, CallAttemptsLbl, AttemptsForCallSE, ReadAttemptsForCallBtn,
                  UploadAttemptsForCallBtn);
    AutomaticReportLbl = MakeNamed<QLabel>("AutomaticReportLbl");
    AutomaticReportSE = MakeSpin("AutomaticReportSE", 0, 720, 0);
    ReadAutomaticReportBtn = MakeReadButton("ReadAutomaticReportBtn");
    UploadAutomaticReportBtn = MakeUploadButton("UploadAutomaticReportBtn");
    AddSettingRow(settings, 2, AutomaticReportLbl, AutomaticReportSE, ReadAutomaticReportBtn,
                  UploadAutomaticReportBtn);
    settings->setColumnStretch(4, 1);

    PhoneNumberGB = MakeNamed<QGroupBox>("PhoneNumberGB");
    auto* numbers = new QVBoxLayout(PhoneNumberGB);
    NumbersGrid = MakeNamed<QTableView>("NumbersGrid");
    NumbersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    NumbersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    NumbersGrid->setSortingEnabled(false);
    NumbersGrid->verticalHeader()->hide();
    NumbersGrid->setMinimumHeight(180);
    auto* numberButtons = new QHBoxLayout;
    ReadAllNumsBtnClick = MakeNamed<QPushButton>("ReadAllNumsBtnClick");
    UploadAllNumsBtn = MakeNamed<QPushButton>("UploadAllNumsBtn");
    ReadFirstFiveBtn = MakeNamed<QPushButton>("ReadFirstFiveBtn");
    numberButtons->addWidget(ReadAllNumsBtnClick);
    numberButtons->addWidget(UploadAllNumsBtn);
    numberButtons->addWidget(ReadFirstFiveBtn);
    numberButtons->addStretch(1);
    numbers->addWidget(NumbersGrid, 1);
    numbers->addLayout(numberButtons);

    DeviceNameGB = MakeNamed<QGroupBox>("DeviceNameGB");
    auto* device = new QGridLayout(DeviceNameGB);
    DevInfoLbl = MakeNamed<QLabel>("DevInfoLbl");
    DevInfoCaptionLbl = MakeNamed<QLabel>("DevInfoCaptionLbl");
    QFont bold = DevInfoCaptionLbl->font();
    bold.setBold(true);
    DevInfoCaptionLbl->setFont(bold);
    QPalette blue = DevInfoCaptionLbl->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    DevInfoCaptionLbl->setPalette(blue);
    DevInfoCaptionLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    device->addWidget(DevInfoLbl, 0, 0);
    device->addWidget(DevInfoCaptionLbl, 0, 1, 1, 3);
    DeviceNameL = MakeNamed<QLabel>("DeviceNameL");
    DeviceNameEdit = MakeNamed<QLineEdit>("DeviceNameEdit");
    DeviceNameEdit->setMaxLength(40);
    ReadDevNameBtn = MakeReadButton("ReadDevNameBtn");
    UploadDevNameBtn = MakeUploadButton("UploadDevNameBtn");
    AddSettingRow(device, 1, DeviceNameL, DeviceNameEdit, ReadDevNameBtn, UploadDevNameBtn);
    SerialNumL = MakeNamed<QLabel>("SerialNumL");
    SerialNumEdit = MakeReadOnlyEdit("SerialNumEdit");
    device->addWidget(SerialNumL, 2, 0);
    device->addWidget(SerialNumEdit, 2, 1);
    SIMLbl = MakeNamed<QLabel>("SIMLbl", LayoutText::SimLabel());
    SIMEdit = MakeReadOnlyEdit("SIMEdit");
    device->addWidget(SIMLbl, 3, 0);
    device->addWidget(SIMEdit, 3, 1);
    device->setColumnStretch(1, 1);

    column->addWidget(ExtraParamsGB);
    column->addWidget(SettingsGB);
    column->addWidget(PhoneNumberGB, 1);
    column->addWidget(DeviceNameGB);

    SetupScroll = MakeNamed<QScrollArea>("SetupScroll");
    SetupScroll->setWidgetResizable(true);
    SetupScroll->setFrameShape(QFrame::NoFrame);
    SetupScroll->setWidget(content);

    auto* bar = new QHBoxLayout;
    ReadSetupBtn = MakeNamed<QPushButton>("ReadSetupBtn");
    UploadSetupBtn = MakeNamed<QPushButton>("UploadSetupBtn");
    bar->addStretch(1);
    bar->addWidget(ReadSetupBtn);
    bar->addWidget(UploadSetupBtn);

    page->addWidget(SetupScroll, 1);
    page->addLayout(bar);
    return SetupTab;
}
