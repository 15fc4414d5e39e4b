// A full "Read from device" of a device with the extended numbers list (firmware 2.12,
// hardware 2.20: 511 exchanges), through the tool's core as the window runs it.
//   serial: the simulator on a pseudo-terminal in a thread of its own, both directions of
//           the line paced at 115200 baud (10 bits per byte); prints the time over the wire
//           time of every byte exchanged.
//   USB:    the simulator behind the fake hidapi; the link is polled (20 ms idle, faster while
//           a request waits), so the time is bounded by the polling, not by the wire.
//   window: the same serial read started with the window's "Read from device" button (the real
//           window, offscreen), beside the core's path korvel-cli takes, in alternating runs:
//           the window must not slow the link (ratio window / core), with the traffic view
//           hidden and docked.
//   reference host: with --refhost FILE, the minimal reference host (a Python script) reads the
//           same simulated unit in the same alternation, and every front is also given as its
//           time per wire second over the reference host's. For a real display run it under
//           xvfb-run with QT_QPA_PLATFORM=xcb (bench/window_speed does).
// Usage: bench_read_setup [runs] [--realtime] [--refhost FILE] [--compare-only]
//   runs: serial runs (default 3; the best and the mean are shown). The device thread asks for
//   real-time scheduling so the simulated line keeps its time; --realtime asks it for the tool's
//   thread too, which takes the machine's load out of the figure (privileged users only).

#include "../QuietDialogs.h"
#include "FakeHid.h"
#include "FakeHidSimulator.h"
#include "config/DeviceOperations.h"
#include "config/NumbersTable.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "korvel-sim/WirePacer.h"
#include "protocol/Exchange.h"
#include "resources/SettingsLocation.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "transport/UsbLink.h"
#include "ui/MainWindow.h"
#include "ui/OperatorDialogs.h"
#include "ui/TrafficDocking.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <cstdio>
#include <cstdlib>

#include <pthread.h>
#include <sched.h>

