#pragma once
// The simulated USB units: each korvel-sim started with --usb-socket listens on
// <serial>.sock in the folder named by KORVEL_HIDSIM_DIR.

#include <string>
#include <vector>

namespace HidSim {

constexpr unsigned short VendorId = 0x0483;
constexpr unsigned short ProductId = 0x5750;
constexpr int ReportBytes = 64;

struct Unit {
    std::string Path; // the socket, which is the unit's HID path
    std::string SerialNumber;
};

// The units plugged in now: the folder's sockets a simulator answers on, by name. None when
// the variable is not set.
std::vector<Unit> PluggedUnits();

// The serial number a socket's name carries (the name without ".sock").
std::string SerialOf(const std::string& path);

// A connection to the unit at the path; -1 (errno set) when it is not plugged in.
int Connect(const std::string& path);

std::wstring Widen(const std::string& text);

} // namespace HidSim
