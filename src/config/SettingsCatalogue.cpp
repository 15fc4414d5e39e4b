#include "config/SettingsCatalogue.h"

#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/Xlat.h"
#include "protocol/Cp1251.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/OperatorDialogs.h"
#include "resources/StringTable.h"

#include <QIODevice>

#include <iterator>

namespace {

constexpr quint16 kLatinQuestion = 333;
constexpr quint16 kPowerSupplyTooShort = 335;
constexpr int kPowerSupplyMinimum = 5;

constexpr int kBinaryCodes[] = {0, 1};
constexpr int kOut1Modes[] = {OutputModeTrigger, OutputModePulse};
constexpr int kOut2Modes[] = {OutputModeTrigger, OutputModePulse, OutputModeLed};
constexpr int kNameLength = 40;
constexpr int kInputTextLength = 20;
constexpr int kPeriodMax = 255;

using F = UploadFormat;
using I = DeviceIdentity;
constexpr SettingTab DS = SettingTab::DeviceSetup;
constexpr SettingTab IO = SettingTab::InOuts;

// clang-format off
constexpr SettingSpec kSpecs[] = {
    // setting                   R    format     offered by                          needs fw, 1.x, hw  caption tab upload  min  max    0?     codes        n  text             period     fields
    {Setting::DeviceName,        100, F::Name,      nullptr,                            {},              13,   DS, 0, 0,   0,     false, nullptr,     0, kNameLength,      0, 0,          1},
    {Setting::CallDuration,      379, F::Number,    nullptr,                            {},              30,   DS, 2, 1,   65535, false, nullptr,     0, 0,                0, 0,          1},
    {Setting::CallRetries,       373, F::Number,    nullptr,                            {},              31,   DS, 3, 1,   5,     false, nullptr,     0, 0,                0, 0,          1},
    {Setting::AutomaticReport,   382, F::Number,    nullptr,                            {},              32,   DS, 4, 0,   720,   false, nullptr,     0, 0,                0, 0,          1},
    {Setting::DialingMode,       267, F::Number,    &I::SupportsExtraParams,            {204, 117, 0},   41,   DS, 5, 0,   0,     false, kBinaryCodes, 2, 0,               0, 0,          1},
    {Setting::PowerSupplyNotification, 270, F::Number, &I::SupportsPowerSupplyNotification, {204, 0, 0}, 42, DS, 6, 5,   180,   true,  nullptr,     0, 0,                0, 0,          1},
    {Setting::AcknowledgeSms,    273, F::Number,    &I::SupportsAcknowledgeSms,         {205, 118, 0},   43,   DS, 7, 0,   0,     false, kBinaryCodes, 2, 0,               0, 0,          1},
    {Setting::In1Filter,         231, F::Filter,    nullptr,                            {},              1130, IO, 2, 1,   60,    false, nullptr,     0, 0,                0, 0,          1},
    {Setting::In2Filter,         234, F::Filter,    nullptr,                            {},              1131, IO, 3, 1,   60,    false, nullptr,     0, 0,                0, 0,          1},
    {Setting::Out1,              237, F::Output,    nullptr,                            {},              1132, IO, 4, 0,   0,     false, kOut1Modes,  2, 0,                0, kPeriodMax, 2},
    {Setting::Out2,              240, F::Output,    nullptr,                            {},              1133, IO, 5, 0,   0,     false, kOut2Modes,  3, 0,                0, kPeriodMax, 2},
    {Setting::In1Text,           261, F::InputText, &I::SupportsInputTexts,             {202, 117, 0},   1134, IO, 0, 0,   0,     false, nullptr,     0, kInputTextLength, 0, 0,          1},
    {Setting::In2Text,           264, F::InputText, &I::SupportsInputTexts,             {202, 117, 0},   1135, IO, 1, 0,   0,     false, nullptr,     0, kInputTextLength, 0, 0,          1},
    {Setting::In1Restore,        276, F::Flag,      &I::SupportsRestoreNotification,    {208, 121, 0},   1136, IO, 6, 0,   0,     false, kBinaryCodes, 2, 0,               0, 0,          1},
    {Setting::In2Restore,        279, F::Flag,      &I::SupportsRestoreNotification,    {208, 121, 0},   1137, IO, 7, 0,   0,     false, kBinaryCodes, 2, 0,               0, 0,          1},
};
// clang-format on
static_assert(std::size(kSpecs) == SettingCount, "one entry per setting");

constexpr bool InEnumOrder() {
    for (std::size_t i = 0; i < std::size(kSpecs); ++i) {
        if (std::size_t(kSpecs[i].Which) != i)
            return false;
    }
    return true;
}
static_assert(InEnumOrder(), "entries follow the Setting enum");

constexpr quint16 kOutside = 1140;
constexpr quint16 kTooLong = 1141;
constexpr quint16 kCannotCarry = 1142;
constexpr quint16 kUpToCharacters = 1143;
constexpr quint16 kPeriodOutside = 1144;
constexpr quint16 kNeedsFirmware = 1145;
constexpr quint16 kNeedsHardware = 1146;
constexpr quint16 kNeedsFirmwareOr = 1147;

QString CodesText(const SettingSpec& spec) {
    QStringList codes;
    for (int i = 0; i < spec.CodeCount; ++i)
        codes.append(QString::number(spec.Codes[i]));
    return codes.join(QStringLiteral(", "));
}

bool CodeAllowed(const SettingSpec& spec, int value) {
    for (int i = 0; i < spec.CodeCount; ++i) {
        if (spec.Codes[i] == value)
            return true;
    }
    return false;
}

bool NumberAllowed(const SettingSpec& spec, int value) {
    if (spec.Codes)
        return CodeAllowed(spec, value);
    return (spec.ZeroToo && value == 0) || (value >= spec.Min && value <= spec.Max);
}

QString RangeText(const SettingSpec& spec) {
    if (spec.Codes)
        return CodesText(spec);
    const QString range = QStringLiteral("%1..%2").arg(spec.Min).arg(spec.Max);
    return spec.ZeroToo ? QStringLiteral("0, ") + range : range;
}

// Characters that would end or break a frame: the trailer's star and line ends.
bool CarriesFrameBreaker(const QString& text) {
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('\r')) ||
           text.contains(QLatin1Char('\n'));
}

} // namespace

