#pragma once
// The firmware update of the "Firmware Updater" page as a core operation: identify the device,
// choose and prepare a ".dat" file, confirm, bring a USB device into its loader, announce the
// image (63) and serve the device's chunk requests (66) with chunks (65) until the last one is
// acknowledged, the device cancels (67), the operator stops or the link fails.
//
// Waiting is event-driven: a chunk request is served as soon as it is dispatched, and the
// loader wait ends as soon as the loader's version reply has been handled.

#include "firmware/FirmwareArchive.h"
#include "firmware/FirmwareKey.h"
#include "protocol/Notices.h"
#include "protocol/OperationPlan.h"
#include "protocol/Outcome.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ConnectionManager;
class DeviceIdentity;
class Dispatcher;
class Exchange;
class FrameFields;
class OperationGate;

class QEventLoop;
class TrafficLog;
class UsbLink;

// What of a session the update works with.
struct FirmwareUpdateContext {
    Exchange& Link;
    Dispatcher& Dispatch;
    DeviceIdentity& Identity;
    ConnectionManager& Connection;
    UsbLink& Usb;
    TrafficLog& Log;
    OperationGate& Gate;
};

class FirmwareUpdate : public QObject {
    Q_OBJECT
public:
    static constexpr qint16 UpdateStart = 63;
    static constexpr qint16 Chunk = 65;
    static constexpr qint16 ChunkRequest = 66;
    static constexpr qint16 Cancel = 67;
    static constexpr int DefaultLoaderWaitMs = 10000; // 100 rounds of 100 ms
    // How long the transfer waits for a chunk request it can serve, counted from the unit's
    // last answer (its acknowledgement of the start or of a chunk). A unit that missed a
    // request asks again on its own after a while; the bound is well past that, and a unit
    // that has stopped asking still ends the update instead of holding it for ever.
    static constexpr int DefaultChunkWaitMs = 60000;

    // Registers rows 66 and 67 with the session's dispatcher; reads the firmware key.
    explicit FirmwareUpdate(const FirmwareUpdateContext& context, QObject* parent = nullptr);
    ~FirmwareUpdate() override;

    void SetNotices(Notices* notices) { m_notices = notices; }

    // The key in use (read at construction); tests and tools may set another.
    const FirmwareKeySource& KeySource() const { return m_key; }
    void SetKeySource(const FirmwareKeySource& source) { m_key = source; }

    // What the operator settles before an update from this file: the file checked against the
    // unit as known now (a refusal), the warning that it clears the settings, the
    // confirmation, and a backup first when it clears them. Sends nothing.
    OperationPlan Plan(const QString& path);
    // "UPDATE" with a settled plan: the whole sequence. Returns when it has ended (nested waits
    // inside), with its outcome: done once the last chunk was acknowledged.
    Outcome Run(const OperationPlan& plan);
    // "STOP UPDATE": the transfer ends at its next step; the device is not told.
    void Stop();
    // Ends the transfer and tells the operator (non-blocking box on the USB link). A failure
    // becomes the sequence's outcome unless an earlier one already did.
    void FinishUpdate(const QString& text, bool isError, const Outcome& failure = Outcome());
    // The owner closes: a running update ends without any further box (the link is closed
    // right after, which would otherwise be reported as an error).
    void EndWithoutBox();
    // One step of the transfer loop; false ends it.
    bool ServeChunkRequest();
    // Restarts a USB device into its loader and waits for it; false after telling why.
    bool EnterBootloaderOverUsb();
    // Loads, checks and prepares the file into Image for this chunk size (-1: the unit's);
    // false after telling the operator why.
    bool PrepareFirmwareImage(const QString& path, int chunkSize = -1);

    bool Running() const { return m_running; }

    // Update state.
    qint32 UpdateChunkCount = 0; // 0 = no transfer running
    qint32 RequestedChunk = 0;   // 0 = no request waiting
    quint16 ChunkRequestId = 0;
    FirmwareImage Image;

