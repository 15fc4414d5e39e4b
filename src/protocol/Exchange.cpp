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

// The sequence number a frame "$$cmd,seq,..." carries, 0 when it has none.
quint16 SeqOf(const QString& frame) {
    const qsizetype first = frame.indexOf(QLatin1Char(','), 2);
    if (!frame.startsWith(QStringLiteral("$$")) || first < 0)
        return 0;
    const qsizetype second = frame.indexOf(QLatin1Char(','), first + 1);
    bool ok = false;
    const uint seq = frame.mid(first + 1, second < 0 ? -1 : second - first - 1).toUInt(&ok);
    return ok ? quint16(seq) : quint16(0);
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
    if (!m_ackOk && m_inProgress)
        m_wrongAckInAttempt = true;
    // The unit took the next request: nothing more of the previous answer can follow.
    if (m_ackOk && m_inProgress)
        m_trailingOpen = false;
    m_timeoutT.stop();
}

void Exchange::NoteReceivedCommand(qint16 command) {
    m_lastCmd = command;
    // Taken as it comes but not as the answer: the acknowledgement still has to come first.
    if (m_inProgress && !m_ackOk && m_awaitedCmd == 0 && m_sendAwaited != 0 &&
        command == m_sendAwaited)
        m_awaitedBeforeAck = true;
}

void Exchange::NoteDeviceError(const QString& text) {
    if (!m_inProgress) {
        // Read after the last answer: that request's failure, told when it is settled.
        if (m_trailingOpen && !m_trailingError) {
            m_trailingError = true;
            m_trailingText = text;
            if (m_settling)
                m_timeoutT.stop();
        }
        return;
    }
    if (m_trailingOpen && !m_ackOk) {
        // Before this request's acknowledgement, right after the previous answer: the
        // previous request's report. This one still runs its exchange to keep in step.
        m_trailingInAttempt = true;
        m_deviceText = text;
        return;
    }
    m_deviceErrorInAttempt = true;
    // After the acknowledgement the report stands for the reply: the wait ends now. Before
    // it the acknowledgement may still come (a report the unit sends of its own accord): the
    // wait goes on, and only if none comes is the report the answer.
    m_deviceErrorAfterAck = m_ackOk;
    m_deviceText = text;
    // Either way, asking again would only be answered the same way.
    if (m_ackOk && m_timeoutT.isActive())
        m_timeoutT.stop();
}

void Exchange::StartAttempt() {
    m_wrongAckInAttempt = false;
    m_awaitedBeforeAck = false;
    m_deviceErrorInAttempt = false;
    m_deviceErrorAfterAck = false;
    m_deviceText.clear();
}

ExchangeResult Exchange::NoAckResult() const {
    if (m_deviceErrorInAttempt)
        return ExchangeResult::DeviceError;
    if (m_wrongAckInAttempt)
        return ExchangeResult::WrongAcknowledgement;
    return ExchangeResult::NoAcknowledgement;
}

Exchange::Learnt Exchange::Learn() const {
    Learnt learnt;
    learnt.AckGot = m_ackSeqNo;
    learnt.AckSent = m_sentSeqNo;
    learnt.DeviceText = m_deviceText;
    return learnt;
}

Outcome Exchange::WithLearnt(Outcome outcome, const Learnt& learnt) {
    if (outcome.Why == Outcome::Cause::WrongAck) {
        outcome.AckGot = learnt.AckGot;
        outcome.AckSent = learnt.AckSent;
    } else if (outcome.Why == Outcome::Cause::DeviceError) {
        outcome.DeviceText = learnt.DeviceText;
    }
    return outcome;
}

Outcome Exchange::BackgroundOutcome(ExchangeResult result, const QString& step, qint16 request,
                                    qint16 reply) const {
    return WithLearnt(Outcome::FromExchange(result, step, request, reply, 1), m_backgroundLearnt);
}

void Exchange::StopIfAwaitedArrived() {
    if (m_awaitedCmd != 0 && m_awaitedCmd == m_lastCmd)
        m_timeoutT.stop();
}

