#pragma once
// The top area: the port group (link choice, port list, open/close, lamp), the connection line
// with the busy indicator, and the language selector. Its handlers turn the operator's clicks
// into the session's connect, search and close, and keep the port group's enabling.

#include "protocol/Outcome.h"

#include <QWidget>

class ConnectionView;
class DeviceSession;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TLed;

// The controls of the port group, by their names in the window.
enum class PortControl {
    AutoCommCB,
    USBPortRB,
    COMPortRB,
    ComCBox,
    RefreshBtn,
    ComLed1,
    OpenBtn,
    CloseBtn,
};

// Which radio button of the port group is selected.
enum class PortChoice {
    None,
    Usb, // USBPortRB
    Com, // COMPortRB
};

class TTopArea : public QWidget {
    Q_OBJECT
public:
    explicit TTopArea(QWidget* parent = nullptr);

    // The operator's clicks go to the session; its connection state comes back here and, for
    // the rest of the window, to the view.
    void ConnectTo(DeviceSession& session, ConnectionView& view);

    // Handlers of the port group.
    void OpenBtnClick();
    void CloseBtnClick();
    void AutoCommCBClick();
    void RBClick();
    void RefreshBtnClick();
    void ComCBoxChange();
    void SetOpenedControls();
    void SetClosedControls();

    // Port group state.
    bool AutoChecked() const;
    PortChoice SelectedPort() const;
    void SelectPort(PortChoice choice);
    QString PortText() const;
    void SetPortText(const QString& text);
    void FillPortList(const QStringList& names);
    void SelectPortIndex(int index);
    void SetPortControlEnabled(PortControl control, bool enabled);
    void SetComLedLit(bool lit);
    void FocusOpenButton();
    void SetBusyIndicatorVisible(bool visible);
    // While an operation of many steps runs, PrgImg shows steps done of steps to do and
    // stays visible between the steps; total 0 turns it back into the busy animation.
    void ShowProgress(int done, int total);
    void SetConnectionLabel(const QString& text);
    // What the operator's clicks do, for the start-up options: untick or tick Auto, pick a
    // radio button, press Open.
    void ClickAuto(bool checked);
    void ClickPort(PortChoice choice);
    void ClickOpen();

    // Language selector: item 0 "BG", item 1 "ENG"; -1 when no item is selected.
    int LanguageIndex() const;
    void SetLanguageIndex(int index);
    void Relabel(const QString& portName);
    void RelabelAuto(); // the last step of the language switch

signals:
    void LanguageChosen();
    // An open the operator asked for failed; the outcome says where and why.
    void ConnectFailed(const Outcome& outcome);

private:
    QGroupBox* PortGB = nullptr;
    QCheckBox* AutoCommCB = nullptr;
    QRadioButton* COMPortRB = nullptr;
    QRadioButton* USBPortRB = nullptr;
    QComboBox* ComCBox = nullptr;
    QPushButton* RefreshBtn = nullptr;
    QPushButton* OpenBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    TLed* ComLed1 = nullptr;
    QGroupBox* LangGB = nullptr;
    QComboBox* LanguageCBox = nullptr;
    QLabel* ConnectionL = nullptr;
    QProgressBar* PrgImg = nullptr;
    bool m_progressShown = false;
    int m_openAttempt = 0; // Open presses and Close presses so far
    DeviceSession* m_session = nullptr;
    ConnectionView* m_view = nullptr;
};
