// Feeds arbitrary received lines through the dispatcher: the identity rows (version, serial,
// SIM) as the tool registers them, and stand-in rows that read fields the way the settings
// rows do (texts, integers, fields beyond the end).

#include "firmware/DeviceIdentity.h"
#include "protocol/Cp1251.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

struct Fixture {
    Fixture() : exchange(log), dispatcher(exchange, log) {
        log.AttachView([this](const QString& line) { logged += line.size(); });
        dispatcher.SerialNumberNotice = [this](const QString& sn) { logged += sn.size(); };
        dispatcher.SystemStartedNotice = [this] { ++logged; };
        const auto readAll = [this](const FrameFields& f) {
            for (qsizetype i = 2; i < 9; ++i) {
                if (i % 2 == 0)
                    logged += f.Text(i).size();
                else
                    logged += f.Integer(i);
            }
        };
        for (qint16 cmd : {40, 66, 100, 138, 153, 237, 261, 379})
            dispatcher.RegisterHandler(cmd, readAll);
        identity.RegisterHandlers(dispatcher);
    }
    TrafficLog log;
    Exchange exchange;
    Dispatcher dispatcher;
    DeviceIdentity identity;
    qint64 logged = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Fixture fixture;
    const QString line = FromCp1251(reinterpret_cast<const char*>(data), qsizetype(size));
    fixture.dispatcher.HandleIncomingLine(line);
    fixture.dispatcher.ParseMessage(line, false);
    return 0;
}
