/*
 * Measures how long a top-level X window takes to answer _NET_WM_PING, from a thread with its own
 * X connection. The constructor checks that a display opens and only then starts the thread
 * running Run. Run sends one ping at a time, watches the root window for the echo, and stores each
 * round trip in milliseconds under m_lock. Take hands those times to the caller, plus how long any
 * still-unanswered ping has waited. The destructor sets m_stop, which Run checks in both its
 * loops, and joins the thread.
 */
#include "WmPinger.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

namespace {
// Elapsed milliseconds as a fraction, so answers under 1 ms are not rounded to zero.
double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
} // namespace

WmPinger::WmPinger(unsigned long window, int intervalMs)
    : m_window(window), m_intervalMs(intervalMs) {
    // This connection is opened and closed at once; it only decides m_ready, because Run opens its
    // own.
    Display* probe = XOpenDisplay(nullptr);
    m_ready = probe != nullptr;
    if (probe)
        XCloseDisplay(probe);
    if (m_ready)
        m_thread = std::thread([this] { Run(); });
}

WmPinger::~WmPinger() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<double> WmPinger::Take() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<double> answers;
    // The swap empties m_answers, so each answer is returned by one Take only.
    answers.swap(m_answers);
    // m_waiting is reset to 0 on every answer, so only a ping still under way adds its wait so
    // far. If it is still unanswered at the next Take, it shows up again with a larger value.
    if (m_waiting > 0)
        answers.push_back(m_waiting);
    return answers;
}

void WmPinger::Run() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    // The window answers by sending the message back to the root window for the window
    // manager (Qt with the structure and substructure-redirect masks); selecting the root's
    // structure events receives it without taking the window manager's place.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The stamp goes up by one per ping, and a reply must carry the current stamp. A late echo of
    // an earlier ping is therefore ignored.
    unsigned long stamp = 1;
    const int fd = ConnectionNumber(display);
    while (!m_stop) {
        const Clock::time_point sent = Clock::now();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        event.xclient.data.l[1] = long(stamp);
        event.xclient.data.l[2] = long(m_window);
        // With no event mask, the message goes to the client that created the window.
        XSendEvent(display, m_window, False, NoEventMask, &event);
        XFlush(display);
        bool answered = false;
        while (!answered && !m_stop) {
            // Drains everything already queued and throws away events that are not this ping's
            // echo.
            while (!answered && XPending(display) > 0) {
                XEvent reply;
                XNextEvent(display, &reply);
                answered = reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                           Atom(reply.xclient.data.l[0]) == ping &&
                           (unsigned long)(reply.xclient.data.l[1]) == stamp;
            }
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (answered) {
                    m_answers.push_back(MsSince(sent));
                    m_waiting = 0;
                } else {
                    // The time is updated on every wake-up, so Take sees a stalled ping's wait
                    // grow.
                    m_waiting = MsSince(sent);
                }
            }
            if (!answered) {
                fd_set readable;
                FD_ZERO(&readable);
                FD_SET(fd, &readable);
                // 2000 µs: the loop wakes at least every 2 ms to refresh m_waiting and check
                // m_stop.
                timeval wait{0, 2000};
                select(fd + 1, &readable, nullptr, nullptr, &wait);
            }
        }
        ++stamp;
        // The next ping goes out an interval after this one was sent (at once when the answer
        // took longer).
        const double left = m_intervalMs - MsSince(sent);
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
    }
    XCloseDisplay(display);
}
