#pragma once
// Docking of the traffic view: the one owner of "docked or floating" and "shown or hidden".
// DockCB, TransferViewVisibleCB (the hidden check boxes the stored settings carry), the view's
// DockModeCB, its allowed dock area, StayOnTopCB's state and the dock widget's floating state
// all follow these two values; nothing else decides them.
//
// Docked means dock mode is on: the view sits at the right of the main panel and the window
// is widened to make room for it. Floating means dock mode is off: the view cannot be docked
// by dragging, double-clicking its title or its float button; only ticking "Dock mode" (or
// DockTrafficView) docks it again.

#include <QObject>

class QCheckBox;
class QMainWindow;
class QWidget;
class TTransferViewM;

class TTrafficDocking : public QObject {
    Q_OBJECT
public:
    // Creates DockCB and TransferViewVisibleCB, hidden, as children of host.
    TTrafficDocking(QMainWindow& window, QWidget& mainPanel, TTransferViewM& view, QWidget& host);

    bool Docked() const { return m_docked; }
    bool Shown() const { return m_shown; }

    // Docks or floats the view (floating at its remembered geometry). With fitWindow the window
    // gives the dock room, or takes it back, and stays on its screen.
    void SetDocked(bool docked, bool fitWindow);
    void SetShown(bool shown, bool fitWindow);
    void ToggleShown(); // Ctrl+D in the main window

    // Takes the view's own visibility (closing it by its title bar hides it) into the state;
    // the close steps call it before the settings are written.
    void SyncShown();

    // Width of the docked area, the separator included.
    int DockedAreaWidth() const;

private:
    void Mirror();
    void NoteDockedWidth();
    void FitWindow(int panelWidth);
    void OnTopLevelChanged(bool floating);

    QMainWindow& m_window;
    QWidget& m_mainPanel;
    TTransferViewM& m_view;
    QCheckBox* m_dockCB = nullptr;
    QCheckBox* m_visibleCB = nullptr;
    bool m_docked = true;
    bool m_shown = false;
    bool m_applying = false; // our own setFloating calls
};
