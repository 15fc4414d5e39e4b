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
    {Setting::DeviceName, 100, UploadFormat::Name, nullptr, "ReadDevNameBtn", "UploadDevNameBtn"},
    {Setting::CallDuration, 379, UploadFormat::Number, nullptr, "ReadDurationOfConversBtn",
     "UploadDurationOfConversBtn"},
    {Setting::CallRetries, 373, UploadFormat::Number, nullptr, "ReadAttemptsForCallBtn",
     "UploadAttemptsForCallBtn"},
    {Setting::AutomaticReport, 382, UploadFormat::Number, nullptr, "ReadAutomaticReportBtn",
     "UploadAutomaticReportBtn"},
    {Setting::DialingMode, 267, UploadFormat::Number, &DeviceIdentity::SupportsExtraParams,
     "ReadDialingModeBtn", "UploadDialingModeBtn"},
    {Setting::PowerSupplyNotification, 270, UploadFormat::Number,
     &DeviceIdentity::SupportsPowerSupplyNotification, "ReadSendSMSBtn", "UploadSendSMSBtn"},
    {Setting::AcknowledgeSms, 273, UploadFormat::Number, &DeviceIdentity::SupportsAcknowledgeSms,
     "ReadAcknowledgeSMSBtn", "UploadAcknowledgeSMSBtn"},
    {Setting::In1Filter, 231, UploadFormat::Filter, nullptr, "ReadIn1Btn", "UploadIn1Btn"},
    {Setting::In2Filter, 234, UploadFormat::Filter, nullptr, "ReadIn2Btn", "UploadIn2Btn"},
    {Setting::Out1, 237, UploadFormat::Output, nullptr, "ReadOut1Btn", "UploadOut1Btn"},
    {Setting::Out2, 240, UploadFormat::Output, nullptr, "ReadOut2Btn", "UploadOut2Btn"},
    {Setting::In1Text, 261, UploadFormat::InputText, &DeviceIdentity::SupportsInputTexts,
     "ReadIn1TxtBtn", "UploadIn1TxtBtn"},
    {Setting::In2Text, 264, UploadFormat::InputText, &DeviceIdentity::SupportsInputTexts,
     "ReadIn2TxtBtn", "UploadIn2TxtBtn"},
    {Setting::In1Restore, 276, UploadFormat::Flag, &DeviceIdentity::SupportsRestoreNotification,
     "ReadIn1RestoreBtn", "UploadIn1RestoreBtn"},
    {Setting::In2Restore, 279, UploadFormat::Flag, &DeviceIdentity::SupportsRestoreNotification,
     "ReadIn2RestoreBtn", "UploadIn2RestoreBtn"},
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

const SettingSpec* FindByReadButton(const QString& objectName) {
    for (const SettingSpec& s : kSpecs) {
        if (objectName == QLatin1String(s.ReadButton))
            return &s;
    }
    return nullptr;
}

const SettingSpec* FindByUploadButton(const QString& objectName) {
    for (const SettingSpec& s : kSpecs) {
        if (objectName == QLatin1String(s.UploadButton))
            return &s;
    }
    return nullptr;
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
    return m_exchange.SendAndWait(frame, reply);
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
    if (frame.isEmpty())
        return false;
    return m_exchange.SendAndWait(frame, 0);
}

bool SettingsCatalogue::ValidatePowerSupplyNotification() {
    const int value = m_values.Number(Setting::PowerSupplyNotification);
    if (value > 0 && value < kPowerSupplyMinimum) {
        if (m_dialogs)
            m_dialogs->Error(LoadText(kPowerSupplyTooShort));
        emit FocusRequested(Setting::PowerSupplyNotification);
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

bool SettingsCatalogue::ReadBtnsClick(const QString& buttonName) {
    const SettingSpec* spec = FindByReadButton(buttonName);
    return spec && RequestSetting(spec->Reply);
}

bool SettingsCatalogue::UploadBtnsClick(const QString& buttonName) {
    const SettingSpec* spec = FindByUploadButton(buttonName);
    if (!spec)
        return false;
    if (spec->Which == Setting::PowerSupplyNotification && !ValidatePowerSupplyNotification())
        return false;
    return UploadSetting(spec->Which);
}
