#pragma once
// A ".dat" firmware file, from outside in: every byte scrambled by position, a ZIP archive whose
// first entry (traditional PKWARE encryption) is the firmware image, and in the image a version
// marker "##$$##$$:" and a tag marker "##((##)):" naming "KORVEL_MODEM". ExamineFirmwareFile
// checks a loaded file in the order the operator's messages are given and turns it into the
// transfer image; it shows nothing itself.

#include "firmware/FirmwareKey.h"

#include <QByteArray>
#include <QString>

// The prepared image handed to the update sequence.
struct FirmwareImage {
    QByteArray TransferBytes; // the plain image, re-scrambled per chunk of ChunkSize
    qint32 Size = 0;          // length of the plain image
    quint16 Checksum = 0;     // CRC-16 of the plain image
    double Version = 0;       // the number after the version marker
    int ChunkSize = 0;        // the chunk size the transfer bytes were scrambled for

    void Clear() { *this = FirmwareImage(); }
    bool Empty() const { return TransferBytes.isEmpty(); }
    // Chunks of ChunkSize (the last may be shorter); 0 when there is nothing to send.
    qint32 ChunkCount() const;
    // Bytes of chunk p (1-based); empty outside 1..ChunkCount().
    QByteArray Chunk(qint32 p) const;
    // Re-scrambles the transfer bytes for another chunk size.
    void Rechunk(const FirmwareKey& key, int chunkSize);
};

struct FirmwareCheck {
    enum class Outcome {
        Ready,            // Image filled
        EmptyFile,        // 315
        BadArchive,       // 312: no archive, no entry, wrong password, damaged, too large
        NoVersion,        // 314
        WrongDevice,      // 313
        WrongGeneration,  // 332
        TooOldForHw,      // 337
        VersionNotNumber, // the text after the version marker is not a number
    };

    Outcome Result = Outcome::BadArchive;
    bool DowngradeWarning = false; // 336 (only with Ready)
    QString VersionText;           // as found after the marker (NoVersion excepted)
    FirmwareImage Image;
};

// Entries that declare more than this are refused before any buffer is made for them.
constexpr qint64 kMaxFirmwareImageSize = 16 * 1024 * 1024;

// The device side of the checks: versions in hundredths as the identity holds them.
struct FirmwareTarget {
    int FwVersion = 0;
    int HwVersion = 0;
    int ChunkSize = 0;
};

// fileBytes is the whole file as loaded (it is unscrambled in a copy).
FirmwareCheck ExamineFirmwareFile(const QByteArray& fileBytes, const FirmwareKey& key,
                                  const FirmwareTarget& target);

// Entry 0 of an unscrambled archive, extracted with the password and checked against its CRC
// (the whole entry is read until the library reports the end). False for anything else.
bool ExtractFirstEntry(const QByteArray& archive, const QByteArray& password, QByteArray* image);

// Hardware generation of a version: 1 below 2.00, 2 below 3.00, 3 from there on.
int VersionGeneration(double version);
