#include "transport/UsbLink.h"

#include "protocol/Cp1251.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"
#include "transport/HIDComm.h"

#include <QScopedValueRollback>

namespace {
constexpr quint16 kUsbMessageTooLong = 339;
constexpr quint16 kUsbDisconnected = 340;
} // namespace

UsbLink::UsbLink(HIDComm& hid, TrafficLog& log, QObject* parent)
    : Link(parent), m_hid(hid), m_log(log) {
    USBCommReadT.setInterval(DefaultIntervalMs);
    connect(&USBCommReadT, &QTimer::timeout, this, &UsbLink::Poll);
}

bool UsbLink::LinkInUse() const {
    return m_hid.IsOpen() || USBCommReadT.isActive();
}

bool UsbLink::IsOpen() const {
    return m_hid.IsOpen();
}

Link::OpenResult UsbLink::Open(const QString&) {
    switch (m_hid.Open()) {
    case HIDComm::OpenResult::Opened:
        USBCommReadT.start();
        return OpenResult::Opened;
    case HIDComm::OpenResult::AlreadyOpen:
        return OpenResult::AlreadyOpen;
    case HIDComm::OpenResult::Busy:
        return OpenResult::Busy;
    case HIDComm::OpenResult::NoDevice:
        break;
    }
    // While a lost device is waited for at every tick, the bus is not searched each time.
    if (m_reopening)
        return OpenResult::NotFound;
    if (!m_hid.DevicePresent())
        return OpenResult::NotFound;
    return m_hid.DeviceAccessible() ? OpenResult::Busy : OpenResult::NoPermission;
}

bool UsbLink::Write(const QByteArray& bytes) {
    if (!m_hid.IsOpen())
        return false;
    // A failed report write shows as a read error at the next tick, which reports the loss.
    m_hid.WriteData(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), 0,
                    HIDComm::ReportSize);
    return true;
}

void UsbLink::Close() {
    USBCommReadT.stop();
    m_hid.Close();
}

void UsbLink::SetRequestWaiting(bool waiting) {
    const int interval = waiting ? WaitingInterval : IdleInterval;
    if (USBCommReadT.interval() == interval)
        return;
    // setInterval restarts a running timer; a stopped one stays stopped.
    USBCommReadT.setInterval(interval);
}

void UsbLink::DeliverLine() {
    const auto* buffer = reinterpret_cast<const char*>(m_hid.GetBuffer());
    // Without its line end, as the serial link hands lines on.
    const QString line =
        TrimControls(FromCp1251(buffer, qstrnlen(buffer, size_t(m_hid.BufferSize()))));
    // Handed on once this tick has returned: a timer does not tick again while its handler
    // runs, and a line's handler may hold a modal box open while more lines arrive.
    QMetaObject::invokeMethod(
        this, [this, line] { emit LineReceived(line); }, Qt::QueuedConnection);
}

void UsbLink::Poll() {
    if (!m_hid.IsOpen()) {
        if (ExchangeWaiting && ExchangeWaiting())
            return; // tried again at a later tick, once the request has ended
        USBCommReadT.stop();
        bool opened = false;
        {
            const QScopedValueRollback<bool> reopening(m_reopening, true);
            opened = Reopen && Reopen(ReopenTimeout);
        }
        // Close pressed meanwhile, or a failed handshake closed the connection: stop here.
        if (!opened && (!ConnectionWanted || ConnectionWanted()))
            USBCommReadT.start();
        return;
    }
    // Every report waiting now: an acknowledgement and its reply often arrive together.
    for (int i = 0; i < ReportsPerTick; ++i) {
        const int r = m_hid.ReadChunk(HIDComm::ReportSize, 0, 0);
        if (r == HIDComm::ReadLineComplete) {
            DeliverLine();
        } else if (r == HIDComm::ReadLineTooLong) {
            m_log.LogTraffic(LoadText(kUsbMessageTooLong), QString());
        } else if (r == HIDComm::ReadDeviceError) {
            const QString reason = LoadText(kUsbDisconnected);
            m_log.LogTraffic(reason, QString());
            m_hid.Close();
            emit Lost(reason);
            return;
        } else if (r == 0) {
            return;
        }
    }
}
