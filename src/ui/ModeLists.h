#pragma once
// The fixed value lists as the window shows them: mode combos and the lookup tables of the
// numbers grid (fields ID, MODE).

#include "resources/StringTable.h"

class QComboBox;
class QStandardItemModel;

// Refills the combo from the list (item data = value); keeps the item index when asked, else
// ends on item 0. skipLed leaves out the LED mode (value 3). Announces no new selection.
void FillModeCombo(QComboBox* combo, const ValueList& list, bool keepSelection, bool skipLed);
void FillLookupTable(QStandardItemModel* table, const ValueList& list);
// Rewrites MODE of every row whose ID has an entry in the list; views hear of it once.
void RelabelLookupTable(QStandardItemModel* table, const ValueList& list);
