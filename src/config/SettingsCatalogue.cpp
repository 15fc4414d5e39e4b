/*
 * Holds one constant row per single setting and uses it to check, format, request, upload and
 * receive setting values. SpecOf indexes the table by the Setting enum, which the static asserts
 * tie to the table's order; lookups by command, tab or group walk the rows in order.
 * RequestSetting and UploadSetting go through Exchange and leave their result in m_last, which
 * ReadOne and UploadOne return. An upload passes CheckValue, then FormatSettingUpload, whose text
 * fields depend on the operator's Latin approvals or the file switch. RegisterHandlers binds each
 * row's reply and upload commands to the Apply functions, which store into SettingsValues and then
 * tell Received.
 */
#include "config/SettingsCatalogue.h"

#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/Xlat.h"
#include "protocol/Cp1251.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/Notices.h"
#include "resources/StringTable.h"

#include <QIODevice>

#include <iterator>

namespace {

// String-table ids of the Latin-form question and the power-supply refusal. The minimum of 5
// matches the lower bound of that setting's range in the table, so 1..4 is refused while 0 passes.
constexpr quint16 kLatinQuestion = 333;
constexpr quint16 kPowerSupplyTooShort = 335;
constexpr int kPowerSupplyMinimum = 5;

// Choice lists for the List, Check and Output controls: the device code first, then its caption
// id. The on/off pair carries no captions because a check box shows it. Only Out 2's list has the
// LED mode.
constexpr SettingChoice kOnOff[] = {{0, 0}, {1, 0}};
constexpr SettingChoice kDialingModes[] = {{0, 515}, {1, 516}};
constexpr SettingChoice kAcknowledgeSms[] = {{0, 519}, {1, 520}};
constexpr SettingChoice kOut1Modes[] = {{OutputModeTrigger, 512}, {OutputModePulse, 513}};
constexpr SettingChoice kOut2Modes[] = {
    {OutputModeTrigger, 512}, {OutputModePulse, 513}, {OutputModeLed, 514}};

using F = UploadFormat;
using G = SettingGroup;
using K = FieldKind;
constexpr SettingTab DS = SettingTab::DeviceSetup;
constexpr SettingTab IO = SettingTab::InOuts;
// Read and upload hints: "Read" / "Upload" in the current language, or "Read from
// device" / "Upload to device" in English whatever the language.
constexpr ActionHints kDeviceWords{600, 601, false};
constexpr ActionHints kEnglishWords{106, 107, true};
// Only the two output rows use kOutputPeriod; every other row carries kNoPeriod. An output's
// upload may carry 0..255 seconds, the operator picks from 1, and the period starts at 1.
constexpr PeriodRule kNoPeriod{0, 0, 0, 0};
constexpr PeriodRule kOutputPeriod{0, 255, 1, 1};

// Every version holds the setting.
constexpr VersionOffer kAlways{};
// Firmware fw (2.x) or fwAlt (1.x), hardware hw: the predicate and its numbers in one.
template <int Fw, int FwAlt = 0, int Hw = 0> constexpr VersionOffer FromVersion() {
    // Both halves come from the same template arguments, so the predicate and the numbers
    // WhyNotOffered quotes cannot disagree. FromVersion<204, 117>() records Fw 204 and FwAlt 117,
    // with no hardware need.
    return {&DeviceIdentity::HoldsVersion<Fw, FwAlt, Hw>, VersionNeed{Fw, FwAlt, Hw}};
}

// N is deduced from the array, so adding a choice needs no hand-kept count. Min, Max and MaxText
// stay 0, and the non-null Choices pointer marks the rule as a choice list.
template <std::size_t N> constexpr ValueRule OneOf(const SettingChoice (&choices)[N], int def) {
    return {0, 0, false, choices, int(N), 0, def};
}
// Choices stays null and MaxText 0, so CheckValue tests the number against Min..Max. Range(5, 180,
// 0, true) also lets 0 through and starts at 0.
constexpr ValueRule Range(int min, int max, int def, bool zeroToo = false) {
    return {min, max, zeroToo, nullptr, 0, 0, def};
}
// MaxText above 0 is what CheckValue and AllowedValuesText test first, so a text rule never
// reaches the range checks.
constexpr ValueRule TextOf(int length) {
    return {0, 0, false, nullptr, 0, length, 0};
}

// Each row: setting, key, R, format, versions; caption, {alternative caption, label hint,
// field hint, unit, button hints}; tab, {group, grid row, column, labelled}, upload position;
// control, value, period; fields in a settings file.
// clang-format off
constexpr SettingSpec kSpecs[] = {
    {Setting::DeviceName, "deviceName", 100, F::Name, kAlways,
     13, {0, 602, 602, 0, kDeviceWords}, DS, {G::Device, 1, 1, true}, 0,
     K::Text, TextOf(40), kNoPeriod, 1},
    {Setting::CallDuration, "callDuration", 379, F::Number, kAlways,
     30, {0, 0, 612, 154, kDeviceWords}, DS, {G::General, 0, 1, true}, 2,
     K::Spin, Range(1, 65535, 1), kNoPeriod, 1},
    {Setting::CallRetries, "callRetries", 373, F::Number, kAlways,
     31, {0, 610, 0, 0, kDeviceWords}, DS, {G::General, 1, 1, true}, 3,
     K::Spin, Range(1, 5, 2), kNoPeriod, 1},
    {Setting::AutomaticReport, "automaticReport", 382, F::Number, kAlways,
     32, {0, 611, 613, 155, kDeviceWords}, DS, {G::General, 2, 1, true}, 4,
     K::Spin, Range(0, 720, 0), kNoPeriod, 1},
    {Setting::DialingMode, "dialingMode", 267, F::Number, FromVersion<204, 117>(),
     41, {0, 623, 0, 0, kDeviceWords}, DS, {G::ExtraParams, 0, 1, true}, 5,
     K::List, OneOf(kDialingModes, 0), kNoPeriod, 1},
    {Setting::PowerSupplyNotification, "powerSupplyNotification", 270, F::Number, FromVersion<204>(),
     42, {0, 0, 624, 153, kDeviceWords}, DS, {G::ExtraParams, 1, 1, true}, 6,
     K::Spin, Range(5, 180, 0, true), kNoPeriod, 1},
    {Setting::AcknowledgeSms, "acknowledgeSms", 273, F::Number, FromVersion<205, 118>(),
     43, {44, 0, 0, 0, kDeviceWords}, DS, {G::ExtraParams, 2, 1, true}, 7,
     K::List, OneOf(kAcknowledgeSms, 1), kNoPeriod, 1},
    {Setting::In1Filter, "in1Filter", 231, F::Filter, kAlways,
     1130, {0, 0, 615, 153, kDeviceWords}, IO, {G::Inputs, 1, 2, false}, 2,
     K::Spin, Range(1, 60, 1), kNoPeriod, 1},
    {Setting::In2Filter, "in2Filter", 234, F::Filter, kAlways,
     1131, {0, 0, 615, 153, kDeviceWords}, IO, {G::Inputs, 2, 2, false}, 3,
     K::Spin, Range(1, 60, 3), kNoPeriod, 1},
    {Setting::Out1, "out1", 237, F::Output, kAlways,
     1132, {0, 0, 620, 153, kDeviceWords}, IO, {G::Outputs, 1, 2, false}, 4,
     K::Output, OneOf(kOut1Modes, OutputModeTrigger), kOutputPeriod, 2},
    {Setting::Out2, "out2", 240, F::Output, kAlways,
     1133, {0, 0, 621, 153, kDeviceWords}, IO, {G::Outputs, 2, 2, false}, 5,
     K::Output, OneOf(kOut2Modes, OutputModeLed), kOutputPeriod, 2},
    {Setting::In1Text, "in1Text", 261, F::InputText, FromVersion<202, 117>(),
     1134, {0, 0, 622, 0, kEnglishWords}, IO, {G::Inputs, 1, 5, false}, 0,
     K::Text, TextOf(20), kNoPeriod, 1},
    {Setting::In2Text, "in2Text", 264, F::InputText, FromVersion<202, 117>(),
     1135, {0, 0, 622, 0, kEnglishWords}, IO, {G::Inputs, 2, 5, false}, 1,
     K::Text, TextOf(20), kNoPeriod, 1},
    {Setting::In1Restore, "in1Restore", 276, F::Flag, FromVersion<208, 121>(),
     1136, {0, 0, 0, 0, kEnglishWords}, IO, {G::Inputs, 1, 8, false}, 6,
     K::Check, OneOf(kOnOff, 0), kNoPeriod, 1},
    {Setting::In2Restore, "in2Restore", 279, F::Flag, FromVersion<208, 121>(),
     1137, {0, 0, 0, 0, kEnglishWords}, IO, {G::Inputs, 2, 8, false}, 7,
     K::Check, OneOf(kOnOff, 0), kNoPeriod, 1},
};
// clang-format on
static_assert(std::size(kSpecs) == SettingCount, "one entry per setting");

// SpecOf indexes kSpecs by the enum's value. A row out of place would make every lookup of that
// setting read another row, so this check fails the build instead.
constexpr bool InEnumOrder() {
    for (std::size_t i = 0; i < std::size(kSpecs); ++i) {
        if (std::size_t(kSpecs[i].Which) != i)
            return false;
    }
    return true;
}
static_assert(InEnumOrder(), "entries follow the Setting enum");

// String-table ids of the refusal details and version reasons. CheckValue, AllowedValuesText and
// WhyNotOffered fill each one in with arg().
constexpr quint16 kOutside = 1140;
constexpr quint16 kTooLong = 1141;
constexpr quint16 kCannotCarry = 1142;
constexpr quint16 kUpToCharacters = 1143;
constexpr quint16 kPeriodOutside = 1144;
constexpr quint16 kNeedsFirmware = 1145;
constexpr quint16 kNeedsHardware = 1146;
constexpr quint16 kNeedsFirmwareOr = 1147;

// Lists only the codes, in table order, without their captions: kOut2Modes gives "1, 2, 3".
QString CodesText(const ValueRule& rule) {
    QStringList codes;
    for (int i = 0; i < rule.ChoiceCount; ++i)
        codes.append(QString::number(rule.Choices[i].Code));
    return codes.join(QStringLiteral(", "));
}

// A linear search over the choices; a rule without choices yields false.
bool CodeAllowed(const ValueRule& rule, int value) {
    for (int i = 0; i < rule.ChoiceCount; ++i) {
        if (rule.Choices[i].Code == value)
            return true;
    }
    return false;
}

// A choice list takes precedence over Min and Max. Otherwise 0 passes only with ZeroToo. For power
// supply notification, 3 fails while 0 and 5 pass.
bool NumberAllowed(const ValueRule& rule, int value) {
    if (rule.Choices)
        return CodeAllowed(rule, value);
    return (rule.ZeroToo && value == 0) || (value >= rule.Min && value <= rule.Max);
}

// Follows the same cases as NumberAllowed, so a refusal lists exactly what would pass. Range(5,
// 180, 0, true) gives "0, 5..180" and Range(1, 5, 2) gives "1..5".
QString RangeText(const ValueRule& rule) {
    if (rule.Choices)
        return CodesText(rule);
    const QString range = QStringLiteral("%1..%2").arg(rule.Min).arg(rule.Max);
    return rule.ZeroToo ? QStringLiteral("0, ") + range : range;
}

// Characters that would end or break a frame: the trailer's star and line ends.
bool CarriesFrameBreaker(const QString& text) {
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('\r')) ||
           text.contains(QLatin1Char('\n'));
}

} // namespace

