// korvel-cli history: the service history's rows, oldest first, for every unit or one. It
// reads the database only: no port is opened and nothing is created.

#include "CliExit.h"
#include "CliRunner.h"
#include "CliTexts.h"
#include "history/HistoryExport.h"
#include "history/ServiceHistory.h"
#include "resources/StringTable.h"

#include <QJsonArray>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// The columns a technician reads first; CSV and JSON carry every field.
QStringList TextRow(const HistoryEntry& e) {
    QString outcome = e.Outcome == QLatin1String("ok") ? LoadText(CliText::HistoryDone) : e.Outcome;
    if (!e.Step.isEmpty())
        outcome += QStringLiteral(" (") + e.Step + QLatin1Char(')');
    const QString written =
        e.Done < 0 ? QString() : QStringLiteral("%1/%2").arg(e.Done).arg(e.Total);
    return {e.When.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            e.Program,
            e.User,
            e.Port,
            e.Serial,
            e.Firmware,
            e.Hardware,
            e.Operation,
            outcome,
            written,
            e.File};
}

} // namespace

int CliRunner::History() {
    ServiceHistory history(m_options.HistoryDb.isEmpty() ? ServiceHistory::DefaultPath()
                                                         : m_options.HistoryDb);
    HistoryFilter filter;
    filter.Serial = m_options.Arguments.value(0).trimmed();
    filter.Since = m_options.Since;
    QList<HistoryEntry> rows;
    if (!history.List(filter, &rows)) {
        m_failure = Outcome::Failure(Outcome::Cause::Failed, QStringLiteral("history"),
                                     history.ErrorText());
        m_failureMessage =
            LoadText(CliText::HistoryUnreadable).arg(history.Path(), history.ErrorText());
        m_io.Err << m_failureMessage << Qt::endl;
        return CliExit::Failed;
    }
    if (m_options.Json) {
        QJsonArray list;
        for (const HistoryEntry& e : rows)
            list.append(HistoryJson(e));
        m_json.insert(QStringLiteral("rows"), list);
        return CliExit::Ok;
    }
    if (m_options.Csv) {
        m_io.Out << HistoryCsv(rows) << Qt::flush;
        return CliExit::Ok;
    }
    if (rows.isEmpty()) {
        m_io.Err << LoadText(CliText::HistoryEmpty) << Qt::endl;
        return CliExit::Ok;
    }
    std::vector<QStringList> table;
    QStringList header;
    for (quint16 id = CliText::HistoryColumns; id <= CliText::HistoryColumns + 10; ++id)
        header << LoadText(id);
    table.push_back(header);
    for (const HistoryEntry& e : rows)
        table.push_back(TextRow(e));
    std::vector<int> widths(std::size_t(header.size()), 0);
    for (const QStringList& row : table) {
        for (int i = 0; i < row.size(); ++i)
            widths[std::size_t(i)] = std::max(widths[std::size_t(i)], int(row.at(i).size()));
    }
    for (const QStringList& row : table) {
        QString line;
        for (int i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row.at(i).leftJustified(widths[std::size_t(i)] + 2)
                                       : row.at(i);
        m_io.Out << line.trimmed() << '\n';
    }
    m_io.Out.flush();
    return CliExit::Ok;
}
