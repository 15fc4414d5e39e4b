#pragma once
// The operator's side of the tool's messages and questions on a terminal: messages go to
// standard error, a question is asked on the terminal and read from standard input. With
// --yes every question is answered Yes/OK; with no terminal to ask and no --yes the answer
// is No, and the command is reported as declined.

#include "ui/OperatorDialogs.h"

#include <QString>

#include <functional>

class QTextStream;

class TerminalDialogs : public OperatorDialogs {
public:
    // messages: where texts and questions are written; answers: where the operator's answer
    // is read (nullptr when there is no terminal to ask).
    TerminalDialogs(QTextStream& messages, QTextStream* answers, bool assumeYes);

    void Error(const QString& text) override;
    // The unit's own words, said as the unit's ("the unit reported: ...").
    void DeviceError(const QString& text) override;
    void Information(const QString& text) override;
    void Warning(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    bool AskOkCancel(const QString& text) override;
    // There is no file dialog here: the command line names every file (empty: cancelled).
    QString OpenFile(const QString& title, const QString& filter) override;
    QString SaveFile(const QString& title, const QString& filter,
                     const QString& defaultSuffix) override;
    void InformationNonBlocking(const QString& text) override;
    void ErrorNonBlocking(const QString& text) override;

    // A question was answered No (by the operator, or for lack of a terminal).
    bool Declined() const { return m_declined; }
    // The last error told (also "no terminal to ask"); empty when none was.
    QString LastError() const { return m_lastError; }
    // Called before each message so a progress line on the same terminal is ended first.
    void SetBeforeMessage(std::function<void()> hook) { m_beforeMessage = std::move(hook); }

private:
    void Say(const QString& text);
    bool Ask(const QString& text);

    QTextStream& m_messages;
    QTextStream* m_answers;
    bool m_assumeYes;
    bool m_declined = false;
    QString m_lastError;
    std::function<void()> m_beforeMessage;
};
