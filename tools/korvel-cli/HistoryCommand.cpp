// korvel-cli history: the service history's rows, oldest first, for every unit or one. It
// reads the database only: no port is opened and nothing is created.

#include "CliExit.h"
#include "CliRunner.h"
#include "CliTexts.h"
#include "ManyUnits.h"
#include "history/HistoryExport.h"
#include "history/ServiceHistory.h"
#include "resources/StringTable.h"

#include <QJsonArray>
#include <QTextStream>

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
    // The columns a technician reads first; CSV and JSON carry every field.
    QList<QStringList> table;
    for (const HistoryEntry& e : rows)
        table.append(HistoryCells(e));
    m_io.Out << TextTable(HistoryHeadings(), table);
    m_io.Out.flush();
    return CliExit::Ok;
}
