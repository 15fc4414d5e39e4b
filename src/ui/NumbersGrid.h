#pragma once
// The authorized numbers grid over NumbersMT: hidden key columns, the row colours, drop-down
// lists that store the code, check boxes, the per-row Read and Upload buttons, and the row the
// core asks to make current.

#include <QIdentityProxyModel>
#include <QStyledItemDelegate>

#include <functional>

class AuthorizedNumbers;
class NumbersMT;
class QAbstractItemModel;
class QTableView;

// Turns the table's background colours into the brush the view paints.
class TNumbersGridColours : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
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

signals:
    void Clicked(int id);

private:
    quint16 m_captionId;
    QPersistentModelIndex m_pressed;
};

// Puts the table into the grid and wires the row buttons to the numbers' operations. The
// lookup tables are the page's IncomingCallMT and ActionInsMT.
class TNumbersGridBinding : public QObject {
    Q_OBJECT
public:
    TNumbersGridBinding(QTableView* grid, NumbersMT& table, AuthorizedNumbers& numbers,
                        QAbstractItemModel* incomingCallLookup, QAbstractItemModel* actionLookup,
                        QObject* parent = nullptr);

    TNumbersButtonDelegate* ReadButtons() const { return m_read; }
    TNumbersButtonDelegate* UploadButtons() const { return m_upload; }

    // Whether a row button may start its exchange now (not while another operation waits).
    std::function<bool()> MayRun;
    // What a row's Read and Upload buttons do.
    std::function<void(int id)> ReadRow;
    std::function<void(int id)> UploadRow;

private:
    QTableView* m_grid;
    TNumbersButtonDelegate* m_read;
    TNumbersButtonDelegate* m_upload;
};
