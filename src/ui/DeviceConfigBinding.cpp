/*
 * Keeps the Device Setup and In/Out pages in step with the session both ways, and turns page
 * buttons, configuration bar buttons and numbers grid row buttons into session operations. Values
 * flow from the session's ValueChanged into ShowValue, and from page edits through TakeSetupValue
 * and TakeInOutValue into the session's setters. Every click goes through the same gate: CanRun
 * before planning, then Settle so the window's boxes can settle the plan, then Run. Run checks
 * CanRun once more and brackets the action with OperationStarted and OperationEnded. The
 * changed-since-unit marks are repainted on each unit model change, or once when the session stops
 * being busy.
 */
#include "ui/DeviceConfigBinding.h"

#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/DeviceStatus.h"
#include "config/NumbersTable.h"
#include "config/SettingsValues.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/OperationTable.h"
#include "session/UnitModel.h"
#include "ui/ConfigBar.h"
#include "ui/InOutPage.h"
#include "ui/NumbersGrid.h"
#include "ui/SetupPage.h"

#include <QPointer>
#include <QStandardItemModel>

#include <utility>

namespace {

bool OnSetupPage(Setting s) {
    return SpecOf(s).Tab == SettingTab::DeviceSetup;
}

// Any setting other than Out1 maps to output 2.
int OutputOf(Setting s) {
    return s == Setting::Out1 ? 1 : 2;
}

// The returned name loads its text each time it is asked, not once here.
OperationName Named(quint16 id) {
    return [id] { return LoadText(id); };
}

} // namespace

