// Feeds arbitrary key files to the reader of the firmware key: a file is a key or a malformed
// file with its reason, never half of one; a key read back from what the writer makes of it
// is the same key.

#include "FuzzScratch.h"

#include "firmware/FirmwareKey.h"

#include <QDateTime>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

bool SameKey(const FirmwareKey& a, const FirmwareKey& b) {
    return a.Base == b.Base && a.Period == b.Period && a.Stored == b.Stored;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir& dir = FuzzScratch();
    static const QString path = dir.filePath(QStringLiteral("key.ini"));
    static const QString again = dir.filePath(QStringLiteral("again.ini"));
    // The ini reader keeps what it read of a path until the file's size or time changes: each
    // input gets a time of its own, so none passes for the one before. (A new name per input
    // instead grew that cache, and the leak check it set off cost most of a run.)
    static qint64 run = 0;
    ++run;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size) ||
            !file.flush() || // the time is set after the last write
            !file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + run, Qt::UTC),
                              QFileDevice::FileModificationTime))
            __builtin_trap();
    }
    const FirmwareKeySource source = ReadFirmwareKeyFile(path);
    const bool fault = source.Why != FirmwareKeySource::Fault::None;
    if (source.Usable() == fault || source.Usable() != source.Problem().isEmpty())
        __builtin_trap();
    if (source.Usable()) {
        if (source.Key.Period == 0 || source.Key.Password().size() != FirmwareKey::StoredBytes)
            __builtin_trap();
        if (!WriteFirmwareKeyFile(again, source.Key))
            __builtin_trap();
        const FirmwareKeySource back = ReadFirmwareKeyFile(again);
        if (!back.Usable() || !SameKey(back.Key, source.Key))
            __builtin_trap();
        QFile::remove(again);
    }
    return 0;
}
