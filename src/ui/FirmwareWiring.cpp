// The "Firmware Updater" page and the firmware update: the page's buttons and progress, the
// configuration bar's restart and factory buttons while an update runs, and the outcome.

#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"
#include "ui/ConfigBar.h"
#include "ui/FirmwarePage.h"
#include "ui/MainWindow.h"
#include "ui/PlanDialogs.h"
#include "ui/StatusBarView.h"

#include <QPointer>

namespace {
constexpr quint16 kFirmwarePage = 4;
constexpr quint16 kFirmwareFilter = 360;
constexpr quint16 kOpenFirmwareTitle = 364;
constexpr quint16 kWaitingForChunk = 1165;
} // namespace

void TKVServMainF::FWUpdBtnClick() {
    if (IsBusy())
        return;
    QPointer<TKVServMainF> self(this);
    const QString path =
        Dialogs().OpenFile(LoadText(kOpenFirmwareTitle), LoadText(kFirmwareFilter));
    if (!self || path.isEmpty() || IsBusy())
        return;
    OperationPlan plan = m_session->PlanFirmware(path);
    const bool go = SettleByDialogs(plan, Dialogs());
    // The boxes ran the event loop: the window may be closing, the unit gone, or another
    // operation running.
    if (!self || IsBusy() || (!go && !plan.Refused()))
        return;
    StartOperation([] { return LoadText(kFirmwarePage); });
    ShowOutcome(m_session->UpdateFirmware(plan));
}

void TKVServMainF::WireFirmwareUpdate() {
    const auto linkOpen = [this] { return m_session->Unit().DeviceControlsAllowed(); };
    m_firmware->ConnectTo(*m_session, linkOpen);
    connect(m_firmware, &TFirmwarePage::UpdateClicked, this, &TKVServMainF::FWUpdBtnClick);
    // While the unit takes its time to ask for the next chunk, the status bar says how long.
    connect(m_session.get(), &DeviceSession::FirmwareChunkWait, this,
            [this](qint32 chunk, qint32, int seconds) {
                m_statusView->ShowOperationDetail(
                    LoadText(kWaitingForChunk).arg(chunk).arg(seconds));
            });
    connect(m_session.get(), &DeviceSession::FirmwareRunningChanged, this,
            [this, linkOpen](bool running) {
                // Back to what the connection allows: without one they stay disabled.
                const bool enable = !running && linkOpen();
                m_config->SetOperationsEnabled(enable);
            });
}
