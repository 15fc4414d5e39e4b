#pragma once
// The configuration bar under the pages: the operation table's buttons (restart, factory
// settings), then read from and save to file.

#include <QWidget>

#include <vector>

class QGroupBox;
class QPushButton;
struct OperationSpec;

class TConfigBar : public QWidget {
    Q_OBJECT
public:
    explicit TConfigBar(QWidget* parent = nullptr);

    void SetOperationsEnabled(bool enabled);
    void SetFileButtonsEnabled(bool enabled); // ReadFromFileBtn, SaveToFileBtn
    void Relabel();

signals:
    // The row of the operation whose button was clicked.
    void OperationClicked(const OperationSpec* op);
    void ReadFromFileClicked();
    void SaveToFileClicked();

private:
    struct OperationControl {
        const OperationSpec* Op;
        QPushButton* Button;
    };

    QGroupBox* ConfGBox = nullptr;
    std::vector<OperationControl> m_operations;
    QPushButton* ReadFromFileBtn = nullptr;
    QPushButton* SaveToFileBtn = nullptr;
};
