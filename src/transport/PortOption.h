#pragma once
// What the start-up option "--port auto|usb|PATH" asks for. The window and korvel-cli read it
// the same way: "auto" and "usb" in any letter case, anything else a serial port's name or
// path; blanks around the value do not count, and an empty value asks for no port.

#include <QString>

struct PortOption {
    enum Kind {
        None,   // no port asked for
        Auto,   // the automatic search (Auto ticked)
        Usb,    // the USB device (USB radio button)
        Serial, // a serial port by name or path (COM radio button, the path typed)
    };
    Kind What = None;
    QString Path; // Serial only
};

PortOption ParsePortOption(const QString& value);
