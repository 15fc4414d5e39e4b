#pragma once
// Operator dialogs answered from a script; every box shown is recorded.

#include "protocol/OperatorDialogs.h"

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

    QList<Shown> Boxes;
    bool Answer = true;
    QString FilePath;
    // Runs while a box is "open", as the operator's time in front of it.
    std::function<void(const Shown&)> WhileShown;

private:
    void Record(const char* kind, const QString& text) {
        Boxes.append({QString::fromLatin1(kind), text});
        if (WhileShown)
            WhileShown(Boxes.last());
    }
};
