#include "session/SettingsBackup.h"

#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/LinesFile.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsFile.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/OperationGate.h"
#include "resources/PrivateFolder.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <optional>

namespace {

constexpr quint16 kBackupStep = 1350;
constexpr quint16 kFolderNotMade = 1351;
constexpr int kMaxSerialChars = 40;

} // namespace

QString SettingsBackupFolder() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value would depend on the working folder: ignored, as the standard says.
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/korvel-service/backups");
}

QString SettingsBackupFileName(const QString& serialNumber, const QDateTime& when) {
    QString serial;
    for (const QChar c : serialNumber.left(kMaxSerialChars)) {
        const bool safe = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-');
        serial += safe ? c : QLatin1Char('_');
    }
    if (serial.isEmpty())
        serial = QStringLiteral("unknown");
    return serial + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".txt");
}

namespace {

Outcome WriteBackup(DeviceSession& session, bool readFirst, QString* savedPath) {
    const QString step = LoadText(kBackupStep);
    QPointer<DeviceSession> alive(&session);
    if (readFirst) {
        // Inside an operation that already holds the gate (a factory reset, an update) the
        // reads run as its steps; on their own they hold it themselves.
        std::optional<OperationScope> busy;
        if (!session.Gate().Busy()) {
            busy.emplace(session.Gate());
            if (!busy->Entered())
                return Outcome::Failure(Outcome::Cause::Busy, step);
        }
        for (TabOperation tab : {TabOperation::ReadDeviceSetup, TabOperation::ReadInOuts}) {
            const Outcome read = session.Operations().Run(tab);
            if (!alive)
                return Outcome::Failure(Outcome::Cause::DeviceLost, step);
            if (!read.Ok())
                return read.Step.isEmpty() ? Outcome::Failure(read.Why, step, read.Detail) : read;
            if (!session.IsConnected())
                return Outcome::Failure(Outcome::Cause::DeviceLost, step);
        }
    }

    // Collected first and written as a whole, as "Save all to file" does, but with the texts
    // as the unit holds them: the backup is what the unit had, asked about nothing.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    session.Settings().SetFileTextsAsHeld(true);
    const bool whole = WriteSettingsLines(out, session.Settings(), session.NumberRows());
    session.Settings().SetFileTextsAsHeld(false);
    out.close();
    if (!alive)
        return Outcome::Failure(Outcome::Cause::DeviceLost, step);
    if (!whole)
        return Outcome::Failure(Outcome::Cause::Failed, step);

    const QString folder = SettingsBackupFolder();
    if (!MakePrivateFolder(folder))
        return Outcome::Failure(Outcome::Cause::Failed, step, LoadText(kFolderNotMade).arg(folder));
    const QDateTime now = QDateTime::currentDateTime();
    const QString name = SettingsBackupFileName(session.Identity().SerialNumber, now);
    QString path = QDir(folder).filePath(name);
    // Two backups within one second keep both.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = QDir(folder).filePath(name.chopped(4) + QStringLiteral("-%1.txt").arg(n));
    QString reason;
    // The unit's whole set-up: the user's alone, whatever the umask.
    if (!WritePrivateFile(path, bytes, &reason))
        return Outcome::Failure(Outcome::Cause::Failed, step, reason);
    if (savedPath)
        *savedPath = path;
    return Outcome::Done();
}

} // namespace

Outcome SaveBackup(DeviceSession& session, bool readFirst, QString* savedPath) {
    // On its own a row of its own; before a reset or an update, the file that operation made.
    return session.RecordOperation(QStringLiteral("backup"), [&session, readFirst, savedPath] {
        QString path;
        const Outcome saved = WriteBackup(session, readFirst, &path);
        if (saved.Ok()) {
            session.NoteOperationFile(path);
            if (savedPath)
                *savedPath = path;
        }
        return saved;
    });
}

bool BackupNeedsRead(DeviceSession& session) {
    const UnitModel& origin = session.Unit();
    if (!origin.NumbersReadFromThisUnit())
        return true;
    for (int i = 0; i < SettingCount; ++i) {
        const Setting s = Setting(i);
        if (session.Settings().Offered(s) && !origin.ReadFromThisUnit(s))
            return true;
    }
    return false;
}
