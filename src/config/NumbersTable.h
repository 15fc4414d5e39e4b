#pragma once
// The authorized numbers as plain rows: rows 1..5 with their full set of actions, rows 6..500
// (newer devices) with the number and the incoming-call action only. Values arrive from
// replies and settings-file lines; the operator's edits mark a row changed. The window shows
// these rows through a table model of its own that follows the signals below.

#include <QObject>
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

class NumbersTable : public QObject {
    Q_OBJECT
public:
    // The fields the operator may change.
    enum Field { Number, IncomingCall, ActionIn1, ActionIn2, SmsOut1, SmsOut2 };
    static constexpr int MainRows = 5;
    static constexpr int ExtendedRows = 500;
    static constexpr int NumberLength = 19;

    explicit NumbersTable(QObject* parent = nullptr);

    // Rows for the device: none while the version is unknown, 1..5, and 6..500 when the
    // device has the extended list. Every row starts empty and unchanged.
    void RebuildNumbersTable(const DeviceIdentity& identity);
    void Rebuild(int rows);
    void EmptyTable() { Rebuild(0); }
    // Row labels in the current language.
    void RelabelNumberNames();

    // A received row (reply or file line). False when no row has that ID.
    bool StoreNumberRow(int id, const QString& number, int incoming, int actionIn1, int actionIn2,
                        int smsOut1, int smsOut2);

    const NumberRow* Row(int id) const;
    const QVector<NumberRow>& Rows() const { return m_rows; }
    int ChangedCount() const;
    void SetRecIsChanged(int id, bool changed);

    // The editing rule: whether the operator may change this field of the row.
    static bool Editable(int id, Field field);
    // The operator's edits. False, with nothing changed, when no row has that ID or the
    // editing rule refuses the field; a value that differs marks the row changed. The SMS
    // flags store any non-zero code as 1.
    bool EditNumber(int id, const QString& number);
    bool EditCode(int id, Field field, int code);
    static int Code(const NumberRow& row, Field field);

signals:
    // Around a rebuild: every row is replaced.
    void AboutToRebuild();
    void Rebuilt();
    // A row's values or its change mark (0-based row).
    void RowChanged(int row);
    // The labels follow another language.
    void NamesRelabelled();
    // The row (0-based) the operator should look at now: a refused or failed row.
    void CurrentRowRequested(int row);

private:
    static QString NameFor(int id);
    static int& CodeField(NumberRow& row, Field field);

    QVector<NumberRow> m_rows; // in ID order; row index = ID - 1
};
