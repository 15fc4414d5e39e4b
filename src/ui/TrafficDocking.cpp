#include "ui/TrafficDocking.h"

#include "ui/TransferView.h"
#include "ui/WidgetNaming.h"
#include "ui/WindowFit.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>

TTrafficDocking::TTrafficDocking(QMainWindow& window, QWidget& mainPanel, TTransferViewM& view,
                                 QWidget& host)
    : QObject(&window), m_window(window), m_mainPanel(mainPanel), m_view(view) {
    m_visibleCB = MakeNamed<QCheckBox>("TransferViewVisibleCB", &host);
    m_dockCB = MakeNamed<QCheckBox>("DockCB", &host);
    m_visibleCB->hide();
    m_dockCB->hide();

    m_view.OnDockModeChanged = [this](bool docked) { SetDocked(docked, true); };
    m_view.OnViewHidden = [this] { SyncShown(); };
    connect(&m_view, &QDockWidget::topLevelChanged, this,
            [this](bool floating) { OnTopLevelChanged(floating); });
    Mirror();
}

int TTrafficDocking::DockedAreaWidth() const {
    return m_view.DockedWidth();
}

void TTrafficDocking::SetDocked(bool docked, bool fitWindow) {
    if (docked == m_docked && docked != m_view.isFloating()) {
        Mirror(); // nothing moves, so the window keeps its size
        return;
    }
    NoteDockedWidth();
    // Taken before the dock area appears or goes: the main panel keeps this width.
    const int panelWidth = m_mainPanel.width();
    m_docked = docked;
    m_applying = true;
    if (docked && m_view.isFloating()) {
        m_view.setFloating(false);
    } else if (!docked && !m_view.isFloating()) {
        const QRect wanted = m_view.FloatingGeometry();
        m_view.setFloating(true);
        if (m_view.HasFloatingPosition())
            m_view.setGeometry(wanted);
        else
            m_view.resize(wanted.size());
    }
    m_applying = false;
    Mirror();
    if (fitWindow)
        FitWindow(panelWidth);
}

void TTrafficDocking::SetShown(bool shown, bool fitWindow) {
    NoteDockedWidth();
    const int panelWidth = m_mainPanel.width();
    m_view.setVisible(shown);
    m_shown = shown;
    Mirror();
    if (fitWindow)
        FitWindow(panelWidth);
}

void TTrafficDocking::ToggleShown() {
    SetShown(m_view.isHidden(), true);
}

void TTrafficDocking::SyncShown() {
    const bool wasBesidePanel = m_docked && m_shown;
    NoteDockedWidth();
    m_shown = !m_view.isHidden();
    Mirror();
    // Closed by the operator while docked: the window gives the dock's room back. By now the
    // panel has taken that room, so its former width is the window's less the dock's.
    if (wasBesidePanel && !m_shown && m_view.NotifyOwner)
        FitWindow(m_window.width() - DockedAreaWidth());
}

void TTrafficDocking::NoteDockedWidth() {
    // The width the docked view has now is the operator's: the window made it, or the operator
    // moved the separator. A hidden view keeps its last geometry.
    if (m_docked && m_shown && !m_view.isFloating() && m_view.width() > 0)
        m_view.SetDockedWidth(m_view.width() +
                              m_window.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent));
}

void TTrafficDocking::Mirror() {
    m_dockCB->setChecked(m_docked);
    m_visibleCB->setChecked(m_shown);
    // Dock mode, the allowed area and "Stay on top" (never while docked) follow the state.
    m_view.ApplyDocked(m_docked);
}

void TTrafficDocking::OnTopLevelChanged(bool floating) {
    if (m_applying)
        return;
    if (floating) {
        // Dragged out by the operator: floating, and dock mode goes off with it.
        m_docked = false;
        Mirror();
        return;
    }
    if (!m_docked) {
        // Docked by the toolkit (the title's float button) while dock mode is off: float it
        // again, once the dock widget has finished its own change.
        QTimer::singleShot(0, this, [this] {
            if (m_docked || m_view.isFloating())
                return;
            m_applying = true;
            m_view.setFloating(true);
            m_applying = false;
            Mirror();
        });
        return;
    }
    Mirror();
}

void TTrafficDocking::FitWindow(int panelWidth) {
    if (m_window.isMaximized() || m_window.isFullScreen()) {
        if (m_docked && m_shown)
            m_window.resizeDocks(
                {&m_view},
                {std::max(DockedAreaWidth() -
                              m_window.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent),
                          m_view.minimumSizeHint().width())},
                Qt::Horizontal);
        return;
    }
    const int separator = m_window.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
    int mainWidth = std::max(panelWidth, m_mainPanel.minimumWidth());
    if (!(m_docked && m_shown)) {
        m_window.resize(mainWidth, m_window.height());
        return;
    }
    // The main panel keeps its width; the dock is added beside it, and the grown window stays
    // on its screen. When the screen is too narrow for both, the dock narrows first, down to
    // the width at which its messages can still be read; then the pages give way, down to what
    // they need, and the view keeps that width.
    const int readable = m_view.minimumSizeHint().width() + separator;
    int area = std::max(DockedAreaWidth(), readable);
    const QRect screen = ScreenAreaOf(m_window.frameGeometry());
    const int frameExtra = m_window.frameGeometry().width() - m_window.width();
    if (screen.isValid()) {
        const int room = screen.width() - frameExtra;
        const int mainLeast =
            std::max(m_mainPanel.minimumWidth(), m_mainPanel.minimumSizeHint().width());
        if (mainWidth + area > room)
            area = std::max(readable, room - mainWidth);
        if (mainWidth + area > room)
            mainWidth = std::max(mainLeast, room - area);
        area = std::max(std::min(area, room - mainWidth), readable);
    }
    m_window.resize(mainWidth + area, m_window.height());
    m_window.resizeDocks({&m_view}, {area - separator}, Qt::Horizontal);
    if (screen.isValid()) {
        const QRect placed = KeepOnScreen(m_window.frameGeometry(), screen);
        if (placed.topLeft() != m_window.frameGeometry().topLeft())
            m_window.move(placed.topLeft());
    }
}
