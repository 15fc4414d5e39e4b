#pragma once
// A copy of every setting of the connected unit, kept before an operation that loses them
// (factory reset, a firmware update that clears the settings). The file is what "Save all to
// file" writes, so "Read from file" or korvel-cli upload puts it back. The window and
// korvel-cli share one folder: $XDG_DATA_HOME/korvel-service/backups (by default
// ~/.local/share/korvel-service/backups), made private to the user.

#include "protocol/Outcome.h"

#include <QDateTime>
#include <QString>

class DeviceSession;

// The backups folder (not created).
QString SettingsBackupFolder();

// "<serial>_<yyyyMMdd-HHmmss>.txt": the serial number cut to letters, digits and '-' (others
// become '_'), so a device's answer can never name a path.
QString SettingsBackupFileName(const QString& serialNumber, const QDateTime& when);

// readFirst: read "Device Setup", "In/Outs" and all numbers from the unit first (false when
// the values the session holds were read from this unit already). Then writes the file in the
// backups folder; savedPath receives its path. A failure is told by the outcome; then nothing
// was written.
Outcome SaveBackup(DeviceSession& session, bool readFirst, QString* savedPath = nullptr);

// True when a backup must read the unit first: some setting it holds, or the numbers, were not
// read from the unit connected now.
bool BackupNeedsRead(DeviceSession& session);
