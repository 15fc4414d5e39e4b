#pragma once
// The values of the single settings as the operator sees them: one value per setting, with a
// changed signal. Replies and file lines set them, the window's controls show and edit them,
// uploads and file saves take them from here.

#include "config/Setting.h"

#include <QObject>
#include <QString>

#include <array>

class SettingsValues : public QObject {
    Q_OBJECT
public:
    explicit SettingsValues(QObject* parent = nullptr);

    // Numbers: spins, list codes (kept even when the list has no entry for them), flags 0/1.
    // Outputs: the mode code. Texts: the device name and input texts.
    int Number(Setting s) const { return m_values[Index(s)].Number; }
    QString Text(Setting s) const { return m_values[Index(s)].Text; }
    // Each setter returns true when the stored value changed (Changed was emitted).
    bool SetNumber(Setting s, int value);
    bool SetText(Setting s, const QString& text);

    // Outputs only: the period, and whether its spin takes input. Changing the mode applies
    // the mode rule: Pulse sets the period to 5 and enables it, any other mode sets 0 and
    // disables it. A received mode is therefore set before its period.
    int Period(Setting output) const { return m_values[Index(output)].Period; }
    bool SetPeriod(Setting output, int seconds);
    bool PeriodEnabled(Setting output) const;

    static bool IsText(Setting s);
    static bool IsOutput(Setting s);

signals:
    void Changed(Setting setting);

private:
    struct Value {
        int Number = 0;
        int Period = 0;
        QString Text;
    };
    static std::size_t Index(Setting s) { return std::size_t(s); }

    std::array<Value, SettingCount> m_values;
};
