#include "config/FileLines.h"

#include "config/AuthorizedNumbers.h"
#include "config/NumbersTable.h"
#include "config/SettingsCatalogue.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Cp1251.h"
#include "protocol/Frame.h"
#include "protocol/Outcome.h"
#include "resources/StringTable.h"

namespace {

constexpr qint16 kDeviceNotice = 5;   // the device's error and notice line
constexpr int kMainRowFields = 6;     // number, incoming call, In 1, In 2, SMS Out 1, SMS Out 2
constexpr int kExtendedRowFields = 3; // number, incoming call, index

constexpr quint16 kNotMessage = 1220;
constexpr quint16 kIdentityReply = 1221;
constexpr quint16 kDeviceNoticeLine = 1222;
constexpr quint16 kUnknownCode = 1223;
constexpr quint16 kFieldCount = 1224;
constexpr quint16 kNotNumber = 1225;
constexpr quint16 kIndexOutside = 1226;
constexpr quint16 kNumbersRow = 1111; // "numbers row %1"

SettingsFileLine Refuse(const QString& reason) {
    SettingsFileLine line;
    line.What = SettingsFileLine::Refused;
    line.Reason = reason;
    return line;
}

// The first field that is not a decimal number, from `first` on; -1 when all are.
qsizetype FirstNotNumber(const QStringList& values, qsizetype first) {
    for (qsizetype i = first; i < values.size(); ++i) {
        if (!ParseDecimal(values.at(i), nullptr))
            return i;
    }
    return -1;
}

// Checks the count and the numeric fields (from firstNumber on); empty when both are right.
QString FieldsFault(const QString& caption, const QStringList& values, int count,
                    qsizetype firstNumber) {
    if (values.size() != count)
        return LoadText(kFieldCount).arg(caption).arg(count).arg(values.size());
    const qsizetype bad = FirstNotNumber(values, firstNumber);
    if (bad >= 0)
        return LoadText(kNotNumber).arg(caption).arg(bad + 1).arg(values.at(bad));
    return QString();
}

bool TakesNumbers(UploadFormat format) {
    return format != UploadFormat::Name && format != UploadFormat::InputText;
}

SettingsFileLine ReadSetting(const SettingSpec& spec, QStringList values) {
    // The upload writes an input filter as "5,": its empty last field belongs to the value.
    if (spec.Format == UploadFormat::Filter && values.size() == spec.Fields + 1 &&
        values.last().isEmpty())
        values.removeLast();
    const QString fault = FieldsFault(CaptionOf(spec.Which), values, spec.Fields,
                                      TakesNumbers(spec.Format) ? 0 : values.size());
    if (!fault.isEmpty())
        return Refuse(fault);
    SettingsFileLine line;
    line.What = SettingsFileLine::SettingLine;
    line.Which = spec.Which;
    line.Values = values;
    return line;
}

SettingsFileLine ReadMainRow(int id, const QStringList& values) {
    const QString fault = FieldsFault(StepName::NumbersRow(id), values, kMainRowFields, 1);
    if (!fault.isEmpty())
        return Refuse(fault);
    SettingsFileLine line;
    line.What = SettingsFileLine::NumbersRow;
    line.Row = id;
    line.Values = values;
    return line;
}

SettingsFileLine ReadExtendedRow(const QStringList& values) {
    // Until its index is read the line can only be named as one of the extended rows.
    const QString rows = LoadText(kNumbersRow)
                             .arg(QStringLiteral("%1..%2")
                                      .arg(NumbersTable::MainRows + 1)
                                      .arg(NumbersTable::ExtendedRows));
    const QString fault = FieldsFault(rows, values, kExtendedRowFields, 1);
    if (!fault.isEmpty())
        return Refuse(fault);
    qint32 index = 0;
    ParseDecimal(values.at(2), &index);
    if (index < 1 || index > AuthorizedNumbers::ExtendedIndexes)
        return Refuse(LoadText(kIndexOutside)
                          .arg(rows)
                          .arg(index)
                          .arg(QStringLiteral("1..%1").arg(AuthorizedNumbers::ExtendedIndexes)));
    SettingsFileLine line;
    line.What = SettingsFileLine::NumbersRow;
    line.Row = NumbersTable::MainRows + index;
    line.Values = values;
    return line;
}

// The row 1..5 whose reply or upload this command is; 0 for any other command.
int MainRowOf(int command) {
    for (int id = 1; id <= NumbersTable::MainRows; ++id) {
        const int reply = AuthorizedNumbers::MainReply(id);
        if (command == reply || command == reply + 2)
            return id;
    }
    return 0;
}

} // namespace

SettingsFileLine ReadSettingsFileLine(const QString& text) {
    QString message = TrimControls(text);
    const qsizetype comment = message.indexOf(QStringLiteral("//"));
    if (comment >= 0)
        message = TrimControls(message.left(comment));
    if (message.isEmpty())
        return {};
    // The characters the parser sees: those the link's code page carries.
    const QString carried = FromCp1251(ToCp1251(message));
    if (!carried.startsWith(QStringLiteral("$$")))
        return Refuse(LoadText(kNotMessage));
    QStringList fields = SplitFields(carried.mid(2));
    qint32 command = 0;
    if (fields.size() < 2 || !ParseDecimal(fields.at(0), &command) ||
        !ParseDecimal(fields.at(1), nullptr))
        return Refuse(LoadText(kNotMessage));
    // A line copied from the traffic log ends in "*" and its checksum.
    if (fields.size() > 2 && fields.last().startsWith(QLatin1Char('*')))
        fields.removeLast();
    const QStringList values = fields.mid(2);

    SettingsFileLine line;
    if (command == DeviceIdentity::VersionReply || command == DeviceIdentity::SerialNumberReply ||
        command == DeviceIdentity::SimIdReply) {
        line = Refuse(LoadText(kIdentityReply));
    } else if (command == kDeviceNotice) {
        line = Refuse(LoadText(kDeviceNoticeLine));
    } else if (const SettingSpec* spec = FindSettingByCommand(command)) {
        line = ReadSetting(*spec, values);
    } else if (const int id = MainRowOf(command)) {
        line = ReadMainRow(id, values);
    } else if (command == AuthorizedNumbers::ExtendedReply ||
               command == AuthorizedNumbers::ExtendedReply + 2) {
        line = ReadExtendedRow(values);
    } else {
        line = Refuse(LoadText(kUnknownCode).arg(command));
    }
    line.Message = message;
    return line;
}
