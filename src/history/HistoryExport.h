#pragma once
// The service history's rows as scripts read them: JSON objects and CSV, with the same field
// names in both.

#include "history/HistoryEntry.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

QJsonObject HistoryJson(const HistoryEntry& entry);
// A header line, then one line per row; fields quoted where they hold a comma, a quote or a
// line break, and a field that begins with =, +, - or @ kept as text with an apostrophe.
QString HistoryCsv(const QList<HistoryEntry>& rows);

// The rows as people read them (korvel-cli's table, the window's dialog): the headings, and a
// row's cells under them, the time local and the outcome in words.
QStringList HistoryHeadings();
QStringList HistoryCells(const HistoryEntry& entry);
// An operation's name in the current language; a key it does not know, as it is.
QString HistoryOperationName(const QString& key);
