// The "In/Out" page: the two inputs, the two outputs, the live status and the page's
// bottom bar.

#include "ui/LayoutTexts.h"
#include "ui/MainWindow.h"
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

} // namespace

QWidget* TKVServMainF::BuildInOutPage() {
    InTab = MakeNamed<QWidget>("InTab");
    auto* page = new QVBoxLayout(InTab);
    page->setContentsMargins(2, 2, 2, 2);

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
    row = 1;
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

    page->addWidget(InputsGB);
    page->addWidget(OutputsGB);
    page->addLayout(status);
    page->addStretch(1);
    page->addLayout(bar);
    return InTab;
}
