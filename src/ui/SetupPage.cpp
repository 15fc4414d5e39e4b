#include "ui/SetupPage.h"

#include "config/SettingsCatalogue.h"

#include "resources/StringTable.h"
#include "ui/FieldValue.h"
#include "ui/LayoutTexts.h"
#include "ui/ModeLists.h"
#include "ui/NumbersGrid.h"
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
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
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

QStandardItemModel* MakeLookupTable(const char* name, QObject* parent) {
    auto* table = new QStandardItemModel(0, 2, parent);
    table->setObjectName(QLatin1String(name));
    table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("MODE")});
    return table;
}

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

TSetupPage::TSetupPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SetupTab"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(2, 2, 2, 2);

    // The single settings scroll by themselves above the numbers grid; the grid is no part of
    // that scrolling area, so a wheel over either moves only what is under the pointer.
    SetupScroll = MakeNamed<QScrollArea>("SetupScroll");
    SetupScroll->setWidgetResizable(true);
    SetupScroll->setFrameShape(QFrame::NoFrame);
    SetupScroll->setWidget(BuildContent());
    // Never taller than its groups: the room left goes to the grid.
    SetupScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto* bar = new QHBoxLayout;
    ReadSetupBtn = MakeNamed<QPushButton>("ReadSetupBtn");
    UploadSetupBtn = MakeNamed<QPushButton>("UploadSetupBtn");
    // Where the values shown came from: the unit, a file or the start-up defaults.
    SetupOriginLbl = MakeNamed<QLabel>("SetupOriginLbl");
    SetupOriginLbl->setWordWrap(true);
    bar->addWidget(SetupOriginLbl, 1);
    bar->addWidget(ReadSetupBtn);
    bar->addWidget(UploadSetupBtn);

    page->addWidget(SetupScroll);
    page->addWidget(PhoneNumberGB, 1);
    page->addLayout(bar);
    FitSettingsArea();

    IncomingCallMT = MakeLookupTable("IncomingCallMT", this);
    ActionInsMT = MakeLookupTable("ActionInsMT", this);

    for (const Setting setting : SettingsOnTab(SettingTab::DeviceSetup)) {
        const Row row = RowOf(setting);
        OnFieldEdited(row.field, this, [this, setting] { emit ValueEdited(setting); });
        connect(row.read, &QPushButton::clicked, this,
                [this, setting] { emit ReadClicked(setting); });
        connect(row.upload, &QPushButton::clicked, this,
                [this, setting] { emit UploadClicked(setting); });
    }
    connect(ReadAllNumsBtnClick, &QPushButton::clicked, this, &TSetupPage::ReadAllNumbersClicked);
    connect(UploadAllNumsBtn, &QPushButton::clicked, this, &TSetupPage::UploadNumbersClicked);
    connect(ReadFirstFiveBtn, &QPushButton::clicked, this, &TSetupPage::ReadFirstFiveClicked);
    connect(ReadSetupBtn, &QPushButton::clicked, this, &TSetupPage::ReadPageClicked);
    connect(UploadSetupBtn, &QPushButton::clicked, this, &TSetupPage::UploadPageClicked);

    // Shown by the version reply of a device whose firmware has them.
    ShowVersionFeatures(VersionFeatures{});
}

QSize TSetupPage::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    // The extra parameters are three setting rows, as SettingsGB below them is.
    if (ExtraParamsGB->isHidden())
        hint.rheight() += SettingsGB->sizeHint().height();
    return hint;
}

QWidget* TSetupPage::BuildContent() {
    auto* content = new QWidget;
    auto* columns = new QGridLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);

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
    NumbersGrid = MakeNamed<TNumbersTableView>("NumbersGrid");
    NumbersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    NumbersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    NumbersGrid->setSortingEnabled(false);
    NumbersGrid->verticalHeader()->hide();
    NumbersGrid->setMinimumHeight(120);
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

    // Side by side, so that the grid below keeps the height: the device's identity first, as
    // it is what a technician checks on opening the page.
    columns->addWidget(DeviceNameGB, 0, 0, 2, 1, Qt::AlignTop);
    columns->addWidget(ExtraParamsGB, 0, 1, Qt::AlignTop);
    columns->addWidget(SettingsGB, 1, 1, Qt::AlignTop);
    columns->setColumnStretch(0, 1);
    columns->setColumnStretch(1, 1);
    columns->setRowStretch(2, 1);
    return content;
}

TSetupPage::Row TSetupPage::RowOf(Setting setting) const {
    switch (setting) {
    case Setting::DialingMode:
        return {DialingModeCBox, ReadDialingModeBtn, UploadDialingModeBtn};
    case Setting::PowerSupplyNotification:
        return {PowerSupplyFilterSE, ReadSendSMSBtn, UploadSendSMSBtn};
    case Setting::AcknowledgeSms:
        return {AcknowledgeSMSCBox, ReadAcknowledgeSMSBtn, UploadAcknowledgeSMSBtn};
    case Setting::CallDuration:
        return {DurationOfConversationSE, ReadDurationOfConversBtn, UploadDurationOfConversBtn};
    case Setting::CallRetries:
        return {AttemptsForCallSE, ReadAttemptsForCallBtn, UploadAttemptsForCallBtn};
    case Setting::AutomaticReport:
        return {AutomaticReportSE, ReadAutomaticReportBtn, UploadAutomaticReportBtn};
    default: // the device name; the other settings are on the In/Out page
        break;
    }
    return {DeviceNameEdit, ReadDevNameBtn, UploadDevNameBtn};
}

