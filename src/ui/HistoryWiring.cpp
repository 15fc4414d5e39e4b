// The service history in the window: the status bar's button asks the core for the connected
// unit's rows and shows them; the dialog's setting turns the session's history on and off.

#include "history/ServiceHistory.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"
#include "ui/HistoryDialog.h"
#include "ui/MainWindow.h"

#include <QStatusBar>

namespace {
constexpr quint16 kHistoryUnreadable = 1709;
} // namespace

void TKVServMainF::WireHistory() {
    m_history = new THistoryDialog(*statusBar(), this);
    // On unless the stored setting says otherwise (read later with the window's settings).
    m_session->RecordHistory();
    connect(m_history, &THistoryDialog::KeepHistoryChanged, this, [this](bool keep) {
        if (keep && !m_session->RecordsHistory())
            m_session->RecordHistory();
        else if (!keep)
            m_session->StopHistory();
    });
    connect(m_history, &THistoryDialog::RowsWanted, this, [this] {
        const QString serial = m_session->IsConnected()
                                   ? m_session->Unit().Identity().SerialNumber.trimmed()
                                   : QString();
        ServiceHistory history;
        QList<HistoryEntry> rows;
        if (!history.List({serial, {}}, &rows))
            Dialogs().Error(LoadText(kHistoryUnreadable).arg(history.Path(), history.ErrorText()));
        m_history->ShowRows(serial, rows);
        m_history->show();
        m_history->raise();
    });
}
