#include "transport/SerialPortCheck.h"

#include <QFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

using Failure = Link::OpenResult;

namespace SerialPortCheck {

QString DevicePath(const QString& portName) {
#ifdef Q_OS_UNIX
    // The same rule QSerialPort applies to the name it is given.
    if (portName.startsWith(QLatin1Char('/')) || portName.startsWith(QLatin1String("./")) ||
        portName.startsWith(QLatin1String("../")))
        return portName;
    return QStringLiteral("/dev/") + portName;
#else
    return portName;
#endif
}

#ifdef Q_OS_UNIX

Failure BeforeOpen(const QString& devicePath) {
    const QByteArray local = QFile::encodeName(devicePath);
    struct stat st {};
    // stat follows symbolic links: the device they lead to is what counts.
    if (::stat(local.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Failure::NotFound;
        return errno == EACCES ? Failure::NoPermission : Failure::Other;
    }
    if (!S_ISCHR(st.st_mode))
        return Failure::NotSerial;
    if (::access(local.constData(), R_OK | W_OK) != 0)
        return errno == EACCES ? Failure::NoPermission : Failure::Other;
    return Failure::Opened;
}

Failure AfterFailedOpen(const QString& devicePath, QSerialPort::SerialPortError error) {
    const Failure before = BeforeOpen(devicePath); // it may have changed meanwhile
    if (before != Failure::Opened)
        return before;
    // With the rights there, a refusal is another user: Qt's lock file or exclusive mode.
    if (error == QSerialPort::PermissionError)
        return Failure::Busy;
    if (error == QSerialPort::DeviceNotFoundError)
        return Failure::NotFound;
    // Qt fails on a character device that is no terminal (/dev/null) without saying so.
    const int fd = ::open(QFile::encodeName(devicePath).constData(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY ? Failure::Busy : Failure::Other;
    const bool terminal = IsTerminal(fd);
    ::close(fd);
    return terminal ? Failure::Other : Failure::NotSerial;
}

bool IsTerminal(int fd) {
    termios t{};
    return fd >= 0 && ::isatty(fd) == 1 && ::tcgetattr(fd, &t) == 0;
}

Lock LockExclusive(int fd) {
    int r = 0;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0)
        return errno == EWOULDBLOCK ? Lock::Busy : Lock::NotTaken;
#ifdef TIOCEXCL
    // Refused by the system for a user without the right to set it; the lock above still holds.
    ::ioctl(fd, TIOCEXCL);
#endif
    return Lock::Taken;
}

bool HeldElsewhere(const QString& devicePath) {
    const int fd = ::open(QFile::encodeName(devicePath).constData(),
                          O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    int r = 0;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    const bool held = r != 0 && errno == EWOULDBLOCK;
    // Closing drops the lock this test took, if it took one.
    ::close(fd);
    return held;
}

void CloseKeepingExclusive(QSerialPort& port) {
    const int copy = port.isOpen() ? ::fcntl(int(port.handle()), F_DUPFD_CLOEXEC, 0) : -1;
    port.close();
    if (copy < 0)
        return;
#ifdef TIOCEXCL
    ::ioctl(copy, TIOCEXCL);
#endif
    ::close(copy); // the holder's descriptor stays open: no hang-up
}

#else // not Unix: Qt's own checks are all there is

Failure BeforeOpen(const QString&) {
    return Failure::Opened;
}

Failure AfterFailedOpen(const QString&, QSerialPort::SerialPortError error) {
    if (error == QSerialPort::PermissionError)
        return Failure::Busy;
    return error == QSerialPort::DeviceNotFoundError ? Failure::NotFound : Failure::Other;
}

bool IsTerminal(int) {
    return true;
}

Lock LockExclusive(int) {
    return Lock::NotTaken;
}

bool HeldElsewhere(const QString&) {
    return false;
}

void CloseKeepingExclusive(QSerialPort& port) {
    port.close();
}

#endif

} // namespace SerialPortCheck
