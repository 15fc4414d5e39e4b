// The fixed value lists shown by the mode combos and the lookup tables of the numbers grid.

#include "resources/StringTable.h"
#include "ui/MainWindow.h"

#include <QComboBox>
#include <QStandardItemModel>

namespace {

constexpr quint8 kLedMode = 3; // offered for Out 2 only

void FillCombo(QComboBox* combo, const ValueList& list, bool keepSelection, bool skipLed) {
    const int index = keepSelection ? combo->currentIndex() : 0;
    // Only the texts change: the mode handlers must not see a new selection (a Pulse output
    // would get its period reset by a language switch).
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const ValueListItem& item : list) {
        if (skipLed && item.value == kLedMode)
            continue;
        combo->addItem(LoadText(static_cast<quint16>(item.textId)), int(item.value));
    }
    combo->setCurrentIndex(index);
}

void FillLookup(QStandardItemModel* table, const ValueList& list) {
    table->removeRows(0, table->rowCount());
    for (const ValueListItem& item : list) {
        auto* id = new QStandardItem;
        id->setData(int(item.value), Qt::DisplayRole);
        auto* mode = new QStandardItem(LoadText(static_cast<quint16>(item.textId)));
        table->appendRow({id, mode});
    }
}

// Rewrites MODE of every row whose ID has an entry in the list; views hear of it once.
void RelabelLookup(QStandardItemModel* table, const ValueList& list) {
    const int rows = table->rowCount();
    {
        const QSignalBlocker quiet(table);
        for (const ValueListItem& item : list) {
            for (int r = 0; r < rows; ++r) {
                if (table->item(r, 0)->data(Qt::DisplayRole).toInt() == item.value)
                    table->item(r, 1)->setText(LoadText(static_cast<quint16>(item.textId)));
            }
        }
    }
    if (rows > 0)
        emit table->dataChanged(table->index(0, 1), table->index(rows - 1, 1));
}

} // namespace

void TKVServMainF::FillModeCombos(bool keepSelection) {
    FillCombo(Out1NumModeCBox, OutputModeList(), keepSelection, true);
    FillCombo(Out2NumModeCBox, OutputModeList(), keepSelection, false);
    FillCombo(DialingModeCBox, DialingModeList(), keepSelection, false);
    FillCombo(AcknowledgeSMSCBox, AcknowledgeSmsList(), keepSelection, false);
}

void TKVServMainF::FillLookupTables() {
    FillLookup(IncomingCallMT, IncomingCallList());
    FillLookup(ActionInsMT, InputActionList());
}

void TKVServMainF::RelabelLookupTables() {
    if (IncomingCallMT->rowCount() > 0) {
        IncomingCallMT->setHeaderData(1, Qt::Horizontal, LoadText(26));
        RelabelLookup(IncomingCallMT, IncomingCallList());
    }
    RelabelLookup(ActionInsMT, InputActionList());
}
