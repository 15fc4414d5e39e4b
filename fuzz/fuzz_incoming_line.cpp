// Feeds arbitrary received lines through the dispatcher with the rows the tool registers.
// The first byte chooses the mode: odd, the rest is taken as it came; even, the rest gets a
// correct checksum after its first "*" (or after all of it), so that nearly every input gets
// past the frame check and reaches the handler of its command.

#include "FuzzDeviceRows.h"

#include "protocol/Cp1251.h"
#include "protocol/Frame.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnsureApplication();
    static FuzzDeviceRows rows;
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if ((data[0] & 1) == 0) {
        const qsizetype star = bytes.indexOf('*');
        if (star >= 0)
            bytes.truncate(star);
        bytes += '*' + QByteArray::number(CalcCrc16(bytes));
    }
    const QString line = FromCp1251(bytes.constData(), bytes.size());
    rows.dispatcher.HandleIncomingLine(line);
    rows.dispatcher.ParseMessage(line, false);
    return 0;
}
