/*
 * Holds the simulated device's remembered configuration and the rules for what its version
 * supports. The kGates table feeds both the list of settings with their field counts and the
 * per-version support check, so adding a setting there covers both. FactorySettings fills Settings
 * at construction and again on a factory reset, with one entry per gated reply command. Versions
 * are kept as integer hundredths and are turned into text or parsed from text by the two free
 * functions at the end.
 */
#include "DeviceState.h"

#include <cmath>

namespace {

// FwAtLeast thresholds per setting; {0, 0} = every version.
struct Gate {
    int Reply;
    int Fields;
    int V2;
    int V1;
    bool Only2x; // no clause for the 1.x line
};

// V2 and V1 are the thresholds handed to FwAtLeast. V2 == 0 means every application version
// supports the setting. An Only2x entry is compared against V2 alone, so no 1.x firmware ever
// supports it.
const Gate kGates[] = {
    {100, 1, 0, 0, false},     // device name
    {231, 1, 0, 0, false},     // In 1 filter time
    {234, 1, 0, 0, false},     // In 2 filter time
    {237, 2, 0, 0, false},     // Out 1 mode, period
    {240, 2, 0, 0, false},     // Out 2 mode, period
    {261, 1, 202, 117, false}, // In 1 text
    {264, 1, 202, 117, false}, // In 2 text
    {267, 1, 204, 117, false}, // dialing mode
    {270, 1, 204, 0, true},    // power supply notification
    {273, 1, 205, 118, false}, // unauthorized SMS replies
    {276, 1, 208, 121, false}, // In 1 SMS when restore
    {279, 1, 208, 121, false}, // In 2 SMS when restore
    {373, 1, 0, 0, false},     // call retries
    {379, 1, 0, 0, false},     // call duration
    {382, 1, 0, 0, false},     // automatic report
};

// A linear search over the table. Callers treat nullptr as "not a setting": SupportsSetting
// answers false and SimSettingFields answers 0.
const Gate* FindGate(int reply) {
    for (const Gate& g : kGates) {
        if (g.Reply == reply)
            return &g;
    }
    return nullptr;
}

} // namespace

const QVector<SimSetting>& SimSettings() {
    // Built once, on the first call, in kGates order. Later calls return the same static vector by
    // reference.
    static const QVector<SimSetting> all = [] {
        QVector<SimSetting> v;
        for (const Gate& g : kGates)
            v.append({g.Reply, g.Fields});
        return v;
    }();
    return all;
}

int SimSettingFields(int replyCommand) {
    const Gate* g = FindGate(replyCommand);
    return g ? g->Fields : 0;
}

DeviceState::DeviceState() : Settings(FactorySettings()) {}

// The keys match kGates one for one. 237 and 240 carry two values because their gates declare two
// fields.
QMap<int, QStringList> DeviceState::FactorySettings() {
    auto one = [](const char* v) { return QStringList{QString::fromLatin1(v)}; };
    return {
        {100, one("Korvel")},
        {231, one("1")},
        {234, one("3")},
        {237, {QStringLiteral("1"), QStringLiteral("1")}},
        {240, {QStringLiteral("3"), QStringLiteral("1")}},
        {261, one("IN1")},
        {264, one("IN2")},
        {267, one("0")},
        {270, one("0")},
        {273, one("1")},
        {276, one("0")},
        {279, one("0")},
        {373, one("2")},
        {379, one("1")},
        {382, one("0")},
    };
}

void DeviceState::RestoreFactorySettings() {
    Settings = FactorySettings();
    // Every one of the 500 rows goes back to its default-constructed state. Identity and live
    // state are left untouched.
    Numbers = QVector<SimNumberRow>(kNumberRows);
}

SimNumberRow* DeviceState::Row(int id) {
    // Row numbers are 1-based, so 0 and anything above 500 are rejected before indexing.
    if (id < 1 || id > Numbers.size())
        return nullptr;
    return &Numbers[id - 1];
}

QStringList DeviceState::VersionFields() const {
    // The override wins in loader mode as well. It is returned as a single field, whatever it
    // contains.
    if (!VersionTextOverride.isEmpty())
        return {VersionTextOverride};
    if (Bootloader) {
        // The hardware version stands in a later field of the loader's reply.
        return {QStringLiteral("BOOTLOADER FW VER. ") + FormatSimVersion(LoaderVersion),
                QStringLiteral("HW VER. ") + FormatSimVersion(HwVersion)};
    }
    // With the defaults FwVersion 212 and HwVersion 220 this gives "KORVEL FW: 2.12 HW: 2.20".
    const QString tag = UseSgTag ? QStringLiteral("SG ") : QStringLiteral("FW: ");
    return {QStringLiteral("KORVEL ") + tag + FormatSimVersion(FwVersion) +
            QStringLiteral(" HW: ") + FormatSimVersion(HwVersion)};
}

bool DeviceState::FwAtLeast(int v2, int v1) const {
    // A loader, or an application version of 0, supports nothing that is version-gated.
    if (Bootloader || FwVersion == 0)
        return false;
    // The 2.x line must reach v2, and the 1.x line (below 200) must reach v1. Example with v2 204
    // and v1 117: version 118 passes through the 1.x clause, while version 203 fails both clauses
    // because it is neither at least 204 nor below 200.
    return FwVersion >= v2 || (v1 <= FwVersion && FwVersion < 200);
}

bool DeviceState::SupportsSetting(int replyCommand) const {
    const Gate* g = FindGate(replyCommand);
    // The loader answers no setting at all, not even an ungated one.
    if (!g || Bootloader)
        return false;
    if (g->V2 == 0)
        return true;
    // Example for 270 (204, Only2x): 1.18 gives 118 >= 204, which is false, and 2.04 passes.
    if (g->Only2x)
        return FwVersion >= g->V2;
    return FwAtLeast(g->V2, g->V1);
}

bool DeviceState::SupportsExtendedNumbers() const {
    return !Bootloader && FwVersion >= 212 && HwVersion >= 220;
}

bool ParseSimVersion(const QString& text, int* hundredths) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // The upper bound keeps the result within 0..9999 hundredths.
    if (!ok || v < 0 || v > 99.99)
        return false;
    const double scaled = v * 100.0;
    const double rounded = std::round(scaled);
    // Allows for binary rounding, such as 2.12 * 100 coming out as 211.99999. A third decimal is
    // still rejected: "2.125" scales to 212.5, which is 0.5 away from 212 or 213.
    if (std::fabs(scaled - rounded) > 1e-6)
        return false;
    // A null pointer lets a caller only validate the text.
    if (hundredths)
        *hundredths = int(rounded);
    return true;
}

// The remainder is zero-padded to two digits, so 205 gives "2.05" and 7 gives "0.07".
QString FormatSimVersion(int hundredths) {
    return QStringLiteral("%1.%2")
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}
