// Feeds arbitrary serial numbers, as a unit reports them, to the name of a settings backup:
// whatever the unit says, the name is one plain file name that stays inside the backups
// folder.

#include "protocol/Cp1251.h"
#include "session/SettingsBackup.h"

#include <QDir>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString folder = QStringLiteral("/home/user/.local/share/korvel-service/backups");
    static const QDateTime when(QDate(2026, 12, 13), QTime(9, 30, 15), Qt::UTC);
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    // The link carries code page 1251; the second way reaches every UTF-16 unit.
    const QString serial =
        data[0] & 1 ? FromCp1251(rest)
                    : QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2);
    const QString name = SettingsBackupFileName(serial, when);
    const QString path = QDir(folder).filePath(name);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)) || !name.endsWith(QLatin1String(".txt")) ||
        name.startsWith(QLatin1Char('.')) || name.toLocal8Bit().size() > 255)
        __builtin_trap();
    if (QDir::cleanPath(path) != path || QFileInfo(path).fileName() != name ||
        QFileInfo(path).absolutePath() != folder)
        __builtin_trap();
    return 0;
}
