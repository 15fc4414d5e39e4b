/*
 * Serves the simulated unit over a listening unix stream socket, with each accepted connection
 * kept as a Client holding its descriptor, two notifiers and a byte queue each way. Incoming bytes
 * gather per client, and each full 64-byte block is cut at its first zero byte and handed on
 * through BytesReceived. Outgoing text is gathered into whole lines, cut into zero-padded blocks
 * and queued for every client, then sent without blocking; the write notifier finishes whatever
 * the socket would not take at once. Clients are looked up by descriptor because Drop erases them
 * from the vector, which invalidates any held reference.
 */
#include "UsbSocketPort.h"

#include "DeviceSimulator.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A program that stops reading loses reports, as a full hidraw queue drops them.
constexpr qsizetype kMaxPendingPerClient = 1 << 20;

QString SystemError(const QString& what) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool FillAddress(const QByteArray& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // Rejects an empty path and any path that leaves no room for a terminating zero in sun_path.
    // For an accepted path, the memset above already supplies that zero.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Whether a simulator still serves the socket at the path.
bool SomeoneListens(const sockaddr_un& address) {
    // A successful connect means some process still accepts on the socket, while a socket file
    // left behind by a process that has ended refuses the connection.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool live =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return live;
}

} // namespace

UsbSocketPort::UsbSocketPort(QObject* parent) : QObject(parent) {}

UsbSocketPort::~UsbSocketPort() {
    Unplug();
}

QString UsbSocketPort::SocketPathFor(const QString& folder, const QString& serialNumber) {
    return QDir(folder).filePath(serialNumber + QStringLiteral(".sock"));
}

bool UsbSocketPort::Plug(const QString& path, QString* error) {
    // Unplugging first means a second Plug never keeps an old listener open. m_path is set even
    // when plugging then fails, so Replug retries the same path.
    Unplug();
    m_path = path;
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address;
    if (!FillAddress(native, &address)) {
        if (error)
            *error = QStringLiteral("the socket path %1 is too long").arg(path);
        return false;
    }
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0) {
        // An entry that is not a socket, or a socket that still answers, is left alone. Only a
        // dead socket is unlinked, so that bind can create the file again.
        if (!S_ISSOCK(info.st_mode) || SomeoneListens(address)) {
            if (error)
                *error = QStringLiteral("%1 is in use").arg(path);
            return false;
        }
        ::unlink(native.constData());
    }
    // Non-blocking, so the accept4 loop in OnIncoming ends with EAGAIN instead of stalling the
    // event loop.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = SystemError(QStringLiteral("socket"));
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        if (error)
            *error = SystemError(path);
        ::close(fd);
        return false;
    }
    m_listener = fd;
    m_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &UsbSocketPort::OnIncoming);
    emit PlugChanged(true);
    return true;
}

// Does nothing when already plugged, so a CameBack after a manual plug keeps the connections that
// exist.
bool UsbSocketPort::Replug(QString* error) {
    if (IsPlugged())
        return true;
    return Plug(m_path, error);
}

void UsbSocketPort::Unplug() {
    // Drop erases the entry it closes, so taking the back each time empties the vector.
    // m_partialLine is cleared so half a line written before unplugging does not prefix the first
    // line after replugging.
    while (!m_clients.empty())
        Drop(m_clients.back().Fd);
    m_partialLine.clear();
    if (m_listener < 0)
        return;
    delete m_listenNotifier;
    m_listenNotifier = nullptr;
    ::close(m_listener);
    m_listener = -1;
    ::unlink(QFile::encodeName(m_path).constData());
    emit PlugChanged(false);
}

void UsbSocketPort::Attach(DeviceSimulator* simulator) {
    connect(this, &UsbSocketPort::BytesReceived, simulator, &DeviceSimulator::Receive);
    connect(simulator, &DeviceSimulator::Transmit, this, &UsbSocketPort::Write);
    connect(simulator, &DeviceSimulator::Disconnected, this, &UsbSocketPort::Unplug);
    connect(simulator, &DeviceSimulator::WentAway, this, &UsbSocketPort::Unplug);
    connect(simulator, &DeviceSimulator::CameBack, this, [this] { Replug(); });
}

