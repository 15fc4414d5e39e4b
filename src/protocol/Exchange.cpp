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

void Exchange::WriteToLink(const QByteArray& bytes) {
    if (Writers.UsbIsOpen && Writers.UsbIsOpen()) {
        if (Writers.UsbWrite)
            Writers.UsbWrite(bytes);
    } else if (Writers.SerialIsConnected && Writers.SerialIsConnected()) {
        if (Writers.SerialWrite)
            Writers.SerialWrite(bytes);
    }
}

void Exchange::LogNote(quint16 textId, const QString& suffix) {
    m_log.LogTraffic(LoadText(textId) + suffix, TrafficPrefix::Note());
}

bool Exchange::SendAndWait(const QString& frame, qint16 awaited, bool moreAttempts) {
    AckOk = false;
    if (!frame.isEmpty()) {
        AckSeqNo = 0;
        int attempts = moreAttempts ? 5 : 3;
        const QByteArray bytes = ToCp1251(frame + QStringLiteral("\r\n"));
        while (Connected) {
            if (ShowBusy)
                ShowBusy();
            WriteToLink(bytes);
            m_log.LogTraffic(LogSubstitute.isEmpty() ? frame : LogSubstitute,
                             TrafficPrefix::Sent());
            AwaitedCmd = 0;
            const bool lastAttempt = attempts == 1;
            if (!WaitForAck) {
                AckOk = true;
            } else {
                TimeoutT.start();
                TimeoutT.WaitUntilStopped();
                if (AckOk) {
                    AwaitedCmd = awaited;
                    if (!UpdateInProgress && awaited != 0) {
                        if (LastCmd != awaited) {
                            TimeoutT.start();
                            TimeoutT.WaitUntilStopped();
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
    }
    if (!(AutoSearchActive && AutoSearchActive()) && HideBusy)
        HideBusy();
    LogSubstitute.clear();
    WaitForAck = true;
    return AckOk;
}
