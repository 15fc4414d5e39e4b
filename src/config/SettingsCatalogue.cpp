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

constexpr SettingSpec kSpecs[] = {
    {Setting::DeviceName, 100, UploadFormat::Name, nullptr},
    {Setting::CallDuration, 379, UploadFormat::Number, nullptr},
    {Setting::CallRetries, 373, UploadFormat::Number, nullptr},
    {Setting::AutomaticReport, 382, UploadFormat::Number, nullptr},
    {Setting::DialingMode, 267, UploadFormat::Number, &DeviceIdentity::SupportsExtraParams},
    {Setting::PowerSupplyNotification, 270, UploadFormat::Number,
     &DeviceIdentity::SupportsPowerSupplyNotification},
    {Setting::AcknowledgeSms, 273, UploadFormat::Number, &DeviceIdentity::SupportsAcknowledgeSms},
    {Setting::In1Filter, 231, UploadFormat::Filter, nullptr},
    {Setting::In2Filter, 234, UploadFormat::Filter, nullptr},
    {Setting::Out1, 237, UploadFormat::Output, nullptr},
    {Setting::Out2, 240, UploadFormat::Output, nullptr},
    {Setting::In1Text, 261, UploadFormat::InputText, &DeviceIdentity::SupportsInputTexts},
    {Setting::In2Text, 264, UploadFormat::InputText, &DeviceIdentity::SupportsInputTexts},
    {Setting::In1Restore, 276, UploadFormat::Flag, &DeviceIdentity::SupportsRestoreNotification},
    {Setting::In2Restore, 279, UploadFormat::Flag, &DeviceIdentity::SupportsRestoreNotification},
};
static_assert(std::size(kSpecs) == SettingCount, "one entry per setting");

constexpr bool InEnumOrder() {
    for (std::size_t i = 0; i < std::size(kSpecs); ++i) {
        if (std::size_t(kSpecs[i].Which) != i)
            return false;
    }
    return true;
}
static_assert(InEnumOrder(), "entries follow the Setting enum");

const SettingSpec* FindByReply(qint16 command) {
    for (const SettingSpec& s : kSpecs) {
        if (s.Reply == command || s.Reply + 2 == command)
            return &s;
    }
    return nullptr;
}

} // namespace

const SettingSpec& SpecOf(Setting s) {
    return kSpecs[std::size_t(s)];
}

const SettingSpec* SettingSpecs() {
    return kSpecs;
}

QString CaptionOf(Setting s) {
    return StepName::ForReply(SpecOf(s).Reply);
}

SettingsCatalogue::SettingsCatalogue(Exchange& exchange, DeviceIdentity& identity,
                                     SettingsValues& values, QObject* parent)
    : QObject(parent), m_exchange(exchange), m_identity(identity), m_values(values) {}

bool SettingsCatalogue::Offered(Setting s) const {
    const IdentityPredicate p = SpecOf(s).Offered;
    return !p || (m_identity.*p)();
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
    m_last = m_exchange.LastOutcome(StepName::ForReply(reply));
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
    const QString text = QStringLiteral("$$%1,%2,").arg(upload).arg(seq) + fields;
    if (target == UploadTarget::File) {
        if (file)
            file->write(ToCp1251(text + QStringLiteral("\r\n")));
        return text;
    }
    return AddCrcTrailer(text + QLatin1Char(','));
}

bool SettingsCatalogue::UploadSetting(Setting s) {
    const QString frame = FormatSettingUpload(s, UploadTarget::Link);
    if (frame.isEmpty()) {
        // The operator did not take the Latin form of the text.
        m_last = Outcome::Failure(Outcome::Cause::Declined, CaptionOf(s));
        return false;
    }
    const bool ok = m_exchange.SendAndWait(frame, 0);
    m_last = m_exchange.LastOutcome(CaptionOf(s));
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
}

void SettingsCatalogue::ApplySettingValue(qint16 command, int value) {
    const SettingSpec* spec = FindByReply(command);
    if (spec && spec->Format == UploadFormat::Number)
        m_values.SetNumber(spec->Which, value);
}

void SettingsCatalogue::ApplyInputFilter(int input, int seconds) {
    m_values.SetNumber(input == 1 ? Setting::In1Filter : Setting::In2Filter, seconds);
}

void SettingsCatalogue::ApplyInputText(qint16 command, const QString& text) {
    const SettingSpec* spec = FindByReply(command);
    if (spec && spec->Format == UploadFormat::InputText)
        m_values.SetText(spec->Which, text);
}

void SettingsCatalogue::ApplyRestoreSms(int input, int value) {
    m_values.SetNumber(input == 1 ? Setting::In1Restore : Setting::In2Restore, value != 0 ? 1 : 0);
}

void SettingsCatalogue::ApplyOutputMode(int output, int mode, int period) {
    const Setting s = output == 1 ? Setting::Out1 : Setting::Out2;
    m_values.SetNumber(s, mode); // the mode rule runs first; the received period stays
    m_values.SetPeriod(s, period);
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
