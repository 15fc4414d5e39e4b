// The top area: the port group, the language selector and the connection line.

#include "ui/FlagIcons.h"
#include "ui/LayoutTexts.h"
#include "ui/Led.h"
#include "ui/MainWindow.h"
#include "ui/WidgetNaming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

QWidget* TKVServMainF::BuildTopArea() {
    ComGB = MakeNamed<QGroupBox>("ComGB");
    ComGB->setFlat(true);
    ComGB->setMinimumHeight(74);
    ComGB->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* top = new QHBoxLayout(ComGB);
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
    lang->addWidget(LanguageCBox);
    lang->addStretch(1);

    top->addWidget(PortGB, 1);
    top->addWidget(LangGB);
    return ComGB;
}
