#include "ProgressLine.h"

#include <QTextStream>

QString ProgressLine::Format(const QString& label, int done, int total) {
    QString text = label;
    if (!text.isEmpty())
        text += QStringLiteral("  ");
    text += QStringLiteral("%1 / %2").arg(done).arg(total);
    if (total > 0)
        text += QStringLiteral("  (%1 %)").arg(qBound(0, done * 100 / total, 100));
    return text;
}

void ProgressLine::Show(const QString& label, int done, int total) {
    if (!m_terminal)
        return;
    const QString text = Format(label, done, total);
    // Blanks over what a longer earlier line left.
    const int pad = qMax(0, m_width - int(text.size()));
    m_out << '\r' << text << QString(pad, QLatin1Char(' ')) << Qt::flush;
    m_width = int(text.size());
    m_shown = true;
}

void ProgressLine::End() {
    if (!m_shown)
        return;
    m_out << Qt::endl;
    m_shown = false;
    m_width = 0;
}
