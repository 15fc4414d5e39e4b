// The hidapi functions korvel's programs call, over korvel-sim's USB sockets: 64 bytes on the
// socket are one report each way, as on the unit's interrupt endpoints. A unit unplugged
// closes the connection, so reads and writes fail as on a vanished hidraw node.

#include "HidSimUnits.h"

#include <hidapi.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

// One open simulated unit: the connected socket, the identity taken from its path, and a buffer
// holding a report that has only partly arrived, so a read that times out midway picks up where it
// stopped. Error points at a static text for hid_error; Info is made only on request by
// hid_get_device_info and freed by hid_close.
struct hid_device_ {
    int Fd = -1;
    bool Gone = false; // the unit left: every later read and write fails
    bool NonBlocking = false;
    std::string Path;
    std::wstring SerialNumber;
    unsigned char Pending[HidSim::ReportBytes] = {};
    size_t PendingBytes = 0; // of a report not yet whole
    const wchar_t* Error = nullptr;
    hid_device_info* Info = nullptr;
};

namespace {

// The message of the last failed open, read by hid_error(nullptr); a successful open clears it.
const wchar_t* g_error = nullptr;

// A calloc'd, NUL-terminated copy that hid_free_enumeration can release with std::free; nullptr
// when allocation fails.
wchar_t* CopyWide(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(std::calloc(text.size() + 1, sizeof(wchar_t)));
    if (copy)
        std::wmemcpy(copy, text.c_str(), text.size());
    return copy;
}

// All fields not set here stay zero, next included, so the node can end a list or stand alone;
// hid_free_enumeration frees the strings it holds.
hid_device_info* NewInfo(const std::string& path, const std::string& serialNumber) {
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    if (!info)
        return nullptr;
    info->path = strdup(path.c_str());
    info->vendor_id = HidSim::VendorId;
    info->product_id = HidSim::ProductId;
    info->serial_number = CopyWide(HidSim::Widen(serialNumber));
    info->manufacturer_string = CopyWide(L"Korvel");
    info->product_string = CopyWide(L"Korvel unit (simulated)");
    info->interface_number = -1;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

// Copies at most maxlen characters and always terminates, cutting a longer text: with maxlen 4,
// "AB1234" comes out as "AB1".
int CopyString(const std::wstring& text, wchar_t* string, size_t maxlen) {
    if (!string || maxlen == 0)
        return -1;
    std::wcsncpy(string, text.c_str(), maxlen);
    string[maxlen - 1] = L'\0';
    return 0;
}

int Fail(hid_device* dev, const wchar_t* why) {
    dev->Error = why;
    return -1;
}

// Gone makes every later read and write fail at once, without touching the socket again.
int Lost(hid_device* dev) {
    dev->Gone = true;
    return Fail(dev, L"the simulated unit was unplugged");
}

} // namespace

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) {
    return 0;
}

// A zero vendor or product id matches any. There is one node per unit PluggedUnits finds, in path
// order; if a node cannot be allocated, the list stops there and keeps what was built.
struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
    if ((vendor_id && vendor_id != HidSim::VendorId) ||
        (product_id && product_id != HidSim::ProductId))
        return nullptr;
    hid_device_info* first = nullptr;
    // next always points at the link still to fill: first the head, then the newest node's next.
    hid_device_info** next = &first;
    for (const HidSim::Unit& unit : HidSim::PluggedUnits()) {
        *next = NewInfo(unit.Path, unit.SerialNumber);
        if (!*next)
            break;
        next = &(*next)->next;
    }
    return first;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) {
    while (devs) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

// Connects to the unit's socket; the serial number comes from the socket's name, so a path ending
// in K100.sock gives K100.
HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
    if (!path) {
        g_error = L"no path";
        return nullptr;
    }
    const int fd = HidSim::Connect(path);
    if (fd < 0) {
        g_error = L"the simulated unit is not plugged in";
        return nullptr;
    }
    auto* dev = new hid_device_;
    dev->Fd = fd;
    dev->Path = path;
    dev->SerialNumber = HidSim::Widen(HidSim::SerialOf(path));
    g_error = nullptr;
    return dev;
}

// Opens the first plugged unit in path order whose serial matches, or the first of all when
// serial_number is null.
HID_API_EXPORT hid_device* HID_API_CALL hid_open(unsigned short vendor_id,
                                                 unsigned short product_id,
                                                 const wchar_t* serial_number) {
    if ((vendor_id && vendor_id != HidSim::VendorId) ||
        (product_id && product_id != HidSim::ProductId)) {
        g_error = L"no such device";
        return nullptr;
    }
    for (const HidSim::Unit& unit : HidSim::PluggedUnits()) {
        if (serial_number && HidSim::Widen(unit.SerialNumber) != serial_number)
            continue;
        return hid_open_path(unit.Path.c_str());
    }
    g_error = L"no simulated unit is plugged in";
    return nullptr;
}

