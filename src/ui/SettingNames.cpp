/*
 * Maps each setting to the object names of its controls. Settings listed in the fixed table keep
 * the names given there. Any other setting gets names built from its catalogue key plus a suffix
 * for its field kind. ControlNamesOf checks the table first and builds names from the key only
 * when the setting is not listed, and an empty string in the table becomes an empty QString,
 * meaning no label or no period.
 */
#include "ui/SettingNames.h"

#include "config/SettingsCatalogue.h"

#include <iterator>

namespace {

// One table entry; an empty string stands for a part the setting does not have.
struct LayoutNames {
    Setting Which;
    const char* Label;
    const char* Field;
    const char* Period;
    const char* Read;
    const char* Upload;
};

// clang-format off
constexpr LayoutNames kLayoutNames[] = {
    {Setting::DeviceName, "DeviceNameL", "DeviceNameEdit", "", "ReadDevNameBtn", "UploadDevNameBtn"},
    {Setting::CallDuration, "DurationCallLbl", "DurationOfConversationSE", "", "ReadDurationOfConversBtn", "UploadDurationOfConversBtn"},
    {Setting::CallRetries, "CallAttemptsLbl", "AttemptsForCallSE", "", "ReadAttemptsForCallBtn", "UploadAttemptsForCallBtn"},
    {Setting::AutomaticReport, "AutomaticReportLbl", "AutomaticReportSE", "", "ReadAutomaticReportBtn", "UploadAutomaticReportBtn"},
    {Setting::DialingMode, "DialingModeLbl", "DialingModeCBox", "", "ReadDialingModeBtn", "UploadDialingModeBtn"},
    {Setting::PowerSupplyNotification, "SendSMSOnLossExtPowerLbl", "PowerSupplyFilterSE", "", "ReadSendSMSBtn", "UploadSendSMSBtn"},
    {Setting::AcknowledgeSms, "AcknowledgeSMSLbl", "AcknowledgeSMSCBox", "", "ReadAcknowledgeSMSBtn", "UploadAcknowledgeSMSBtn"},
    {Setting::In1Filter, "", "In1FilterSE", "", "ReadIn1Btn", "UploadIn1Btn"},
    {Setting::In2Filter, "", "In2FilterSE", "", "ReadIn2Btn", "UploadIn2Btn"},
    {Setting::Out1, "", "Out1NumModeCBox", "Out1TimeSE", "ReadOut1Btn", "UploadOut1Btn"},
    {Setting::Out2, "", "Out2NumModeCBox", "Out2TimeSE", "ReadOut2Btn", "UploadOut2Btn"},
    {Setting::In1Text, "", "In1TxtEdit", "", "ReadIn1TxtBtn", "UploadIn1TxtBtn"},
    {Setting::In2Text, "", "In2TxtEdit", "", "ReadIn2TxtBtn", "UploadIn2TxtBtn"},
    {Setting::In1Restore, "", "In1RestoreCB", "", "ReadIn1RestoreBtn", "UploadIn1RestoreBtn"},
    {Setting::In2Restore, "", "In2RestoreCB", "", "ReadIn2RestoreBtn", "UploadIn2RestoreBtn"},
};
// clang-format on

QString FieldSuffix(FieldKind kind) {
    // The suffix depends on the field kind, e.g. a spin's field is the stem plus "SE" and an
    // output's mode list is the stem plus "ModeCBox".
    switch (kind) {
    case FieldKind::Text:
        return QStringLiteral("Edit");
    case FieldKind::Spin:
        return QStringLiteral("SE");
    case FieldKind::List:
        return QStringLiteral("CBox");
    case FieldKind::Check:
        return QStringLiteral("CB");
    case FieldKind::Output:
        return QStringLiteral("ModeCBox");
    }
    // Reached only for a kind outside the listed cases: the field name is then the bare stem.
    return QString();
}

SettingControlNames NamesFromKey(const SettingSpec& spec) {
    // The key's first letter is upper-cased, e.g. "callDuration" gives the stem "CallDuration". An
    // empty key leaves the stem empty and the names are suffixes alone.
    QString stem = QLatin1String(spec.Key);
    if (!stem.isEmpty())
        stem[0] = stem.at(0).toUpper();
    SettingControlNames names;
    // A label name is made only for labelled settings, matching Build, which creates a caption
    // only for them.
    if (spec.Place.Labelled)
        names.Label = stem + QStringLiteral("Lbl");
    names.Field = stem + FieldSuffix(spec.Kind);
    if (spec.Kind == FieldKind::Output)
        names.Period = stem + QStringLiteral("TimeSE");
    names.Read = QStringLiteral("Read") + stem + QStringLiteral("Btn");
    names.Upload = QStringLiteral("Upload") + stem + QStringLiteral("Btn");
    return names;
}

} // namespace

SettingControlNames ControlNamesOf(Setting s) {
    // A table entry always wins over the names the key would give.
    for (const LayoutNames& n : kLayoutNames) {
        if (n.Which == s)
            return {QLatin1String(n.Label), QLatin1String(n.Field), QLatin1String(n.Period),
                    QLatin1String(n.Read), QLatin1String(n.Upload)};
    }
    return NamesFromKey(SpecOf(s));
}
