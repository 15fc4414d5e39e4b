/*
 * Keeps the main window's and the traffic view's state between runs in two ini files through
 * QSettings, finding the main window's children by objectName. Stored geometries are read as
 * 64-bit numbers and passed through FitStoredGeometry before any rectangle reaches a window. Every
 * write goes through WriteIniFile, which empties the file and lets a callback fill it, so a value
 * survives only if that callback writes it again. On Windows the read-only pass records the
 * folders it made writable in one process-wide list, which the restore works through and empties;
 * the restore must therefore follow the clear in the same run.
 */
#include "ui/WindowPersistence.h"
#include "history/HistoryLocation.h"

#include "resources/SettingsLocation.h"
#include "ui/TransferView.h"
#include "ui/WindowFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <climits>
#include <functional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// Group names: the main window's geometry lives under the first; the view's DragKind, FormStyle,
// geometry and DockedWidth live under the second.
const QString kMainSection = QStringLiteral("KVServMainF");
const QString kViewSection = QStringLiteral("TransferViewM");
// The only DragKind and FormStyle texts the reader accepts; any other text in the file is ignored
// and the check box state stands.
const QString kDockDock = QStringLiteral("Dock");
const QString kDockDrag = QStringLiteral("Drag");
const QString kStyleNormal = QStringLiteral("Normal");
const QString kStyleOnTop = QStringLiteral("StayOnTop");
// Minimum width and height given to the fitting of the view's floating geometry.
constexpr int kViewMinimum = 100;

// An absent key gives an invalid QVariant and false; otherwise the text is trimmed and parsed as a
// decimal int, so " 42 " gives 42 while "42px" fails and leaves *out unchanged.
bool ReadInt(QSettings& ini, const QString& key, int* out) {
    const QVariant value = ini.value(key);
    if (!value.isValid())
        return false;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    if (ok)
        *out = number;
    return ok;
}

// Any decimal number a hand-edited file may hold; rectangles are only built after fitting.
bool ReadInt64(QSettings& ini, const QString& key, qint64* out) {
    const QVariant value = ini.value(key);
    if (!value.isValid())
        return false;
    bool ok = false;
    // toLongLong takes values up to about 9.2e18 either way; a longer number fails and the key
    // then counts as missing.
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    if (ok)
        *out = number;
    return ok;
}

// Case-insensitive after trimming, so "TRUE" or " 1 " pass; a missing key reads as an empty text
// and returns false with *out untouched, which is why callers preload *out with their default.
bool ReadBool(QSettings& ini, const QString& key, bool* out) {
    const QString text = ini.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        *out = true;
    else if (text == QLatin1String("false") || text == QLatin1String("0"))
        *out = false;
    else
        return false;
    return true;
}

// Reads Left/Top/Width/Height of the current group and fits them to a screen; false when any
// is missing or bad.
bool ReadRect(QSettings& ini, const QSize& minimum, QRect* out) {
    // The reads short-circuit, so the first missing or unparsable key ends it; a zero or negative
    // size is refused, while Left and Top may hold any value, such as -32000, since the fitting
    // moves the window onto a screen.
    StoredGeometry g;
    if (!ReadInt64(ini, QStringLiteral("Left"), &g.left) ||
        !ReadInt64(ini, QStringLiteral("Top"), &g.top) ||
        !ReadInt64(ini, QStringLiteral("Width"), &g.width) ||
        !ReadInt64(ini, QStringLiteral("Height"), &g.height) || g.width <= 0 || g.height <= 0)
        return false;
    *out = FitStoredGeometry(g, AvailableScreenAreas(), minimum);
    return true;
}

// Stores the rectangle's x and y, not a frame position; ReadRect reads the four keys back as
// 64-bit numbers.
void WriteRect(QSettings& ini, const QRect& rect) {
    ini.setValue(QStringLiteral("Height"), rect.height());
    ini.setValue(QStringLiteral("Left"), rect.x());
    ini.setValue(QStringLiteral("Top"), rect.y());
    ini.setValue(QStringLiteral("Width"), rect.width());
}

