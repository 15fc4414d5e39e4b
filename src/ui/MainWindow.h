#pragma once
// The main window: every device function on four pages, the port and language area, the
// configuration bar and the docked traffic view. It shows, forwards and enables; the run
// state lives in the core objects it owns.

#include "transport/ConnectionView.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QWidget;
class DeviceSession;
class OperatorDialogs;
class TLed;
class TTransferViewM;
class TWidgetDialogs;

class TKVServMainF : public QMainWindow, public ConnectionView {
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
    // The dialogs every message box goes through; nullptr restores the window's own.
    void SetDialogs(OperatorDialogs* dialogs);
    OperatorDialogs& Dialogs();

    // Enabling rules, called around every busy operation and by the port state changes.
    void SetDeviceControls(bool enable) override;
    void SetConfigButtons(bool enable) override;
    void SetUpdateMode(bool on) override;
    void FillModeCombos(bool keepSelection);
    void TabsetChange();
    bool IsBusy() const;

    // The language switch: sets the interface language and re-labels every text.
    void LanguageCBoxPropertiesEditValueChanged();

    // Traffic view docking.
    void DockTrafficView(bool dock);
    void SetDockLayout(bool noDockedView);
    void FormKeyPress(); // Ctrl+D
    static constexpr int DockedViewWidth = 250;

    // ConnectionView: the port group, busy indicator, captions.
    bool AutoChecked() const override;
    PortChoice SelectedPort() const override;
    void SelectPort(PortChoice choice) override;
    QString PortText() const override;
    void FillPortList(const QStringList& names) override;
    void SelectPortIndex(int index) override;
    void SetPortControlEnabled(PortControl control, bool enabled) override;
    void SetComLedLit(bool lit) override;
    void FocusOpenButton() override;
    void SetBusyIndicatorVisible(bool visible) override;
    void SetConnectionLabel(const QString& text) override;
    void SetTrafficViewCaption(const QString& caption) override;
    void ShowPlainCaption() override;
    void SetFWUpdBtnEnabled(bool enabled) override;
    void SetStopUpdBtnEnabled(bool enabled) override;
    void SetTabsetEnabled(bool enabled) override;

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

    // The traffic view, docked at the right or floating.
    TTransferViewM* TransferViewM = nullptr;

    // Top area
    QWidget* MainP = nullptr;
    QGroupBox* ComGB = nullptr;
    QGroupBox* PortGB = nullptr;
    QCheckBox* AutoCommCB = nullptr;
    QRadioButton* COMPortRB = nullptr;
    QRadioButton* USBPortRB = nullptr;
    QComboBox* ComCBox = nullptr;
    QPushButton* RefreshBtn = nullptr;
    QPushButton* OpenBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    TLed* ComLed1 = nullptr;
    QGroupBox* LangGB = nullptr;
    QComboBox* LanguageCBox = nullptr;
    QLabel* ConnectionL = nullptr;
    QProgressBar* PrgImg = nullptr;

    // Pages
    QTabWidget* Tabset = nullptr;
    QWidget* SetupTab = nullptr;
    QWidget* InTab = nullptr;
    QWidget* ScriptTabSheet = nullptr;
    QWidget* FirmwareUpdaterTab = nullptr;

    // Device Setup page
    QScrollArea* SetupScroll = nullptr;
    QGroupBox* ExtraParamsGB = nullptr;
    QLabel* DialingModeLbl = nullptr;
    QComboBox* DialingModeCBox = nullptr;
    QPushButton* ReadDialingModeBtn = nullptr;
    QPushButton* UploadDialingModeBtn = nullptr;
    QLabel* SendSMSOnLossExtPowerLbl = nullptr;
    QSpinBox* PowerSupplyFilterSE = nullptr;
    QPushButton* ReadSendSMSBtn = nullptr;
    QPushButton* UploadSendSMSBtn = nullptr;
    QLabel* AcknowledgeSMSLbl = nullptr;
    QComboBox* AcknowledgeSMSCBox = nullptr;
    QPushButton* ReadAcknowledgeSMSBtn = nullptr;
    QPushButton* UploadAcknowledgeSMSBtn = nullptr;
    QGroupBox* SettingsGB = nullptr;
    QLabel* DurationCallLbl = nullptr;
    QSpinBox* DurationOfConversationSE = nullptr;
    QPushButton* ReadDurationOfConversBtn = nullptr;
    QPushButton* UploadDurationOfConversBtn = nullptr;
    QLabel* CallAttemptsLbl = nullptr;
    QSpinBox* AttemptsForCallSE = nullptr;
    QPushButton* ReadAttemptsForCallBtn = nullptr;
    QPushButton* UploadAttemptsForCallBtn = nullptr;
    QLabel* AutomaticReportLbl = nullptr;
    QSpinBox* AutomaticReportSE = nullptr;
    QPushButton* ReadAutomaticReportBtn = nullptr;
    QPushButton* UploadAutomaticReportBtn = nullptr;
    QGroupBox* PhoneNumberGB = nullptr;
    QTableView* NumbersGrid = nullptr;
    QPushButton* ReadAllNumsBtnClick = nullptr;
    QPushButton* UploadAllNumsBtn = nullptr;
    QPushButton* ReadFirstFiveBtn = nullptr;
    QGroupBox* DeviceNameGB = nullptr;
    QLabel* DevInfoLbl = nullptr;
    QLabel* DevInfoCaptionLbl = nullptr;
    QLabel* DeviceNameL = nullptr;
    QLineEdit* DeviceNameEdit = nullptr;
    QPushButton* ReadDevNameBtn = nullptr;
    QPushButton* UploadDevNameBtn = nullptr;
    QLabel* SerialNumL = nullptr;
    QLineEdit* SerialNumEdit = nullptr;
    QLabel* SIMLbl = nullptr;
    QLineEdit* SIMEdit = nullptr;
    QPushButton* ReadSetupBtn = nullptr;
    QPushButton* UploadSetupBtn = nullptr;

