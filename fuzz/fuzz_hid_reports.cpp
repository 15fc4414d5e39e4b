// Feeds arbitrary USB report streams into the HID line reader and the USB link that hands lines
// to the dispatcher. The input is a sequence of reports, each a length byte followed by that
// many bytes: a length of 0..65 (taken modulo 66) is a report of that size as hidapi returns
// it; 0xFF instead makes the next read fail, as an unplugged device does, and the device is
// opened again. Every tick the link takes what is waiting, as it does on the real device.

#include "FuzzDeviceRows.h"

#include "FakeHid.h"
#include "transport/HIDComm.h"
#include "transport/UsbLink.h"

#include <cstddef>
#include <cstdint>

namespace {

struct UsbRig {
    UsbRig()
        : hid(HIDComm::KorvelVendorId, HIDComm::KorvelProductId, HIDComm::KorvelBufferSize),
          usb(hid, rows.log) {
        QObject::connect(&usb, &Link::LineReceived, &usb, [this](const QString& line) {
            // A line is never longer than the reader's buffer and never keeps its line end.
            if (line.size() >= HIDComm::KorvelBufferSize)
                __builtin_trap();
            if (!line.isEmpty() &&
                (line.front() <= QLatin1Char(' ') || line.back() <= QLatin1Char(' ')))
                __builtin_trap();
            rows.dispatcher.HandleIncomingLine(line);
        });
        QObject::connect(&usb, &Link::Lost, &usb, [this] { ++lost; });
        usb.ExchangeWaiting = [] { return true; }; // no reopening handshake here
    }
    FuzzDeviceRows rows;
    HIDComm hid;
    UsbLink usb;
    int lost = 0;
};

void Tick(UsbRig& rig) {
    if (!rig.hid.IsOpen())
        rig.hid.Open();
    rig.usb.Poll();
    QCoreApplication::sendPostedEvents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnsureApplication();
    static bool ready = [] {
        FakeHid::Reset();
        FakeHid::Plug();
        return true;
    }();
    (void)ready;
    static UsbRig rig;
    size_t at = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        if (head == 0xFF) {
            FakeHid::FailNextReads(1);
            Tick(rig);
            continue;
        }
        const size_t length = std::min<size_t>(head % 66, size - at);
        FakeHid::QueueRawReport(
            QByteArray(reinterpret_cast<const char*>(data) + at, qsizetype(length)));
        at += length;
        if (FakeHid::PendingReports() >= 8)
            Tick(rig);
    }
    while (FakeHid::PendingReports() > 0)
        Tick(rig);
    // What is left half-read stays for the next input, as on a link that goes on.
    return 0;
}
