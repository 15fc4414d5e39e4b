#include "firmware/ScriptDocument.h"

#include "config/LinesFile.h"

void ScriptDocument::SetLines(const QStringList& lines) {
    if (lines == m_lines)
        return;
    m_lines = lines;
    emit LinesChanged();
}

QString ScriptDocument::Text() const {
    return m_lines.join(QLatin1Char('\n'));
}

void ScriptDocument::SetText(const QString& text) {
    SetLines(SplitTextLines(text));
}
