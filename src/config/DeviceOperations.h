#pragma once
// The whole-tab operations (read or upload all of "Device Setup" or "In/Outs"), the number
// group's buttons, the status read, restart and factory reset. Each tab operation is a fixed
// list of steps held as data; a step's version condition is looked at when the step comes up,
// so a version reply in the first step already decides the later ones.

#include "config/Setting.h"
#include "config/SettingsCatalogue.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class AuthorizedNumbers;
class DeviceIdentity;
class Exchange;
class OperatorDialogs;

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

    DeviceOperations(Exchange& exchange, DeviceIdentity& identity, SettingsCatalogue& settings,
                     AuthorizedNumbers& numbers, QObject* parent = nullptr);

    void SetDialogs(OperatorDialogs* dialogs) { m_dialogs = dialogs; }

    // The operations themselves: true when every step that ran succeeded.
    bool ReadDeviceSetup();
    bool UploadDeviceSetup();
    bool ReadInOuts();
    bool UploadInOuts();
    bool Run(TabOperation operation);

    // The buttons: busy handling around the operation and the success message.
    bool ReadSetupBtnClick();
    bool UploadSetupBtnClick();
    bool ReadInBtnClick();
    bool UploadInBtnClick();
    bool ReadAllNumsBtnClick();
    bool UploadAllNumsBtnClick();
    bool ReadFirstFiveBtnClick();
    bool ReadStatusBtnClick();
    bool RestartBtnClick();
    bool FactorySettingsBtnClick();

    // Set by the owner; empty hooks do nothing. The link state's Busy flag, the enabling rule
    // of the device controls, and the enabling of one button by its object name.
    std::function<void(bool busy)> SetBusy;
    std::function<void(bool enable)> SetDeviceControls;
    std::function<void(const QString& button, bool enabled)> SetButtonEnabled;

    bool Running() const { return m_running; }

signals:
    // Exchanges done out of those the operation will make as far as is known now.
    void Progress(int done, int total);
    void Finished(bool ok);

private:
    bool RunStep(const OperationStep& step);
    bool StepOffered(const OperationStep& step) const;
    int StepWeight(const OperationStep& step) const;
    int RemainingWeight(const std::vector<OperationStep>& steps, std::size_t from) const;
    bool BusyAction(const std::function<bool()>& action, quint16 successText);
    void Information(quint16 textId);
    void StepDone();

    Exchange& m_exchange;
    DeviceIdentity& m_identity;
    SettingsCatalogue& m_settings;
    AuthorizedNumbers& m_numbers;
    OperatorDialogs* m_dialogs = nullptr;
    bool m_running = false;
    int m_done = 0;
    int m_total = 0;
};
