/*
 * Implements ConnectionView for the command line, with no window. The three public fields hold the
 * port choice that the getters hand back: the auto search, the selected port and the path text.
 * SelectPort is the only override that changes state. Every method that would show, fill or enable
 * something in a window does nothing, so connection management reads only what was put in the
 * fields.
 */
#pragma once
// The port group as connection management sees it, without a window: the choice made by
// --port, and nothing to show for the rest.

#include "transport/ConnectionView.h"

class CliPortView : public ConnectionView {
public:
    bool Auto = false;
    PortChoice Choice = PortChoice::None;
    QString Path;

    bool AutoChecked() const override { return Auto; }
    PortChoice SelectedPort() const override { return Choice; }
    // The choice connection management makes here is what later SelectedPort calls return.
    void SelectPort(PortChoice choice) override { Choice = choice; }
    QString PortText() const override { return Path; }
    void FillPortList(const QStringList&) override {}
    void SelectPortIndex(int) override {}
    void SetPortControlEnabled(PortControl, bool) override {}
    void SetComLedLit(bool) override {}
    void FocusOpenButton() override {}
    void SetBusyIndicatorVisible(bool) override {}
    void SetConnectionLabel(const QString&) override {}
    void SetTrafficViewCaption(const QString&) override {}
    void ShowPlainCaption() override {}
    void SetUpdateMode(bool) override {}
    void SetDeviceControls(bool) override {}
    void SetConfigButtons(bool) override {}
    void SetFWUpdBtnEnabled(bool) override {}
    void SetStopUpdBtnEnabled(bool) override {}
    void SetTabsetEnabled(bool) override {}

    void ShowDeviceCaption(const QString&) override {}
    void ShowDevInfoCaption(const QString&) override {}
    void ShowSerialNumber(const QString&) override {}
    void ShowSimId(const QString&) override {}
    void ShowVersionDependentControls(const VersionFeatures&) override {}
};
