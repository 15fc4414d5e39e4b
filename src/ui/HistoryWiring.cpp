// The service history in the window: the status bar's button asks the core for the connected
// unit's rows and shows them; the dialog's setting turns the session's history on and off.
// The database is the default file unless the window's settings name another one (a team's
// server) under History/Database; the window reads that key and keeps it, without a password.

#include "session/DeviceSession.h"
#include "ui/FolderOpener.h"
#include "ui/HistoryDialog.h"
#include "ui/MainWindow.h"
#include "ui/OperatorDialogs.h"
#include "ui/WindowPersistence.h"

#include <QStatusBar>

void TKVServMainF::WireHistory() {
    m_history = new THistoryDialog(*statusBar(), this);
    // On unless the stored setting says otherwise (read later with the window's settings).
    m_session->RecordHistory(ReadHistoryDatabase());
    connect(m_history, &THistoryDialog::FolderWanted, m_folderOpener, &TFolderOpener::Open);
    connect(m_history, &THistoryDialog::KeepHistoryChanged, this, [this](bool keep) {
        if (keep && !m_session->RecordsHistory())
            m_session->RecordHistory(ReadHistoryDatabase());
        else if (!keep)
            m_session->StopHistory();
    });
    connect(m_history, &THistoryDialog::RowsWanted, this, [this] {
        QList<HistoryEntry> rows;
        QString serial;
        QString error;
        if (!m_session->HistoryRows(&rows, &serial, &error, m_history->EveryUnit()))
            Dialogs().Error(error);
        m_history->ShowRows(serial, rows);
        m_history->show();
        m_history->raise();
    });
}
