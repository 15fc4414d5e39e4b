#pragma once
// Display formats of the spin edits ("0 sec", "0.00 V", "0 %") as Qt spin-box properties:
// the number pattern at the front sets the decimals, the rest becomes the suffix.

#include <QString>

class QSpinBox;
class QDoubleSpinBox;

struct DisplayFormat {
    int decimals = 0;
    QString suffix;
};

DisplayFormat ParseDisplayFormat(const QString& format);

void ApplyDisplayFormat(QSpinBox* spin, const QString& format);
void ApplyDisplayFormat(QDoubleSpinBox* spin, const QString& format);
