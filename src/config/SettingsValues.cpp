/*
 * Holds one Value per setting, indexed by the Setting enum, starting from the defaults in
 * SettingSpecs. The setters emit Changed(s) only on a real change, and for outputs a change of
 * mode also resets the period.
 */
#include "config/SettingsValues.h"

#include "config/SettingsCatalogue.h"

SettingsValues::SettingsValues(QObject* parent) : QObject(parent) {
    // What the controls show before anything was read; the mode rule first runs on a mode
    // change, so an output starts with its period's start value.
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // SettingSpecs()[i] is taken as the spec of setting i, since Index(s) reads the array by
        // enum value.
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

bool SettingsValues::SetNumber(Setting s, int value) {
    Value& v = m_values[Index(s)];
    if (v.Number == value)
        return false;
    v.Number = value;
    // This runs only when the mode really changes, so setting the same mode again keeps an edited
    // period.
    if (IsOutput(s))
        v.Period = value == OutputModePulse ? PulsePeriodOnSelect : 0;
    emit Changed(s);
    return true;
}

bool SettingsValues::SetText(Setting s, const QString& text) {
    Value& v = m_values[Index(s)];
    if (v.Text == text)
        return false;
    v.Text = text;
    emit Changed(s);
    return true;
}

bool SettingsValues::SetPeriod(Setting output, int seconds) {
    Value& v = m_values[Index(output)];
    // A setting that is not an output is refused without any change.
    if (!IsOutput(output) || v.Period == seconds)
        return false;
    v.Period = seconds;
    emit Changed(output);
    return true;
}

bool SettingsValues::PeriodEnabled(Setting output) const {
    return IsOutput(output) && Number(output) == OutputModePulse;
}
