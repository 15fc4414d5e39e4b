#pragma once
// The service history in the window: a small button on the status bar, and the dialog it
// opens with the connected unit's rows (every unit's when none is connected). A row that names
// a backup or settings file offers that file's folder. The setting that keeps the history
// lives in the dialog and is stored with the window's settings ("HistoryCB"). The rows come
// from the core; this only shows them.

#include "history/HistoryEntry.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QToolButton;

class THistoryDialog : public QDialog {
    Q_OBJECT
public:
    // Puts its button on the bar; the dialog stays hidden until the button is clicked.
    THistoryDialog(QStatusBar& bar, QWidget* parent);

    // serial: the unit the rows are of; empty: every unit.
    void ShowRows(const QString& serial, const QList<HistoryEntry>& rows);
    bool KeepHistory() const;
    // The operator asked for every unit's rows, whichever unit is connected.
    bool EveryUnit() const;
    QString SelectedFile() const;
    void Relabel();

    QToolButton* Button() const { return m_button; }

signals:
    // The status bar's button: the rows are wanted.
    void RowsWanted();
    void KeepHistoryChanged(bool keep);
    // The selected row's file is wanted in its folder.
    void FolderWanted(const QString& folder);

private:
    void FollowSelection();
    void OpenFolder();

    QToolButton* m_button = nullptr;
    QCheckBox* m_keep = nullptr;
    QCheckBox* m_everyUnit = nullptr;
    QLabel* m_shown = nullptr; // which unit the rows are of, and when there are none
    QTableWidget* m_table = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_close = nullptr;
    QString m_serial;
    QList<HistoryEntry> m_rows;
};
