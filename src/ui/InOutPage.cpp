#include "ui/InOutPage.h"

#include "config/SettingsCatalogue.h"

#include "resources/StringTable.h"
#include "ui/FieldValue.h"
#include "ui/LayoutTexts.h"
#include "ui/ModeLists.h"
#include "ui/SmallButtons.h"
#include "ui/SpinFormat.h"
#include "ui/StatusPanel.h"
#include "ui/WidgetNaming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox* MakeSpin(const char* name, int min, int max, int value) {
    auto* se = MakeNamed<QSpinBox>(name);
    se->setRange(min, max);
    se->setValue(value);
    se->setMinimumWidth(80);
    return se;
}

template <class Spin> void MakeDisplayOnly(Spin* se) {
    se->setReadOnly(true);
    se->setButtonSymbols(QAbstractSpinBox::NoButtons);
    se->setFocusPolicy(Qt::NoFocus);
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

TInOutPage::TInOutPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InTab"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(2, 2, 2, 2);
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
        se->setRange(0.0, 999.99);
        ApplyDisplayFormat(se, LayoutText::VoltageFormat());
        MakeDisplayOnly(se);
    }
    SignalLevelSE->setRange(0, 100);
    ApplyDisplayFormat(SignalLevelSE, LayoutText::PercentFormat());
    MakeDisplayOnly(SignalLevelSE);
    status->addWidget(PowerSupplyLbl, 0, 0);
    status->addWidget(PowerSupplySE, 0, 1);
    status->addWidget(BattVoltageLbl, 1, 0);
    status->addWidget(BattVoltageSE, 1, 1);
    status->addWidget(SignalLevelLbl, 2, 0);
    status->addWidget(SignalLevelSE, 2, 1);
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
    page->addStretch(1);
    page->addLayout(bar);

    for (const Setting setting : SettingsOnTab(SettingTab::InOuts)) {
        const Row row = RowOf(setting);
        OnFieldEdited(row.field, this, [this, setting] { emit ValueEdited(setting); });
        connect(row.read, &QPushButton::clicked, this,
                [this, setting] { emit ReadClicked(setting); });
        connect(row.upload, &QPushButton::clicked, this,
                [this, setting] { emit UploadClicked(setting); });
    }
    OnFieldEdited(Out1TimeSE, this, [this] { emit OutputPeriodEdited(1); });
    OnFieldEdited(Out2TimeSE, this, [this] { emit OutputPeriodEdited(2); });
    connect(SetActionOut1Btn, &QPushButton::clicked, this, [this] { emit SwitchOutputClicked(1); });
    connect(SetActionOut2Btn, &QPushButton::clicked, this, [this] { emit SwitchOutputClicked(2); });
    connect(ReadStatusBtn, &QPushButton::clicked, this, &TInOutPage::ReadStatusClicked);
    connect(ReadInBtn, &QPushButton::clicked, this, &TInOutPage::ReadPageClicked);
    connect(UploadInBtn, &QPushButton::clicked, this, &TInOutPage::UploadPageClicked);

    // Shown by the version reply of a device whose firmware has them.
    ShowVersionFeatures(VersionFeatures{});
}

