/*
 * Completes outgoing frames with a CRC-16 trailer and checks the trailer of incoming lines, both
 * over the CP1251 bytes of the text before the star. The checksum uses a 256-entry table built on
 * first use and feeds it one byte at a time. Lines are trimmed, split at commas and read as
 * decimal fields.
 */
#include "protocol/Frame.h"

#include "protocol/Cp1251.h"

#include <array>

namespace {

// Each entry is the register after pushing one byte (in the high half) through eight shifts of
// polynomial 0x1021, so CalcCrc16 handles a whole byte per lookup.
std::array<quint16, 256> BuildCrcTable() {
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = 0;
        quint16 a = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            if ((crc ^ a) & 0x8000)
                crc = quint16((crc << 1) ^ 0x1021);
            else
                crc = quint16(crc << 1);
            a = quint16(a << 1);
        }
        table[size_t(i)] = crc;
    }
    return table;
}

} // namespace

quint16 CalcCrc16(const char* bytes, qsizetype length) {
    static const std::array<quint16, 256> table = BuildCrcTable();
    quint16 crc = 0xFFFF;
    for (qsizetype i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The register's high byte XOR the input byte picks the entry; the register then moves up
        // one byte.
        crc = quint16((crc << 8) ^ table[((crc >> 8) ^ b) & 0xFF]);
    }
    return crc;
}

quint16 CalcCrc16(const QByteArray& bytes) {
    return CalcCrc16(bytes.constData(), bytes.size());
}

QString AddCrcTrailer(const QString& text) {
    if (text.isEmpty())
        return text;
    QString out = text;
    // The checksum covers the trailing comma too, just as CheckCrcTrailer sums everything before
    // the star.
    if (!out.endsWith(QLatin1Char(',')))
        out += QLatin1Char(',');
    const quint16 crc = CalcCrc16(ToCp1251(out));
    out += QLatin1Char('*');
    out += QString::number(crc);
    return out;
}

bool CheckCrcTrailer(const QString& line) {
    if (line.isEmpty())
        return true;
    const qsizetype star = line.indexOf(QLatin1Char('*'));
    if (star < 0)
        return false;
    const QStringView digits = QStringView(line).mid(star + 1);
    // Decimal digits only; any number of leading zeros is fine.
    if (digits.isEmpty())
        return false;
    quint64 value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        // Past 16 bits it can no longer match; stop growing so it cannot wrap.
        if (value <= 0xFFFF)
            value = value * 10 + quint64(c.unicode() - '0');
    }
    return value == CalcCrc16(ToCp1251(line.left(star)));
}

QString TrimControls(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && line.at(end - 1).unicode() <= 0x20)
        --end;
    return line.mid(begin, end - begin);
}

QStringList SplitFields(const QString& withoutMarker) {
    return withoutMarker.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

bool ParseDecimal(const QString& text, qint32* value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Empty text, blanks alone or a bare sign give false.
    if (i >= n)
        return false;
    qint64 v = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
        // The limit is 2147483648, not 2147483647, so "-2147483648" still parses; "2147483648"
        // passes here but is not negated and fails the range check below.
        if (v > qint64(2147483648LL))
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL || v < -2147483648LL)
        return false;
    if (value)
        *value = qint32(v);
    return true;
}
