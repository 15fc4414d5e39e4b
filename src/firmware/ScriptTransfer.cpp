#include "firmware/ScriptTransfer.h"

#include "config/LinesFile.h"
#include "config/SettingsFile.h"
#include "firmware/ScriptDocument.h"
#include "protocol/Cp1251.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/Notices.h"
#include "protocol/OperationGate.h"
#include "resources/StringTable.h"

#include <QPointer>

namespace {
constexpr quint16 kScriptSendError = 309;
constexpr quint16 kFailedLine = 1484;
constexpr int kShownLineLength = 120;

QString ShownLine(const QString& line) {
    return line.size() > kShownLineLength ? line.left(kShownLineLength) + QChar(0x2026) : line;
}
constexpr quint16 kUploadComplete = 310;
constexpr quint16 kRefusedLines = 2000;
} // namespace

ScriptTransfer::ScriptTransfer(ScriptDocument& script, Exchange& exchange, Dispatcher& dispatcher,
                               OperationGate& gate, QObject* parent)
    : QObject(parent), m_script(script), m_exchange(exchange), m_dispatcher(dispatcher),
      m_gate(gate) {}

QString ScriptTransfer::FrameScriptLine(const QString& line) {
    // The comma is added even after one the line already ends with: the line is sent as written.
    const QString text = line + QLatin1Char(',');
    return text + QLatin1Char('*') + QString::number(CalcCrc16(ToCp1251(text)));
}

bool ScriptTransfer::ScriptLineSeqNo(const QString& line, quint16* seq) {
    const QString trimmed = TrimControls(line);
    if (!trimmed.startsWith(QStringLiteral("$$")))
        return false;
    const QStringList fields = SplitFields(trimmed.mid(2));
    qint32 value = 0;
    if (fields.size() < 2 || !ParseDecimal(fields.at(1), &value))
        return false;
    // Stored as 16 bits, as the parser stores the sequence number of a frame.
    *seq = quint16(value);
    return true;
}

Outcome ScriptTransfer::RefuseLines(const QList<SkippedLine>& refused) {
    const SkippedLine& first = refused.first();
    Outcome outcome =
        Outcome::Failure(Outcome::Cause::Refused, StepName::ScriptLine(first.Number), first.Reason);
    outcome.DoneCount = 0;
    outcome.TotalCount = int(m_script.Lines().size());
    if (m_notices) {
        m_notices->Tell(NoticeKind::Error, ScriptRefusalText(refused));
        outcome.Told = true;
    }
    return outcome;
}

QString ScriptTransfer::ScriptRefusalText(const QList<SkippedLine>& refused) {
    return LoadText(kScriptSendError) + QLatin1Char('\n') + LoadText(kRefusedLines) +
           QLatin1Char('\n') + ListedLines(refused);
}

bool ScriptTransfer::LoadScriptFile(const QString& path) {
    // Lines applied while a request waits would be taken for the device's answers to it.
    if (m_exchange.InProgress())
        return false;
    emit ScriptPageWanted();
    QStringList lines;
    QString reason;
    if (!ReadLinesFile(path, &lines, &reason)) {
        ReportReadError(m_notices, path, reason);
        return false;
    }
    m_script.SetLines(lines);
    m_applied = ApplySettingsLines(m_dispatcher, lines, m_unit);
    emit SettingsFileApplied(path);
    if (m_notices && !m_applied.AllTaken())
        m_notices->Tell(NoticeKind::Warning, SkippedLinesText(path, m_applied));
    return true;
}

bool ScriptTransfer::SaveScriptFile(const QString& path) {
    QString reason;
    if (WriteLinesFile(path, m_script.Lines(), &reason))
        return true;
    ReportWriteError(m_notices, path, reason);
    return false;
}

Outcome ScriptTransfer::SendScript(bool refusedApproved) {
    // One operation at a time (this transfer included), and never inside another's wait. A
    // status reading in the background is waited for by the gate; anything else refuses.
    if (m_exchange.InProgress() && !m_gate.BackgroundRunning())
        return Outcome::Failure(Outcome::Cause::Busy, QString());
    // A value an upload would refuse is refused here too, before the first line goes out.
    if (!refusedApproved) {
        const QList<SkippedLine> refused = CheckScriptLines(m_script.Lines());
        if (!refused.isEmpty())
            return RefuseLines(refused);
    }
    OperationScope busy(m_gate);
    if (!busy.Entered() || m_exchange.InProgress())
        return Outcome::Failure(Outcome::Cause::Busy, QString());
    // The lines as they were when the operator pressed the button; edits made while the
    // device is answering do not change what this transfer sends.
    const QStringList lines = m_script.Lines();
    const int total = int(lines.size());
    QPointer<ScriptTransfer> alive(this);
    m_sending = true;
    m_cancelled = false;
    emit UploadProgress(0, total);

    Outcome outcome;
    int failedLine = -1;
    int acknowledgedLines = 0;
    for (int i = 0; i < total && outcome.Ok(); ++i) {
        SendSpec spec;
        quint16 seq = 0;
        if (ScriptLineSeqNo(lines.at(i), &seq))
            spec.PrebuiltSeq = seq;
        const bool acknowledged =
            m_exchange.Send(FrameScriptLine(lines.at(i)), spec) == ExchangeResult::Done;
        // The wait ran the event loop: whoever owned this transfer may be gone or closing.
        if (!alive)
            return Outcome::Failure(Outcome::Cause::Stopped, StepName::ScriptLine(i + 1));
        if (!acknowledged) {
            outcome = m_exchange.LastOutcome(StepName::ScriptLine(i + 1));
            failedLine = i;
        } else if (m_cancelled)
            outcome = Outcome::Failure(Outcome::Cause::Stopped, StepName::ScriptLine(i + 1));
        if (acknowledged) {
            acknowledgedLines = i + 1;
            emit UploadProgress(i + 1, total);
        }
        if (!alive)
            return Outcome::Failure(Outcome::Cause::Stopped, StepName::ScriptLine(i + 1));
        if (outcome.Ok() && m_cancelled)
            outcome = Outcome::Failure(Outcome::Cause::Stopped, StepName::ScriptLine(i + 1));
    }

    // How far it got, for a front end that tells it.
    outcome.DoneCount = acknowledgedLines;
    outcome.TotalCount = total;
    if (m_notices && !m_cancelled) {
        if (outcome.Ok()) {
            m_notices->Tell(NoticeKind::Information, LoadText(kUploadComplete));
        } else {
            // The line itself, so the operator finds it without counting.
            QString text = LoadText(kScriptSendError) + QLatin1Char('\n') + outcome.Text();
            if (failedLine >= 0)
                text +=
                    QLatin1Char('\n') +
                    LoadText(kFailedLine).arg(failedLine + 1).arg(ShownLine(lines.at(failedLine)));
            m_notices->Tell(NoticeKind::Error, text);
            outcome.Told = true;
        }
        if (!alive)
            return outcome;
    }
    m_sending = false;
    m_cancelled = false;
    return outcome;
}
