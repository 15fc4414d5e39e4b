#include "MonitorScene.h"

#include "ShotClock.h"
#include "korvel-sim/DeviceState.h"
#include "korvel-sim/SimStatusScript.h"
#include "session/StatusMonitor.h"

#include <QEventLoop>
#include <QTimer>

#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

// Four minutes of a unit on mains: In 1 fires, Out 2 follows, then the mains go (supply to
// 0 V, the battery sags, the signal dips) and come back while the battery recharges.
const char* const kScript = R"(
0   in1=0 in2=1 out1=1 out2=0 signal=62 supply=12.31 battery=4.12
16  signal=60
30  signal=58 supply=12.29
46  in1=1 signal=55
62  signal=57
78  out2=1 signal=60
94  signal=61 supply=12.30
110 supply=0.00 battery=3.96 signal=57
124 battery=3.93 signal=54
138 battery=3.90 signal=52
152 in1=0 battery=3.87 signal=55
166 battery=3.85
180 supply=12.28 battery=3.95 signal=59 out2=0
196 battery=4.01 signal=61
212 battery=4.06 signal=63
228 battery=4.09 signal=62
)";
constexpr qint64 kSceneMs = 4 * 60 * 1000;
// The interval the page shows.
constexpr int kIntervalMs = StatusMonitor::DefaultIntervalSeconds * 1000;
// Real time: the simulated unit answers a reading in milliseconds.
constexpr int kGiveUpMs = 60 * 1000;

struct LiveStatus {
    int Inputs, Outputs, Signal;
    double Supply, Battery;
};

} // namespace

bool PlayMonitorScene(StatusMonitor& monitor, DeviceState& unit, ShotClock& clock) {
    SimStatusScript script;
    QString error;
    if (!script.Parse(QString::fromLatin1(kScript), &error)) {
        std::fprintf(stderr, "monitor scene: %s\n", qPrintable(error));
        return false;
    }
    // The other pages show the status read before the scene, in either language.
    const LiveStatus before{unit.Inputs, unit.Outputs, unit.SignalLevel, unit.SupplyVoltage,
                            unit.BatteryVoltage};
    const std::vector<SimStatusScript::Step>& steps = script.Steps();
    std::size_t next = 0;
    const qint64 startMs = clock.NowMs();
    // The steps due by elapsedMs from the start of the scene.
    const auto applyDue = [&](qint64 elapsedMs) {
        while (next < steps.size() && steps[next].AtMs <= elapsedMs)
            SimStatusScript::Apply(steps[next++], &unit);
    };
    applyDue(0);

    QEventLoop loop;
    bool played = false;
    QObject::connect(&monitor, &StatusMonitor::ReadingAdded, &loop, [&] {
        const qint64 nextMs = clock.NowMs() + kIntervalMs - startMs;
        clock.AdvanceAfterNextLine(kIntervalMs);
        played = nextMs >= kSceneMs;
        if (played)
            loop.quit();
        else
            applyDue(nextMs);
    });
    QObject::connect(&monitor, &StatusMonitor::ReadingMissed, &loop, &QEventLoop::quit);
    QTimer::singleShot(kGiveUpMs, &loop, &QEventLoop::quit);
    clock.SetPaced(true);
    monitor.SetIntervalMs(1); // the next reading as soon as the last one is in
    monitor.Start();
    loop.exec();
    clock.SetPaced(false);
    // No reading during the rest of the walk: every picture sees the same history.
    monitor.SetIntervalMs(24 * 60 * 60 * 1000);

    unit.Inputs = before.Inputs;
    unit.Outputs = before.Outputs;
    unit.SignalLevel = before.Signal;
    unit.SupplyVoltage = before.Supply;
    unit.BatteryVoltage = before.Battery;
    if (!played)
        std::fprintf(stderr, "monitor scene: the simulated unit stopped answering\n");
    return played;
}
