#pragma once
// The authorized numbers grid over NumbersMT: hidden key columns, the row colours, drop-down
// lists that store the code, check boxes, the per-row Read and Upload buttons, and the row the
// core asks to make current.

#include <QHash>
#include <QIdentityProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class NumbersMT;
class NumbersTable;
class QAbstractItemModel;

// The grid: it asks for room to show ShownRows rows and every column without scrolling.
class TNumbersTableView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    static constexpr int ShownRows = 12;
    QSize sizeHint() const override;
};

// Turns the table's background colours into the brush the view paints, and shows the header
// texts as the grid fitted them to their columns.
class TNumbersGridColours : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // The text shown for a column's header; the table's own text until set.
    void SetHeaderText(int section, const QString& text);
    // Whether the row of that ID changed since it was last read or uploaded: its first cell
    // is marked. Ask again with RowMarksChanged.
    std::function<bool(int id)> RowChanged;
    void RowMarksChanged();

    static constexpr quint32 ChangedRgb = 0xFFF2A8; // as a changed setting's field

private:
    QHash<int, QString> m_headers;
};

// A drop-down list of a lookup table (column 0 the code ID, column 1 the text MODE); the
// choice is posted at once.
class TNumbersLookupDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TNumbersLookupDelegate(QAbstractItemModel* lookup, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    QAbstractItemModel* m_lookup;
};

// The phone number: at most the table field's length.
class TNumbersNumberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

// A push button drawn in every row; a click reports the row's ID.
class TNumbersButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TNumbersButtonDelegate(quint16 captionId, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The row buttons follow the window's device controls: shown and taken as disabled
    // while those are.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool Enabled() const { return m_enabled; }

signals:
    void Clicked(int id);

private:
    quint16 m_captionId;
    QPersistentModelIndex m_pressed;
    bool m_enabled = true;
};

// Puts the table into the grid and wires the row buttons to the numbers' operations. The
// lookup tables are the page's IncomingCallMT and ActionInsMT.
class TNumbersGridBinding : public QObject {
    Q_OBJECT
public:
    TNumbersGridBinding(QTableView* grid, NumbersTable& table,
                        QAbstractItemModel* incomingCallLookup, QAbstractItemModel* actionLookup,
                        QObject* parent = nullptr);

    TNumbersButtonDelegate* ReadButtons() const { return m_read; }
    TNumbersButtonDelegate* UploadButtons() const { return m_upload; }
    // Rows changed since they were last read or uploaded are marked as the predicate says;
    // ShowChangedRows asks it again.
    void MarkChangedRows(std::function<bool(int id)> changed);
    void ShowChangedRows();
    // The rows' read and upload arrows, with the other device controls.
    void SetRowButtonsEnabled(bool enabled);

    // Whether a row button may start its exchange now (not while another operation waits).
    std::function<bool()> MayRun;
    // What a row's Read and Upload buttons do.
    std::function<void(int id)> ReadRow;
    std::function<void(int id)> UploadRow;

    // Widens columns and wraps header texts so that no header or list text is cut, in the
    // current language and font. Runs by itself when the texts or the font change.
    void FitColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_grid;
    NumbersMT* m_model;
    TNumbersGridColours* m_colours;
    QAbstractItemModel* m_incomingLookup;
    QAbstractItemModel* m_actionLookup;
    TNumbersButtonDelegate* m_read;
    TNumbersButtonDelegate* m_upload;
    bool m_fitting = false;
};
