#pragma once
// The service history: one SQLite file of every operation on every unit, written by every
// front end and by several processes at once. WAL and a busy time-out let writers queue
// instead of failing; the schema carries its version and is brought up to date on open.
// A team shares one on a PostgreSQL server instead: the location is then a postgresql:// URL
// (HistoryLocation.h) and every PC's programs write plain rows to it.
// An object talks to the database through a connection of its own, in the thread that made
// it: every thread or session that writes makes its own object.

#include "history/HistoryEntry.h"

#include <QList>
#include <QString>

class ServiceHistory {
public:
    // The version this program writes; a file of a newer one is left alone.
    static constexpr int SchemaVersion = 1;
    static constexpr int DefaultBusyTimeoutMs = 5000;

    // Opened at the first use, not here: a run that never records touches no file. path is a
    // file or a server's URL.
    explicit ServiceHistory(const QString& path = DefaultPath());
    ~ServiceHistory();
    ServiceHistory(const ServiceHistory&) = delete;
    ServiceHistory& operator=(const ServiceHistory&) = delete;

    // $XDG_DATA_HOME/korvel-service/history.sqlite; ~/.local/share when the variable is unset,
    // empty or relative.
    static QString DefaultPath();

    // The location as messages show it: a password in a server's URL is masked.
    const QString& Path() const { return m_path; }
    bool IsServer() const;
    // How long a write waits for another writer's lock before it gives up.
    int BusyTimeoutMs = DefaultBusyTimeoutMs;

    // False when the row could not be written (ErrorText says why).
    bool Add(const HistoryEntry& entry);
    // The rows the filter wants, oldest first; false when the file cannot be read.
    bool List(const HistoryFilter& filter, QList<HistoryEntry>* rows);
    QString ErrorText() const { return m_error; }

private:
    bool Open(bool create);
    bool Migrate();
    bool OpenServer();
    bool MigrateServer();
    bool Fail(const QString& what);
    void Drop();

    QString m_location; // the file or URL as given, a password included
    QString m_path;
    QString m_connection;
    QString m_error;
    bool m_open = false;
};
