#pragma once
// Makes a ".dat" firmware file from a firmware image: a ZIP archive in memory whose only entry
// is the image, encrypted with traditional PKWARE encryption under the key's password, then
// every byte scrambled by its position with the key's constants.

#include "firmware/FirmwareKey.h"

#include <QByteArray>
#include <QString>

struct FirmwareArchiveOptions {
    QString EntryName = QStringLiteral("firmware.bin");
    bool Store = false;  // stored instead of deflated
    bool Encrypt = true; // without encryption the password plays no part
};

// The plain ZIP archive (not scrambled); false with a message on failure.
bool MakeZipArchive(const QByteArray& image, const QByteArray& password,
                    const FirmwareArchiveOptions& options, QByteArray* archive, QString* error);

// The ".dat" file: MakeZipArchive with the key's password, then the key's scrambling.
bool MakeFirmwareFile(const QByteArray& image, const FirmwareKey& key,
                      const FirmwareArchiveOptions& options, QByteArray* datFile, QString* error);

// Whether the image holds the version marker with a number and the tag "KORVEL_MODEM";
// a text for the maker when it does not (the file is made all the same).
QString DescribeImageMarkers(const QByteArray& image);
