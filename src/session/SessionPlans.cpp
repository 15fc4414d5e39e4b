// Decide first, then act: the questions each operation needs settled before it sends its
// first frame, and the operations that run a settled plan.

#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsFile.h"
#include "config/SettingsValues.h"
#include "firmware/FirmwareUpdate.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/LatinPlan.h"
#include "session/OperationTable.h"
#include "session/UnitModel.h"

#include <QPointer>

namespace {

constexpr quint16 kSaveStep = 111;
constexpr quint16 kUploadStep = 601;
constexpr quint16 kBackupOffer = 1474;
constexpr quint16 kBackupOfferNamed = 1530;
constexpr quint16 kBeforeFirmware = 1477;
constexpr quint16 kSendScriptStep = 115;
constexpr quint16 kRefusedScriptLines = 2001;
constexpr quint16 kSendAnyway = 2002;
constexpr quint16 kRefusedValuesToSave = 2005;
constexpr quint16 kUnitWithSerial = 1457;
constexpr quint16 kConnectedUnit = 1458;
constexpr quint16 kOneValueQuestion = 2050;
constexpr quint16 kReadStep = 106;
constexpr quint16 kReadOverEdits = 2051;
constexpr quint16 kSaveAnyway = 2006;

// One question per text the unit would get in another form than it stands now.
void AskLatinForms(const SettingsCatalogue& settings, const SettingsValues& values,
                   const std::vector<Setting>& which, OperationPlan* plan) {
    for (Setting s : which) {
        if (SettingsValues::IsText(s) && settings.Offered(s))
            AskLatinForm(s, values.Text(s), plan);
    }
}

// A backup is what the operator will want back if the step goes wrong: Enter takes it. The
// question names the unit, so that the file is known to be this unit's.
PlanQuestion BackupQuestion(quint16 beforeId, const QString& serial) {
    PlanQuestion backup;
    backup.What = PlanQuestion::Kind::Backup;
    backup.Text = serial.isEmpty() ? LoadText(kBackupOffer).arg(LoadText(beforeId))
                                   : LoadText(kBackupOfferNamed).arg(LoadText(beforeId), serial);
    backup.Required = false;
    backup.DefaultYes = true;
    return backup;
}

// A power supply notification shorter than its least the save refuses by itself, with its own
// box: no question about it first.
bool SaveRefuses(Setting s, const SettingsValues& values) {
    const int value = values.Number(s);
    return s == Setting::PowerSupplyNotification && value > 0 && value < SpecOf(s).Value.Min;
}

PlanQuestion Confirmation(quint16 textId) {
    PlanQuestion q;
    q.Text = LoadText(textId);
    return q;
}

} // namespace

OperationPlan DeviceSession::PlanUpload(const std::vector<Setting>& settings,
                                        const QString& what) const {
    OperationPlan plan;
    plan.Step = LoadText(kUploadStep);
    if (settings.size() == 1)
        plan.Step = CaptionOf(settings.front());
    std::vector<Setting> offered;
    for (Setting s : settings) {
        if (m_settings->Offered(s))
            offered.push_back(s);
    }
    // Only what this unit can hold is sent, so only that needs the operator's word.
    if (!m_unit->Unconfirmed(offered).empty()) {
        PlanQuestion q;
        q.What = PlanQuestion::Kind::NotFromThisUnit;
        q.Text = m_unit->UploadQuestion(what);
        // One field is asked about in the singular.
        if (settings.size() == 1) {
            const QString serial = m_unit->Identity().SerialNumber;
            const QString unit =
                serial.isEmpty() ? LoadText(kConnectedUnit) : LoadText(kUnitWithSerial).arg(serial);
            q.Text = LoadText(kOneValueQuestion).arg(what, unit);
        }
        plan.Questions.push_back(q);
    }
    AskLatinForms(*m_settings, *m_values, offered, &plan);
    return plan;
}

