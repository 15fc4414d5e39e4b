/*
 * Supplies the key that scrambles firmware files and hides their archive password, either built in
 * or read from an INI key file. Scrambling adds Amount(p), which is Base plus p modulo Period, to
 * each byte modulo 256. Unscrambling subtracts the same amount, so each pair undoes the other
 * exactly, and the stored password bytes are shifted the same way. FindFirmwareKeyFile picks the
 * file and ReadFirmwareKeyFile checks it field by field. LoadFirmwareKey uses the built-in key
 * only when no file is found, and WriteFirmwareKeyFile writes the same format back.
 */
#include "firmware/FirmwareKey.h"

#include "resources/StringTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The reader and the writer share these names, so a file written here reads back the same.
const QString kSection = QStringLiteral("Firmware");
const QString kBaseKey = QStringLiteral("Base");
const QString kPeriodKey = QStringLiteral("Period");
const QString kStoredKey = QStringLiteral("StoredPassword");

// This tool's own key, used when no key file is installed. Archives made for other key files
// need that key file beside the program or in the configuration folder.
constexpr quint8 kBuiltInBase = 167;
constexpr quint8 kBuiltInPeriod = 13;
constexpr std::array<quint8, FirmwareKey::StoredBytes> kBuiltInStored = {
    0xF2, 0x17, 0x1B, 0x20, 0x10, 0x18, 0xD0, 0xF4, 0x26, 0xD1, 0xF2, 0x24, 0x16, 0x0F, 0x11,
    0x1F, 0x0F, 0xD6, 0xDE, 0xDD, 0xE0, 0xE5, 0xED, 0xFD, 0x21, 0x14, 0x0B, 0x0D, 0x1B, 0xCF};

// A whole number in [min, max] written in decimal; nothing else accepted.
bool ReadByteValue(const QVariant& value, int min, int max, quint8* out) {
    if (value.typeId() != QMetaType::QString)
        return false; // a list ("1,2") or nothing at all
    const QString text = value.toString().trimmed();
    // At most three plain digits are allowed, so no sign gets through and "0255" is refused even
    // though its value is in range.
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int v = text.toInt();
    if (v < min || v > max)
        return false;
    *out = quint8(v);
    return true;
}

// Upper and lower case are both accepted. -1 marks any other character, which the caller treats as
// a bad pair.
int HexDigit(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    return -1;
}

} // namespace

FirmwareKey FirmwareKey::BuiltIn() {
    FirmwareKey key;
    key.Base = kBuiltInBase;
    key.Period = kBuiltInPeriod;
    key.Stored = kBuiltInStored;
    return key;
}

// Example with Base 10 and Period 3: Amount(4) is 10 + 1 = 11, so a stored byte 5 gives password
// byte 5 - 11 = 250 after wrapping modulo 256.
QByteArray FirmwareKey::Password() const {
    QByteArray password(StoredBytes, '\0');
    for (int i = 0; i < StoredBytes; ++i)
        password[i] = char(quint8(Stored[size_t(i)] - Amount(i)));
    return password;
}

// This adds the same amounts that Password subtracts, so Password afterwards returns exactly this
// input.
bool FirmwareKey::SetPassword(const QByteArray& password) {
    if (password.size() != StoredBytes)
        return false;
    for (int i = 0; i < StoredBytes; ++i)
        Stored[size_t(i)] = quint8(quint8(password.at(i)) + Amount(i));
    return true;
}

// The amount depends on the absolute offset, so a scrambled file must be unscrambled whole,
// starting at offset 0.
void FirmwareKey::ScrambleFile(QByteArray& bytes) const {
    char* d = bytes.data();
    for (qsizetype p = 0; p < bytes.size(); ++p)
        d[p] = char(quint8(d[p]) + Amount(p));
}

void FirmwareKey::UnscrambleFile(QByteArray& bytes) const {
    char* d = bytes.data();
    for (qsizetype p = 0; p < bytes.size(); ++p)
        d[p] = char(quint8(d[p]) - Amount(p));
}

// Positions restart at each chunk: with chunkSize 4, offset 5 gets Amount(1). A size of zero or
// less leaves the bytes as they are and avoids a modulo by zero. Moving to another chunk size
// means unscrambling with the old size before scrambling with the new one.
void FirmwareKey::ScrambleChunks(QByteArray& bytes, int chunkSize) const {
    if (chunkSize <= 0)
        return;
    char* d = bytes.data();
    for (qsizetype p = 0; p < bytes.size(); ++p)
        d[p] = char(quint8(d[p]) + Amount(p % chunkSize));
}

