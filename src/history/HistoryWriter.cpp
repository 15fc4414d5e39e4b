#include "history/HistoryWriter.h"

#include "history/ServiceHistory.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;

struct HistoryWriter::Shared {
    QString Location;
    int BusyTimeoutMs = ServiceHistory::DefaultBusyTimeoutMs;
    std::chrono::milliseconds RetryInterval{DefaultRetryIntervalMs};
    std::function<void(const QString&, const QString&)> Failed;

    mutable std::mutex Lock;
    std::condition_variable Changed;
    std::deque<HistoryEntry> Rows; // the front one is being written or waits for its retry
    bool Writing = false;
    bool Ending = false;
    bool RetryNow = false; // a flush asks for the kept row once more
    bool LastFailed = false;
    Clock::time_point FailedAt;
    QString Path;
    QString Error;
    std::thread Thread;

    void Run();
};

void HistoryWriter::Shared::Run() {
    // The database's connection belongs to this thread: made and dropped here.
    ServiceHistory history(Location);
    history.BusyTimeoutMs = BusyTimeoutMs;
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        if (Ending)
            return;
        if (Rows.empty()) {
            Changed.wait(guard);
            continue;
        }
        if (LastFailed && !RetryNow) {
            // An unreachable database is not asked again before its time.
            if (Changed.wait_until(guard, FailedAt + RetryInterval) == std::cv_status::no_timeout)
                continue;
        }
        RetryNow = false;
        const HistoryEntry row = Rows.front();
        Writing = true;
        guard.unlock();
        const bool written = history.Add(row);
        const QString error = written ? QString() : history.ErrorText();
        guard.lock();
        Writing = false;
        if (written) {
            Rows.pop_front();
            LastFailed = false;
            Error.clear();
        } else {
            const bool firstOfStretch = !LastFailed;
            LastFailed = true;
            FailedAt = Clock::now();
            Error = error;
            if (firstOfStretch && Failed) {
                const QString path = Path;
                guard.unlock();
                Failed(path, error);
                guard.lock();
            }
        }
        Changed.notify_all();
    }
}

HistoryWriter::HistoryWriter(const QString& location, int busyTimeoutMs, int retryIntervalMs,
                             std::function<void(const QString&, const QString&)> failed)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->Location = location;
    m_shared->BusyTimeoutMs = busyTimeoutMs;
    m_shared->RetryInterval = std::chrono::milliseconds(retryIntervalMs);
    m_shared->Failed = std::move(failed);
    // Never the location as given: a server's password stays out of every message.
    m_shared->Path = ServiceHistory(location).Path();
    m_shared->Thread = std::thread([shared = m_shared.get()] { shared->Run(); });
}

HistoryWriter::~HistoryWriter() {
    {
        std::lock_guard<std::mutex> guard(m_shared->Lock);
        m_shared->Ending = true;
    }
    m_shared->Changed.notify_all();
    m_shared->Thread.join();
}

void HistoryWriter::Add(const HistoryEntry& entry) {
    {
        std::lock_guard<std::mutex> guard(m_shared->Lock);
        m_shared->Rows.push_back(entry);
    }
    m_shared->Changed.notify_all();
}

int HistoryWriter::Flush(int ms) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> guard(m_shared->Lock);
    if (m_shared->LastFailed && !m_shared->Rows.empty() &&
        Clock::now() >= m_shared->FailedAt + m_shared->RetryInterval) {
        m_shared->RetryNow = true;
        m_shared->Changed.notify_all();
    }
    m_shared->Changed.wait_until(guard, until, [this] {
        const Shared& s = *m_shared;
        // Done, or nothing more will be written before the retry is due.
        return s.Rows.empty() || (s.LastFailed && !s.Writing && !s.RetryNow);
    });
    return int(m_shared->Rows.size());
}

int HistoryWriter::Pending() const {
    std::lock_guard<std::mutex> guard(m_shared->Lock);
    return int(m_shared->Rows.size());
}

QString HistoryWriter::Path() const {
    std::lock_guard<std::mutex> guard(m_shared->Lock);
    return m_shared->Path;
}

QString HistoryWriter::LastError() const {
    std::lock_guard<std::mutex> guard(m_shared->Lock);
    return m_shared->Error;
}
