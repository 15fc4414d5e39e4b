#pragma once
// A tool session with its firmware update, and a simulated device behind a pseudo-terminal or
// the fake USB device; the operator's answers and every box shown are scripted and recorded.

#include "FakeHid.h"
#include "FakeHidSimulator.h"
#include "FirmwareFixtures.h"
#include "common/ScriptedDialogs.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/FirmwareUpdate.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "transport/PortOption.h"
#include "transport/UsbLink.h"

#include <QTemporaryDir>

#include <memory>

struct UpdateRig {
    DeviceSimulator sim;
    PtyPort pty;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<DeviceSession> session;
    FirmwareUpdate* update = nullptr; // the session's own
    QStringList log;
    QStringList progress;  // "percent label" per acknowledged chunk
    QStringList deviceGot; // every line the device received
    QList<bool> running;   // RunningChanged
    QByteArray image;

    UpdateRig() {
        sim.Firmware().Key = TestKey();
        sim.Firmware().GoneAfterMs = 60;
        sim.Firmware().LoaderRestartMs = 200;
        sim.Delays().RestartMs = 100;
        QObject::connect(&sim, &DeviceSimulator::LineReceived, &sim,
                         [this](const QString& line) { deviceGot << line; });
        session = std::make_unique<DeviceSession>();
        dialogs.Attach(*session);
        session->Log().AttachView([this](const QString& line) { log.append(line); });
        SessionOptions options;
        options.OpenTimeoutMs = 1000;
        options.ReopenTimeoutMs = 500;
        options.LoaderWaitMs = 5000;
        session->SetOptions(options);
        update = &session->Firmware();
        FirmwareKeySource key;
        key.Key = TestKey();
        update->SetKeySource(key);
        QObject::connect(update, &FirmwareUpdate::ProgressChanged, update,
                         [this](int percent, const QString& text) {
                             progress << QStringLiteral("%1 %2").arg(percent).arg(text);
                         });
        QObject::connect(update, &FirmwareUpdate::RunningChanged, update,
                         [this](bool on) { running << on; });
    }

    ~UpdateRig() {
        // The session first: it may still write to the lists below while it closes.
        update = nullptr;
        session.reset();
    }

    // "UPDATE" as the window runs it: the file from the dialog, the plan settled with the
    // dialogs' answers, then the sequence.
    Outcome RunUpdate() {
        const QString path = dialogs.OpenFile(LoadText(364), LoadText(360));
        OperationPlan plan = update->Plan(path);
        dialogs.Settle(plan);
        return update->Run(plan);
    }

    bool OpenSerial() {
        QString error;
        if (!pty.Open(&error))
            return false;
        pty.Attach(&sim);
        return ConnectSerial(pty.SlavePath());
    }
    bool ConnectSerial(const QString& path) {
        PortOption port;
        port.What = PortOption::Serial;
        port.Path = path;
        return session->Connect(port).Ok();
    }

    bool OpenUsb() {
        FakeHid::Reset();
        FakeHid::Plug();
        ConnectFakeHidToSimulator(sim);
        return ConnectUsb();
    }
    bool ConnectUsb() {
        PortOption port;
        port.What = PortOption::Usb;
        return session->Connect(port).Ok();
    }

    // The file the operator will pick.
    void Offer(const QByteArray& plainImage, FirmwareArchiveOptions options = {}) {
        image = plainImage;
        dialogs.FilePath = dir.filePath(QStringLiteral("firmware.dat"));
        WriteFile(dialogs.FilePath, MakeDat(plainImage, TestKey(), options));
    }

    QStringList Kinds() const {
        QStringList out;
        for (const auto& b : dialogs.Boxes)
            out << b.kind;
        return out;
    }
    ScriptedDialogs::Shown LastBox() const {
        return dialogs.Boxes.isEmpty() ? ScriptedDialogs::Shown{} : dialogs.Boxes.last();
    }
    int CountBoxes(const QString& text) const {
        int n = 0;
        for (const auto& b : dialogs.Boxes)
            n += b.text == text ? 1 : 0;
        return n;
    }
};
