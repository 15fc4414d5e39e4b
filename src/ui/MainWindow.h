#pragma once
// The main window: a shell around its rooms. It creates the top area, the four pages, the
// configuration bar and the traffic view, owns the device session, wires the rooms to the
// core, applies the enabling rules and runs the start-up, close and relabel sequences. The
// rooms own their controls; the shell reaches them only through their operations.

#include "firmware/IdentityView.h"
#include "protocol/Outcome.h"
#include "ui/ConnectionView.h"

#include <QMainWindow>
#include <QString>

class QTimer;

#include <functional>
#include <memory>

class QTabWidget;
class DeviceSession;
class FirmwareUpdate;
class OperatorDialogs;
class ScriptDocument;
class ScriptTransfer;
class TConfigBar;
class TDeviceConfigBinding;
class TEnablingRules;
class TFirmwarePage;
class TInOutPage;
class TMonitorPage;
class TScriptPage;
class TSetupPage;
class TStatusBarView;
class THistoryDialog;
class TFolderOpener;
class TPaintPacer;
class TTopArea;
class TTrafficDocking;
class TTransferViewM;
class TWidgetDialogs;

class TKVServMainF : public QMainWindow, public ConnectionView, public IdentityView {
    Q_OBJECT
public:
    // Runs the window's start-up: layout, stored settings, create handler.
    explicit TKVServMainF(QWidget* parent = nullptr);
    // Runs the close steps when closing did not, then writes the settings and releases.
    ~TKVServMainF() override;

    // Application title and the caption without a device.
    static QString AppTitle();
    QString StartCaption() const;

    DeviceSession& Session() { return *m_session; }
    // The firmware update the "Firmware Updater" page drives.
    FirmwareUpdate& Update();
    // The dialogs every message box goes through; nullptr restores the window's own.
    void SetDialogs(OperatorDialogs* dialogs);
    OperatorDialogs& Dialogs() override;
    // An operation the operator started: its name and progress on the status bar while it
    // runs; its outcome there afterwards, and a failure also in a box.
    void StartOperation(const std::function<QString()>& what);
    void ShowOperationProgress(int done, int total);
    void ShowOutcome(const Outcome& outcome);
    QString LastOutcomeText() const { return m_lastOutcomeText; }
    // A success worth a word (where a file went) on the status bar, in the language of the
    // moment; path: the file, offered there to open in its folder.
    void ShowNote(std::function<QString()> text, const QString& path = QString());
    TStatusBarView& StatusView();
    // "Open folder" of the status bar and the history; a path box when it cannot.
    TFolderOpener& FolderOpener() { return *m_folderOpener; }

    // The rooms, for wiring them to the core.
    TTopArea& TopArea() { return *m_top; }
    TSetupPage& SetupPage() { return *m_setup; }
    TInOutPage& InOutPage() { return *m_inOut; }
    TScriptPage& ScriptPage() { return *m_script; }
    TFirmwarePage& FirmwarePage() { return *m_firmware; }
    TMonitorPage& MonitorPage() { return *m_monitor; }
    TConfigBar& ConfigBar() { return *m_config; }
    TTransferViewM& TrafficView() { return *m_view; }
    TTrafficDocking& Docking() { return *m_docking; }

    // The script on the "Script" page and its operations (load, save, send).
    ScriptDocument& Script();
    ScriptTransfer& ScriptOps();

    // Start-up options: the language item (0 "BG", 1 "ENG") and the port to open once the
    // window is up: "auto" (Auto ticked), "usb", or a serial port's name or path.
    void ChooseLanguage(int item);
    void OpenPortAtStart(const QString& port);

    // Enabling rules, called around every busy operation and by the port state changes.
    void SetDeviceControls(bool enable) override;
    void SetConfigButtons(bool enable) override;
    void SetUpdateMode(bool on) override;
    void FillModeCombos(bool keepSelection);
    void TabsetChange();
    bool IsBusy() const;

    // The language switch: sets the interface language and re-labels every text.
    void LanguageCBoxPropertiesEditValueChanged();

    // Traffic view docking (TTrafficDocking holds the state).
    void DockTrafficView(bool dock);
    void FormKeyPress(); // Ctrl+D

