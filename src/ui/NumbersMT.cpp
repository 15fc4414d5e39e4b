/*
 * Presents the session's NumbersTable rows to the grid as a flat Qt table model, one model row per
 * table row, with columns in NumbersMT::Column order and all words looked up by string ID through
 * LoadText. Reads go through data(), which answers display text, raw codes for editors, check
 * states, button tooltips and the two custom roles. Writes go through setData(), which maps the
 * column to a table field with FieldOf, applies NumbersTable::Editable and passes the value to
 * EditNumber or EditCode. Views refresh only from the table's own signals: a rebuild is bracketed
 * as a model reset, a changed row or relabelling becomes dataChanged and headerDataChanged.
 */
#include "ui/NumbersMT.h"

#include "resources/StringTable.h"

namespace {

// String IDs of the hints of the two button columns, shown both on their headers and on each of
// their cells.
constexpr quint16 kReadHint = 600;
constexpr quint16 kUploadHint = 601;

// Header text and hint of each visible column.
struct ColumnTexts {
    quint16 header;
    quint16 hint;
};

// String IDs per column, 0 meaning no text: the button columns have a hint but no header caption,
// and ColID, ColIdInCmd and ColName fall to the default with neither.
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

// Linear search for the first entry whose value equals the code; its text is loaded by the entry's
// textId.
QString ListText(const ValueList& list, int code) {
    for (const ValueListItem& item : list) {
        if (item.value == code)
            return LoadText(quint16(item.textId));
    }
    return QString(); // a code with no entry shows nothing
}

// The four columns greyed for rows past the main ones; unlike IsLookupColumn it includes both SMS
// columns.
bool IsActionColumn(int column) {
    return column == NumbersMT::ColActionIn1 || column == NumbersMT::ColActionIn2 ||
           column == NumbersMT::ColSmsOut1 || column == NumbersMT::ColSmsOut2;
}

} // namespace

// Only a reference to the table is kept, so the table must outlive the model. AboutToRebuild and
// Rebuilt must arrive as a pair, because beginResetModel and endResetModel must be balanced for
// views to drop and reread every row.
NumbersMT::NumbersMT(NumbersTable& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {
    connect(&table, &NumbersTable::AboutToRebuild, this, [this] { beginResetModel(); });
    connect(&table, &NumbersTable::Rebuilt, this, [this] { endResetModel(); });
    connect(&table, &NumbersTable::RowChanged, this, &NumbersMT::RowChanged);
    connect(&table, &NumbersTable::NamesRelabelled, this, &NumbersMT::NamesRelabelled);
}

// The row number is a position in Rows(); every column of that row, the button columns included,
// is reported changed.
void NumbersMT::RowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// Names and list texts depend on the language, so every cell and every header is reported. The row
// check avoids an end index of row -1 when the table is empty.
void NumbersMT::NamesRelabelled() {
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1));
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// The field is written only when true is returned; the ID columns, ColName and both button columns
// edit nothing.
bool NumbersMT::FieldOf(int column, NumbersTable::Field* field) {
    switch (column) {
    case ColNumber:
        *field = NumbersTable::Number;
        return true;
    case ColIncomingCall:
        *field = NumbersTable::IncomingCall;
        return true;
    case ColActionIn1:
        *field = NumbersTable::ActionIn1;
        return true;
    case ColActionIn2:
        *field = NumbersTable::ActionIn2;
        return true;
    case ColSmsOut1:
        *field = NumbersTable::SmsOut1;
        return true;
    case ColSmsOut2:
        *field = NumbersTable::SmsOut2;
        return true;
    default:
        return false;
    }
}

// Static, so it needs only the row ID and the column; a column without a field is never editable.
bool NumbersMT::Editable(int id, int column) {
    NumbersTable::Field field;
    return FieldOf(column, &field) && NumbersTable::Editable(id, field);
}

bool NumbersMT::IsLookupColumn(int column) {
    return column == ColIncomingCall || column == ColActionIn1 || column == ColActionIn2;
}

bool NumbersMT::IsCheckColumn(int column) {
    return column == ColSmsOut1 || column == ColSmsOut2;
}

int NumbersMT::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_table.Rows().size());
}

