/*
 * Answers are read in question order: Settled stops at the first required No, while Approved needs
 * every question answered and every required one Yes.
 */
#include "protocol/OperationPlan.h"

bool OperationPlan::Settled() const {
    for (const PlanQuestion& q : Questions) {
        if (!q.Answer)
            return false;
        if (q.Required && !*q.Answer)
            return true; // the rest need no answer: the operation will not run
    }
    return true;
}

bool OperationPlan::Approved() const {
    if (Refused())
        return false;
    for (const PlanQuestion& q : Questions) {
        // Unlike Settled, a required No does not end the scan early, so a plan can be settled yet
        // not approved.
        if (!q.Answer || (q.Required && !*q.Answer))
            return false;
    }
    return true;
}

bool OperationPlan::Wants(PlanQuestion::Kind kind) const {
    for (const PlanQuestion& q : Questions) {
        if (q.What == kind && q.Answer && *q.Answer)
            return true;
    }
    return false;
}

bool OperationPlan::Has(PlanQuestion::Kind kind) const {
    for (const PlanQuestion& q : Questions) {
        if (q.What == kind)
            return true;
    }
    return false;
}

void OperationPlan::AnswerAll(bool yes) {
    for (PlanQuestion& q : Questions)
        q.Answer = yes;
}

void OperationPlan::Answer(PlanQuestion::Kind kind, bool yes) {
    for (PlanQuestion& q : Questions) {
        if (q.What == kind)
            q.Answer = yes;
    }
}

// A refusal comes first: a refused plan asked nothing, so it cannot have been declined.
Outcome OperationPlan::NotApproved() const {
    if (Refused())
        return Refusal;
    return Outcome::Failure(Outcome::Cause::Declined, Step);
}
