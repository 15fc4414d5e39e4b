/*
 * Connects a DeviceSimulator to a pseudo-terminal pair. Bytes read from the master are emitted as
 * BytesReceived, and Write queues outgoing bytes in m_pending. With baud 0 the queue is written at
 * once, and a write notifier waits for room when the pty buffer is full. With a baud rate a 1 ms
 * timer hands out bytes according to the time that has elapsed. Open must succeed before
 * CreateLink, Write or reading do anything, and Close undoes all of it, emitting Closed only when
 * the port was open.
 */
#include "PtyPort.h"

#include "DeviceSimulator.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A 4 kB pty queue that nobody reads must not make us hold unlimited output.
constexpr qsizetype kMaxPending = 1 << 20;

// Raw mode on both ends keeps echo, line editing and character translation from altering frame
// bytes.
bool MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// errno must be read here, before any further system call can overwrite it.
QString SystemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

// The timer fires every millisecond. Each tick works out how many bytes the elapsed time allows,
// rather than assuming exactly 1 ms has passed.
PtyPort::PtyPort(QObject* parent) : QObject(parent) {
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    m_paceTimer.setInterval(1);
    connect(&m_paceTimer, &QTimer::timeout, this, &PtyPort::OnPaceTick);
}

PtyPort::~PtyPort() {
    Close();
}

bool PtyPort::Open(QString* error) {
    // A second Open keeps the existing pair and slave path.
    if (IsOpen())
        return true;
    // The message is built before Close runs, because Close's close() calls may change errno.
    // Close also releases whatever was opened before the failing step.
    auto fail = [&](const char* what) {
        if (error)
            *error = SystemError(what);
        Close();
        return false;
    };
    // Not inherited by programs started meanwhile: a copy held there would keep the
    // terminal from hanging up when the simulated device drops the link.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return fail("posix_openpt");
    // POSIX requires grantpt and unlockpt before the slave can be opened.
    if (grantpt(m_master) != 0)
        return fail("grantpt");
    if (unlockpt(m_master) != 0)
        return fail("unlockpt");
    const char* name = ptsname(m_master);
    if (!name)
        return fail("ptsname");
    m_slavePath = QString::fromLocal8Bit(name);
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0)
        return fail("open slave");
    if (!MakeRaw(m_slave) || !MakeRaw(m_master))
        return fail("tcsetattr");
    // A non-blocking master lets the read loop end on EAGAIN and lets writes return short instead
    // of stalling the event loop.
    const int flags = fcntl(m_master, F_GETFL);
    if (flags < 0 || fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("fcntl");

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyPort::OnReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // The write notifier stays off until an unpaced write leaves bytes behind.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyPort::Flush);
    return true;
}

bool PtyPort::CreateLink(const QString& linkPath, QString* error) {
    if (!IsOpen()) {
        if (error)
            *error = QStringLiteral("the pseudo-terminal is not open");
        return false;
    }
    const QFileInfo existing(linkPath);
    // Only a symbolic link is replaced, so a stale link from an earlier run does not block
    // startup.
    if (existing.isSymLink()) {
        QFile::remove(linkPath);
    } else if (existing.exists()) {
        if (error)
            *error = QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath);
        return false;
    }
    if (!QFile::link(m_slavePath, linkPath)) {
        if (error)
            *error = QStringLiteral("cannot create the symbolic link %1").arg(linkPath);
        return false;
    }
    m_linkPath = linkPath;
    return true;
}

void PtyPort::Attach(DeviceSimulator* simulator) {
    connect(this, &PtyPort::BytesReceived, simulator, &DeviceSimulator::Receive);
    connect(simulator, &DeviceSimulator::Transmit, this, &PtyPort::Write);
    connect(simulator, &DeviceSimulator::Disconnected, this, &PtyPort::Close);
}

void PtyPort::SetBaudRate(int baud) {
    // A negative rate is treated as 0, which means no pacing.
    m_baud = baud > 0 ? baud : 0;
    // Turning pacing off sends whatever is still queued at once.
    if (m_baud == 0) {
        m_paceTimer.stop();
        Flush();
    }
}

void PtyPort::Write(const QByteArray& bytes) {
    if (!IsOpen())
        return;
    // A write that would push the queue past 1 MiB is dropped whole rather than appended in part.
    if (m_pending.size() + bytes.size() > kMaxPending)
        return;
    m_pending += bytes;
    if (m_baud > 0) {
        // The clock and the credit restart only when the timer was idle, so idle time never turns
        // into a burst of saved-up bytes.
        if (!m_paceTimer.isActive()) {
            m_paceClock.start();
            m_paceCreditMicroBits = 0;
            m_paceTimer.start();
        }
        return;
    }
    Flush();
}

void PtyPort::Close() {
    // Captured before teardown so that Closed is emitted once, and only for a port that was open.
    const bool wasOpen = IsOpen();
    m_paceTimer.stop();
    // Close may run inside a notifier's own signal: let the event loop delete them.
    for (QSocketNotifier* notifier : {m_readNotifier, m_writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = -1;
    m_slave = -1;
    m_pending.clear();
    if (!m_linkPath.isEmpty()) {
        // The link is removed only if it is still a symbolic link.
        if (QFileInfo(m_linkPath).isSymLink())
            QFile::remove(m_linkPath);
        m_linkPath.clear();
    }
    m_slavePath.clear();
    if (wasOpen)
        emit Closed();
}

void PtyPort::OnReadable() {
    char buffer[4096];
    for (;;) {
        // The loop keeps reading in 4096-byte pieces until the master reports no more data.
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            emit BytesReceived(QByteArray(buffer, qsizetype(n)));
            // A receiver can close the port during the emit (Disconnected leads to Close), which
            // leaves m_master at -1, so the loop stops.
            if (!IsOpen())
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN: drained. EIO cannot happen while our own slave descriptor is open.
        return;
    }
}

void PtyPort::Flush() {
    WriteSome(m_pending.size());
}

// Writes at most limit bytes from the front of the queue, stopping on EAGAIN or an error. Only the
// bytes actually written are removed.
void PtyPort::WriteSome(qsizetype limit) {
    if (!IsOpen())
        return;
    qsizetype written = 0;
    while (written < limit) {
        const ssize_t n =
            ::write(m_master, m_pending.constData() + written, size_t(limit - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    m_pending.remove(0, written);
    // Wait for room only when unpaced; the pace timer retries on its own.
    m_writeNotifier->setEnabled(m_baud == 0 && !m_pending.isEmpty());
}

void PtyPort::OnPaceTick() {
    if (m_pending.isEmpty()) {
        m_paceTimer.stop();
        return;
    }
    // Credit in bit-microseconds: elapsed microseconds times baud, 10 bits per byte.
    const qint64 elapsedUs = m_paceClock.nsecsElapsed() / 1000;
    m_paceClock.restart();
    m_paceCreditMicroBits += elapsedUs * m_baud;
    const qint64 perByte = qint64(10) * 1000000;
    const qsizetype allowed =
        qsizetype(qMin<qint64>(m_paceCreditMicroBits / perByte, m_pending.size()));
    if (allowed == 0)
        return;
    const qsizetype before = m_pending.size();
    WriteSome(allowed);
    const qsizetype sent = before - m_pending.size();
    m_paceCreditMicroBits -= qint64(sent) * perByte;
    if (sent < allowed)
        m_paceCreditMicroBits = 0; // the queue is full; do not save up a burst
    // Stopping here means the next Write restarts the clock and the credit.
    if (m_pending.isEmpty())
        m_paceTimer.stop();
}
