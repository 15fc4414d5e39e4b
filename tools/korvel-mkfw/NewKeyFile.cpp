/*
 * Makes and saves a new firmware key. RandomFirmwareKey draws the scrambling constants and the
 * password; WriteNewKeyFile writes them as an owner-only text and leaves no file behind when any
 * step fails.
 */
#include "NewKeyFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

FirmwareKey RandomFirmwareKey() {
    QRandomGenerator* random = QRandomGenerator::system();
    FirmwareKey key;
    key.Base = quint8(random->bounded(256));
    // Period is drawn from 1 to 255 and is never 0; Base may be any byte.
    key.Period = quint8(random->bounded(1, 256));
    QByteArray password(FirmwareKey::StoredBytes, '\0');
    for (char& c : password)
        c = char(random->bounded(0x21, 0x7F));
    key.SetPassword(password);
    // The local copy is zeroed once the key holds the password.
    password.fill('\0');
    return key;
}

bool WriteNewKeyFile(const QString& path, const FirmwareKey& key, QString* reason) {
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        *reason = QStringLiteral("exists");
        return false;
    }
    QString stored;
    // Each stored byte becomes two uppercase hex digits, so 10 becomes "0A".
    for (quint8 b : key.Stored)
        stored += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    // The layout of FirmwareKey.h; the password is only in its stored form.
    const QByteArray text = QStringLiteral("[Firmware]\nBase=%1\nPeriod=%2\nStoredPassword=%3\n")
                                .arg(key.Base)
                                .arg(key.Period)
                                .arg(stored)
                                .toLatin1();
    QFile file(path);
    // NewOnly: a file that appeared meanwhile is not overwritten either.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *reason = file.errorString();
        return false;
    }
    if (file.write(text) != text.size() || !file.flush()) {
        *reason = file.errorString();
        file.close();
        file.remove();
        return false;
    }
    // Errors that show up on close are checked too, and the file is removed when they occur.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        file.remove();
        return false;
    }
    return true;
}
