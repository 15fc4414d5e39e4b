#pragma once
// What connection management needs of the window: the port group's state and enabling,
// the busy indicator, the captions and the page enabling rules. The window implements it;
// tests implement it with plain fields. Core never touches a widget.

#include "firmware/IdentityView.h"

#include <QString>
#include <QStringList>

// The controls of the port group, by their names in the window.
enum class PortControl {
    AutoCommCB,
    USBPortRB,
    COMPortRB,
    ComCBox,
    RefreshBtn,
    ComLed1,
    OpenBtn,
    CloseBtn,
};

// Which radio button of the port group is selected.
enum class PortChoice {
    None,
    Usb, // USBPortRB
    Com, // COMPortRB
};

class ConnectionView : public IdentityView {
public:
    // Port group. Setting a state programmatically must not call back into connection
    // management (connect the widgets' user signals, e.g. QAbstractButton::clicked).
    virtual bool AutoChecked() const = 0;           // AutoCommCB ticked
    virtual PortChoice SelectedPort() const = 0;    // USBPortRB / COMPortRB
    virtual void SelectPort(PortChoice choice) = 0; // None deselects both
    virtual QString PortText() const = 0;           // ComCBox text: listed name or typed path
    virtual void FillPortList(const QStringList& names) = 0; // ComCBox items, in this order
    virtual void SelectPortIndex(int index) = 0;             // ComCBox; -1 selects nothing
    virtual void SetPortControlEnabled(PortControl control, bool enabled) = 0;
    virtual void SetComLedLit(bool lit) = 0; // ComLed1 follows the serial port's state
    virtual void FocusOpenButton() = 0;

    // PrgImg with its animation.
    virtual void SetBusyIndicatorVisible(bool visible) = 0;

    // Captions.
    virtual void SetConnectionLabel(const QString& text) = 0;       // ConnectionL, full text
    virtual void SetTrafficViewCaption(const QString& caption) = 0; // the traffic view window
    virtual void ShowPlainCaption() = 0; // window caption: application title, blank, version

    // The window's enabling rules.
    virtual void SetUpdateMode(bool on) = 0;
    virtual void SetDeviceControls(bool enable) = 0;
    virtual void SetConfigButtons(bool enable) = 0;
    virtual void SetFWUpdBtnEnabled(bool enabled) = 0;   // "UPDATE"
    virtual void SetStopUpdBtnEnabled(bool enabled) = 0; // "STOP UPDATE"
    virtual void SetTabsetEnabled(bool enabled) = 0;     // the page control
};
