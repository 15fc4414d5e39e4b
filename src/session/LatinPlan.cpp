/*
 * Adds a question to a plan for each text the unit would get in another form than typed, either
 * for one setting or for every name or input text that a settings file's "$$" lines set.
 */
#include "session/LatinPlan.h"

#include "config/SettingsCatalogue.h"
#include "protocol/Frame.h"

void AskLatinForm(Setting s, const QString& text, OperationPlan* plan) {
    const QString converted = SettingsCatalogue::LatinFormOf(text);
    if (converted == text)
        return;
    PlanQuestion q;
    q.What = PlanQuestion::Kind::LatinText;
    q.Text = SettingsCatalogue::LatinQuestion(converted);
    q.Subject = int(s);
    q.Typed = text;
    q.Converted = converted;
    plan->Questions.push_back(q);
}

OperationPlan PlanLatinFormsOfLines(const QStringList& lines, const QString& step) {
    OperationPlan plan;
    plan.Step = step;
    for (const QString& line : lines) {
        const QString trimmed = TrimControls(line);
        if (!trimmed.startsWith(QStringLiteral("$$")))
            continue;
        // The text is the line's third field, as the setting's handler takes it.
        const QStringList fields = SplitFields(trimmed.mid(2));
        bool ok = false;
        const int command = fields.value(0).toInt(&ok);
        const SettingSpec* spec = ok ? FindSettingByCommand(command) : nullptr;
        // A line counts only when its command is the setting's reply number plus two (a spec with
        // Reply 40 matches command 42) and the setting uploads a name or input text; unknown or
        // non-numeric commands are skipped.
        if (!spec || spec->Reply + 2 != command ||
            (spec->Format != UploadFormat::Name && spec->Format != UploadFormat::InputText))
            continue;
        AskLatinForm(spec->Which, fields.value(2), &plan);
    }
    return plan;
}
