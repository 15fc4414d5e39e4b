#include "ui/TopArea.h"

#include "resources/StringTable.h"
#include "transport/ConnectionManager.h"
#include "ui/FlagIcons.h"
#include "ui/LayoutTexts.h"
#include "ui/Led.h"
#include "ui/WidgetNaming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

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

void TTopArea::ConnectTo(ConnectionManager& connection) {
    ConnectionManager* cm = &connection;
    connect(OpenBtn, &QPushButton::clicked, cm, [cm] { cm->OpenBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, cm, [cm] { cm->CloseBtnClick(); });
    connect(AutoCommCB, &QCheckBox::clicked, cm, [cm] { cm->AutoCommCBClick(); });
    connect(USBPortRB, &QRadioButton::clicked, cm, [cm] { cm->RBClick(); });
    connect(COMPortRB, &QRadioButton::clicked, cm, [cm] { cm->RBClick(); });
    connect(RefreshBtn, &QPushButton::clicked, cm, [cm] { cm->RefreshBtnClick(); });
    // A port picked from the list sends the operator on to Open. Typing a path must stay
    // possible, so only Enter in the typed text does the same.
    connect(ComCBox, &QComboBox::activated, cm, [cm] { cm->ComCBoxChange(); });
    if (QLineEdit* typed = ComCBox->lineEdit())
        connect(typed, &QLineEdit::returnPressed, cm, [cm] { cm->ComCBoxKeyPress(); });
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
