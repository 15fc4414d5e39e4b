#pragma once
// What the serial link checks around QSerialPort's open: whether the path can be a serial
// port at all and who may use it, and that one port has one user at a time.

#include "transport/Link.h"

#include <QSerialPort>
#include <QString>

namespace SerialPortCheck {

// The device path Qt opens for a port name: a path as given, a bare name below /dev.
QString DevicePath(const QString& portName);

// What the path shows before it is opened: Opened when nothing shown stands against it.
Link::OpenResult BeforeOpen(const QString& devicePath);

// Why QSerialPort failed to open a path that passed BeforeOpen.
Link::OpenResult AfterFailedOpen(const QString& devicePath, QSerialPort::SerialPortError error);

// Whether the open descriptor is a terminal (a character device can be anything).
bool IsTerminal(int fd);

enum class Lock { Taken, Busy, NotTaken };
// Exclusive use of the open descriptor. The advisory lock is on the device itself, so it holds
// whichever path reached it and for the superuser too; the terminal's exclusive mode keeps out
// programs that do not lock, as far as the system enforces it. NotTaken: the lock is not
// available here, which is no reason to refuse the port.
Lock LockExclusive(int fd);

// Whether another program holds the device at the path (its lock or the terminal's exclusive
// mode), found without taking it: a port listed as busy is never opened for its unit.
bool HeldElsewhere(const QString& devicePath);

// QSerialPort's close clears the terminal's exclusive mode, which belongs to the terminal, not
// to one descriptor. Closing a port refused as busy would take it from the program that holds
// the port; this closes the port and sets the mode again through a duplicate descriptor.
void CloseKeepingExclusive(QSerialPort& port);

} // namespace SerialPortCheck
