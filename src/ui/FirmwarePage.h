#pragma once
// The "Firmware Updater" page: start and stop buttons and the transfer progress.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class TFirmwarePage : public QWidget {
    Q_OBJECT
public:
    explicit TFirmwarePage(QWidget* parent = nullptr);

    void SetUpdateEnabled(bool enabled); // FWUpdBtn "UPDATE"
    void SetStopEnabled(bool enabled);   // StopUpdBtn "STOP UPDATE"
    // The bar and the "done / total" text; total 0 shows "0 / 0" and an empty bar.
    void ShowProgress(int done, int total);
    void Relabel();

signals:
    void UpdateClicked();
    void StopClicked();

private:
    QPushButton* FWUpdBtn = nullptr;
    QPushButton* StopUpdBtn = nullptr;
    QProgressBar* PrgBar = nullptr;
    QLabel* FWProgressL = nullptr;
};
