/*
 * Binds a QTableView to the numbers table. The binding wraps the table in a NumbersMT model and
 * puts TNumbersGridColours, an identity proxy, between that model and the view. The proxy supplies
 * backgrounds, a mark for changed rows and wrapped header texts. Per-column delegates give a
 * length-limited number editor, drop-down lists for the incoming call and the two input actions,
 * and painted read and upload buttons. Button clicks reach ReadRow or UploadRow through queued
 * connections, gated by MayRun. FitColumns recomputes widths and header wrapping whenever header
 * texts, the model, a lookup or the grid font change.
 */
#include "ui/NumbersGrid.h"

#include "resources/StringTable.h"
#include "ui/GridColumnFit.h"
#include "ui/NumbersMT.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace {

// kReadCaption also chooses the down arrow in paint; any other caption gets the up arrow.
constexpr quint16 kReadCaption = 600;
constexpr quint16 kUploadCaption = 601;

// The widths the grid was designed with; a column only ever grows from these.
struct DesignedWidth {
    int column;
    int width;
};
// Only these columns are fitted. ColID and ColIdInCmd are hidden in the constructor and are not
// listed.
constexpr DesignedWidth kDesignedWidths[] = {
    {NumbersMT::ColName, 70},          {NumbersMT::ColNumber, 130},
    {NumbersMT::ColIncomingCall, 150}, {NumbersMT::ColActionIn1, 95},
    {NumbersMT::ColActionIn2, 95},     {NumbersMT::ColSmsOut1, 105},
    {NumbersMT::ColSmsOut2, 105},      {NumbersMT::ColReadButton, 30},
    {NumbersMT::ColUploadButton, 30}};

// Column 1 of a lookup holds the shown text, the same text the list editor shows. A null lookup
// gives 0.
int WidestItem(const QAbstractItemModel* lookup, const QFontMetrics& metrics) {
    int widest = 0;
    for (int r = 0; lookup && r < lookup->rowCount(); ++r)
        widest = std::max(widest, metrics.horizontalAdvance(lookup->index(r, 1).data().toString()));
    return widest;
}

} // namespace

QSize TNumbersTableView::sizeHint() const {
    // Every visible column, the row header when shown, the vertical scroll bar and the frame.
    const int frame = 2 * frameWidth();
    // The horizontal header's length is the sum of the visible section widths. FitColumns sets
    // these widths and then calls updateGeometry, so the hint follows them.
    int width = frame + horizontalHeader()->length();
    if (!verticalHeader()->isHidden())
        width += verticalHeader()->width();
    width += verticalScrollBar()->sizeHint().width();
    const QHeaderView* header = horizontalHeader();
    // The header minimum height set by FitColumns wins over its hint for two-line headers.
    // Example: frame 1 px, header 40 px, ShownRows 10 at 24 px gives 2 + 40 + 240 = 282 px.
    const int height = frame + std::max(header->minimumHeight(), header->sizeHint().height()) +
                       ShownRows * verticalHeader()->defaultSectionSize();
    return QSize(width, height);
}

// Fitted texts replace only horizontal display texts. Every other role and orientation passes
// through to the source.
QVariant TNumbersGridColours::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const auto fitted = m_headers.constFind(section);
        if (fitted != m_headers.constEnd())
            return *fitted;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

void TNumbersGridColours::SetHeaderText(int section, const QString& text) {
    // An unchanged text is skipped to avoid a needless repaint. The contains() test still stores a
    // section's first text even when it is empty. This proxy's signal does not reach FitColumns,
    // which listens to the source model, so no loop arises.
    if (m_headers.value(section) == text && m_headers.contains(section))
        return;
    m_headers.insert(section, text);
    emit headerDataChanged(Qt::Horizontal, section, section);
}

// Asks the views to fetch the name column's background again for all rows. An empty model emits
// nothing.
void TNumbersGridColours::RowMarksChanged() {
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, NumbersMT::ColName), index(rows - 1, NumbersMT::ColName),
                         {Qt::BackgroundRole});
}

QVariant TNumbersGridColours::data(const QModelIndex& index, int role) const {
    // The changed-row mark takes priority over the model's own background. RowChanged is given the
    // row's ID from the hidden ID column.
    if (role == Qt::BackgroundRole && index.column() == NumbersMT::ColName && RowChanged &&
        RowChanged(QIdentityProxyModel::data(index.siblingAtColumn(NumbersMT::ColID)).toInt()))
        return QBrush(QColor::fromRgb(QRgb(ChangedRgb)));
    if (role == Qt::BackgroundRole) {
        // The source gives a colour as an unsigned QRgb. Without one, an empty variant leaves the
        // view's default background.
        const QVariant rgb = QIdentityProxyModel::data(index, NumbersMT::BackgroundRgbRole);
        if (rgb.isValid())
            return QBrush(QColor::fromRgb(QRgb(rgb.toUInt())));
        return {};
    }
    return QIdentityProxyModel::data(index, role);
}

