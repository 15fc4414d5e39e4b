#pragma once
// Window settings kept between runs: "ZAZivi.ini" (main window) and "ZAZiviTransferView.ini"
// (traffic view) in the settings folder (resources/SettingsLocation.h). One ini section per
// stored component, named after it; the stored property names are the keys.
//
// Order at the end of a run: ClearReadOnlyAlongSettingsPath (close handler), then
// WriteMainWindowSettings (main window's destroy handler), then the traffic view is deleted (its
// destructor writes its own file), then RestoreReadOnlyAlongSettingsPath when it was cleared.

#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;
class TTransferViewM;

// What the main window's file holds. Section "KVServMainF" holds the window's own properties.
struct MainWindowSettings {
    bool dockChecked = true;          // [DockCB] Checked
    int languageIndex = 1;            // [LanguageCBox] ItemIndex (0 "BG", 1 "ENG")
    int mainPanelWidth = -1;          // [MainP] Width
    QRect geometry;                   // [KVServMainF] Left, Top, Width, Height
    bool transferViewVisible = false; // [TransferViewVisibleCB] Checked
    // [HistoryCB] Checked: applied to the history dialog's check box, not returned here.
    bool fileExisted = false;
};

// Reads "ZAZivi.ini" and applies it to the main window: its geometry (kept on a screen),
// DockCB / TransferViewVisibleCB checked, LanguageCBox current index (ignored when out of range),
// MainP width (resize; the owner applies returned.mainPanelWidth itself when MainP lives in a
// splitter or layout). Children are found by objectName; a missing child is skipped. A missing
// file changes nothing. Returns what was read (defaults where the file lacks a value).
MainWindowSettings ReadMainWindowSettings(QWidget* mainWindow);
// Writes "ZAZivi.ini" anew from the main window's current state (hidden-file rule on Windows);
// [History] Database, set by hand, is kept (without a password).
void WriteMainWindowSettings(QWidget* mainWindow);
// [History] Database: the service history's file or server URL, empty for the default file.
// A password in it is left out: the window logs in through ~/.pgpass or PGPASSWORD.
QString ReadHistoryDatabase();

// Reads "ZAZiviTransferView.ini" into the view (DockModeCB, StayOnTopCB, DragKind, FormStyle,
// floating Left/Top/Width/Height). Returns whether the file existed. Called by the view itself.
bool ReadTrafficViewSettings(TTransferViewM* view);
// Writes "ZAZiviTransferView.ini" anew. Called by the view's destructor.
void WriteTrafficViewSettings(TTransferViewM* view);

// The close handler's read-only pass over the folders of the settings path (Windows only; on
// other systems it does nothing and returns false). Returns ReadOnlyCleared.
bool ClearReadOnlyAlongSettingsPath();
// Sets the read-only attribute again on the folders the pass cleared (Windows only).
void RestoreReadOnlyAlongSettingsPath();

// The successive folder prefixes of a path split at "/" or "\" (empty components skipped),
// without the first one (the drive or the root's first folder).
QStringList SettingsPathPrefixes(const QString& folderPath);
