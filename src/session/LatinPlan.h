#pragma once
// The question about a text the unit would get in another form than it stands (commas as
// blanks, Cyrillic in Latin), added to a plan; shared by the session's plans and the plan a
// front end makes from a settings file before any port is opened.

#include "config/Setting.h"
#include "protocol/OperationPlan.h"

#include <QString>
#include <QStringList>

// Adds the question when the text's Latin form differs from it; nothing otherwise.
void AskLatinForm(Setting s, const QString& text, OperationPlan* plan);

// One question for each text of a settings file's lines (device name, input texts) whose
// Latin form differs, as the lines will set them.
OperationPlan PlanLatinFormsOfLines(const QStringList& lines, const QString& step);
