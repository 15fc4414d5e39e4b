#pragma once
// Texts of the window layout that the language switch leaves alone: they read the same in
// both languages and have no entry of their own in the string table.

#include <QString>

namespace LayoutText {
inline QString SimLabel() {
    return QStringLiteral("SIM ID");
}
inline QString ComPort() {
    return QStringLiteral("COM");
}
inline QString UsbPort() {
    return QStringLiteral("USB");
}
// A spin's display format when its setting has no unit ("Call retries").
inline QString CountFormat() {
    return QStringLiteral("0 ");
}
inline QString VoltageFormat() {
    return QStringLiteral("0.00 V");
}
inline QString PercentFormat() {
    return QStringLiteral("0 %");
}
inline QString FirmwareProgress() {
    return QStringLiteral("0 / 0");
}
inline QString LanguageBg() {
    return QStringLiteral("BG");
}
inline QString LanguageEng() {
    return QStringLiteral("ENG");
}
} // namespace LayoutText

// The English text of a string-table id, whatever the interface language: the hints
// "Read from device" and "Upload to device" of the input-text and restore buttons stay
// English in both languages.
QString EnglishText(quint16 id);
