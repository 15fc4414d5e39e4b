/*
 * Builds the configuration bar and turns its clicks into the bar's signals. A group box holds one
 * button per entry of ConfigBarOperations, then a stretch, then the read-from-file and
 * save-to-file buttons. Each operation button keeps its row of the operation table, so a click can
 * report which operation it is and Relabel can caption it.
 */
#include "ui/ConfigBar.h"

#include "resources/StringTable.h"
#include "session/OperationTable.h"
#include "ui/OperationButtons.h"
#include "ui/WidgetNaming.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

TConfigBar::TConfigBar(QWidget* parent) : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ConfGBox = MakeNamed<QGroupBox>("ConfGBox");
    auto* bar = new QHBoxLayout(ConfGBox);
    for (const OperationButton& b : ConfigBarOperations()) {
        // The row is kept as a pointer, captured by the click handler and stored beside its button
        // in m_operations.
        const OperationSpec* op = &OperationOf(b);
        auto* button = MakeNamed<QPushButton>(b.ObjectName);
        bar->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, op] { emit OperationClicked(op); });
        m_operations.push_back({op, button});
    }
    ReadFromFileBtn = MakeNamed<QPushButton>("ReadFromFileBtn");
    SaveToFileBtn = MakeNamed<QPushButton>("SaveToFileBtn");
    bar->addStretch(1);
    bar->addWidget(ReadFromFileBtn);
    bar->addWidget(SaveToFileBtn);
    outer->addWidget(ConfGBox);

    connect(ReadFromFileBtn, &QPushButton::clicked, this, &TConfigBar::ReadFromFileClicked);
    connect(SaveToFileBtn, &QPushButton::clicked, this, &TConfigBar::SaveToFileClicked);
}

void TConfigBar::SetOperationsEnabled(bool enabled) {
    for (const OperationControl& c : m_operations)
        c.Button->setEnabled(enabled);
}

void TConfigBar::SetFileButtonsEnabled(bool enabled) {
    ReadFromFileBtn->setEnabled(enabled);
    SaveToFileBtn->setEnabled(enabled);
}

// Texts are loaded at each call and the constructor sets none, so the bar's captions stay blank
// until Relabel runs.
void TConfigBar::Relabel() {
    ConfGBox->setTitle(LoadText(400));
    for (const OperationControl& c : m_operations)
        c.Button->setText(LoadText(c.Op->CaptionId));
    ReadFromFileBtn->setText(LoadText(110));
    SaveToFileBtn->setText(LoadText(111));
}
