/*
 * Builds firmware archives in memory with libzip. MakeZipArchive writes a ZIP holding the image as
 * its one entry into a buffer source and reads the finished bytes back. MakeFirmwareFile scrambles
 * that archive with the key, and DescribeImageMarkers checks the image's markers to produce a
 * warning text. Each failure returns false with a message naming the step.
 */
#include "FirmwareArchiveWriter.h"

#include <QStringList>

#include <zip.h>

namespace {

QString ZipError(zip_t* za) {
    return QString::fromLocal8Bit(zip_strerror(za));
}

} // namespace

bool MakeZipArchive(const QByteArray& image, const QByteArray& password,
                    const FirmwareArchiveOptions& options, QByteArray* archive, QString* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty buffer source for libzip to write the archive into; ZIP_TRUNCATE below starts the
    // archive from nothing.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!target) {
        *error = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return false;
    }
    zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &ze);
    if (!za) {
        *error = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        zip_source_free(target);
        return false;
    }
    zip_error_fini(&ze);
    zip_source_keep(target); // read back after zip_close

    // From here on, each failure drops the unfinished archive and releases this function's hold on
    // the target.
    auto fail = [&](const QString& what) {
        *error = what + QStringLiteral(": ") + ZipError(za);
        zip_discard(za);
        zip_source_free(target);
        return false;
    };
    // With freep 0 libzip neither copies nor frees the image bytes, so image must outlive
    // zip_close, which it does within this call.
    zip_source_t* data = zip_source_buffer(za, image.constData(), zip_uint64_t(image.size()), 0);
    if (!data)
        return fail(QStringLiteral("image buffer"));
    const zip_int64_t index =
        zip_file_add(za, options.EntryName.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A source that zip_file_add refused stays the caller's to free.
        zip_source_free(data);
        return fail(QStringLiteral("adding the image"));
    }
    // Level 9 only matters for deflate; stored entries ignore it.
    if (zip_set_file_compression(za, zip_uint64_t(index),
                                 options.Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9) != 0)
        return fail(QStringLiteral("compression"));
    if (options.Encrypt && zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE,
                                                   password.constData()) != 0)
        return fail(QStringLiteral("encryption"));
    if (zip_close(za) != 0) {
        *error = QStringLiteral("writing the archive: ") + ZipError(za);
        zip_discard(za);
        zip_source_free(target);
        return false;
    }

    bool ok = false;
    zip_stat_t st;
    zip_stat_init(&st);
    // The target's size is only known once the archive is written; the whole archive is read in
    // one call and taken only if every byte came.
    if (zip_source_open(target) == 0) {
        if (zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            QByteArray out(qsizetype(st.size), '\0');
            ok = zip_source_read(target, out.data(), st.size) == zip_int64_t(st.size);
            if (ok)
                *archive = out;
        }
        zip_source_close(target);
    }
    zip_source_free(target);
    // A failure to open, stat or read the target ends here with one message.
    if (!ok)
        *error = QStringLiteral("reading the archive back");
    return ok;
}

bool MakeFirmwareFile(const QByteArray& image, const FirmwareKey& key,
                      const FirmwareArchiveOptions& options, QByteArray* datFile, QString* error) {
    QByteArray archive;
    if (!MakeZipArchive(image, key.Password(), options, &archive, error))
        return false;
    key.ScrambleFile(archive);
    *datFile = archive;
    return true;
}

// An empty result means both markers were found. Only the text from the tag marker to the next NUL
// is searched, so KORVEL_MODEM elsewhere in the image does not count; the version marker is only
// looked for, and its number is not checked.
QString DescribeImageMarkers(const QByteArray& image) {
    QStringList problems;
    const qsizetype version = image.indexOf("##$$##$$:");
    if (version < 0)
        problems << QStringLiteral("no version marker \"##$$##$$:\"");
    const qsizetype tag = image.indexOf("##((##)):");
    if (tag < 0) {
        problems << QStringLiteral("no tag marker \"##((##)):\"");
    } else {
        const qsizetype zero = image.indexOf('\0', tag);
        if (!image.mid(tag, (zero < 0 ? image.size() : zero) - tag).contains("KORVEL_MODEM"))
            problems << QStringLiteral("the tag does not name KORVEL_MODEM");
    }
    return problems.join(QStringLiteral("; "));
}
