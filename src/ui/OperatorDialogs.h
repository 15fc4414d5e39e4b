#pragma once
// The operator's side of every message box and file dialog of a front end. The window answers
// with real dialogs; tests answer from a script; korvel-cli on the terminal. The core never
// calls it: it tells through its notices and asks through the plans that front ends settle.

#include <QString>

class OperatorDialogs {
public:
    virtual ~OperatorDialogs() = default;

    virtual void Error(const QString& text) = 0; // modal, OK
    // An error the device reports (command 5). Reports may come in bursts: a front end that
    // shows boxes must not stack one per report.
    virtual void DeviceError(const QString& text) { Error(text); }
    virtual void Information(const QString& text) = 0; // modal, OK
    virtual void Warning(const QString& text) = 0;     // modal, OK
    virtual bool AskYesNo(const QString& text) = 0;    // true for Yes
    // The same, Enter answering Yes.
    virtual bool AskYesNoDefaultYes(const QString& text) { return AskYesNo(text); }
    virtual bool AskOkCancel(const QString& text) = 0; // true for OK
    // Returns the chosen path, or empty when cancelled.
    virtual QString OpenFile(const QString& title, const QString& filter) = 0;
    virtual QString SaveFile(const QString& title, const QString& filter,
                             const QString& defaultSuffix) = 0;
    // Shown without blocking the caller; the link keeps being serviced meanwhile.
    // A path the operator may copy (a folder no file manager could show): text, then the path.
    virtual void ShowPath(const QString& text, const QString& path) {
        Information(text + QLatin1Char('\n') + path);
    }
    virtual void InformationNonBlocking(const QString& text) = 0;
    virtual void ErrorNonBlocking(const QString& text) = 0;
};