QVariant TSetupPage::Value(Setting setting) const {
    return FieldValue(RowOf(setting).field);
}

void TSetupPage::SetValue(Setting setting, const QVariant& value) {
    SetFieldValue(RowOf(setting).field, value);
}

void TSetupPage::FillModeCombos(bool keepSelection) {
    FillModeCombo(DialingModeCBox, DialingModeList(), keepSelection, false);
    FillModeCombo(AcknowledgeSMSCBox, AcknowledgeSmsList(), keepSelection, false);
}

void TSetupPage::SelectStartValues() {
    SetFieldValue(AcknowledgeSMSCBox, 1);
}

void TSetupPage::FillLookupTables() {
    FillLookupTable(IncomingCallMT, IncomingCallList());
    FillLookupTable(ActionInsMT, InputActionList());
}

void TSetupPage::RelabelLookupTables() {
    if (IncomingCallMT->rowCount() > 0) {
        IncomingCallMT->setHeaderData(1, Qt::Horizontal, LoadText(26));
        RelabelLookupTable(IncomingCallMT, IncomingCallList());
    }
    RelabelLookupTable(ActionInsMT, InputActionList());
}

void TSetupPage::Relabel(bool unauthorizedSmsDisable) {
    Caption(PhoneNumberGB, 152);
    Caption(DevInfoLbl, 11);
    Caption(SerialNumL, 12);
    Caption(DeviceNameL, 13);
    Caption(ReadAllNumsBtnClick, 104);
    Caption(UploadAllNumsBtn, 105);
    Caption(ReadFirstFiveBtn, 120);
    Caption(ReadSetupBtn, 106);
    Caption(UploadSetupBtn, 107);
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
    Caption(AcknowledgeSMSLbl, unauthorizedSmsDisable ? 44 : 43);
    for (const Setting setting : SettingsOnTab(SettingTab::DeviceSetup)) {
        const Row row = RowOf(setting);
        Hint(row.read, 600);
        Hint(row.upload, 601);
    }
    ApplyDisplayFormat(DurationOfConversationSE, LoadText(154));
    ApplyDisplayFormat(AutomaticReportSE, LoadText(155));
    Hint(DurationOfConversationSE, 612);
    Hint(AutomaticReportSE, 613);
    ApplyDisplayFormat(PowerSupplyFilterSE, LoadText(153));
    Hint(PowerSupplyFilterSE, 624);
    FitSettingsArea(); // the groups are as wide as their texts in this language
}

void TSetupPage::ShowDevInfoCaption(const QString& text) {
    DevInfoCaptionLbl->setText(text);
}

void TSetupPage::ShowSerialNumber(const QString& text) {
    SerialNumEdit->setText(text);
}

void TSetupPage::ShowSimId(const QString& text) {
    SIMEdit->setText(text);
}

void TSetupPage::ShowVersionFeatures(const VersionFeatures& f) {
    ExtraParamsGB->setVisible(f.ExtraParams);
    for (QWidget* w : std::initializer_list<QWidget*>{DialingModeLbl, DialingModeCBox,
                                                      ReadDialingModeBtn, UploadDialingModeBtn})
        w->setVisible(f.ExtraParams);
    for (QWidget* w : std::initializer_list<QWidget*>{SendSMSOnLossExtPowerLbl, PowerSupplyFilterSE,
                                                      ReadSendSMSBtn, UploadSendSMSBtn})
        w->setVisible(f.PowerSupplyNotification);
    for (QWidget* w : std::initializer_list<QWidget*>{
             AcknowledgeSMSLbl, AcknowledgeSMSCBox, ReadAcknowledgeSMSBtn, UploadAcknowledgeSMSBtn})
        w->setVisible(f.AcknowledgeSms);
    AcknowledgeSMSLbl->setText(LoadText(f.UnauthorizedSmsDisable ? 44 : 43));
    FitSettingsArea();
}

void TSetupPage::FitSettingsArea() {
    // The scrolling area grows to its groups' height and no further.
    QWidget* content = SetupScroll->widget();
    if (QLayout* layout = content->layout())
        layout->invalidate();
    SetupScroll->setMaximumHeight(content->sizeHint().height() + 2 * SetupScroll->frameWidth());
    SetupScroll->updateGeometry();
}

void TSetupPage::ScrollToTop() {
    SetupScroll->verticalScrollBar()->setValue(0);
}

void TSetupPage::FocusField(Setting setting) {
    QWidget* field = RowOf(setting).field;
    // The page scrolls; the control must be in sight when it gets the focus.
    SetupScroll->ensureWidgetVisible(field);
    field->setFocus();
}

void TSetupPage::ShowValuesOrigin(const QString& text) {
    SetupOriginLbl->setText(text);
}
