#pragma once
// Header texts and column widths that never clip: a header wider than its column wraps at a
// blank into two lines, and the column widens to its longer line and to its widest list text.
// Measured with the bold font: the view draws the headers of a selected row's columns in bold.

#include <QString>
#include <QStringList>

class QFontMetrics;
class QHeaderView;

// The text in two lines, split at the blank that makes the longer line shortest, when it is
// wider than room; otherwise the text as it is.
QString WrapHeaderText(const QString& text, const QFontMetrics& metrics, int room);

// The widest line of a text that may hold line breaks.
int WidestLine(const QString& text, const QFontMetrics& metrics);

// Room a header section needs beside its text (the style's margins on both sides).
int HeaderTextMargins(const QHeaderView& header);
