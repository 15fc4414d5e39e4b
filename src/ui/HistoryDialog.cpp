/*
 * Builds the history dialog and its status-bar button, fills the table from the rows handed to
 * ShowRows, and turns the selected row into a FolderWanted request. ShowRows keeps a copy of the
 * rows, so SelectedFile can map a table row back to its entry's file. Relabel rebuilds every text
 * and the column widths; it runs after each fill as well as on a language change. The button and
 * the every-unit box only emit RowsWanted, and the caller answers with ShowRows.
 */
#include "ui/HistoryDialog.h"

#include "history/HistoryExport.h"
#include "resources/StringTable.h"
#include "ui/WidgetNaming.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// HistoryCells must give at least this many cells, because ShowRows reads cells 0 to 10.
constexpr int kColumns = 11;
constexpr int kFileColumn = 10;
// Ids in the string table that LoadText reads.
constexpr quint16 kButton = 1723;
constexpr quint16 kButtonHint = 1724;
constexpr quint16 kTitleOfUnit = 1725;
constexpr quint16 kTitleOfAll = 1726;
constexpr quint16 kKeep = 1727;
constexpr quint16 kOpenFolder = 1728;
constexpr quint16 kClose = 1729;
constexpr quint16 kNoRows = 1710;
constexpr quint16 kNoRowsOfUnit = 2007;
constexpr quint16 kEveryUnit = 2008;

// The program's column names its version too: rows of several releases stand side by side.
QStringList Cells(const HistoryEntry& e) {
    QStringList cells = HistoryCells(e);
    // Needs at least two cells.
    cells[1] += QLatin1Char(' ') + e.Version;
    return cells;
}

} // namespace

THistoryDialog::THistoryDialog(QStatusBar& bar, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HistoryDlg"));
    m_button = MakeNamed<QToolButton>("HistoryBtn");
    m_button->setAutoRaise(true);
    // As a permanent widget, the button is not covered by the bar's temporary messages.
    bar.addPermanentWidget(m_button);
    m_keep = MakeNamed<QCheckBox>("HistoryCB");
    // History is kept by default; the stored window setting may change this later.
    m_keep->setChecked(true);
    m_everyUnit = MakeNamed<QCheckBox>("HistoryAllCB");
    m_shown = MakeNamed<QLabel>("HistoryUnitLbl");
    // Selectable, so the operator can copy the serial out of it.
    m_shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_table = MakeNamed<QTableWidget>("HistoryTable", 0, kColumns);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_openFolder = MakeNamed<QPushButton>("HistoryOpenFolderBtn");
    // Stays disabled until a row that names a file is selected.
    m_openFolder->setEnabled(false);
    m_close = MakeNamed<QPushButton>("HistoryCloseBtn");

    auto* top = new QHBoxLayout;
    top->addWidget(m_shown, 1);
    top->addWidget(m_everyUnit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_keep);
    buttons->addStretch(1);
    buttons->addWidget(m_openFolder);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(900, 400);

    connect(m_button, &QToolButton::clicked, this, &THistoryDialog::RowsWanted);
    connect(m_keep, &QCheckBox::toggled, this, &THistoryDialog::KeepHistoryChanged);
    // Toggling the box asks for the rows again, just as the button does.
    connect(m_everyUnit, &QCheckBox::toggled, this, &THistoryDialog::RowsWanted);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { FollowSelection(); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { OpenFolder(); });
    connect(m_openFolder, &QPushButton::clicked, this, [this] { OpenFolder(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    // Gives the controls their texts before the dialog is first shown.
    Relabel();
}

bool THistoryDialog::KeepHistory() const {
    return m_keep->isChecked();
}

bool THistoryDialog::EveryUnit() const {
    return m_everyUnit->isChecked();
}

void THistoryDialog::ShowRows(const QString& serial, const QList<HistoryEntry>& rows) {
    m_serial = serial;
    m_rows = rows;
    // clearContents deletes the old items. The new items belong to the table.
    m_table->clearContents();
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = Cells(rows.at(r));
        for (int c = 0; c < kColumns; ++c)
            m_table->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    // Relabelled first: the columns fit the headings of the current language too.
    Relabel();
    // The latest operation is the one a technician looks for first.
    if (!rows.isEmpty())
        m_table->scrollToBottom();
    // The refill can drop the selection, so the button state is worked out again.
    FollowSelection();
}

QString THistoryDialog::SelectedFile() const {
    const int row = m_table->currentRow();
    // currentRow can outlive the selection, and a row past m_rows has no entry. An entry with an
    // empty File gives an empty result, which disables the button.
    if (row < 0 || row >= m_rows.size() || m_table->selectedItems().isEmpty())
        return QString();
    return m_rows.at(row).File;
}

void THistoryDialog::FollowSelection() {
    m_openFolder->setEnabled(!SelectedFile().isEmpty());
}

void THistoryDialog::OpenFolder() {
    const QString file = SelectedFile();
    if (!file.isEmpty())
        emit FolderWanted(QFileInfo(file).absoluteDir().absolutePath());
}

void THistoryDialog::Relabel() {
    m_button->setText(LoadText(kButton));
    m_button->setToolTip(LoadText(kButtonHint));
    // %1 in the unit's title takes the serial.
    setWindowTitle(m_serial.isEmpty() ? LoadText(kTitleOfAll)
                                      : LoadText(kTitleOfUnit).arg(m_serial));
    m_table->setHorizontalHeaderLabels(HistoryHeadings());
    // Measured in the fonts the dialog will show them in, also before it was ever shown; an
    // empty list still fits its headings.
    ensurePolished();
    // With the last section stretched, only the columns before it shrink to their contents.
    m_table->resizeColumnsToContents();
    QString shown = windowTitle();
    if (m_rows.isEmpty())
        shown += QLatin1Char('\n') +
                 (m_serial.isEmpty() ? LoadText(kNoRows) : LoadText(kNoRowsOfUnit).arg(m_serial));
    m_shown->setText(shown);
    m_everyUnit->setText(LoadText(kEveryUnit));
    m_keep->setText(LoadText(kKeep));
    m_openFolder->setText(LoadText(kOpenFolder));
    m_close->setText(LoadText(kClose));
}
