#pragma once
// Commands typed on korvel-sim's standard input while it runs.

#include <QString>

class DeviceSimulator;
class PtyPort;
class UsbSocketPort;

class SimConsole {
public:
    // The device is on one of the two: a pseudo-terminal or a USB socket.
    SimConsole(DeviceSimulator& simulator, PtyPort* port, UsbSocketPort* usb)
        : m_sim(simulator), m_port(port), m_usb(usb) {}

    // Runs one command line; returns the answer to print (the usage for an unknown command).
    QString Execute(const QString& line);
    static QString Usage();

private:
    DeviceSimulator& m_sim;
    PtyPort* m_port;
    UsbSocketPort* m_usb;
};
