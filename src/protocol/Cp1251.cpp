/*
 * Converts between text and code page 1251 at one byte per character. Bytes below 0x80 pass
 * through unchanged, 0xC0..0xFF map by arithmetic onto one block of characters, and 0x80..0xBF go
 * through one table that both directions share.
 */
#include "protocol/Cp1251.h"

#include <array>

namespace {

// Upper half of the code page: 0x80..0xBF explicitly, 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

char16_t DecodeByte(unsigned char b) {
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return char16_t(0x0410 + (b - 0xC0));
    // Here b is in 0x80..0xBF, so b - 0x80 indexes 0..63, exactly the table's size.
    return kHigh[b - 0x80];
}

char EncodeChar(char16_t c) {
    if (c < 0x80)
        return char(c);
    if (c >= 0x0410 && c <= 0x044F)
        return char(0xC0 + (c - 0x0410));
    // Linear search; the index found gives the byte, e.g. index 3 encodes as 0x83.
    for (size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

QByteArray ToCp1251(const QString& text) {
    QByteArray out;
    // One byte per UTF-16 unit, so each half of a surrogate pair becomes its own '?'.
    out.resize(text.size());
    char* dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        dst[i] = EncodeChar(text.at(i).unicode());
    return out;
}

QString FromCp1251(const char* bytes, qsizetype length) {
    QString out;
    // One character per byte, so the result's length always equals length.
    out.resize(length);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < length; ++i)
        dst[i] = QChar(DecodeByte(static_cast<unsigned char>(bytes[i])));
    return out;
}

QString FromCp1251(const QByteArray& bytes) {
    return FromCp1251(bytes.constData(), bytes.size());
}
