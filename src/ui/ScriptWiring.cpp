// The "Script" page and the configuration bar's file buttons wired to the core operations of
// scripts and the settings file; the window only forwards the clicks, shows and enables.

#include "config/LinesFile.h"
#include "config/SettingsFile.h"
#include "firmware/ScriptDocument.h"
#include "session/DeviceSession.h"
#include "ui/ConfigBar.h"
#include "ui/MainWindow.h"
#include "ui/PlanDialogs.h"
#include "ui/ScriptPage.h"

#include "resources/StringTable.h"

#include <QDir>
#include <QPointer>
#include <QTabWidget>

namespace {
constexpr quint16 kSendScript = 115;
constexpr quint16 kSavedTo = 1471;
constexpr quint16 kLoadedFrom = 1478;
} // namespace

void TKVServMainF::LoadBtnClick() {
    // Lines applied while a request waits would be taken for the device's answers: the file
    // is not even asked for then. The file is chosen here; the core loads the file it is given.
    if (m_session->RequestWaiting())
        return;
    QPointer<TKVServMainF> self(this);
    const QString path = Dialogs().OpenFile(QString(), TextFileFilter());
    if (self && !path.isEmpty())
        m_session->LoadScriptFile(path);
}

void TKVServMainF::WireScript() {
    // The page shows the script document itself: its editor edits the lines in place.
    m_script->ShowScript(m_session->Script());

    connect(m_session.get(), &DeviceSession::ScriptPageWanted, this,
            [this] { Tabset->setCurrentWidget(m_script); });
    connect(m_session.get(), &DeviceSession::ScriptProgress, m_script,
            &TScriptPage::ShowUploadProgress);

    connect(m_script, &TScriptPage::LoadClicked, this, &TKVServMainF::LoadBtnClick);
    connect(m_config, &TConfigBar::ReadFromFileClicked, this, &TKVServMainF::LoadBtnClick);
    connect(m_config, &TConfigBar::SaveToFileClicked, this, [this] {
        QPointer<TKVServMainF> self(this);
        const QString path = Dialogs().SaveFile(QString(), TextFileFilter(), kTextFileSuffix);
        if (!self || path.isEmpty())
            return;
        OperationPlan plan = m_session->PlanSaveSettings();
        if (SettleByDialogs(plan, Dialogs()) && self && m_session->SaveSettings(path, plan))
            ShowNote([path] { return LoadText(kSavedTo).arg(QDir::toNativeSeparators(path)); },
                     path);
    });
    connect(
        m_session.get(), &DeviceSession::SettingsFileApplied, this, [this](const QString& path) {
            ShowNote([path] { return LoadText(kLoadedFrom).arg(QDir::toNativeSeparators(path)); },
                     path);
        });
    connect(m_script, &TScriptPage::SaveClicked, this, [this] {
        QPointer<TKVServMainF> self(this);
        const QString path = Dialogs().SaveFile(QString(), TextFileFilter(), kTextFileSuffix);
        if (self && !path.isEmpty())
            m_session->SaveScriptFile(path);
    });
    connect(m_script, &TScriptPage::UploadClicked, this, [this] {
        if (IsBusy())
            return;
        QPointer<TKVServMainF> self(this);
        OperationPlan plan = m_session->PlanScript(m_session->Script().Lines());
        // A No sends nothing and needs no second word; the boxes ran the event loop.
        if (!SettleByDialogs(plan, Dialogs()) || !self || IsBusy())
            return;
        StartOperation([] { return LoadText(kSendScript); });
        ShowOutcome(m_session->SendScript(plan));
    });
}
