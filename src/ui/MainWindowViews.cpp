// What connection management and the identity see of the window, and the enabling rules:
// each call is handed to the room that owns the controls.

#include "session/DeviceSession.h"
#include "session/UnitModel.h"
#include "ui/ConfigBar.h"
#include "ui/EnablingRules.h"
#include "ui/FirmwarePage.h"
#include "ui/InOutPage.h"
#include "ui/MainWindow.h"
#include "ui/MonitorPage.h"
#include "ui/PaintPacer.h"
#include "ui/ScriptPage.h"
#include "ui/SetupPage.h"
#include "ui/TopArea.h"
#include "ui/TransferView.h"

#include <QTabWidget>

void TKVServMainF::SetDeviceControls(bool enable) {
    const QWidget* page = Tabset->currentWidget();
    const bool pageLocked = page == m_firmware || page == m_script;
    // Whoever asks, while the unit is searched for or awaited back nothing that would talk
    // to it opens. Without a connection the port group's closed state keeps them shut.
    m_rules->SetDeviceControls(enable && !m_session->Unit().AwaitingUnit(), pageLocked);
}

void TKVServMainF::SetConfigButtons(bool enable) {
    m_rules->SetConfigButtons(enable && !m_session->Unit().AwaitingUnit());
}

void TKVServMainF::SetUpdateMode(bool on) {
    Tabset->setTabEnabled(Tabset->indexOf(m_setup), !on);
    Tabset->setTabEnabled(Tabset->indexOf(m_inOut), !on);
    if (on) {
        Tabset->setTabEnabled(Tabset->indexOf(m_firmware), true);
        Tabset->setTabEnabled(Tabset->indexOf(m_script), true);
        m_script->SetUploadEnabled(true);
        Tabset->setCurrentWidget(m_firmware);
    }
    ApplyPageEnabling(); // a tab opened here stays shut without a port
}

void TKVServMainF::ApplyPageEnabling() {
    // The tab bar stays usable, so the "Monitor" page can be reached without a port; the other
    // pages are shut as a whole while no port is open, and their tabs as the update mode says.
    for (int i = 0; i < Tabset->count(); ++i) {
        QWidget* page = Tabset->widget(i);
        if (page != m_monitor)
            page->setEnabled(m_pagesEnabled && Tabset->isTabEnabled(i));
    }
}

void TKVServMainF::OnBusyChanged(bool busy, bool held) {
    // While an operation talks to the unit, the screen follows at its own pace.
    if (m_paintPacer)
        m_paintPacer->SetPaced(busy);
    if (!busy && m_originStale)
        ShowValuesOrigin();
    if (m_view)
        m_view->SetOperationRunning(busy);
    if (!held)
        return;
    SetDeviceControls(!busy);
    // A link lost meanwhile has closed the controls: the configuration bar stays closed.
    if (!busy && !m_session->IsConnected() && !m_session->IsSearching())
        SetConfigButtons(false);
}

void TKVServMainF::TabsetChange() {
    const QWidget* page = Tabset->currentWidget();
    m_rules->SetFileButtons(page != m_firmware && page != m_script);
    if (!IsBusy())
        SetDeviceControls(true);
}

void TKVServMainF::SetTrafficViewCaption(const QString& caption) {
    if (m_view)
        m_view->SetPortName(caption);
}

void TKVServMainF::ShowPlainCaption() {
    setWindowTitle(StartCaption());
}

void TKVServMainF::SetFWUpdBtnEnabled(bool enabled) {
    m_updateWanted = enabled;
    m_firmware->SetUpdateEnabled(enabled && !m_session->Unit().AwaitingUnit());
}

void TKVServMainF::SetStopUpdBtnEnabled(bool enabled) {
    m_firmware->SetStopEnabled(enabled);
}

void TKVServMainF::SetTabsetEnabled(bool enabled) {
    m_pagesEnabled = enabled;
    ApplyPageEnabling();
}

void TKVServMainF::ShowDeviceCaption(const QString& versionText) {
    setWindowTitle(StartCaption() + QStringLiteral(" - ") + versionText);
}

void TKVServMainF::ShowDevInfoCaption(const QString& text) {
    m_setup->ShowDevInfoCaption(text);
}

void TKVServMainF::ShowSerialNumber(const QString& text) {
    m_setup->ShowSerialNumber(text);
}

void TKVServMainF::ShowSimId(const QString& text) {
    m_setup->ShowSimId(text);
}

void TKVServMainF::ShowVersionDependentControls(const VersionFeatures& features) {
    m_setup->ShowVersionFeatures(features);
    m_inOut->ShowVersionFeatures(features);
}
