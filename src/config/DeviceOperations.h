#pragma once
// The whole-tab operations (read or upload all of "Device Setup" or "In/Outs"), the number
// list, the status read, restart and factory reset. Each tab operation is a fixed list of
// steps held as data; a step's version condition is looked at when the step comes up, so a
// version reply in the first step already decides the later ones. Every operation returns
// its outcome: done, or the step that failed and why.

#include "config/Setting.h"
#include "config/SettingsCatalogue.h"
#include "protocol/Outcome.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class AuthorizedNumbers;
class DeviceIdentity;
class DeviceStatus;
class Exchange;
class OperationGate;
class Notices;

struct OperationStep {
    enum Kind {
        Read,          // request Reply + 1, awaiting Reply
        Upload,        // the upload of Which, acknowledgement only
        ReadNumbers,   // every number row, without the version request
        UploadNumbers, // every changed number row
    };
    Kind What;
    qint16 Reply;              // Read
    Setting Which;             // Upload
    IdentityPredicate Offered; // nullptr: always
};

enum class TabOperation { ReadDeviceSetup, UploadDeviceSetup, ReadInOuts, UploadInOuts };

const std::vector<OperationStep>& StepsOf(TabOperation operation);

class DeviceOperations : public QObject {
    Q_OBJECT
public:
    static constexpr qint16 RestartCommand = 52;
    static constexpr qint16 FactoryResetCommand = 62;
    // How long a restarted unit may take to start again.
    static constexpr int DefaultRestartWaitMs = 10000;

    DeviceOperations(Exchange& exchange, DeviceIdentity& identity, SettingsCatalogue& settings,
                     AuthorizedNumbers& numbers, DeviceStatus& status, OperationGate& gate,
                     QObject* parent = nullptr);

    void SetNotices(Notices* notices) { m_notices = notices; }

    // The steps alone (no busy state, no message).
    Outcome ReadDeviceSetup();
    Outcome UploadDeviceSetup();
    Outcome ReadInOuts();
    Outcome UploadInOuts();
    Outcome Run(TabOperation operation);
    // Every value the upload would send, checked against its row before anything is sent.
    Outcome CheckUploads(TabOperation operation);

    // As the operator starts them: busy around the operation, the success message after it.
    Outcome RunTab(TabOperation operation);
    Outcome ReadAllNumbers();
    Outcome UploadChangedNumbers();
    Outcome ReadFirstFive();
    Outcome ReadStatus();
    // One setting, one numbers row, one output: busy, but the controls stay as they are.
    Outcome ReadSetting(Setting s);
    Outcome UploadSetting(Setting s);
    Outcome ReadNumberRow(int id);
    Outcome UploadNumberRow(int id);
    Outcome SwitchOutput(int output);
    // The operator has said yes already; the device restarts at once and never acknowledges.
    // Done once the unit shows it started again (its start notice, or its USB device taken
    // up again) within RestartWaitMs; a unit that never does fails the restart.
    Outcome Restart();
    int RestartWaitMs = DefaultRestartWaitMs; // 0: the frame written is enough
    // The unit said it has started, or its USB device was taken up again after it left.
    void UnitStarted();
    // The unit said it reset itself to its factory state.
    void FactoryResetNoticed();
    // The connection closed: nothing more can come from the unit.
    void ConnectionEnded();
    // The operator has said yes already. beforeReset runs before the reset is sent (a
    // backup); its failure ends it. Done once the device acknowledges and then tells, within
    // one answer wait, that it reset itself.
    Outcome FactoryReset(const std::function<Outcome()>& beforeReset = {});
    // One frame and its acknowledgement, busy around it.
    Outcome SendCommand(const QString& step, qint16 command, const QString& fields);

    bool Running() const;

    // Told when every numbers row was read from the unit; empty does nothing.
    std::function<void()> NumbersRead;
    // Told when a tab's upload stopped after written of total frames; empty does nothing.
    std::function<void(SettingTab tab, int written, int total)> UploadStopped;
    // Told once the restart request went out; empty does nothing.
    std::function<void()> RestartSent;

signals:
    // Exchanges done out of those the operation will make as far as is known now.
    void Progress(int done, int total);
    void Finished(const Outcome& outcome);

private:
    // How far a run of numbers rows got: the rows answered of those it meant to make.
    Outcome WithRowCounts(Outcome outcome) const;
    bool RunStep(const OperationStep& step, Outcome* failed);
    bool StepOffered(const OperationStep& step) const;
    int StepWeight(const OperationStep& step) const;
    int RemainingWeight(const std::vector<OperationStep>& steps, std::size_t from) const;
    Outcome BusyAction(const std::function<Outcome()>& action, quint16 successText,
                       bool holdsControls = true);
    void Information(quint16 textId);
    void StepDone();

    Exchange& m_exchange;
    DeviceIdentity& m_identity;
    SettingsCatalogue& m_settings;
    AuthorizedNumbers& m_numbers;
    DeviceStatus& m_status;
    OperationGate& m_gate;
    Notices* m_notices = nullptr;
    int m_done = 0;
    int m_total = 0;
    // A request the unit answers only by acting (restart, factory reset) waits for its sign.
    enum class UnitSign { Started, FactoryReset };
    void ExpectSign(UnitSign sign);
    void SignSeen(UnitSign sign);
    // Waits up to ms for the expected sign; false when it did not come or the link ended. The
    // caller checks that it still stands.
    bool AwaitSign(int ms);
    std::optional<UnitSign> m_expectedSign;
    bool m_signSeen = false;
    QPointer<QEventLoop> m_signWait;
};
