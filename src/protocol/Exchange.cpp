#include "protocol/Exchange.h"

#include "protocol/Cp1251.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"
#include "transport/Link.h"

namespace {
constexpr quint16 kMissingResponseForMsgId = 329;
constexpr quint16 kMissingResponseCmd = 330;
constexpr quint16 kDeviceNotResponding = 331;

// The command number of a frame "$$cmd,...", 0 when it has none.
qint16 CommandOf(const QString& frame) {
    if (!frame.startsWith(QStringLiteral("$$")))
        return 0;
    const qsizetype comma = frame.indexOf(QLatin1Char(','), 2);
    bool ok = false;
    const int command = frame.mid(2, comma < 0 ? -1 : comma - 2).toInt(&ok);
    return ok ? qint16(command) : qint16(0);
}
} // namespace

Exchange::Exchange(TrafficLog& log, QObject* parent) : QObject(parent), m_log(log) {
    // A background exchange moves on whenever the timer stops: acknowledgement, awaited
    // reply, time-out or a changed link.
    connect(&m_timeoutT, &StopTimer::stopped, this, [this] {
        if (m_background)
            BackgroundStep();
    });
}

quint16 Exchange::TakeSeqNo() {
    return m_seqNo++;
}

QString Exchange::BuildMessage(qint16 command, const QString& payload, quint16* seqOut) {
    const quint16 seq = TakeSeqNo();
    if (seqOut)
        *seqOut = seq;
    return AddCrcTrailer(QStringLiteral("$$%1,%2,").arg(command).arg(seq) + payload);
}

void Exchange::AcceptAcknowledgement(quint16 seq) {
    m_ackSeqNo = seq;
    m_ackOk = m_ackSeqNo == quint16(m_seqNo - 1) || m_ackSeqNo == m_prebuiltSeqNo;
    m_timeoutT.stop();
}

void Exchange::StopIfAwaitedArrived() {
    if (m_awaitedCmd != 0 && m_awaitedCmd == m_lastCmd)
        m_timeoutT.stop();
}

void Exchange::LinkChanged() {
    ++m_linkEpoch;
    if (m_timeoutT.isActive())
        m_timeoutT.stop();
    emit LinkEpochChanged();
}

bool Exchange::WriteToLink(const QByteArray& bytes) {
    return m_link && m_link->IsOpen() && m_link->Write(bytes);
}

void Exchange::LogNote(quint16 textId, const QString& suffix) {
    m_log.LogTraffic(LoadText(textId) + suffix, TrafficPrefix::Note());
}

bool Exchange::Wait(quint32 epoch) {
    m_timeoutT.start();
    m_timeoutT.WaitUntilStopped();
    return m_connected && m_linkEpoch == epoch;
}

Outcome Exchange::LastOutcome(const QString& step) const {
    return Outcome::FromExchange(m_lastResult, step, m_lastRequest, m_lastAwaited, m_lastAttempts);
}

bool Exchange::SendAndWait(const QString& frame, qint16 awaited, bool moreAttempts) {
    SendSpec spec;
    spec.Awaited = awaited;
    spec.MoreAttempts = moreAttempts;
    return Send(frame, spec) == ExchangeResult::Done;
}

ExchangeResult Exchange::Finish(ExchangeResult result) {
    m_lastResult = result;
    return result;
}

