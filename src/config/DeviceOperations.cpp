#include "config/DeviceOperations.h"

#include "config/AuthorizedNumbers.h"
#include "config/DeviceStatus.h"
#include "config/NumbersMT.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Exchange.h"
#include "protocol/OperatorDialogs.h"
#include "resources/StringTable.h"

namespace {

constexpr quint16 kRestartQuestion = 302;
constexpr quint16 kFactoryQuestion = 322;
constexpr quint16 kNumbersUploaded = 304;
constexpr quint16 kNumbersRead = 305;
constexpr quint16 kSetupUploaded = 307;
constexpr quint16 kSetupRead = 308;
constexpr quint16 kInOutsRead = 324;
constexpr quint16 kInOutsUploaded = 325;
constexpr quint16 kFirstFiveRead = 342;

using S = OperationStep;
using I = DeviceIdentity;

OperationStep ReadOf(qint16 reply, IdentityPredicate offered = nullptr) {
    return {S::Read, reply, Setting::DeviceName, offered};
}
OperationStep UploadOf(Setting which) {
    return {S::Upload, 0, which, SpecOf(which).Offered};
}

const std::vector<OperationStep> kReadDeviceSetup = {
    ReadOf(90),  // version: the conditions below follow its answer
    ReadOf(100), // device name
    ReadOf(94),  // serial number
    ReadOf(96),  // SIM identity
    ReadOf(138), // number row 1
    {S::ReadNumbers, 0, Setting::DeviceName, nullptr},
    ReadOf(379), // call duration
    ReadOf(373), // call retries
    ReadOf(382), // automatic report
    ReadOf(267, &I::SupportsExtraParams),
    ReadOf(270, &I::SupportsPowerSupplyNotification),
    ReadOf(273, &I::SupportsAcknowledgeSms),
};

const std::vector<OperationStep> kUploadDeviceSetup = {
    UploadOf(Setting::DeviceName),
    {S::UploadNumbers, 0, Setting::DeviceName, nullptr},
    UploadOf(Setting::CallDuration),
    UploadOf(Setting::CallRetries),
    UploadOf(Setting::AutomaticReport),
    UploadOf(Setting::DialingMode),
    UploadOf(Setting::PowerSupplyNotification),
    UploadOf(Setting::AcknowledgeSms),
};

const std::vector<OperationStep> kReadInOuts = {
    ReadOf(90),  // version
    ReadOf(40),  // status
    ReadOf(231), // In 1 filter time
    ReadOf(234), // In 2 filter time
    ReadOf(237), // Out 1 mode and period
    ReadOf(240), // Out 2 mode and period
    ReadOf(261, &I::SupportsInputTexts),
    ReadOf(264, &I::SupportsInputTexts),
    ReadOf(276, &I::SupportsRestoreNotification),
    ReadOf(279, &I::SupportsRestoreNotification),
};

const std::vector<OperationStep> kUploadInOuts = {
    UploadOf(Setting::In1Text),    UploadOf(Setting::In2Text),    UploadOf(Setting::In1Filter),
    UploadOf(Setting::In2Filter),  UploadOf(Setting::Out1),       UploadOf(Setting::Out2),
    UploadOf(Setting::In1Restore), UploadOf(Setting::In2Restore),
};

} // namespace

const std::vector<OperationStep>& StepsOf(TabOperation operation) {
    switch (operation) {
    case TabOperation::ReadDeviceSetup:
        return kReadDeviceSetup;
    case TabOperation::UploadDeviceSetup:
        return kUploadDeviceSetup;
    case TabOperation::ReadInOuts:
        return kReadInOuts;
    case TabOperation::UploadInOuts:
        break;
    }
    return kUploadInOuts;
}

DeviceOperations::DeviceOperations(Exchange& exchange, DeviceIdentity& identity,
                                   SettingsCatalogue& settings, AuthorizedNumbers& numbers,
                                   QObject* parent)
    : QObject(parent), m_exchange(exchange), m_identity(identity), m_settings(settings),
      m_numbers(numbers) {
    connect(&m_numbers, &AuthorizedNumbers::StepDone, this, &DeviceOperations::StepDone);
}

bool DeviceOperations::StepOffered(const OperationStep& step) const {
    return !step.Offered || (m_identity.*step.Offered)();
}

int DeviceOperations::StepWeight(const OperationStep& step) const {
    switch (step.What) {
    case OperationStep::ReadNumbers:
        return m_numbers.ReadAllSteps(false);
    case OperationStep::UploadNumbers:
        return m_numbers.ChangedRows();
    default:
        return 1;
    }
}

int DeviceOperations::RemainingWeight(const std::vector<OperationStep>& steps,
                                      std::size_t from) const {
    int total = 0;
    for (std::size_t i = from; i < steps.size(); ++i) {
        if (StepOffered(steps[i]))
            total += StepWeight(steps[i]);
    }
    return total;
}

void DeviceOperations::StepDone() {
    if (m_total <= 0)
        return; // a single row's button: no progress to show
    ++m_done;
    emit Progress(m_done, qMax(m_done, m_total));
}

bool DeviceOperations::RunStep(const OperationStep& step) {
    switch (step.What) {
    case OperationStep::Read: {
        const bool ok = m_settings.RequestSetting(step.Reply);
        StepDone();
        return ok;
    }
    case OperationStep::Upload: {
        const bool ok = m_settings.UploadSetting(step.Which);
        StepDone();
        return ok;
    }
    case OperationStep::ReadNumbers:
        return m_numbers.ReadAllNumbers(false);
    case OperationStep::UploadNumbers:
        return m_numbers.UploadNumbers(UploadTarget::Link);
    }
    return false;
}

