/*
 * Builds the window's enabling rules from four lists of button names, resolved once into button
 * pointers when the rules are constructed. Each setter enables or disables one list as a whole.
 * The name lists live in function statics built on first use, and the device list adds every
 * setting's own read and upload button. Some names sit on several lists, so the order of the
 * SetAll calls decides their final state.
 */
#include "ui/EnablingRules.h"

#include "ui/OperationButtons.h"
#include "ui/SettingNames.h"

#include <QPushButton>
#include <QWidget>

#include <stdexcept>

namespace {

// findChild searches the whole widget tree under the window by object name. A missing name throws
// rather than leaving that button out of its list.
QList<QPushButton*> Resolve(const QWidget& window, const QStringList& names) {
    QList<QPushButton*> buttons;
    for (const QString& name : names) {
        auto* button = window.findChild<QPushButton*>(name);
        if (!button)
            throw std::logic_error("enabling rules: no button " + name.toStdString());
        buttons.append(button);
    }
    return buttons;
}

void SetAll(const QList<QPushButton*>& buttons, bool enabled) {
    for (QPushButton* b : buttons)
        b->setEnabled(enabled);
}

} // namespace

const QStringList& TEnablingRules::DeviceButtonNames() {
    static const QStringList names = [] {
        // The pages' bottom bars, files, output switches, the numbers.
        QStringList list{"ReadSetupBtn",        "UploadSetupBtn",   "ReadInBtn",
                         "UploadInBtn",         "ReadStatusBtn",    "ReadFromFileBtn",
                         "SaveToFileBtn",       "SetActionOut1Btn", "SetActionOut2Btn",
                         "ReadAllNumsBtnClick", "UploadAllNumsBtn"};
        // The read and upload button of every single setting, as its row names them.
        for (int i = 0; i < SettingCount; ++i) {
            const SettingControlNames row = ControlNamesOf(Setting(i));
            list << row.Read << row.Upload;
        }
        return list;
    }();
    return names;
}

// The operation table's buttons, as the configuration bar names them.
static QStringList OperationButtonNames() {
    QStringList names;
    for (const OperationButton& b : ConfigBarOperations())
        names << QLatin1String(b.ObjectName);
    return names;
}

const QStringList& TEnablingRules::AnyPageButtonNames() {
    static const QStringList names = QStringList{"ScriptUploadBtn"} + OperationButtonNames();
    return names;
}

const QStringList& TEnablingRules::ConfigButtonNames() {
    static const QStringList names =
        OperationButtonNames() + QStringList{"ReadFromFileBtn", "SaveToFileBtn"};
    return names;
}

const QStringList& TEnablingRules::FileButtonNames() {
    static const QStringList names{"ReadFromFileBtn", "SaveToFileBtn"};
    return names;
}

TEnablingRules::TEnablingRules(const QWidget& window)
    : m_device(Resolve(window, DeviceButtonNames())),
      m_anyPage(Resolve(window, AnyPageButtonNames())),
      m_config(Resolve(window, ConfigButtonNames())), m_files(Resolve(window, FileButtonNames())) {}

// The config list is set last and wins where lists overlap. With enable true and pageLocked true,
// ReadFromFileBtn is first disabled as a device button and then enabled again as a config button.
void TEnablingRules::SetDeviceControls(bool enable, bool pageLocked) {
    SetAll(m_device, enable && !pageLocked);
    SetAll(m_anyPage, enable);
    SetConfigButtons(enable);
}

void TEnablingRules::SetConfigButtons(bool enable) {
    SetAll(m_config, enable);
}

void TEnablingRules::SetFileButtons(bool pageAllowsFiles) {
    SetAll(m_files, pageAllowsFiles);
}
