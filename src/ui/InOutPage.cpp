/*
 * Builds the In/Out page: an inputs group, an outputs group, a read-only status grid, an origin
 * line and a bottom button bar, stacked from top to bottom. The per-setting controls, fields with
 * their own Read and Upload buttons, come from a TSettingFields built for the InOuts tab. That
 * object places them into the page's grids and answers Value and SetValue by setting; the page
 * adds the labels, state panels and switch buttons around them. Each control only emits a signal
 * that carries its setting or output number. The state panels' colour is the page's only record of
 * in/out state, and the switch captions and hints are derived from it.
 */
#include "ui/InOutPage.h"

#include "config/SettingsCatalogue.h"

#include "resources/StringTable.h"
#include "ui/FieldValue.h"
#include "ui/LayoutTexts.h"
#include "ui/SettingFields.h"
#include "ui/SpinFormat.h"
#include "ui/StatusPanel.h"
#include "ui/WidgetNaming.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Passed with the tab to TSettingFields.
constexpr int kSpinWidth = 80;
// The grid columns of the inputs' headings: filter time, name / SMS text, SMS when restore.
constexpr int kFilterColumn = 2;
// These columns place the headings and also tell AnyHeld which inputs' settings a heading stands
// over.
constexpr int kTextColumn = 5;
constexpr int kRestoreColumn = 8;

// Read-only, with no arrows and no focus, so the spin box only shows a value and the Tab key skips
// it.
template <class Spin> void MakeDisplayOnly(Spin* se) {
    se->setReadOnly(true);
    se->setButtonSymbols(QAbstractSpinBox::NoButtons);
    se->setFocusPolicy(Qt::NoFocus);
}

// Overloads, because each widget kind takes its text through a different setter; the ids are
// string-table ids.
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

