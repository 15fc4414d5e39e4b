#pragma once
// The window's status bar: the link (port, unit and serial number, "not connected",
// "searching", a lost device) as the unit model tells it, the running operation with its
// progress, and the last outcome until the next operation or connection starts. It keeps the
// operation, outcome, event and note it shows as state (texts as makers), so the language
// switch re-labels them; the link it asks for anew. A long outcome is cut in its middle, the
// whole text on hover; a note about a saved file offers its folder.

#include "protocol/Outcome.h"

#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QStatusBar;
class QToolButton;

class TStatusBarView {
public:
    using Text = std::function<QString()>;

    // linkText: the link part in the current language, asked at every ShowLink.
    TStatusBarView(QStatusBar& bar, Text linkText);

    // The link changed: shows it as linkText tells it now.
    void ShowLink();

    // An operation starts (what: its name in the operator's words, asked again at a language
    // switch), goes on, ends with its outcome.
    void StartOperation(Text what);
    void ShowProgress(int done, int total);
    // A word on the running operation beside its name (how long it waits for the unit),
    // until its next progress.
    void ShowOperationDetail(const QString& detail);
    void EndOperation(const Outcome& outcome);
    // Something the operator did not start: a lost device, a search that found nothing. The
    // maker is asked again at a language switch.
    void ShowEvent(Text text, bool failure);
    // A plain note of success, such as where a file went; path: the file, offered to open in
    // its folder.
    void ShowNote(Text text, const QString& path = QString());
    // A new connection starts: the last one's outcome is no longer news.
    void ClearOutcome();

    QString LinkText() const;
    // The whole outcome text, however it is cut on screen.
    QString OutcomeText() const;
    // The file whose folder the status bar offers; empty when none.
    QString OfferedFile() const { return m_notePath; }
    // Called with the folder of the offered file when the operator asks for it.
    std::function<void(const QString& folder)> OpenFolder;
    void Relabel();

private:
    void ShowOutcomeText(const QString& text, bool failure);

    QLabel* m_linkLbl = nullptr;
    QLabel* m_operationLbl = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_outcomeLbl = nullptr;
    QToolButton* m_openFolderBtn = nullptr;

    Text m_linkText;
    Text m_operation; // empty while no operation runs
    // The last outcome as a state, so that it is shown in the language of the moment.
    enum class Last { Nothing, Outcome, Event, Note } m_last = Last::Nothing;
    Outcome m_outcome;
    Text m_lastOperation;
    Text m_event;
    Text m_noteOfOperation;
    QString m_notePath;
    bool m_eventFailure = false;
};
