#pragma once
// The operator dialogs answered by real message boxes and file dialogs over the main window.

#include "ui/OperatorDialogs.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>

class QWidget;

class TWidgetDialogs : public OperatorDialogs {
public:
    explicit TWidgetDialogs(QWidget* parent) : m_parent(parent) {}

    void Error(const QString& text) override;
    // While a device error box is open, further reports are counted in it instead of opening
    // a box each (the traffic log keeps every report).
    void DeviceError(const QString& text) override;
    void Information(const QString& text) override;
    void Warning(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    bool AskYesNoDefaultYes(const QString& text) override;
    bool AskOkCancel(const QString& text) override;
    QString OpenFile(const QString& title, const QString& filter) override;
    QString SaveFile(const QString& title, const QString& filter,
                     const QString& defaultSuffix) override;
    void InformationNonBlocking(const QString& text) override;
    void ErrorNonBlocking(const QString& text) override;
    // The path selectable, and a button that copies it.
    void ShowPath(const QString& text, const QString& path) override;

    // "Text files (*.txt)|*.txt|All Files (*.*)|*.*" becomes
    // "Text files (*.txt);;All Files (*.*)"; a filter already in Qt form stays as it is.
    static QString ToQtFilter(const QString& filter);

private:
    void ShowNonBlocking(QMessageBox::Icon icon, const QString& text);
    QString Title() const;

    QPointer<QWidget> m_parent;
    QPointer<QMessageBox> m_deviceErrorBox;
    int m_moreDeviceErrors = 0;
};
