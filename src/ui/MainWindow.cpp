// Start-up and shut-down of the main window, in the order the tool relies on: layout and
// state, stored settings, create handler; close query, close handler, settings written,
// traffic view released.

#include "ui/MainWindow.h"

#include "protocol/TrafficLog.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "transport/ConnectionManager.h"
#include "transport/DeviceSession.h"
#include "ui/TransferView.h"
#include "ui/WidgetDialogs.h"
#include "ui/WidgetNaming.h"
#include "ui/WindowPersistence.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#ifndef KORVEL_VERSION_TEXT
#define KORVEL_VERSION_TEXT ""
#endif

namespace {
constexpr int kMinWidth = 695;
constexpr int kMinHeight = 580;
constexpr int kMainPanelMinWidth = 710;
constexpr int kHintPauseMs = 30000;

QStandardItemModel* MakeLookupTable(const char* name, QObject* parent) {
    auto* table = new QStandardItemModel(0, 2, parent);
    table->setObjectName(QLatin1String(name));
    table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("MODE")});
    return table;
}

void SelectByValue(QComboBox* combo, int value) {
    combo->setCurrentIndex(combo->findData(value));
}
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
    m_session->Log().CaptureFilePath = CaptureFilePath();

    BuildLayout();
    // Never narrower than the main panel needs: a smaller window would cut its right edge off.
    setMinimumSize(QSize(kMinWidth, kMinHeight).expandedTo(minimumSizeHint()));
    resize(minimumSize());

    IncomingCallMT = MakeLookupTable("IncomingCallMT", this);
    ActionInsMT = MakeLookupTable("ActionInsMT", this);
    FillModeCombos(false);
    if (RelabelNumberNames)
        RelabelNumberNames();
    LanguageCBox->setCurrentIndex(1);

    PrgImg->hide();
    OpenBtn->setEnabled(true);
    CloseBtn->setEnabled(false);
    SetConfigButtons(false);
    CreateTrafficView();
    Tabset->setCurrentWidget(SetupTab);

    SetDialogs(nullptr);
    m_session->SetView(this);
    ConnectPortGroup();
    SelectPortIndex(-1);

    const MainWindowSettings stored = ReadMainWindowSettings(this);
    m_storedPanelWidth = stored.mainPanelWidth;

    FormCreate();
}

TKVServMainF::~TKVServMainF() {
    if (!m_closeStepsDone) {
        FormCloseQuery();
        FormClose();
    }
    FormDestroy();
    delete TransferViewM; // writes its own settings and leaves the log
    TransferViewM = nullptr;
    if (ReadOnlyCleared)
        RestoreReadOnlyAlongSettingsPath();
    // Nothing may call back into a window that is going away.
    m_session->SetView(nullptr);
    m_session->SetDialogs(nullptr);
    m_session.reset();
}

void TKVServMainF::BuildLayout() {
    MainP = MakeNamed<QWidget>("MainP");
    MainP->setMinimumWidth(kMainPanelMinWidth);
    auto* column = new QVBoxLayout(MainP);
    column->setContentsMargins(4, 4, 4, 4);

    Tabset = MakeNamed<QTabWidget>("Tabset");
    Tabset->addTab(BuildSetupPage(), QString());
    Tabset->addTab(BuildInOutPage(), QString());
    Tabset->addTab(BuildScriptPage(), QString());
    Tabset->addTab(BuildFirmwarePage(), QString());
    connect(Tabset, &QTabWidget::currentChanged, this, [this] { TabsetChange(); });

    column->addWidget(BuildTopArea());
    column->addWidget(Tabset, 1);
    column->addWidget(BuildConfigBar());
    setCentralWidget(MainP);

    for (QWidget* w : findChildren<QWidget*>())
        w->setToolTipDuration(kHintPauseMs);
}

void TKVServMainF::FormCreate() {
    ProgramVersionText = QStringLiteral(KORVEL_VERSION_TEXT);
    setWindowTitle(StartCaption());
    Tabset->setEnabled(false);
    DockTrafficView(DockCB->isChecked());
    FillLookupTables();
    LanguageCBoxPropertiesEditValueChanged();
    connect(LanguageCBox, &QComboBox::currentIndexChanged, this,
            [this] { LanguageCBoxPropertiesEditValueChanged(); });

    SelectByValue(Out1NumModeCBox, 1);
    SelectByValue(Out2NumModeCBox, 3);
    SelectByValue(AcknowledgeSMSCBox, 1);
    // Shown by the version reply of a device whose firmware has them.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ExtraParamsGB, InTxtLbl, In1TxtEdit, In2TxtEdit, ReadIn1TxtBtn, UploadIn1TxtBtn,
             ReadIn2TxtBtn, UploadIn2TxtBtn, InformAtRestoreL, In1RestoreCB, In2RestoreCB,
             ReadIn1RestoreBtn, UploadIn1RestoreBtn, ReadIn2RestoreBtn, UploadIn2RestoreBtn})
        w->hide();
}

void TKVServMainF::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TKVServMainF::FormShow() {
    TransferViewM->setVisible(TransferViewVisibleCB->isChecked());
    ApplyStoredPanelWidth();
}

void TKVServMainF::ApplyStoredPanelWidth() {
    // The docked view takes what the main panel leaves of the window.
    if (m_storedPanelWidth <= 0 || TransferViewM->isFloating() || TransferViewM->isHidden())
        return;
    const int viewWidth =
        width() - m_storedPanelWidth - style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
    if (viewWidth > 0)
        resizeDocks({TransferViewM}, {viewWidth}, Qt::Horizontal);
}

void TKVServMainF::closeEvent(QCloseEvent* event) {
    if (!m_closeStepsDone) {
        FormCloseQuery();
        FormClose();
    }
    event->accept(); // closing is never refused
}

void TKVServMainF::FormCloseQuery() {
    TransferViewM->NotifyOwner = false;
    TransferViewVisibleCB->setChecked(!TransferViewM->isHidden());
    DockCB->setChecked(TransferViewM->DockModeCB->isChecked());
    m_session->Connection().CloseBtnClick();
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
    m_session->SetDialogs(m_dialogs);
}

OperatorDialogs& TKVServMainF::Dialogs() {
    return *m_dialogs;
}

bool TKVServMainF::IsBusy() const {
    return m_session->Connection().Busy;
}
