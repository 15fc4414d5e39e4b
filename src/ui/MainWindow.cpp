// Start-up and shut-down of the main window, in the order the tool relies on: layout and
// state, stored settings, create handler; close query, close handler, settings written,
// traffic view released.

#include "ui/MainWindow.h"
#include "ui/PlanDialogs.h"

#include "config/NumbersTable.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "protocol/TrafficLog.h"
#include "resources/SettingsLocation.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"
#include "transport/ConnectionManager.h"
#include "transport/PortOption.h"
#include "ui/ConfigBar.h"
#include "ui/DeviceConfigBinding.h"
#include "ui/EnablingRules.h"
#include "ui/FirmwarePage.h"
#include "ui/InOutPage.h"
#include "ui/MonitorPage.h"
#include "ui/PaintPacer.h"
#include "ui/ScriptPage.h"
#include "ui/SetupPage.h"
#include "ui/StatusBarView.h"
#include "ui/TopArea.h"
#include "ui/TrafficDocking.h"
#include "ui/TransferView.h"
#include "ui/WheelGuard.h"
#include "ui/WidgetDialogs.h"
#include "ui/WidgetNaming.h"
#include "ui/WindowFit.h"
#include "ui/WindowPersistence.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeySequence>
#include <QLayout>
#include <QLocale>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#ifndef KORVEL_VERSION_TEXT
#define KORVEL_VERSION_TEXT ""
#endif

namespace {
constexpr int kMinWidth = 695;
constexpr int kMinHeight = 580;
constexpr int kMainPanelMinWidth = 710;
constexpr int kHintPauseMs = 30000;
} // namespace

QString TKVServMainF::AppTitle() {
    return QStringLiteral("Korvel Service Module");
}

QString TKVServMainF::StartCaption() const {
    return AppTitle() + QLatin1Char(' ') + ProgramVersionText;
}

TKVServMainF::TKVServMainF(QWidget* parent)
    : QMainWindow(parent), m_session(std::make_unique<DeviceSession>()),
      m_widgetDialogs(std::make_unique<TWidgetDialogs>(this)) {
    setObjectName(QStringLiteral("KVServMainF"));
    // Numbers are written and read with "." whatever the regional settings.
    QLocale::setDefault(QLocale::c());
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    AdjustWidthPending = EnsureSettingsFolder();
    m_session->SetTrafficCaptureFile(CaptureFilePath());

    BuildLayout();
    // Never narrower than the main panel needs: a smaller window would cut its right edge off.
    setMinimumSize(QSize(kMinWidth, kMinHeight).expandedTo(minimumSizeHint()));
    resize(minimumSize());

    FillModeCombos(false);
    if (RelabelNumberNames)
        RelabelNumberNames();
    SetConfigButtons(false);

    m_view = new TTransferViewM(m_session->Log(), this);
    addDockWidget(Qt::RightDockWidgetArea, m_view);
    m_view->hide(); // shown, if at all, when the window is first shown
    m_docking = new TTrafficDocking(*this, *MainP, *m_view, *m_config);
    auto* toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    toggle->setContext(Qt::WindowShortcut);
    connect(toggle, &QShortcut::activated, this, [this] { FormKeyPress(); });
    Tabset->setCurrentWidget(m_setup);

    WireScript();
    SetDialogs(nullptr);
    // The core's messages are shown in the window's boxes.
    connect(m_session.get(), &DeviceSession::Notice, this,
            [this](NoticeKind kind, const QString& text) { ShowNotice(Dialogs(), kind, text); });
    m_session->SetIdentityView(this);
    m_top->ConnectTo(*m_session, *this);
    connect(m_top, &TTopArea::ConnectFailed, this, &TKVServMainF::ShowOutcome);
    connect(m_session.get(), &DeviceSession::BusyChanged, this, &TKVServMainF::OnBusyChanged);
    connect(m_session.get(), &DeviceSession::UpdateModeRequested, this,
            [this](bool on) { SetUpdateMode(on); });
    WireFirmwareUpdate();
    WireMonitor();
    m_top->SelectPortIndex(-1);
    BindDeviceConfig();
    WireStatusBar();
    WireBackupOffer();
    WireHistory();
    m_paintPacer = std::make_unique<TPaintPacer>(*this);
    connect(m_session.get(), &DeviceSession::FrameSent, m_paintPacer.get(),
            &TPaintPacer::FrameSent);

    const MainWindowSettings stored = ReadMainWindowSettings(this);
    m_storedPanelWidth = stored.mainPanelWidth;
    m_storedDocked = stored.dockChecked;
    m_storedViewShown = stored.transferViewVisible;

    FormCreate();
    // The settings values are the store: the controls show them from the start.
    m_deviceConfig->ShowAllValues();
    if (!stored.geometry.isValid())
        FitStartSize();
}