void TInOutPage::BuildInputs() {
    // Inputs: state, filter time, name / SMS text, SMS when restore.
    InputsGB = MakeNamed<QGroupBox>("InputsGB");
    auto* in = new QGridLayout(InputsGB);
    InputStatusLbl = MakeNamed<QLabel>("InputStatusLbl");
    InputFilterLbl = MakeNamed<QLabel>("InputFilterLbl");
    InTxtLbl = MakeNamed<QLabel>("InTxtLbl");
    InformAtRestoreL = MakeNamed<QLabel>("InformAtRestoreL");
    in->addWidget(InputStatusLbl, 0, 1);
    in->addWidget(InputFilterLbl, 0, 2, 1, 3);
    in->addWidget(InTxtLbl, 0, 5, 1, 3);
    in->addWidget(InformAtRestoreL, 0, 8, 1, 3);

    In1Lbl = MakeNamed<QLabel>("In1Lbl");
    In2Lbl = MakeNamed<QLabel>("In2Lbl");
    StatusIn1P = MakeStatusPanel("StatusIn1P", nullptr);
    StatusIn2P = MakeStatusPanel("StatusIn2P", nullptr);
    In1FilterSE = MakeSpin("In1FilterSE", 1, 60, 1);
    In2FilterSE = MakeSpin("In2FilterSE", 1, 60, 3);
    ReadIn1Btn = MakeReadButton("ReadIn1Btn");
    UploadIn1Btn = MakeUploadButton("UploadIn1Btn");
    ReadIn2Btn = MakeReadButton("ReadIn2Btn");
    UploadIn2Btn = MakeUploadButton("UploadIn2Btn");
    In1TxtEdit = MakeNamed<QLineEdit>("In1TxtEdit");
    In2TxtEdit = MakeNamed<QLineEdit>("In2TxtEdit");
    In1TxtEdit->setMaxLength(20);
    In2TxtEdit->setMaxLength(20);
    ReadIn1TxtBtn = MakeReadButton("ReadIn1TxtBtn");
    UploadIn1TxtBtn = MakeUploadButton("UploadIn1TxtBtn");
    ReadIn2TxtBtn = MakeReadButton("ReadIn2TxtBtn");
    UploadIn2TxtBtn = MakeUploadButton("UploadIn2TxtBtn");
    In1RestoreCB = MakeNamed<QCheckBox>("In1RestoreCB");
    In2RestoreCB = MakeNamed<QCheckBox>("In2RestoreCB");
    ReadIn1RestoreBtn = MakeReadButton("ReadIn1RestoreBtn");
    UploadIn1RestoreBtn = MakeUploadButton("UploadIn1RestoreBtn");
    ReadIn2RestoreBtn = MakeReadButton("ReadIn2RestoreBtn");
    UploadIn2RestoreBtn = MakeUploadButton("UploadIn2RestoreBtn");
    // These hints read the same in both languages.
    for (QPushButton* b : {ReadIn1TxtBtn, ReadIn2TxtBtn, ReadIn1RestoreBtn, ReadIn2RestoreBtn})
        b->setToolTip(EnglishText(106));
    for (QPushButton* b :
         {UploadIn1TxtBtn, UploadIn2TxtBtn, UploadIn1RestoreBtn, UploadIn2RestoreBtn})
        b->setToolTip(EnglishText(107));

    const struct {
        QLabel* label;
        QFrame* panel;
        QSpinBox* filter;
        QPushButton *read, *upload;
        QLineEdit* text;
        QPushButton *readText, *uploadText;
        QCheckBox* restore;
        QPushButton *readRestore, *uploadRestore;
    } inputs[] = {
        {In1Lbl, StatusIn1P, In1FilterSE, ReadIn1Btn, UploadIn1Btn, In1TxtEdit, ReadIn1TxtBtn,
         UploadIn1TxtBtn, In1RestoreCB, ReadIn1RestoreBtn, UploadIn1RestoreBtn},
        {In2Lbl, StatusIn2P, In2FilterSE, ReadIn2Btn, UploadIn2Btn, In2TxtEdit, ReadIn2TxtBtn,
         UploadIn2TxtBtn, In2RestoreCB, ReadIn2RestoreBtn, UploadIn2RestoreBtn}};
    int row = 1;
    for (const auto& r : inputs) {
        in->addWidget(r.label, row, 0);
        in->addWidget(r.panel, row, 1, Qt::AlignCenter);
        in->addWidget(r.filter, row, 2);
        in->addWidget(r.read, row, 3);
        in->addWidget(r.upload, row, 4);
        in->addWidget(r.text, row, 5);
        in->addWidget(r.readText, row, 6);
        in->addWidget(r.uploadText, row, 7);
        in->addWidget(r.restore, row, 8, Qt::AlignCenter);
        in->addWidget(r.readRestore, row, 9);
        in->addWidget(r.uploadRestore, row, 10);
        ++row;
    }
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
    Out1NumModeCBox = MakeNamed<QComboBox>("Out1NumModeCBox");
    Out2NumModeCBox = MakeNamed<QComboBox>("Out2NumModeCBox");
    // The list texts change with the language: the width follows them.
    for (QComboBox* mode : {Out1NumModeCBox, Out2NumModeCBox})
        mode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Out1TimeSE = MakeSpin("Out1TimeSE", 1, 255, 1);
    Out2TimeSE = MakeSpin("Out2TimeSE", 1, 255, 1);
    ReadOut1Btn = MakeReadButton("ReadOut1Btn");
    UploadOut1Btn = MakeUploadButton("UploadOut1Btn");
    ReadOut2Btn = MakeReadButton("ReadOut2Btn");
    UploadOut2Btn = MakeUploadButton("UploadOut2Btn");
    SetActionOut1Btn = MakeNamed<QPushButton>("SetActionOut1Btn");
    SetActionOut2Btn = MakeNamed<QPushButton>("SetActionOut2Btn");

    const struct {
        QLabel* label;
        QFrame* panel;
        QComboBox* mode;
        QSpinBox* time;
        QPushButton *read, *upload, *action;
    } outputs[] = {{Out1Lbl, StatusOut1P, Out1NumModeCBox, Out1TimeSE, ReadOut1Btn, UploadOut1Btn,
                    SetActionOut1Btn},
                   {Out2Lbl, StatusOut2P, Out2NumModeCBox, Out2TimeSE, ReadOut2Btn, UploadOut2Btn,
                    SetActionOut2Btn}};
    int row = 1;
    for (const auto& r : outputs) {
        out->addWidget(r.label, row, 0);
        out->addWidget(r.panel, row, 1, Qt::AlignCenter);
        out->addWidget(r.mode, row, 2);
        out->addWidget(r.time, row, 3);
        out->addWidget(r.read, row, 4);
        out->addWidget(r.upload, row, 5);
        out->addWidget(r.action, row, 6);
        ++row;
    }
    out->setColumnStretch(7, 1);
}

