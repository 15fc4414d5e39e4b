#include "ui/ScriptPage.h"

#include "resources/StringTable.h"
#include "ui/WidgetNaming.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TScriptPage::TScriptPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ScriptTabSheet"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(2, 2, 2, 2);

    ScriptM = MakeNamed<QPlainTextEdit>("ScriptM");
    ScriptM->setLineWrapMode(QPlainTextEdit::NoWrap);
    ScriptM->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScriptM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* bar = new QHBoxLayout;
    LoadBtn = MakeNamed<QPushButton>("LoadBtn");
    SaveScriptBtn = MakeNamed<QPushButton>("SaveScriptBtn");
    ScriptUploadBtn = MakeNamed<QPushButton>("ScriptUploadBtn");
    bar->addWidget(LoadBtn);
    bar->addWidget(SaveScriptBtn);
    bar->addStretch(1);
    bar->addWidget(ScriptUploadBtn);

    page->addWidget(ScriptM, 1);
    page->addLayout(bar);

    connect(LoadBtn, &QPushButton::clicked, this, &TScriptPage::LoadClicked);
    connect(SaveScriptBtn, &QPushButton::clicked, this, &TScriptPage::SaveClicked);
    connect(ScriptUploadBtn, &QPushButton::clicked, this, &TScriptPage::UploadClicked);
}

QString TScriptPage::ScriptText() const {
    return ScriptM->toPlainText();
}

void TScriptPage::SetScriptText(const QString& text) {
    ScriptM->setPlainText(text);
}

void TScriptPage::SetUploadEnabled(bool enabled) {
    ScriptUploadBtn->setEnabled(enabled);
}

void TScriptPage::Relabel() {
    LoadBtn->setText(LoadText(113));
    SaveScriptBtn->setText(LoadText(114));
    ScriptUploadBtn->setText(LoadText(115));
}