void TKVServMainF::FitStartSize() {
    // First start: room for the numbers grid's rows and columns in the language chosen, within
    // the screen the window opens on.
    // Hints of the texts and columns as they are now: the language and the grid's columns
    // changed them after the layouts last looked.
    for (QWidget* child : findChildren<QWidget*>())
        child->updateGeometry();
    for (QLayout* inner : findChildren<QLayout*>())
        inner->invalidate();
    if (QLayout* main = layout())
        main->invalidate();
    const QSize wanted = sizeHint().expandedTo(minimumSize());
    const QRect area = ScreenAreaOf(frameGeometry());
    if (!area.isValid()) {
        resize(wanted);
        return;
    }
    const StoredGeometry at{area.left(), area.top(), wanted.width(), wanted.height()};
    resize(FitStoredGeometry(at, {area}, minimumSize()).size());
    // Laid out now: the first showing sizes the window from its main panel's width.
    if (QLayout* main = layout()) {
        main->invalidate();
        main->activate();
    }
}

void TKVServMainF::BindDeviceConfig() {
    m_deviceConfig =
        std::make_unique<TDeviceConfigBinding>(*m_setup, *m_inOut, *m_config, *m_session);
    // A click that slips through (a grid's row button) runs nothing the unit cannot serve.
    m_deviceConfig->MayRun = [this] { return !IsBusy() && !m_session->Unit().AwaitingUnit(); };
    connect(m_deviceConfig.get(), &TDeviceConfigBinding::OperationEnded, this,
            &TKVServMainF::ShowOutcome);
    m_deviceConfig->ShowProgress = [this](int done, int total) {
        ShowOperationProgress(done, total);
    };
    m_deviceConfig->SettlePlan = [this](OperationPlan& plan) {
        return SettleByDialogs(plan, Dialogs());
    };
    RelabelNumberNames = [this] { m_session->RelabelNumberNames(); };
}

TKVServMainF::~TKVServMainF() {
    if (!m_closeStepsDone) {
        FormCloseQuery();
        FormClose();
    }
    FormDestroy();
    delete m_view; // writes its own settings and leaves the log
    m_view = nullptr;
    if (ReadOnlyCleared)
        RestoreReadOnlyAlongSettingsPath();
    // Nothing may call back into a window that is going away.
    RelabelNumberNames = nullptr;
    m_deviceConfig.reset();
    m_session->SetIdentityView(nullptr);
    m_session.reset();
}

void TKVServMainF::BuildLayout() {
    MainP = MakeNamed<QWidget>("MainP");
    MainP->setMinimumWidth(kMainPanelMinWidth);
    auto* column = new QVBoxLayout(MainP);
    column->setContentsMargins(4, 4, 4, 4);

    m_top = new TTopArea;
    m_setup = new TSetupPage;
    m_inOut = new TInOutPage;
    m_script = new TScriptPage;
    m_firmware = new TFirmwarePage;
    m_monitor = new TMonitorPage;
    m_config = new TConfigBar;

    Tabset = MakeNamed<QTabWidget>("Tabset");
    Tabset->addTab(m_setup, QString());
    Tabset->addTab(m_inOut, QString());
    Tabset->addTab(m_script, QString());
    Tabset->addTab(m_firmware, QString());
    Tabset->addTab(m_monitor, QString());

    column->addWidget(m_top);
    column->addWidget(Tabset, 1);
    column->addWidget(m_config);
    setCentralWidget(MainP);

    for (QWidget* w : findChildren<QWidget*>())
        w->setToolTipDuration(kHintPauseMs);
    WheelOnlyWhenFocused(*MainP);
    m_rules = std::make_unique<TEnablingRules>(*this);

    connect(Tabset, &QTabWidget::currentChanged, this, [this] { TabsetChange(); });
}

