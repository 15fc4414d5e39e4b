/*
 * Paces bytes through two queues, one per direction, each entry carrying the absolute monotonic
 * time at which its last byte leaves the wire. Enqueue chains each block after the finish time of
 * the one before it. Arm sets a single timerfd to the earliest head of either queue, and OnTimer
 * emits whatever is due. With baud 0 or no timerfd, bytes pass straight through.
 */
#include "WirePacer.h"

#include "DeviceSimulator.h"
#include "PtyPort.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace {

qint64 NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

// A negative baud becomes 0, which turns pacing off.
WirePacer::WirePacer(int baud, QObject* parent) : QObject(parent), m_baud(baud > 0 ? baud : 0) {
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd >= 0) {
        m_notifier = new QSocketNotifier(m_timerFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &WirePacer::OnTimer);
    }
}

WirePacer::~WirePacer() {
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_timerFd >= 0)
        ::close(m_timerFd);
}

void WirePacer::Attach(PtyPort* port, DeviceSimulator* simulator) {
    connect(port, &PtyPort::BytesReceived, this, &WirePacer::FromTool);
    connect(this, &WirePacer::DeliverToDevice, simulator, &DeviceSimulator::Receive);
    connect(simulator, &DeviceSimulator::Transmit, this, &WirePacer::FromDevice);
    connect(this, &WirePacer::DeliverToTool, port, &PtyPort::Write);
    connect(simulator, &DeviceSimulator::Disconnected, port, &PtyPort::Close);
}

double WirePacer::WireSeconds() const {
    return m_baud ? double(m_bytesToDevice + m_bytesToTool) * 10.0 / m_baud : 0.0;
}

qint64 WirePacer::WireNs(qsizetype bytes) const {
    // Example: 12 bytes at 9600 baud are 120 bits, which take 12,500,000 ns.
    return m_baud ? qint64(bytes) * 10 * 1000000000 / m_baud : 0;
}

void WirePacer::FromTool(const QByteArray& bytes) {
    m_bytesToDevice += bytes.size();
    Enqueue(m_toDevice, m_toDeviceFreeNs, bytes);
}

void WirePacer::FromDevice(const QByteArray& bytes) {
    m_bytesToTool += bytes.size();
    Enqueue(m_toTool, m_toToolFreeNs, bytes);
}

void WirePacer::Enqueue(std::deque<InFlight>& queue, qint64& wireFreeNs, const QByteArray& bytes) {
    if (m_baud == 0 || m_timerFd < 0) {
        if (&queue == &m_toDevice)
            emit DeliverToDevice(bytes);
        else
            emit DeliverToTool(bytes);
        return;
    }
    // The bytes follow whatever is still on the wire in this direction.
    const qint64 due = std::max(NowNs(), wireFreeNs) + WireNs(bytes.size());
    // Example at 9600 baud: 12 bytes at t=0 are due at 12.5 ms. Another 12 bytes arriving at 5 ms
    // wait for the wire and are due at 25 ms.
    wireFreeNs = due;
    queue.push_back({due, bytes});
    Arm();
}

void WirePacer::Arm() {
    // Each queue is in due order because due times only grow, so the two fronts give the earliest.
    // An all-zero spec disarms the timer when both queues are empty.
    qint64 next = 0;
    if (!m_toDevice.empty())
        next = m_toDevice.front().DueNs;
    if (!m_toTool.empty())
        next = next ? std::min(next, m_toTool.front().DueNs) : m_toTool.front().DueNs;
    itimerspec spec{};
    if (next) {
        spec.it_value.tv_sec = time_t(next / 1000000000);
        spec.it_value.tv_nsec = long(next % 1000000000);
    }
    timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void WirePacer::OnTimer() {
    quint64 expirations = 0;
    // Draining the expiration count makes the non-blocking descriptor stop reading as ready.
    while (::read(m_timerFd, &expirations, sizeof expirations) > 0) {
    }
    // now is fixed once, so blocks queued by handlers during this pass wait for the Arm below.
    // When both heads are due, the device side goes first.
    const qint64 now = NowNs();
    // Delivering may bring new bytes (an answer): take what is due, one at a time.
    for (;;) {
        std::deque<InFlight>* from = nullptr;
        if (!m_toDevice.empty() && m_toDevice.front().DueNs <= now)
            from = &m_toDevice;
        else if (!m_toTool.empty() && m_toTool.front().DueNs <= now)
            from = &m_toTool;
        if (!from)
            break;
        const QByteArray bytes = std::move(from->front().Bytes);
        from->pop_front();
        if (from == &m_toDevice)
            emit DeliverToDevice(bytes);
        else
            emit DeliverToTool(bytes);
    }
    Arm();
}
