#include "config/SettingsValues.h"

#include "config/SettingsCatalogue.h"

SettingsValues::SettingsValues(QObject* parent) : QObject(parent) {
    // What the controls show before anything was read; the mode rule first runs on a mode
    // change, so an output starts with its period's start value.
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const SettingSpec& spec = SettingSpecs()[i];
        m_values[i].Number = spec.Value.Default;
        m_values[i].Period = spec.Period.Default;
    }
}

bool SettingsValues::IsText(Setting s) {
    return SpecOf(s).Kind == FieldKind::Text;
}

bool SettingsValues::IsOutput(Setting s) {
    return SpecOf(s).Kind == FieldKind::Output;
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
