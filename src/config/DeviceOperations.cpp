#include "config/DeviceOperations.h"

#include "config/AuthorizedNumbers.h"
#include "config/DeviceStatus.h"
#include "config/NumbersTable.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Exchange.h"
#include "protocol/Notices.h"
#include "protocol/OperationGate.h"
#include "resources/StringTable.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

constexpr quint16 kNumbersUploaded = 304;
constexpr quint16 kNumbersRead = 305;
constexpr quint16 kSetupUploaded = 307;
constexpr quint16 kSetupRead = 308;
constexpr quint16 kInOutsRead = 324;
constexpr quint16 kInOutsUploaded = 325;
constexpr quint16 kFirstFiveRead = 342;
constexpr quint16 kRestartStep = 108;
constexpr quint16 kFactoryStep = 109;
constexpr quint16 kOut1Switch = 1124;
constexpr quint16 kOut2Switch = 1125;

using S = OperationStep;
using I = DeviceIdentity;

OperationStep ReadOf(qint16 reply, IdentityPredicate offered = nullptr) {
    return {S::Read, reply, Setting::DeviceName, offered};
}

std::vector<const SettingSpec*> RowsOf(SettingTab tab) {
    std::vector<const SettingSpec*> rows;
    for (int i = 0; i < SettingCount; ++i) {
        if (SettingSpecs()[i].Tab == tab)
            rows.push_back(&SettingSpecs()[i]);
    }
    return rows;
}

// The reads of a tab: the version first (the conditions below follow its answer), then the
// tab's settings in table order; on "Device Setup" the name is followed by the serial number,
// the SIM identity and the numbers, on "In/Out" the status comes before the settings.
std::vector<OperationStep> ReadsOf(SettingTab tab) {
    std::vector<OperationStep> steps{ReadOf(I::VersionReply)};
    if (tab == SettingTab::InOuts)
        steps.push_back(ReadOf(DeviceStatus::StatusReply));
    for (const SettingSpec* row : RowsOf(tab)) {
        steps.push_back(ReadOf(row->Reply, row->Offered));
        if (row->Which == Setting::DeviceName) {
            steps.push_back(ReadOf(I::SerialNumberReply));
            steps.push_back(ReadOf(I::SimIdReply));
            steps.push_back(ReadOf(AuthorizedNumbers::FirstMainReply));
            steps.push_back({S::ReadNumbers, 0, Setting::DeviceName, nullptr});
        }
    }
    return steps;
}

// The uploads of a tab in their upload order; on "Device Setup" the changed numbers go in the
// place no setting takes.
std::vector<OperationStep> UploadsOf(SettingTab tab) {
    std::vector<const SettingSpec*> rows = RowsOf(tab);
    std::stable_sort(rows.begin(), rows.end(), [](const SettingSpec* a, const SettingSpec* b) {
        return a->UploadAt < b->UploadAt;
    });
    std::vector<OperationStep> steps;
    int at = 0;
    for (const SettingSpec* row : rows) {
        if (tab == SettingTab::DeviceSetup && at != row->UploadAt)
            steps.push_back({S::UploadNumbers, 0, Setting::DeviceName, nullptr});
        steps.push_back({S::Upload, 0, row->Which, row->Offered});
        at = row->UploadAt + 1;
    }
    return steps;
}

} // namespace

const std::vector<OperationStep>& StepsOf(TabOperation operation) {
    static const std::vector<OperationStep> readSetup = ReadsOf(SettingTab::DeviceSetup);
    static const std::vector<OperationStep> uploadSetup = UploadsOf(SettingTab::DeviceSetup);
    static const std::vector<OperationStep> readInOuts = ReadsOf(SettingTab::InOuts);
    static const std::vector<OperationStep> uploadInOuts = UploadsOf(SettingTab::InOuts);
    switch (operation) {
    case TabOperation::ReadDeviceSetup:
        return readSetup;
    case TabOperation::UploadDeviceSetup:
        return uploadSetup;
    case TabOperation::ReadInOuts:
        return readInOuts;
    case TabOperation::UploadInOuts:
        break;
    }
    return uploadInOuts;
}

DeviceOperations::DeviceOperations(Exchange& exchange, DeviceIdentity& identity,
                                   SettingsCatalogue& settings, AuthorizedNumbers& numbers,
                                   DeviceStatus& status, OperationGate& gate, QObject* parent)
    : QObject(parent), m_exchange(exchange), m_identity(identity), m_settings(settings),
      m_numbers(numbers), m_status(status), m_gate(gate) {
    connect(&m_numbers, &AuthorizedNumbers::StepDone, this, &DeviceOperations::StepDone);
}

