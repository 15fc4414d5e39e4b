#pragma once
// One line on the link: "$$" command "," sequence "," fields... "," "*" CRC-16 in decimal.

#include <QByteArray>
#include <QString>
#include <QStringList>

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final XOR).
quint16 CalcCrc16(const char* bytes, qsizetype length);
quint16 CalcCrc16(const QByteArray& bytes);

// Completes a frame the caller has written up to its last field: ensures the trailing ","
// and appends "*" with the checksum of the 1251 bytes. Empty text stays empty.
QString AddCrcTrailer(const QString& text);

// True when the number after the first "*" equals the checksum of everything before it.
// An empty line counts as valid.
bool CheckCrcTrailer(const QString& line);

// Splits a line whose leading "$$" has already been removed at every ",". No quoting;
// ",," gives an empty field and a trailing "," a last empty field.
QStringList SplitFields(const QString& withoutMarker);

// Removes blanks and control characters (everything up to 0x20) at both ends of a line.
QString TrimControls(const QString& line);

// Reads a decimal integer field ("StrToInt" style: optional blanks and sign, 32-bit range).
bool ParseDecimal(const QString& text, qint32* value);
