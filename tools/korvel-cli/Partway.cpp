/*
 * Turns the done and total counts an outcome carries into the one line that tells how far an
 * operation got. It also adds the counts of an earlier part to those of a later one, so a command
 * run in parts reports a single total.
 */
#include "Partway.h"

#include "CliTexts.h"
#include "resources/StringTable.h"

QString PartwayText(PartwayKind kind, const Outcome& outcome) {
    // A DoneCount below zero means no count was kept, and a total of zero or less leaves nothing
    // to say, so every kind gives an empty text in either case.
    if (outcome.DoneCount < 0 || outcome.TotalCount <= 0)
        return QString();
    switch (kind) {
    case PartwayKind::None:
        break;
    case PartwayKind::Read:
        return LoadText(CliText::PartwayRead).arg(outcome.DoneCount).arg(outcome.TotalCount);
    case PartwayKind::Written:
        if (outcome.DoneCount == 0)
            return LoadText(CliText::NothingWritten).arg(outcome.TotalCount);
        return LoadText(CliText::PartwayWritten).arg(outcome.DoneCount).arg(outcome.TotalCount);
    case PartwayKind::ScriptLines:
        return LoadText(CliText::PartwayScriptLines).arg(outcome.DoneCount).arg(outcome.TotalCount);
    }
    return QString();
}

Outcome WithEarlierCounts(Outcome later, const Outcome& earlier) {
    if (earlier.DoneCount < 0)
        return later;
    if (later.DoneCount < 0) {
        // The later part sent nothing (a check refused it): what the earlier one did stands.
        later.DoneCount = earlier.DoneCount;
        later.TotalCount = earlier.TotalCount;
        return later;
    }
    // Both parts were counted, so the counts add: earlier 100 of 100 and later 97 of 415 give 197
    // of 515.
    later.DoneCount += earlier.DoneCount;
    later.TotalCount += earlier.TotalCount;
    return later;
}
