// Feeds arbitrary firmware files through the checks, in two ways chosen by the first byte:
// odd, the rest is an unscrambled ZIP archive (scrambled with the built-in key here, so the
// fuzzer works on ZIP structure); even, the rest is a firmware image, packed into a proper
// encrypted file first (so the fuzzer reaches the markers and the version text). The checks
// run for devices of each hardware generation. The packed image is stored, not deflated:
// deflating every input cost nine tenths of the run time, and reading deflated entries is
// covered by the archives of the first way.

#include "FirmwareArchiveWriter.h"
#include "firmware/FirmwareArchive.h"
#include "firmware/FirmwareKey.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FirmwareKey key = FirmwareKey::BuiltIn();
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray file;
    if (data[0] & 1) {
        file = rest;
        key.ScrambleFile(file);
    } else {
        FirmwareArchiveOptions options;
        options.Store = true;
        options.Encrypt = (data[0] & 2) == 0;
        QString error;
        if (!MakeFirmwareFile(rest, key, options, &file, &error))
            return 0;
    }
    static const FirmwareTarget targets[] = {{212, 220, 256}, {118, 150, 2048}, {0, 0, 2048}};
    const FirmwareTarget& target = targets[size % 3];
    const FirmwareCheck check = ExamineFirmwareFile(file, key, target);
    if (check.Result == FirmwareCheck::Outcome::Ready) {
        // Every chunk lies inside the image.
        const FirmwareImage& image = check.Image;
        qint64 total = 0;
        for (qint32 p = 0; p <= image.ChunkCount() + 1; ++p)
            total += image.Chunk(p).size();
        if (total != image.Size || image.TransferBytes.size() != image.Size)
            __builtin_trap();
    }
    return 0;
}
