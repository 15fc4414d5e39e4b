#pragma once
// The enabling rules of the window as tables: one table of controls per rule, by the names the
// controls carry; the single settings' read and upload buttons come from the settings' rows. The
// tables are resolved once against the built window; a name that finds no button is a layout fault
// and stops the start (it would silently leave a button enabled).

#include <QList>
#include <QStringList>

class QPushButton;
class QWidget;

class TEnablingRules {
public:
    // Enabled exactly when enable is true and the page is neither Script nor Firmware Updater.
    static const QStringList& DeviceButtonNames();
    // Enabled exactly when enable is true, whatever the page.
    static const QStringList& AnyPageButtonNames();
    // SetConfigButtons: enabled exactly when enable is true.
    static const QStringList& ConfigButtonNames();
    // TabsetChange: enabled exactly when the page is neither Script nor Firmware Updater.
    static const QStringList& FileButtonNames();

    explicit TEnablingRules(const QWidget& window);

    void SetDeviceControls(bool enable, bool pageLocked);
    void SetConfigButtons(bool enable);
    void SetFileButtons(bool pageAllowsFiles);

private:
    QList<QPushButton*> m_device;
    QList<QPushButton*> m_anyPage;
    QList<QPushButton*> m_config;
    QList<QPushButton*> m_files;
};