// Returns -1 on null or empty input; otherwise it returns the length as given, even when the
// report was padded or cut.
int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data,
                                          size_t length) {
    if (!dev || !data || length == 0)
        return -1;
    if (dev->Gone)
        return Lost(dev);
    // Report id 0 is not sent on the wire; the unit's reports are always 64 bytes.
    const unsigned char* body = data[0] == 0 ? data + 1 : data;
    const size_t bodyLength = data[0] == 0 ? length - 1 : length;
    // The report always goes out whole: a shorter body is padded with zeros and a longer one cut
    // at 64 bytes, so each write is exactly one report on the socket.
    unsigned char report[HidSim::ReportBytes] = {};
    std::memcpy(report, body, bodyLength < sizeof report ? bodyLength : sizeof report);
    size_t sent = 0;
    while (sent < sizeof report) {
        // MSG_NOSIGNAL makes a closed peer fail the send with an error instead of raising SIGPIPE;
        // a zero or failing send counts as the unit unplugged.
        const ssize_t n = ::send(dev->Fd, report + sent, sizeof report - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Lost(dev);
        sent += size_t(n);
    }
    return int(length);
}

// Gathers one whole 64-byte report in Pending, possibly over several recv calls. milliseconds goes
// to poll for each wait, so -1 blocks and 0 returns at once when nothing is waiting.
int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data,
                                                 size_t length, int milliseconds) {
    if (!dev || !data)
        return -1;
    if (dev->Gone)
        return Lost(dev);
    while (dev->PendingBytes < sizeof dev->Pending) {
        pollfd ready{dev->Fd, POLLIN, 0};
        const int r = ::poll(&ready, 1, milliseconds);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return Lost(dev);
        if (r == 0)
            return 0; // a part of a report stays for the next read
        const ssize_t n = ::recv(dev->Fd, dev->Pending + dev->PendingBytes,
                                 sizeof dev->Pending - dev->PendingBytes, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // recv returning 0 means korvel-sim closed the connection, which is how the simulator is
        // unplugged.
        if (n <= 0)
            return Lost(dev);
        dev->PendingBytes += size_t(n);
    }
    // The report is handed over without a report id byte and cut to length if the caller's buffer
    // is smaller; Pending is then emptied for the next report.
    const size_t n = length < sizeof dev->Pending ? length : sizeof dev->Pending;
    std::memcpy(data, dev->Pending, n);
    dev->PendingBytes = 0;
    return int(n);
}

// Blocks until a whole report is in, unless hid_set_nonblocking turned waiting off.
int HID_API_EXPORT HID_API_CALL hid_read(hid_device* dev, unsigned char* data, size_t length) {
    return hid_read_timeout(dev, data, length, dev && dev->NonBlocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock) {
    if (!dev)
        return -1;
    dev->NonBlocking = nonblock != 0;
    return 0;
}

// The simulated unit only exchanges interrupt reports, so each of these calls fails and records
// why on the device.
int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device* dev, const unsigned char*,
                                                        size_t) {
    return dev ? Fail(dev, L"the simulated unit has no feature reports") : -1;
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device* dev, unsigned char*, size_t) {
    return dev ? Fail(dev, L"the simulated unit has no feature reports") : -1;
}

int HID_API_EXPORT HID_API_CALL hid_get_input_report(hid_device* dev, unsigned char*, size_t) {
    return dev ? Fail(dev, L"the simulated unit has no input report to ask for") : -1;
}

// Also frees the info hid_get_device_info made; a device that was never asked for it has Info
// null, which the free loop skips.
void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
    if (!dev)
        return;
    ::close(dev->Fd);
    hid_free_enumeration(dev->Info);
    delete dev;
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device* dev, wchar_t* string,
                                                    size_t maxlen) {
    return dev ? CopyString(L"Korvel", string, maxlen) : -1;
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    return dev ? CopyString(L"Korvel unit (simulated)", string, maxlen) : -1;
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device* dev, wchar_t* string,
                                                     size_t maxlen) {
    return dev ? CopyString(dev->SerialNumber, string, maxlen) : -1;
}

// Built once from the device's path and serial, which is narrowed back character by character (the
// inverse of Widen for ASCII); the device owns it until hid_close.
struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_get_device_info(hid_device* dev) {
    if (!dev)
        return nullptr;
    if (!dev->Info) {
        std::string serialNumber;
        for (const wchar_t c : dev->SerialNumber)
            serialNumber.push_back(char(c));
        dev->Info = NewInfo(dev->Path, serialNumber);
    }
    return dev->Info;
}

int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device* dev, int, wchar_t*, size_t) {
    return dev ? Fail(dev, L"the simulated unit has no indexed strings") : -1;
}

// With a device, that device's last error; without one, the last failed open's. The texts are
// static and never freed.
HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev) {
    return dev ? dev->Error : g_error;
}

} // extern "C"
