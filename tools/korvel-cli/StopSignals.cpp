/*
 * Turns SIGINT and SIGTERM into a call on the event loop. The handler writes the signal's number
 * as one byte into a non-blocking pipe. A notifier on the pipe's read end runs Drain, which calls
 * the stop once, with the first signal. The pipe is shared by the whole process, so a second
 * object made while one holds it installs nothing. The destructor puts the old handlers back
 * before it closes the pipe.
 */
#include "StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_asking = 0;

extern "C" void OnStopSignal(int signal) {
    if (g_asking) {
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, "\n", 1);
        ::_exit(128 + signal);
    }
    // The write can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a stop: losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> stop, QObject* parent)
    : QObject(parent), m_stop(std::move(stop)) {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::Drain);
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &m_oldInt);
    ::sigaction(SIGTERM, &action, &m_oldTerm);
    m_installed = true;
}

StopSignals::~StopSignals() {
    if (!m_installed)
        return;
    ::sigaction(SIGINT, &m_oldInt, nullptr);
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void StopSignals::SetAsking(bool asking) {
    g_asking = asking ? 1 : 0;
}

void StopSignals::Drain() {
    unsigned char bytes[16];
    ssize_t n = 0;
    // Reads until the pipe is empty, so later stops are used up without a second call.
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        if (m_received == 0) {
            m_received = bytes[0];
            if (m_stop)
                m_stop(m_received);
        }
    }
}
