// The "Script" page: the script editor and its bottom bar.

#include "ui/MainWindow.h"
#include "ui/WidgetNaming.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QWidget* TKVServMainF::BuildScriptPage() {
    ScriptTabSheet = MakeNamed<QWidget>("ScriptTabSheet");
    auto* page = new QVBoxLayout(ScriptTabSheet);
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
    return ScriptTabSheet;
}
