#pragma once
// The window's status bar: the link (port, unit and serial number, "not connected",
// "searching", a lost device) as the unit model tells it, the running operation with its
// progress, and the last outcome until the next operation starts. It keeps the operation and
// outcome it shows as state, so the language switch re-labels them; the link it asks for anew.

#include "protocol/Outcome.h"

#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QStatusBar;

class TStatusBarView {
public:
    // linkText: the link part in the current language, asked at every ShowLink.
    TStatusBarView(QStatusBar& bar, std::function<QString()> linkText);

    // The link changed: shows it as linkText tells it now.
    void ShowLink();

    // An operation starts (what: in the operator's words), goes on, ends with its outcome.
    void StartOperation(const QString& what);
    void ShowProgress(int done, int total);
    void EndOperation(const Outcome& outcome);
    // Something the operator did not start: a lost device, a search that found nothing.
    void ShowEvent(const QString& text, bool failure);
    // A plain note of success, such as where a file went.
    void ShowNote(const QString& text);

    QString LinkText() const;
    QString OutcomeText() const;
    void Relabel();

private:
    void ShowOutcomeText(const QString& text, bool failure);

    QLabel* m_linkLbl = nullptr;
    QLabel* m_operationLbl = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_outcomeLbl = nullptr;

    std::function<QString()> m_linkText;
    QString m_operation;
    // The last outcome as a state, so that it is shown in the language of the moment.
    enum class Last { Nothing, Outcome, Event, Note } m_last = Last::Nothing;
    Outcome m_outcome;
    QString m_lastOperation;
    QString m_eventText;
    QString m_noteOfOperation;
    bool m_eventFailure = false;
};
