#pragma once
// Where the service history lives: a SQLite file's path, or a PostgreSQL server given as
// postgresql://user[:password]@host[:port]/dbname[?host=/socket/folder&port=N&...]. A
// password given there is used to log in and nowhere else: every text shown masks it.

#include <QString>

struct HistoryLocation {
    bool Server = false; // false: a SQLite file at Path
    QString Path;
    QString Host;
    int Port = -1;
    QString Database;
    QString User;
    QString Password;
    QString Options; // further libpq keywords from the query, "key=value;..."
};

// True for a text that names a server rather than a file.
bool IsServerLocation(const QString& text);
// The parts of text; false when a server location cannot be read (no database name).
bool ReadHistoryLocation(const QString& text, HistoryLocation* location);
// text with a password in it replaced by "***": the form every message and view shows.
QString MaskedLocation(const QString& text);
// text with a password in it taken out: libpq then looks in ~/.pgpass and PGPASSWORD.
QString LocationWithoutPassword(const QString& text);