void TKVServMainF::FormCreate() {
    ProgramVersionText = QStringLiteral(KORVEL_VERSION_TEXT);
    setWindowTitle(StartCaption());
    SetTabsetEnabled(false);
    DockTrafficView(m_storedDocked);
    m_setup->FillLookupTables();
    LanguageCBoxPropertiesEditValueChanged();
    // From here on the operator's choice re-labels; the stored item was applied just above.
    connect(m_top, &TTopArea::LanguageChosen, this,
            [this] { LanguageCBoxPropertiesEditValueChanged(); });
    m_inOut->SelectStartValues();
    m_setup->SelectStartValues();
}

void TKVServMainF::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TKVServMainF::FormShow() {
    // The stored geometry was fitted without the frame the window system adds.
    KeepWindowOnScreen(*this);
    m_docking->SetShown(m_storedViewShown, AdjustWidthPending);
    AdjustWidthPending = false;
    if (m_view->isFloating() && !m_view->isHidden())
        KeepWindowOnScreen(*m_view);
    ApplyStoredPanelWidth();
    // The page opens at its top, where the device info is.
    m_setup->ScrollToTop();
}

void TKVServMainF::ApplyStoredPanelWidth() {
    // The docked view takes what the main panel leaves of the window.
    if (m_storedPanelWidth <= 0 || m_view->isFloating() || m_view->isHidden())
        return;
    const int viewWidth =
        width() - m_storedPanelWidth - style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
    if (viewWidth > 0)
        resizeDocks({m_view}, {viewWidth}, Qt::Horizontal);
}

void TKVServMainF::closeEvent(QCloseEvent* event) {
    if (!m_closeStepsDone) {
        FormCloseQuery();
        FormClose();
    }
    event->accept(); // closing is never refused
}

void TKVServMainF::FormCloseQuery() {
    m_closing = true;                // what the close interrupts ends without boxes
    m_session->CancelScriptUpload(); // a transfer the close interrupts ends without its box
    m_session->EndFirmwareUpdateWithoutBox(); // so does a firmware update
    m_view->NotifyOwner = false;
    m_docking->SyncShown();
    m_top->CloseBtnClick();
}

void TKVServMainF::FormClose() {
    ReadOnlyCleared = ClearReadOnlyAlongSettingsPath();
    m_closeStepsDone = true;
}

void TKVServMainF::FormDestroy() {
    WriteMainWindowSettings(this);
}

void TKVServMainF::SetDialogs(OperatorDialogs* dialogs) {
    m_dialogs = dialogs ? dialogs : m_widgetDialogs.get();
}

FirmwareUpdate& TKVServMainF::Update() {
    return m_session->Firmware();
}

ScriptDocument& TKVServMainF::Script() {
    return m_session->Script();
}

ScriptTransfer& TKVServMainF::ScriptOps() {
    return m_session->Scripts();
}

OperatorDialogs& TKVServMainF::Dialogs() {
    return *m_dialogs;
}

bool TKVServMainF::IsBusy() const {
    return m_session->Busy();
}

void TKVServMainF::ChooseLanguage(int item) {
    m_top->SetLanguageIndex(item);
}

void TKVServMainF::OpenPortAtStart(const QString& port) {
    const PortOption wanted = ParsePortOption(port);
    // The same clicks an operator would make, so the port group shows what was opened.
    switch (wanted.What) {
    case PortOption::None:
        return;
    case PortOption::Auto:
        m_top->ClickAuto(true);
        break;
    case PortOption::Usb:
        m_top->ClickAuto(false);
        m_top->ClickPort(PortChoice::Usb);
        break;
    case PortOption::Serial:
        m_top->ClickAuto(false);
        m_top->ClickPort(PortChoice::Com);
        m_top->SetPortText(wanted.Path);
        break;
    }
    m_top->ClickOpen();
}

void TKVServMainF::DockTrafficView(bool dock) {
    m_docking->SetDocked(dock, AdjustWidthPending);
}

void TKVServMainF::FormKeyPress() {
    m_docking->ToggleShown();
}
