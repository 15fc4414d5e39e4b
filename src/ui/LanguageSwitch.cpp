// The language switch: every room re-labels its own texts, then the ordered last steps (mode
// lists, number names, lookup tables, traffic view, Auto).

#include "firmware/DeviceIdentity.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "ui/ConfigBar.h"
#include "ui/FirmwarePage.h"
#include "ui/HistoryDialog.h"
#include "ui/InOutPage.h"
#include "ui/MainWindow.h"
#include "ui/MonitorPage.h"
#include "ui/QtOwnTexts.h"
#include "ui/ScriptPage.h"
#include "ui/SetupPage.h"
#include "ui/StatusBarView.h"
#include "ui/TopArea.h"
#include "ui/TransferView.h"

#include <QTabWidget>

#include <utility>

void TKVServMainF::LanguageCBoxPropertiesEditValueChanged() {
    // Item 0 is Bulgarian; item 1, and no item at all, English.
    SetUiLanguage(m_top->LanguageIndex() == 0 ? LangBulgarian : LangEnglish);
    // Message boxes, file dialogs and edit menus follow too; without the system's Qt
    // translation they stay English.
    ApplyQtOwnTexts(UiLanguage());

    m_top->Relabel(m_session->PortName());
    Tabset->setTabText(Tabset->indexOf(m_setup), LoadText(1));
    Tabset->setTabText(Tabset->indexOf(m_inOut), LoadText(2));
    Tabset->setTabText(Tabset->indexOf(m_script), LoadText(3));
    Tabset->setTabText(Tabset->indexOf(m_firmware), LoadText(4));
    Tabset->setTabText(Tabset->indexOf(m_monitor), LoadText(1300));
    m_setup->Relabel(std::as_const(*m_session).Identity().SupportsUnauthorizedSmsDisable());
    m_inOut->Relabel();
    m_script->Relabel();
    m_firmware->Relabel();
    m_monitor->Relabel();
    m_config->Relabel();
    if (RelabelNumbersGrid)
        RelabelNumbersGrid();

    FillModeCombos(true);
    if (RelabelNumberNames)
        RelabelNumberNames();
    m_setup->RelabelLookupTables();
    if (m_view)
        m_view->Relabel();
    m_top->RelabelAuto();
    if (m_history)
        m_history->Relabel();
    if (m_statusView) {
        m_statusView->Relabel();
        ShowValuesOrigin();
    }
}

void TKVServMainF::FillModeCombos(bool keepSelection) {
    m_inOut->FillModeCombos(keepSelection);
    m_setup->FillModeCombos(keepSelection);
}
