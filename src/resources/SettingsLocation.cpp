/*
 * Decides where the settings folder and capture file live, and builds their paths. Every path
 * getter goes through SettingsBaseFolder. That returns the override when one is set; otherwise it
 * reruns ChooseSettingsBase on each call, which may write a probe file in the program folder each
 * time. So the answer can change between calls if that folder's writability changes.
 */
#include "resources/SettingsLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
// A function-local static, created empty on first use; an empty value means no override is in
// force.
QString& BaseOverride() {
    static QString folder;
    return folder;
}

// A real write probe: folder permissions and attributes differ too much between systems for a
// permission check to be trusted.
bool FolderIsWritable(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    // The XXXXXX part is replaced with random characters. The probe is removed again when it goes
    // out of scope, so a successful check leaves nothing behind.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".korvel-probe-XXXXXX")));
    return probe.open();
}
} // namespace

bool IsInstalledProgramFolder(const QString& folder) {
    const QDir bin(folder);
    if (folder.isEmpty() || bin.dirName() != QLatin1String("bin"))
        return false;
    const QString entry =
        QStringLiteral("../share/applications/%1.desktop").arg(QStringLiteral(KORVEL_DESKTOP_ID));
    return QFileInfo(bin.filePath(entry)).isFile();
}

QString ChooseSettingsBase(const QString& programFolder, const QString& configFolder) {
    // Example: a writable portable copy in /home/u/korvel gives beside true and is used. /usr/bin
    // holding the desktop entry counts as installed and gives the configuration folder. When the
    // configuration folder is empty, the program folder is returned even if it is not writable.
    const bool beside = !programFolder.isEmpty() && !IsInstalledProgramFolder(programFolder) &&
                        FolderIsWritable(programFolder);
    if (beside || configFolder.isEmpty())
        return programFolder;
    return configFolder;
}

QString SettingsFolderName() {
    return QStringLiteral("ZAZivi_INI");
}
QString MainSettingsFileName() {
    return QStringLiteral("ZAZivi.ini");
}
QString TrafficSettingsFileName() {
    return QStringLiteral("ZAZiviTransferView.ini");
}
QString CaptureFileName() {
    return QStringLiteral("KVCapture.txt");
}

void SetSettingsBaseFolderOverride(const QString& folder) {
    BaseOverride() = folder;
}

QString SettingsBaseFolder() {
    if (!BaseOverride().isEmpty())
        return BaseOverride();
    return ChooseSettingsBase(QCoreApplication::applicationDirPath(),
                              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString SettingsFolderPath() {
    return QDir(SettingsBaseFolder()).filePath(SettingsFolderName());
}
QString CaptureFilePath() {
    return QDir(SettingsBaseFolder()).filePath(CaptureFileName());
}
QString MainSettingsFilePath() {
    return QDir(SettingsFolderPath()).filePath(MainSettingsFileName());
}
QString TrafficSettingsFilePath() {
    return QDir(SettingsFolderPath()).filePath(TrafficSettingsFileName());
}

bool EnsureSettingsFolder() {
    const QString folder = SettingsFolderPath();
    if (QFileInfo(folder).isDir())
        return false;
    QDir().mkpath(folder);
    return true;
}
