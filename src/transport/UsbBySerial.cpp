// "usb:serial=SN": the USB unit found by the serial number it tells, each attached unit asked
// once. A unit whose USB descriptor carries the same number is asked first, so that usually
// one probe is all it takes.

#include "firmware/DeviceIdentity.h"
#include "protocol/Exchange.h"
#include "resources/StringTable.h"
#include "transport/ConnectionManager.h"
#include "transport/HIDComm.h"
#include "transport/UsbLink.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr quint16 kNoUsbDevice = 338;
constexpr quint16 kNoUnitWithSerial = 1901;
constexpr quint16 kUnitTold = 1902;
constexpr quint16 kUnitToldNone = 1903;

} // namespace

Outcome ConnectionManager::ConnectUsbBySerial(const QString& serial) {
    const QString asked = QStringLiteral("usb:serial=") + serial;
    std::vector<HIDComm::Unit> units =
        HIDComm::Enumerate(HIDComm::KorvelVendorId, HIDComm::KorvelProductId);
    std::stable_partition(units.begin(), units.end(), [&serial](const HIDComm::Unit& unit) {
        return QString::fromStdWString(unit.SerialNumber) == serial;
    });
    QStringList seen;
    m_wantedSerial = serial;
    for (const HIDComm::Unit& unit : units) {
        const QString name = UsbPortName(QString::fromStdString(unit.Path));
        // By its node, for this open and every later one (a restart reopens the same unit).
        m_usb.Hid().Select(unit.Path, {});
        m_openFailure = Outcome::Done();
        m_probedSerial.clear();
        m_identity.HandleSerialNumber(QString());
        if (OpenUsbLink(name, OpenTimeout, true, false)) {
            m_wantedSerial.clear();
            return UsbLinkTaken(StepName::Connect(asked));
        }
        const Outcome handshake = m_exchange.LastOutcome(QString());
        QString what;
        if (!m_openFailure.Ok())
            what = m_openFailure.Detail; // busy, no rights
        else if (!m_probedSerial.isEmpty())
            what = LoadText(kUnitTold).arg(m_probedSerial);
        else if (!handshake.Ok())
            what = handshake.CauseText();
        else
            what = LoadText(kUnitToldNone); // a unit in its bootloader tells none
        seen.append(name + QStringLiteral(" (") + what + QLatin1Char(')'));
    }
    m_wantedSerial.clear();
    m_usb.Hid().Select({}, {});
    QString why = LoadText(kNoUnitWithSerial).arg(serial);
    why += seen.isEmpty() ? QStringLiteral(" (") + LoadText(kNoUsbDevice) + QLatin1Char(')')
                          : QLatin1Char('\n') + seen.join(QLatin1Char('\n'));
    return Outcome::Failure(Outcome::Cause::NotConnected, StepName::Connect(asked), why);
}
