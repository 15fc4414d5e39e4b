#pragma once
// The real window against the simulated device on a pseudo-terminal: "Auto" cleared, the
// simulator's path typed and Open pressed, as an operator would. Boxes go to a script; every
// frame the device receives is kept.

#include "common/ScriptedDialogs.h"
#include "common/WindowControls.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <memory>

struct WindowBench {
    DeviceSimulator sim;
    PtyPort pty;
    ScriptedDialogs dialogs;
    std::unique_ptr<TKVServMainF> w;
    QStringList received;

    WindowBench() {
        if (!pty.Open())
            qFatal("pseudo-terminal");
        pty.Attach(&sim);
        QObject::connect(&sim, &DeviceSimulator::LineReceived,
                         [this](const QString& l) { received.append(l); });
    }
    // The window, with short waits for a unit that does not answer the handshake.
    void MakeWindow() {
        w = std::make_unique<TKVServMainF>();
        w->SetDialogs(&dialogs);
        SessionOptions options;
        options.OpenTimeoutMs = 200;
        options.ExchangeWaitMs = 300;
        w->Session().SetOptions(options);
        Ctl<QCheckBox>(*w, "AutoCommCB")->click();
    }
    // Opens the simulator's port (making the window first if there is none).
    bool Open() {
        if (!w)
            MakeWindow();
        Ctl<QComboBox>(*w, "ComCBox")->setEditText(pty.SlavePath());
        Ctl<QPushButton>(*w, "OpenBtn")->click();
        received.clear();
        return w->Session().IsConnected();
    }
    template <class T> T* C(const char* name) { return Ctl<T>(*w, name); }
    void Click(const char* button) { C<QPushButton>(button)->click(); }
    // The texts of the boxes of one kind ("information", "error", "yesno" ...).
    QStringList Kinds(const char* kind) const {
        QStringList out;
        for (const auto& b : dialogs.Boxes)
            if (b.kind == QLatin1String(kind))
                out.append(b.text);
        return out;
    }
    QStringList Infos() const { return Kinds("information"); }
};
