/*
 * Parses one received line into command, sequence number and payload fields the way the simulated
 * device does, refusing anything not exactly formed. ReadSimFrame trims line noise, finds the
 * single "*" and checks the CP1251-encoded text before it against the decimal checksum after it.
 * It then splits the body on "," and reads the first two fields with ReadSimNumber, which also
 * serves the payload readers elsewhere.
 */
#include "SimFrameReader.h"

#include "protocol/Cp1251.h"
#include "protocol/Frame.h"

namespace {

// Nine digits keep every accepted number below 10^9, so the accumulation in ReadSimNumber cannot
// overflow qint32.
constexpr int kMaxDigits = 9;

// Only characters at or below U+0020 (blanks and control characters) are dropped, and only at the
// two ends.
QString TrimNoise(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && line.at(end - 1).unicode() <= 0x20)
        --end;
    return line.mid(begin, end - begin);
}

} // namespace

bool ReadSimNumber(const QString& text, qint32* value) {
    if (text.isEmpty() || text.size() > kMaxDigits)
        return false;
    if (text.size() > 1 && text.at(0) == QLatin1Char('0'))
        return false;
    qint32 v = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    if (value)
        *value = v;
    return true;
}

bool ReadSimFrame(const QString& raw, SimFrame* frame) {
    const QString line = TrimNoise(raw);
    if (!line.startsWith(QLatin1String("$$")))
        return false;
    // Exactly one "*", right after the "," that ends the last field.
    const qsizetype star = line.indexOf(QLatin1Char('*'));
    if (star < 0 || line.indexOf(QLatin1Char('*'), star + 1) >= 0)
        return false;
    // The "," before "*" ends the last field. Example: "$$91,5,*N" gives the body "$$91,5,",
    // mid(2, 7-3) gives "91,5", and the split gives ["91","5"].
    if (star < 3 || line.at(star - 1) != QLatin1Char(','))
        return false;
    qint32 crc = 0;
    // The checksum has to fit 16 bits and is compared as quint16.
    if (!ReadSimNumber(line.mid(star + 1), &crc) || crc > 0xFFFF)
        return false;
    const QString body = line.left(star);
    if (quint16(crc) != CalcCrc16(ToCp1251(body)))
        return false;
    // "$$" command "," sequence "," fields... "," : split without the final ",".
    const QStringList fields = body.mid(2, body.size() - 3).split(QLatin1Char(','));
    // At least a command and a sequence number are required. "$$,*N" yields a single empty field
    // and is refused.
    if (fields.size() < 2)
        return false;
    qint32 command = 0;
    qint32 seq = 0;
    if (!ReadSimNumber(fields.at(0), &command) || command > 0xFFFF ||
        !ReadSimNumber(fields.at(1), &seq) || seq > 0xFFFF)
        return false;
    if (frame) {
        frame->Command = command;
        frame->SeqNo = quint16(seq);
        frame->Payload = fields.mid(2);
    }
    return true;
}
