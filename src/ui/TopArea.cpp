#include "ui/TopArea.h"

#include "firmware/DeviceIdentity.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"
#include "transport/PortOption.h"
#include "ui/ConnectionView.h"
#include "ui/FlagIcons.h"
#include "ui/LayoutTexts.h"
#include "ui/Led.h"
#include "ui/OperatorDialogs.h"
#include "ui/WidgetNaming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

namespace {
constexpr quint16 kConnectFailed = 1472;
} // namespace

TTopArea::TTopArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ComGB"));
    setMinimumHeight(74);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);

    // Port group: the choice of link on the first row, the connection and its buttons below.
    PortGB = MakeNamed<QGroupBox>("PortGB");
    auto* port = new QVBoxLayout(PortGB);
    port->setContentsMargins(6, 2, 6, 4);
    port->setSpacing(2);
    auto* choice = new QHBoxLayout;
    auto* state = new QHBoxLayout;
    port->addLayout(choice);
    port->addLayout(state);

    AutoCommCB = MakeNamed<QCheckBox>("AutoCommCB");
    AutoCommCB->setChecked(true);
    COMPortRB = MakeNamed<QRadioButton>("COMPortRB", LayoutText::ComPort());
    USBPortRB = MakeNamed<QRadioButton>("USBPortRB", LayoutText::UsbPort());
    COMPortRB->setEnabled(false);
    USBPortRB->setEnabled(false);
    ComCBox = MakeNamed<QComboBox>("ComCBox");
#ifndef Q_OS_WIN
    // Pseudo-terminals and some adapters are not listed: the operator may type a path.
    ComCBox->setEditable(true);
    ComCBox->setInsertPolicy(QComboBox::NoInsert);
#endif
    ComCBox->setMinimumWidth(150);
    ComCBox->setEnabled(false);
    RefreshBtn = MakeNamed<QPushButton>("RefreshBtn");
    RefreshBtn->setEnabled(false);
    choice->addWidget(AutoCommCB);
    choice->addSpacing(8);
    choice->addWidget(USBPortRB);
    choice->addWidget(COMPortRB);
    choice->addWidget(ComCBox, 1);
    choice->addWidget(RefreshBtn);

    ConnectionL = MakeNamed<QLabel>("ConnectionL");
    PrgImg = MakeNamed<QProgressBar>("PrgImg");
    PrgImg->setRange(0, 0); // no known end: the bar runs as an animation
    PrgImg->setTextVisible(false);
    PrgImg->setFixedSize(128, 15);
    PrgImg->hide();
    ComLed1 = MakeNamed<TLed>("ComLed1");
    OpenBtn = MakeNamed<QPushButton>("OpenBtn");
    CloseBtn = MakeNamed<QPushButton>("CloseBtn");
    OpenBtn->setEnabled(true);
    CloseBtn->setEnabled(false);
    state->addWidget(ConnectionL);
    state->addWidget(PrgImg);
    state->addStretch(1);
    state->addWidget(ComLed1);
    state->addWidget(OpenBtn);
    state->addWidget(CloseBtn);

    LangGB = MakeNamed<QGroupBox>("LangGB");
    auto* lang = new QVBoxLayout(LangGB);
    LanguageCBox = MakeNamed<QComboBox>("LanguageCBox");
    LanguageCBox->setIconSize(QSize(16, 16));
    LanguageCBox->addItem(BulgarianFlag(), LayoutText::LanguageBg(), 0);
    LanguageCBox->addItem(BritishFlag(), LayoutText::LanguageEng(), 1);
    LanguageCBox->setCurrentIndex(1);
    lang->addWidget(LanguageCBox);
    lang->addStretch(1);

    top->addWidget(PortGB, 1);
    top->addWidget(LangGB);

    connect(LanguageCBox, &QComboBox::currentIndexChanged, this, &TTopArea::LanguageChosen);
}

void TTopArea::ConnectTo(DeviceSession& session, ConnectionView& view) {
    m_session = &session;
    m_view = &view;
    connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
    connect(AutoCommCB, &QCheckBox::clicked, this, [this] { AutoCommCBClick(); });
    connect(USBPortRB, &QRadioButton::clicked, this, [this] { RBClick(); });
    connect(COMPortRB, &QRadioButton::clicked, this, [this] { RBClick(); });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { RefreshBtnClick(); });
    // A port picked from the list sends the operator on to Open. Typing a path must stay
    // possible, so only Enter in the typed text does the same.
    connect(ComCBox, &QComboBox::activated, this, [this] { ComCBoxChange(); });
    if (QLineEdit* typed = ComCBox->lineEdit())
        connect(typed, &QLineEdit::returnPressed, this, [this] { ComCBoxChange(); });

    // What the connection does comes back to the port group and the captions.
    connect(&session, &DeviceSession::SerialOpenChanged, this,
            [this](bool open) { SetComLedLit(open); });
    connect(&session, &DeviceSession::ActivityChanged, this,
            [this](bool active) { SetBusyIndicatorVisible(active); });
    connect(&session, &DeviceSession::Connected, this, [this](const QString& portName) {
        m_view->SetUpdateMode(std::as_const(*m_session).Identity().BootloaderMode);
        m_view->SetTrafficViewCaption(portName);
        SetConnectionLabel(LoadText(46) + portName);
    });
    connect(&session, &DeviceSession::Closed, this, [this] {
        m_view->SetTrafficViewCaption(QString());
        SetConnectionLabel(LoadText(46));
        m_view->ShowDevInfoCaption(QString());
        m_view->ShowPlainCaption();
    });
    connect(&session, &DeviceSession::Lost, this, [this] {
        // Under "Auto" the search for a device starts again; the controls stay opened.
        if (!AutoChecked())
            SetClosedControls();
    });
    // The port list fills itself when it comes into being.
    RefreshBtnClick();
}

