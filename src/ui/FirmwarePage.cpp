/*
 * Builds the Firmware Updater page: centred UPDATE and STOP UPDATE buttons, both disabled at
 * first, over a 0 to 100 progress bar without text and a label for the chunk counts. ConnectTo
 * hooks the page to the session, so chunk progress reaches ShowProgress and the running state
 * drives both buttons. Relabel supplies the button texts, which the constructor leaves empty.
 */
#include "ui/FirmwarePage.h"

#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "ui/LayoutTexts.h"
#include "ui/WidgetNaming.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TFirmwarePage::TFirmwarePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FirmwareUpdaterTab"));
    auto* page = new QVBoxLayout(this);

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

    connect(FWUpdBtn, &QPushButton::clicked, this, &TFirmwarePage::UpdateClicked);
    connect(StopUpdBtn, &QPushButton::clicked, this, &TFirmwarePage::StopClicked);
}

void TFirmwarePage::SetUpdateEnabled(bool enabled) {
    FWUpdBtn->setEnabled(enabled);
}

void TFirmwarePage::SetStopEnabled(bool enabled) {
    StopUpdBtn->setEnabled(enabled);
}

void TFirmwarePage::ShowProgress(int done, int total) {
    // done is clamped into 0..total and widened to 64 bits before the multiply; for example, done
    // 3 of total 8 gives 300 / 8 = 37. The label keeps the raw numbers, so done 10 of 8 shows a
    // full bar and the text 10 / 8.
    const int percent = total > 0 ? int(qint64(std::clamp(done, 0, total)) * 100 / total) : 0;
    PrgBar->setValue(percent);
    FWProgressL->setText(QStringLiteral("%1 / %2").arg(done).arg(total));
}

void TFirmwarePage::ConnectTo(DeviceSession& session, std::function<bool()> linkOpen) {
    // The window runs the sequence on UpdateClicked; its waits keep the window serviced.
    connect(this, &TFirmwarePage::StopClicked, &session, &DeviceSession::StopFirmwareUpdate);
    connect(&session, &DeviceSession::FirmwareChunkSent, this,
            [this](qint32 p, qint32 count) { ShowProgress(p, count); });
    connect(&session, &DeviceSession::FirmwareRunningChanged, this,
            [this, linkOpen = std::move(linkOpen)](bool running) {
                SetStopEnabled(running);
                // While the update runs, only STOP is enabled. When it stops, UPDATE comes back
                // only if linkOpen was given and says the link is open.
                SetUpdateEnabled(!running && linkOpen && linkOpen());
            });
}

void TFirmwarePage::Relabel() {
    FWUpdBtn->setText(LoadText(116));
    StopUpdBtn->setText(LoadText(117));
}
