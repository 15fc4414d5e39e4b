/*
 * Measures header texts and splits one that is wider than its room into two lines at a blank.
 * WidestLine then gives the width such a text needs, and HeaderTextMargins adds the padding a
 * header section needs beside it.
 */
#include "ui/GridColumnFit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>

int WidestLine(const QString& text, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

QString WrapHeaderText(const QString& text, const QFontMetrics& metrics, int room) {
    // A text that already holds a line break is returned as it is, even when it is too wide.
    if (metrics.horizontalAdvance(text) <= room || text.contains(QLatin1Char('\n')))
        return text;
    QString best = text;
    int bestWidth = metrics.horizontalAdvance(text);
    for (qsizetype at = text.indexOf(QLatin1Char(' ')); at > 0;
         at = text.indexOf(QLatin1Char(' '), at + 1)) {
        const QString first = text.left(at);
        const QString second = text.mid(at + 1);
        const int width =
            std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        // The comparison is strict, so of two equal splits the earlier blank wins. When no split
        // is narrower than the whole text, the text is returned unchanged.
        if (width < bestWidth) {
            bestWidth = width;
            best = first + QLatin1Char('\n') + second;
        }
    }
    return best;
}

int HeaderTextMargins(const QHeaderView& header) {
    // The label sits inside the section's margins; one pixel more each side for the frame.
    return 2 * (header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header) + 1);
}
