#pragma once
// The configuration bar under the pages: restart, factory settings, read from and save to file.

#include <QWidget>

class QGroupBox;
class QPushButton;

class TConfigBar : public QWidget {
    Q_OBJECT
public:
    explicit TConfigBar(QWidget* parent = nullptr);

    void SetRestartEnabled(bool enabled);
    void SetFactorySettingsEnabled(bool enabled);
    void SetFileButtonsEnabled(bool enabled); // ReadFromFileBtn, SaveToFileBtn
    void Relabel();

signals:
    void RestartClicked();
    void FactorySettingsClicked();
    void ReadFromFileClicked();
    void SaveToFileClicked();

private:
    QGroupBox* ConfGBox = nullptr;
    QPushButton* RestartBtn = nullptr;
    QPushButton* FactorySettingsBtn = nullptr;
    QPushButton* ReadFromFileBtn = nullptr;
    QPushButton* SaveToFileBtn = nullptr;
};
