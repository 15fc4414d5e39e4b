// The "Firmware Updater" page and the firmware update: the page's buttons and progress, the
// configuration bar's restart and factory buttons while an update runs, and the page control's
// update mode after the loader wait.

#include "firmware/FirmwareUpdate.h"
#include "protocol/Exchange.h"
#include "transport/DeviceSession.h"
#include "ui/ConfigBar.h"
#include "ui/FirmwarePage.h"
#include "ui/MainWindow.h"

void TKVServMainF::WireFirmwareUpdate() {
    const auto linkOpen = [this] { return m_session->Link().Connected; };
    m_firmware->ConnectTo(*m_update, linkOpen);
    connect(m_update.get(), &FirmwareUpdate::RunningChanged, this, [this, linkOpen](bool running) {
        // Back to what the connection allows: without one they stay disabled.
        const bool enable = !running && linkOpen();
        m_config->SetRestartEnabled(enable);
        m_config->SetFactorySettingsEnabled(enable);
    });
    connect(m_update.get(), &FirmwareUpdate::UpdateModeRequested, this,
            [this](bool on) { SetUpdateMode(on); });
}
