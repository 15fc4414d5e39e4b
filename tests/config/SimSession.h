#pragma once
// A session connected over a real pseudo-terminal to a simulated device, with scripted
// operator answers and a record of every frame the device received.

#include "common/ScriptedDialogs.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "transport/PortOption.h"

#include <QStringList>
#include <QTest>

#include <memory>

struct SimSession {
    DeviceSimulator sim;
    PtyPort pty;
    ScriptedDialogs dialogs;
    std::unique_ptr<DeviceSession> session = std::make_unique<DeviceSession>();
    QStringList received; // frames as the device got them, in order
    QStringList log;

    // fw/hw in hundredths; 0 keeps the simulator's defaults (2.12 / 2.20).
    explicit SimSession(int fw = 0, int hw = 0) {
        if (fw)
            sim.State().FwVersion = fw;
        if (hw)
            sim.State().HwVersion = hw;
        QString error;
        if (!pty.Open(&error))
            qFatal("pseudo-terminal: %s", qPrintable(error));
        pty.Attach(&sim);
        QObject::connect(&sim, &DeviceSimulator::LineReceived,
                         [this](const QString& line) { received.append(line); });
        dialogs.Attach(*session);
        session->Log().AttachView([this](const QString& line) { log.append(line); });
        // A silent device then costs milliseconds, not seconds.
        SessionOptions options;
        options.OpenTimeoutMs = 2000;
        options.ExchangeWaitMs = 300;
        session->SetOptions(options);
    }

    bool Open() {
        PortOption port;
        port.What = PortOption::Serial;
        port.Path = pty.SlavePath();
        session->Connect(port);
        received.clear();
        return session->IsConnected();
    }

    // Commands of the frames the device received since the last call.
    QList<int> TakeCommands() {
        QList<int> out;
        for (const QString& line : received) {
            const QStringList f = SplitFields(line.mid(2));
            out.append(f.value(0).toInt());
        }
        received.clear();
        return out;
    }

    QStringList BoxTexts(const QString& kind) const {
        QStringList out;
        for (const auto& b : dialogs.Boxes)
            if (b.kind == kind)
                out.append(b.text);
        return out;
    }
};