namespace {

constexpr int kBaud = 115200;

void FillNumbers(DeviceState& state) {
    for (int id = 1; id <= DeviceState::kNumberRows; ++id) {
        SimNumberRow& row = *state.Row(id);
        row.Number = QStringLiteral("+35988%1").arg(id, 7, 10, QLatin1Char('0'));
        row.IncomingCall = id % 8;
    }
}

// How the read is started: through the core as korvel-cli does, or with the window's button.
enum class Front { Core, Window, WindowWithView, RefHost };

QString g_refHost; // the reference host script, when given

struct SerialResult {
    bool Ok = false;
    bool RealtimeDevice = false;
    int Frames = 0;
    double Seconds = 0;
    double WireSeconds = 0;
};

// The device side, living in its own thread.
struct DeviceSide {
    explicit DeviceSide(int baud) : Pacer(baud) {}
    DeviceSimulator Sim;
    PtyPort Pty;
    WirePacer Pacer;
};

SerialResult RunSerial(int baud, Front front = Front::Core) {
    SerialResult result;
    QThread thread;
    thread.start();
    QObject context;
    context.moveToThread(&thread);
    DeviceSide* device = nullptr;
    QString path;
    bool realtimeDevice = false;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            // The simulated line should keep its time even on a busy machine: the device
            // thread asks for real-time scheduling (granted to privileged users only).
            sched_param param{};
            param.sched_priority = sched_get_priority_min(SCHED_FIFO);
            realtimeDevice = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            device = new DeviceSide(baud);
            FillNumbers(device->Sim.State());
            QString error;
            if (device->Pty.Open(&error)) {
                device->Pacer.Attach(&device->Pty, &device->Sim);
                path = device->Pty.SlavePath();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!path.isEmpty() && front == Front::RefHost) {
        // The reference host times itself and counts its own bytes, so its interpreter's
        // start does not count against it.
        QProcess host;
        host.start(QStringLiteral("python3"), {g_refHost, path});
        const bool ended = host.waitForFinished(300000);
        const QJsonObject report =
            QJsonDocument::fromJson(host.readAllStandardOutput().trimmed()).object();
        result.Frames = report.value(QStringLiteral("answered")).toInt();
        result.Seconds = report.value(QStringLiteral("seconds")).toDouble();
        result.WireSeconds = report.value(QStringLiteral("wire_seconds")).toDouble();
        result.Ok = ended && host.exitCode() == 0 && result.Frames > 0 &&
                    result.Frames == report.value(QStringLiteral("exchanges")).toInt();
        result.RealtimeDevice = realtimeDevice;
        if (!result.Ok)
            std::printf("reference host: %s\n", host.readAllStandardError().constData());
    } else if (!path.isEmpty()) {
        std::unique_ptr<TKVServMainF> window;
        std::unique_ptr<DeviceSession> own;
        QuietDialogs dialogs;
        if (front == Front::Core) {
            own = std::make_unique<DeviceSession>();
            own->Connection().OpenComLink(path, 5000);
        } else {
            window = std::make_unique<TKVServMainF>();
            window->SetDialogs(&dialogs);
            window->resize(1366, 740);
            window->show();
            window->DockTrafficView(true);
            window->Docking().SetShown(front == Front::WindowWithView, false);
            window->OpenPortAtStart(path);
            QCoreApplication::processEvents();
        }
        DeviceSession& session = own ? *own : window->Session();
        if (session.IsConnected()) {
            qint64 bytesBefore = 0;
            QMetaObject::invokeMethod(
                &context,
                [&] { bytesBefore = device->Pacer.BytesToDevice() + device->Pacer.BytesToTool(); },
                Qt::BlockingQueuedConnection);
            int frames = 0;
            QObject::connect(&device->Sim, &DeviceSimulator::LineReceived, &context,
                             [&frames](const QString&) { ++frames; });
            QElapsedTimer clock;
            clock.start();
            Outcome outcome;
            if (window) {
                window->findChild<QPushButton*>(QStringLiteral("ReadSetupBtn"))->click();
                if (!window->LastOutcomeText().isEmpty())
                    outcome = Outcome::Failure(Outcome::Cause::Failed, window->LastOutcomeText());
            } else {
                outcome = session.Operations().RunTab(TabOperation::ReadDeviceSetup);
            }
            result.Seconds = clock.nsecsElapsed() / 1e9;
            result.Ok = outcome.Ok();
            if (!outcome.Ok())
                std::printf("serial: %s\n", qPrintable(outcome.Text()));
            result.RealtimeDevice = realtimeDevice;
            // Let the last line's accounting settle on the device thread.
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    const qint64 bytes =
                        device->Pacer.BytesToDevice() + device->Pacer.BytesToTool() - bytesBefore;
                    result.WireSeconds = double(bytes) * 10.0 / kBaud;
                    result.Frames = frames;
                },
                Qt::BlockingQueuedConnection);
            result.Ok = result.Ok && session.Numbers().Rows().size() == 500 &&
                        session.Numbers().Row(500)->NUMBER == device->Sim.State().Row(500)->Number;
            session.Connection().CloseConnection();
        }
    }
    QMetaObject::invokeMethod(
        &context, [&] { delete device; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return result;
}

void RunUsb() {
    FakeHid::Reset();
    FakeHid::Plug();
    DeviceSimulator sim;
    FillNumbers(sim.State());
    ConnectFakeHidToSimulator(sim);
    DeviceSession session;
    if (!session.Connection().OpenUsbLink(QStringLiteral("USB"), 5000, false, false)) {
        std::printf("USB: the handshake failed\n");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = session.Operations().RunTab(TabOperation::ReadDeviceSetup);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool ok = outcome.Ok();
    if (!ok)
        std::printf("USB: %s\n", qPrintable(outcome.Text()));
    std::printf("USB (polled every %d ms, %d ms while a request waits): %s in %.2f s, "
                "%.1f ms per exchange\n",
                session.Options().UsbPollMs, session.Options().UsbWaitingPollMs,
                ok ? "read" : "FAILED", seconds, 1000.0 * seconds / 511);
    session.Connection().CloseConnection();
}

} // namespace

// Alternating runs of the core's path and the window's (and the reference host's, when given),
// so all see the same machine load. Each is compared per second on the wire, so longer
// sequence numbers (more bytes) do not count against a front.
void CompareWindow(int runs) {
    const bool withHost = !g_refHost.isEmpty();
    for (const Front front : {Front::Window, Front::WindowWithView}) {
        double core = 0, window = 0, host = 0; // seconds per wire second, summed
        bool ok = true;
        for (int i = 0; i < runs && ok; ++i) {
            const SerialResult c = RunSerial(kBaud, Front::Core);
            const SerialResult w = RunSerial(kBaud, front);
            const SerialResult h = withHost ? RunSerial(kBaud, Front::RefHost) : SerialResult{true};
            ok = c.Ok && w.Ok && h.Ok && c.WireSeconds > 0 && w.WireSeconds > 0;
            if (!ok)
                break;
            core += c.Seconds / c.WireSeconds;
            window += w.Seconds / w.WireSeconds;
            if (withHost)
                host += h.Seconds / h.WireSeconds;
        }
        const char* name = front == Front::Window ? "traffic view hidden" : "traffic view docked";
        if (!ok) {
            std::printf("window (%s): FAILED\n", name);
            continue;
        }
        std::printf("window (%s), %s, mean of %d: seconds per wire second: window %.4f, "
                    "korvel-cli's path %.4f; window / korvel-cli %.4f (goal <= 1.02)\n",
                    name, qPrintable(QGuiApplication::platformName()), runs, window / runs,
                    core / runs, window / core);
        if (withHost)
            std::printf("  reference host %.4f; window / reference %.4f, korvel-cli's path / "
                        "reference %.4f\n",
                        host / runs, window / host, core / host);
    }
}

int main(int argc, char** argv) {
    // The real window, offscreen unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    SetSettingsBaseFolderOverride(settings.path());
    int runs = 3;
    bool realtimeTool = false;
    bool compareOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--realtime") == 0)
            realtimeTool = true;
        else if (qstrcmp(argv[i], "--compare-only") == 0)
            compareOnly = true;
        else if (qstrcmp(argv[i], "--refhost") == 0 && i + 1 < argc)
            g_refHost = QFileInfo(QString::fromLocal8Bit(argv[++i])).absoluteFilePath();
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    if (realtimeTool) {
        // The tool's thread too: the figure then shows the software, not the machine's load.
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
            std::printf("--realtime: real-time scheduling was refused\n");
            realtimeTool = false;
        }
    }
    std::printf("tool thread %s real-time scheduling\n", realtimeTool ? "with" : "without");
    if (compareOnly) {
        CompareWindow(runs);
        return 0;
    }
    double best = 0;
    double sum = 0;
    for (int i = 0; i < runs; ++i) {
        const SerialResult r = RunSerial(kBaud);
        if (!r.Ok || r.WireSeconds <= 0) {
            std::printf("serial run %d FAILED (%d frames)\n", i + 1, r.Frames);
            return 1;
        }
        const double ratio = r.Seconds / r.WireSeconds;
        std::printf("serial run %d: %d exchanges in %.3f s, wire time %.3f s, ratio %.3f%s\n",
                    i + 1, r.Frames, r.Seconds, r.WireSeconds, ratio,
                    r.RealtimeDevice ? "" : " (device thread without real-time scheduling)");
        best = i == 0 ? ratio : std::min(best, ratio);
        sum += ratio;
    }
    std::printf("serial at %d baud: ratio to wire time best %.3f, mean %.3f (goal <= 1.10)\n",
                kBaud, best, sum / runs);
    // The same read with the line not paced at all: what the tool and the simulator cost.
    const SerialResult unpaced = RunSerial(0);
    std::printf("serial unpaced: %s in %.3f s, %.3f ms per exchange\n",
                unpaced.Ok ? "read" : "FAILED", unpaced.Seconds, 1000.0 * unpaced.Seconds / 511);
    RunUsb();
    CompareWindow(runs);
    return 0;
}
