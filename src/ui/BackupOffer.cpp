// Before a step that loses the unit's settings (factory settings, a firmware update that
// clears them) the window saves them into the backups folder when the operator chose so in
// the step's plan, reading them from the unit first when the values shown were not read from
// it. A backup that was wanted and failed stops the step.

#include "firmware/FirmwareUpdate.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/SettingsBackup.h"
#include "ui/MainWindow.h"
#include "ui/OperatorDialogs.h"

#include <QDir>

namespace {
constexpr quint16 kSaved = 1475;
} // namespace

Outcome TKVServMainF::SaveBackupFirst() {
    QString path;
    Outcome saved = SaveBackup(*m_session, BackupNeedsRead(*m_session), &path);
    if (saved.Ok()) {
        ShowNote([path] { return LoadText(kSaved).arg(QDir::toNativeSeparators(path)); }, path);
        return saved;
    }
    // Told here, where the backup was made; the step it stops needs no second box.
    Dialogs().Error(saved.Text());
    saved.Told = true;
    return saved;
}

void TKVServMainF::WireBackupOffer() {
    m_session->SetBackupBeforeSettingsLost([this] { return SaveBackupFirst(); });
}
