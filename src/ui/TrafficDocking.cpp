// Docking of the traffic view: docked at the right of the main panel or floating, shown or
// hidden, with DockCB and TransferViewVisibleCB mirroring both states for the stored settings.

#include "transport/DeviceSession.h"
#include "ui/MainWindow.h"
#include "ui/TransferView.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QShortcut>
#include <QStyle>

#include <algorithm>

void TKVServMainF::CreateTrafficView() {
    TransferViewM = new TTransferViewM(m_session->Log(), this);
    addDockWidget(Qt::RightDockWidgetArea, TransferViewM);
    TransferViewM->hide(); // shown, if at all, when the window is first shown
    TransferViewM->OnDockModeChanged = [this](bool docked) {
        AdjustWidthPending = true;
        DockTrafficView(docked);
        AdjustWidthPending = false;
    };
    TransferViewM->OnViewHidden = [this] {
        TransferViewVisibleCB->setChecked(!TransferViewM->isHidden());
    };
    connect(TransferViewM, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (floating)
            TransferViewPUnDock();
        else
            TransferViewPDockDrop();
    });
    connect(TransferViewVisibleCB, &QCheckBox::toggled, this,
            [this](bool checked) { SetDockLayout(!checked); });

    auto* toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    toggle->setContext(Qt::WindowShortcut);
    connect(toggle, &QShortcut::activated, this, [this] { FormKeyPress(); });
}

void TKVServMainF::DockTrafficView(bool dock) {
    if (dock) {
        if (TransferViewM->isFloating())
            TransferViewM->setFloating(false); // docking it runs TransferViewPDockDrop
        else
            TransferViewPDockDrop(); // already in its place: the same steps as a drop
    } else if (!TransferViewM->isFloating()) {
        // The window gives back the room a shown view had beside the main panel.
        m_panelWidthWhileDocked = TransferViewM->isHidden() ? -1 : MainP->width();
        // Floats at its own left, top, width and height.
        const QRect wanted = TransferViewM->FloatingGeometry();
        TransferViewM->setFloating(true);
        if (TransferViewM->HasFloatingPosition())
            TransferViewM->setGeometry(wanted);
        else
            TransferViewM->resize(wanted.size());
        m_panelWidthWhileDocked = -1;
    }
    DockCB->setChecked(dock);
}

void TKVServMainF::TransferViewPDockDrop() {
    DockCB->setChecked(true);
    TransferViewM->ApplyDocked(true);
    SetDockLayout(!TransferViewVisibleCB->isChecked());
}

void TKVServMainF::TransferViewPUnDock() {
    DockCB->setChecked(false);
    TransferViewM->ApplyDocked(false);
    SetDockLayout(true);
}

void TKVServMainF::SetDockLayout(bool noDockedView) {
    // The dock area appears and disappears with the docked view by itself; what is left is
    // the window width the first time the layout changes after a fresh start or a dock change.
    if (!AdjustWidthPending || !TransferViewM)
        return;
    const bool dockChecked = DockCB->isChecked();
    const int mainWidth = std::max(MainP->width(), MainP->minimumWidth());
    // The docked area, the separator included, is DockedViewWidth wide.
    const int viewWidth =
        DockedViewWidth - style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
    if (isMaximized()) {
        if (!noDockedView && dockChecked)
            resizeDocks({TransferViewM}, {viewWidth}, Qt::Horizontal);
    } else if (noDockedView) {
        if (dockChecked)
            resize(mainWidth, height());
        else if (m_panelWidthWhileDocked > 0)
            resize(m_panelWidthWhileDocked, height());
    } else if (dockChecked) {
        // The main panel had the whole window and keeps its width beside the view.
        resize(width() + DockedViewWidth, height());
        resizeDocks({TransferViewM}, {viewWidth}, Qt::Horizontal);
    }
    AdjustWidthPending = false;
}

void TKVServMainF::FormKeyPress() {
    if (!TransferViewM)
        return;
    TransferViewM->setVisible(TransferViewM->isHidden());
    AdjustWidthPending = true;
    TransferViewVisibleCB->setChecked(!TransferViewM->isHidden());
    AdjustWidthPending = false;
}
