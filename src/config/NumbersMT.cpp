/*
 * A Qt table model that holds one NumberRow per authorized number and serves each cell to a grid
 * through data, setData, flags and headerData. RebuildNumbersTable or Rebuild must run first,
 * because StoreNumberRow, Row and SetRecIsChanged refuse any ID outside the rows built. Values
 * received from the device go in through StoreNumberRow and clear the row's changed mark. Operator
 * edits go through setData, which obeys Editable and sets the mark only when a value really
 * differs. ChangedCount then counts the marked rows.
 */
#include "config/NumbersMT.h"

#include "firmware/DeviceIdentity.h"
#include "resources/StringTable.h"

namespace {

constexpr quint16 kMainLabel = 20;
constexpr quint16 kReadHint = 600;
constexpr quint16 kUploadHint = 601;

// Header text and hint of each visible column.
struct ColumnTexts {
    quint16 header;
    quint16 hint;
};

// A header of 0 shows an empty header; the two button columns carry only a hint, and the hidden
// and name columns get neither a header nor a hint.
ColumnTexts TextsOf(int column) {
    switch (column) {
    case NumbersMT::ColNumber:
        return {900, 603};
    case NumbersMT::ColIncomingCall:
        return {901, 604};
    case NumbersMT::ColActionIn1:
        return {902, 605};
    case NumbersMT::ColActionIn2:
        return {903, 606};
    case NumbersMT::ColSmsOut1:
        return {904, 607};
    case NumbersMT::ColSmsOut2:
        return {905, 608};
    case NumbersMT::ColReadButton:
        return {0, kReadHint};
    case NumbersMT::ColUploadButton:
        return {0, kUploadHint};
    default:
        return {0, 0};
    }
}

// A linear search in which the first entry with the code wins, so a duplicate code later in the
// list is never shown.
QString ListText(const ValueList& list, int code) {
    for (const ValueListItem& item : list) {
        if (item.value == code)
            return LoadText(quint16(item.textId));
    }
    return QString(); // a code with no entry shows nothing
}

// These are the four columns that rows past MainRows do not carry: they are greyed in data and
// refused by Editable.
bool IsActionColumn(int column) {
    return column == NumbersMT::ColActionIn1 || column == NumbersMT::ColActionIn2 ||
           column == NumbersMT::ColSmsOut1 || column == NumbersMT::ColSmsOut2;
}

} // namespace

NumbersMT::NumbersMT(QObject* parent) : QAbstractTableModel(parent) {}

QString NumbersMT::NameFor(int id) {
    // For example, ID 1 gives "1 " followed by the loaded label, and ID 7 gives just "7".
    return id == 1 ? QStringLiteral("1 ") + LoadText(kMainLabel) : QString::number(id);
}

void NumbersMT::RebuildNumbersTable(const DeviceIdentity& identity) {
    int rows = 0;
    // A FwVersion of 0 means the version is not known yet, so the table stays empty.
    if (identity.FwVersion != 0)
        rows = identity.SupportsExtendedNumbers() ? ExtendedRows : MainRows;
    Rebuild(rows);
}

void NumbersMT::Rebuild(int rows) {
    // The reset bracket makes attached views drop every index they hold; without it they would
    // point into the cleared vector.
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows);
    for (int id = 1; id <= rows; ++id) {
        NumberRow r;
        r.ID = id;
        // For example, ID 6 gives 1 and ID 500 gives 495; the first MainRows rows keep 0.
        r.ID_IN_CMD = id > MainRows ? id - MainRows : 0;
        r.NAME = NameFor(id);
        m_rows.append(r);
    }
    endResetModel();
}