const SettingSpec& SpecOf(Setting s) {
    return kSpecs[std::size_t(s)];
}

const SettingSpec* SettingSpecs() {
    return kSpecs;
}

const SettingSpec* FindSettingByCommand(int command) {
    for (const SettingSpec& s : kSpecs) {
        if (s.Reply == command || s.Reply + 2 == command)
            return &s;
    }
    return nullptr;
}

std::vector<Setting> SettingsOnTab(SettingTab tab) {
    std::vector<Setting> settings;
    for (const SettingSpec& spec : kSpecs) {
        if (spec.Tab == tab)
            settings.push_back(spec.Which);
    }
    return settings;
}

QString CaptionOf(Setting s) {
    return LoadText(SpecOf(s).CaptionId);
}

QString AllowedValuesText(Setting s) {
    const SettingSpec& spec = SpecOf(s);
    if (spec.MaxText > 0)
        return LoadText(kUpToCharacters).arg(spec.MaxText);
    return RangeText(spec);
}

SettingsCatalogue::SettingsCatalogue(Exchange& exchange, DeviceIdentity& identity,
                                     SettingsValues& values, QObject* parent)
    : QObject(parent), m_exchange(exchange), m_identity(identity), m_values(values) {}

bool SettingsCatalogue::Offered(Setting s) const {
    const IdentityPredicate p = SpecOf(s).Offered;
    return !p || (m_identity.*p)();
}

QString SettingsCatalogue::WhyNotOffered(Setting s) const {
    if (Offered(s))
        return QString();
    const VersionNeed& need = SpecOf(s).Needs;
    if (need.Hw > 0 && m_identity.HwVersion < need.Hw)
        return LoadText(kNeedsHardware).arg(DeviceIdentity::VersionText(need.Hw));
    if (need.FwAlt > 0)
        return LoadText(kNeedsFirmwareOr)
            .arg(DeviceIdentity::VersionText(need.Fw), DeviceIdentity::VersionText(need.FwAlt));
    return LoadText(kNeedsFirmware).arg(DeviceIdentity::VersionText(need.Fw));
}

Outcome SettingsCatalogue::CheckValue(Setting s) const {
    const SettingSpec& spec = SpecOf(s);
    const auto refuse = [&spec, s](const QString& detail) {
        Outcome o = Outcome::Failure(Outcome::Cause::Refused, CaptionOf(s), detail);
        o.Request = qint16(spec.Reply + 2);
        return o;
    };
    if (spec.MaxText > 0) {
        const QString typed = m_values.Text(s);
        if (CarriesFrameBreaker(typed))
            return refuse(LoadText(kCannotCarry));
        // The length the device gets: the Latin form, commas turned into blanks.
        QString text = typed;
        text.replace(QLatin1Char(','), QLatin1Char(' '));
        const QString latin = FromCp1251(TransliterateToLatin(ToCp1251(text)));
        if (latin.size() > spec.MaxText)
            return refuse(LoadText(kTooLong).arg(spec.MaxText));
        return Outcome::Done();
    }
    const int value = m_values.Number(s);
    if (!NumberAllowed(spec, value))
        return refuse(LoadText(kOutside).arg(value).arg(RangeText(spec)));
    if (spec.Format == UploadFormat::Output) {
        const int period = m_values.Period(s);
        if (period < spec.PeriodMin || period > spec.PeriodMax)
            return refuse(
                LoadText(kPeriodOutside)
                    .arg(period)
                    .arg(QStringLiteral("%1..%2").arg(spec.PeriodMin).arg(spec.PeriodMax)));
    }
    return Outcome::Done();
}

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
                ApplySettingValue(f.Command(), f.Integer(2));
            };
            break;
        case UploadFormat::Filter:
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
        dispatcher.RegisterHandler(spec.Reply, handler);
        dispatcher.RegisterHandler(qint16(spec.Reply + 2), handler);
    }
}

