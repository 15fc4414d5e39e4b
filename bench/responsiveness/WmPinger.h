#pragma once
// Pings a top-level window the way a window manager does: a _NET_WM_PING client message to
// the window every interval, the answer read where the window sends it (the root window).
// Runs on a thread and an X connection of its own, so that it measures the window's thread
// and nothing of its own event loop.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class WmPinger {
public:
    // window: the X window id of the top level (QWidget::winId()).
    WmPinger(unsigned long window, int intervalMs);
    ~WmPinger();
    WmPinger(const WmPinger&) = delete;
    WmPinger& operator=(const WmPinger&) = delete;

    // False when the display could not be opened.
    bool Ready() const { return m_ready; }
    // The answer times (ms) since the last Take, and pings still unanswered at their end
    // counted at how long they have waited so far.
    std::vector<double> Take();

private:
    void Run();

    unsigned long m_window;
    int m_intervalMs;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<double> m_answers;
    double m_waiting = 0; // the ping under way has waited this long
    std::thread m_thread;
};
