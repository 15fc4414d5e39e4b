// The "Firmware Updater" page and the firmware update: the page's buttons and progress, the
// configuration bar's restart and factory buttons while an update runs, and the outcome.

#include "firmware/FirmwareUpdate.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"
#include "ui/ConfigBar.h"
#include "ui/FirmwarePage.h"
#include "ui/MainWindow.h"

namespace {
constexpr quint16 kFirmwarePage = 4;
} // namespace

void TKVServMainF::WireFirmwareUpdate() {
    const auto linkOpen = [this] { return m_session->Unit().DeviceControlsAllowed(); };
    FirmwareUpdate& update = Update();
    m_firmware->ConnectTo(update, linkOpen);
    connect(m_firmware, &TFirmwarePage::UpdateClicked, this, [this] {
        StartOperation(LoadText(kFirmwarePage));
        ShowOutcome(Update().FWUpdBtnClick());
    });
    connect(&update, &FirmwareUpdate::RunningChanged, this, [this, linkOpen](bool running) {
        // Back to what the connection allows: without one they stay disabled.
        const bool enable = !running && linkOpen();
        m_config->SetRestartEnabled(enable);
        m_config->SetFactorySettingsEnabled(enable);
    });
}
