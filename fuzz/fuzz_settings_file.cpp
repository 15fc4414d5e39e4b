// Feeds arbitrary file contents through what loading a settings file or script does: decoding
// (byte-order mark, UTF-8 or 1251), cutting into lines, sorting each line and applying the
// settings and numbers lines to the rows the tool registers (identity and notice lines are
// refused before they reach a row).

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
