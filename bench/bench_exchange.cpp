// How close a run of read requests comes to the wire limit: the tool's core against the
// simulator on a pseudo-terminal, its answers paced at 115200 baud as a real line would be.
// Prints exchanges per second, the share of the time the wire was busy, and the cost per
// exchange without pacing (the tool's own overhead).
// With the scripted hidapi linked in, also the USB link: the simulator behind the fake USB
// device answers each request a few milliseconds after it arrived, once with the polling as
// it was (one report per 20 ms tick) and once as it is.

#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"

#include "transport/UsbLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#ifdef KORVEL_BENCH_FAKE_HID
#include "FakeHid.h"
#include "FakeHidSimulator.h"
#endif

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

#ifdef KORVEL_BENCH_FAKE_HID
// The device's reaction time on USB: it answers this long after a request arrived.
constexpr int kUsbDeviceDelayMs = 3;
constexpr int kUsbExchanges = 150;

void RunUsb(bool asBefore) {
    FakeHid::Reset();
    FakeHid::Plug();
    DeviceSimulator sim;
    ConnectFakeHidToSimulator(sim);
    sim.Faults().AnswerDelayMs = kUsbDeviceDelayMs;
    DeviceSession session;
    UsbLink& usb = session.Usb();
    if (asBefore) {
        usb.ReportsPerTick = 1;
        SessionOptions options = session.Options();
        options.UsbWaitingPollMs = options.UsbPollMs;
        session.SetOptions(options);
    }
    if (!session.Connection().OpenUsbLink(QStringLiteral("USB"), 5000, false, false)) {
        std::fprintf(stderr, "USB handshake failed\n");
        return;
    }
    Exchange& link = session.Link();
    QElapsedTimer clock;
    clock.start();
    int ok = 0;
    for (int i = 0; i < kUsbExchanges; ++i)
        ok += link.SendAndWait(link.BuildMessage(380, QString()), 379) ? 1 : 0;
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("%-22s %d/%d answered, %.0f exchanges/s, %.2f ms each (device answers after "
                "%d ms); a Device Setup read of 511 exchanges: %.1f s\n",
                asBefore ? "USB, 1 report/20 ms:" : "USB, drained, fast:", ok, kUsbExchanges,
                kUsbExchanges / seconds, 1000.0 * seconds / kUsbExchanges, kUsbDeviceDelayMs,
                511 * seconds / kUsbExchanges);
    session.Connection().CloseConnection();
    FakeHid::Reset();
}
#endif

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Run(kBaud);
    Run(0);
#ifdef KORVEL_BENCH_FAKE_HID
    RunUsb(true);
    RunUsb(false);
#endif
    return 0;
}