void TTopArea::OpenBtnClick() {
    // Open pressed while a close still yields: the close finishes first, the controls stay
    // closed and the operator may press Open again.
    if (!m_session || !m_session->MayOpen())
        return;
    SetOpenedControls();
    if (AutoChecked()) {
        m_session->Search();
        return;
    }
    PortOption port;
    switch (SelectedPort()) {
    case PortChoice::Usb:
        port.What = PortOption::Usb;
        break;
    case PortChoice::Com:
        port.What = PortOption::Serial;
        port.Path = PortText().trimmed();
        // One of several USB units, picked from the list by its "usb:" name.
        if (ParsePortOption(port.Path).NamesUsbUnit())
            port = ParsePortOption(port.Path);
        break;
    case PortChoice::None:
        return;
    }
    const int attempt = ++m_openAttempt;
    QPointer<TTopArea> self(this);
    Outcome outcome = m_session->Connect(port);
    // The handshake waited: Close (or the window closing) may have ended it meanwhile, which
    // is the operator's choice and no failure to tell.
    if (!self || outcome.Ok() || attempt != m_openAttempt)
        return;
    // A USB unit lost during its handshake is waited for: the status bar says so, and the
    // port group stays open until it is back or Close is pressed.
    if (outcome.Why == Outcome::Cause::DeviceLost && m_session->Unit().AwaitingUnit())
        return;
    // The operator is told which port and why, and the controls return to closed: a port
    // group left "opened" with nothing connected would invite clicks that do nothing.
    const QString name = port.What != PortOption::Usb ? port.Path
                         : port.NamesUsbUnit()        ? PortText()
                                                      : QStringLiteral("USB");
    // A port held by another program could not be opened either.
    const bool heldElsewhere = outcome.Why == Outcome::Cause::Busy && !outcome.Detail.isEmpty();
    if (outcome.Why == Outcome::Cause::CannotOpen || heldElsewhere)
        m_view->Dialogs().Error(LoadText(334) + QLatin1Char('\n') + outcome.Text());
    else
        m_view->Dialogs().Error(LoadText(kConnectFailed).arg(name, outcome.Text()));
    outcome.Told = true;
    SetClosedControls();
    emit ConnectFailed(outcome);
}

void TTopArea::CloseBtnClick() {
    ++m_openAttempt;     // an Open still waiting for its handshake is over
    SetClosedControls(); // closes the session itself when nothing is connected
    if (m_session && m_session->IsConnected())
        m_session->Close();
}

void TTopArea::SetOpenedControls() {
    m_view->SetFWUpdBtnEnabled(true);
    m_view->SetStopUpdBtnEnabled(false);
    m_view->SetTabsetEnabled(true);
    m_view->SetConfigButtons(true);
    for (QWidget* w : std::initializer_list<QWidget*>{AutoCommCB, USBPortRB, COMPortRB, OpenBtn,
                                                      ComCBox, RefreshBtn})
        w->setEnabled(false);
    CloseBtn->setEnabled(true);
    m_view->SetUpdateMode(false);
    m_view->SetDeviceControls(true);
}

void TTopArea::SetClosedControls() {
    // The search ends with the closed state, and the identity fields show no device.
    if (m_session && !m_session->IsConnected())
        m_session->Close();
    AutoCommCB->setEnabled(true);
    if (!AutoChecked()) {
        USBPortRB->setEnabled(true);
        COMPortRB->setEnabled(true);
        if (SelectedPort() == PortChoice::Com) {
            RefreshBtn->setEnabled(true);
            ComCBox->setEnabled(true);
        }
    }
    m_view->SetDeviceControls(true);
    m_view->SetFWUpdBtnEnabled(false);
    m_view->SetTabsetEnabled(false);
    m_view->SetConfigButtons(false);
    OpenBtn->setEnabled(true);
    CloseBtn->setEnabled(false);
    m_view->ShowPlainCaption();
}

void TTopArea::AutoCommCBClick() {
    if (AutoChecked()) {
        USBPortRB->setEnabled(false);
        COMPortRB->setEnabled(false);
        SelectPort(PortChoice::None);
        ComCBox->setEnabled(false);
        SelectPortIndex(-1);
        ComLed1->setEnabled(false);
        RefreshBtn->setEnabled(false);
        return;
    }
    USBPortRB->setEnabled(true);
    COMPortRB->setEnabled(true);
    SelectPort(PortChoice::Usb);
    RBClick();
    SelectPort(PortChoice::Com);
    RBClick();
}

