#include "transport/HIDComm.h"

#include "transport/SerialPortCheck.h"

#include <fcntl.h>
#include <hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

HIDComm::HIDComm(quint16 vendorId, quint16 productId, int bufferSize,
                 std::optional<std::wstring> serialNumber)
    : m_vendorId(vendorId), m_productId(productId), m_serialNumber(std::move(serialNumber)),
      m_bufferSize(bufferSize) {
    if (hid_init() != 0)
        throw std::runtime_error("HID initialization failed");
    if (bufferSize <= 0) {
        hid_exit();
        throw std::runtime_error("Bad buffer value");
    }
    m_lineBuffer = new unsigned char[size_t(bufferSize)]();
}

HIDComm::~HIDComm() {
    delete[] m_lineBuffer;
    Close();
    hid_exit();
}

namespace {

// The node of the unit hid_open takes (the first one enumerated, with the serial number or
// the path when one is asked for); empty when none is attached.
std::string NodeOf(unsigned short vendorId, unsigned short productId,
                   const std::wstring* serialNumber, const std::string& wantedPath = {}) {
    hid_device_info* list = hid_enumerate(vendorId, productId);
    std::string path;
    for (const hid_device_info* d = list; d && path.empty(); d = d->next) {
        if (serialNumber && (!d->serial_number || *serialNumber != d->serial_number))
            continue;
        if (!wantedPath.empty() && (!d->path || wantedPath != d->path))
            continue;
        if (d->path)
            path = d->path;
    }
    hid_free_enumeration(list);
    return path;
}

} // namespace

std::vector<HIDComm::Unit> HIDComm::Enumerate(quint16 vendorId, quint16 productId) {
    std::vector<Unit> units;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    for (const hid_device_info* d = list; d; d = d->next) {
        if (d->path)
            units.push_back({d->path, d->serial_number ? d->serial_number : L""});
    }
    hid_free_enumeration(list);
    return units;
}

void HIDComm::Select(const std::string& path, const std::wstring& serialNumber) {
    m_path = path;
    if (serialNumber.empty())
        m_serialNumber.reset();
    else
        m_serialNumber = serialNumber;
}

HIDComm::OpenResult HIDComm::Open() {
    if (m_device)
        return OpenResult::AlreadyOpen;
    // The system lets a second program open the same unit, and both would then take each
    // other's answers: the window and korvel-cli lock the node as they lock a serial port.
    // A node that cannot be opened for the lock is left to hid_open to judge.
    const std::string node =
        NodeOf(m_vendorId, m_productId, m_serialNumber ? &*m_serialNumber : nullptr, m_path);
    // A unit asked for by name that is not attached is not replaced by another one.
    const bool named = !m_path.empty() || m_serialNumber;
    if (named && node.empty())
        return OpenResult::NoDevice;
    int lock =
        node.empty() ? -1 : ::open(node.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lock >= 0) {
        const SerialPortCheck::Lock taken = SerialPortCheck::LockExclusive(lock);
        if (taken != SerialPortCheck::Lock::Taken) {
            ::close(lock);
            lock = -1;
            if (taken == SerialPortCheck::Lock::Busy)
                return OpenResult::Busy;
        }
    }
    // A named unit is opened by the node found for it: the same one that was locked.
    m_device = named ? hid_open_path(node.c_str()) : hid_open(m_vendorId, m_productId, nullptr);
    if (!m_device) {
        if (lock >= 0)
            ::close(lock);
        return OpenResult::NoDevice;
    }
    m_lockFd = lock;
    return OpenResult::Opened;
}

void HIDComm::Close() {
    if (m_device) {
        hid_close(m_device);
        m_device = nullptr;
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    // Part of a line from a device that went away must not prefix the next device's line.
    m_cursor = 0;
}

bool HIDComm::DevicePresent() const {
    hid_device_info* list = hid_enumerate(m_vendorId, m_productId);
    const bool present = list != nullptr;
    hid_free_enumeration(list);
    return present;
}

bool HIDComm::DeviceAccessible() const {
    hid_device_info* list = hid_enumerate(m_vendorId, m_productId);
    bool accessible = false;
    for (const hid_device_info* d = list; d && !accessible; d = d->next)
        accessible = d->path && ::access(d->path, R_OK | W_OK) == 0;
    hid_free_enumeration(list);
    return accessible;
}

int HIDComm::ReadChunk(int length, unsigned char terminator, int timeoutMs) {
    if (!m_device || length <= 0)
        return ReadDeviceError;
    std::vector<unsigned char> report(size_t(length), 0);
    int r = hid_read_timeout(m_device, report.data(), size_t(length), timeoutMs);
    if (r < 0)
        r = ReadDeviceError;
    else if (r > length)
        r = length; // never trust a count beyond the receive area
    if (r > 0) {
        if (m_cursor + r > m_bufferSize) {
            m_cursor = 0;
            r = ReadLineTooLong;
        } else {
            std::memcpy(m_lineBuffer + m_cursor, report.data(), size_t(r));
            m_cursor += r;
            if (report[size_t(r - 1)] == terminator) {
                m_cursor = 0;
                r = ReadLineComplete;
            }
        }
    }
    m_lineBuffer[m_bufferSize - 1] = terminator;
    return r;
}

int HIDComm::WriteData(const unsigned char* bytes, int count, unsigned char reportId,
                       int reportSize) {
    if (count <= 0)
        return 0;
    if (!m_device || !bytes || reportSize < 2)
        return -1;
    std::vector<unsigned char> report(size_t(reportSize), 0);
    report[0] = reportId;
    const int dataBytes = std::min(reportSize - 1, 64);
    int position = 0;
    int total = 0;
    int r = 0;
    while (position < count) {
        std::fill(report.begin() + 1, report.end(), 0);
        const int chunk = std::min(count - position, dataBytes);
        std::memcpy(report.data() + 1, bytes + position, size_t(chunk));
        position += chunk;
        r = hid_write(m_device, report.data(), size_t(reportSize));
        if (r < 0)
            return r;
        total += r;
    }
    return total;
}
