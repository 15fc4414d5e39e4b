// Feeds arbitrary archives through the firmware file checks. The input is taken as the
// unscrambled ZIP archive and scrambled with the built-in key first, so the fuzzer works on
// ZIP structure; the checks then run for devices of each hardware generation.

#include "firmware/FirmwareArchive.h"
#include "firmware/FirmwareKey.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FirmwareKey key = FirmwareKey::BuiltIn();
    QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    key.ScrambleFile(file);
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