TInOutPage::TInOutPage(QWidget* parent)
    : QWidget(parent), m_fields(std::make_unique<TSettingFields>(SettingTab::InOuts, kSpinWidth)) {
    setObjectName(QStringLiteral("InTab"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(2, 2, 2, 2);
    // These two must run before the group boxes and switch buttons are added to the layout or
    // connected below; until then, those pointers are null.
    BuildInputs();
    BuildOutputs();

    // Live status of the supply, the battery and the GSM signal.
    auto* status = new QGridLayout;
    PowerSupplyLbl = MakeNamed<QLabel>("PowerSupplyLbl");
    PowerSupplySE = MakeNamed<QDoubleSpinBox>("PowerSupplySE");
    BattVoltageLbl = MakeNamed<QLabel>("BattVoltageLbl");
    BattVoltageSE = MakeNamed<QDoubleSpinBox>("BattVoltageSE");
    SignalLevelLbl = MakeNamed<QLabel>("SignalLevelLbl");
    SignalLevelSE = MakeNamed<QSpinBox>("SignalLevelSE");
    for (QDoubleSpinBox* se : {PowerSupplySE, BattVoltageSE}) {
        // setValue clamps to this range, so a reading above 999.99 shows as 999.99.
        se->setRange(0.0, 999.99);
        ApplyDisplayFormat(se, LayoutText::VoltageFormat());
        MakeDisplayOnly(se);
    }
    // A signal level of 120 would show as 100.
    SignalLevelSE->setRange(0, 100);
    ApplyDisplayFormat(SignalLevelSE, LayoutText::PercentFormat());
    MakeDisplayOnly(SignalLevelSE);
    status->addWidget(PowerSupplyLbl, 0, 0);
    status->addWidget(PowerSupplySE, 0, 1);
    status->addWidget(BattVoltageLbl, 1, 0);
    status->addWidget(BattVoltageSE, 1, 1);
    status->addWidget(SignalLevelLbl, 2, 0);
    status->addWidget(SignalLevelSE, 2, 1);
    // The empty column 2 takes the spare width, which keeps each label next to its value.
    status->setColumnStretch(2, 1);

    auto* bar = new QHBoxLayout;
    ReadStatusBtn = MakeNamed<QPushButton>("ReadStatusBtn");
    ReadInBtn = MakeNamed<QPushButton>("ReadInBtn");
    UploadInBtn = MakeNamed<QPushButton>("UploadInBtn");
    bar->addWidget(ReadStatusBtn);
    bar->addStretch(1);
    bar->addWidget(ReadInBtn);
    bar->addWidget(UploadInBtn);

    // Where the values shown came from: the unit, a file or the start-up defaults.
    InOutOriginLbl = MakeNamed<QLabel>("InOutOriginLbl");
    InOutOriginLbl->setWordWrap(true);

    page->addWidget(InputsGB);
    page->addWidget(OutputsGB);
    page->addLayout(status);
    page->addWidget(InOutOriginLbl);
    // The stretch pushes the button bar to the bottom of the page.
    page->addStretch(1);
    page->addLayout(bar);

    for (const TSettingControls& row : m_fields->All()) {
        const Setting setting = row.Which;
        // setting is captured by value, so each row's lambdas report their own setting.
        OnFieldEdited(row.Field, this, [this, setting] { emit ValueEdited(setting); });
        connect(row.Read, &QPushButton::clicked, this,
                [this, setting] { emit ReadClicked(setting); });
        connect(row.Upload, &QPushButton::clicked, this,
                [this, setting] { emit UploadClicked(setting); });
    }
    // The outputs' periods report their edits by output number instead of by setting.
    OnFieldEdited(PeriodOf(1), this, [this] { emit OutputPeriodEdited(1); });
    OnFieldEdited(PeriodOf(2), this, [this] { emit OutputPeriodEdited(2); });
    connect(SetActionOut1Btn, &QPushButton::clicked, this, [this] { emit SwitchOutputClicked(1); });
    connect(SetActionOut2Btn, &QPushButton::clicked, this, [this] { emit SwitchOutputClicked(2); });
    connect(ReadStatusBtn, &QPushButton::clicked, this, &TInOutPage::ReadStatusClicked);
    connect(ReadInBtn, &QPushButton::clicked, this, &TInOutPage::ReadPageClicked);
    connect(UploadInBtn, &QPushButton::clicked, this, &TInOutPage::UploadPageClicked);

    // Shown by the version reply of a device whose firmware has them.
    ShowVersionFeatures(VersionFeatures{});
}

TInOutPage::~TInOutPage() = default;

void TInOutPage::BuildInputs() {
    // Inputs: state, filter time, name / SMS text, SMS when restore.
    InputsGB = MakeNamed<QGroupBox>("InputsGB");
    auto* in = new QGridLayout(InputsGB);
    InputStatusLbl = MakeNamed<QLabel>("InputStatusLbl");
    InputFilterLbl = MakeNamed<QLabel>("InputFilterLbl");
    InTxtLbl = MakeNamed<QLabel>("InTxtLbl");
    InformAtRestoreL = MakeNamed<QLabel>("InformAtRestoreL");
    in->addWidget(InputStatusLbl, 0, 1);
    // Each heading spans three grid columns: filter 2 to 4, text 5 to 7 and restore 8 to 10, after
    // the state heading in column 1.
    in->addWidget(InputFilterLbl, 0, kFilterColumn, 1, 3);
    in->addWidget(InTxtLbl, 0, kTextColumn, 1, 3);
    in->addWidget(InformAtRestoreL, 0, kRestoreColumn, 1, 3);

    In1Lbl = MakeNamed<QLabel>("In1Lbl");
    In2Lbl = MakeNamed<QLabel>("In2Lbl");
    // Created without a parent; adding a panel to the grid reparents it to the group box.
    StatusIn1P = MakeStatusPanel("StatusIn1P", nullptr);
    StatusIn2P = MakeStatusPanel("StatusIn2P", nullptr);
    const struct {
        QLabel* label;
        QFrame* panel;
    } inputs[] = {{In1Lbl, StatusIn1P}, {In2Lbl, StatusIn2P}};
    int row = 1;
    for (const auto& r : inputs) {
        in->addWidget(r.label, row, 0);
        in->addWidget(r.panel, row, 1, Qt::AlignCenter);
        m_fields->Place(in, SettingGroup::Inputs, row); // filter, text, restore
        ++row;
    }
    // Column 5, the first of the text span, and column 11, past the last heading, take all the
    // spare width.
    in->setColumnStretch(5, 1);
    in->setColumnStretch(11, 1);
}

void TInOutPage::BuildOutputs() {
    // Outputs: state, mode, period, manual switch.
    OutputsGB = MakeNamed<QGroupBox>("OutputsGB");
    auto* out = new QGridLayout(OutputsGB);
    OutputStatusLbl = MakeNamed<QLabel>("OutputStatusLbl");
    NumOutModeLbl = MakeNamed<QLabel>("NumOutModeLbl");
    NumOutTimeLbl = MakeNamed<QLabel>("NumOutTimeLbl");
    OutputActionLbl = MakeNamed<QLabel>("OutputActionLbl");
    out->addWidget(OutputStatusLbl, 0, 1);
    out->addWidget(NumOutModeLbl, 0, 2);
    out->addWidget(NumOutTimeLbl, 0, 3);
    out->addWidget(OutputActionLbl, 0, 6);

    Out1Lbl = MakeNamed<QLabel>("Out1Lbl");
    Out2Lbl = MakeNamed<QLabel>("Out2Lbl");
    StatusOut1P = MakeStatusPanel("StatusOut1P", nullptr);
    StatusOut2P = MakeStatusPanel("StatusOut2P", nullptr);
    SetActionOut1Btn = MakeNamed<QPushButton>("SetActionOut1Btn");
    SetActionOut2Btn = MakeNamed<QPushButton>("SetActionOut2Btn");

    const struct {
        QLabel* label;
        QFrame* panel;
        QPushButton* action;
    } outputs[] = {{Out1Lbl, StatusOut1P, SetActionOut1Btn},
                   {Out2Lbl, StatusOut2P, SetActionOut2Btn}};
    int row = 1;
    for (const auto& r : outputs) {
        out->addWidget(r.label, row, 0);
        out->addWidget(r.panel, row, 1, Qt::AlignCenter);
        m_fields->Place(out, SettingGroup::Outputs, row); // mode, period, read, upload
        // The switch button goes in column 6, under its heading.
        out->addWidget(r.action, row, 6);
        ++row;
    }
    // Column 7 takes the spare width, so the output rows stay packed to the left.
    out->setColumnStretch(7, 1);
}

QSpinBox* TInOutPage::PeriodOf(int output) const {
    // Any number other than 1, including 0 or 3, selects output 2.
    return m_fields->Of(output == 1 ? Setting::Out1 : Setting::Out2).Period;
}

QVariant TInOutPage::Value(Setting setting) const {
    return FieldValue(m_fields->Of(setting).Field);
}

void TInOutPage::SetValue(Setting setting, const QVariant& value) {
    SetFieldValue(m_fields->Of(setting).Field, value);
}

int TInOutPage::OutputPeriod(int output) const {
    return PeriodOf(output)->value();
}

void TInOutPage::SetOutputPeriod(int output, int seconds) {
    SetFieldValue(PeriodOf(output), seconds);
}

void TInOutPage::SetOutputPeriodEnabled(int output, bool enabled) {
    PeriodOf(output)->setEnabled(enabled);
}

void TInOutPage::ShowInputActive(int input, bool active) {
    // Any input other than 1 selects input 2.
    QFrame* panel = input == 1 ? StatusIn1P : StatusIn2P;
    SetPanelColour(panel, active ? PanelColour::Active() : PanelColour::Inactive());
    // Uses the same hint ids as RelabelSwitches gives inputs, so both agree on the text.
    Hint(panel, active ? 616 : 617);
}

void TInOutPage::ShowOutputActive(int output, bool active) {
    SetPanelColour(output == 1 ? StatusOut1P : StatusOut2P,
                   active ? PanelColour::Active() : PanelColour::Inactive());
    // The switch captions follow the panels, so they are set again whenever an output changes
    // state.
    RelabelSwitches();
}

bool TInOutPage::OutputActive(int output) const {
    // The state is read back from the panel's colour; nothing else stores it.
    return PanelIsRed(output == 1 ? StatusOut1P : StatusOut2P);
}

void TInOutPage::ShowSupply(double supplyVolts, double batteryVolts, int signalPercent) {
    // Out-of-range values are clamped by the spin boxes; for example, a signal of 120 shows as
    // 100.
    PowerSupplySE->setValue(supplyVolts);
    BattVoltageSE->setValue(batteryVolts);
    SignalLevelSE->setValue(signalPercent);
}

void TInOutPage::FillModeCombos(bool keepSelection) {
    m_fields->FillChoices(keepSelection);
}

void TInOutPage::SelectStartValues() {
    m_fields->SelectStartValues();
}

void TInOutPage::Relabel() {
    Caption(InputsGB, 150);
    Caption(OutputsGB, 151);
    Caption(ReadInBtn, 106);
    Caption(UploadInBtn, 107);
    Caption(ReadStatusBtn, 112);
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
    m_fields->Relabel(false);
    // Runs last, because the switch captions depend on the panels' state as well as on the
    // language.
    RelabelSwitches();
}

void TInOutPage::RelabelSwitches() {
    // Captions and hints follow the state the panels show (red = active).
    Caption(SetActionOut1Btn, PanelIsRed(StatusOut1P) ? 118 : 119);
    Caption(SetActionOut2Btn, PanelIsRed(StatusOut2P) ? 118 : 119);
    for (QFrame* p : {StatusIn1P, StatusIn2P})
        Hint(p, PanelIsRed(p) ? 616 : 617);
    for (QFrame* p : {StatusOut1P, StatusOut2P})
        Hint(p, PanelIsRed(p) ? 618 : 619);
}

void TInOutPage::ShowVersionFeatures(const VersionFeatures& f) {
    m_fields->ShowHeld(f);
    // A heading over settings this unit has none of goes with them.
    InTxtLbl->setVisible(TSettingFields::AnyHeld(f, SettingGroup::Inputs, kTextColumn));
    InformAtRestoreL->setVisible(TSettingFields::AnyHeld(f, SettingGroup::Inputs, kRestoreColumn));
}

void TInOutPage::FocusField(Setting setting) {
    // Focus goes to the setting's main field; an output's period spin box is a separate control.
    m_fields->Of(setting).Field->setFocus();
}

void TInOutPage::ShowValuesOrigin(const QString& text) {
    InOutOriginLbl->setText(text);
}

void TInOutPage::MarkFault(Setting setting, const QString& why) {
    m_fields->MarkFault(setting, why);
}

void TInOutPage::MarkChanged(Setting setting, bool changed) {
    m_fields->MarkChanged(setting, changed);
}