TDeviceConfigBinding::TDeviceConfigBinding(TSetupPage& setup, TInOutPage& inOut,
                                           TConfigBar& configBar, DeviceSession& session,
                                           QObject* parent)
    : QObject(parent), m_setup(setup), m_inOut(inOut), m_session(session) {
    // Values: the model is the store, the controls follow it and write edits back at once
    // (the session tells the unit model of each edit that changed the stored value).
    connect(&session, &DeviceSession::ValueChanged, this, [this](Setting s) { ShowValue(s); });
    // Page edits go straight into the session through the Take functions; the session's
    // ValueChanged brings the stored value back through ShowValue.
    connect(&setup, &TSetupPage::ValueEdited, this, [this](Setting s) { TakeSetupValue(s); });
    connect(&inOut, &TInOutPage::ValueEdited, this, [this](Setting s) { TakeInOutValue(s); });
    connect(&inOut, &TInOutPage::OutputPeriodEdited, this, [this](int output) {
        // Output 1 edits Out1 and any other output edits Out2, with the period the page now holds.
        const Setting s = output == 1 ? Setting::Out1 : Setting::Out2;
        m_session.SetPeriod(s, m_inOut.OutputPeriod(output));
    });
    connect(&session, &DeviceSession::FocusRequested, this, [this](Setting s) {
        // A focus request goes to whichever page carries the setting, judged by the tab in its
        // spec.
        if (OnSetupPage(s))
            m_setup.FocusField(s);
        else
            m_inOut.FocusField(s);
    });

    // The per-field buttons: the setting their control shows.
    const auto read = [this](Setting s) {
        Run([s] { return LoadText(600) + QStringLiteral(": ") + CaptionOf(s); },
            [this, s] { return m_session.ReadSetting(s); });
    };
    const auto upload = [this](Setting s) {
        const auto what = [s] { return LoadText(601) + QStringLiteral(": ") + CaptionOf(s); };
        // This is checked before planning, so a click while another operation runs opens no boxes.
        if (!CanRun())
            return;
        OperationPlan plan = m_session.PlanUpload({s}, CaptionOf(s));
        if (!Settle(plan))
            return;
        // The settled plan is copied into the action, and Run calls the action only after its own
        // CanRun check passes.
        Run(what, [this, s, plan] { return m_session.UploadSetting(s, plan); });
    };
    connect(&setup, &TSetupPage::ReadClicked, this, read);
    connect(&setup, &TSetupPage::UploadClicked, this, upload);
    connect(&inOut, &TInOutPage::ReadClicked, this, read);
    connect(&inOut, &TInOutPage::UploadClicked, this, upload);

    // Whole tabs, the number group, status, outputs, restart and factory settings.
    const auto tab = [this](TabOperation op, quint16 button, quint16 tabName) {
        const auto what = [button, tabName] {
            return LoadText(button) + QStringLiteral(" (") + LoadText(tabName) + QLatin1Char(')');
        };
        // Two flags select one of four operations. ReadInOuts, for example, gives upload false and
        // setupTab false, so the tab is read with PlanRead(false).
        const bool upload =
            op == TabOperation::UploadDeviceSetup || op == TabOperation::UploadInOuts;
        const bool setupTab =
            op == TabOperation::UploadDeviceSetup || op == TabOperation::ReadDeviceSetup;
        if (!CanRun())
            return;
        if (!upload) {
            OperationPlan plan = m_session.PlanRead(setupTab);
            if (!Settle(plan))
                return;
            Run(what, [this, setupTab, plan] { return m_session.ReadTab(setupTab, plan); });
            return;
        }
        // An upload plans every setting on the tab, named for the boxes by the tab's caption in
        // single quotes.
        OperationPlan plan = m_session.PlanUpload(
            SettingsOnTab(setupTab ? SettingTab::DeviceSetup : SettingTab::InOuts),
            QStringLiteral("'") + LoadText(tabName) + QLatin1Char('\''));
        if (!Settle(plan))
            return;
        Run(what, [this, setupTab, plan] { return m_session.UploadTab(setupTab, plan); });
    };
    // The same lambda serves all four page buttons; the numbers pick the string-table texts for
    // the button and the tab.
    connect(&setup, &TSetupPage::ReadPageClicked, this,
            [tab] { tab(TabOperation::ReadDeviceSetup, 106, 1); });
    connect(&setup, &TSetupPage::UploadPageClicked, this,
            [tab] { tab(TabOperation::UploadDeviceSetup, 107, 1); });
    connect(&inOut, &TInOutPage::ReadPageClicked, this,
            [tab] { tab(TabOperation::ReadInOuts, 106, 2); });
    connect(&inOut, &TInOutPage::UploadPageClicked, this,
            [tab] { tab(TabOperation::UploadInOuts, 107, 2); });
    connect(&setup, &TSetupPage::ReadAllNumbersClicked, this,
            [this] { Run(Named(104), [this] { return m_session.ReadAllNumbers(); }); });
    connect(&setup, &TSetupPage::UploadNumbersClicked, this,
            [this] { Run(Named(105), [this] { return m_session.UploadChangedNumbers(); }); });
    connect(&setup, &TSetupPage::ReadFirstFiveClicked, this,
            [this] { Run(Named(120), [this] { return m_session.ReadFirstFive(); }); });
    connect(&inOut, &TInOutPage::ReadStatusClicked, this,
            [this] { Run(Named(112), [this] { return m_session.ReadStatus(); }); });
    connect(&inOut, &TInOutPage::SwitchOutputClicked, this, [this](int output) {
        Run(Named(output == 1 ? 1124 : 1125),
            [this, output] { return m_session.SwitchOutput(output); });
    });
    // Asked before they start; a No ends them as declined without sending anything.
    connect(&configBar, &TConfigBar::OperationClicked, this, [this](const OperationSpec* op) {
        if (!CanRun())
            return;
        OperationPlan plan = m_session.PlanOperation(*op);
        // Settle may run the event loop through its boxes, and this object may be gone when it
        // returns.
        QPointer<TDeviceConfigBinding> self(this);
        // Run checks CanRun again, so if the boxes left the link closed or another operation
        // started, the action is not called.
        Settle(plan);
        if (self) // a No still ends as declined, told like any outcome
            Run(Named(op->CaptionId),
                [this, op, plan] { return m_session.RunOperation(*op, plan); });
    });

    connect(&session, &DeviceSession::StatusChanged, this, [this] { ShowStatus(); });
    // Progress is dropped when the window set no ShowProgress.
    connect(&session, &DeviceSession::OperationProgress, this, [this](int done, int total) {
        if (ShowProgress)
            ShowProgress(done, total);
    });
    connect(&session, &DeviceSession::OperationFinished, this, [this] {
        if (ShowProgress)
            ShowProgress(0, 0);
    });

    m_grid = new TNumbersGridBinding(setup.NumbersGridView(), session.Numbers(),
                                     setup.IncomingCallTable(), setup.ActionInsTable(), this);
    // The grid's row buttons use the same gate and the same Run as every other operation here.
    m_grid->MayRun = [this] { return CanRun(); };
    m_grid->ReadRow = [this](int id) {
        Run([id] { return LoadText(600) + QStringLiteral(": ") + StepName::NumbersRow(id); },
            [this, id] { return m_session.ReadNumberRow(id); });
    };
    m_grid->UploadRow = [this](int id) {
        Run([id] { return LoadText(601) + QStringLiteral(": ") + StepName::NumbersRow(id); },
            [this, id] { return m_session.UploadNumberRow(id); });
    };

    // Values and rows changed since they were last read or uploaded, as the unit model says.
    const UnitModel& unit = session.Unit();
    m_grid->MarkChangedRows([&unit](int id) { return unit.RowChangedSinceUnit(id); });
    connect(&unit, &UnitModel::Changed, this, [this] {
        // While busy, each reply would repaint every mark; the flag defers a single repaint to the
        // end of the operation.
        if (m_session.Busy())
            m_marksStale = true;
        else
            ShowChangedMarks();
    });
    connect(&session, &DeviceSession::BusyChanged, this, [this](bool busy) {
        // The deferred repaint happens as soon as the session reports it is no longer busy.
        if (!busy && m_marksStale)
            ShowChangedMarks();
    });

    // The pages start out showing the session's current values, status and marks.
    ShowAllValues();
    ShowStatus();
    ShowChangedMarks();
}