void FirmwareKey::UnscrambleChunks(QByteArray& bytes, int chunkSize) const {
    if (chunkSize <= 0)
        return;
    char* d = bytes.data();
    for (qsizetype p = 0; p < bytes.size(); ++p)
        d[p] = char(quint8(d[p]) - Amount(p % chunkSize));
}

QString FirmwareKeyFileName() {
    return QStringLiteral("korvel-firmware.ini");
}

QString FindFirmwareKeyFile() {
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(FirmwareKeyFileName());
    // An empty application directory would make the path relative to the working directory, so
    // that case is skipped.
    if (!QCoreApplication::applicationDirPath().isEmpty() && QFileInfo(beside).isFile())
        return beside;
    // The service tool's configuration folder, also when korvel-mkfw or korvel-sim asks.
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without a writable configuration location there is no second place to look.
    const QString config = generic.isEmpty()
                               ? QString()
                               : QDir(generic).filePath(QStringLiteral("Korvel Service Module"));
    if (!config.isEmpty()) {
        const QString inConfig = QDir(config).filePath(FirmwareKeyFileName());
        if (QFileInfo(inConfig).isFile())
            return inConfig;
    }
    return QString();
}

FirmwareKeySource ReadFirmwareKeyFile(const QString& path) {
    FirmwareKeySource source;
    source.Path = path;
    // Preset so that every early return below reports a malformed file. Only full success switches
    // the origin to File.
    source.From = FirmwareKeySource::Origin::Malformed;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        source.Why = FirmwareKeySource::Fault::Unreadable;
        return source;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        source.Why = FirmwareKeySource::Fault::NotIni;
        return source;
    }
    ini.beginGroup(kSection);
    FirmwareKey key;
    if (!ReadByteValue(ini.value(kBaseKey), 0, 255, &key.Base)) {
        source.Why = FirmwareKeySource::Fault::Base;
        return source;
    }
    // Period must be at least 1 because Amount takes the position modulo Period.
    if (!ReadByteValue(ini.value(kPeriodKey), 1, 255, &key.Period)) {
        source.Why = FirmwareKeySource::Fault::Period;
        return source;
    }
    const QVariant stored = ini.value(kStoredKey);
    const QString hex =
        stored.typeId() == QMetaType::QString ? stored.toString().trimmed() : QString();
    // Exactly two hex digits are needed per stored byte. The loop stops at the first bad pair, and
    // the partly filled key is discarded with this local copy.
    bool hexOk = hex.size() == 2 * FirmwareKey::StoredBytes;
    for (int i = 0; hexOk && i < FirmwareKey::StoredBytes; ++i) {
        const int hi = HexDigit(hex.at(2 * i));
        const int lo = HexDigit(hex.at(2 * i + 1));
        hexOk = hi >= 0 && lo >= 0;
        if (hexOk)
            key.Stored[size_t(i)] = quint8(hi * 16 + lo);
    }
    if (!hexOk) {
        // Says what is wrong without repeating the value.
        source.Why = FirmwareKeySource::Fault::StoredPassword;
        return source;
    }
    source.Key = key;
    source.From = FirmwareKeySource::Origin::File;
    return source;
}

// Fault::None falls through to the empty result.
QString FirmwareKeySource::Problem() const {
    // Looked up when shown: the operator may have switched the language since the file was read.
    switch (Why) {
    case Fault::None:
        break;
    case Fault::Unreadable:
        return LoadText(1400);
    case Fault::NotIni:
        return LoadText(1401);
    case Fault::Base:
        return LoadText(1402);
    case Fault::Period:
        return LoadText(1403);
    case Fault::StoredPassword:
        return LoadText(1404);
    }
    return {};
}

FirmwareKeySource LoadFirmwareKey() {
    const QString path = FindFirmwareKeyFile();
    if (path.isEmpty()) {
        // A default source already says BuiltIn with no fault.
        FirmwareKeySource source;
        source.Key = FirmwareKey::BuiltIn();
        return source;
    }
    return ReadFirmwareKeyFile(path);
}

bool WriteFirmwareKeyFile(const QString& path, const FirmwareKey& key, QString* error) {
    QString hex;
    // Two upper-case digits are written per byte, the layout the reader accepts.
    for (quint8 b : key.Stored)
        hex += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(kSection);
    ini.setValue(kBaseKey, QString::number(key.Base));
    ini.setValue(kPeriodKey, QString::number(key.Period));
    ini.setValue(kStoredKey, hex);
    ini.endGroup();
    // The flush comes before the status check so that write failures show up here. The message
    // names only the path, never the key.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}
