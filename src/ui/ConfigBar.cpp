#include "ui/ConfigBar.h"

#include "resources/StringTable.h"
#include "ui/WidgetNaming.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

TConfigBar::TConfigBar(QWidget* parent) : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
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
    outer->addWidget(ConfGBox);

    connect(RestartBtn, &QPushButton::clicked, this, &TConfigBar::RestartClicked);
    connect(FactorySettingsBtn, &QPushButton::clicked, this, &TConfigBar::FactorySettingsClicked);
    connect(ReadFromFileBtn, &QPushButton::clicked, this, &TConfigBar::ReadFromFileClicked);
    connect(SaveToFileBtn, &QPushButton::clicked, this, &TConfigBar::SaveToFileClicked);
}

void TConfigBar::SetRestartEnabled(bool enabled) {
    RestartBtn->setEnabled(enabled);
}

void TConfigBar::SetFactorySettingsEnabled(bool enabled) {
    FactorySettingsBtn->setEnabled(enabled);
}

void TConfigBar::SetFileButtonsEnabled(bool enabled) {
    ReadFromFileBtn->setEnabled(enabled);
    SaveToFileBtn->setEnabled(enabled);
}

void TConfigBar::Relabel() {
    ConfGBox->setTitle(LoadText(400));
    RestartBtn->setText(LoadText(108));
    FactorySettingsBtn->setText(LoadText(109));
    ReadFromFileBtn->setText(LoadText(110));
    SaveToFileBtn->setText(LoadText(111));
}
