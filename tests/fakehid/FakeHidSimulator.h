#pragma once
// Puts an in-process simulated device behind the fake hidapi: the tool's output reports go
// to the simulator, its lines come back as 64-byte zero-padded input reports, and its
// injected disconnect unplugs the fake device; a restart unplugs and plugs it again. Tests using it
// link korvel_sim.

#include "FakeHid.h"
#include "korvel-sim/DeviceSimulator.h"

#include <QObject>

inline void ConnectFakeHidToSimulator(DeviceSimulator& sim) {
    FakeHid::SetOutputSink([&sim](const QByteArray& data) { sim.Receive(data); });
    QObject::connect(&sim, &DeviceSimulator::Transmit, &sim,
                     [](const QByteArray& bytes) { FakeHid::QueueStream(bytes); });
    QObject::connect(&sim, &DeviceSimulator::Disconnected, &sim, [] { FakeHid::Unplug(); });
    // A restart (into the loader or the new application) leaves the bus for a while.
    QObject::connect(&sim, &DeviceSimulator::WentAway, &sim, [] { FakeHid::Unplug(); });
    QObject::connect(&sim, &DeviceSimulator::CameBack, &sim, [] { FakeHid::Plug(); });
}
