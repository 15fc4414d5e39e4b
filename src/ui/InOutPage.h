#pragma once
// The "In/Out" page: the two inputs, the two outputs, the live status and the page's bottom
// bar. The page owns its controls; the settings and in/out status models bind through the
// operations below.

#include "firmware/IdentityView.h"

#include "config/Setting.h"
#include <QVariant>

#include <QWidget>

#include <memory>

class TSettingFields;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TInOutPage : public QWidget {
    Q_OBJECT
public:
    explicit TInOutPage(QWidget* parent = nullptr);
    ~TInOutPage() override;

    // Bind points of the settings values model. An output's value is its mode; its period
    // is OutputPeriod / SetOutputPeriod.
    QVariant Value(Setting setting) const;
    void SetValue(Setting setting, const QVariant& value); // announces no edit
    int OutputPeriod(int output) const;                    // output 1 or 2
    void SetOutputPeriod(int output, int seconds);
    void SetOutputPeriodEnabled(int output, bool enabled);

    // Live state: red panels while active; the switch captions and hints follow them.
    void ShowInputActive(int input, bool active);
    void ShowOutputActive(int output, bool active);
    bool OutputActive(int output) const;
    void ShowSupply(double supplyVolts, double batteryVolts, int signalPercent);

    void FillModeCombos(bool keepSelection);
    void SelectStartValues();
    void Relabel();
    // The line that tells where the page's values came from.
    void ShowValuesOrigin(const QString& text);
    void ShowVersionFeatures(const VersionFeatures& features);
    // The setting's control takes the input focus (after its value was refused).
    void FocusField(Setting setting);
    // Marks a value its row refuses on its field (why: the check's words; empty: clears it).
    void MarkFault(Setting setting, const QString& why);
    // Marks a value changed since it was last read or uploaded.
    void MarkChanged(Setting setting, bool changed);

signals:
    void ValueEdited(Setting setting);
    void OutputPeriodEdited(int output);
    void ReadClicked(Setting setting);
    void UploadClicked(Setting setting);
    void SwitchOutputClicked(int output); // SetActionOut1Btn / SetActionOut2Btn
    void ReadStatusClicked();
    void ReadPageClicked();   // ReadInBtn
    void UploadPageClicked(); // UploadInBtn

private:
    QSpinBox* PeriodOf(int output) const;
    void BuildInputs();
    void BuildOutputs();
    void RelabelSwitches();

    // The controls of the page's single settings, built from their rows.
    std::unique_ptr<TSettingFields> m_fields;
    QGroupBox* InputsGB = nullptr;
    QLabel* InputStatusLbl = nullptr;
    QLabel* InputFilterLbl = nullptr;
    QLabel* InTxtLbl = nullptr;
    QLabel* InformAtRestoreL = nullptr;
    QLabel* In1Lbl = nullptr;
    QLabel* In2Lbl = nullptr;
    QFrame* StatusIn1P = nullptr;
    QFrame* StatusIn2P = nullptr;
    QGroupBox* OutputsGB = nullptr;
    QLabel* OutputStatusLbl = nullptr;
    QLabel* NumOutModeLbl = nullptr;
    QLabel* NumOutTimeLbl = nullptr;
    QLabel* OutputActionLbl = nullptr;
    QLabel* Out1Lbl = nullptr;
    QLabel* Out2Lbl = nullptr;
    QFrame* StatusOut1P = nullptr;
    QFrame* StatusOut2P = nullptr;
    QPushButton* SetActionOut1Btn = nullptr;
    QPushButton* SetActionOut2Btn = nullptr;
    QLabel* PowerSupplyLbl = nullptr;
    QDoubleSpinBox* PowerSupplySE = nullptr;
    QLabel* BattVoltageLbl = nullptr;
    QDoubleSpinBox* BattVoltageSE = nullptr;
    QLabel* SignalLevelLbl = nullptr;
    QSpinBox* SignalLevelSE = nullptr;
    QLabel* InOutOriginLbl = nullptr;
    QPushButton* ReadStatusBtn = nullptr;
    QPushButton* ReadInBtn = nullptr;
    QPushButton* UploadInBtn = nullptr;
};
