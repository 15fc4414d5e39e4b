#pragma once
// Latin forms of the Bulgarian Cyrillic letters, for the texts the device stores and sends by
// SMS (device name, input texts). Works on code page 1251 bytes, as the link carries them.

#include <QByteArray>

struct XlatEntry {
    unsigned char Source;    // the letter in code page 1251
    const char* Replacement; // its Latin form, 1 to 3 letters
};

constexpr int XlatTableSize = 60;
// Upper-case letters first, then lower-case; the first match in this order wins.
extern const XlatEntry XlatTable[XlatTableSize];

// Every byte with an entry becomes its replacement; every other byte is copied unchanged.
QByteArray TransliterateToLatin(const QByteArray& text);
