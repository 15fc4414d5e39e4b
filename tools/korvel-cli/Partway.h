#pragma once
// How far an operation that ended part-way got, in words for its one line: what a script's
// reader needs to know of the unit ("197 of 515 written; the unit holds a mix ...").

#include "protocol/Outcome.h"

#include <QString>

// What the exchanges being counted do.
enum class PartwayKind { None, Read, Written, ScriptLines };

// Empty when the outcome carries no count or the kind is None.
QString PartwayText(PartwayKind kind, const Outcome& outcome);
// The later of two parts run one after the other (a tab, then the next) with the counts of
// both together, so the count covers the whole command.
Outcome WithEarlierCounts(Outcome later, const Outcome& earlier);
