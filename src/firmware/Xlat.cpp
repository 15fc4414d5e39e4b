#include "firmware/Xlat.h"

const XlatEntry XlatTable[XlatTableSize] = {
    {0xC0, "A"},  {0xC1, "B"},   {0xC2, "V"}, {0xC3, "G"}, {0xC4, "D"},  {0xC5, "E"},
    {0xC6, "ZH"}, {0xC7, "Z"},   {0xC8, "I"}, {0xC9, "Y"}, {0xCA, "K"},  {0xCB, "L"},
    {0xCC, "M"},  {0xCD, "N"},   {0xCE, "O"}, {0xCF, "P"}, {0xD0, "R"},  {0xD1, "S"},
    {0xD2, "T"},  {0xD3, "U"},   {0xD4, "F"}, {0xD5, "H"}, {0xD6, "TS"}, {0xD7, "CH"},
    {0xD8, "SH"}, {0xD9, "SHT"}, {0xDA, "A"}, {0xDC, "Y"}, {0xDE, "YU"}, {0xDF, "YA"},
    {0xE0, "a"},  {0xE1, "b"},   {0xE2, "v"}, {0xE3, "g"}, {0xE4, "d"},  {0xE5, "e"},
    {0xE6, "zh"}, {0xE7, "z"},   {0xE8, "i"}, {0xE9, "y"}, {0xEA, "k"},  {0xEB, "l"},
    {0xEC, "m"},  {0xED, "n"},   {0xEE, "o"}, {0xEF, "p"}, {0xF0, "r"},  {0xF1, "s"},
    {0xF2, "t"},  {0xF3, "u"},   {0xF4, "f"}, {0xF5, "h"}, {0xF6, "ts"}, {0xF7, "ch"},
    {0xF8, "sh"}, {0xF9, "sht"}, {0xFA, "a"}, {0xFC, "y"}, {0xFE, "yu"}, {0xFF, "ya"},
};

QByteArray TransliterateToLatin(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const XlatEntry* match = nullptr;
        for (const XlatEntry& e : XlatTable) {
            if (e.Source == byte) {
                match = &e;
                break;
            }
        }
        if (match)
            out += match->Replacement;
        else
            out += c;
    }
    return out;
}
