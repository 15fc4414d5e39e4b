#pragma once
// Operator dialogs answered from a script; every box shown is recorded.

#include "protocol/Notices.h"
#include "session/DeviceSession.h"
#include "ui/OperatorDialogs.h"
#include "ui/PlanDialogs.h"

#include <QStringList>

#include <functional>

class ScriptedDialogs : public OperatorDialogs {
public:
    struct Shown {
        QString kind;
        QString text;
    };

    void Error(const QString& text) override { Record("error", text); }
    void Information(const QString& text) override { Record("information", text); }
    void Warning(const QString& text) override { Record("warning", text); }
    bool AskYesNo(const QString& text) override {
        Record("yesno", text);
        return Answer;
    }
    bool AskYesNoDefaultYes(const QString& text) override {
        Record("yesno", text);
        ++DefaultYesAsked;
        return Answer;
    }
    bool AskOkCancel(const QString& text) override {
        Record("okcancel", text);
        return Answer;
    }
    QString OpenFile(const QString& title, const QString&) override {
        Record("open", title);
        return FilePath;
    }
    QString SaveFile(const QString& title, const QString&, const QString&) override {
        Record("save", title);
        return FilePath;
    }
    void InformationNonBlocking(const QString& text) override { Record("nonblocking", text); }
    void ErrorNonBlocking(const QString& text) override { Record("nonblocking error", text); }

    // The core's notices of this session (or of a part given Sink()) are recorded as boxes.
    void Attach(DeviceSession& session) {
        QObject::connect(
            &session, &DeviceSession::Notice, &m_sink,
            [this](NoticeKind kind, const QString& text) { ShowNotice(*this, kind, text); });
    }
    Notices* Sink() { return &m_sink; }
    // Settles a plan as the window does, with these answers.
    bool Settle(OperationPlan& plan) { return SettleByDialogs(plan, *this); }

    ScriptedDialogs() {
        QObject::connect(&m_sink, &Notices::Notice, [this](NoticeKind kind, const QString& text) {
            ShowNotice(*this, kind, text);
        });
    }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    QList<Shown> Boxes;
    bool Answer = true;
    int DefaultYesAsked = 0; // questions asked with Enter answering Yes
    QString FilePath;
    // Runs while a box is "open", as the operator's time in front of it.
    std::function<void(const Shown&)> WhileShown;

private:
    Notices m_sink;
    void Record(const char* kind, const QString& text) {
        Boxes.append({QString::fromLatin1(kind), text});
        if (WhileShown)
            WhileShown(Boxes.last());
    }
};