void NumbersMT::RelabelNumberNames() {
    for (NumberRow& r : m_rows)
        r.NAME = NameFor(r.ID);
    // On an empty table index(0, 0) is invalid, so only the headers are announced.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

bool NumbersMT::StoreNumberRow(int id, const QString& number, int incoming, int actionIn1,
                               int actionIn2, int smsOut1, int smsOut2) {
    if (id < 1 || id > m_rows.size())
        return false;
    // IDs are 1-based, and the vector is in ID order, so ID n sits at index n - 1.
    NumberRow& r = m_rows[id - 1];
    r.NUMBER = number;
    r.INCOMING_CALL = incoming;
    r.ACTION_IN1 = actionIn1;
    r.ACTION_IN2 = actionIn2;
    r.SMS_OUT1 = smsOut1;
    r.SMS_OUT2 = smsOut2;
    // The values came from the device or a file, so they are not pending operator changes.
    r.REC_IS_CHANGED = 0;
    emit dataChanged(index(id - 1, 0), index(id - 1, ColumnCount - 1));
    return true;
}

const NumberRow* NumbersMT::Row(int id) const {
    if (id < 1 || id > m_rows.size())
        return nullptr;
    return &m_rows[id - 1];
}

int NumbersMT::ChangedCount() const {
    int n = 0;
    for (const NumberRow& r : m_rows)
        n += r.REC_IS_CHANGED != 0 ? 1 : 0;
    return n;
}

void NumbersMT::SetRecIsChanged(int id, bool changed) {
    if (id < 1 || id > m_rows.size())
        return;
    m_rows[id - 1].REC_IS_CHANGED = changed ? 1 : 0;
    // The change is announced for the marking role only, so views repaint the mark and not the
    // values.
    emit dataChanged(index(id - 1, 0), index(id - 1, ColumnCount - 1), {RecIsChangedRole});
}

bool NumbersMT::Editable(int id, int column) {
    if (column == ColNumber || column == ColIncomingCall)
        return true;
    // For example, ID 7 with ColActionIn1 gives false. ColName, the hidden columns and the buttons
    // are never editable.
    return IsActionColumn(column) && id <= MainRows;
}

bool NumbersMT::IsLookupColumn(int column) {
    return column == ColIncomingCall || column == ColActionIn1 || column == ColActionIn2;
}

bool NumbersMT::IsCheckColumn(int column) {
    return column == ColSmsOut1 || column == ColSmsOut2;
}

// Any column other than the four action columns falls to INCOMING_CALL, so callers pass only code
// columns.
int& NumbersMT::IntField(NumberRow& r, int column) const {
    switch (column) {
    case ColActionIn1:
        return r.ACTION_IN1;
    case ColActionIn2:
        return r.ACTION_IN2;
    case ColSmsOut1:
        return r.SMS_OUT1;
    case ColSmsOut2:
        return r.SMS_OUT2;
    default:
        return r.INCOMING_CALL;
    }
}

int NumbersMT::IntField(const NumberRow& r, int column) const {
    // This goes through the writable overload but only reads, and it returns a copy of the field.
    return IntField(const_cast<NumberRow&>(r), column);
}

int NumbersMT::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int NumbersMT::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant NumbersMT::data(const QModelIndex& index, int role) const {
    // A stale index from before a Rebuild can point past the rows, so it gets an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const NumberRow& r = m_rows.at(index.row());
    const int column = index.column();
    if (role == RecIsChangedRole)
        return r.REC_IS_CHANGED;
    if (role == BackgroundRgbRole) {
        // Main rows are tinted from the name column through SmsOut2; extended rows are greyed on
        // the columns they lack; every other cell keeps the grid's normal background.
        if (r.ID <= MainRows && column >= ColName && column <= ColSmsOut2)
            return MainRowRgb;
        if (r.ID > MainRows && IsActionColumn(column))
            return NotApplicableRgb;
        return {};
    }
    if (role == Qt::ToolTipRole) {
        const quint16 hint = TextsOf(column).hint;
        // Only the button cells show a hint. The other columns' hints appear on their headers
        // through headerData.
        return hint && (column == ColReadButton || column == ColUploadButton) ? LoadText(hint)
                                                                              : QVariant();
    }
    if (role == Qt::CheckStateRole && IsCheckColumn(column))
        return IntField(r, column) != 0 ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (column) {
    case ColID:
        return r.ID;
    case ColIdInCmd:
        return r.ID_IN_CMD;
    case ColName:
        return r.NAME;
    case ColNumber:
        return r.NUMBER;
    case ColIncomingCall:
        // An editor gets the raw code through EditRole, while the grid shows the text the value
        // list gives for that code.
        return role == Qt::EditRole ? QVariant(r.INCOMING_CALL)
                                    : QVariant(ListText(IncomingCallList(), r.INCOMING_CALL));
    case ColActionIn1:
    case ColActionIn2: {
        const int code = IntField(r, column);
        return role == Qt::EditRole ? QVariant(code) : QVariant(ListText(InputActionList(), code));
    }
    case ColSmsOut1:
    case ColSmsOut2:
        // A check column has no display text, so only its box appears.
        return role == Qt::EditRole ? QVariant(IntField(r, column)) : QVariant();
    default:
        return {};
    }
}

bool NumbersMT::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= m_rows.size())
        return false;
    NumberRow& r = m_rows[index.row()];
    const int column = index.column();
    // This runs before any role check, so a non-editable cell refuses every role.
    if (!Editable(r.ID, column))
        return false; // the editing rule: refused, nothing changes
    bool changed = false;
    if (column == ColNumber) {
        if (role != Qt::EditRole)
            return false;
        const QString text = value.toString();
        changed = text != r.NUMBER;
        r.NUMBER = text;
    } else if (IsCheckColumn(column)) {
        int flag = 0;
        // A check-state role counts only Qt::Checked; EditRole takes any non-zero value, so for
        // example 2 is stored as 1.
        if (role == Qt::CheckStateRole)
            flag = value.toInt() == Qt::Checked ? 1 : 0;
        else if (role == Qt::EditRole)
            flag = value.toInt() != 0 ? 1 : 0;
        else
            return false;
        changed = flag != IntField(r, column);
        IntField(r, column) = flag;
    } else {
        if (role != Qt::EditRole)
            return false;
        bool ok = false;
        const int code = value.toInt(&ok);
        // A value that is not an integer is refused and leaves the field as it was.
        if (!ok)
            return false;
        changed = code != IntField(r, column);
        IntField(r, column) = code;
    }
    if (changed)
        r.REC_IS_CHANGED = 1;
    // The edited cell is announced even when its value is the same. The whole row is announced for
    // the marking role only on a real change, so the row's mark repaints.
    emit dataChanged(index, index);
    if (changed)
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1),
                         {RecIsChangedRole});
    return true;
}

Qt::ItemFlags NumbersMT::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int id = m_rows.at(index.row()).ID;
    if (Editable(id, index.column()))
        f |= IsCheckColumn(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

QVariant NumbersMT::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers are left to the base class.
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnTexts t = TextsOf(section);
    if (role == Qt::DisplayRole)
        return t.header ? LoadText(t.header) : QString();
    if (role == Qt::ToolTipRole && t.hint)
        return LoadText(t.hint);
    return {};
}
