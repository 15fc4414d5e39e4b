#pragma once
// The settings file: the upload messages of every setting, one per line, without trailers.
// Saving writes them through the settings' own upload routines; loading feeds each settings
// line to the parser as if the device had sent it, so the handlers of the settings fill the
// values exactly as replies do.

#include "config/Setting.h"

#include <QList>
#include <QString>
#include <QStringList>

class AuthorizedNumbers;
class DeviceIdentity;
class Dispatcher;
class NumbersTable;
class Notices;
class QIODevice;
class SettingsCatalogue;

// A line of a settings file that is not applied, and why.
struct SkippedLine {
    int Number = 0; // from 1
    QString Text;   // the line, blanks and control characters cut at both ends
    QString Reason; // in the current language
};

// The unit a file is applied for. While its version is known, the lines of settings and
// numbers rows it cannot hold are left out. The numbers rows the file fills are marked
// changed, so the next numbers upload sends them.
struct SettingsFileUnit {
    const SettingsCatalogue* Settings = nullptr;
    const DeviceIdentity* Identity = nullptr;
    NumbersTable* Numbers = nullptr;
};

// What applying a settings file did.
struct AppliedSettings {
    QList<SkippedLine> Skipped; // not settings lines, or not what their setting takes
    QList<SkippedLine> NotHeld; // settings or numbers rows this unit cannot hold
    QList<Setting> Settings;    // the settings the file set, each once, in file order
    QList<int> Rows;            // the numbers rows the file filled, each once, in file order
    // Applied, but with a value its row refuses: shown on the pages, refused at upload.
    QList<SkippedLine> OutOfRange;
    bool AllApplied() const { return Skipped.isEmpty() && NotHeld.isEmpty(); }
    // Nothing for the operator to hear of: every line applied with a value the unit takes.
    bool AllTaken() const { return AllApplied() && OutOfRange.isEmpty(); }
};

// Each line as ReadSettingsFileLine reads it: empty and comment lines are passed over, the
// lines it refuses are skipped, and so are those the unit cannot hold; every other line is
// fed to the parser as if the device had sent it, without the checksum test. Identity replies
// and device notices are never fed: a file changes no version and shows no device error.
AppliedSettings ApplySettingsLines(Dispatcher& dispatcher, const QStringList& lines,
                                   const SettingsFileUnit& unit = {});

// The whole file checked without a unit and without applying anything anywhere: the lines
// ReadSettingsFileLine refuses, then every value against its setting's row (as an upload
// checks it) and every number by the phone number rule. settingsLines: how many lines name a
// setting or a numbers row.
QList<SkippedLine> CheckSettingsLines(const QStringList& lines, int* settingsLines = nullptr);

// The script lines that upload a setting or a numbers row (their upload message, R+2) with
// what that row refuses, each with the words an upload of that value would be refused with.
// Every other line (requests, commands, comments, text) is the script's own and not checked.
QList<SkippedLine> CheckScriptLines(const QStringList& lines);

// The lines of settings and numbers rows this unit's version cannot hold, with why; none while
// no version is known. Nothing is applied.
QList<SkippedLine> LinesNotHeld(const QStringList& lines, const SettingsCatalogue& settings,
                                const DeviceIdentity& identity);

// Lines as a box lists them, one "Line n: why: line" each, cut after `most` lines.
QString ListedLines(const QList<SkippedLine>& lines, int most = 20);

// The text of the one box "Read from file" shows about the lines it left out: the file, then
// the skipped lines and those the unit cannot hold, each list cut after `most` lines.
QString SkippedLinesText(const QString& path, const AppliedSettings& applied, int most = 20);

// Checks every number and the power supply notification first (a refusal shows its box and
// no file is touched), then writes the lines of WriteSettingsLines as a whole. When a text's
// Latin form was not approved, nothing is written and no box is shown. A file that cannot
// be written is reported and the previous one is left as it was.
bool WriteSettingsFile(const QString& path, SettingsCatalogue& settings, AuthorizedNumbers& numbers,
                       Notices* notices);

// The fifteen groups of lines in their order, each line taking the next sequence number:
// device name; rows 1..5; rows 6..500 (as the table has them); call duration, call retries,
// automatic report; dialing mode, power supply notification, unauthorized SMS replies (each as
// the device's version offers it); the input filters and output modes; the input texts and the
// restore notices (as offered). A text whose Latin form the operator refuses is left out, the
// other lines are still written, and the result is false: the lines are not the whole settings.
bool WriteSettingsLines(QIODevice& out, SettingsCatalogue& settings, AuthorizedNumbers& numbers);