OperationPlan DeviceSession::PlanRead(bool deviceSetup) const {
    OperationPlan plan;
    plan.Step = LoadText(kReadStep);
    // Values loaded from a file or typed and not uploaded yet are the operator's work: a read
    // replaces them, so it asks first. Enter reads, as the button said.
    int edited = 0;
    for (Setting s : SettingsOnTab(deviceSetup ? SettingTab::DeviceSetup : SettingTab::InOuts)) {
        if (m_settings->Offered(s) && m_unit->ChangedSinceUnit(s))
            ++edited;
    }
    if (deviceSetup) {
        for (int id = 1; id <= m_unit->NumberRows(); ++id)
            edited += m_unit->RowChangedSinceUnit(id) ? 1 : 0;
    }
    if (edited > 0) {
        PlanQuestion q;
        q.Text = LoadText(kReadOverEdits).arg(edited);
        q.DefaultYes = true;
        plan.Questions.push_back(q);
    }
    return plan;
}

Outcome DeviceSession::ReadTab(bool deviceSetup, const OperationPlan& plan) {
    if (!plan.Approved())
        return plan.NotApproved();
    return ReadTab(deviceSetup);
}

OperationPlan DeviceSession::PlanSaveSettings() const {
    OperationPlan plan;
    plan.Step = LoadText(kSaveStep);
    std::vector<Setting> all;
    QStringList refused;
    for (int i = 0; i < SettingCount; ++i) {
        const Setting s = SettingSpecs()[i].Which;
        all.push_back(s);
        const Outcome checked = m_settings->CheckValue(s);
        if (m_settings->Offered(s) && !checked.Ok() && !SaveRefuses(s, *m_values))
            refused << checked.Step + QStringLiteral(": ") + checked.Detail;
    }
    // The file may record what a unit holds, so the operator may keep such values; but it is
    // said before anything is written, and Enter keeps the file unwritten.
    if (!refused.isEmpty()) {
        PlanQuestion q;
        q.What = PlanQuestion::Kind::RefusedValues;
        q.Text = LoadText(kRefusedValuesToSave) + QLatin1Char('\n') +
                 refused.join(QLatin1Char('\n')) + QLatin1Char('\n') + LoadText(kSaveAnyway);
        plan.Questions.push_back(q);
    }
    AskLatinForms(*m_settings, *m_values, all, &plan);
    return plan;
}

OperationPlan DeviceSession::PlanOperation(const OperationSpec& op) const {
    OperationPlan plan;
    plan.Step = LoadText(op.CaptionId);
    if (op.ConfirmId)
        plan.Questions.push_back(Confirmation(op.ConfirmId));
    if (op.BackupBeforeId)
        plan.Questions.push_back(
            BackupQuestion(op.BackupBeforeId, m_unit->Identity().SerialNumber.trimmed()));
    return plan;
}

OperationPlan DeviceSession::PlanRestart() const {
    return PlanOperation(*FindOperation(QStringLiteral("restart")));
}

OperationPlan DeviceSession::PlanFactoryReset() const {
    return PlanOperation(*FindOperation(QStringLiteral("factory-reset")));
}

OperationPlan DeviceSession::PlanFirmware(const QString& path) {
    OperationPlan plan = m_firmware->Plan(path);
    for (PlanQuestion& q : plan.Questions) {
        if (q.What == PlanQuestion::Kind::Backup)
            q = BackupQuestion(kBeforeFirmware, m_unit->Identity().SerialNumber.trimmed());
    }
    return plan;
}

OperationPlan DeviceSession::PlanScript(const QStringList& lines) const {
    OperationPlan plan;
    plan.Step = LoadText(kSendScriptStep);
    const QList<SkippedLine> refused = CheckScriptLines(lines);
    if (!refused.isEmpty()) {
        // The unit stores whatever it is sent: only the operator's explicit Yes lets them go.
        PlanQuestion q;
        q.What = PlanQuestion::Kind::RefusedValues;
        q.Text = LoadText(kRefusedScriptLines) + QLatin1Char('\n') + ListedLines(refused) +
                 QLatin1Char('\n') + LoadText(kSendAnyway);
        plan.Questions.push_back(q);
    }
    return plan;
}

