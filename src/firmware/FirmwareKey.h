#pragma once
// The firmware key: the scrambling constants B (base) and N (period) and the 30 stored bytes
// of the archive password. They must match whoever makes the ".dat" files, so they live in a
// small key file, korvel-firmware.ini, read at start:
//
//   [Firmware]
//   Base=<0..255>
//   Period=<1..255>
//   StoredPassword=<60 hexadecimal digits>
//
// Looked up beside the program, else in the user's configuration folder; without a file the
// built-in key of this tool applies. A file that is present but malformed is an error, never
// replaced by the built-in key. The password itself is never logged or shown.

#include <QByteArray>
#include <QString>

#include <array>

struct FirmwareKey {
    static constexpr int StoredBytes = 30;

    quint8 Base = 0;
    quint8 Period = 1;
    std::array<quint8, StoredBytes> Stored{};

    // The key this tool uses when no key file is found.
    static FirmwareKey BuiltIn();

    // Password byte i = stored byte i - (B + (i mod N)), modulo 256.
    QByteArray Password() const;
    // The stored bytes for a given password (the inverse of Password); false unless the
    // password has exactly 30 bytes.
    bool SetPassword(const QByteArray& password);

    // The amount added to the byte at position p: B + (p mod N), modulo 256.
    quint8 Amount(qint64 position) const { return quint8(Base + position % Period); }

    // Whole file: the byte at file offset p gets +/- Amount(p).
    void ScrambleFile(QByteArray& bytes) const;
    void UnscrambleFile(QByteArray& bytes) const;
    // Transfer image: the position counts from 0 at the start of every chunk.
    void ScrambleChunks(QByteArray& bytes, int chunkSize) const;
    void UnscrambleChunks(QByteArray& bytes, int chunkSize) const;
};

// Where a key came from and whether it can be used.
struct FirmwareKeySource {
    enum class Origin {
        BuiltIn,   // no key file found
        File,      // read from Path
        Malformed, // Path exists but cannot be used; Why says why
    };
    // What is wrong with a malformed file.
    enum class Fault {
        None,
        Unreadable,
        NotIni,
        Base,
        Period,
        StoredPassword,
    };

    FirmwareKey Key;
    Origin From = Origin::BuiltIn;
    QString Path;
    Fault Why = Fault::None;

    bool Usable() const { return From != Origin::Malformed; }
    // Why the file cannot be used, in the interface language at the moment of the call; empty
    // for a usable key. Never contains the password.
    QString Problem() const;
};

QString FirmwareKeyFileName(); // "korvel-firmware.ini"

// The key file the tool uses: beside the program when it is there, else in the tool's folder
// of the user's configuration ("Korvel Service Module"); empty when neither exists.
QString FindFirmwareKeyFile();

// Reads one key file. A missing, unreadable or malformed file gives Origin::Malformed.
FirmwareKeySource ReadFirmwareKeyFile(const QString& path);

// FindFirmwareKeyFile, then ReadFirmwareKeyFile; the built-in key when there is no file.
FirmwareKeySource LoadFirmwareKey();

// Writes a key file (for the maker of the archives and for tests).
bool WriteFirmwareKeyFile(const QString& path, const FirmwareKey& key, QString* error = nullptr);
