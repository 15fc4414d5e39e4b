#include "resources/SettingsLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
QString& BaseOverride() {
    static QString folder;
    return folder;
}

// A real write probe: folder permissions and attributes differ too much between systems for a
// permission check to be trusted.
bool FolderIsWritable(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".korvel-probe-XXXXXX")));
    return probe.open();
}
} // namespace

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
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!programFolder.isEmpty() && FolderIsWritable(programFolder))
        return programFolder;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return config.isEmpty() ? programFolder : config;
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
