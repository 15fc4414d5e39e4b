#include "ui/ScriptPage.h"

#include "firmware/ScriptDocument.h"
#include "resources/StringTable.h"
#include "ui/WidgetNaming.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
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
    ScriptPrgBar = MakeNamed<QProgressBar>("ScriptPrgBar");
    ScriptPrgBar->setFormat(QStringLiteral("%v / %m"));
    ScriptPrgBar->setRange(0, 1);
    ScriptPrgBar->setValue(0);
    ScriptPrgBar->hide(); // until the first transfer
    bar->addWidget(LoadBtn);
    bar->addWidget(SaveScriptBtn);
    bar->addStretch(1);
    bar->addWidget(ScriptPrgBar, 1);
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

void TScriptPage::ShowScript(ScriptDocument& script) {
    SetScriptText(script.Text());
    // Showing the script's text must not hand it back as an edit, and an edit must not be
    // shown again (the cursor would jump to the start).
    connect(&script, &ScriptDocument::LinesChanged, this, [this, &script] {
        if (m_showingScript)
            return;
        m_showingScript = true;
        SetScriptText(script.Text());
        m_showingScript = false;
    });
    // The editor may outlive the script while the window is taken down.
    connect(ScriptM, &QPlainTextEdit::textChanged, this, [this, doc = QPointer(&script)] {
        if (m_showingScript || !doc)
            return;
        m_showingScript = true;
        doc->SetText(ScriptText());
        m_showingScript = false;
    });
}

void TScriptPage::ShowUploadProgress(int sent, int total) {
    // An empty script still shows a full bar rather than an empty one.
    ScriptPrgBar->setRange(0, qMax(total, 1));
    ScriptPrgBar->setValue(total > 0 ? sent : 1);
    ScriptPrgBar->setFormat(QStringLiteral("%1 / %2").arg(sent).arg(total));
    ScriptPrgBar->show();
}
