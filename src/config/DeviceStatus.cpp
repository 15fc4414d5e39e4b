/*
 * Keeps the device's live state and switches its outputs by hand. RegisterHandlers sends each
 * status reply line to ApplyStatusReply, which fills inputs, outputs, signal and voltages in field
 * order and emits Changed once per line that gets past its header. Reset clears everything and
 * also emits Changed. SendOutputAction picks SET or RESTORE from the stored output state, so it
 * follows the last reply applied.
 */
#include "config/DeviceStatus.h"

#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "resources/StringTable.h"

#include <QLocale>
#include <QStringList>

namespace {

constexpr quint16 kActivated = 616;
constexpr quint16 kDeactivated = 617;
constexpr quint16 kOn = 618;
constexpr quint16 kOff = 619;
constexpr quint16 kRestore = 118;
constexpr quint16 kSet = 119;

// A decimal number with "." whatever the regional settings.
bool ParseVoltage(const QString& text, double* value) {
    bool ok = false;
    // The C locale reads "12.5" the same under any regional settings; trimming lets surrounding
    // spaces pass.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok)
        *value = v;
    return ok;
}

} // namespace

DeviceStatus::DeviceStatus(Exchange& exchange, QObject* parent)
    : QObject(parent), m_exchange(exchange) {}

void DeviceStatus::RegisterHandlers(Dispatcher& dispatcher) {
    dispatcher.RegisterHandler(StatusReply,
                               [this](const FrameFields& f) { ApplyStatusReply(f.Line()); });
}

QString DeviceStatus::InputHint(bool active) {
    return LoadText(active ? kActivated : kDeactivated);
}

QString DeviceStatus::OutputHint(bool on) {
    return LoadText(on ? kOn : kOff);
}

QString DeviceStatus::OutputCaption(bool on) {
    return LoadText(on ? kRestore : kSet);
}

void DeviceStatus::Reset() {
    In1Active = In2Active = Out1On = Out2On = false;
    SignalLevel = 0;
    SupplyVoltage = BatteryVoltage = 0;
    emit Changed();
}

void DeviceStatus::ApplyStatusReply(const QString& line) {
    if (!line.startsWith(QStringLiteral("$$")))
        return;
    const QStringList fields = SplitFields(line.mid(2));
    // A line with fewer than two fields returns before notify exists, so no Changed is emitted for
    // it.
    if (fields.size() < 2)
        return;
    // Emitted once at the end, also when a bad field stopped the update part-way.
    struct Notify {
        DeviceStatus* self;
        ~Notify() { emit self->Changed(); }
    } notify{this};
    qint32 inputs = 0;
    if (fields.size() <= 2 || !ParseDecimal(fields.at(2), &inputs))
        return;
    // Example: inputs 2 (binary 10) has bit 0 clear and bit 1 set, so In1Active becomes true and
    // In2Active false.
    In1Active = BitActive(inputs, 1);
    In2Active = BitActive(inputs, 2);
    qint32 outputs = 0;
    if (fields.size() <= 3 || !ParseDecimal(fields.at(3), &outputs))
        return;
    Out1On = BitActive(outputs, 1);
    Out2On = BitActive(outputs, 2);
    qint32 signal = 0;
    if (fields.size() <= 4 || !ParseDecimal(fields.at(4), &signal))
        return;
    SignalLevel = signal;
    double volts = 0;
    if (fields.size() <= 5 || !ParseVoltage(fields.at(5), &volts))
        return;
    SupplyVoltage = volts;
    if (fields.size() <= 6 || !ParseVoltage(fields.at(6), &volts))
        return;
    BatteryVoltage = volts;
}

bool DeviceStatus::SendOutputAction(int output) {
    const bool on = OutputOn(output);
    qint16 command = 0;
    // Any output other than 1 is handled as output 2.
    if (output == 1)
        command = on ? Out1Restore : Out1Set;
    else
        command = on ? Out2Restore : Out2Set;
    return m_exchange.SendAndWait(m_exchange.BuildMessage(command, QString()), 0);
}