    // In/Out page
    QGroupBox* InputsGB = nullptr;
    QLabel* InputStatusLbl = nullptr;
    QLabel* InputFilterLbl = nullptr;
    QLabel* InTxtLbl = nullptr;
    QLabel* InformAtRestoreL = nullptr;
    QLabel* In1Lbl = nullptr;
    QLabel* In2Lbl = nullptr;
    QFrame* StatusIn1P = nullptr;
    QFrame* StatusIn2P = nullptr;
    QSpinBox* In1FilterSE = nullptr;
    QSpinBox* In2FilterSE = nullptr;
    QPushButton* ReadIn1Btn = nullptr;
    QPushButton* UploadIn1Btn = nullptr;
    QPushButton* ReadIn2Btn = nullptr;
    QPushButton* UploadIn2Btn = nullptr;
    QLineEdit* In1TxtEdit = nullptr;
    QLineEdit* In2TxtEdit = nullptr;
    QPushButton* ReadIn1TxtBtn = nullptr;
    QPushButton* UploadIn1TxtBtn = nullptr;
    QPushButton* ReadIn2TxtBtn = nullptr;
    QPushButton* UploadIn2TxtBtn = nullptr;
    QCheckBox* In1RestoreCB = nullptr;
    QCheckBox* In2RestoreCB = nullptr;
    QPushButton* ReadIn1RestoreBtn = nullptr;
    QPushButton* UploadIn1RestoreBtn = nullptr;
    QPushButton* ReadIn2RestoreBtn = nullptr;
    QPushButton* UploadIn2RestoreBtn = nullptr;
    QGroupBox* OutputsGB = nullptr;
    QLabel* OutputStatusLbl = nullptr;
    QLabel* NumOutModeLbl = nullptr;
    QLabel* NumOutTimeLbl = nullptr;
    QLabel* OutputActionLbl = nullptr;
    QLabel* Out1Lbl = nullptr;
    QLabel* Out2Lbl = nullptr;
    QFrame* StatusOut1P = nullptr;
    QFrame* StatusOut2P = nullptr;
    QComboBox* Out1NumModeCBox = nullptr;
    QComboBox* Out2NumModeCBox = nullptr;
    QSpinBox* Out1TimeSE = nullptr;
    QSpinBox* Out2TimeSE = nullptr;
    QPushButton* ReadOut1Btn = nullptr;
    QPushButton* UploadOut1Btn = nullptr;
    QPushButton* ReadOut2Btn = nullptr;
    QPushButton* UploadOut2Btn = nullptr;
    QPushButton* SetActionOut1Btn = nullptr;
    QPushButton* SetActionOut2Btn = nullptr;
    QLabel* PowerSupplyLbl = nullptr;
    QDoubleSpinBox* PowerSupplySE = nullptr;
    QLabel* BattVoltageLbl = nullptr;
    QDoubleSpinBox* BattVoltageSE = nullptr;
    QLabel* SignalLevelLbl = nullptr;
    QSpinBox* SignalLevelSE = nullptr;
    QPushButton* ReadStatusBtn = nullptr;
    QPushButton* ReadInBtn = nullptr;
    QPushButton* UploadInBtn = nullptr;

    // Script page
    QPlainTextEdit* ScriptM = nullptr;
    QPushButton* LoadBtn = nullptr;
    QPushButton* SaveScriptBtn = nullptr;
    QPushButton* ScriptUploadBtn = nullptr;

    // Firmware Updater page
    QPushButton* FWUpdBtn = nullptr;
    QPushButton* StopUpdBtn = nullptr;
    QProgressBar* PrgBar = nullptr;
    QLabel* FWProgressL = nullptr;

    // Configuration bar
    QGroupBox* ConfGBox = nullptr;
    QPushButton* RestartBtn = nullptr;
    QPushButton* FactorySettingsBtn = nullptr;
    QPushButton* ReadFromFileBtn = nullptr;
    QPushButton* SaveToFileBtn = nullptr;

    // Traffic view state carried for the stored settings
    QCheckBox* TransferViewVisibleCB = nullptr;
    QCheckBox* DockCB = nullptr;

    // Lookup tables of the numbers grid (fields ID, MODE)
    QStandardItemModel* IncomingCallMT = nullptr;
    QStandardItemModel* ActionInsMT = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void ConnectPortGroup();
    void CreateTrafficView();
    void TransferViewPDockDrop();
    void TransferViewPUnDock();
    void FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void FormShow();
    QWidget* BuildTopArea();
    QWidget* BuildSetupPage();
    QWidget* BuildInOutPage();
    QWidget* BuildScriptPage();
    QWidget* BuildFirmwarePage();
    QWidget* BuildConfigBar();

    // Language switch pieces
    void RelabelTopAndPages();
    void RelabelSetupPage();
    void RelabelInOutPage();
    void RelabelOutputsAndStatus();
    void RelabelLookupTables();

    void FillLookupTables();
    void FormCreate();
    void ApplyStoredPanelWidth();

    std::unique_ptr<DeviceSession> m_session;
    std::unique_ptr<TWidgetDialogs> m_widgetDialogs;
    OperatorDialogs* m_dialogs = nullptr;
    int m_storedPanelWidth = -1;
    int m_panelWidthWhileDocked = -1; // while a shown docked view is being floated
    bool m_closeStepsDone = false;
    bool m_shownOnce = false;
};
