#include "config/SettingsValues.h"

SettingsValues::SettingsValues(QObject* parent) : QObject(parent) {
    // What the controls show before anything was read.
    m_values[Index(Setting::CallDuration)].Number = 1;
    m_values[Index(Setting::CallRetries)].Number = 2;
    m_values[Index(Setting::AcknowledgeSms)].Number = 1; // "On"
    m_values[Index(Setting::In1Filter)].Number = 1;
    m_values[Index(Setting::In2Filter)].Number = 3;
    m_values[Index(Setting::Out1)].Number = OutputModeTrigger;
    m_values[Index(Setting::Out2)].Number = OutputModeLed;
    // The period spins' default; the mode rule first runs on a mode change.
    m_values[Index(Setting::Out1)].Period = 1;
    m_values[Index(Setting::Out2)].Period = 1;
}

bool SettingsValues::IsText(Setting s) {
    return s == Setting::DeviceName || s == Setting::In1Text || s == Setting::In2Text;
}

bool SettingsValues::IsOutput(Setting s) {
    return s == Setting::Out1 || s == Setting::Out2;
}

void SettingsValues::SetNumber(Setting s, int value) {
    Value& v = m_values[Index(s)];
    if (v.Number == value)
        return;
    v.Number = value;
    if (IsOutput(s))
        v.Period = value == OutputModePulse ? PulsePeriodOnSelect : 0;
    emit Changed(s);
}

void SettingsValues::SetText(Setting s, const QString& text) {
    Value& v = m_values[Index(s)];
    if (v.Text == text)
        return;
    v.Text = text;
    emit Changed(s);
}

void SettingsValues::SetPeriod(Setting output, int seconds) {
    Value& v = m_values[Index(output)];
    if (!IsOutput(output) || v.Period == seconds)
        return;
    v.Period = seconds;
    emit Changed(output);
}

bool SettingsValues::PeriodEnabled(Setting output) const {
    return IsOutput(output) && Number(output) == OutputModePulse;
}
