#pragma once
// The device's own reading of a received line, strict where a lenient reader would let a
// wrongly formed frame pass: "$$" command "," sequence "," fields... "," "*" checksum, the
// numbers in plain decimal (digits only: no blanks, no sign, no leading zeros).

#include <QString>
#include <QStringList>

struct SimFrame {
    int Command = 0;
    quint16 SeqNo = 0;
    QStringList Payload; // the fields between the sequence number and the trailer
};

// True when the line (blanks and control characters before "$$" and after the checksum are
// line noise and skipped) is one well-formed frame with a matching checksum.
bool ReadSimFrame(const QString& line, SimFrame* frame);

// A plain decimal number: "0", or digits without a leading zero; at most 9 digits.
bool ReadSimNumber(const QString& text, qint32* value);
