// The "Script" page and the configuration bar's file buttons wired to the core operations of
// scripts and the settings file; the window only forwards the clicks, shows and enables.

#include "config/SettingsFile.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "session/DeviceSession.h"
#include "ui/ConfigBar.h"
#include "ui/MainWindow.h"
#include "ui/ScriptPage.h"

#include <QTabWidget>

void TKVServMainF::WireScript() {
    ScriptTransfer& scripts = m_session->Scripts();
    m_script->ShowScript(m_session->Script());

    connect(&scripts, &ScriptTransfer::ScriptPageWanted, this,
            [this] { Tabset->setCurrentWidget(m_script); });
    connect(&scripts, &ScriptTransfer::UploadProgress, m_script, &TScriptPage::ShowUploadProgress);

    connect(m_script, &TScriptPage::LoadClicked, this, [this] { ScriptOps().LoadBtnClick(); });
    connect(m_config, &TConfigBar::ReadFromFileClicked, this,
            [this] { ScriptOps().LoadBtnClick(); });
    connect(m_config, &TConfigBar::SaveToFileClicked, this, [this] {
        SaveSettingsFile(m_session->Settings(), m_session->NumberRows(), m_dialogs);
    });
    connect(m_script, &TScriptPage::SaveClicked, this,
            [this] { ScriptOps().SaveScriptBtnClick(); });
    connect(m_script, &TScriptPage::UploadClicked, this,
            [this] { ShowOutcome(ScriptOps().ScriptUploadBtnClick()); });
}
