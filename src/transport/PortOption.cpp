/*
 * Parses the trimmed --port value into a PortOption, trying auto, usb and the usb: prefix in turn
 * before taking it as a serial port path; UsbPortName builds the usb: form that parses back as a
 * HID path.
 */
#include "transport/PortOption.h"

namespace {

const QLatin1String kUsbPrefix("usb:");
const QLatin1String kSerialPrefix("serial=");

} // namespace

PortOption ParsePortOption(const QString& value) {
    const QString wanted = value.trimmed();
    PortOption option;
    if (wanted.isEmpty())
        return option;
    if (wanted.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        option.What = PortOption::Auto;
    } else if (wanted.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0) {
        option.What = PortOption::Usb;
    } else if (wanted.startsWith(kUsbPrefix, Qt::CaseInsensitive) &&
               wanted.size() > kUsbPrefix.size()) {
        option.What = PortOption::Usb;
        const QString rest = wanted.mid(kUsbPrefix.size());
        // Both prefixes match in any letter case, so "USB:Serial=ab" gives the serial number ab
        // with its own case kept.
        if (rest.startsWith(kSerialPrefix, Qt::CaseInsensitive))
            option.UsbSerial = rest.mid(kSerialPrefix.size());
        else
            option.Path = rest;
        // "usb:serial=" names no unit: it is not the plain "usb" that takes any.
        if (option.Path.isEmpty() && option.UsbSerial.isEmpty()) {
            // Example: "usb:serial=" leaves both fields empty and becomes a serial port path, as
            // typed.
            option.What = PortOption::Serial;
            option.Path = wanted;
        }
    } else {
        option.What = PortOption::Serial;
        option.Path = wanted;
    }
    return option;
}

QString UsbPortName(const QString& hidPath) {
    return kUsbPrefix + hidPath;
}
