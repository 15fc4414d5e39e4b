/*
 * Turns monitor readings into three text forms and writes the CSV file. The CSV row and the JSON
 * object share MonitorTime for their stamp, and the CSV row's columns follow MonitorCsvHeader's
 * order. The text line takes its labels from the string table in the current language and leaves
 * out the unit. ExportMonitorCsv builds the whole file in memory from the history's kept readings,
 * then writes it once.
 */
#include "session/MonitorExport.h"

#include "config/DeviceStatus.h"
#include "config/LinesFile.h"
#include "protocol/LocalClock.h"
#include "resources/StringTable.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {
// String-table labels: the step named by a failed export, and the items of the text line.
constexpr quint16 kExportStep = 1303; // "Export CSV"
constexpr quint16 kIn1 = 14;
constexpr quint16 kIn2 = 15;
constexpr quint16 kSupply = 16;
constexpr quint16 kSignal = 17;
constexpr quint16 kOut1 = 18;
constexpr quint16 kOut2 = 19;
constexpr quint16 kBattery = 34;

// Always two decimals with a dot, whatever the locale: 13.8 becomes "13.80".
QString Volts(double v) {
    return QString::number(v, 'f', 2);
}
QString Bit(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}
// A serial number is digits; anything else a unit tells is quoted so the row keeps its columns.
QString CsvField(const QString& text) {
    // Only text holding a comma, a quote or a line break is quoted, with each quote doubled: a"b,c
    // becomes "a""b,c".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

QString MonitorTime(qint64 ms) {
    // With its offset, so a reader needs no zone; LocalDateTime already carries one.
    return LocalDateTime(ms).toString(Qt::ISODate);
}

QString MonitorCsvHeader() {
    return QStringLiteral("time,in1,in2,out1,out2,signal,supply,battery,unit");
}

QString MonitorCsvRow(const MonitorReading& r) {
    return QStringList{MonitorTime(r.Ms), Bit(r.In1),       Bit(r.In2),
                       Bit(r.Out1),       Bit(r.Out2),      QString::number(r.Signal),
                       Volts(r.Supply),   Volts(r.Battery), CsvField(r.Unit)}
        .join(QLatin1Char(','));
}

QString MonitorJsonLine(const MonitorReading& r) {
    QJsonObject o;
    o.insert(QStringLiteral("time"), MonitorTime(r.Ms));
    o.insert(QStringLiteral("in1"), r.In1);
    o.insert(QStringLiteral("in2"), r.In2);
    o.insert(QStringLiteral("out1"), r.Out1);
    o.insert(QStringLiteral("out2"), r.Out2);
    o.insert(QStringLiteral("signal"), r.Signal);
    o.insert(QStringLiteral("supply"), r.Supply);
    o.insert(QStringLiteral("battery"), r.Battery);
    o.insert(QStringLiteral("unit"), r.Unit);
    // Compact output keeps each reading on one line; supply and battery go in unrounded, unlike
    // the CSV row's two decimals.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString MonitorTextLine(const MonitorReading& r) {
    const auto item = [](quint16 label, const QString& value) {
        return LoadText(label) + QStringLiteral(": ") + value;
    };
    // Local time to the second, without offset, for people; the items are joined by two blanks.
    return QStringList{LocalDateTime(r.Ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       item(kIn1, DeviceStatus::InputHint(r.In1)),
                       item(kIn2, DeviceStatus::InputHint(r.In2)),
                       item(kOut1, DeviceStatus::OutputHint(r.Out1)),
                       item(kOut2, DeviceStatus::OutputHint(r.Out2)),
                       item(kSignal, QString::number(r.Signal) + QStringLiteral(" %")),
                       item(kSupply, Volts(r.Supply) + QStringLiteral(" V")),
                       item(kBattery, Volts(r.Battery) + QStringLiteral(" V"))}
        .join(QStringLiteral("  "));
}

Outcome ExportMonitorCsv(const MonitorHistory& history, const QString& path) {
    // An empty history still gives a file that holds the header line.
    QByteArray bytes = MonitorCsvHeader().toUtf8() + '\n';
    for (std::size_t i = 0; i < history.ReadingCount(); ++i)
        bytes += MonitorCsvRow(history.ReadingAt(i)).toUtf8() + '\n';
    QString reason;
    // A failed write names the export step and gives the path with the reason, so the operator
    // sees which file failed.
    if (!WriteWholeFile(path, bytes, &reason))
        return Outcome::Failure(Outcome::Cause::Failed, LoadText(kExportStep),
                                path + QStringLiteral(": ") + reason);
    return Outcome::Done();
}
