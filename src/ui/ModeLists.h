#pragma once
// The fixed value lists of the numbers grid as the window shows them: its lookup tables
// (fields ID, MODE). The settings' lists come from their rows (SettingFields).

#include "resources/StringTable.h"

class QStandardItemModel;

void FillLookupTable(QStandardItemModel* table, const ValueList& list);
// Rewrites MODE of every row whose ID has an entry in the list; views hear of it once.
void RelabelLookupTable(QStandardItemModel* table, const ValueList& list);
