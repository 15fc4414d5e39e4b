#pragma once
// The device link, settings and script files and the capture file are all code page 1251.

#include <QByteArray>
#include <QString>

// Characters the code page lacks become '?'.
QByteArray ToCp1251(const QString& text);
// Every byte maps to one character; 0x98 (unassigned) maps to U+0098 so all 256 round-trip.
QString FromCp1251(const QByteArray& bytes);
QString FromCp1251(const char* bytes, qsizetype length);
