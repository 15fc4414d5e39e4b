#include "transport/UsbPolling.h"

#include "protocol/Cp1251.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"
#include "transport/HIDComm.h"

namespace {
constexpr quint16 kUsbMessageTooLong = 339;
constexpr quint16 kUsbDisconnected = 340;
} // namespace

UsbPolling::UsbPolling(HIDComm& hid, TrafficLog& log, QObject* parent)
    : QObject(parent), m_hid(hid), m_log(log) {
    USBCommReadT.setInterval(DefaultIntervalMs);
    connect(&USBCommReadT, &QTimer::timeout, this, &UsbPolling::USBCommReadTTimer);
}

bool UsbPolling::LinkInUse() const {
    return m_hid.IsOpen() || USBCommReadT.isActive();
}

void UsbPolling::CloseUsbLink() {
    USBCommReadT.stop();
    m_hid.Close();
}

void UsbPolling::SetRequestWaiting(bool waiting) {
    const int interval = waiting ? WaitingInterval : IdleInterval;
    if (USBCommReadT.interval() == interval)
        return;
    // setInterval restarts a running timer; a stopped one stays stopped.
    USBCommReadT.setInterval(interval);
}

void UsbPolling::DeliverLine() {
    const auto* buffer = reinterpret_cast<const char*>(m_hid.GetBuffer());
    // Without its line end, as the serial link hands lines on.
    const QString line =
        TrimControls(FromCp1251(buffer, qstrnlen(buffer, size_t(m_hid.BufferSize()))));
    // Handed on once this tick has returned: a timer does not tick again while its handler
    // runs, and a line's handler may hold a modal box open while more lines arrive.
    QMetaObject::invokeMethod(
        this,
        [this, line] {
            if (LineReceived)
                LineReceived(line);
        },
        Qt::QueuedConnection);
}

void UsbPolling::USBCommReadTTimer() {
    if (!m_hid.IsOpen()) {
        if (ExchangeWaiting && ExchangeWaiting())
            return; // tried again at a later tick, once the request has ended
        USBCommReadT.stop();
        const bool opened =
            OpenUsbLink && OpenUsbLink(QStringLiteral("USB"), ReopenTimeout, true, false);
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
            m_log.LogTraffic(LoadText(kUsbDisconnected), QString());
            m_hid.Close();
            if (DeviceLost)
                DeviceLost();
            return;
        } else if (r == 0) {
            return;
        }
    }
}
