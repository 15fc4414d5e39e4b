#pragma once
// One line of a settings file read for what it is before anything applies it: nothing (empty
// or a comment), a setting's line, a numbers row, or a line the tool leaves out, with why.
// Identity replies and device notices are left out too: a file never changes what the tool
// knows of the unit, and a notice in a file is not the unit's.

#include "config/Setting.h"

#include <QString>
#include <QStringList>

struct SettingsFileLine {
    enum Kind {
        Nothing,     // empty, blank or only a comment
        SettingLine, // a setting's reply or upload (R or R+2)
        NumbersRow,  // a numbers row's reply or upload (138..152, 153/155)
        Refused,     // not a settings line, or not what its setting takes
    };
    Kind What = Nothing;
    // What is applied: blanks and control characters cut at both ends, the comment removed.
    QString Message;
    Setting Which = Setting::DeviceName; // SettingLine
    int Row = 0;                         // NumbersRow: 1..500
    QStringList Values; // SettingLine, NumbersRow: the value fields, without a trailer
    QString Reason;     // Refused: why, in the current language
};

// Reads the line as "Read from file" takes it: everything from the first "//" on is a comment,
// a "$$" message follows with command, sequence number and value fields, and a checksum trailer
// copied from the traffic log is ignored. A setting's line has exactly its number of value
// fields (an input filter's "5," counts as one), and numbers where the setting takes numbers.
SettingsFileLine ReadSettingsFileLine(const QString& line);
