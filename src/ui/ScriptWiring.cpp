// The "Script" page and the configuration bar's file buttons wired to the core operations of
// scripts and the settings file; the window only forwards the clicks, shows and enables.

#include "config/SettingsFile.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "protocol/Exchange.h"
#include "transport/ConnectionManager.h"
#include "transport/DeviceSession.h"
#include "ui/ConfigBar.h"
#include "ui/MainWindow.h"
#include "ui/ScriptPage.h"

#include <QTabWidget>

void TKVServMainF::WireScript() {
    m_scriptDoc = std::make_unique<ScriptDocument>();
    m_scriptOps =
        std::make_unique<ScriptTransfer>(*m_scriptDoc, m_session->Link(), m_session->Dispatch());
    m_script->ShowScript(*m_scriptDoc);

    m_scriptOps->ShowScriptPage = [this] { Tabset->setCurrentWidget(m_script); };
    m_scriptOps->SetBusy = [this](bool busy) {
        m_session->Connection().Busy = busy;
        m_session->Connection().SetOperationControls(!busy);
    };
    connect(m_scriptOps.get(), &ScriptTransfer::UploadProgress, m_script,
            &TScriptPage::ShowUploadProgress);

    connect(m_script, &TScriptPage::LoadClicked, this, [this] { m_scriptOps->LoadBtnClick(); });
    connect(m_config, &TConfigBar::ReadFromFileClicked, this,
            [this] { m_scriptOps->LoadBtnClick(); });
    connect(m_config, &TConfigBar::SaveToFileClicked, this, [this] {
        SaveSettingsFile(m_session->Settings(), m_session->NumberRows(), m_dialogs);
    });
    connect(m_script, &TScriptPage::SaveClicked, this,
            [this] { m_scriptOps->SaveScriptBtnClick(); });
    connect(m_script, &TScriptPage::UploadClicked, this,
            [this] { m_scriptOps->ScriptUploadBtnClick(); });
}