// The service history's database when it is not the default file: a team's server.
constexpr char kHistoryDatabaseKey[] = "History/Database";

// fallback is returned when no check box carries that objectName, so a missing widget writes the
// same value as the defaults of MainWindowSettings.
bool CheckedOf(QWidget* root, const char* name, bool fallback) {
    auto* box = root->findChild<QCheckBox*>(QLatin1String(name));
    return box ? box->isChecked() : fallback;
}

// Writes the whole file anew. A file the user made hidden stays hidden (Windows).
void WriteIniFile(const QString& path, const std::function<void(QSettings&)>& fill) {
#ifdef Q_OS_WIN
    // The hidden attribute is replaced by normal for the rewrite and set back afterwards;
    // GetFileAttributesW failing, as for a file not yet created, counts as not hidden.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    const bool hidden =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    if (hidden)
        SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    {
        // The QSettings object lives in its own block so that it is destroyed, and its changes
        // flushed, before the hidden attribute is set back.
        QSettings ini(path, QSettings::IniFormat);
        ini.clear(); // the former content is dropped
        fill(ini);
        ini.sync();
    }
#ifdef Q_OS_WIN
    if (hidden)
        SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_HIDDEN);
#endif
}

#ifdef Q_OS_WIN
// One list per process, filled by ClearReadOnlyAlongSettingsPath and worked through and emptied by
// RestoreReadOnlyAlongSettingsPath.
QStringList& ClearedFolders() {
    static QStringList folders;
    return folders;
}
#endif
} // namespace

MainWindowSettings ReadMainWindowSettings(QWidget* mainWindow) {
    MainWindowSettings read;
    if (!mainWindow)
        return read;
    // Without the file the defaults are returned with fileExisted false, and no widget is touched.
    const QString path = MainSettingsFilePath();
    read.fileExisted = QFileInfo(path).isFile();
    if (!read.fileExisted)
        return read;
    QSettings ini(path, QSettings::IniFormat);

    // The default is taken from the check box itself, so when the file lacks the key the returned
    // value still matches the widget.
    auto* dockCB = mainWindow->findChild<QCheckBox*>(QStringLiteral("DockCB"));
    read.dockChecked = dockCB ? dockCB->isChecked() : read.dockChecked;
    if (ReadBool(ini, QStringLiteral("DockCB/Checked"), &read.dockChecked) && dockCB)
        dockCB->setChecked(read.dockChecked);

    auto* language = mainWindow->findChild<QComboBox*>(QStringLiteral("LanguageCBox"));
    if (language)
        read.languageIndex = language->currentIndex();
    // -1 marks "not read"; an index is taken only when it is not negative and, if the combo box
    // exists, below its count: ItemIndex 5 with two items is ignored and the current index is
    // returned.
    int index = -1;
    if (ReadInt(ini, QStringLiteral("LanguageCBox/ItemIndex"), &index) && index >= 0 &&
        (!language || index < language->count())) {
        read.languageIndex = index;
        if (language)
            language->setCurrentIndex(index);
    }

    auto* mainP = mainWindow->findChild<QWidget*>(QStringLiteral("MainP"));
    int width = 0;
    // Only a positive width is taken; 0 or a negative value keeps mainPanelWidth at -1.
    if (ReadInt(ini, QStringLiteral("MainP/Width"), &width) && width > 0) {
        read.mainPanelWidth = width;
        if (mainP)
            mainP->resize(width, mainP->height());
    }

    // The geometry keys are read inside the section group, and the window's own minimum size
    // bounds the fitted size.
    ini.beginGroup(kMainSection);
    QRect rect;
    if (ReadRect(ini, mainWindow->minimumSize(), &rect)) {
        read.geometry = rect;
        mainWindow->setGeometry(rect);
    }
    ini.endGroup();

    auto* visibleCB = mainWindow->findChild<QCheckBox*>(QStringLiteral("TransferViewVisibleCB"));
    read.transferViewVisible = visibleCB ? visibleCB->isChecked() : read.transferViewVisible;
    if (ReadBool(ini, QStringLiteral("TransferViewVisibleCB/Checked"), &read.transferViewVisible) &&
        visibleCB)
        visibleCB->setChecked(read.transferViewVisible);

    // The service history is kept unless the operator turned it off.
    bool keepHistory = true;
    // keepHistory only feeds HistoryCB; it is not part of the returned struct.
    auto* historyCB = mainWindow->findChild<QCheckBox*>(QStringLiteral("HistoryCB"));
    if (ReadBool(ini, QStringLiteral("HistoryCB/Checked"), &keepHistory) && historyCB)
        historyCB->setChecked(keepHistory);
    return read;
}

