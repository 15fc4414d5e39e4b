/*
 * Holds the connected unit's firmware and hardware versions, serial number and SIM ID, filled by
 * the dispatcher handlers set up in RegisterHandlers. HandleVersionReply reads the numbers after
 * text tags through ReadNumberAfterTag and ParseHundredths, picks the update chunk size, refreshes
 * the optional view and emits VersionReplyHandled last. Versions are kept as integer hundredths,
 * so the feature predicates compare integers only.
 */
#include "firmware/DeviceIdentity.h"

#include "protocol/Dispatcher.h"

namespace {

// At most this many characters after a tag are parsed: "2.04" fits whole, while "12.345" is cut to
// "12.3" and read as 1230.
constexpr int kNumberLength = 4;

const QString kBootloader = QStringLiteral("BOOTLOADER");
const QString kFwVerTag = QStringLiteral("FW VER.");
const QString kHwVerTag = QStringLiteral("HW VER.");
const QString kFwTag = QStringLiteral("FW: ");
const QString kSgTag = QStringLiteral("SG ");
const QString kHwTag = QStringLiteral("HW: ");

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

DeviceIdentity::DeviceIdentity(QObject* parent) : QObject(parent) {}

void DeviceIdentity::RegisterHandlers(Dispatcher& dispatcher) {
    dispatcher.RegisterHandler(VersionReply, [this](const FrameFields& f) {
        // A number after a tag that cannot be read turns into a frame field error instead of being
        // passed over.
        if (!HandleVersionReply(f.Line(), f.Text(2)))
            throw FrameFieldError("version number is not a number");
    });
    dispatcher.RegisterHandler(SerialNumberReply,
                               [this](const FrameFields& f) { HandleSerialNumber(f.Text(2)); });
    dispatcher.RegisterHandler(SimIdReply,
                               [this](const FrameFields& f) { HandleSimId(f.Text(2)); });
    // The dispatcher hands over the 10 characters after "SN# " already.
    dispatcher.SerialNumberNotice = [this](const QString& serial) { HandleSerialNumber(serial); };
}

// Worked case: "2.045" gives whole 2 and fraction 4, and the third decimal 5 sets roundUp, so 200
// + 4 + 1 = 205. "-1.234" gives 123 and then -123, so rounding acts on the magnitude. Decimals
// after the third must be digits but change nothing.
bool DeviceIdentity::ParseHundredths(const QString& text, int* hundredths) {
    // Blanks around the number are tolerated; inside it only digits and one ".".
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 whole = 0;
    int digits = 0;
    for (; i < t.size() && IsDigit(t.at(i)); ++i, ++digits)
        whole = whole * 10 + t.at(i).digitValue();
    int fraction = 0; // first two decimals
    bool roundUp = false;
    if (i < t.size() && t.at(i) == QLatin1Char('.')) {
        ++i;
        int decimals = 0;
        for (; i < t.size() && IsDigit(t.at(i)); ++i, ++decimals, ++digits) {
            const int d = t.at(i).digitValue();
            if (decimals < 2)
                fraction += d * (decimals == 0 ? 10 : 1);
            else if (decimals == 2)
                roundUp = d >= 5; // half away from zero: on the magnitude
        }
    }
    // A lone sign or "." has no digits, and a stray character such as the "x" in "2.0x" stops the
    // scan early. Both fail, and *hundredths is written only on success.
    if (digits == 0 || i != t.size())
        return false;
    qint64 value = whole * 100 + fraction + (roundUp ? 1 : 0);
    // Anything above one million (100000000 hundredths) is refused, which keeps the result,
    // negated or not, within int.
    if (value > 100000000)
        return false;
    *hundredths = int(negative ? -value : value);
    return true;
}

bool DeviceIdentity::ReadNumberAfterTag(const QString& text, const QString& tag, int* hundredths) {
    const qsizetype at = text.indexOf(tag);
    if (at < 0)
        return false;
    return ParseHundredths(text.mid(at + tag.size(), kNumberLength), hundredths);
}

bool DeviceIdentity::HandleVersionReply(const QString& rawLine, const QString& versionText) {
    // Every reply starts from the serial chunk size, and only the check near the end may raise it.
    // A reply that fails midway is therefore left with the serial size.
    UpdateChunkSize = ChunkSizeSerial;
    if (versionText.contains(kBootloader)) {
        BootloaderMode = true;
        FwVersion = 0;
        HwVersion = 0;
        if (EmptyNumbersTable)
            EmptyNumbersTable();
        // In loader mode the hardware number is looked up in the whole raw line, not only in the
        // version field.
        if (versionText.contains(kFwVerTag)) {
            // The hardware version may stand in a later field of the line.
            int hw = 0;
            if (!ReadNumberAfterTag(rawLine, kHwVerTag, &hw))
                return false;
            HwVersion = hw;
        }
    } else {
        BootloaderMode = false;
        int value = 0;
        // "FW: " wins over "SG ". With neither tag FwVersion keeps its earlier value, and
        // HwVersion does the same without "HW: ".
        if (versionText.contains(kFwTag)) {
            if (!ReadNumberAfterTag(versionText, kFwTag, &value))
                return false;
            FwVersion = value;
        } else if (versionText.contains(kSgTag)) {
            if (!ReadNumberAfterTag(versionText, kSgTag, &value))
                return false;
            FwVersion = value;
        }
        if (versionText.contains(kHwTag)) {
            if (!ReadNumberAfterTag(versionText, kHwTag, &value))
                return false;
            HwVersion = value;
        }
    }
    DeviceVersionText = versionText;
    if (m_view) {
        m_view->ShowDeviceCaption(versionText);
        m_view->ShowDevInfoCaption(versionText);
    }
    if (rawLine.contains(kBootloader) || (UsbLinkInUse && UsbLinkInUse()))
        UpdateChunkSize = ChunkSizeLarge;
    if (m_view)
        m_view->ShowVersionDependentControls(Features());
    // This is not reached when a number fails to parse, so listeners only hear of replies handled
    // to the end.
    emit VersionReplyHandled();
    return true;
}

void DeviceIdentity::HandleSerialNumber(const QString& text) {
    SerialNumber = text;
    if (m_view)
        m_view->ShowSerialNumber(text);
    emit SerialNumberChanged(text);
}

void DeviceIdentity::HandleSimId(const QString& text) {
    SimId = text;
    if (m_view)
        m_view->ShowSimId(text);
    emit SimIdChanged(text);
}

// 204 becomes "2.04" and 5 becomes "0.05": the value is divided as a double and always printed
// with two decimals.
QString DeviceIdentity::VersionText(int hundredths) {
    return QString::number(hundredths / 100.0, 'f', 2);
}

VersionFeatures DeviceIdentity::Features() const {
    VersionFeatures f;
    f.FwVersion = FwVersion;
    f.HwVersion = HwVersion;
    f.UnauthorizedSmsDisable = SupportsUnauthorizedSmsDisable();
    f.ExtendedNumbers = SupportsExtendedNumbers();
    return f;
}
