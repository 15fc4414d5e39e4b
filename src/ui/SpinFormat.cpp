/*
 * Turns a display format into spin-box settings: the leading number pattern gives the decimals and
 * the rest is kept as the suffix.
 */
#include "ui/SpinFormat.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

DisplayFormat ParseDisplayFormat(const QString& format) {
    DisplayFormat result;
    qsizetype i = 0;
    bool afterPoint = false;
    // Example: for "0.00 V", the point is passed, two zeros count 2 decimals, and the space stops
    // the loop, leaving " V" as the suffix.
    for (; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint)
                ++result.decimals;
        } else if (c == QLatin1Char('.') && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
    }
    result.suffix = format.mid(i);
    return result;
}

void ApplyDisplayFormat(QSpinBox* spin, const QString& format) {
    // An integer spin box has no decimals, so it uses only the suffix.
    spin->setSuffix(ParseDisplayFormat(format).suffix);
}

void ApplyDisplayFormat(QDoubleSpinBox* spin, const QString& format) {
    const DisplayFormat f = ParseDisplayFormat(format);
    spin->setDecimals(f.decimals);
    spin->setSuffix(f.suffix);
}
