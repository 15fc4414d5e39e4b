/*
 * Names the string-table ids, as compile-time quint16 constants, that korvel-cli looks its own
 * texts up by, so each id must stay within 0 to 65535 and callers write CliText::Usage and the
 * like.
 */
#pragma once
// String-table ids of korvel-cli's own texts (the rest are the tool's shared messages).

#include <QtGlobal>

namespace CliText {
// PortOption (705) words the window's --port, while CliPortOption (771) further down is a separate
// id for the tool's own.
constexpr quint16 PortOption = 705; // the window's --port text: "Opens the port at start ..."
constexpr quint16 LangOption = 706;
constexpr quint16 BadLang = 707;
// These ids lie well below the tool's own 700s block; the quoted words beside some show which text
// each looks up.
constexpr quint16 DeviceInfo = 11;     // "Device info:"
constexpr quint16 SerialNumber = 12;   // "SN №"
constexpr quint16 NotResponding = 331; // "ERROR!!! Device not responding!"
constexpr quint16 FactoryResetDone = 343;
constexpr quint16 DeviceSetupTab = 1; // "Device Setup"
constexpr quint16 InOutTab = 2;       // "In/Out"
constexpr quint16 ScriptTab = 3;      // "Script"
constexpr quint16 FirmwareTab = 4;    // "Firmware Updater"
constexpr quint16 In1 = 14;
constexpr quint16 In2 = 15;
constexpr quint16 PowerSupply = 16;
constexpr quint16 SignalLevel = 17;
constexpr quint16 Out1 = 18;
constexpr quint16 Out2 = 19;
constexpr quint16 BatteryVoltage = 34;

// The ids run mostly upward from here but not strictly: BackupStep (1350) follows BackupSaved
// (1352) and the watch ids (1318 to 1324) follow JsonOption (1354), so find an id by its name, not
// its position.
constexpr quint16 Usage = 750;
constexpr quint16 CommandsHeading = 751;
constexpr quint16 OptionsHeading = 752;
constexpr quint16 YesOption = 753;
constexpr quint16 VerboseOption = 754;
constexpr quint16 CaptureOption = 755;
constexpr quint16 HelpOption = 756;
constexpr quint16 VersionOption = 757;
constexpr quint16 UnknownOption = 758;
constexpr quint16 OptionNeedsValue = 759;
constexpr quint16 UnknownCommand = 760;
constexpr quint16 WrongArguments = 761;
constexpr quint16 NoCommand = 762;
constexpr quint16 SeeHelp = 763;
constexpr quint16 YesNoPrompt = 764;
constexpr quint16 NoTerminalToAsk = 765;
constexpr quint16 FirmwareVersion = 766;
constexpr quint16 HardwareVersion = 767;
constexpr quint16 SimId = 768;
constexpr quint16 NoDeviceFound = 769;
constexpr quint16 InfoCommand = 770;
constexpr quint16 CliPortOption = 771;
constexpr quint16 StatusCommand = 772;
constexpr quint16 OutputCommand = 773;
constexpr quint16 RestartCommand = 774;
constexpr quint16 FactoryResetCommand = 775;
constexpr quint16 FirmwareCommand = 776;
constexpr quint16 SendScriptCommand = 777;
constexpr quint16 ReadCommand = 778;
constexpr quint16 SaveCommand = 779;
constexpr quint16 UploadCommand = 780;
constexpr quint16 DiffCommand = 781;
constexpr quint16 Differences = 783;
constexpr quint16 NoDifference = 784;
// An id like these is what CliRunner::TellLines takes as textId when it tells lines of a settings
// file or script.
constexpr quint16 FileLineFault = 1234;
constexpr quint16 NotHeldLine = 1235;
constexpr quint16 NoSettingsLine = 1236;
constexpr quint16 NothingSentNotHeld = 1237;
constexpr quint16 SkippedNotHeld = 1238;
constexpr quint16 SkipUnsupportedOption = 1239;
constexpr quint16 NotHeldCount = 1240;
constexpr quint16 KeyOption = 1250;
constexpr quint16 KeyFromFile = 1251;
constexpr quint16 KeyBuiltIn = 1252;
constexpr quint16 BackupSaved = 1352;
constexpr quint16 NoBackupOption = 1353;
constexpr quint16 BackupStep = 1350;
constexpr quint16 UpdateCanceled = 317;   // "FW Update is canceled."
// The text carries two placeholders, so its caller fills %1 with the chunk and %2 with the
// seconds.
constexpr quint16 WaitingForChunk = 1165; // "waiting for chunk %1: %2 s"
constexpr quint16 JsonOption = 1354;
constexpr quint16 WatchOption = 1318;
constexpr quint16 IntervalOption = 1319;
constexpr quint16 CsvOption = 1320;
constexpr quint16 BadInterval = 1322;
constexpr quint16 OnlyWithWatch = 1323;
constexpr quint16 CsvOrJson = 1324;
// The text ends in a colon and space, so the cause goes straight after it.
constexpr quint16 KeyFileUnusable = 363; // "The firmware key file cannot be used: "
} // namespace CliText