// There is no bounds check; it relies on every enumerator having a row, which the two static
// asserts tie to the enum.
const SettingSpec& SpecOf(Setting s) {
    return kSpecs[std::size_t(s)];
}

const SettingSpec* SettingSpecs() {
    return kSpecs;
}

// Matches R or R+2 but never the request R+1. 379 and 381 both find CallDuration, 380 gives
// nullptr. The first matching row wins.
const SettingSpec* FindSettingByCommand(int command) {
    for (const SettingSpec& s : kSpecs) {
        if (s.Reply == command || s.Reply + 2 == command)
            return &s;
    }
    return nullptr;
}

// Built fresh on each call, in table order, which is also the enum order.
std::vector<Setting> SettingsOnTab(SettingTab tab) {
    std::vector<Setting> settings;
    for (const SettingSpec& spec : kSpecs) {
        if (spec.Tab == tab)
            settings.push_back(spec.Which);
    }
    return settings;
}

std::vector<Setting> SettingsInGroup(SettingGroup group) {
    std::vector<Setting> settings;
    for (const SettingSpec& spec : kSpecs) {
        if (spec.Place.Group == group)
            settings.push_back(spec.Which);
    }
    return settings;
}

QString CaptionOf(Setting s) {
    return LoadText(SpecOf(s).CaptionId);
}

