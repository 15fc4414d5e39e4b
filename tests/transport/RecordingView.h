/*
 * Implements the ConnectionView calls it overrides by storing each argument in a public field, so
 * a test drives the connection code and then reads what the window would show. Setters overwrite
 * the field with the last value; ShowVersionDependentControls also counts its calls in
 * FeatureUpdates. FocusOpenButton records nothing.
 */
#pragma once
// The window's side of connection management and identity as plain fields, for tests.

#include "transport/ConnectionView.h"

#include <QMap>
#include <QStringList>

class RecordingView : public ConnectionView {
public:
    // Port group.
    bool Auto = true;
    PortChoice Choice = PortChoice::None;
    QString TypedPort;
    QStringList Ports;
    int PortIndex = -1;
    QMap<PortControl, bool> Enabled;
    bool ComLedLit = false;
    bool BusyShown = false;
    // Captions and pages.
    QString ConnectionLabel;
    // "unset" tells a caption never set apart from one cleared: ShowPlainCaption makes
    // WindowCaption empty.
    QString TrafficCaption = QStringLiteral("unset");
    QString WindowCaption = QStringLiteral("unset"); // "" = plain caption
    QString DevInfo;
    QString SerialNum;
    QString Sim;
    VersionFeatures Features;
    int FeatureUpdates = 0;
    bool UpdateMode = false;
    bool DeviceControls = false;
    bool ConfigButtons = false;
    bool FWUpdBtn = false;
    bool StopUpdBtn = false;
    bool Tabset = false;

    // A control never passed to SetPortControlEnabled reads as disabled.
    bool IsEnabled(PortControl c) const { return Enabled.value(c, false); }

    bool AutoChecked() const override { return Auto; }
    PortChoice SelectedPort() const override { return Choice; }
    void SelectPort(PortChoice choice) override { Choice = choice; }
    // With Ports {"a","b"}, PortIndex 1 gives "b"; PortIndex -1, or one past the list, gives
    // TypedPort.
    QString PortText() const override {
        return PortIndex >= 0 && PortIndex < Ports.size() ? Ports.at(PortIndex) : TypedPort;
    }
    void FillPortList(const QStringList& names) override { Ports = names; }
    // An index at or past the list end is stored as -1, so PortText falls back to TypedPort; a
    // negative index is kept but PortText treats it the same way.
    void SelectPortIndex(int index) override { PortIndex = index < Ports.size() ? index : -1; }
    void SetPortControlEnabled(PortControl control, bool enabled) override {
        Enabled[control] = enabled;
    }
    void SetComLedLit(bool lit) override { ComLedLit = lit; }
    void FocusOpenButton() override {}
    void SetBusyIndicatorVisible(bool visible) override { BusyShown = visible; }
    void SetConnectionLabel(const QString& text) override { ConnectionLabel = text; }
    void SetTrafficViewCaption(const QString& caption) override { TrafficCaption = caption; }
    void ShowPlainCaption() override { WindowCaption.clear(); }
    void SetUpdateMode(bool on) override { UpdateMode = on; }
    void SetDeviceControls(bool enable) override { DeviceControls = enable; }
    void SetConfigButtons(bool enable) override { ConfigButtons = enable; }
    void SetFWUpdBtnEnabled(bool enabled) override { FWUpdBtn = enabled; }
    void SetStopUpdBtnEnabled(bool enabled) override { StopUpdBtn = enabled; }
    void SetTabsetEnabled(bool enabled) override { Tabset = enabled; }

    void ShowDeviceCaption(const QString& versionText) override { WindowCaption = versionText; }
    void ShowDevInfoCaption(const QString& text) override { DevInfo = text; }
    void ShowSerialNumber(const QString& text) override { SerialNum = text; }
    void ShowSimId(const QString& text) override { Sim = text; }
    void ShowVersionDependentControls(const VersionFeatures& features) override {
        Features = features;
        ++FeatureUpdates;
    }
};
