#pragma once
// One row of the service history: what was done to which unit, by whom, from where, and how
// it ended. Texts are kept as the tool said them then; nothing refers to the unit model.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

struct HistoryEntry {
    qint64 Id = 0;    // given by the database; 0 before the row is written
    QDateTime When;   // UTC
    QString Program;  // "korvel-cli", the window's name
    QString Version;  // the program's version
    QString User;     // the operating system's user name
    QString Port;     // "/dev/ttyUSB0", "USB"
    QString Serial;   // the unit's serial number
    QString Firmware; // the unit's firmware and hardware version as it told them
    QString Hardware;
    QString Operation; // the operation's key ("upload-setup", "factory-reset", ...)
    QString Outcome;   // "ok", or the cause key of the failure
    QString Step;      // where it failed, in the operator's words; empty when done
    int Done = -1;     // exchanges completed out of Total; -1 where no count applies
    int Total = 0;
    QString File;       // the backup or settings file it used or made; empty: none
    QString FileSha256; // its SHA-256 in hex as it was then; empty when unreadable
};

// Which rows a listing wants: one unit (empty: every unit), from a time on (invalid: all).
struct HistoryFilter {
    QString Serial;
    QDateTime Since;
};