bool SettingsCatalogue::RequestSetting(qint16 reply) {
    const QString frame = m_exchange.BuildMessage(qint16(reply + 1), QString());
    const bool ok = m_exchange.SendAndWait(frame, reply);
    const SettingSpec* spec = FindSettingByCommand(reply);
    m_last = m_exchange.LastOutcome(spec ? CaptionOf(spec->Which) : StepName::ForReply(reply));
    return ok;
}

bool SettingsCatalogue::PrepareLatinText(const QString& typed, QString* prepared) {
    QString text = typed;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    const QString converted = FromCp1251(TransliterateToLatin(ToCp1251(text)));
    if (converted != typed) {
        QString question = LoadText(kLatinQuestion);
        question.replace(QStringLiteral("%s"), converted);
        if (!m_dialogs || !m_dialogs->AskYesNo(question))
            return false;
    }
    *prepared = converted;
    return true;
}

QString SettingsCatalogue::FormatSettingUpload(Setting s, UploadTarget target, QIODevice* file) {
    const SettingSpec& spec = SpecOf(s);
    const int upload = spec.Reply + 2;
    QString fields;
    quint16 seq = 0;
    switch (spec.Format) {
    case UploadFormat::Name: {
        if (!PrepareLatinText(m_values.Text(s), &fields))
            return QString();
        seq = m_exchange.TakeSeqNo();
        break;
    }
    case UploadFormat::InputText: {
        // The number is spent even when the operator refuses the Latin form.
        seq = m_exchange.TakeSeqNo();
        if (!PrepareLatinText(m_values.Text(s), &fields))
            return QString();
        break;
    }
    case UploadFormat::Number:
        seq = m_exchange.TakeSeqNo();
        fields = QString::number(m_values.Number(s));
        break;
    case UploadFormat::Filter:
        seq = m_exchange.TakeSeqNo();
        fields = QString::number(m_values.Number(s)) + QLatin1Char(',');
        break;
    case UploadFormat::Flag:
        seq = m_exchange.TakeSeqNo();
        fields = QString::number(m_values.Number(s) != 0 ? 1 : 0);
        break;
    case UploadFormat::Output:
        seq = m_exchange.TakeSeqNo();
        fields = QString::number(m_values.Number(s)) + QLatin1Char(',') +
                 QString::number(m_values.Period(s));
        break;
    }
    m_preparedText = fields;
    const QString text = QStringLiteral("$$%1,%2,").arg(upload).arg(seq) + fields;
    if (target == UploadTarget::File) {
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
    if (ok && (format == UploadFormat::Name || format == UploadFormat::InputText)) {
        if (m_preparedText != m_values.Text(s))
            m_values.SetText(s, m_preparedText);
    }
    if (ok && Uploaded)
        Uploaded(s);
    return ok;
}

bool SettingsCatalogue::ValidatePowerSupplyNotification() {
    const int value = m_values.Number(Setting::PowerSupplyNotification);
    if (value > 0 && value < kPowerSupplyMinimum) {
        if (m_dialogs)
            m_dialogs->Error(LoadText(kPowerSupplyTooShort));
        emit FocusRequested(Setting::PowerSupplyNotification);
        m_last =
            Outcome::Failure(Outcome::Cause::Refused, CaptionOf(Setting::PowerSupplyNotification),
                             LoadText(kPowerSupplyTooShort));
        m_last.Told = m_dialogs != nullptr;
        return false;
    }
    return true;
}

void SettingsCatalogue::ApplyDeviceName(const QString& text) {
    m_values.SetText(Setting::DeviceName, text);
    TellReceived(Setting::DeviceName);
}

void SettingsCatalogue::ApplySettingValue(qint16 command, int value) {
    const SettingSpec* spec = FindSettingByCommand(command);
    if (spec && spec->Format == UploadFormat::Number) {
        m_values.SetNumber(spec->Which, value);
        TellReceived(spec->Which);
    }
}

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

void SettingsCatalogue::ApplyRestoreSms(int input, int value) {
    m_values.SetNumber(input == 1 ? Setting::In1Restore : Setting::In2Restore, value != 0 ? 1 : 0);
    TellReceived(input == 1 ? Setting::In1Restore : Setting::In2Restore);
}

void SettingsCatalogue::ApplyOutputMode(int output, int mode, int period) {
    const Setting s = output == 1 ? Setting::Out1 : Setting::Out2;
    m_values.SetNumber(s, mode); // the mode rule runs first; the received period stays
    m_values.SetPeriod(s, period);
    TellReceived(s);
}

Outcome SettingsCatalogue::ReadOne(Setting s) {
    RequestSetting(SpecOf(s).Reply);
    return m_last;
}

Outcome SettingsCatalogue::UploadOne(Setting s) {
    if (s == Setting::PowerSupplyNotification && !ValidatePowerSupplyNotification())
        return m_last;
    UploadSetting(s);
    return m_last;
}
