#pragma once
// Where the tool keeps its window settings ("ZAZivi_INI") and the capture file ("KVCapture.txt").
//
// Base folder: the program's folder when it is writable (a portable copy, the build folder),
// otherwise the user's configuration folder (QStandardPaths::AppConfigLocation), so an installed
// program still remembers its windows. An installed copy (see IsInstalledProgramFolder) always
// uses the configuration folder: root can write to /usr/bin, and settings do not belong there.
// Folder and file names are the same in both places.

#include <QString>

QString SettingsFolderName();      // "ZAZivi_INI"
QString MainSettingsFileName();    // "ZAZivi.ini"
QString TrafficSettingsFileName(); // "ZAZiviTransferView.ini"
QString CaptureFileName();         // "KVCapture.txt"

// The folder the settings folder and the capture file live in (see the rule above).
QString SettingsBaseFolder();
// <base>/ZAZivi_INI
QString SettingsFolderPath();
// <base>/KVCapture.txt
QString CaptureFilePath();
// <base>/ZAZivi_INI/ZAZivi.ini and <base>/ZAZivi_INI/ZAZiviTransferView.ini
QString MainSettingsFilePath();
QString TrafficSettingsFilePath();

// Creates the settings folder when it is missing. Returns true when it was missing at the
// call (the main window's AdjustWidthPending), whether or not creating it succeeded; a failure
// is not reported.
bool EnsureSettingsFolder();

// True for <prefix>/bin of an installed tree: the folder is named "bin" and
// <prefix>/share/applications holds the tool's desktop entry (the package and "cmake --install"
// put it there, whatever the prefix).
bool IsInstalledProgramFolder(const QString& folder);
// The rule above for the given program folder and configuration folder.
QString ChooseSettingsBase(const QString& programFolder, const QString& configFolder);

// Tests and tools: use this folder as the base instead of the rule above; empty restores it.
void SetSettingsBaseFolderOverride(const QString& folder);