bool DeviceOperations::Running() const {
    return m_gate.Busy();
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

bool DeviceOperations::RunStep(const OperationStep& step, Outcome* failed) {
    bool ok = false;
    switch (step.What) {
    case OperationStep::Read:
        ok = m_settings.RequestSetting(step.Reply);
        *failed = m_settings.LastOutcome();
        StepDone();
        break;
    case OperationStep::Upload:
        ok = m_settings.UploadSetting(step.Which);
        *failed = m_settings.LastOutcome();
        StepDone();
        break;
    case OperationStep::ReadNumbers:
        ok = m_numbers.ReadAllNumbers(false);
        *failed = m_numbers.LastOutcome();
        if (ok && NumbersRead)
            NumbersRead();
        break;
    case OperationStep::UploadNumbers:
        ok = m_numbers.UploadNumbers(UploadTarget::Link);
        *failed = m_numbers.LastOutcome();
        break;
    }
    if (!ok && failed->Ok())
        *failed = Outcome::Failure(Outcome::Cause::Failed, QString());
    return ok;
}

Outcome DeviceOperations::Run(TabOperation operation) {
    const std::vector<OperationStep>& steps = StepsOf(operation);
    m_done = 0;
    m_total = RemainingWeight(steps, 0);
    emit Progress(0, m_total);
    Outcome outcome;
    int written = 0; // exchanges completed (frames acknowledged, for an upload)
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!m_exchange.Connected()) {
            // The link went away during an earlier step.
            outcome = Outcome::Failure(Outcome::Cause::DeviceLost, QString());
            break;
        }
        if (!StepOffered(steps[i]))
            continue;
        const int doneBefore = m_done;
        if (!RunStep(steps[i], &outcome)) {
            // A numbers step counts each row it finished (read or written); the failing
            // frame is not.
            if (steps[i].What == OperationStep::UploadNumbers ||
                steps[i].What == OperationStep::ReadNumbers)
                written += qMax(0, m_done - doneBefore - 1);
            break;
        }
        written += m_done - doneBefore;
        outcome = Outcome::Done();
        // A version reply may have changed what the remaining steps are.
        m_total = m_done + RemainingWeight(steps, i + 1);
        emit Progress(m_done, qMax(m_done, m_total));
    }
    const bool upload =
        operation == TabOperation::UploadDeviceSetup || operation == TabOperation::UploadInOuts;
    if (upload && !outcome.Ok() && UploadStopped)
        UploadStopped(operation == TabOperation::UploadDeviceSetup ? SettingTab::DeviceSetup
                                                                   : SettingTab::InOuts,
                      written, qMax(written, m_total));
    // How far it got, for a front end that tells it.
    outcome.DoneCount = written;
    outcome.TotalCount = qMax(written, m_total);
    m_total = 0;
    return outcome;
}

Outcome DeviceOperations::ReadDeviceSetup() {
    return Run(TabOperation::ReadDeviceSetup);
}

Outcome DeviceOperations::CheckUploads(TabOperation operation) {
    // Everything is checked before the first frame, so a refused value leaves the device as
    // it was instead of half updated.
    if (operation == TabOperation::UploadDeviceSetup) {
        if (!m_settings.ValidatePowerSupplyNotification())
            return m_settings.LastOutcome();
        if (!m_numbers.ValidateAllNumbers())
            return m_numbers.LastOutcome();
    }
    for (const OperationStep& step : StepsOf(operation)) {
        if (step.What != OperationStep::Upload || !StepOffered(step))
            continue;
        const Outcome checked = m_settings.CheckValue(step.Which);
        if (!checked.Ok())
            return checked;
        // A text whose Latin form the operator did not take would stop the upload half-way.
        if (m_settings.LatinNotApproved(step.Which))
            return Outcome::Failure(Outcome::Cause::Declined, CaptionOf(step.Which));
    }
    return Outcome::Done();
}

Outcome DeviceOperations::UploadDeviceSetup() {
    const Outcome checked = CheckUploads(TabOperation::UploadDeviceSetup);
    if (!checked.Ok())
        return checked;
    return Run(TabOperation::UploadDeviceSetup);
}

Outcome DeviceOperations::ReadInOuts() {
    return Run(TabOperation::ReadInOuts);
}

Outcome DeviceOperations::UploadInOuts() {
    const Outcome checked = CheckUploads(TabOperation::UploadInOuts);
    if (!checked.Ok())
        return checked;
    return Run(TabOperation::UploadInOuts);
}

void DeviceOperations::Information(quint16 textId) {
    if (m_notices)
        m_notices->Tell(NoticeKind::Information, LoadText(textId));
}