    // ConnectionView: captions and the enabling rules around the connection.
    void SetTrafficViewCaption(const QString& caption) override;
    void ShowPlainCaption() override;
    void SetFWUpdBtnEnabled(bool enabled) override;
    void SetStopUpdBtnEnabled(bool enabled) override;
    // The pages that talk to the unit open while a port is open; the "Monitor" page stays open
    // without one, so its history can still be viewed and exported.
    void SetTabsetEnabled(bool enabled) override;
    bool PagesEnabled() const { return m_pagesEnabled; }

    // IdentityView: what the identified device shows.
    void ShowDeviceCaption(const QString& versionText) override;
    void ShowDevInfoCaption(const QString& text) override;
    void ShowSerialNumber(const QString& text) override;
    void ShowSimId(const QString& text) override;
    void ShowVersionDependentControls(const VersionFeatures& features) override;

    // Hooks for the numbers grid, filled when the grid gets its table; empty ones do nothing.
    std::function<void()> RelabelNumberNames;
    std::function<void()> RelabelNumbersGrid;

    QString ProgramVersionText;
    bool AdjustWidthPending = false;
    bool ReadOnlyCleared = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void ApplyPageEnabling();
    void BindDeviceConfig();
    void FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void FormCreate();
    void FormShow();
    void ApplyStoredPanelWidth();
    void FitStartSize();
    void WireScript();         // ScriptWiring.cpp
    void WireFirmwareUpdate(); // FirmwareWiring.cpp
    void WireStatusBar();      // StatusWiring.cpp
    void WireBackupOffer();    // BackupOffer.cpp
    void WireHistory();        // HistoryWiring.cpp
    // The backup before a step that loses the settings; a failure is the outcome that stops it.
    Outcome SaveBackupFirst();
    // "UPDATE": the file and every answer first, then the update sequence.
    void FWUpdBtnClick();

public:
    // "Load script from file" and "Read from file": the file, then the script and settings.
    void LoadBtnClick();

private:
    void ShowValuesOrigin();
    // The status bar's link, the origin lines and the device controls after the unit's link
    // changed.
    void FollowUnit();
    void WireMonitor(); // MonitorWiring.cpp
    void ShowMonitor();

    void OnBusyChanged(bool busy, bool held);

    std::unique_ptr<DeviceSession> m_session;
    std::unique_ptr<TWidgetDialogs> m_widgetDialogs;
    OperatorDialogs* m_dialogs = nullptr;

    QWidget* MainP = nullptr;
    QTabWidget* Tabset = nullptr;
    TTopArea* m_top = nullptr;
    TSetupPage* m_setup = nullptr;
    TInOutPage* m_inOut = nullptr;
    TScriptPage* m_script = nullptr;
    TFirmwarePage* m_firmware = nullptr;
    TMonitorPage* m_monitor = nullptr;
    TConfigBar* m_config = nullptr;
    TTransferViewM* m_view = nullptr;
    TTrafficDocking* m_docking = nullptr;
    std::unique_ptr<TEnablingRules> m_rules;
    std::unique_ptr<TDeviceConfigBinding> m_deviceConfig;

    bool m_pagesEnabled = false; // a port is open: the pages that talk to the unit are open
    bool m_updateWanted = false; // the port group allows "UPDATE" (the unit model decides too)
    bool m_storedDocked = true;
    bool m_storedViewShown = false;
    int m_storedPanelWidth = -1;
    bool m_closeStepsDone = false;
    bool m_closing = false;
    bool m_shownOnce = false;
    QString m_lastOutcomeText;
    std::function<QString()> m_operationName;
    std::unique_ptr<TStatusBarView> m_statusView;
    THistoryDialog* m_history = nullptr;
    TFolderOpener* m_folderOpener = nullptr;
    std::unique_ptr<TPaintPacer> m_paintPacer;
    // The origin lines wait for the operation's end: their text changes with every reply,
    // and each change would lay out the whole page again.
    bool m_originStale = false;
    // The progress shown at the screen's pace, not per exchange (a progress bar repaints at
    // once when its value changes).
    QTimer* m_progressTimer = nullptr;
    int m_progressDone = 0;
    int m_progressTotal = 0;
};
