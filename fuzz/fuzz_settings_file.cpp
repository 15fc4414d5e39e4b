// Feeds arbitrary file contents through what loading a settings file or script does: decoding
// by byte-order mark or 1251, cutting into lines, and applying them to stand-in settings rows
// that read their fields the way the real rows do.

#include "config/LinesFile.h"
#include "config/SettingsFile.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

struct Fixture {
    Fixture() : exchange(log), dispatcher(exchange, log) {
        const auto readAll = [this](const FrameFields& f) {
            for (qsizetype i = 2; i < 8; ++i) {
                if (i % 2 == 0)
                    applied += f.Text(i).size();
                else
                    applied += f.Integer(i);
            }
        };
        for (qint16 cmd : {102, 140, 155, 233, 239, 263, 278, 381})
            dispatcher.RegisterHandler(cmd, readAll);
    }
    TrafficLog log;
    Exchange exchange;
    Dispatcher dispatcher;
    qint64 applied = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Fixture fixture;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = SplitTextLines(DecodeTextFile(bytes));
    ApplySettingsLines(fixture.dispatcher, lines);
    // What the script would hold is written back the same way a save does.
    const QByteArray written = EncodeTextLines(lines);
    if (written.size() < lines.size() * 2)
        __builtin_trap();
    return 0;
}
