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
    ComGB->setFixedHeight(74);
    auto* top = new QHBoxLayout(ComGB);
    top->setContentsMargins(2, 2, 2, 2);

    PortGB = MakeNamed<QGroupBox>("PortGB");
    auto* port = new QHBoxLayout(PortGB);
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
    ComCBox->setMinimumWidth(130);
    ComCBox->setEnabled(false);
    RefreshBtn = MakeNamed<QPushButton>("RefreshBtn");
    RefreshBtn->setEnabled(false);
    ComLed1 = MakeNamed<TLed>("ComLed1");
    OpenBtn = MakeNamed<QPushButton>("OpenBtn");
    CloseBtn = MakeNamed<QPushButton>("CloseBtn");
    port->addWidget(AutoCommCB);
    port->addWidget(USBPortRB);
    port->addWidget(COMPortRB);
    port->addWidget(ComCBox, 1);
    port->addWidget(RefreshBtn);
    port->addWidget(ComLed1);
    port->addWidget(OpenBtn);
    port->addWidget(CloseBtn);

    LangGB = MakeNamed<QGroupBox>("LangGB");
    auto* lang = new QHBoxLayout(LangGB);
    LanguageCBox = MakeNamed<QComboBox>("LanguageCBox");
    LanguageCBox->setIconSize(QSize(16, 16));
    LanguageCBox->addItem(BulgarianFlag(), LayoutText::LanguageBg(), 0);
    LanguageCBox->addItem(BritishFlag(), LayoutText::LanguageEng(), 1);
    lang->addWidget(LanguageCBox);

    auto* connection = new QVBoxLayout;
    ConnectionL = MakeNamed<QLabel>("ConnectionL");
    PrgImg = MakeNamed<QProgressBar>("PrgImg");
    PrgImg->setRange(0, 0); // no known end: the bar runs as an animation
    PrgImg->setTextVisible(false);
    PrgImg->setFixedSize(128, 15);
    PrgImg->hide();
    ConnectionL->setMinimumWidth(160);
    auto* line = new QHBoxLayout;
    line->addWidget(ConnectionL);
    line->addWidget(PrgImg);
    line->addStretch(1);
    connection->addStretch(1);
    connection->addLayout(line);
    connection->addStretch(1);

    top->addWidget(PortGB, 1);
    top->addWidget(LangGB);
    top->addLayout(connection);
    return ComGB;
}
