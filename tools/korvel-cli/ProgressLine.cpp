/*
 * Builds the text of a rewritable terminal progress line and draws it in place. Show returns to
 * the line's start with a carriage return and overwrites what was there, remembering the drawn
 * width so a shorter text blanks out the rest. End closes the line with a newline. The static
 * Format and Rate only build strings and can be used without a terminal.
 */
#include "ProgressLine.h"

#include "resources/StringTable.h"

#include <QTextStream>

namespace {

constexpr quint16 kRateText = 1355; // "%1/s, %2 left"

// Below 1024 whole bytes are shown; above that, kilobytes or megabytes with one decimal, so 1536
// gives "1.5 KB".
QString Bytes(double bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(qint64(bytes));
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024), 0, 'f', 1);
}

} // namespace

QString ProgressLine::Format(const QString& label, int done, int total) {
    QString text = label;
    if (!text.isEmpty())
        text += QStringLiteral("  ");
    text += QStringLiteral("%1 / %2").arg(done).arg(total);
    if (total > 0)
        text += QStringLiteral("  (%1 %)").arg(qBound(0, done * 100 / total, 100));
    return text;
}

QString ProgressLine::Rate(qint64 bytes, qint64 elapsedMs, qint64 remaining) {
    if (bytes <= 0 || elapsedMs <= 0)
        return QString();
    const double perSecond = double(bytes) * 1000.0 / double(elapsedMs);
    // perSecond is above zero because of the check above, so the division is defined. Example:
    // 5120 bytes in 1000 ms is 5120/s ("5.0 KB"); 35840 bytes remaining take 7 s, shown as "0:07".
    const qint64 seconds = qint64(double(qMax<qint64>(0, remaining)) / perSecond + 0.5);
    const QString left =
        QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return LoadText(kRateText).arg(Bytes(perSecond), left);
}

void ProgressLine::Show(const QString& label, int done, int total, const QString& extra) {
    if (!m_terminal)
        return;
    QString text = Format(label, done, total);
    if (!extra.isEmpty())
        text += QStringLiteral("  ") + extra;
    // Blanks over what a longer earlier line left.
    const int pad = qMax(0, m_width - int(text.size()));
    // pad is how much longer the earlier text was: a 20-character line followed by a 15-character
    // one gets 5 blanks. m_width keeps the new text's length without the padding.
    m_out << '\r' << text << QString(pad, QLatin1Char(' ')) << Qt::flush;
    m_width = int(text.size());
    m_shown = true;
}

void ProgressLine::End() {
    if (!m_shown)
        return;
    // m_width is reset so the next Show starts a fresh line with no padding.
    m_out << Qt::endl;
    m_shown = false;
    m_width = 0;
}
