#include "transport/SerialLink.h"

#include "protocol/Cp1251.h"
#include "protocol/Frame.h"
#include "transport/SerialPortCheck.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif

namespace {

constexpr qint32 kBaudRate = 115200;

QStringList EnumeratedPorts() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names.append(info.portName());
#else
        names.append(info.systemLocation()); // device paths, as the operator may type them
#endif
    }
    return names;
}

} // namespace

SerialLink::SerialLink(QObject* parent) : Link(parent), m_port(this) {
    PortLister = EnumeratedPorts;
    m_collector.Packet = [this](const QByteArray& packet) { CDPPacket(packet); };
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::OnReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::OnError);
}

Link::OpenResult SerialLink::Open(const QString& portName) {
    m_portName = portName;
    m_lastResult = OpenResult::Opened;
    m_lastErrorText.clear();
    if (m_port.isOpen())
        Close();
    m_port.setPortName(portName);
    m_port.setBaudRate(kBaudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    const QString path = SerialPortCheck::DevicePath(portName);
    m_lastResult =
        portName.trimmed().isEmpty() ? OpenResult::NotFound : SerialPortCheck::BeforeOpen(path);
    if (m_lastResult != OpenResult::Opened) {
        m_lastErrorText = OpenResultText(m_lastResult);
        return m_lastResult;
    }
    // Qt keeps no driver queues of fixed size here; its own read buffer is unbounded.
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_lastErrorText = m_port.errorString();
        m_lastResult = SerialPortCheck::AfterFailedOpen(path, m_port.error());
        m_port.clearError();
        return m_lastResult;
    }
    // Checked before the lines below touch the port, so a refused open leaves it as it was.
    const auto fd = int(m_port.handle());
    OpenResult refused = OpenResult::Opened;
    if (!SerialPortCheck::IsTerminal(fd))
        refused = OpenResult::NotSerial;
    else if (SerialPortCheck::LockExclusive(fd) == SerialPortCheck::Lock::Busy)
        refused = OpenResult::Busy;
    if (refused != OpenResult::Opened) {
        SerialPortCheck::CloseKeepingExclusive(m_port);
        m_port.clearError();
        m_lastResult = refused;
        m_lastErrorText = OpenResultText(refused);
        return m_lastResult;
    }
    // DTR and RTS held inactive; a pseudo-terminal has no such lines, which is no fault.
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(false);
    m_port.clearError();
    // Nothing left from before this open reaches the first request.
    m_port.clear(QSerialPort::AllDirections);
    m_collector.Reset();
    ++m_openCount;
    emit ConnectedChanged(true);
    return OpenResult::Opened;
}

bool SerialLink::Write(const QByteArray& bytes) {
    if (!m_port.isOpen())
        return false;
    // Handed to the driver now, not at the next event-loop turn: a one-shot send (restart,
    // chunk acknowledgement) may be followed by a close before the loop runs again.
    m_port.write(bytes);
    m_port.flush();
    return true;
}

void SerialLink::Close() {
    if (!m_port.isOpen())
        return;
    m_port.close();
    m_port.clearError();
    emit ConnectedChanged(false);
}

QStringList SerialLink::PortList() const {
    QStringList names = PortLister ? PortLister() : QStringList();
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

void SerialLink::CDPPacket(const QByteArray& packet) {
    emit LineReceived(TrimControls(FromCp1251(packet)));
}

void SerialLink::OnReadyRead() {
    const QByteArray bytes = m_port.readAll();
    m_receivedBytes += quint64(bytes.size());
    if (bytes.isEmpty())
        return;
    // Cut into lines once readyRead has returned: QSerialPort emits no readyRead while one is
    // being handled, and a line's handler may hold a modal box open while more lines arrive.
    const quint64 generation = m_openCount;
    QMetaObject::invokeMethod(
        this,
        [this, bytes, generation] {
            if (m_port.isOpen() && generation == m_openCount)
                m_collector.Append(bytes);
        },
        Qt::QueuedConnection);
}

bool SerialLink::HungUp() const {
#ifdef Q_OS_UNIX
    const auto fd = int(m_port.handle());
    if (fd < 0)
        return true;
    pollfd p{fd, POLLIN, 0};
    int r = 0;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return false;
#endif
}

void SerialLink::OnError(QSerialPort::SerialPortError error) {
    // The device went away (unplugged adapter, closed pseudo-terminal): the port would stay
    // open and keep failing, so it is closed here. Qt reports the end of file of a hung-up
    // port as ResourceError or ReadError depending on an unrelated earlier system error, so
    // a read error is checked against the descriptor itself.
    if (!m_port.isOpen())
        return;
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    // A hang-up says more than the error text, which may come from an unrelated earlier call.
    const bool hungUp = HungUp();
    if (!hungUp && error == QSerialPort::ReadError)
        return;
    const QString reason = hungUp ? QString() : m_port.errorString();
    const quint64 generation = m_openCount;
    QMetaObject::invokeMethod(
        this,
        [this, generation, hungUp, reason] {
            if (!m_port.isOpen() || generation != m_openCount)
                return;
            m_lostByHangUp = hungUp;
            m_lossReason = reason;
            Close();
            emit Lost(reason);
        },
        Qt::QueuedConnection);
}
