#include "history/HistoryExport.h"

#include "resources/StringTable.h"

#include <QJsonValue>
#include <QStringList>

namespace {

constexpr quint16 kFirstHeading = 1711; // time .. file: 1711..1721
constexpr int kReadColumns = 11;
constexpr quint16 kDone = 1722;
constexpr quint16 kReadCount = 2010;
constexpr quint16 kWrittenCount = 2011;
constexpr quint16 kSentCount = 2012;

// What a row's count counts: replies read, values written, lines sent, or plain steps.
enum class Count { Plain, Read, Written, Sent };

struct OperationRow {
    const char* Key;
    quint16 NameId;
    Count Counts;
};

const OperationRow kOperations[] = {
    {"read-setup", 2020, Count::Read},
    {"read-inouts", 2021, Count::Read},
    {"upload-setup", 2022, Count::Written},
    {"upload-inouts", 2023, Count::Written},
    {"read-setting", 2024, Count::Read},
    {"upload-setting", 2025, Count::Written},
    {"read-number-row", 2026, Count::Read},
    {"upload-number-row", 2027, Count::Written},
    {"read-numbers", 2028, Count::Read},
    {"upload-numbers", 2029, Count::Written},
    {"read-first-numbers", 2030, Count::Read},
    {"status", 2031, Count::Read},
    {"output", 2032, Count::Plain},
    {"restart", 2033, Count::Plain},
    {"factory-reset", 2034, Count::Plain},
    {"firmware", 2035, Count::Plain},
    {"backup", 2036, Count::Read},
    {"read-file", 2037, Count::Plain},
    {"save", 2038, Count::Plain},
    {"script", 2039, Count::Sent},
    {"script-unchecked", 2040, Count::Sent},
    {"command", 2041, Count::Plain},
    {"info", 2042, Count::Read},
    {"read", 2043, Count::Read},
    {"upload", 2044, Count::Written},
    {"diff", 2045, Count::Read},
    {"send-script", 2046, Count::Sent},
    {"provision", 2047, Count::Plain},
};

const OperationRow* FindOperationRow(const QString& key) {
    for (const OperationRow& row : kOperations) {
        if (key == QLatin1String(row.Key))
            return &row;
    }
    return nullptr;
}

QString CountText(const HistoryEntry& e) {
    if (e.Done < 0)
        return QString();
    const OperationRow* row = FindOperationRow(e.Operation);
    switch (row ? row->Counts : Count::Plain) {
    case Count::Read:
        return LoadText(kReadCount).arg(e.Done).arg(e.Total);
    case Count::Written:
        return LoadText(kWrittenCount).arg(e.Done).arg(e.Total);
    case Count::Sent:
        return LoadText(kSentCount).arg(e.Done).arg(e.Total);
    case Count::Plain:
        break;
    }
    return QStringLiteral("%1/%2").arg(e.Done).arg(e.Total);
}

const char* const kFields[] = {"time",   "program",  "version",  "user",      "port",
                               "serial", "firmware", "hardware", "operation", "outcome",
                               "step",   "done",     "total",    "file",      "sha256"};

QStringList Values(const HistoryEntry& e) {
    return {e.When.toUTC().toString(Qt::ISODateWithMs),
            e.Program,
            e.Version,
            e.User,
            e.Port,
            e.Serial,
            e.Firmware,
            e.Hardware,
            e.Operation,
            e.Outcome,
            e.Step,
            e.Done < 0 ? QString() : QString::number(e.Done),
            QString::number(e.Total),
            e.File,
            e.FileSha256};
}

QString CsvField(const QString& value) {
    // A spreadsheet takes a cell that begins like this for a formula: an apostrophe keeps it
    // text (a unit's answer or a file name must never run as one).
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    const bool formula = !value.isEmpty() && kFormulaStarts.contains(value.at(0));
    const QString text = formula ? QLatin1Char('\'') + value : value;
    if (!formula && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QJsonObject HistoryJson(const HistoryEntry& e) {
    const QStringList values = Values(e);
    QJsonObject object;
    for (int i = 0; i < values.size(); ++i)
        object.insert(QLatin1String(kFields[i]), values.at(i));
    // Counts are numbers; a count that does not apply is null.
    object.insert(QStringLiteral("done"), e.Done < 0 ? QJsonValue() : QJsonValue(e.Done));
    object.insert(QStringLiteral("total"), e.Total);
    return object;
}

QString HistoryCsv(const QList<HistoryEntry>& rows) {
    QStringList header;
    for (const char* field : kFields)
        header << QLatin1String(field);
    QString text = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const HistoryEntry& e : rows) {
        QStringList fields;
        for (const QString& value : Values(e))
            fields << CsvField(value);
        text += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text;
}

QStringList HistoryHeadings() {
    QStringList headings;
    for (int c = 0; c < kReadColumns; ++c)
        headings << LoadText(quint16(kFirstHeading + c));
    return headings;
}

QStringList HistoryCells(const HistoryEntry& e) {
    QString outcome = e.Outcome == QLatin1String("ok") ? LoadText(kDone) : e.Outcome;
    if (!e.Step.isEmpty())
        outcome += QStringLiteral(" (") + e.Step + QLatin1Char(')');
    return {e.When.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            e.Program,
            e.User,
            e.Port,
            e.Serial,
            e.Firmware,
            e.Hardware,
            HistoryOperationName(e.Operation),
            outcome,
            CountText(e),
            e.File};
}

QString HistoryOperationName(const QString& key) {
    const OperationRow* row = FindOperationRow(key);
    // A key of a newer release stays readable as it is.
    return row ? LoadText(row->NameId) : key;
}
