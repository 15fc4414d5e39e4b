#pragma once
// The unit operations a front end offers from one row each: korvel-cli's command, the window's
// button, the questions settled before the first frame and the act itself all come from the
// row. A new operation of this kind is its row, its texts, and its button's place in the
// window.

#include "protocol/OperationPlan.h"
#include "protocol/Outcome.h"

#include <QString>
#include <QtGlobal>

#include <vector>

class DeviceSession;

struct OperationSpec {
    // korvel-cli's command and the operation's name in the window's button table.
    const char* Key;
    // The window's button caption, also the step its outcome names.
    quint16 CaptionId;
    // korvel-cli's line in its help.
    quint16 CommandHelpId;
    // Asked first ("Are you sure ...?"); 0: nothing to confirm.
    quint16 ConfirmId;
    // The unit loses its settings: a backup is offered first, the question naming this text
    // ("before ..."); 0: no backup offered.
    quint16 BackupBeforeId;
    // The act, once its plan is settled: it asks nothing. A backup the plan wants is taken by
    // the act, inside its hold on the device, with the session's backup hook.
    Outcome (*Run)(DeviceSession& session, const OperationPlan& plan);
};

const std::vector<OperationSpec>& OperationSpecs();
// nullptr when no row has that key.
const OperationSpec* FindOperation(const QString& key);