// A missing file or key yields an empty text, which means the default file.
QString ReadHistoryDatabase() {
    QSettings ini(MainSettingsFilePath(), QSettings::IniFormat);
    return LocationWithoutPassword(
        ini.value(QLatin1String(kHistoryDatabaseKey)).toString().trimmed());
}

void WriteMainWindowSettings(QWidget* mainWindow) {
    if (!mainWindow)
        return;
    // Set by hand and only kept here, without a password.
    const QString database = ReadHistoryDatabase();
    // The database entry is read before WriteIniFile empties the file; read afterwards it would be
    // gone, and the lambda holds it by reference only while the call runs.
    WriteIniFile(MainSettingsFilePath(), [mainWindow, &database](QSettings& ini) {
        if (!database.isEmpty())
            ini.setValue(QLatin1String(kHistoryDatabaseKey), database);
        ini.setValue(QStringLiteral("DockCB/Checked"), CheckedOf(mainWindow, "DockCB", true));
        if (auto* language = mainWindow->findChild<QComboBox*>(QStringLiteral("LanguageCBox")))
            ini.setValue(QStringLiteral("LanguageCBox/ItemIndex"), language->currentIndex());
        if (auto* mainP = mainWindow->findChild<QWidget*>(QStringLiteral("MainP")))
            ini.setValue(QStringLiteral("MainP/Width"), mainP->width());
        ini.beginGroup(kMainSection);
        // A maximized window stores its normal geometry so the next run opens it at the
        // unmaximized size; an invalid normal geometry falls back to the current one.
        const QRect normal = mainWindow->normalGeometry();
        WriteRect(ini,
                  mainWindow->isMaximized() && normal.isValid() ? normal : mainWindow->geometry());
        ini.endGroup();
        ini.setValue(QStringLiteral("TransferViewVisibleCB/Checked"),
                     CheckedOf(mainWindow, "TransferViewVisibleCB", false));
        // The fallbacks true, false and true match the defaults ReadMainWindowSettings starts
        // from.
        ini.setValue(QStringLiteral("HistoryCB/Checked"), CheckedOf(mainWindow, "HistoryCB", true));
    });
}

bool ReadTrafficViewSettings(TTransferViewM* view) {
    if (!view)
        return false;
    const QString path = TrafficSettingsFilePath();
    if (!QFileInfo(path).isFile())
        return false;
    QSettings ini(path, QSettings::IniFormat);

    // Each state is stored twice (the check box and the window's own property); a hand-edited
    // file may make them disagree. The check box decides, so what the operator sees is what
    // the window does.
    bool dockMode = view->DockModeCB->isChecked();
    // Both start from the check boxes, so a missing key keeps the current state; the *Read flags
    // tell whether the file held a readable value.
    bool onTop = view->StayOnTopCB->isChecked();
    const bool dockModeRead = ReadBool(ini, QStringLiteral("DockModeCB/Checked"), &dockMode);
    const bool onTopRead = ReadBool(ini, QStringLiteral("StayOnTopCB/Checked"), &onTop);

    ini.beginGroup(kViewSection);
    const QString dragKind = ini.value(QStringLiteral("DragKind")).toString();
    // The window property is only a fallback: with DockModeCB missing and DragKind "Dock",
    // dockMode becomes true; with DockModeCB "false", DragKind is not looked at.
    if (!dockModeRead && (dragKind == kDockDock || dragKind == kDockDrag))
        dockMode = dragKind == kDockDock;
    const QString formStyle = ini.value(QStringLiteral("FormStyle")).toString();
    if (!onTopRead && (formStyle == kStyleNormal || formStyle == kStyleOnTop))
        onTop = formStyle == kStyleOnTop;
    // Mode and on-top state are applied before the geometry is handed over.
    view->SetDockModeQuietly(dockMode);
    view->SetStayOnTop(onTop);
    QRect rect;
    // Without a usable stored geometry, a 400 x 600 rectangle at INT_MIN, INT_MIN is passed as it
    // is, without fitting.
    if (ReadRect(ini, QSize(kViewMinimum, kViewMinimum), &rect))
        view->SetFloatingGeometry(rect);
    else
        view->SetFloatingGeometry(QRect(QPoint(INT_MIN, INT_MIN), QSize(400, 600)));
    int dockedWidth = 0;
    // The docked width is passed on as read, with no range check here.
    if (ReadInt(ini, QStringLiteral("DockedWidth"), &dockedWidth))
        view->SetDockedWidth(dockedWidth);
    ini.endGroup();
    return true;
}

