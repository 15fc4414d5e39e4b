#include "protocol/Exchange.h"

#include "protocol/Cp1251.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"

namespace {
constexpr quint16 kMissingResponseForMsgId = 329;
constexpr quint16 kMissingResponseCmd = 330;
constexpr quint16 kDeviceNotResponding = 331;
} // namespace

Exchange::Exchange(TrafficLog& log, QObject* parent) : QObject(parent), m_log(log) {}

quint16 Exchange::TakeSeqNo() {
    return SeqNo++;
}

QString Exchange::BuildMessage(qint16 command, const QString& payload, quint16* seqOut) {
    const quint16 seq = TakeSeqNo();
    if (seqOut)
        *seqOut = seq;
    return AddCrcTrailer(QStringLiteral("$$%1,%2,").arg(command).arg(seq) + payload);
}

void Exchange::AcceptAcknowledgement(quint16 seq) {
    AckSeqNo = seq;
    AckOk = AckSeqNo == quint16(SeqNo - 1) || AckSeqNo == PrebuiltSeqNo;
    TimeoutT.stop();
}

void Exchange::StopIfAwaitedArrived() {
    if (AwaitedCmd != 0 && AwaitedCmd == LastCmd)
        TimeoutT.stop();
}

void Exchange::LinkChanged() {
    ++m_linkEpoch;
    if (TimeoutT.isActive())
        TimeoutT.stop();
    emit LinkEpochChanged();
}

bool Exchange::WriteToLink(const QByteArray& bytes) {
    if (Writers.UsbIsOpen && Writers.UsbIsOpen()) {
        if (Writers.UsbWrite)
            Writers.UsbWrite(bytes);
        return true;
    }
    if (Writers.SerialIsConnected && Writers.SerialIsConnected()) {
        if (Writers.SerialWrite)
            Writers.SerialWrite(bytes);
        return true;
    }
    return false;
}

void Exchange::LogNote(quint16 textId, const QString& suffix) {
    m_log.LogTraffic(LoadText(textId) + suffix, TrafficPrefix::Note());
}

bool Exchange::Wait(quint32 epoch) {
    TimeoutT.start();
    TimeoutT.WaitUntilStopped();
    return Connected && m_linkEpoch == epoch;
}

bool Exchange::SendAndWait(const QString& frame, qint16 awaited, bool moreAttempts) {
    // The one-shot switches belong to this send, whatever happens while it waits.
    const bool waitForAck = WaitForAck;
    const QString substitute = LogSubstitute;
    LogSubstitute.clear();
    WaitForAck = true;
    if (m_inProgress)
        return false; // never nested: the waiting exchange keeps its state
    m_inProgress = true;
    AckOk = false;
    if (!frame.isEmpty()) {
        AckSeqNo = 0;
        int attempts = moreAttempts ? 5 : 3;
        const QByteArray bytes = ToCp1251(frame + QStringLiteral("\r\n"));
        const quint32 epoch = m_linkEpoch;
        emit WaitingChanged(true);
        while (Connected && m_linkEpoch == epoch) {
            if (ShowBusy)
                ShowBusy();
            // With no link to write to (a lost USB device not yet back) nothing can answer.
            const bool written = WriteToLink(bytes);
            m_log.LogTraffic(substitute.isEmpty() ? frame : substitute, TrafficPrefix::Sent());
            AwaitedCmd = 0;
            const bool lastAttempt = attempts == 1;
            if (!written) {
                AckOk = false;
                break;
            }
            if (!waitForAck) {
                AckOk = true;
            } else {
                if (!Wait(epoch)) {
                    AckOk = false; // the link went away under this request
                    break;
                }
                if (AckOk) {
                    AwaitedCmd = awaited;
                    if (!UpdateInProgress && awaited != 0) {
                        if (LastCmd != awaited && !Wait(epoch)) {
                            AckOk = false;
                            break;
                        }
                        if (LastCmd != awaited) {
                            // A retry follows unless this was the last attempt.
                            if (lastAttempt)
                                LogNote(kMissingResponseCmd, QString::number(awaited));
                            AckOk = false;
                        }
                    }
                } else if (lastAttempt) {
                    LogNote(kDeviceNotResponding);
                    LogNote(kMissingResponseForMsgId, QString::number(quint16(SeqNo - 1)));
                }
            }
            if (AckOk || --attempts == 0)
                break;
        }
        emit WaitingChanged(false);
    }
    m_inProgress = false;
    if (!(AutoSearchActive && AutoSearchActive()) && HideBusy)
        HideBusy();
    return AckOk;
}
