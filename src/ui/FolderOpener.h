#pragma once
// "Open folder" for the status bar's note and the history's rows: the desktop's file manager
// is asked through xdg-open; when it cannot be started or says it could not open the folder,
// NotOpened tells the window, which shows the operator the path to copy instead.

#include <QObject>
#include <QString>

class TFolderOpener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The program that opens a folder on this desktop; tests name another one.
    QString Program = QStringLiteral("xdg-open");

    // Asks for the folder to be shown; the answer comes later, as NotOpened when it failed.
    void Open(const QString& folder);

signals:
    void NotOpened(const QString& folder);
};
