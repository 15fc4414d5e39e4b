#pragma once
// A front end with boxes settles an operation's plan: its refusal or warnings are shown, then
// its questions not answered yet are asked in order until a required one is answered No. Header
// only, so that korvel-cli and tests settle plans the way the window does without linking the
// window.

#include "protocol/Notices.h"
#include "protocol/OperationPlan.h"
#include "ui/OperatorDialogs.h"

// Shows one of the core's notices in the box its kind asks for.
inline void ShowNotice(OperatorDialogs& dialogs, NoticeKind kind, const QString& text) {
    switch (kind) {
    case NoticeKind::Information:
        dialogs.Information(text);
        break;
    case NoticeKind::Warning:
        dialogs.Warning(text);
        break;
    case NoticeKind::Error:
        dialogs.Error(text);
        break;
    case NoticeKind::DeviceError:
        dialogs.DeviceError(text);
        break;
    case NoticeKind::InformationNonBlocking:
        dialogs.InformationNonBlocking(text);
        break;
    case NoticeKind::ErrorNonBlocking:
        dialogs.ErrorNonBlocking(text);
        break;
    }
}

// True when the operation may run. A refusal with words is shown as an error box (and the
// plan's refusal marked as told); a declined plan shows nothing more.
inline bool SettleByDialogs(OperationPlan& plan, OperatorDialogs& dialogs) {
    if (plan.Refused()) {
        if (plan.Refusal.Why != Outcome::Cause::Declined && !plan.Refusal.Detail.isEmpty()) {
            dialogs.Error(plan.Refusal.Detail);
            plan.Refusal.Told = true;
        }
        return false;
    }
    for (const QString& warning : plan.Warnings)
        dialogs.Warning(warning);
    for (PlanQuestion& q : plan.Questions) {
        // Settled already by the front end's options (--no-backup): not asked again.
        if (q.Answer) {
            if (q.Required && !*q.Answer)
                return false;
            continue;
        }
        if (q.OkCancel)
            q.Answer = dialogs.AskOkCancel(q.Text);
        else if (q.DefaultYes)
            q.Answer = dialogs.AskYesNoDefaultYes(q.Text);
        else
            q.Answer = dialogs.AskYesNo(q.Text);
        if (q.Required && !*q.Answer)
            return false;
    }
    return plan.Approved();
}
