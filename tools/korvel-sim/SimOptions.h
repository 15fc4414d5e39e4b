#pragma once
// Command line of the korvel-sim program.

#include "DeviceState.h"
#include "SimFaults.h"

#include <QString>

class QCommandLineParser;

struct SimProgramOptions {
    DeviceState State;
    SimFaults Faults;
    int BaudRate = 115200; // pacing of the pseudo-terminal's output; 0 = none
    int RestartMs = 1000;
    QString LinkPath;
    QString UsbSocketFolder;  // --usb-socket DIR: a USB unit on DIR/<serial>.sock, no pty
    QString StatusScriptPath; // --status-script FILE
    bool Verbose = false;
};

// Declares every option (and --help) on the parser.
void DeclareSimOptions(QCommandLineParser& parser);
// Reads the parsed options; false with a message when a value is not valid.
bool ReadSimOptions(const QCommandLineParser& parser, SimProgramOptions* options, QString* error);
