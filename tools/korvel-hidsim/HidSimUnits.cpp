/*
 * Finds the simulated units and connects to them. PluggedUnits lists the .sock files in the
 * KORVEL_HIDSIM_DIR folder that are sockets and accept a connection, and SerialOf takes each
 * unit's serial number from its file name. Connect opens the stream connection that hid_open_path
 * keeps, and Widen turns the serial into the wide text hidapi hands out.
 */
#include "HidSimUnits.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace HidSim {

namespace {

const char kSuffix[] = ".sock";
constexpr size_t kSuffixLength = sizeof kSuffix - 1;

// The name must be longer than the suffix, so a file called just ".sock" is not a unit.
bool EndsWithSuffix(const std::string& name) {
    return name.size() > kSuffixLength &&
           name.compare(name.size() - kSuffixLength, kSuffixLength, kSuffix) == 0;
}

} // namespace

// Strips the folder and one trailing .sock: "/tmp/sims/A7.sock" gives "A7", and a name without the
// suffix comes back whole.
std::string SerialOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (EndsWithSuffix(name))
        name.resize(name.size() - kSuffixLength);
    return name;
}

int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is zero-filled and the path must leave room for its NUL; an empty or too long path
    // fails with ENAMETOOLONG.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is kept across close so the caller sees why connect failed.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

std::vector<Unit> PluggedUnits() {
    std::vector<Unit> units;
    const char* folder = std::getenv("KORVEL_HIDSIM_DIR");
    if (!folder || !*folder)
        return units;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return units;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!EndsWithSuffix(name))
            continue;
        const std::string path = std::string(folder) + "/" + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        // A simulator killed without cleaning up leaves its socket behind: not plugged in.
        const int fd = Connect(path);
        if (fd < 0)
            continue;
        ::close(fd);
        units.push_back({path, SerialOf(path)});
    }
    ::closedir(dir);
    // Sorted by path, since readdir returns entries in no fixed order, so enumeration and hid_open
    // pick units the same way each time.
    std::sort(units.begin(), units.end(),
              [](const Unit& a, const Unit& b) { return a.Path < b.Path; });
    return units;
}

std::wstring Widen(const std::string& text) {
    // Serial numbers are ASCII; anything else is kept byte for byte.
    std::wstring wide;
    for (const unsigned char c : text)
        wide.push_back(wchar_t(c));
    return wide;
}

} // namespace HidSim
