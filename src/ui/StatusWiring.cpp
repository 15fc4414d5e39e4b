// The status bar and the pages' origin lines wired to the session: the link as it really is,
// the running operation with its progress, the last outcome, and the events the operator did
// not start. A failed operation the operator started also gets a box naming step and cause.

#include "firmware/DeviceIdentity.h"
#include "firmware/FirmwareUpdate.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"
#include "ui/DeviceConfigBinding.h"
#include "ui/FirmwarePage.h"
#include "ui/FolderOpener.h"
#include "ui/InOutPage.h"
#include "ui/MainWindow.h"
#include "ui/NumbersGrid.h"
#include "ui/OperatorDialogs.h"
#include "ui/SetupPage.h"
#include "ui/StatusBarView.h"
#include "ui/TopArea.h"

#include <QDir>
#include <QStatusBar>
#include <QTimer>

namespace {
constexpr quint16 kConnectionLabel = 46;
constexpr quint16 kDeviceLost = 1465;
constexpr quint16 kSearchFailed = 1466;
constexpr quint16 kOperationFailed = 1470;
constexpr quint16 kConnectedTo = 1473;
constexpr int kProgressIntervalMs = 50;
constexpr quint16 kNoFileManager = 2070;
} // namespace

void TKVServMainF::WireStatusBar() {
    DeviceSession& s = *m_session;
    const UnitModel& unit = s.Unit();
    m_statusView =
        std::make_unique<TStatusBarView>(*statusBar(), [&unit] { return unit.LinkText(); });
    m_folderOpener = new TFolderOpener(this);
    m_statusView->OpenFolder = [this](const QString& folder) { m_folderOpener->Open(folder); };
    // No file manager on this desktop: the operator still finds the file by its path.
    connect(m_folderOpener, &TFolderOpener::NotOpened, this, [this](const QString& folder) {
        Dialogs().ShowPath(LoadText(kNoFileManager), QDir::toNativeSeparators(folder));
    });

    // The link part, the origin lines and the device controls read the unit model whenever
    // it changes; none of them keeps a copy of what it says.
    connect(&unit, &UnitModel::Changed, this, [this] {
        m_statusView->ShowLink();
        ShowValuesOrigin();
    });
    connect(&unit, &UnitModel::LinkChanged, this, [this] { FollowUnit(); });
    connect(&s, &DeviceSession::Connected, this, [this](const QString& port) {
        if (m_session->Unit().CameBack())
            m_statusView->ShowEvent([port] { return LoadText(kConnectedTo).arg(port); }, false);
        else // a new connection: what happened on the last one is no longer news
            m_statusView->ClearOutcome();
    });
    connect(&s, &DeviceSession::SearchFailed, this,
            [this] { m_statusView->ShowEvent([] { return LoadText(kSearchFailed); }, true); });
    connect(&s, &DeviceSession::SearchingChanged, this, [this](bool searching) {
        if (searching)
            m_statusView->ClearOutcome();
    });
    connect(&s, &DeviceSession::Lost, this, [this](const QString& reason) {
        m_statusView->ShowEvent([reason] { return LoadText(kDeviceLost).arg(reason); }, true);
    });
    connect(&s, &DeviceSession::UsbLost, this, [this] {
        // Nothing is connected until the device is back: nothing may look connected.
        const UnitModel& unit = m_session->Unit();
        m_statusView->ShowEvent([&unit] { return unit.LinkText(); }, true);
        m_top->SetConnectionLabel(LoadText(kConnectionLabel));
        ShowDevInfoCaption(QString());
        ShowPlainCaption();
    });
    connect(m_top, &TTopArea::ConnectFailed, this, [this](const Outcome& outcome) {
        m_statusView->EndOperation(outcome);
        m_lastOutcomeText = outcome.Text();
    });

    connect(m_deviceConfig.get(), &TDeviceConfigBinding::OperationStarted, this,
            &TKVServMainF::StartOperation);
    FollowUnit();
}

void TKVServMainF::FollowUnit() {
    m_statusView->ShowLink();
    ShowValuesOrigin();
    // Controls the unit cannot serve now close at once; they open again when it answers, but
    // only between operations (an operation's end opens them itself). Without a connection
    // the port group's closed state rules them.
    const UnitModel& unit = m_session->Unit();
    if (unit.AwaitingUnit())
        SetDeviceControls(false);
    else if (unit.DeviceControlsAllowed() && !IsBusy())
        SetDeviceControls(true);
    m_firmware->SetUpdateEnabled(m_updateWanted && !unit.AwaitingUnit() &&
                                 !m_session->FirmwareUpdating());
    // "Read first five" and the rows' arrows are outside the device controls' rule, yet they
    // talk to the unit too: while it is awaited they would do nothing, so they say so.
    m_setup->SetUnitAwaited(unit.AwaitingUnit());
    m_deviceConfig->Grid().SetRowButtonsEnabled(!unit.AwaitingUnit());
}

void TKVServMainF::StartOperation(const std::function<QString()>& what) {
    m_operationName = what;
    m_statusView->StartOperation(what);
}

void TKVServMainF::ShowOperationProgress(int done, int total) {
    const auto show = [this] {
        m_top->ShowProgress(m_progressDone, m_progressTotal);
        m_statusView->ShowProgress(m_progressDone, m_progressTotal);
    };
    if (!m_progressTimer) {
        m_progressTimer = new QTimer(this);
        m_progressTimer->setSingleShot(true);
        connect(m_progressTimer, &QTimer::timeout, this, show);
    }
    // The start and the end show at once, the last step before the end; the steps between at
    // the screen's pace.
    if (total <= 0 || done == 0) {
        if (m_progressTimer->isActive())
            show();
        m_progressTimer->stop();
        m_progressDone = done;
        m_progressTotal = total;
        show();
        return;
    }
    m_progressDone = done;
    m_progressTotal = total;
    if (!m_progressTimer->isActive())
        m_progressTimer->start(kProgressIntervalMs);
}

void TKVServMainF::ShowOutcome(const Outcome& outcome) {
    // A failure a box has told already, or one the operator chose (No, Cancel), needs no
    // second word; every other failure gets a box and stays on the status bar until the next
    // operation.
    const bool quiet = outcome.Ok() || outcome.Why == Outcome::Cause::Declined ||
                       outcome.Why == Outcome::Cause::Stopped;
    m_lastOutcomeText = quiet ? QString() : outcome.Text();
    m_statusView->EndOperation(outcome);
    const QString what = m_operationName ? m_operationName() : QString();
    m_operationName = nullptr;
    if (quiet || outcome.Told || outcome.Why == Outcome::Cause::Busy || m_closing)
        return;
    Dialogs().Error(what.isEmpty() ? outcome.Text()
                                   : LoadText(kOperationFailed).arg(what, outcome.Text()));
}

void TKVServMainF::ShowNote(std::function<QString()> text, const QString& path) {
    m_statusView->ShowNote(std::move(text), path);
}

void TKVServMainF::ShowValuesOrigin() {
    if (m_session->Busy()) {
        m_originStale = true;
        return;
    }
    m_originStale = false;
    const UnitModel& origin = m_session->Unit();
    m_setup->ShowValuesOrigin(origin.Describe(SettingTab::DeviceSetup) + QLatin1Char('\n') +
                              origin.DescribeNumbers());
    m_inOut->ShowValuesOrigin(origin.Describe(SettingTab::InOuts));
}

TStatusBarView& TKVServMainF::StatusView() {
    return *m_statusView;
}