// Text rows report their character limit. Every other row reports its range or codes through
// RangeText.
QString AllowedValuesText(Setting s) {
    const SettingSpec& spec = SpecOf(s);
    if (spec.Value.MaxText > 0)
        return LoadText(kUpToCharacters).arg(spec.Value.MaxText);
    return RangeText(spec.Value);
}

SettingsCatalogue::SettingsCatalogue(Exchange& exchange, DeviceIdentity& identity,
                                     SettingsValues& values, QObject* parent)
    : QObject(parent), m_exchange(exchange), m_identity(identity), m_values(values) {}

// Decides from the Needs numbers of the row, the same numbers WhyNotOffered turns into words.
bool SettingsCatalogue::Offered(Setting s) const {
    return m_identity.Holds(SpecOf(s).Offered.Needs);
}

// The reasons are tried in order. A hardware need the unit misses comes first. Then a row with an
// alternative firmware names both versions. Otherwise only the single firmware need is named.
QString SettingsCatalogue::WhyNotOffered(Setting s) const {
    if (Offered(s))
        return QString();
    const VersionNeed& need = SpecOf(s).Offered.Needs;
    if (need.Hw > 0 && m_identity.HwVersion < need.Hw)
        return LoadText(kNeedsHardware).arg(DeviceIdentity::VersionText(need.Hw));
    if (need.FwAlt > 0)
        return LoadText(kNeedsFirmwareOr)
            .arg(DeviceIdentity::VersionText(need.Fw), DeviceIdentity::VersionText(need.FwAlt));
    return LoadText(kNeedsFirmware).arg(DeviceIdentity::VersionText(need.Fw));
}

