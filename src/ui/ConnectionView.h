#pragma once
// What the port group needs of the rest of the window when the connection opens or closes:
// the page and button enabling rules, the captions, and the dialogs for an open that failed.

#include <QString>

class OperatorDialogs;

class ConnectionView {
public:
    virtual ~ConnectionView() = default;

    // Captions.
    virtual void SetTrafficViewCaption(const QString& caption) = 0; // the traffic view window
    virtual void ShowPlainCaption() = 0; // window caption: application title, blank, version
    virtual void ShowDevInfoCaption(const QString& text) = 0;

    // The window's enabling rules.
    virtual void SetUpdateMode(bool on) = 0;
    virtual void SetDeviceControls(bool enable) = 0;
    virtual void SetConfigButtons(bool enable) = 0;
    virtual void SetFWUpdBtnEnabled(bool enabled) = 0;   // "UPDATE"
    virtual void SetStopUpdBtnEnabled(bool enabled) = 0; // "STOP UPDATE"
    virtual void SetTabsetEnabled(bool enabled) = 0;     // the page control

    virtual OperatorDialogs& Dialogs() = 0;
};
