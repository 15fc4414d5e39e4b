#pragma once
// Puts an in-process simulated device behind the fake hidapi: the tool's output reports go
// to the simulator, its lines come back as 64-byte zero-padded input reports, and its
// injected disconnect unplugs the fake device. Tests using it link korvel_sim.

#include "FakeHid.h"
#include "korvel-sim/DeviceSimulator.h"

#include <QObject>

inline void ConnectFakeHidToSimulator(DeviceSimulator& sim) {
    FakeHid::SetOutputSink([&sim](const QByteArray& data) { sim.Receive(data); });
    QObject::connect(&sim, &DeviceSimulator::Transmit, &sim,
                     [](const QByteArray& bytes) { FakeHid::QueueStream(bytes); });
    QObject::connect(&sim, &DeviceSimulator::Disconnected, &sim, [] { FakeHid::Unplug(); });
}