TNumbersLookupDelegate::TNumbersLookupDelegate(QAbstractItemModel* lookup, QObject* parent)
    : QStyledItemDelegate(parent), m_lookup(lookup) {}

QWidget* TNumbersLookupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    // Each entry shows column 1 and carries column 0 as its data, which is the value written to
    // the table.
    for (int r = 0; m_lookup && r < m_lookup->rowCount(); ++r)
        box->addItem(m_lookup->index(r, 1).data().toString(), m_lookup->index(r, 0).data());
    // A choice is posted at once, as the operator expects of a list in a grid.
    auto* self = const_cast<TNumbersLookupDelegate*>(this);
    connect(box, &QComboBox::activated, self, [self, box] { emit self->commitData(box); });
    return box;
}

void TNumbersLookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // A value with no list entry gives -1, leaving the box without a selection.
    box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toInt()));
}

void TNumbersLookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                          const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // Nothing is written while no entry is selected, so a value that matches no entry stays as it
    // is.
    if (box->currentIndex() >= 0)
        model->setData(index, box->currentData().toInt(), Qt::EditRole);
}

QWidget* TNumbersNumberDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The limit applies only when the default editor is a QLineEdit.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setMaxLength(NumbersTable::NumberLength);
    return editor;
}

TNumbersButtonDelegate::TNumbersButtonDelegate(quint16 captionId, QObject* parent)
    : QStyledItemDelegate(parent), m_captionId(captionId) {}

void TNumbersButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // The same arrow as the per-setting buttons beside the single settings; the words are in
    // the cell's hint.
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton button;
    // The button is inset 1 px from the cell. It looks enabled only when both the delegate and the
    // cell are enabled, and sunken while this cell holds the pending press.
    button.rect = option.rect.adjusted(1, 1, -1, -1);
    button.icon = style->standardIcon(m_captionId == kReadCaption ? QStyle::SP_ArrowDown
                                                                  : QStyle::SP_ArrowUp);
    button.iconSize = QSize(16, 16);
    button.state = QStyle::State_Raised;
    if (m_enabled && (option.state & QStyle::State_Enabled))
        button.state |= QStyle::State_Enabled;
    if (m_pressed.isValid() && m_pressed == index)
        button.state |= QStyle::State_Sunken;
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool TNumbersButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                         const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
    // Returning false while disabled leaves the event to the view.
    if (!m_enabled || !(option.state & QStyle::State_Enabled))
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A left press is remembered and consumed. Presses with other buttons fall through to the
        // view.
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = index;
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A click needs the release over the same cell that was pressed, inside its rectangle. Any
        // release clears the press and is consumed.
        const bool click = m_pressed.isValid() && m_pressed == index &&
                           option.rect.contains(mouse->position().toPoint());
        m_pressed = QPersistentModelIndex();
        if (click) {
            // The row's ID comes from the hidden ID column, not from the row number.
            const int id = index.siblingAtColumn(NumbersMT::ColID).data().toInt();
            emit Clicked(id);
        }
        return true;
    }
    return false;
}

void TNumbersGridBinding::SetRowButtonsEnabled(bool enabled) {
    // Nothing happens when both delegates already have the state. The buttons are painted rather
    // than real widgets, so the viewport must repaint to show the change.
    if (m_read->Enabled() == enabled && m_upload->Enabled() == enabled)
        return;
    m_read->SetEnabled(enabled);
    m_upload->SetEnabled(enabled);
    if (m_grid)
        m_grid->viewport()->update();
}