Outcome SettingsCatalogue::CheckValue(Setting s) const {
    const SettingSpec& spec = SpecOf(s);
    // Every refusal carries the upload command R+2 as its request, so the outcome names the step
    // it stopped.
    const auto refuse = [&spec, s](const QString& detail) {
        Outcome o = Outcome::Failure(Outcome::Cause::Refused, CaptionOf(s), detail);
        o.Request = qint16(spec.Reply + 2);
        return o;
    };
    const ValueRule& rule = spec.Value;
    // Characters that break a frame are refused before length is checked. The limit applies to
    // LatinFormOf, the form actually sent, not to the typed text.
    if (rule.MaxText > 0) {
        const QString typed = m_values.Text(s);
        if (CarriesFrameBreaker(typed))
            return refuse(LoadText(kCannotCarry));
        // The length the device gets: the Latin form, commas turned into blanks.
        if (LatinFormOf(typed).size() > rule.MaxText)
            return refuse(LoadText(kTooLong).arg(rule.MaxText));
        return Outcome::Done();
    }
    // For an output, the mode is checked against its choices first, then the period against
    // 0..255. A period of 300 is refused with "0..255" in the detail.
    const int value = m_values.Number(s);
    if (!NumberAllowed(rule, value))
        return refuse(LoadText(kOutside).arg(value).arg(RangeText(rule)));
    if (spec.Format == UploadFormat::Output) {
        const int period = m_values.Period(s);
        const PeriodRule& p = spec.Period;
        if (period < p.Min || period > p.Max)
            return refuse(LoadText(kPeriodOutside)
                              .arg(period)
                              .arg(QStringLiteral("%1..%2").arg(p.Min).arg(p.Max)));
    }
    return Outcome::Done();
}

