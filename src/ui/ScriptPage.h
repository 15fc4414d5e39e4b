#pragma once
// The "Script" page: the script editor and its bottom bar (load, save, send).

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

class TScriptPage : public QWidget {
    Q_OBJECT
public:
    explicit TScriptPage(QWidget* parent = nullptr);

    QString ScriptText() const;
    void SetScriptText(const QString& text);
    // ScriptUploadBtn: the enabling rules set it; the update mode enables it.
    void SetUploadEnabled(bool enabled);
    void Relabel();

signals:
    void LoadClicked();   // LoadBtn
    void SaveClicked();   // SaveScriptBtn
    void UploadClicked(); // ScriptUploadBtn

private:
    QPlainTextEdit* ScriptM = nullptr;
    QPushButton* LoadBtn = nullptr;
    QPushButton* SaveScriptBtn = nullptr;
    QPushButton* ScriptUploadBtn = nullptr;
};