TInOutPage::Row TInOutPage::RowOf(Setting setting) const {
    switch (setting) {
    case Setting::In1Filter:
        return {In1FilterSE, ReadIn1Btn, UploadIn1Btn};
    case Setting::In2Filter:
        return {In2FilterSE, ReadIn2Btn, UploadIn2Btn};
    case Setting::In1Text:
        return {In1TxtEdit, ReadIn1TxtBtn, UploadIn1TxtBtn};
    case Setting::In2Text:
        return {In2TxtEdit, ReadIn2TxtBtn, UploadIn2TxtBtn};
    case Setting::In1Restore:
        return {In1RestoreCB, ReadIn1RestoreBtn, UploadIn1RestoreBtn};
    case Setting::In2Restore:
        return {In2RestoreCB, ReadIn2RestoreBtn, UploadIn2RestoreBtn};
    case Setting::Out1:
        return {Out1NumModeCBox, ReadOut1Btn, UploadOut1Btn};
    default: // Out 2; the other settings are on the Device Setup page
        break;
    }
    return {Out2NumModeCBox, ReadOut2Btn, UploadOut2Btn};
}

QVariant TInOutPage::Value(Setting setting) const {
    return FieldValue(RowOf(setting).field);
}

void TInOutPage::SetValue(Setting setting, const QVariant& value) {
    SetFieldValue(RowOf(setting).field, value);
}

int TInOutPage::OutputPeriod(int output) const {
    return (output == 1 ? Out1TimeSE : Out2TimeSE)->value();
}

void TInOutPage::SetOutputPeriod(int output, int seconds) {
    SetFieldValue(output == 1 ? Out1TimeSE : Out2TimeSE, seconds);
}

void TInOutPage::SetOutputPeriodEnabled(int output, bool enabled) {
    (output == 1 ? Out1TimeSE : Out2TimeSE)->setEnabled(enabled);
}

void TInOutPage::ShowInputActive(int input, bool active) {
    QFrame* panel = input == 1 ? StatusIn1P : StatusIn2P;
    SetPanelColour(panel, active ? PanelColour::Active() : PanelColour::Inactive());
    Hint(panel, active ? 616 : 617);
}

void TInOutPage::ShowOutputActive(int output, bool active) {
    SetPanelColour(output == 1 ? StatusOut1P : StatusOut2P,
                   active ? PanelColour::Active() : PanelColour::Inactive());
    RelabelSwitches();
}

bool TInOutPage::OutputActive(int output) const {
    return PanelIsRed(output == 1 ? StatusOut1P : StatusOut2P);
}

void TInOutPage::ShowSupply(double supplyVolts, double batteryVolts, int signalPercent) {
    PowerSupplySE->setValue(supplyVolts);
    BattVoltageSE->setValue(batteryVolts);
    SignalLevelSE->setValue(signalPercent);
}

void TInOutPage::FillModeCombos(bool keepSelection) {
    FillModeCombo(Out1NumModeCBox, OutputModeList(), keepSelection, true);
    FillModeCombo(Out2NumModeCBox, OutputModeList(), keepSelection, false);
}

void TInOutPage::SelectStartValues() {
    SetFieldValue(Out1NumModeCBox, 1);
    SetFieldValue(Out2NumModeCBox, 3);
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
    for (Setting s : {Setting::In1Filter, Setting::In2Filter, Setting::Out1, Setting::Out2}) {
        const Row row = RowOf(s);
        Hint(row.read, 600);
        Hint(row.upload, 601);
    }
    for (QSpinBox* se : {In1FilterSE, In2FilterSE, Out1TimeSE, Out2TimeSE})
        ApplyDisplayFormat(se, LoadText(153));
    Hint(In1FilterSE, 615);
    Hint(In2FilterSE, 615);
    Hint(Out1TimeSE, 620);
    Hint(Out2TimeSE, 621);
    Hint(In1TxtEdit, 622);
    Hint(In2TxtEdit, 622);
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
    for (QWidget* w :
         std::initializer_list<QWidget*>{InTxtLbl, In1TxtEdit, In2TxtEdit, ReadIn1TxtBtn,
                                         UploadIn1TxtBtn, ReadIn2TxtBtn, UploadIn2TxtBtn})
        w->setVisible(f.InputTexts);
    for (QWidget* w : std::initializer_list<QWidget*>{InformAtRestoreL, In1RestoreCB, In2RestoreCB,
                                                      ReadIn1RestoreBtn, UploadIn1RestoreBtn,
                                                      ReadIn2RestoreBtn, UploadIn2RestoreBtn})
        w->setVisible(f.RestoreNotification);
}

void TInOutPage::FocusField(Setting setting) {
    RowOf(setting).field->setFocus();
}

void TInOutPage::ShowValuesOrigin(const QString& text) {
    InOutOriginLbl->setText(text);
}
