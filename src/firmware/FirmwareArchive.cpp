#include "firmware/FirmwareArchive.h"

#include "protocol/Cp1251.h"
#include "protocol/Frame.h"

#include <zip.h>

#include <cmath>
#include <memory>

namespace {

const QByteArray kVersionMarker = QByteArrayLiteral("##$$##$$:");
const QByteArray kTagMarker = QByteArrayLiteral("##((##)):");
const QByteArray kProductTag = QByteArrayLiteral("KORVEL_MODEM");

struct ArchiveCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct EntryCloser {
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};

// The text from `from` up to the next zero byte or the end of the image.
QByteArray TextUntilZero(const QByteArray& image, qsizetype from) {
    const qsizetype zero = image.indexOf('\0', from);
    return image.mid(from, (zero < 0 ? image.size() : zero) - from);
}

// Digits with at most one "." (blanks around allowed), "." as the separator whatever the
// locale. Anything else, or a number too large to travel as hundredths, is no version.
bool ParseFileVersion(const QByteArray& text, double* version) {
    const QByteArray t = text.trimmed();
    if (t.isEmpty() || t.size() > 12)
        return false;
    int digits = 0;
    int dots = 0;
    for (char c : t) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else
            return false;
    }
    if (digits == 0 || dots > 1)
        return false;
    bool ok = false;
    const double v = QString::fromLatin1(t).toDouble(&ok); // "C" conversion, "." separator
    if (!ok || !std::isfinite(v) || v >= 1e6)
        return false;
    *version = v;
    return true;
}

int HwGeneration(int hundredths) {
    return hundredths < 200 ? 1 : hundredths < 300 ? 2 : 3;
}

} // namespace

int VersionGeneration(double version) {
    return version < 2.0 ? 1 : version < 3.0 ? 2 : 3;
}

qint32 FirmwareImage::ChunkCount() const {
    if (ChunkSize <= 0 || Size <= 0)
        return 0;
    return qint32((qint64(Size) + ChunkSize - 1) / ChunkSize);
}

QByteArray FirmwareImage::Chunk(qint32 p) const {
    if (p < 1 || p > ChunkCount())
        return QByteArray();
    const qint64 offset = qint64(p - 1) * ChunkSize;
    const qint64 length = qMin<qint64>(ChunkSize, qint64(Size) - offset);
    return TransferBytes.mid(qsizetype(offset), qsizetype(length));
}

void FirmwareImage::Rechunk(const FirmwareKey& key, int chunkSize) {
    if (chunkSize <= 0 || chunkSize == ChunkSize || TransferBytes.isEmpty())
        return;
    key.UnscrambleChunks(TransferBytes, ChunkSize);
    key.ScrambleChunks(TransferBytes, chunkSize);
    ChunkSize = chunkSize;
}

bool ExtractFirstEntry(const QByteArray& archive, const QByteArray& password, QByteArray* image) {
    image->clear();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return false;
    }
    std::unique_ptr<zip_t, ArchiveCloser> za(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    zip_error_fini(&error);
    if (!za) {
        zip_source_free(source); // still ours when the open failed
        return false;
    }
    if (zip_get_num_entries(za.get(), 0) < 1)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), 0, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    // A declared size beyond any real image is refused before a buffer is made for it.
    if (st.size > zip_uint64_t(kMaxFirmwareImageSize))
        return false;
    // Only plain and traditional PKWARE entries are firmware; anything else is refused here,
    // before the library tries (and, for unknown methods, leaks what it set up).
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE &&
        st.encryption_method != ZIP_EM_TRAD_PKWARE)
        return false;
    std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen_index_encrypted(za.get(), 0, 0, password.constData()));
    if (!entry)
        return false;
    QByteArray out(qsizetype(st.size), '\0');
    qint64 total = 0;
    // Read until the library reports the end: only then has it compared the entry's CRC, and
    // a wrong password that passed the one-byte check shows up here.
    for (;;) {
        char spare[256];
        char* at = total < out.size() ? out.data() + total : spare;
        const zip_uint64_t room =
            total < out.size() ? zip_uint64_t(out.size() - total) : zip_uint64_t(sizeof spare);
        const zip_int64_t n = zip_fread(entry.get(), at, room);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (total >= out.size())
            return false; // more data than the entry declares
        total += n;
    }
    if (total != out.size())
        return false;
    *image = std::move(out);
    return true;
}

FirmwareCheck ExamineFirmwareFile(const QByteArray& fileBytes, const FirmwareKey& key,
                                  const FirmwareTarget& target) {
    FirmwareCheck check;
    if (fileBytes.isEmpty()) {
        check.Result = FirmwareCheck::Outcome::EmptyFile;
        return check;
    }
    QByteArray archive = fileBytes;
    key.UnscrambleFile(archive);
    QByteArray image;
    if (!ExtractFirstEntry(archive, key.Password(), &image)) {
        check.Result = FirmwareCheck::Outcome::BadArchive;
        return check;
    }
    archive.clear();

    const qsizetype versionAt = image.indexOf(kVersionMarker);
    const qsizetype tagAt = image.indexOf(kTagMarker);
    if (versionAt < 0) {
        check.Result = FirmwareCheck::Outcome::NoVersion;
        return check;
    }
    const QByteArray versionText = TextUntilZero(image, versionAt + kVersionMarker.size());
    check.VersionText = FromCp1251(versionText);
    double version = 0;
    if (!ParseFileVersion(versionText, &version)) {
        check.Result = FirmwareCheck::Outcome::VersionNotNumber;
        return check;
    }
    if (tagAt < 0 || !TextUntilZero(image, tagAt).contains(kProductTag)) {
        check.Result = FirmwareCheck::Outcome::WrongDevice;
        return check;
    }
    check.Image.Version = version;
    if (VersionGeneration(version) != HwGeneration(target.HwVersion)) {
        check.Result = FirmwareCheck::Outcome::WrongGeneration;
        return check;
    }
    if (version < 2.12 && target.HwVersion >= 220) {
        check.Result = FirmwareCheck::Outcome::TooOldForHw;
        return check;
    }
    const int fw = target.FwVersion;
    check.DowngradeWarning =
        (fw > 117 && fw < 200 && version < 1.17) || (fw >= 204 && version >= 2.0 && version < 2.04);

    FirmwareImage& out = check.Image;
    out.Size = qint32(image.size());
    out.Checksum = CalcCrc16(image);
    out.ChunkSize = target.ChunkSize;
    key.ScrambleChunks(image, target.ChunkSize);
    out.TransferBytes = std::move(image);
    check.Result = FirmwareCheck::Outcome::Ready;
    return check;
}