    int LoaderWaitMs = DefaultLoaderWaitMs; // tests shorten it
    int ChunkWaitMs = DefaultChunkWaitMs; // 0: no bound, the unit is waited for as long as it takes
    // After the last chunk: how long the unit may take to start again with its new firmware.
    int ComeBackWaitMs = DefaultLoaderWaitMs;

    // The unit said it has started ("System is started!"); the session tells.
    void UnitStarted();

    // Runs when the prepared file will clear the unit's settings (the downgrade warning) and
    // the plan wants a backup, before anything of the update is sent; its failure ends the
    // sequence with that outcome. Empty: nothing runs.
    std::function<Outcome()> BeforeSettingsLost;

signals:
    // true while the sequence runs: "UPDATE", "Restart Device" and "Factory Settings"
    // disabled and "STOP UPDATE" enabled; false the other way round.
    void RunningChanged(bool running);
    // PrgBar (0..100) and FWProgressL ("p / n") after an acknowledged chunk.
    void ProgressChanged(int percent, const QString& text);
    // The page control's update mode (SetUpdateMode) after the loader wait.
    void UpdateModeRequested(bool on);
    // A chunk was acknowledged (p of n); for front ends that follow the transfer.
    void ChunkSent(qint32 p, qint32 count);
    // The unit acknowledged the update start: the chunks follow (STOP UPDATE stops them).
    void TransferStarted();
    // The transfer has waited this many whole seconds for the unit to ask for a chunk it can
    // have (chunk of count is the next one due); told once a second while it waits.
    void WaitingForChunk(qint32 chunk, qint32 count, int seconds);
    // The whole image went out and it was one that clears the unit's settings.
    void SettingsCleared();

private:
    void HandleChunkRequest(const FrameFields& frame);
    // Waits for the next chunk request, the end of the transfer or the end of the link, at most
    // limitMs (negative: no limit). False when the wait could not run (the program is quitting).
    bool WaitForChunkRequest(int limitMs);
    // The step a failure or a stop now happens at: the chunk under way or the next one, or the
    // update as a whole before the transfer began.
    QString CurrentStep() const;
    void Wake();
    bool LinkIsUsb() const;
    void ShowError(quint16 textId);
    // The step's failure, told by a box with this text (when there are boxes).
    void Fail(Outcome::Cause why, const QString& step, const QString& text);
    // The dialogs, or none once the owner has closed (EndWithoutBox).
    Notices* Boxes() const { return m_silent ? nullptr : m_notices.data(); }
    // True when the sequence ran to its last step (chunk size back to 0).
    bool RunSequence(const OperationPlan& plan);
    // Once the last chunk went out: waits for the unit to start again, asks its version (so
    // the identity shows the new one) and, when the last acknowledgement was lost, decides
    // by that version whether the update landed.
    void ConfirmNewVersion();
    // True once the unit has started again or its USB device was reopened since the last
    // chunk went out; false after ComeBackWaitMs.
    bool WaitForUnitBack();

    FirmwareUpdateContext m_ctx;
    QPointer<Notices> m_notices;
    Outcome m_outcome;
    FirmwareKeySource m_key;
    bool m_running = false;
    bool m_silent = false;
    bool m_completed = false;    // the last chunk was acknowledged
    bool m_settingsLost = false; // the prepared file clears the unit's settings
    bool m_lastAckLost = false;  // the last chunk went out, its acknowledgement never came
    bool m_unitBack = false;     // started again since the last chunk went out
    bool m_stopped = false;      // STOP UPDATE during this run
    Outcome m_lastAckFailure;
    int m_transferChunkSize = 0;
    quint64 m_requestsArrived = 0; // chunk requests dispatched so far
    qint32 m_lastChunk = 0;        // the last chunk acknowledged
    qint32 m_servingChunk = 0;     // the chunk being sent now; 0 between chunks
    bool m_transferring = false;   // the unit acknowledged the start; chunks go out
    QElapsedTimer m_sinceChunk;    // since the transfer started or a chunk was acknowledged
    QPointer<QEventLoop> m_wait;
};
