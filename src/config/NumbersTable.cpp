/*
 * This holds the same rows, numbering and editing rule as the grid model, without being a model.
 * It announces its changes through signals: AboutToRebuild and Rebuilt around a rebuild,
 * NamesRelabelled after relabelling, and RowChanged with a 0-based row after any store or edit.
 * Edits go through EditNumber or EditCode with a Field, and each marks the row changed only when
 * the value differs.
 */
#include "config/NumbersTable.h"

#include "firmware/DeviceIdentity.h"
#include "resources/StringTable.h"

namespace {
constexpr quint16 kMainLabel = 20;
} // namespace

NumbersTable::NumbersTable(QObject* parent) : QObject(parent) {}

QString NumbersTable::NameFor(int id) {
    return id == 1 ? QStringLiteral("1 ") + LoadText(kMainLabel) : QString::number(id);
}

void NumbersTable::RebuildNumbersTable(const DeviceIdentity& identity) {
    int rows = 0;
    if (identity.FwVersion != 0)
        rows = identity.SupportsExtendedNumbers() ? ExtendedRows : MainRows;
    Rebuild(rows);
}

void NumbersTable::Rebuild(int rows) {
    // This signal is sent before the rows are cleared, so listeners can let go of rows and
    // pointers from Row that are about to vanish.
    emit AboutToRebuild();
    m_rows.clear();
    m_rows.reserve(rows);
    for (int id = 1; id <= rows; ++id) {
        NumberRow r;
        r.ID = id;
        r.ID_IN_CMD = id > MainRows ? id - MainRows : 0;
        r.NAME = NameFor(id);
        m_rows.append(r);
    }
    emit Rebuilt();
}

void NumbersTable::RelabelNumberNames() {
    for (NumberRow& r : m_rows)
        r.NAME = NameFor(r.ID);
    emit NamesRelabelled();
}

bool NumbersTable::StoreNumberRow(int id, const QString& number, int incoming, int actionIn1,
                                  int actionIn2, int smsOut1, int smsOut2) {
    if (id < 1 || id > m_rows.size())
        return false;
    NumberRow& r = m_rows[id - 1];
    r.NUMBER = number;
    r.INCOMING_CALL = incoming;
    r.ACTION_IN1 = actionIn1;
    r.ACTION_IN2 = actionIn2;
    r.SMS_OUT1 = smsOut1;
    r.SMS_OUT2 = smsOut2;
    r.REC_IS_CHANGED = 0;
    // The signal carries the 0-based row, which is the ID less one.
    emit RowChanged(id - 1);
    return true;
}

const NumberRow* NumbersTable::Row(int id) const {
    if (id < 1 || id > m_rows.size())
        return nullptr;
    return &m_rows[id - 1];
}

int NumbersTable::ChangedCount() const {
    int n = 0;
    for (const NumberRow& r : m_rows)
        n += r.REC_IS_CHANGED != 0 ? 1 : 0;
    return n;
}

void NumbersTable::SetRecIsChanged(int id, bool changed) {
    if (id < 1 || id > m_rows.size())
        return;
    m_rows[id - 1].REC_IS_CHANGED = changed ? 1 : 0;
    emit RowChanged(id - 1);
}

bool NumbersTable::Editable(int id, Field field) {
    // Rows beyond the fifth carry the number and the incoming call only.
    return field == Number || field == IncomingCall || id <= MainRows;
}

// The number is always editable, so no Editable check is made here.
bool NumbersTable::EditNumber(int id, const QString& number) {
    if (id < 1 || id > m_rows.size())
        return false;
    NumberRow& r = m_rows[id - 1];
    if (number != r.NUMBER) {
        r.NUMBER = number;
        r.REC_IS_CHANGED = 1;
    }
    // RowChanged is sent even when the number was already the same.
    emit RowChanged(id - 1);
    return true;
}

bool NumbersTable::EditCode(int id, Field field, int code) {
    // A Number field is refused here; it goes through EditNumber instead. Codes outside the rule,
    // for example ActionIn1 on ID 7, are refused too.
    if (field == Number || id < 1 || id > m_rows.size() || !Editable(id, field))
        return false;
    if (field == SmsOut1 || field == SmsOut2)
        code = code != 0 ? 1 : 0;
    NumberRow& r = m_rows[id - 1];
    int& stored = CodeField(r, field);
    if (code != stored) {
        stored = code;
        r.REC_IS_CHANGED = 1;
    }
    emit RowChanged(id - 1);
    return true;
}

// Number and any other field not listed here fall to INCOMING_CALL.
int& NumbersTable::CodeField(NumberRow& row, Field field) {
    switch (field) {
    case ActionIn1:
        return row.ACTION_IN1;
    case ActionIn2:
        return row.ACTION_IN2;
    case SmsOut1:
        return row.SMS_OUT1;
    case SmsOut2:
        return row.SMS_OUT2;
    default:
        return row.INCOMING_CALL;
    }
}

// Only reads, returning a copy of the field.
int NumbersTable::Code(const NumberRow& row, Field field) {
    return CodeField(const_cast<NumberRow&>(row), field);
}
