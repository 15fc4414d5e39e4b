/*
 * Fills and re-labels two-column lookup tables from value lists: column 0 holds each item's value,
 * column 1 its text from the string table.
 */
#include "ui/ModeLists.h"

#include <QSignalBlocker>
#include <QStandardItemModel>

void FillLookupTable(QStandardItemModel* table, const ValueList& list) {
    table->removeRows(0, table->rowCount());
    for (const ValueListItem& item : list) {
        auto* id = new QStandardItem;
        id->setData(int(item.value), Qt::DisplayRole);
        auto* mode = new QStandardItem(LoadText(static_cast<quint16>(item.textId)));
        table->appendRow({id, mode});
    }
}

void RelabelLookupTable(QStandardItemModel* table, const ValueList& list) {
    const int rows = table->rowCount();
    {
        // Blocked while rewriting, so views hear one dataChanged over column 1 rather than one per
        // row.
        const QSignalBlocker quiet(table);
        for (const ValueListItem& item : list) {
            for (int r = 0; r < rows; ++r) {
                if (table->item(r, 0)->data(Qt::DisplayRole).toInt() == item.value)
                    table->item(r, 1)->setText(LoadText(static_cast<quint16>(item.textId)));
            }
        }
    }
    // An empty table sends nothing: index(rows - 1) would be invalid.
    if (rows > 0)
        emit table->dataChanged(table->index(0, 1), table->index(rows - 1, 1));
}
