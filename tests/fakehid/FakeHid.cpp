/*
 * Replaces hidapi's C functions with a fake over one process-wide scripted device. The test-facing
 * FakeHid functions set that device's state, and the hid_* functions read and change it.
 * Enumeration lists the scripted device when it is plugged, then every added unit. Opening
 * succeeds for one handle at a time, and reads and writes check each handle against it. Reads take
 * queued reports in order. Writes are recorded, and their data bytes go to an optional sink.
 * Unplug marks an open handle stale until hid_close, and Reset frees the handle and restores the
 * defaults.
 */
#include "FakeHid.h"

#include <hidapi.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

// hidapi declares this struct without a body; giving it one lets the fake allocate handles. Its
// content is never read, and handles are matched only by address.
struct hid_device_ {
    int unused = 0;
};

namespace {

// The whole scripted state. The defaults are unplugged, hid_init returning 0, no serial number and
// no extra units.
struct Device {
    int initResult = 0;
    unsigned short vendorId = 0x0483;
    unsigned short productId = 0x5750;
    bool plugged = false;
    bool accessDenied = false;
    bool heldElsewhere = false;
    // The one handle handed out, owned here. While it is set, every further hid_open and
    // hid_open_path is refused.
    hid_device_* open = nullptr;
    // The open handle outlived an unplugging: like a re-enumerated device's old node, it fails
    // every read and write even once the device is back, until it is closed.
    bool openStale = false;
    // Reports waiting for hid_read_timeout, oldest first; each read takes exactly one.
    QList<QByteArray> input;
    // Bytes after the last LF given to QueueStream, held until their line is complete.
    QByteArray stream;
    // Reads still to fail with -1; each successful open sets it back to 0.
    int failReads = 0;
    QList<QByteArray> written;
    // Called with each written report's data bytes; empty means writes are only recorded.
    std::function<void(const QByteArray&)> sink;
    // Counts every open attempt, refused ones included.
    int openCalls = 0;
    // Empty means the scripted device is enumerated with a null serial number.
    std::wstring serial;
    QList<std::pair<std::string, std::wstring>> listed;
};

// A function-local static, so the device exists before any test function touches it and every
// function here shares it.
Device& Dev() {
    static Device device;
    return device;
}

} // namespace

