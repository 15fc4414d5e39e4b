#pragma once
// What the start-up option "--port auto|usb|usb:PATH|usb:serial=SN|PATH" asks for. The window
// and korvel-cli read it the same way: "auto" and "usb" in any letter case, "usb:" followed by
// a USB unit's HID path or "serial=" and its serial number, anything else a serial port's name
// or path; blanks around the value do not count, and an empty value asks for no port.

#include <QString>

struct PortOption {
    enum Kind {
        None,   // no port asked for
        Auto,   // the automatic search (Auto ticked)
        Usb,    // a USB unit (USB radio button): the only one, or the one named below
        Serial, // a serial port by name or path (COM radio button, the path typed)
    };
    Kind What = None;
    QString Path;      // Serial: the port; Usb: the unit's HID path, empty for any
    QString UsbSerial; // Usb: the unit's serial number, empty for any

    // Usb with a path or a serial number: one unit among several.
    bool NamesUsbUnit() const { return What == Usb && (!Path.isEmpty() || !UsbSerial.isEmpty()); }
};

PortOption ParsePortOption(const QString& value);

// The name a USB unit goes by in lists and in --port: "usb:PATH".
QString UsbPortName(const QString& hidPath);