int NumbersMT::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The custom roles are answered before the field lookup and the display switch, so they reach
// every column.
QVariant NumbersMT::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_table.Rows().size())
        return {};
    const NumberRow& r = m_table.Rows().at(index.row());
    const int column = index.column();
    if (role == RecIsChangedRole)
        return r.REC_IS_CHANGED;
    // Rows with ID up to MainRows are tinted from ColName to ColSmsOut2, leaving hidden and button
    // columns alone; later rows are greyed only in the four action columns. For a row with ID
    // MainRows + 1, ColActionIn1 gets NotApplicableRgb and ColNumber gets nothing.
    if (role == BackgroundRgbRole) {
        if (r.ID <= NumbersTable::MainRows && column >= ColName && column <= ColSmsOut2)
            return MainRowRgb;
        if (r.ID > NumbersTable::MainRows && IsActionColumn(column))
            return NotApplicableRgb;
        return {};
    }
    // Per-cell tooltips only on the two button columns; the other columns' hints appear on their
    // headers.
    if (role == Qt::ToolTipRole) {
        const quint16 hint = TextsOf(column).hint;
        return hint && (column == ColReadButton || column == ColUploadButton) ? LoadText(hint)
                                                                              : QVariant();
    }
    // Number is a placeholder so that field is set even when FieldOf refuses the column; a nonzero
    // code shows as Checked.
    NumbersTable::Field field = NumbersTable::Number;
    const bool hasField = FieldOf(column, &field);
    if (role == Qt::CheckStateRole && IsCheckColumn(column))
        return NumbersTable::Code(r, field) != 0 ? Qt::Checked : Qt::Unchecked;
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
    // EditRole gives the raw code the drop-down stores; DisplayRole gives that code's list text,
    // empty for an unknown code.
    case ColIncomingCall:
        return role == Qt::EditRole ? QVariant(r.INCOMING_CALL)
                                    : QVariant(ListText(IncomingCallList(), r.INCOMING_CALL));
    case ColActionIn1:
    case ColActionIn2: {
        const int code = NumbersTable::Code(r, field);
        return role == Qt::EditRole ? QVariant(code) : QVariant(ListText(InputActionList(), code));
    }
    case ColSmsOut1:
    case ColSmsOut2:
        // The SMS columns show no text: their state is drawn through CheckStateRole, and EditRole
        // hands editors the raw code.
        return role == Qt::EditRole && hasField ? QVariant(NumbersTable::Code(r, field))
                                                : QVariant();
    default:
        return {};
    }
}

// Refused without change for rows beyond the table, columns without a field and cells the editing
// rule forbids; otherwise the table's Edit call decides the result.
bool NumbersMT::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= m_table.Rows().size())
        return false;
    const int id = m_table.Rows().at(index.row()).ID;
    NumbersTable::Field field = NumbersTable::Number;
    if (!FieldOf(index.column(), &field) || !NumbersTable::Editable(id, field))
        return false; // the editing rule: refused, nothing changes
    if (field == NumbersTable::Number)
        return role == Qt::EditRole && m_table.EditNumber(id, value.toString());
    // A check box stores only 0 or 1: CheckStateRole maps Checked to 1 and anything else to 0,
    // while EditRole maps any nonzero value to 1, so a value of 5 is stored as 1.
    if (IsCheckColumn(index.column())) {
        if (role == Qt::CheckStateRole)
            return m_table.EditCode(id, field, value.toInt() == Qt::Checked ? 1 : 0);
        return role == Qt::EditRole && m_table.EditCode(id, field, value.toInt() != 0 ? 1 : 0);
    }
    if (role != Qt::EditRole)
        return false;
    // A value that does not convert to an integer is refused before it reaches the table.
    bool ok = false;
    const int code = value.toInt(&ok);
    return ok && m_table.EditCode(id, field, code);
}

// Every valid cell is enabled and selectable; an editable check column becomes user-checkable
// instead of editable, so no editor opens over the box.
Qt::ItemFlags NumbersMT::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_table.Rows().size())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int id = m_table.Rows().at(index.row()).ID;
    if (Editable(id, index.column()))
        f |= IsCheckColumn(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

// Vertical headers keep the base class's numbering; a column without a caption gets an empty
// string rather than no value.
QVariant NumbersMT::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnTexts t = TextsOf(section);
    if (role == Qt::DisplayRole)
        return t.header ? LoadText(t.header) : QString();
    if (role == Qt::ToolTipRole && t.hint)
        return LoadText(t.hint);
    return {};
}
