// The "Monitor" page and the session's status monitor: clicks go to the monitor, its
// readings come back to the page. The page is redrawn only while it is in view.

#include "config/LinesFile.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/MonitorExport.h"
#include "ui/MainWindow.h"
#include "ui/MonitorPage.h"
#include "ui/OperatorDialogs.h"

#include <QDir>
#include <QTabWidget>

namespace {
constexpr quint16 kExportTitle = 1303;
constexpr quint16 kCsvFilter = 1315;
constexpr quint16 kSavedTo = 1471;
} // namespace

void TKVServMainF::WireMonitor() {
    DeviceSession* session = m_session.get();
    m_monitor->ShowIntervalSeconds(session->MonitorIntervalSeconds());
    m_monitor->ShowOn(session->MonitorOn());
    connect(m_monitor, &TMonitorPage::StartClicked, this, [this] { m_session->StartMonitor(); });
    connect(m_monitor, &TMonitorPage::PauseClicked, this, [this] { m_session->PauseMonitor(); });
    connect(m_monitor, &TMonitorPage::IntervalChosen, this,
            [this](int seconds) { m_session->SetMonitorIntervalSeconds(seconds); });
    connect(m_monitor, &TMonitorPage::ExportClicked, this, [this] {
        const QString path = Dialogs().SaveFile(LoadText(kExportTitle), LoadText(kCsvFilter),
                                                QStringLiteral(".csv"));
        if (path.isEmpty())
            return;
        const Outcome exported = ExportMonitorCsv(m_session->MonitorReadings(), path);
        if (exported.Ok())
            ShowNote([path] { return LoadText(kSavedTo).arg(QDir::toNativeSeparators(path)); },
                     path);
        else
            ShowOutcome(exported);
    });
    connect(session, &DeviceSession::MonitorOnChanged, m_monitor, &TMonitorPage::ShowOn);
    connect(session, &DeviceSession::MonitorReadingAdded, this, [this] { ShowMonitor(); });
    connect(session, &DeviceSession::MonitorStretchEnded, this, [this] { ShowMonitor(); });
    connect(Tabset, &QTabWidget::currentChanged, this, [this] { ShowMonitor(); });
}

void TKVServMainF::ShowMonitor() {
    // Drawing a page nobody sees would only cost time; nor is there one once the session has
    // gone (the window is closing).
    if (!m_session || Tabset->currentWidget() != m_monitor)
        return;
    m_monitor->ShowHistory(m_session->MonitorReadings(), m_session->MonitorNowMs());
}