bool DeviceOperations::Run(TabOperation operation) {
    const std::vector<OperationStep>& steps = StepsOf(operation);
    m_done = 0;
    m_total = RemainingWeight(steps, 0);
    emit Progress(0, m_total);
    bool ok = true;
    for (std::size_t i = 0; i < steps.size() && ok; ++i) {
        if (!m_exchange.Connected) {
            ok = false; // the link went away during an earlier step
            break;
        }
        if (!StepOffered(steps[i]))
            continue;
        ok = RunStep(steps[i]);
        // A version reply may have changed what the remaining steps are.
        m_total = m_done + RemainingWeight(steps, i + 1);
        emit Progress(m_done, qMax(m_done, m_total));
    }
    m_total = 0;
    return ok;
}

bool DeviceOperations::ReadDeviceSetup() {
    return Run(TabOperation::ReadDeviceSetup);
}

bool DeviceOperations::UploadDeviceSetup() {
    // Everything is checked before the first frame, so a refused value leaves the device as
    // it was instead of half updated.
    if (!m_settings.ValidatePowerSupplyNotification() || !m_numbers.ValidateAllNumbers())
        return false;
    return Run(TabOperation::UploadDeviceSetup);
}

bool DeviceOperations::ReadInOuts() {
    return Run(TabOperation::ReadInOuts);
}

bool DeviceOperations::UploadInOuts() {
    return Run(TabOperation::UploadInOuts);
}

void DeviceOperations::Information(quint16 textId) {
    if (m_dialogs)
        m_dialogs->Information(LoadText(textId));
}

bool DeviceOperations::BusyAction(const std::function<bool()>& action, quint16 successText) {
    if (m_running)
        return false; // one operation at a time, also when a click slips through
    m_running = true;
    if (SetBusy)
        SetBusy(true);
    if (SetDeviceControls)
        SetDeviceControls(false);
    bool ok = false;
    try {
        ok = action();
    } catch (...) {
        ok = false;
    }
    m_total = 0;
    if (SetBusy)
        SetBusy(false);
    if (SetDeviceControls)
        SetDeviceControls(true);
    m_running = false;
    emit Finished(ok);
    if (ok && successText)
        Information(successText);
    return ok;
}

bool DeviceOperations::ReadSetupBtnClick() {
    return BusyAction([this] { return ReadDeviceSetup(); }, kSetupRead);
}

bool DeviceOperations::UploadSetupBtnClick() {
    if (!m_settings.ValidatePowerSupplyNotification() || !m_numbers.ValidateAllNumbers())
        return false;
    return BusyAction([this] { return UploadDeviceSetup(); }, kSetupUploaded);
}

bool DeviceOperations::ReadInBtnClick() {
    return BusyAction([this] { return ReadInOuts(); }, kInOutsRead);
}

bool DeviceOperations::UploadInBtnClick() {
    return BusyAction([this] { return UploadInOuts(); }, kInOutsUploaded);
}

bool DeviceOperations::ReadAllNumsBtnClick() {
    return BusyAction(
        [this] {
            m_done = 0;
            m_total = m_numbers.ReadAllSteps(true);
            emit Progress(0, m_total);
            return m_numbers.ReadAllNumbers(true);
        },
        kNumbersRead);
}

bool DeviceOperations::UploadAllNumsBtnClick() {
    return BusyAction(
        [this] {
            m_done = 0;
            m_total = m_numbers.ChangedRows();
            emit Progress(0, m_total);
            return m_numbers.UploadNumbers(UploadTarget::Link);
        },
        kNumbersUploaded);
}

bool DeviceOperations::ReadFirstFiveBtnClick() {
    // Not a busy action: the controls stay as they are.
    m_done = 0;
    m_total = 1 + NumbersMT::MainRows;
    emit Progress(0, m_total);
    const bool ok = m_numbers.ReadMainNumbers(true);
    m_total = 0;
    emit Finished(ok);
    if (ok)
        Information(kFirstFiveRead);
    return ok;
}

bool DeviceOperations::ReadStatusBtnClick() {
    return BusyAction([this] { return m_settings.RequestSetting(DeviceStatus::StatusReply); }, 0);
}

bool DeviceOperations::RestartBtnClick() {
    if (SetBusy)
        SetBusy(true);
    if (SetButtonEnabled)
        SetButtonEnabled(QStringLiteral("RestartBtn"), false);
    bool sent = false;
    if (m_dialogs && m_dialogs->AskYesNo(LoadText(kRestartQuestion)) && m_exchange.Connected) {
        // The device restarts at once and never acknowledges: written once, not waited for.
        m_exchange.WaitForAck = false;
        sent = m_exchange.SendAndWait(m_exchange.BuildMessage(RestartCommand, QString()), 0);
    }
    if (SetBusy)
        SetBusy(false);
    if (SetButtonEnabled)
        SetButtonEnabled(QStringLiteral("RestartBtn"), true);
    return sent;
}

bool DeviceOperations::FactorySettingsBtnClick() {
    if (SetBusy)
        SetBusy(true);
    if (SetButtonEnabled)
        SetButtonEnabled(QStringLiteral("FactorySettingsBtn"), false);
    bool ok = false;
    if (m_dialogs && m_dialogs->AskYesNo(LoadText(kFactoryQuestion)))
        ok = m_exchange.SendAndWait(m_exchange.BuildMessage(FactoryResetCommand, QString()), 0);
    if (SetBusy)
        SetBusy(false);
    if (SetButtonEnabled)
        SetButtonEnabled(QStringLiteral("FactorySettingsBtn"), true);
    return ok;
}
