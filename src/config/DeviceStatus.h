#pragma once
// The device's live state from the status reply 40: inputs, outputs, GSM signal, supply and
// battery voltage; and the hand switching of the outputs (SET / RESTORE).

#include <QObject>
#include <QString>

class Dispatcher;
class Exchange;

class DeviceStatus : public QObject {
    Q_OBJECT
public:
    static constexpr qint16 StatusReply = 40;
    static constexpr qint16 StatusRequest = 41;
    // Output switching: SET (output off now) and RESTORE (output on now).
    static constexpr qint16 Out1Set = 393;
    static constexpr qint16 Out1Restore = 396;
    static constexpr qint16 Out2Set = 399;
    static constexpr qint16 Out2Restore = 402;

    explicit DeviceStatus(Exchange& exchange, QObject* parent = nullptr);

    void RegisterHandlers(Dispatcher& dispatcher);

    // A clear bit is active: In 1 / Out 1 bit 0, In 2 / Out 2 bit 1.
    static bool BitActive(int field, int item) { return (field & (item == 1 ? 1 : 2)) == 0; }

    // Splits the whole line itself; applies the fields in order and stops at the first one
    // that is missing or no number (what was applied stays).
    void ApplyStatusReply(const QString& line);
    // The switch button of the output: SET when it is off, RESTORE when it is on.
    bool SendOutputAction(int output);
    // Back to the state before any reply: everything inactive.
    void Reset();

    bool InputActive(int input) const { return input == 1 ? In1Active : In2Active; }
    bool OutputOn(int output) const { return output == 1 ? Out1On : Out2On; }
    // Texts in the current language: panel hints and button captions.
    static QString InputHint(bool active); // "Activated" / "Deactivated"
    static QString OutputHint(bool on);    // "On" / "Off"
    static QString OutputCaption(bool on); // "RESTORE" / "SET"

    bool In1Active = false;
    bool In2Active = false;
    bool Out1On = false;
    bool Out2On = false;
    int SignalLevel = 0;       // percent
    double SupplyVoltage = 0;  // volts
    double BatteryVoltage = 0; // volts

signals:
    void Changed();

private:
    Exchange& m_exchange;
};
