#pragma once
// The USB HID link: 65-byte reports (report id 0 and 64 data bytes) carry the lines; an
// incoming line is complete when the last data byte of a report is zero.

#include <QtGlobal>

#include <optional>
#include <string>
#include <vector>

struct hid_device_;

class HIDComm {
public:
    static constexpr quint16 KorvelVendorId = 0x0483;
    static constexpr quint16 KorvelProductId = 0x5750;
    static constexpr int KorvelBufferSize = 256;
    static constexpr int ReportSize = 65;

    static constexpr int ReadLineComplete = -3;
    static constexpr int ReadLineTooLong = -2;
    static constexpr int ReadDeviceError = -1;

    // One attached unit as the system lists it.
    struct Unit {
        std::string Path;          // the HID node, what "usb:PATH" names
        std::wstring SerialNumber; // empty when the device reports none
    };
    // Every attached device with the ids, in the system's order.
    static std::vector<Unit> Enumerate(quint16 vendorId, quint16 productId);

    // Throws std::runtime_error "HID initialization failed" or "Bad buffer value".
    HIDComm(quint16 vendorId, quint16 productId, int bufferSize,
            std::optional<std::wstring> serialNumber = std::nullopt);
    ~HIDComm();
    HIDComm(const HIDComm&) = delete;
    HIDComm& operator=(const HIDComm&) = delete;

    enum class OpenResult {
        Opened,
        AlreadyOpen,
        NoDevice, // none attached, or one the user may not open (DevicePresent tells)
        Busy,     // another program of ours holds the unit
    };
    // Which unit Open takes: by HID path, by serial number, or (both empty) the first one.
    // Kept for every later open, so a unit reopened after a restart is the same unit.
    void Select(const std::string& path, const std::wstring& serialNumber);
    OpenResult Open();
    void Close();
    bool IsOpen() const { return m_device != nullptr; }

    // -3 line complete, -2 line too long, -1 device error, 0 nothing, >0 bytes of a line.
    int ReadChunk(int length, unsigned char terminator, int timeoutMs);
    // Cuts the bytes into reports of at most 64 data bytes; the bytes written, or the
    // result of the write that failed.
    int WriteData(const unsigned char* bytes, int count, unsigned char reportId, int reportSize);

    const unsigned char* GetBuffer() const { return m_lineBuffer; }
    int BufferSize() const { return m_bufferSize; }

    // Whether a device with the ids is attached at all (to tell a missing device from one
    // the user may not open).
    bool DevicePresent() const;
    // Whether this user may read and write the attached device's node: then an open that
    // failed all the same means another program holds the device.
    bool DeviceAccessible() const;

private:
    quint16 m_vendorId;
    quint16 m_productId;
    std::optional<std::wstring> m_serialNumber;
    std::string m_path; // the unit selected by its path; empty: by serial number or any
    int m_bufferSize;
    unsigned char* m_lineBuffer = nullptr;
    int m_cursor = 0;
    hid_device_* m_device = nullptr;
    // The unit's node, locked while it is open here (-1: none could be taken).
    int m_lockFd = -1;
};
