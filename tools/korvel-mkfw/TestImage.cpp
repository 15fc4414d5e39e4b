/*
 * Makes test images for korvel-mkfw: the two markers DescribeImageMarkers looks for, then filler
 * up to the requested size.
 */
#include "TestImage.h"

#include <QRegularExpression>

// One or two digits, then optionally a dot and one or two more: "3" and "12.05" pass, "123" and
// "1.2.3" do not.
bool IsFirmwareVersionText(const QString& version) {
    static const QRegularExpression form(QStringLiteral("^\\d{1,2}(\\.\\d{1,2})?$"));
    return form.match(version).hasMatch();
}

// A size below the header's length leaves just the header. Filler byte i is (i*37+11) & 0xFF, so
// i=20 gives 239.
QByteArray MakeTestImage(const QString& version, int size) {
    QByteArray image = QByteArrayLiteral("##$$##$$:") + version.toLatin1() + '\0' +
                       QByteArrayLiteral("##((##)):KORVEL_MODEM test image") + '\0';
    // Filler that cannot start another marker.
    for (int i = int(image.size()); i < size; ++i) {
        const char c = char((i * 37 + 11) & 0xFF);
        image += c == '#' ? 'x' : c;
    }
    return image;
}
