// The configuration bar under the pages, and the two hidden check boxes that carry the
// traffic view's state for the stored settings.

#include "ui/MainWindow.h"
#include "ui/WidgetNaming.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

QWidget* TKVServMainF::BuildConfigBar() {
    ConfGBox = MakeNamed<QGroupBox>("ConfGBox");
    auto* bar = new QHBoxLayout(ConfGBox);
    RestartBtn = MakeNamed<QPushButton>("RestartBtn");
    FactorySettingsBtn = MakeNamed<QPushButton>("FactorySettingsBtn");
    ReadFromFileBtn = MakeNamed<QPushButton>("ReadFromFileBtn");
    SaveToFileBtn = MakeNamed<QPushButton>("SaveToFileBtn");
    bar->addWidget(RestartBtn);
    bar->addWidget(FactorySettingsBtn);
    bar->addStretch(1);
    bar->addWidget(ReadFromFileBtn);
    bar->addWidget(SaveToFileBtn);

    TransferViewVisibleCB = MakeNamed<QCheckBox>("TransferViewVisibleCB", ConfGBox);
    DockCB = MakeNamed<QCheckBox>("DockCB", ConfGBox);
    TransferViewVisibleCB->setChecked(false);
    DockCB->setChecked(true);
    TransferViewVisibleCB->hide();
    DockCB->hide();
    return ConfGBox;
}
