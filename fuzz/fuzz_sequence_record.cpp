// Feeds arbitrary record contents to the request-number record a run starts from: any file
// at that place gives a number (the stored one, or a random start), and the number saved
// back is the one the next run reads.

#include "FuzzScratch.h"

#include "protocol/SequenceStore.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

// What the record holds when it is one of ours: 1 to 5 digits, at most 65535, blanks around.
bool Canonical(const QByteArray& bytes, quint16* value) {
    const QByteArray text = bytes.trimmed();
    if (bytes.size() > 16 || text.isEmpty() || text.size() > 5)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const uint v = text.toUInt();
    if (v > 0xFFFF)
        return false;
    *value = quint16(v);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = FuzzScratch().filePath(QStringLiteral("state/sequence"));
    static const SequenceStore store(path);
    // The first save makes the folder, as a first run's does.
    static const bool folderMade = store.Save(1);
    if (!folderMade)
        __builtin_trap();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile record(path);
        if (!record.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            record.write(bytes) != bytes.size())
            __builtin_trap();
    }
    const quint16 next = store.LoadNext();
    quint16 stored = 0;
    if (Canonical(bytes, &stored) && next != stored)
        __builtin_trap();
    if (!store.Save(next) || store.LoadNext() != next)
        __builtin_trap();
    return 0;
}
