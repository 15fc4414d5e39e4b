// Feeds arbitrary file contents through what loading a settings file or script does: decoding
// by byte-order mark or 1251, cutting into lines, and applying them to the settings, numbers,
// status and identity rows the tool registers.

#include "FuzzDeviceRows.h"

#include "config/LinesFile.h"
#include "config/SettingsFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnsureApplication();
    static FuzzDeviceRows rows;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = SplitTextLines(DecodeTextFile(bytes));
    ApplySettingsLines(rows.dispatcher, lines);
    // What the script would hold is written back the same way a save does.
    const QByteArray written = EncodeTextLines(lines);
    if (written.size() < lines.size() * 2)
        __builtin_trap();
    return 0;
}
