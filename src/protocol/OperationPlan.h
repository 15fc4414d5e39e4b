#pragma once
// What an operation needs from the operator before it sends its first frame: the questions
// (a confirmation, a text's Latin form, values not read from this unit, a backup first), the
// warnings to show before them and a refusal that ends it before anything is asked. The core
// builds the plan; a front end settles it (boxes, --yes, flags, or "declined" when there is
// no one to ask); then the operation runs and asks nothing.

#include "protocol/Outcome.h"

#include <QString>

#include <optional>
#include <vector>

struct PlanQuestion {
    enum class Kind {
        Confirm,         // the operation itself ("Do you want to restart device?")
        LatinText,       // a text goes in its Latin form (Subject: the setting's index)
        NotFromThisUnit, // values that were not read from the unit connected now
        Backup,          // save the unit's settings before they are lost
        RefusedValues,   // values the checks refuse go all the same (a script's lines, a file)
    };
    Kind What = Kind::Confirm;
    QString Text;          // the question as the operator reads it, in the current language
    bool OkCancel = false; // asked with OK/Cancel rather than Yes/No
    // A No to a required question declines the whole operation; a No to another one only
    // leaves its step out (no backup).
    bool Required = true;
    bool DefaultYes = false; // what Enter answers in a box
    int Subject = -1;        // LatinText: the setting
    QString Typed;           // LatinText: the text as it stands
    QString Converted;       // LatinText: the form the unit would get
    std::optional<bool> Answer;
};

struct OperationPlan {
    QString Step;    // the operation in the operator's words; a decline names it
    QString Path;    // the file the operation works with, when it has one
    Outcome Refusal; // not Ok: the operation cannot run; nothing is asked
    std::vector<QString> Warnings;
    std::vector<PlanQuestion> Questions;

    bool Refused() const { return !Refusal.Ok(); }
    // Every question that matters has its answer: all of them, or up to a required No.
    bool Settled() const;
    // Not refused, settled, and every required question answered Yes.
    bool Approved() const;
    // A question of this kind was asked and answered Yes.
    bool Wants(PlanQuestion::Kind kind) const;
    bool Has(PlanQuestion::Kind kind) const;
    // Answers every question alike (--yes, or No when there is no one to ask).
    void AnswerAll(bool yes);
    // Answers the questions of one kind (--no-backup).
    void Answer(PlanQuestion::Kind kind, bool yes);
    // The outcome of a plan that may not run: its refusal, or declined at its step.
    Outcome NotApproved() const;
};