void UsbSocketPort::Write(const QByteArray& bytes) {
    if (!IsPlugged())
        return;
    // Bytes after the last '\n' wait here for a later Write. Example: a 70-byte line gives two
    // reports, the second holding 6 data bytes and 58 zeros. A 64-byte line gives one full report
    // plus an all-zero one, because the receiver cuts each report at its first zero and would
    // otherwise see no end.
    m_partialLine += bytes;
    QByteArray reports;
    for (qsizetype lf = m_partialLine.indexOf('\n'); lf >= 0; lf = m_partialLine.indexOf('\n')) {
        const QByteArray line = m_partialLine.left(lf + 1);
        m_partialLine.remove(0, lf + 1);
        for (qsizetype at = 0; at < line.size(); at += ReportBytes) {
            const QByteArray data = line.mid(at, ReportBytes);
            reports += data + QByteArray(ReportBytes - data.size(), '\0');
        }
        if (line.size() % ReportBytes == 0)
            reports += QByteArray(ReportBytes, '\0');
    }
    if (reports.isEmpty())
        return;
    for (Client& client : m_clients) {
        // A client whose queue would pass 1 MiB misses this whole batch rather than part of it, so
        // it is never handed a partial report.
        if (client.Out.size() + reports.size() <= kMaxPendingPerClient)
            client.Out += reports;
    }
    // Sending may drop a client whose program went away, so go by descriptor.
    std::vector<int> fds;
    for (const Client& client : m_clients)
        fds.push_back(client.Fd);
    for (const int fd : fds) {
        if (Client* client = Find(fd))
            Send(*client);
    }
}

void UsbSocketPort::OnIncoming() {
    for (;;) {
        // Accepts until accept4 fails (EAGAIN once the backlog is empty). The lambdas capture the
        // descriptor, not the Client, because the vector may reallocate.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        Client client;
        client.Fd = fd;
        client.ReadNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(client.ReadNotifier, &QSocketNotifier::activated, this,
                [this, fd] { OnReadable(fd); });
        client.WriteNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        // Starts disabled because an idle socket is nearly always writable, and an enabled
        // notifier would fire continually.
        client.WriteNotifier->setEnabled(false);
        connect(client.WriteNotifier, &QSocketNotifier::activated, this,
                [this, fd] { OnWritable(fd); });
        m_clients.push_back(client);
    }
}

void UsbSocketPort::OnReadable(int fd) {
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // End of stream or a real error drops the client. EINTR and EAGAIN leave it waiting for the
    // next notification.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        Drop(fd);
        return;
    }
    Client* client = Find(fd);
    if (n < 0 || !client)
        return;
    client->In.append(chunk, n);
    QList<QByteArray> received;
    // Bytes past the last whole 64 stay in In for the next read. Example: 100 bytes yield one
    // report now and keep 36.
    while (client->In.size() >= ReportBytes) {
        QByteArray data = client->In.left(ReportBytes);
        client->In.remove(0, ReportBytes);
        const qsizetype zero = data.indexOf('\0');
        if (zero >= 0)
            data.truncate(zero);
        received.append(data);
    }
    // The simulator may answer, unplug or restart while a report is handed on.
    for (const QByteArray& data : received) {
        if (!IsPlugged())
            return;
        emit BytesReceived(data);
    }
}

void UsbSocketPort::OnWritable(int fd) {
    if (Client* client = Find(fd))
        Send(*client);
}

void UsbSocketPort::Send(Client& client) {
    while (!client.Out.isEmpty()) {
        const ssize_t n = ::send(client.Fd, client.Out.constData(), size_t(client.Out.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            Drop(client.Fd);
            return;
        }
        client.Out.remove(0, n);
    }
    // The write notifier is on only while data waits, so OnWritable resumes sending once the
    // socket drains.
    client.WriteNotifier->setEnabled(!client.Out.isEmpty());
}

void UsbSocketPort::Drop(int fd) {
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (it->Fd != fd)
            continue;
        // Dropped from within a notifier's own signal at times: it goes once that has returned.
        it->ReadNotifier->setEnabled(false);
        it->ReadNotifier->deleteLater();
        it->WriteNotifier->setEnabled(false);
        it->WriteNotifier->deleteLater();
        ::close(it->Fd);
        // Erasing invalidates every Client pointer and reference, which is why Write and the
        // notifier slots look clients up again by descriptor.
        m_clients.erase(it);
        return;
    }
}

UsbSocketPort::Client* UsbSocketPort::Find(int fd) {
    for (Client& client : m_clients) {
        if (client.Fd == fd)
            return &client;
    }
    return nullptr;
}