// One handler is built per row, chosen by its upload format.
void SettingsCatalogue::RegisterHandlers(Dispatcher& dispatcher) {
    for (const SettingSpec& spec : kSpecs) {
        const Setting which = spec.Which;
        Dispatcher::Handler handler;
        switch (spec.Format) {
        case UploadFormat::Name:
            handler = [this](const FrameFields& f) { ApplyDeviceName(f.Text(2)); };
            break;
        case UploadFormat::Number:
            handler = [this](const FrameFields& f) {
                // Looks the row up again by the frame's command, so one lambda shape serves every
                // Number row.
                ApplySettingValue(f.Command(), f.Integer(2));
            };
            break;
        case UploadFormat::Filter:
            // which is captured per row, so In1Filter and In2Filter each get their own input
            // number.
            handler = [this, which](const FrameFields& f) {
                ApplyInputFilter(which == Setting::In1Filter ? 1 : 2, f.Integer(2));
            };
            break;
        case UploadFormat::InputText:
            handler = [this](const FrameFields& f) { ApplyInputText(f.Command(), f.Text(2)); };
            break;
        case UploadFormat::Flag:
            handler = [this, which](const FrameFields& f) {
                ApplyRestoreSms(which == Setting::In1Restore ? 1 : 2, f.Integer(2));
            };
            break;
        case UploadFormat::Output:
            handler = [this, which](const FrameFields& f) {
                // Both fields are read before anything is applied.
                const int mode = f.Integer(2);
                const int period = f.Integer(3);
                ApplyOutputMode(which == Setting::Out1 ? 1 : 2, mode, period);
            };
            break;
        }
        // Registering both R and R+2 lets a reply and a frame carrying the upload command, as a
        // settings-file line does, store the value through the same Apply call.
        dispatcher.RegisterHandler(spec.Reply, handler);
        dispatcher.RegisterHandler(qint16(spec.Reply + 2), handler);
    }
}

// Builds request R+1 with no value fields and waits for reply R: reply 100 sends 101 and waits for
// 100. A reply outside the table is still named for the outcome, through StepName.
bool SettingsCatalogue::RequestSetting(qint16 reply) {
    const QString frame = m_exchange.BuildMessage(qint16(reply + 1), QString());
    const bool ok = m_exchange.SendAndWait(frame, reply);
    const SettingSpec* spec = FindSettingByCommand(reply);
    m_last = m_exchange.LastOutcome(spec ? CaptionOf(spec->Which) : StepName::ForReply(reply));
    return ok;
}

// Commas are replaced first, on the typed text, so the field separator never reaches the device.
// The text then goes through code page 1251 and back around the transliteration, so "a,b" becomes
// "a b".
QString SettingsCatalogue::LatinFormOf(const QString& typed) {
    QString text = typed;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    return FromCp1251(TransliterateToLatin(ToCp1251(text)));
}

// Fills %s by plain replacement rather than arg(), so a converted text that contains %1 stays as
// it is.
QString SettingsCatalogue::LatinQuestion(const QString& converted) {
    QString question = LoadText(kLatinQuestion);
    question.replace(QStringLiteral("%s"), converted);
    return question;
}

// Approvals are matched on the setting and the exact typed text, so an edited text needs a new
// approval. Repeated approvals are appended as they come.
void SettingsCatalogue::ApproveLatin(Setting s, const QString& typed) {
    m_latinApproved.append({s, typed});
}

void SettingsCatalogue::ClearLatinApprovals() {
    m_latinApproved.clear();
}

// Number rows never need approval. For texts, it runs the same preparation an upload would and
// discards the text, so its answer matches FormatSettingUpload.
bool SettingsCatalogue::LatinNotApproved(Setting s) const {
    if (!SettingsValues::IsText(s))
        return false;
    QString prepared;
    return !PrepareLatinText(s, m_values.Text(s), &prepared);
}

