#include "history/HistoryExport.h"

#include "resources/StringTable.h"

#include <QJsonValue>
#include <QStringList>

namespace {

constexpr quint16 kFirstHeading = 1711; // time .. file: 1711..1721
constexpr int kReadColumns = 11;
constexpr quint16 kDone = 1722;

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
            e.Operation,
            outcome,
            e.Done < 0 ? QString() : QStringLiteral("%1/%2").arg(e.Done).arg(e.Total),
            e.File};
}
