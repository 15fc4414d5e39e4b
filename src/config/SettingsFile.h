#pragma once
// The settings file: the upload messages of every setting, one per line, without trailers.
// Saving writes them through the settings' own upload routines; loading feeds each line to the
// parser as if the device had sent it, so the handlers of the settings fill the values exactly
// as replies do.

#include <QList>
#include <QStringList>

class AuthorizedNumbers;
class Dispatcher;
class OperatorDialogs;
class QIODevice;
class SettingsCatalogue;

// For each line: blanks and control characters cut at both ends, everything from the first
// "//" on removed, what is left parsed without the checksum test. Lines that are not messages
// or that a handler refuses are skipped; the others still apply. Returns the numbers (from 1)
// of the skipped lines, for a caller that names them; empty and comment lines are not skipped.
QList<int> ApplySettingsLines(Dispatcher& dispatcher, const QStringList& lines);

// "Save all to file": asks for the file (cancel ends it), then WriteSettingsFile.
bool SaveSettingsFile(SettingsCatalogue& settings, AuthorizedNumbers& numbers,
                      OperatorDialogs* dialogs);

// Checks every number and the power supply notification first (a refusal shows its box and
// no file is touched), then writes the lines of WriteSettingsLines as a whole. A file that
// cannot be written is reported and the previous one is left as it was.
bool WriteSettingsFile(const QString& path, SettingsCatalogue& settings, AuthorizedNumbers& numbers,
                       OperatorDialogs* dialogs);

// The fifteen groups of lines in their order, each line taking the next sequence number:
// device name; rows 1..5; rows 6..500 (as the table has them); call duration, call retries,
// automatic report; dialing mode, power supply notification, unauthorized SMS replies (each as
// the device's version offers it); the input filters and output modes; the input texts and the
// restore notices (as offered). A text whose Latin form the operator refuses is left out.
void WriteSettingsLines(QIODevice& out, SettingsCatalogue& settings, AuthorizedNumbers& numbers);