bool SettingsCatalogue::PrepareLatinText(Setting s, const QString& typed, QString* prepared) const {
    const QString converted = LatinFormOf(typed);
    // A text whose Latin form equals what was typed always passes. Otherwise it needs the blanket
    // approval or one for this exact setting and text. On refusal, prepared is left untouched.
    if (converted != typed && !m_allLatinApproved && !m_latinApproved.contains({s, typed}))
        return false;
    *prepared = converted;
    return true;
}

bool SettingsCatalogue::PrepareFileOrLatinText(Setting s, UploadTarget target,
                                               QString* prepared) const {
    // Only file uploads with the as-held switch skip approval. Link uploads, and file uploads
    // without the switch, go through PrepareLatinText.
    if (target == UploadTarget::File && m_fileTextsAsHeld) {
        // A comma would split the line's field; the unit never holds one in a text anyway.
        *prepared = QString(m_values.Text(s)).replace(QLatin1Char(','), QLatin1Char(' '));
        return true;
    }
    return PrepareLatinText(s, m_values.Text(s), prepared);
}

// The text is "$$", then R+2, the sequence number and the value fields. CallDuration at 30 with
// sequence 7 gives "$$381,7,30". The link frame adds a comma and goes through AddCrcTrailer; the
// file gets the text plus CR LF in code page 1251.
QString SettingsCatalogue::FormatSettingUpload(Setting s, UploadTarget target, QIODevice* file) {
    const SettingSpec& spec = SpecOf(s);
    const int upload = spec.Reply + 2;
    QString fields;
    quint16 seq = 0;
    switch (spec.Format) {
    case UploadFormat::Name: {
        // Name takes its sequence number only after the text is accepted, so a refused name spends
        // none.
        if (!PrepareFileOrLatinText(s, target, &fields))
            return QString();
        seq = m_exchange.TakeSeqNo();
        break;
    }
    case UploadFormat::InputText: {
        // The number is spent even when the operator refuses the Latin form.
        seq = m_exchange.TakeSeqNo();
        if (!PrepareFileOrLatinText(s, target, &fields))
            return QString();
        break;
    }
    case UploadFormat::Number:
        seq = m_exchange.TakeSeqNo();
        fields = QString::number(m_values.Number(s));
        break;
    // For In1Filter at 5 the fields are "5,", so the link frame ends in two commas before its
    // trailer.
    case UploadFormat::Filter:
        seq = m_exchange.TakeSeqNo();
        fields = QString::number(m_values.Number(s)) + QLatin1Char(',');
        break;
    case UploadFormat::Flag:
        // Any non-zero value goes as 1, whatever was stored.
        seq = m_exchange.TakeSeqNo();
        fields = QString::number(m_values.Number(s) != 0 ? 1 : 0);
        break;
    case UploadFormat::Output:
        seq = m_exchange.TakeSeqNo();
        fields = QString::number(m_values.Number(s)) + QLatin1Char(',') +
                 QString::number(m_values.Period(s));
        break;
    }
    // Kept for every format; UploadSetting reads it back only for the text formats.
    m_preparedText = fields;
    const QString text = QStringLiteral("$$%1,%2,").arg(upload).arg(seq) + fields;
    if (target == UploadTarget::File) {
        // With no file open, the text is still returned and nothing is written.
        if (file)
            file->write(ToCp1251(text + QStringLiteral("\r\n")));
        return text;
    }
    return AddCrcTrailer(text + QLatin1Char(','));
}

