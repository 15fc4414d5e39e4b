// The "Firmware Updater" page: start and stop buttons and the transfer progress.

#include "ui/LayoutTexts.h"
#include "ui/MainWindow.h"
#include "ui/WidgetNaming.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

QWidget* TKVServMainF::BuildFirmwarePage() {
    FirmwareUpdaterTab = MakeNamed<QWidget>("FirmwareUpdaterTab");
    auto* page = new QVBoxLayout(FirmwareUpdaterTab);

    auto* buttons = new QHBoxLayout;
    FWUpdBtn = MakeNamed<QPushButton>("FWUpdBtn");
    StopUpdBtn = MakeNamed<QPushButton>("StopUpdBtn");
    FWUpdBtn->setMinimumSize(140, 40);
    StopUpdBtn->setMinimumSize(140, 40);
    // Without a connection there is nothing to update and nothing to stop.
    FWUpdBtn->setEnabled(false);
    StopUpdBtn->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(FWUpdBtn);
    buttons->addWidget(StopUpdBtn);
    buttons->addStretch(1);

    PrgBar = MakeNamed<QProgressBar>("PrgBar");
    PrgBar->setRange(0, 100);
    PrgBar->setValue(0);
    PrgBar->setTextVisible(false); // FWProgressL tells the chunks
    FWProgressL = MakeNamed<QLabel>("FWProgressL", LayoutText::FirmwareProgress());
    FWProgressL->setAlignment(Qt::AlignCenter);

    page->addStretch(1);
    page->addLayout(buttons);
    page->addSpacing(20);
    page->addWidget(PrgBar);
    page->addWidget(FWProgressL);
    page->addStretch(2);
    return FirmwareUpdaterTab;
}