void TTopArea::RBClick() {
    const bool com = SelectedPort() == PortChoice::Com;
    ComCBox->setEnabled(com);
    SelectPortIndex(com ? 0 : -1);
    ComLed1->setEnabled(com);
    RefreshBtn->setEnabled(com);
}

void TTopArea::RefreshBtnClick() {
    if (m_session)
        FillPortList(m_session->PortList());
}

void TTopArea::ComCBoxChange() {
    FocusOpenButton();
}

bool TTopArea::AutoChecked() const {
    return AutoCommCB->isChecked();
}

PortChoice TTopArea::SelectedPort() const {
    if (USBPortRB->isChecked())
        return PortChoice::Usb;
    if (COMPortRB->isChecked())
        return PortChoice::Com;
    return PortChoice::None;
}

void TTopArea::SelectPort(PortChoice choice) {
    if (choice == PortChoice::None) {
        // Exclusive radio buttons cannot be cleared while they are exclusive.
        for (QRadioButton* rb : {USBPortRB, COMPortRB}) {
            rb->setAutoExclusive(false);
            rb->setChecked(false);
            rb->setAutoExclusive(true);
        }
        return;
    }
    (choice == PortChoice::Usb ? USBPortRB : COMPortRB)->setChecked(true);
}

QString TTopArea::PortText() const {
    return ComCBox->currentText().trimmed();
}

void TTopArea::SetPortText(const QString& text) {
    const int listed = ComCBox->findText(text);
    if (listed >= 0)
        ComCBox->setCurrentIndex(listed);
    else if (ComCBox->isEditable())
        ComCBox->setEditText(text);
}

void TTopArea::FillPortList(const QStringList& names) {
    ComCBox->clear();
    ComCBox->addItems(names);
}

void TTopArea::SelectPortIndex(int index) {
    ComCBox->setCurrentIndex(index < ComCBox->count() ? index : -1);
    if (ComCBox->currentIndex() < 0 && ComCBox->isEditable())
        ComCBox->setEditText(QString());
}

void TTopArea::SetPortControlEnabled(PortControl control, bool enabled) {
    QWidget* w = nullptr;
    switch (control) {
    case PortControl::AutoCommCB:
        w = AutoCommCB;
        break;
    case PortControl::USBPortRB:
        w = USBPortRB;
        break;
    case PortControl::COMPortRB:
        w = COMPortRB;
        break;
    case PortControl::ComCBox:
        w = ComCBox;
        break;
    case PortControl::RefreshBtn:
        w = RefreshBtn;
        break;
    case PortControl::ComLed1:
        w = ComLed1;
        break;
    case PortControl::OpenBtn:
        w = OpenBtn;
        break;
    case PortControl::CloseBtn:
        w = CloseBtn;
        break;
    }
    if (w)
        w->setEnabled(enabled);
}

void TTopArea::SetComLedLit(bool lit) {
    ComLed1->SetLit(lit);
}

void TTopArea::FocusOpenButton() {
    OpenBtn->setFocus();
}

void TTopArea::SetBusyIndicatorVisible(bool visible) {
    PrgImg->setVisible(visible || m_progressShown);
}

void TTopArea::ShowProgress(int done, int total) {
    m_progressShown = total > 0;
    if (m_progressShown) {
        PrgImg->setRange(0, total);
        PrgImg->setValue(done);
        PrgImg->setFormat(QStringLiteral("%v / %m"));
        PrgImg->setTextVisible(true);
        PrgImg->setVisible(true);
    } else {
        PrgImg->setRange(0, 0);
        PrgImg->setTextVisible(false);
        PrgImg->setVisible(false);
    }
}

void TTopArea::SetConnectionLabel(const QString& text) {
    ConnectionL->setText(text);
}

void TTopArea::ClickAuto(bool checked) {
    if (AutoCommCB->isChecked() != checked && AutoCommCB->isEnabled())
        AutoCommCB->click();
}

void TTopArea::ClickPort(PortChoice choice) {
    QRadioButton* rb = choice == PortChoice::Usb ? USBPortRB : COMPortRB;
    if (choice != PortChoice::None && rb->isEnabled())
        rb->click();
}

void TTopArea::ClickOpen() {
    if (OpenBtn->isEnabled())
        OpenBtn->click();
}

int TTopArea::LanguageIndex() const {
    return LanguageCBox->currentIndex();
}

void TTopArea::SetLanguageIndex(int index) {
    LanguageCBox->setCurrentIndex(index);
}

void TTopArea::Relabel(const QString& portName) {
    PortGB->setTitle(LoadText(401));
    RefreshBtn->setText(LoadText(100));
    OpenBtn->setText(LoadText(101));
    CloseBtn->setText(LoadText(102));
    ConnectionL->setText(LoadText(46) + portName);
    LangGB->setTitle(LoadText(402));
}

void TTopArea::RelabelAuto() {
    AutoCommCB->setText(LoadText(702));
}
