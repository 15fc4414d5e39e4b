/*
 * Declares the firmware-update options on a command-line parser and, once the parser has processed
 * the arguments, copies their checked values into a SimFirmware's settings fields.
 * DeclareFirmwareOptions has to run before the parser processes the arguments. ReadFirmwareOptions
 * then reads the key, the chunk order, the cancel chunk and the counted values in that order, and
 * stops at the first refused value with a message in *error. Fields set before that point stay
 * changed. The drop-last-ack flag and the image path are assigned whether or not their options
 * were given.
 */
#include "SimFirmwareOptions.h"

#include "SimFirmware.h"

#include <QCommandLineParser>

void DeclareFirmwareOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("key"),
         QStringLiteral("Firmware key file (default: the service tool's lookup of "
                        "korvel-firmware.ini, else the built-in key)."),
         QStringLiteral("file")},
        {QStringLiteral("chunk-order"),
         QStringLiteral("Firmware update: ask for these chunks first, e.g. 1,3,2,2; then for "
                        "the lowest one still missing."),
         QStringLiteral("list")},
        {QStringLiteral("cancel-at"),
         QStringLiteral("Firmware update: cancel (67) when chunk N arrives."), QStringLiteral("N")},
        {QStringLiteral("drop-last-ack"),
         QStringLiteral("Firmware update: lose the acknowledgement of the last chunk (and of its "
                        "resends); the image is installed all the same.")},
        {QStringLiteral("lose-request"),
         QStringLiteral("Firmware update: the Nth chunk request is lost on the way (wrong "
                        "checksum); the device asks again after --request-repeat-ms."),
         QStringLiteral("N")},
        {QStringLiteral("request-repeat-ms"),
         QStringLiteral("Firmware update: ask again for a chunk that has not come after this "
                        "many milliseconds (default 3000)."),
         QStringLiteral("ms")},
        {QStringLiteral("write-image"),
         QStringLiteral("Firmware update: write each image received whole and checked to this "
                        "file."),
         QStringLiteral("file")},
    });
}

// The key comes from the file named by --key when that option is given, otherwise from
// LoadFirmwareKey. An unusable key is refused before any other field is touched, and the message
// carries the source's path and its problem.
bool ReadFirmwareOptions(const QCommandLineParser& parser, SimFirmware* firmware, QString* error) {
    const FirmwareKeySource key = parser.isSet(QStringLiteral("key"))
                                      ? ReadFirmwareKeyFile(parser.value(QStringLiteral("key")))
                                      : LoadFirmwareKey();
    if (!key.Usable()) {
        *error = QStringLiteral("key file %1: %2").arg(key.Path, key.Problem());
        return false;
    }
    firmware->Key = key.Key;
    // A given list replaces RequestOrder as a whole. Items are trimmed, so "1, 3,2,2" gives
    // [1,3,2,2]. Zero and negative numbers pass, which the request order deliberately keeps. An
    // empty item, as in "1,,2", fails, and it leaves the list partly filled.
    if (parser.isSet(QStringLiteral("chunk-order"))) {
        firmware->RequestOrder.clear();
        for (const QString& item :
             parser.value(QStringLiteral("chunk-order")).split(QLatin1Char(','))) {
            bool ok = false;
            const int n = item.trimmed().toInt(&ok);
            if (!ok) {
                *error = QStringLiteral("--chunk-order wants whole numbers separated by ',', "
                                        "not '%1'")
                             .arg(parser.value(QStringLiteral("chunk-order")));
                return false;
            }
            firmware->RequestOrder << n;
        }
    }
    if (parser.isSet(QStringLiteral("cancel-at"))) {
        bool ok = false;
        firmware->CancelAtChunk = parser.value(QStringLiteral("cancel-at")).toInt(&ok);
        // Zero would mean never, so the option refuses 0 and anything below it. The field is
        // written before the check, so a refused value stays in CancelAtChunk.
        if (!ok || firmware->CancelAtChunk < 1) {
            *error = QStringLiteral("--cancel-at wants a chunk number of at least 1");
            return false;
        }
    }
    // These options share one check, a whole number of at least Min. The value is stored in the
    // target before the check, so a refused value remains in the field even though false is
    // returned.
    const struct {
        const char* Name;
        int* Target;
        int Min;
    } counts[] = {{"lose-request", &firmware->LoseRequest, 1},
                  {"request-repeat-ms", &firmware->RequestRepeatMs, 1}};
    for (const auto& c : counts) {
        const QString name = QLatin1String(c.Name);
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        *c.Target = parser.value(name).toInt(&ok);
        if (!ok || *c.Target < c.Min) {
            *error =
                QStringLiteral("--%1 wants a whole number of at least %2").arg(name).arg(c.Min);
            return false;
        }
    }
    // Both are assigned unconditionally. An absent --write-image gives an empty path, which means
    // the image is written nowhere.
    firmware->DropLastAck = parser.isSet(QStringLiteral("drop-last-ack"));
    firmware->ImageOutputPath = parser.value(QStringLiteral("write-image"));
    return true;
}