void WriteTrafficViewSettings(TTransferViewM* view) {
    if (!view)
        return;
    WriteIniFile(TrafficSettingsFilePath(), [view](QSettings& ini) {
        ini.setValue(QStringLiteral("DockModeCB/Checked"), view->DockModeCB->isChecked());
        ini.setValue(QStringLiteral("StayOnTopCB/Checked"), view->StayOnTopCB->isChecked());
        ini.beginGroup(kViewSection);
        ini.setValue(QStringLiteral("DragKind"), view->DockKindDock() ? kDockDock : kDockDrag);
        ini.setValue(QStringLiteral("FormStyle"), view->StayOnTop() ? kStyleOnTop : kStyleNormal);
        // When the view has no floating position, its current top-left in global coordinates is
        // stored with the floating size.
        QRect rect = view->FloatingGeometry();
        if (!view->HasFloatingPosition())
            rect = QRect(view->mapToGlobal(QPoint(0, 0)), rect.size());
        WriteRect(ini, rect);
        ini.setValue(QStringLiteral("DockedWidth"), view->DockedWidth());
        ini.endGroup();
    });
}

// Example: "C:\Data\Zivi" splits into C:, Data, Zivi; "C:" is skipped and "C:\Data" and
// "C:\Data\Zivi" are returned with native separators. "/home/u/s" keeps its leading "/", giving
// "/home/u" and "/home/u/s".
QStringList SettingsPathPrefixes(const QString& folderPath) {
    // Both separators: the pass follows the Windows path form.
    QString path = folderPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList prefixes;
    QString prefix = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        prefix += parts.at(i);
        if (i > 0)
            prefixes.append(QDir::toNativeSeparators(prefix));
        prefix += QLatin1Char('/');
    }
    return prefixes;
}

// The record is emptied first; a folder is changed and recorded only when it carries the read-only
// bit, and the result is true when at least one folder was recorded.
bool ClearReadOnlyAlongSettingsPath() {
#ifdef Q_OS_WIN
    ClearedFolders().clear();
    for (const QString& folder : SettingsPathPrefixes(SettingsFolderPath())) {
        const std::wstring native = folder.toStdWString();
        const DWORD attributes = GetFileAttributesW(native.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            break; // any failure ends the pass
        if ((attributes & FILE_ATTRIBUTE_READONLY) == 0)
            continue;
        // Only the read-only bit is taken away; every other attribute of the folder is kept.
        if (!SetFileAttributesW(native.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
            break;
        ClearedFolders().append(folder);
    }
    return !ClearedFolders().isEmpty();
#else
    return false; // folders have no read-only attribute here; permission bits are left alone
#endif
}

// The walk stops at the first folder that cannot be read or changed, leaving the rest writable;
// the list is emptied either way, so a second call does nothing.
void RestoreReadOnlyAlongSettingsPath() {
#ifdef Q_OS_WIN
    // Only the folders this run made writable get their read-only attribute back.
    for (const QString& folder : ClearedFolders()) {
        const std::wstring native = folder.toStdWString();
        const DWORD attributes = GetFileAttributesW(native.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            !SetFileAttributesW(native.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
            break;
    }
    ClearedFolders().clear();
#endif
}