bool SettingsCatalogue::UploadSetting(Setting s) {
    // A value the setting cannot take never reaches the unit, whatever it came from.
    m_last = CheckValue(s);
    if (!m_last.Ok())
        return false;
    // CheckValue passed, so the only empty result left is a Latin form the operator did not
    // approve.
    const QString frame = FormatSettingUpload(s, UploadTarget::Link);
    if (frame.isEmpty()) {
        // The operator did not take the Latin form of the text.
        m_last = Outcome::Failure(Outcome::Cause::Declined, CaptionOf(s));
        return false;
    }
    const bool ok = m_exchange.SendAndWait(frame, 0);
    m_last = m_exchange.LastOutcome(CaptionOf(s));
    // The unit now holds the text as sent (Latin, commas as blanks): the value shows that.
    const UploadFormat format = SpecOf(s).Format;
    // Only a successful upload of a text format writes the sent form back, and only when it
    // differs from the held value.
    if (ok && (format == UploadFormat::Name || format == UploadFormat::InputText)) {
        if (m_preparedText != m_values.Text(s))
            m_values.SetText(s, m_preparedText);
    }
    // Uploaded fires only on success and only when a callback is set.
    if (ok && Uploaded)
        Uploaded(s);
    return ok;
}

// 0 and anything from 5 up pass here. A value of 1..4 shows the notice when Notices is set,
// requests focus and leaves a Refused outcome. Told records whether a Notices object was there to
// show it.
bool SettingsCatalogue::ValidatePowerSupplyNotification() {
    const int value = m_values.Number(Setting::PowerSupplyNotification);
    if (value > 0 && value < kPowerSupplyMinimum) {
        if (m_notices)
            m_notices->Tell(NoticeKind::Error, LoadText(kPowerSupplyTooShort));
        emit FocusRequested(Setting::PowerSupplyNotification);
        m_last =
            Outcome::Failure(Outcome::Cause::Refused, CaptionOf(Setting::PowerSupplyNotification),
                             LoadText(kPowerSupplyTooShort));
        m_last.Told = m_notices != nullptr;
        return false;
    }
    return true;
}

void SettingsCatalogue::ApplyDeviceName(const QString& text) {
    m_values.SetText(Setting::DeviceName, text);
    TellReceived(Setting::DeviceName);
}

// A command outside the table, or a row of another format, is ignored, and Received is not told.
void SettingsCatalogue::ApplySettingValue(qint16 command, int value) {
    const SettingSpec* spec = FindSettingByCommand(command);
    if (spec && spec->Format == UploadFormat::Number) {
        m_values.SetNumber(spec->Which, value);
        TellReceived(spec->Which);
    }
}

// Input 1 picks In 1; any other number picks In 2.
void SettingsCatalogue::ApplyInputFilter(int input, int seconds) {
    m_values.SetNumber(input == 1 ? Setting::In1Filter : Setting::In2Filter, seconds);
    TellReceived(input == 1 ? Setting::In1Filter : Setting::In2Filter);
}

void SettingsCatalogue::ApplyInputText(qint16 command, const QString& text) {
    const SettingSpec* spec = FindSettingByCommand(command);
    if (spec && spec->Format == UploadFormat::InputText) {
        m_values.SetText(spec->Which, text);
        TellReceived(spec->Which);
    }
}

// The stored flag is normalised, so any non-zero value becomes 1.
void SettingsCatalogue::ApplyRestoreSms(int input, int value) {
    m_values.SetNumber(input == 1 ? Setting::In1Restore : Setting::In2Restore, value != 0 ? 1 : 0);
    TellReceived(input == 1 ? Setting::In1Restore : Setting::In2Restore);
}

// Any output number other than 1 picks Out 2.
void SettingsCatalogue::ApplyOutputMode(int output, int mode, int period) {
    const Setting s = output == 1 ? Setting::Out1 : Setting::Out2;
    m_values.SetNumber(s, mode); // the mode rule runs first; the received period stays
    m_values.SetPeriod(s, period);
    TellReceived(s);
}

// The request's success flag is dropped; m_last carries the result.
Outcome SettingsCatalogue::ReadOne(Setting s) {
    RequestSetting(SpecOf(s).Reply);
    return m_last;
}

// The power-supply check runs before UploadSetting's own CheckValue, so 1..4 gets its own message
// and focus. A value such as 181 is refused by CheckValue instead, and no notice is shown.
Outcome SettingsCatalogue::UploadOne(Setting s) {
    if (s == Setting::PowerSupplyNotification && !ValidatePowerSupplyNotification())
        return m_last;
    UploadSetting(s);
    return m_last;
}
