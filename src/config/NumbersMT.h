#pragma once
// The authorized numbers as the grid shows them: rows 1..5 with their full set of actions,
// rows 6..500 (newer devices) with the number and the incoming-call action only. Values
// arrive from replies and settings-file lines; the operator's edits mark a row changed.

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

class DeviceIdentity;

struct NumberRow {
    int ID = 0;
    int ID_IN_CMD = 0; // 0 for rows 1..5, ID - 5 for the others
    QString NAME;
    QString NUMBER;
    int INCOMING_CALL = 0;
    int ACTION_IN1 = 0;
    int ACTION_IN2 = 0;
    int SMS_OUT1 = 0;
    int SMS_OUT2 = 0;
    int REC_IS_CHANGED = 0;
};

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
    static constexpr int MainRows = 5;
    static constexpr int ExtendedRows = 500;
    static constexpr quint32 MainRowRgb = 0xC0DCC0;       // RGB 192, 220, 192
    static constexpr quint32 NotApplicableRgb = 0xC0C0C0; // RGB 192, 192, 192
    static constexpr int NumberLength = 19;

    explicit NumbersMT(QObject* parent = nullptr);

    // Rows for the device: none while the version is unknown, 1..5, and 6..500 when the
    // device has the extended list. Every row starts empty and unchanged.
    void RebuildNumbersTable(const DeviceIdentity& identity);
    void Rebuild(int rows);
    void EmptyTable() { Rebuild(0); }
    // Row labels and headers in the current language.
    void RelabelNumberNames();

    // A received row (reply or file line). False when no row has that ID.
    bool StoreNumberRow(int id, const QString& number, int incoming, int actionIn1, int actionIn2,
                        int smsOut1, int smsOut2);

    const NumberRow* Row(int id) const;
    const QVector<NumberRow>& Rows() const { return m_rows; }
    int ChangedCount() const;
    void SetRecIsChanged(int id, bool changed);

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

signals:
    // The row (0-based) that should become the grid's current row.
    void CurrentRowRequested(int row);

private:
    static QString NameFor(int id);
    int& IntField(NumberRow& r, int column) const;
    int IntField(const NumberRow& r, int column) const;

    QVector<NumberRow> m_rows; // in ID order; row index = ID - 1
};
