#pragma once
// Command line of korvel-sim's firmware side.

#include <QString>

class QCommandLineParser;
class SimFirmware;

void DeclareFirmwareOptions(QCommandLineParser& parser);
// False with a message when a value is not valid or the key file cannot be used.
bool ReadFirmwareOptions(const QCommandLineParser& parser, SimFirmware* firmware, QString* error);