Outcome DeviceOperations::BusyAction(const std::function<Outcome()>& action, quint16 successText,
                                     bool holdsControls) {
    // One operation at a time, also when a click slips through.
    std::optional<OperationScope> busy(std::in_place, m_gate,
                                       holdsControls ? OperationGate::Controls::Held
                                                     : OperationGate::Controls::Kept);
    if (!busy->Entered())
        return Outcome::Failure(Outcome::Cause::Busy, QString());
    QPointer<DeviceOperations> self(this);
    Outcome outcome;
    try {
        outcome = action();
    } catch (...) {
        outcome = Outcome::Failure(Outcome::Cause::Failed, QString());
    }
    // The action waited with the event loop running: its session may be gone by now.
    if (!self)
        return outcome;
    if (outcome.Ok()) {
        // An error the unit reports right after its last answer fails that answer's request.
        Outcome late = m_exchange.SettleLastAnswer();
        if (!self)
            return outcome;
        if (!late.Ok()) {
            late.TotalCount = outcome.TotalCount;
            late.DoneCount = outcome.DoneCount > 0 ? outcome.DoneCount - 1 : outcome.DoneCount;
            outcome = late;
        }
    }
    m_total = 0;
    emit Finished(outcome);
    // A box is no operation: the operation has ended before its box shows, so the monitor's
    // readings and the enabling go on while the operator reads it.
    busy.reset();
    if (outcome.Ok() && successText)
        Information(successText);
    return outcome;
}

Outcome DeviceOperations::RunTab(TabOperation operation) {
    switch (operation) {
    case TabOperation::ReadDeviceSetup:
        return BusyAction([this] { return ReadDeviceSetup(); }, kSetupRead);
    case TabOperation::UploadDeviceSetup: {
        // Checked before busy: a refused value changes nothing on the controls either.
        const Outcome checked = CheckUploads(TabOperation::UploadDeviceSetup);
        if (!checked.Ok())
            return checked;
        return BusyAction([this] { return UploadDeviceSetup(); }, kSetupUploaded);
    }
    case TabOperation::ReadInOuts:
        return BusyAction([this] { return ReadInOuts(); }, kInOutsRead);
    case TabOperation::UploadInOuts:
        break;
    }
    const Outcome checked = CheckUploads(TabOperation::UploadInOuts);
    if (!checked.Ok())
        return checked;
    return BusyAction([this] { return UploadInOuts(); }, kInOutsUploaded);
}

Outcome DeviceOperations::WithRowCounts(Outcome outcome) const {
    // Every row steps the count once its exchange ended, the failing one too.
    outcome.DoneCount = outcome.Ok() ? m_done : qMax(0, m_done - 1);
    outcome.TotalCount = qMax(outcome.DoneCount, m_total);
    return outcome;
}

Outcome DeviceOperations::ReadAllNumbers() {
    return BusyAction(
        [this] {
            m_done = 0;
            m_total = m_numbers.ReadAllSteps(true);
            emit Progress(0, m_total);
            m_numbers.ReadAllNumbers(true);
            const Outcome outcome = m_numbers.LastOutcome();
            if (outcome.Ok() && NumbersRead)
                NumbersRead();
            return WithRowCounts(outcome);
        },
        kNumbersRead);
}

Outcome DeviceOperations::UploadChangedNumbers() {
    return BusyAction(
        [this] {
            m_done = 0;
            m_total = m_numbers.ChangedRows();
            emit Progress(0, m_total);
            if (!m_numbers.UploadNumbers(UploadTarget::Link))
                return WithRowCounts(m_numbers.LastOutcome());
            return WithRowCounts(Outcome::Done());
        },
        kNumbersUploaded);
}

Outcome DeviceOperations::ReadFirstFive() {
    // The controls stay as they are.
    return BusyAction(
        [this] {
            m_done = 0;
            m_total = 1 + NumbersTable::MainRows;
            emit Progress(0, m_total);
            if (!m_numbers.ReadMainNumbers(true))
                return WithRowCounts(m_numbers.LastOutcome());
            return WithRowCounts(Outcome::Done());
        },
        kFirstFiveRead, false);
}

Outcome DeviceOperations::ReadStatus() {
    return BusyAction(
        [this] {
            m_settings.RequestSetting(DeviceStatus::StatusReply);
            return m_settings.LastOutcome();
        },
        0);
}

Outcome DeviceOperations::ReadSetting(Setting s) {
    return BusyAction([this, s] { return m_settings.ReadOne(s); }, 0, false);
}

Outcome DeviceOperations::UploadSetting(Setting s) {
    return BusyAction([this, s] { return m_settings.UploadOne(s); }, 0, false);
}

Outcome DeviceOperations::ReadNumberRow(int id) {
    return BusyAction(
        [this, id] {
            m_numbers.RequestNumberRow(id);
            return m_numbers.LastOutcome();
        },
        0, false);
}

