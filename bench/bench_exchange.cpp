// How close a run of read requests comes to the wire limit: the tool's core against the
// simulator on a pseudo-terminal, its answers paced at 115200 baud as a real line would be.
// Prints exchanges per second, the share of the time the wire was busy, and the cost per
// exchange without pacing (the tool's own overhead).

#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "transport/ConnectionManager.h"
#include "transport/DeviceSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kExchanges = 300;
constexpr int kBaud = 115200;

void Run(int baud) {
    DeviceSimulator sim;
    PtyPort pty;
    QString error;
    if (!pty.Open(&error)) {
        std::fprintf(stderr, "pseudo-terminal: %s\n", qPrintable(error));
        return;
    }
    pty.SetBaudRate(baud);
    pty.Attach(&sim);
    DeviceSession session;
    if (!session.Connection().OpenComLink(pty.SlavePath(), 5000)) {
        std::fprintf(stderr, "handshake failed\n");
        return;
    }
    Exchange& link = session.Link();
    qint64 deviceBytes = 0;
    QObject::connect(&sim, &DeviceSimulator::Transmit,
                     [&deviceBytes](const QByteArray& bytes) { deviceBytes += bytes.size(); });
    QElapsedTimer clock;
    clock.start();
    int ok = 0;
    for (int i = 0; i < kExchanges; ++i) {
        const QString frame = link.BuildMessage(380, QString());
        ok += link.SendAndWait(frame, 379) ? 1 : 0;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    // Only the device's answers are paced here (the pseudo-terminal carries the requests at
    // once): the wire share is the paced time over the whole time.
    const double wireSeconds = deviceBytes * 10.0 / kBaud;
    std::printf("%-22s %d/%d answered, %.0f exchanges/s, %.2f ms each",
                baud ? "paced at 115200:" : "unpaced:", ok, kExchanges, kExchanges / seconds,
                1000.0 * seconds / kExchanges);
    if (baud)
        std::printf(", device's answers on the wire %.0f%% of the time",
                    100.0 * wireSeconds / seconds);
    std::printf("\n");
    session.Connection().CloseConnection();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Run(kBaud);
    Run(0);
    return 0;
}
