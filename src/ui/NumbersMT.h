#pragma once
// The authorized numbers as the grid shows them: a table model over the session's numbers
// rows, with the grid's columns (the row buttons included), texts, hints and colours.

#include "config/NumbersTable.h"

#include <QAbstractTableModel>

class NumbersMT : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColID,      // hidden
        ColIdInCmd, // hidden
        ColName,
        ColNumber,
        ColIncomingCall,
        ColActionIn1,
        ColActionIn2,
        ColSmsOut1,
        ColSmsOut2,
        ColReadButton,
        ColUploadButton,
        ColumnCount
    };
    enum Role {
        // The cell's background as 0xRRGGBB, or nothing for the grid's normal background.
        BackgroundRgbRole = Qt::UserRole + 1,
        RecIsChangedRole,
    };
    static constexpr quint32 MainRowRgb = 0xC0DCC0;       // RGB 192, 220, 192
    static constexpr quint32 NotApplicableRgb = 0xC0C0C0; // RGB 192, 192, 192

    explicit NumbersMT(NumbersTable& table, QObject* parent = nullptr);

    // Whether the operator may change this cell (the editing rule).
    static bool Editable(int id, int column);
    static bool IsLookupColumn(int column);
    static bool IsCheckColumn(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // The row field a column edits; false for the columns that edit none.
    static bool FieldOf(int column, NumbersTable::Field* field);
    void RowChanged(int row);
    void NamesRelabelled();

    NumbersTable& m_table;
};
