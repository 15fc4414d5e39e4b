// Before a step that loses the unit's settings (factory settings, a firmware update that
// clears them) the window offers to save them first into the backups folder, reading them
// from the unit when the values shown were not read from it. A backup that was wanted and
// failed stops the step.

#include "config/DeviceOperations.h"
#include "firmware/FirmwareUpdate.h"
#include "protocol/OperatorDialogs.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/SettingsBackup.h"
#include "ui/DeviceConfigBinding.h"
#include "ui/MainWindow.h"

#include <QDir>

namespace {
constexpr quint16 kOffer = 1474;
constexpr quint16 kSaved = 1475;
constexpr quint16 kBeforeFactory = 1476;
constexpr quint16 kBeforeFirmware = 1477;
} // namespace

Outcome TKVServMainF::OfferBackup(const QString& before) {
    if (!Dialogs().AskYesNo(LoadText(kOffer).arg(before)))
        return Outcome::Done(); // the operator goes on without one
    QString path;
    Outcome saved = SaveBackup(*m_session, BackupNeedsRead(*m_session), &path);
    if (saved.Ok()) {
        ShowNote(LoadText(kSaved).arg(QDir::toNativeSeparators(path)));
        return saved;
    }
    // Told here, where the operator decided; the step it stops needs no second box.
    Dialogs().Error(saved.Text());
    saved.Told = true;
    return saved;
}

void TKVServMainF::WireBackupOffer() {
    m_deviceConfig->FactoryResetStep = [this] {
        return m_session->Operations().FactoryReset(
            [this] { return OfferBackup(LoadText(kBeforeFactory)); });
    };
    Update().BeforeSettingsLost = [this] { return OfferBackup(LoadText(kBeforeFirmware)); };
}
