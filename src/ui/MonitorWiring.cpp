// The "Monitor" page and the session's status monitor: clicks go to the monitor, its
// readings come back to the page. The page is redrawn only while it is in view.

#include "config/LinesFile.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/MonitorExport.h"
#include "session/StatusMonitor.h"
#include "ui/MainWindow.h"
#include "ui/MonitorPage.h"
#include "ui/OperatorDialogs.h"

#include <QTabWidget>

namespace {
constexpr quint16 kExportTitle = 1303;
constexpr quint16 kCsvFilter = 1315;
} // namespace

void TKVServMainF::WireMonitor() {
    StatusMonitor& monitor = m_session->Monitor();
    m_monitor->ShowIntervalSeconds(monitor.IntervalSeconds());
    m_monitor->ShowOn(monitor.IsOn());
    connect(m_monitor, &TMonitorPage::StartClicked, this, [this] { m_session->Monitor().Start(); });
    connect(m_monitor, &TMonitorPage::PauseClicked, this, [this] { m_session->Monitor().Pause(); });
    connect(m_monitor, &TMonitorPage::IntervalChosen, this,
            [this](int seconds) { m_session->Monitor().SetIntervalSeconds(seconds); });
    connect(m_monitor, &TMonitorPage::ExportClicked, this, [this] {
        const QString path = Dialogs().SaveFile(LoadText(kExportTitle), LoadText(kCsvFilter),
                                                QStringLiteral(".csv"));
        if (path.isEmpty())
            return;
        ShowOutcome(ExportMonitorCsv(m_session->Monitor().History(), path));
    });
    connect(&monitor, &StatusMonitor::OnChanged, m_monitor, &TMonitorPage::ShowOn);
    connect(&monitor, &StatusMonitor::ReadingAdded, this, [this] { ShowMonitor(); });
    connect(&monitor, &StatusMonitor::StretchEnded, this, [this] { ShowMonitor(); });
    connect(Tabset, &QTabWidget::currentChanged, this, [this] { ShowMonitor(); });
}

void TKVServMainF::ShowMonitor() {
    // Drawing a page nobody sees would only cost time; nor is there one once the session has
    // gone (the window is closing).
    if (!m_session || Tabset->currentWidget() != m_monitor)
        return;
    StatusMonitor& monitor = m_session->Monitor();
    m_monitor->ShowHistory(monitor.History(), monitor.NowMs());
}
