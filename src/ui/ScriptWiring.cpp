// The "Script" page and the configuration bar's file buttons wired to the core operations of
// scripts and the settings file; the window only forwards the clicks, shows and enables.

#include "config/SettingsFile.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "session/DeviceSession.h"
#include "ui/ConfigBar.h"
#include "ui/MainWindow.h"
#include "ui/ScriptPage.h"

#include "resources/StringTable.h"

#include <QDir>
#include <QTabWidget>

namespace {
constexpr quint16 kSendScript = 115;
constexpr quint16 kSavedTo = 1471;
constexpr quint16 kLoadedFrom = 1478;
} // namespace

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
        QString path;
        if (SaveSettingsFile(m_session->Settings(), m_session->NumberRows(), m_dialogs, &path))
            ShowNote(LoadText(kSavedTo).arg(QDir::toNativeSeparators(path)));
    });
    connect(&scripts, &ScriptTransfer::SettingsFileApplied, this, [this](const QString& path) {
        ShowNote(LoadText(kLoadedFrom).arg(QDir::toNativeSeparators(path)));
    });
    connect(m_script, &TScriptPage::SaveClicked, this,
            [this] { ScriptOps().SaveScriptBtnClick(); });
    connect(m_script, &TScriptPage::UploadClicked, this, [this] {
        if (IsBusy())
            return;
        StartOperation(LoadText(kSendScript));
        ShowOutcome(ScriptOps().ScriptUploadBtnClick());
    });
}