TNumbersGridBinding::TNumbersGridBinding(QTableView* grid, NumbersTable& table,
                                         QAbstractItemModel* incomingCallLookup,
                                         QAbstractItemModel* actionLookup, QObject* parent)
    : QObject(parent), m_grid(grid), m_model(new NumbersMT(table, this)),
      m_colours(new TNumbersGridColours(this)), m_incomingLookup(incomingCallLookup),
      m_actionLookup(actionLookup), m_read(new TNumbersButtonDelegate(kReadCaption, this)),
      m_upload(new TNumbersButtonDelegate(kUploadCaption, this)) {
    // Order: the proxy takes the model before the view takes the proxy. FitColumns runs after
    // setModel because it reads the grid's header.
    auto* colours = m_colours;
    colours->setSourceModel(m_model);
    grid->setModel(colours);
    grid->setColumnHidden(NumbersMT::ColID, true);
    grid->setColumnHidden(NumbersMT::ColIdInCmd, true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(false);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grid->horizontalHeader()->setSectionsMovable(false);
    grid->setWordWrap(false);
    // Rows are the font height plus 8 px, and sizeHint multiplies by this.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    FitColumns();
    // New texts (a language switch, a grid rebuilt for another version) or another font.
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this] { FitColumns(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { FitColumns(); });
    // Either lookup may be null; a null one gets no refit connections.
    for (QAbstractItemModel* lookup : {incomingCallLookup, actionLookup}) {
        if (!lookup)
            continue;
        connect(lookup, &QAbstractItemModel::dataChanged, this, [this] { FitColumns(); });
        connect(lookup, &QAbstractItemModel::rowsInserted, this, [this] { FitColumns(); });
    }
    grid->installEventFilter(this);
    grid->setItemDelegateForColumn(NumbersMT::ColNumber, new TNumbersNumberDelegate(this));
    auto* incoming = new TNumbersLookupDelegate(incomingCallLookup, this);
    // One delegate instance serves both action columns, because they share a lookup.
    auto* actions = new TNumbersLookupDelegate(actionLookup, this);
    grid->setItemDelegateForColumn(NumbersMT::ColIncomingCall, incoming);
    grid->setItemDelegateForColumn(NumbersMT::ColActionIn1, actions);
    grid->setItemDelegateForColumn(NumbersMT::ColActionIn2, actions);
    grid->setItemDelegateForColumn(NumbersMT::ColReadButton, m_read);
    grid->setItemDelegateForColumn(NumbersMT::ColUploadButton, m_upload);

    // Queued: the exchange waits with the event loop running, which must not happen inside
    // the view's own mouse handling (the view may even be gone when the wait ends).
    connect(
        m_read, &TNumbersButtonDelegate::Clicked, this,
        [this](int id) {
            // Without MayRun a click is always allowed. Without ReadRow (or UploadRow below) it is
            // dropped.
            if (ReadRow && (!MayRun || MayRun()))
                ReadRow(id);
        },
        Qt::QueuedConnection);
    connect(
        m_upload, &TNumbersButtonDelegate::Clicked, this,
        [this](int id) {
            if (UploadRow && (!MayRun || MayRun()))
                UploadRow(id);
        },
        Qt::QueuedConnection);
    // QPointer makes a row request that arrives after the view is gone do nothing. The identity
    // proxy keeps the table's row numbers, so row maps straight to the proxy index.
    QPointer<QTableView> view(grid);
    connect(&table, &NumbersTable::CurrentRowRequested, this, [view, colours](int row) {
        if (view)
            view->setCurrentIndex(colours->index(row, NumbersMT::ColNumber));
    });
}

// Stores the predicate used by TNumbersGridColours::data and repaints the marks at once.
void TNumbersGridBinding::MarkChangedRows(std::function<bool(int id)> changed) {
    m_colours->RowChanged = std::move(changed);
    ShowChangedRows();
}

void TNumbersGridBinding::ShowChangedRows() {
    m_colours->RowMarksChanged();
}

void TNumbersGridBinding::FitColumns() {
    // m_fitting stops a refit from starting again while one is running.
    if (m_fitting)
        return;
    m_fitting = true;
    QHeaderView* header = m_grid->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    // Header texts are measured in bold.
    const QFontMetrics headerMetrics(bold);
    const QFontMetrics cellMetrics(m_grid->font());
    const int margins = HeaderTextMargins(*header);
    // A cell's text sits between the item's margins; the drop-down of a list adds its arrow.
    const int cellMargins =
        2 * (m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1);
    // The scroll bar extent stands in for the width of the drop-down arrow.
    const int arrow = m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid);
    for (const DesignedWidth& designed : kDesignedWidths) {
        const QString text =
            m_model->headerData(designed.column, Qt::Horizontal, Qt::DisplayRole).toString();
        const QString shown = WrapHeaderText(text, headerMetrics, designed.width - margins);
        m_colours->SetHeaderText(designed.column, shown);
        // A column never gets narrower than its designed width.
        int width = std::max(designed.width, WidestLine(shown, headerMetrics) + margins);
        const QAbstractItemModel* lookup = designed.column == NumbersMT::ColIncomingCall
                                               ? m_incomingLookup
                                           : designed.column == NumbersMT::ColActionIn1 ||
                                                   designed.column == NumbersMT::ColActionIn2
                                               ? m_actionLookup
                                               : nullptr;
        if (lookup)
            width = std::max(width, WidestItem(lookup, cellMetrics) + cellMargins + arrow);
        if (designed.column == NumbersMT::ColName)
            width = std::max(width, cellMetrics.horizontalAdvance(
                                        m_model->index(0, NumbersMT::ColName).data().toString()) +
                                        cellMargins);
        m_grid->setColumnWidth(designed.column, width);
    }
    // Two-line headers need a taller header row.
    int lines = 1;
    for (const DesignedWidth& designed : kDesignedWidths)
        lines = std::max<int>(lines, int(m_colours->headerData(designed.column, Qt::Horizontal)
                                             .toString()
                                             .count(QLatin1Char('\n'))) +
                                         1);
    // Example: two lines at 15 px spacing with 8 px margins give 2·15 + 8 + 4 = 42 px.
    header->setMinimumHeight(lines * headerMetrics.lineSpacing() + margins + 4);
    m_grid->updateGeometry();
    m_fitting = false;
}

bool TNumbersGridBinding::eventFilter(QObject* watched, QEvent* event) {
    // A font change on the grid changes every measurement, so the columns are fitted again. The
    // event still goes on to the base filter.
    if (watched == m_grid && event->type() == QEvent::FontChange)
        FitColumns();
    return QObject::eventFilter(watched, event);
}
