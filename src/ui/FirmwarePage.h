#pragma once
// The "Firmware Updater" page: start and stop buttons and the transfer progress.

#include <QWidget>

#include <functional>

class DeviceSession;
class QLabel;
class QProgressBar;
class QPushButton;

class TFirmwarePage : public QWidget {
    Q_OBJECT
public:
    explicit TFirmwarePage(QWidget* parent = nullptr);

    void SetUpdateEnabled(bool enabled); // FWUpdBtn "UPDATE"
    void SetStopEnabled(bool enabled);   // StopUpdBtn "STOP UPDATE"
    // The bar (done * 100 / total, whole percent) and the "done / total" text; total 0 shows
    // "0 / 0" and an empty bar.
    void ShowProgress(int done, int total);
    void Relabel();

    // The page's behaviour: "UPDATE" runs the update, "STOP UPDATE" stops it, the buttons and
    // the progress follow it. linkOpen tells whether "UPDATE" may be enabled when it ends.
    void ConnectTo(DeviceSession& session, std::function<bool()> linkOpen);

signals:
    void UpdateClicked();
    void StopClicked();

private:
    QPushButton* FWUpdBtn = nullptr;
    QPushButton* StopUpdBtn = nullptr;
    QProgressBar* PrgBar = nullptr;
    QLabel* FWProgressL = nullptr;
};
