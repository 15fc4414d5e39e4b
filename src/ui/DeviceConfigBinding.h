#pragma once
// Binds the "Device Setup" and "In/Out" pages and the configuration bar's operation buttons
// to the device configuration core: the controls show and edit the settings values
// both ways, the buttons run the catalogue's and the whole-tab operations, the status shows
// on the In/Out page, the numbers table goes into the grid.

#include "config/Setting.h"
#include "protocol/OperationPlan.h"
#include "protocol/Outcome.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class DeviceSession;
class TConfigBar;
class TInOutPage;
class TNumbersGridBinding;
class TSetupPage;

// An operation's name in the operator's words, asked anew in the language of the moment.
using OperationName = std::function<QString()>;

class TDeviceConfigBinding : public QObject {
    Q_OBJECT
public:
    TDeviceConfigBinding(TSetupPage& setup, TInOutPage& inOut, TConfigBar& configBar,
                         DeviceSession& session, QObject* parent = nullptr);

    // Every value of the model shown again (start, after a language switch refilled lists).
    void ShowAllValues();
    // The status panels, captions and readings from the core's status.
    void ShowStatus();

    TNumbersGridBinding& Grid() const { return *m_grid; }

    // The window's answer to "may an operation start now" (not busy, no exchange waiting).
    std::function<bool()> MayRun;
    // Steps done of steps to do while an operation runs; (0, 0) when it has ended.
    std::function<void(int done, int total)> ShowProgress;
    // The window settles an operation's plan (its boxes) before the operation starts; true
    // when it may run. Empty: nothing that needs the operator's word runs.
    std::function<bool(OperationPlan& plan)> SettlePlan;

signals:
    // An operation the operator started here starts, and has ended.
    void OperationStarted(const OperationName& what);
    void OperationEnded(const Outcome& outcome);

private:
    void ShowValue(Setting setting);
    void ShowChangedMarks();
    void TakeSetupValue(Setting s);
    void TakeInOutValue(Setting s);
    bool CanRun() const;
    void Run(const OperationName& what, const std::function<Outcome()>& action);
    // The plan settled by the window; false when the operation must not run.
    bool Settle(OperationPlan& plan);

    TSetupPage& m_setup;
    TInOutPage& m_inOut;
    DeviceSession& m_session;
    TNumbersGridBinding* m_grid = nullptr;
    // While an operation runs the marks are shown once at its end: every reply changes the
    // unit model, and the marks need not hold up the next request.
    bool m_marksStale = false;
};