Outcome DeviceOperations::UploadNumberRow(int id) {
    return BusyAction(
        [this, id] {
            if (!m_numbers.UploadNumberRow(id))
                return m_numbers.LastOutcome();
            return Outcome::Done();
        },
        0, false);
}

Outcome DeviceOperations::SwitchOutput(int output) {
    return BusyAction(
        [this, output] {
            const bool ok = m_status.SendOutputAction(output);
            return ok ? Outcome::Done()
                      : m_exchange.LastOutcome(LoadText(output == 1 ? kOut1Switch : kOut2Switch));
        },
        0, false);
}

void DeviceOperations::ExpectSign(UnitSign sign) {
    m_expectedSign = sign;
    m_signSeen = false;
}

void DeviceOperations::SignSeen(UnitSign sign) {
    if (m_expectedSign != sign)
        return;
    m_signSeen = true;
    if (m_signWait)
        m_signWait->quit();
}

bool DeviceOperations::AwaitSign(int ms) {
    // The sign may have come already, inside the request's own wait.
    if (!m_signSeen && m_exchange.Connected()) {
        QPointer<DeviceOperations> self(this);
        QEventLoop loop;
        m_signWait = &loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        if (!self)
            return false;
    }
    m_expectedSign.reset();
    return m_signSeen;
}

void DeviceOperations::UnitStarted() {
    SignSeen(UnitSign::Started);
}

void DeviceOperations::FactoryResetNoticed() {
    SignSeen(UnitSign::FactoryReset);
}

void DeviceOperations::ConnectionEnded() {
    if (m_signWait)
        m_signWait->quit();
}

Outcome DeviceOperations::Restart() {
    return BusyAction(
        [this] {
            const QString step = LoadText(kRestartStep);
            if (!m_exchange.Connected())
                return Outcome::Failure(Outcome::Cause::NotConnected, step);
            // The device restarts at once and never acknowledges: written once, not waited for.
            SendSpec once;
            once.WaitForAck = false;
            ExpectSign(UnitSign::Started);
            const ExchangeResult sent =
                m_exchange.Send(m_exchange.BuildMessage(RestartCommand, QString()), once);
            if (sent != ExchangeResult::Done)
                return m_exchange.LastOutcome(step); // gone before the frame could go out
            if (RestartSent)
                RestartSent();
            // Asked not to wait: the frame written is all this restart claims.
            if (RestartWaitMs <= 0)
                return Outcome::Done();
            // The only sign that the frame reached a unit is the unit starting again.
            QPointer<DeviceOperations> self(this);
            const bool started = AwaitSign(RestartWaitMs);
            if (!self)
                return Outcome::Failure(Outcome::Cause::Failed, step);
            if (started)
                return Outcome::Done();
            if (!m_exchange.Connected())
                return Outcome::Failure(Outcome::Cause::DeviceLost, step);
            Outcome silent = Outcome::Failure(Outcome::Cause::NotRestarted, step);
            silent.WaitedMs = RestartWaitMs;
            return silent;
        },
        0);
}

Outcome DeviceOperations::FactoryReset(const std::function<Outcome()>& beforeReset) {
    return BusyAction(
        [this, &beforeReset] {
            const QString step = LoadText(kFactoryStep);
            QPointer<DeviceOperations> self(this);
            if (beforeReset) {
                const Outcome before = beforeReset();
                // It may have waited for the device: the link may be gone by now.
                if (!before.Ok() || !self)
                    return before.Ok() ? Outcome::Failure(Outcome::Cause::DeviceLost, step)
                                       : before;
                if (!m_exchange.Connected())
                    return Outcome::Failure(Outcome::Cause::NotConnected, step);
            }
            ExpectSign(UnitSign::FactoryReset);
            m_exchange.SendAndWait(m_exchange.BuildMessage(FactoryResetCommand, QString()), 0);
            if (!self)
                return Outcome::Failure(Outcome::Cause::DeviceLost, step);
            const Outcome sent = m_exchange.LastOutcome(step);
            if (!sent.Ok())
                return sent;
            // An acknowledged request is not yet a reset unit: its notice says it is.
            const bool noticed = AwaitSign(m_exchange.TimeoutMs());
            if (!self)
                return Outcome::Failure(Outcome::Cause::DeviceLost, step);
            return noticed ? sent : Outcome::Failure(Outcome::Cause::NoNotice, step);
        },
        0);
}

Outcome DeviceOperations::SendCommand(const QString& step, qint16 command, const QString& fields) {
    return BusyAction(
        [this, &step, command, &fields] {
            if (!m_exchange.Connected())
                return Outcome::Failure(Outcome::Cause::NotConnected, step);
            m_exchange.SendAndWait(m_exchange.BuildMessage(command, fields), 0);
            return m_exchange.LastOutcome(step);
        },
        0);
}
