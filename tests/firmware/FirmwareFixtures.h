#pragma once
// Firmware images and keys for the tests: images with their markers where a test wants them,
// a key of the tests' own, and ".dat" files made in-process with the archive writer.

#include "FirmwareArchiveWriter.h"
#include "firmware/FirmwareKey.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

// A key unlike the built-in one, so that a test shows which key was used.
inline FirmwareKey TestKey() {
    FirmwareKey key;
    key.Base = 0x3C;
    key.Period = 7;
    key.SetPassword(QByteArrayLiteral("Test-Key_For.Korvel+Firmware#1"));
    return key;
}

// Bytes that cannot hold a marker by chance ('#' never occurs), with the markers placed:
// version marker and text (unless empty) near the start, the tag marker and text after it.
inline QByteArray MakeImage(int size, const QByteArray& version = "2.15",
                            const QByteArray& tag = "KORVEL_MODEM v2", quint32 seed = 1) {
    QRandomGenerator random(seed);
    QByteArray image(size, '\0');
    for (char& c : image) {
        c = char(random.bounded(256));
        if (c == '#')
            c = 'x';
    }
    QByteArray head;
    if (!version.isNull())
        head += QByteArrayLiteral("##$$##$$:") + version + '\0';
    if (!tag.isNull())
        head += QByteArrayLiteral("##((##)):") + tag + '\0';
    image.replace(16, head.size(), head);
    return image.left(qMax(size, int(head.size()) + 16));
}

inline QByteArray MakeDat(const QByteArray& image, const FirmwareKey& key,
                          FirmwareArchiveOptions options = {}) {
    QByteArray dat;
    QString error;
    if (!MakeFirmwareFile(image, key, options, &dat, &error))
        qFatal("making a firmware file: %s", qPrintable(error));
    return dat;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