void TDeviceConfigBinding::ShowChangedMarks() {
    // The flag is cleared first because this full repaint covers whatever the deferral was waiting
    // for.
    m_marksStale = false;
    const UnitModel& unit = m_session.Unit();
    for (int i = 0; i < SettingCount; ++i) {
        const Setting s = Setting(i);
        if (OnSetupPage(s))
            m_setup.MarkChanged(s, unit.ChangedSinceUnit(s));
        else
            m_inOut.MarkChanged(s, unit.ChangedSinceUnit(s));
    }
    m_grid->ShowChangedRows();
}

// An unset MayRun counts as allowed, but the session must agree as well.
bool TDeviceConfigBinding::CanRun() const {
    // The live monitor's reading in flight is no reason to ignore a click: the operation
    // waits for it at the gate.
    return (!MayRun || MayRun()) && m_session.MayStartOperation();
}

void TDeviceConfigBinding::Run(const OperationName& what, const std::function<Outcome()>& action) {
    // One operation at a time: a click that slips through while another waits is ignored.
    if (!CanRun())
        return;
    // The action may let this object be destroyed, so OperationEnded is emitted only if it still
    // exists.
    QPointer<TDeviceConfigBinding> self(this);
    emit OperationStarted(what);
    const Outcome outcome = action();
    if (self)
        emit OperationEnded(outcome);
}

bool TDeviceConfigBinding::Settle(OperationPlan& plan) {
    QPointer<TDeviceConfigBinding> self(this);
    // With no SettlePlan set, nothing runs. The plan is settled in place, so the caller's copy
    // carries the settled state.
    if (!SettlePlan || !SettlePlan(plan) || !self)
        return false;
    // The boxes ran the event loop: the connection or another operation may have changed.
    return CanRun();
}

void TDeviceConfigBinding::ShowAllValues() {
    for (int i = 0; i < SettingCount; ++i)
        ShowValue(Setting(i));
}

void TDeviceConfigBinding::ShowValue(Setting s) {
    // Wherever the value came from (a file, the unit, typed), a refused one is marked at once.
    const QString fault = m_session.ValueFault(s);
    if (OnSetupPage(s))
        m_setup.MarkFault(s, fault);
    else
        m_inOut.MarkFault(s, fault);
    // Text settings are compared and shown as strings, and the rest as numbers.
    const SettingsValues& v = std::as_const(m_session).Values();
    const QVariant value = SettingsValues::IsText(s) ? QVariant(v.Text(s)) : QVariant(v.Number(s));
    // A control that already shows the value is left alone: the operator may be typing in it.
    if (OnSetupPage(s)) {
        if (m_setup.Value(s) != value)
            m_setup.SetValue(s, value);
        return;
    }
    if (s == Setting::In1Restore || s == Setting::In2Restore) {
        // The restore settings are shown as a check box, and any nonzero number counts as checked.
        // So a model value of 5 against a checked box is left alone.
        if (m_inOut.Value(s).toBool() != (v.Number(s) != 0))
            m_inOut.SetValue(s, v.Number(s) != 0);
        return;
    }
    if (m_inOut.Value(s) != value)
        m_inOut.SetValue(s, value);
    // An output also has a period and its enabled state; both are set on each call without
    // comparing.
    if (SettingsValues::IsOutput(s)) {
        m_inOut.SetOutputPeriod(OutputOf(s), v.Period(s));
        m_inOut.SetOutputPeriodEnabled(OutputOf(s), v.PeriodEnabled(s));
    }
}

void TDeviceConfigBinding::TakeSetupValue(Setting s) {
    const QVariant value = m_setup.Value(s);
    if (SettingsValues::IsText(s))
        m_session.SetText(s, value.toString());
    else if (value.isValid()) // a list with no selection keeps the device's code
        m_session.SetNumber(s, value.toInt());
}

// A restore check box becomes 1 or 0. Other numbers pass as ints, and are skipped when the control
// gives no valid value.
void TDeviceConfigBinding::TakeInOutValue(Setting s) {
    const QVariant value = m_inOut.Value(s);
    if (SettingsValues::IsText(s))
        m_session.SetText(s, value.toString());
    else if (s == Setting::In1Restore || s == Setting::In2Restore)
        m_session.SetNumber(s, value.toBool() ? 1 : 0);
    else if (value.isValid())
        m_session.SetNumber(s, value.toInt());
}

void TDeviceConfigBinding::ShowStatus() {
    // Status goes to the In/Out page only: both inputs, both outputs, supply, battery and signal
    // level.
    const DeviceStatus& st = std::as_const(m_session).Status();
    m_inOut.ShowInputActive(1, st.In1Active);
    m_inOut.ShowInputActive(2, st.In2Active);
    m_inOut.ShowOutputActive(1, st.Out1On);
    m_inOut.ShowOutputActive(2, st.Out2On);
    m_inOut.ShowSupply(st.SupplyVoltage, st.BatteryVoltage, st.SignalLevel);
}