namespace FakeHid {

void Reset() {
    Device& d = Dev();
    // Freed first, because the assignment below only clears the pointer.
    delete d.open;
    d = Device();
}

void SetInitResult(int result) {
    Dev().initResult = result;
}

void SetIds(unsigned short vendorId, unsigned short productId) {
    Dev().vendorId = vendorId;
    Dev().productId = productId;
}

void Plug() {
    Dev().plugged = true;
}

void Unplug() {
    Device& d = Dev();
    d.plugged = false;
    // Only a handle that is open becomes stale. A later Plug leaves the flag set, so that handle
    // keeps failing until hid_close. A new open is refused meanwhile, because open is still set.
    d.openStale = d.open != nullptr;
    d.input.clear();
    d.stream.clear();
}

bool Plugged() {
    return Dev().plugged;
}

void SetAccessDenied(bool denied) {
    Dev().accessDenied = denied;
}

const char* NodePath() {
    // Made on first use, removed when the test program ends.
    static const struct Node {
        // Named by process id, so test programs running side by side never share a node.
        std::string Path = "/tmp/korvel-fakehid-" + std::to_string(::getpid());
        Node() {
            // The file is created empty and owner-only, then closed at once, since only its path
            // is used. A failed create is ignored and the path is returned all the same.
            const int fd = ::open(Path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
        }
        ~Node() { ::unlink(Path.c_str()); }
    } node;
    return node.Path.c_str();
}

void SetHeldElsewhere(bool held) {
    Dev().heldElsewhere = held;
}

bool IsOpen() {
    return Dev().open != nullptr;
}

void QueueReport(const QByteArray& data) {
    // Cut to 64 bytes, then zero-padded to 64: a 10-byte input gives 10 data bytes and 54 zeros,
    // and a 100-byte input keeps its first 64. No report id byte is added.
    QByteArray report = data.left(DataBytes);
    report.append(QByteArray(DataBytes - report.size(), '\0'));
    Dev().input.append(report);
}

void QueueRawReport(const QByteArray& data) {
    // Keeps up to 65 bytes, so one byte over a report can be scripted.
    Dev().input.append(data.left(DataBytes + 1));
}

void QueueLine(const QByteArray& line) {
    // A 130-byte line gives reports of 64, 64 and 2 bytes, the last padded. A 128-byte line gives
    // 64 and 64, then an all-zero report. An empty line skips the loop and yields just the
    // all-zero report.
    for (qsizetype at = 0; at < line.size(); at += DataBytes)
        QueueReport(line.mid(at, DataBytes));
    if (line.size() % DataBytes == 0)
        QueueReport(QByteArray());
}

void QueueStream(const QByteArray& bytes) {
    Device& d = Dev();
    d.stream.append(bytes);
    // Each complete line goes with its LF, and the loop repeats because one call may hold several
    // lines. For "ab\ncd", "ab\n" is queued and "cd" waits in stream.
    for (qsizetype lf = d.stream.indexOf('\n'); lf >= 0; lf = d.stream.indexOf('\n')) {
        QueueLine(d.stream.left(lf + 1));
        d.stream.remove(0, lf + 1);
    }
}

int PendingReports() {
    return int(Dev().input.size());
}

void FailNextReads(int n) {
    Dev().failReads = n;
}

QList<QByteArray> WrittenReports() {
    return Dev().written;
}

void ClearWrittenReports() {
    Dev().written.clear();
}

void SetOutputSink(std::function<void(const QByteArray& data)> sink) {
    Dev().sink = std::move(sink);
}

int OpenCalls() {
    return Dev().openCalls;
}

void SetSerialNumber(const std::wstring& serial) {
    Dev().serial = serial;
}

void AddListedUnit(const std::string& path, const std::wstring& serial) {
    Dev().listed.append({path, serial});
}

} // namespace FakeHid

namespace {

// calloc leaves every unset field null, next included. The strings are copied with strdup and
// wcsdup so that hid_free_enumeration can release them with free. It returns null when allocation
// fails.
hid_device_info* NewInfo(const Device& d, const char* path, const std::wstring& serial) {
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    if (!info)
        return nullptr;
    info->vendor_id = d.vendorId;
    info->product_id = d.productId;
    info->path = strdup(path);
    info->serial_number = serial.empty() ? nullptr : wcsdup(serial.c_str());
    return info;
}

} // namespace

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
    return Dev().initResult;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) {
    return 0;
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
    const Device& d = Dev();
    // A zero id matches anything. A mismatch returns an empty list, and that leaves out the added
    // units too, since they carry the scripted ids.
    if ((vendor_id && vendor_id != d.vendorId) || (product_id && product_id != d.productId))
        return nullptr;
    hid_device_info* first = nullptr;
    // next always points at the link still to fill, so the first entry needs no special case. A
    // failed NewInfo leaves next in place and that entry is skipped.
    hid_device_info** next = &first;
    // A node this user may open, unless the device is scripted as refused for rights.
    if (d.plugged) {
        *next = NewInfo(d, d.accessDenied ? "/nonexistent/hidraw0" : FakeHid::NodePath(), d.serial);
        if (*next)
            next = &(*next)->next;
    }
    // Added units are listed even while the scripted device is unplugged.
    for (const auto& unit : d.listed) {
        *next = NewInfo(d, unit.first.c_str(), unit.second);
        if (*next)
            next = &(*next)->next;
    }
    return first;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) {
    while (devs) {
        // The successor is read before the node is freed.
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs);
        devs = next;
    }
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open(unsigned short vendor_id,
                                                 unsigned short product_id,
                                                 const wchar_t* serial_number) {
    Device& d = Dev();
    // Counted before the checks, so refused attempts count too.
    ++d.openCalls;
    if (!d.plugged || d.accessDenied || d.heldElsewhere || d.open || vendor_id != d.vendorId ||
        product_id != d.productId || serial_number)
        return nullptr; // the scripted device has no serial number
    d.open = new hid_device_;
    // A fresh handle starts with no scripted failures; a FailNextReads made before opening is
    // cleared here.
    d.failReads = 0;
    return d.open;
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
    Device& d = Dev();
    ++d.openCalls;
    // Only NodePath opens. The added units' paths and the path used for denied access are always
    // refused.
    if (!path || std::strcmp(path, FakeHid::NodePath()) != 0 || !d.plugged || d.accessDenied ||
        d.heldElsewhere || d.open)
        return nullptr;
    d.open = new hid_device_;
    d.failReads = 0;
    return d.open;
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data,
                                                 size_t length, int) {
    Device& d = Dev();
    // A foreign or stale handle fails, and so does any handle while the device is unplugged.
    if (!dev || dev != d.open || !d.plugged || d.openStale)
        return -1;
    // Scripted failures are used up one per call, before any report is taken.
    if (d.failReads > 0) {
        --d.failReads;
        return -1;
    }
    // Zero bytes means no report was waiting; the read returns at once and does not wait.
    if (d.input.isEmpty())
        return 0;
    const QByteArray report = d.input.takeFirst();
    // At most length bytes are copied, and the rest of a longer report is lost because it has
    // already been removed: a 65-byte raw report read into 64 bytes returns 64.
    const size_t n = qMin(length, size_t(report.size()));
    std::memcpy(data, report.constData(), n);
    return int(n);
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data,
                                          size_t length) {
    Device& d = Dev();
    if (!dev || dev != d.open || !d.plugged || d.openStale || length == 0)
        return -1;
    const QByteArray report(reinterpret_cast<const char*>(data), qsizetype(length));
    d.written.append(report);
    if (d.sink) {
        // Drops the first byte (the report id) and everything from the first zero byte on. A
        // report of 0x00, 'A', 'T', 0, ... gives "AT", and data holding a zero byte is cut there.
        QByteArray payload = report.mid(1);
        const qsizetype zero = payload.indexOf('\0');
        if (zero >= 0)
            payload.truncate(zero);
        // A copy is called, so the callback stays alive even if it replaces or clears the sink,
        // for example through Reset.
        const auto sink = d.sink;
        sink(payload);
    }
    return int(length);
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
    Device& d = Dev();
    // Other pointers are ignored. Clearing the stale flag lets an open after a replug succeed
    // again.
    if (dev && dev == d.open) {
        delete d.open;
        d.open = nullptr;
        d.openStale = false;
    }
}

} // extern "C"
