#pragma once
// Commands typed on korvel-sim's standard input while it runs.

#include <QString>

class DeviceSimulator;
class PtyPort;

class SimConsole {
public:
    SimConsole(DeviceSimulator& simulator, PtyPort& port) : m_sim(simulator), m_port(port) {}

    // Runs one command line; returns the answer to print (the usage for an unknown command).
    QString Execute(const QString& line);
    static QString Usage();

private:
    DeviceSimulator& m_sim;
    PtyPort& m_port;
};
