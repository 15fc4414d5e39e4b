#pragma once
// Writes service history rows on a thread of its own, so that a slow or unreachable database
// (a locked file, a server that accepts and never answers) delays nothing the operator waits
// for. Rows are written in the order they came; a row that could not be written is kept and
// tried again after RetryIntervalMs, so an unreachable server is not asked more than once a
// minute. What is still unwritten when the writer ends is counted, for the front end to tell.

#include "history/HistoryEntry.h"

#include <QString>

#include <functional>
#include <memory>

class HistoryWriter {
public:
    static constexpr int DefaultRetryIntervalMs = 60000;

    // failed runs on the writer's thread, once for each write that fails after one that
    // succeeded (or the first): the location as messages show it, and why.
    HistoryWriter(const QString& location, int busyTimeoutMs, int retryIntervalMs,
                  std::function<void(const QString& path, const QString& error)> failed);
    // Ends the thread once the write under way (if any) returns; rows not yet written are
    // dropped: Flush first to know how many.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Hands the row over and returns at once.
    void Add(const HistoryEntry& entry);
    // Waits at most ms for the rows handed over to be written; a row kept from a failed write
    // is tried once more now, unless the last try was less than the retry interval ago.
    // Returns how many rows are still not written.
    int Flush(int ms);
    // Rows handed over and not written yet.
    int Pending() const;
    // The location as messages show it (a server's password masked), and why the last write
    // failed (empty once a write succeeds again).
    QString Path() const;
    QString LastError() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