void DeviceSession::TakeLatinAnswers(const OperationPlan& plan) {
    m_settings->ClearLatinApprovals();
    for (const PlanQuestion& q : plan.Questions) {
        if (q.What == PlanQuestion::Kind::LatinText && q.Answer && *q.Answer)
            m_settings->ApproveLatin(Setting(q.Subject), q.Typed);
    }
}

Outcome DeviceSession::UploadTab(bool deviceSetup, const OperationPlan& plan) {
    if (!plan.Approved())
        return plan.NotApproved();
    TakeLatinAnswers(plan);
    return UploadRecorded(
        deviceSetup ? QStringLiteral("upload-setup") : QStringLiteral("upload-inouts"),
        LoadedFileOf(SettingsOnTab(deviceSetup ? SettingTab::DeviceSetup : SettingTab::InOuts),
                     deviceSetup),
        [this, deviceSetup] {
            return m_operations->RunTab(deviceSetup ? TabOperation::UploadDeviceSetup
                                                    : TabOperation::UploadInOuts);
        });
}

Outcome DeviceSession::UploadSetting(Setting s, const OperationPlan& plan) {
    if (!plan.Approved())
        return plan.NotApproved();
    TakeLatinAnswers(plan);
    return UploadRecorded(QStringLiteral("upload-setting"), LoadedFileOf({s}, false),
                          [this, s] { return m_operations->UploadSetting(s); });
}

Outcome DeviceSession::Restart(const OperationPlan& plan) {
    if (!plan.Approved())
        return plan.NotApproved();
    return RecordOperation(QStringLiteral("restart"), [this] { return m_operations->Restart(); });
}

Outcome DeviceSession::FactoryReset(const OperationPlan& plan,
                                    const std::function<Outcome()>& beforeReset) {
    if (!plan.Approved())
        return plan.NotApproved();
    std::function<Outcome()> backup;
    if (plan.Wants(PlanQuestion::Kind::Backup))
        backup = beforeReset ? beforeReset : m_backupBeforeLost;
    return RecordOperation(QStringLiteral("factory-reset"),
                           [this, &backup] { return m_operations->FactoryReset(backup); });
}

Outcome DeviceSession::RunOperation(const OperationSpec& op, const OperationPlan& plan) {
    if (!plan.Approved())
        return plan.NotApproved();
    return op.Run(*this, plan);
}

Outcome DeviceSession::SendCommand(const QString& step, qint16 command, const QString& fields) {
    return RecordOperation(QStringLiteral("command"),
                           [&] { return m_operations->SendCommand(step, command, fields); });
}

Outcome DeviceSession::UpdateFirmware(const OperationPlan& plan,
                                      const std::function<Outcome()>& beforeSettingsLost) {
    // A plan the operator declined or the checks refused sent nothing: no row.
    if (!plan.Approved())
        return m_firmware->Run(plan);
    return RecordOperation(QStringLiteral("firmware"),
                           [&] { return RunFirmware(plan, beforeSettingsLost); });
}

Outcome DeviceSession::RunFirmware(const OperationPlan& plan,
                                   const std::function<Outcome()>& beforeSettingsLost) {
    if (!beforeSettingsLost)
        return m_firmware->Run(plan);
    m_firmware->BeforeSettingsLost = beforeSettingsLost;
    QPointer<DeviceSession> alive(this);
    const Outcome outcome = m_firmware->Run(plan);
    // The hook is this run's alone.
    if (alive)
        m_firmware->BeforeSettingsLost = nullptr;
    return outcome;
}

bool DeviceSession::SaveSettings(const QString& path, const OperationPlan& plan) {
    if (!plan.Approved())
        return false;
    TakeLatinAnswers(plan);
    bool saved = false;
    RecordOperation(QStringLiteral("save"), [&] {
        saved = WriteSettingsFile(path, *m_settings, *m_numbers, m_notices.get());
        if (saved)
            NoteOperationFile(path);
        return saved ? Outcome::Done() : Outcome::Failure(Outcome::Cause::Failed, path);
    });
    return saved;
}