void Exchange::LinkChanged() {
    ++m_linkEpoch;
    ClearTrailing();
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

void Exchange::ClearTrailing() {
    m_trailingOpen = false;
    m_trailingError = false;
    m_trailingText.clear();
}

Outcome Exchange::SettleLastAnswer() {
    if (m_trailingOpen && !m_trailingError && m_connected && !m_stopRequested && !m_inProgress &&
        TrailingWaitMs > 0) {
        const quint32 epoch = m_linkEpoch;
        m_settling = true;
        emit WaitingChanged(true);
        const int interval = m_timeoutT.interval();
        m_timeoutT.setInterval(TrailingWaitMs);
        m_timeoutT.start();
        m_timeoutT.WaitUntilStopped();
        m_timeoutT.setInterval(interval);
        m_settling = false;
        emit WaitingChanged(false);
        if (m_linkEpoch != epoch)
            m_trailingError = false; // a link that went away is no report of the unit's
    }
    const bool failed = m_trailingOpen && m_trailingError;
    const QString text = m_trailingText;
    ClearTrailing();
    if (!failed)
        return Outcome::Done();
    Learnt learnt;
    learnt.DeviceText = text;
    return WithLearnt(Outcome::FromExchange(ExchangeResult::DeviceError, m_lastStep, m_lastRequest,
                                            m_lastAwaited, m_lastAttempts),
                      learnt);
}

Outcome Exchange::LastOutcome(const QString& step) const {
    m_lastStep = step;
    return WithLearnt(
        Outcome::FromExchange(m_lastResult, step, m_lastRequest, m_lastAwaited, m_lastAttempts),
        m_lastLearnt);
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
    if (m_trailingOpen && m_trailingError) {
        // The unit reported an error after the previous answer: the operation stops there,
        // named by the request the error followed; nothing more is sent.
        m_lastLearnt = Learn();
        m_lastLearnt.DeviceText = m_trailingText;
        ClearTrailing();
        return Finish(ExchangeResult::DeviceError);
    }
    m_inProgress = true;
    m_trailingInAttempt = false;
    m_ackOk = false;
    m_sendAwaited = spec.Awaited;
    m_sentSeqNo = SeqOf(frame);
    StartAttempt();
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
            if (attempts < attemptsAllowed)
                ++m_retries;
            StartAttempt();
            // With no link to write to (a lost USB device not yet back) nothing can answer.
            const bool written = WriteToLink(bytes);
            m_log.LogTraffic(spec.LogAs.isEmpty() ? frame : spec.LogAs, TrafficPrefix::Sent());
            if (written)
                emit FrameWritten();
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
                        const bool answered = m_deviceErrorInAttempt && m_deviceErrorAfterAck;
                        if (m_lastCmd != spec.Awaited && !answered && !Wait(epoch)) {
                            m_ackOk = false;
                            result = ExchangeResult::LinkLost;
                            break;
                        }
                        if (m_lastCmd != spec.Awaited) {
                            m_ackOk = false;
                            if (m_deviceErrorInAttempt) {
                                // The device's error report stood in for the reply.
                                result = ExchangeResult::DeviceError;
                                break;
                            }
                            // A retry follows unless this was the last attempt.
                            if (lastAttempt)
                                LogNote(kMissingResponseCmd, QString::number(spec.Awaited));
                            result = m_awaitedBeforeAck ? ExchangeResult::ReplyBeforeAck
                                                        : ExchangeResult::ReplyMissing;
                        }
                    }
                } else {
                    result = NoAckResult();
                    if (result == ExchangeResult::DeviceError)
                        break; // the device answered with its error instead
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
    m_sendAwaited = 0;
    if (m_trailingInAttempt) {
        // The previous request's late report: its failure, under its own numbers.
        m_trailingInAttempt = false;
        m_trailingOpen = false;
        m_lastLearnt = Learn();
        return Finish(ExchangeResult::DeviceError);
    }
    m_lastRequest = request;
    m_lastAwaited = spec.Awaited;
    m_lastAttempts = attemptsAllowed;
    m_lastLearnt = Learn();
    // Answered: a report the unit sends right after it still belongs to this request.
    m_trailingOpen = m_ackOk && spec.WaitForAck;
    m_trailingError = false;
    return Finish(m_ackOk ? ExchangeResult::Done : result);
}

bool Exchange::StartBackground(const QString& frame, qint16 awaited) {
    if (m_inProgress || !m_connected || frame.isEmpty() || m_stopRequested)
        return false;
    ClearTrailing();
    m_inProgress = true;
    m_background = true;
    m_backgroundReplyPhase = false;
    m_backgroundAwaited = awaited;
    m_backgroundEpoch = m_linkEpoch;
    m_ackOk = false;
    m_ackSeqNo = 0;
    m_awaitedCmd = 0;
    m_sendAwaited = awaited;
    m_sentSeqNo = SeqOf(frame);
    StartAttempt();
    const bool written = WriteToLink(ToCp1251(frame + QStringLiteral("\r\n")));
    m_log.LogTraffic(frame, TrafficPrefix::Sent());
    m_backgroundWriteFailed = !written;
    m_timeoutT.start();
    if (written)
        emit FrameWritten();
    if (!written)
        m_timeoutT.stop(); // ends it as lost, through the same step
    return true;
}

void Exchange::BackgroundStep() {
    // Nothing could be written (a USB device gone, not yet noticed by the polling): the
    // device is lost, not silent.
    if (!m_connected || m_linkEpoch != m_backgroundEpoch || m_backgroundWriteFailed) {
        FinishBackground(ExchangeResult::LinkLost);
        return;
    }
    if (!m_backgroundReplyPhase) {
        if (!m_ackOk) {
            const ExchangeResult why = NoAckResult();
            if (why != ExchangeResult::DeviceError) {
                LogNote(kDeviceNotResponding);
                LogNote(kMissingResponseForMsgId, QString::number(quint16(m_seqNo - 1)));
            }
            FinishBackground(why);
            return;
        }
        if (m_backgroundAwaited == 0 || m_lastCmd == m_backgroundAwaited) {
            FinishBackground(ExchangeResult::Done);
            return;
        }
        if (m_deviceErrorInAttempt && m_deviceErrorAfterAck) {
            FinishBackground(ExchangeResult::DeviceError);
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
    if (m_deviceErrorInAttempt) {
        FinishBackground(ExchangeResult::DeviceError);
        return;
    }
    LogNote(kMissingResponseCmd, QString::number(m_backgroundAwaited));
    FinishBackground(m_awaitedBeforeAck ? ExchangeResult::ReplyBeforeAck
                                        : ExchangeResult::ReplyMissing);
}

void Exchange::FinishBackground(ExchangeResult result) {
    m_background = false;
    m_inProgress = false;
    m_backgroundWriteFailed = false;
    m_sendAwaited = 0;
    m_backgroundLearnt = Learn();
    m_awaitedCmd = 0;
    if (result != ExchangeResult::Done)
        m_ackOk = false;
    emit BackgroundFinished(result);
}
