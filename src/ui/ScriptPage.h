#pragma once
// The "Script" page: the script editor and its bottom bar (load, save, send) with the progress
// of a transfer. The editor shows the core's script and hands the operator's edits back to it.

#include <QWidget>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class ScriptDocument;

class TScriptPage : public QWidget {
    Q_OBJECT
public:
    explicit TScriptPage(QWidget* parent = nullptr);

    QString ScriptText() const;
    void SetScriptText(const QString& text);
    // ScriptUploadBtn: the enabling rules set it; the update mode enables it.
    void SetUploadEnabled(bool enabled);
    void Relabel();

    // The editor follows the script (a load replaces it) and every edit goes into it.
    void ShowScript(ScriptDocument& script);
    // Lines acknowledged out of the lines sent; stays after the transfer to show where it ended.
    void ShowUploadProgress(int sent, int total);

signals:
    void LoadClicked();   // LoadBtn
    void SaveClicked();   // SaveScriptBtn
    void UploadClicked(); // ScriptUploadBtn

private:
    QPlainTextEdit* ScriptM = nullptr;
    QPushButton* LoadBtn = nullptr;
    QPushButton* SaveScriptBtn = nullptr;
    QPushButton* ScriptUploadBtn = nullptr;
    QProgressBar* ScriptPrgBar = nullptr;
    bool m_showingScript = false;
};