ExchangeResult Exchange::Send(const QString& frame, const SendSpec& spec) {
    const int attemptsAllowed = spec.MoreAttempts ? MoreAttempts : DefaultAttempts;
    const qint16 request = CommandOf(frame);
    if (m_inProgress) {
        // Never nested: the waiting exchange keeps its state, and sets its own result when
        // it ends; until then the refusal is what a caller of this send reads.
        m_lastResult = ExchangeResult::Refused;
        m_lastRequest = request;
        m_lastAwaited = spec.Awaited;
        m_lastAttempts = 0;
        return ExchangeResult::Refused;
    }
    if (m_stopRequested) {
        m_lastResult = ExchangeResult::Stopped;
        m_lastRequest = request;
        m_lastAwaited = spec.Awaited;
        m_lastAttempts = 0;
        return ExchangeResult::Stopped;
    }
    m_inProgress = true;
    m_ackOk = false;
    if (spec.PrebuiltSeq)
        m_prebuiltSeqNo = *spec.PrebuiltSeq;
    ExchangeResult result =
        m_connected ? ExchangeResult::NoAcknowledgement : ExchangeResult::NotConnected;
    if (!frame.isEmpty()) {
        m_ackSeqNo = 0;
        int attempts = attemptsAllowed;
        const QByteArray bytes = ToCp1251(frame + QStringLiteral("\r\n"));
        const quint32 epoch = m_linkEpoch;
        bool waiting = false;
        while (m_connected && m_linkEpoch == epoch) {
            if (!waiting) {
                waiting = true;
                emit WaitingChanged(true);
            }
            // With no link to write to (a lost USB device not yet back) nothing can answer.
            const bool written = WriteToLink(bytes);
            m_log.LogTraffic(spec.LogAs.isEmpty() ? frame : spec.LogAs, TrafficPrefix::Sent());
            m_awaitedCmd = 0;
            const bool lastAttempt = attempts == 1;
            if (!written) {
                m_ackOk = false;
                result = ExchangeResult::LinkLost;
                break;
            }
            if (!spec.WaitForAck) {
                m_ackOk = true;
            } else {
                if (!Wait(epoch)) {
                    m_ackOk = false; // the link went away under this request
                    result = ExchangeResult::LinkLost;
                    break;
                }
                if (m_ackOk) {
                    m_awaitedCmd = spec.Awaited;
                    if (spec.Awaited != 0) {
                        if (m_lastCmd != spec.Awaited && !Wait(epoch)) {
                            m_ackOk = false;
                            result = ExchangeResult::LinkLost;
                            break;
                        }
                        if (m_lastCmd != spec.Awaited) {
                            // A retry follows unless this was the last attempt.
                            if (lastAttempt)
                                LogNote(kMissingResponseCmd, QString::number(spec.Awaited));
                            m_ackOk = false;
                            result = ExchangeResult::ReplyMissing;
                        }
                    }
                } else {
                    result = ExchangeResult::NoAcknowledgement;
                    if (lastAttempt) {
                        LogNote(kDeviceNotResponding);
                        LogNote(kMissingResponseForMsgId, QString::number(quint16(m_seqNo - 1)));
                    }
                }
            }
            if (m_ackOk || --attempts == 0)
                break;
            // A stop asked for during the wait: no further attempt goes out.
            if (m_stopRequested) {
                result = ExchangeResult::Stopped;
                break;
            }
        }
        if (!m_ackOk && result != ExchangeResult::LinkLost && m_linkEpoch != epoch)
            result = ExchangeResult::LinkLost;
        if (!m_ackOk && !m_connected && waiting)
            result = ExchangeResult::LinkLost;
        if (waiting)
            emit WaitingChanged(false);
    }
    m_inProgress = false;
    m_lastRequest = request;
    m_lastAwaited = spec.Awaited;
    m_lastAttempts = attemptsAllowed;
    return Finish(m_ackOk ? ExchangeResult::Done : result);
}

bool Exchange::StartBackground(const QString& frame, qint16 awaited) {
    if (m_inProgress || !m_connected || frame.isEmpty() || m_stopRequested)
        return false;
    m_inProgress = true;
    m_background = true;
    m_backgroundReplyPhase = false;
    m_backgroundAwaited = awaited;
    m_backgroundEpoch = m_linkEpoch;
    m_ackOk = false;
    m_ackSeqNo = 0;
    m_awaitedCmd = 0;
    const bool written = WriteToLink(ToCp1251(frame + QStringLiteral("\r\n")));
    m_log.LogTraffic(frame, TrafficPrefix::Sent());
    m_timeoutT.start();
    if (!written)
        m_timeoutT.stop(); // ends it as lost, through the same step
    return true;
}

void Exchange::BackgroundStep() {
    if (!m_connected || m_linkEpoch != m_backgroundEpoch) {
        FinishBackground(ExchangeResult::LinkLost);
        return;
    }
    if (!m_backgroundReplyPhase) {
        if (!m_ackOk) {
            LogNote(kDeviceNotResponding);
            LogNote(kMissingResponseForMsgId, QString::number(quint16(m_seqNo - 1)));
            FinishBackground(ExchangeResult::NoAcknowledgement);
            return;
        }
        if (m_backgroundAwaited == 0 || m_lastCmd == m_backgroundAwaited) {
            FinishBackground(ExchangeResult::Done);
            return;
        }
        m_backgroundReplyPhase = true;
        m_awaitedCmd = m_backgroundAwaited;
        m_timeoutT.start();
        return;
    }
    if (m_lastCmd == m_backgroundAwaited) {
        FinishBackground(ExchangeResult::Done);
        return;
    }
    LogNote(kMissingResponseCmd, QString::number(m_backgroundAwaited));
    FinishBackground(ExchangeResult::ReplyMissing);
}

void Exchange::FinishBackground(ExchangeResult result) {
    m_background = false;
    m_inProgress = false;
    m_awaitedCmd = 0;
    if (result != ExchangeResult::Done)
        m_ackOk = false;
    emit BackgroundFinished(result);
}
