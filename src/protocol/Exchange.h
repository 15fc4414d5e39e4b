#pragma once
// The stop-and-wait exchange: every request is written, logged, and waited for (its
// acknowledgement 30 and, if asked, a reply command) with a bounded number of attempts.

#include "protocol/StopTimer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class TrafficLog;

// How a frame reaches the device: USB when its link is open, else the serial port.
// A hook left empty counts as "not open".
struct LinkWriters {
    std::function<bool()> UsbIsOpen;
    std::function<void(const QByteArray&)> UsbWrite;
    std::function<bool()> SerialIsConnected;
    std::function<void(const QByteArray&)> SerialWrite;
};

class Exchange : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 5000;

    explicit Exchange(TrafficLog& log, QObject* parent = nullptr);

    // Takes the current sequence number and advances the counter (65535 wraps to 0).
    quint16 TakeSeqNo();
    // "$$" command "," seq "," payload, with trailer; seqOut receives the number taken.
    QString BuildMessage(qint16 command, const QString& payload, quint16* seqOut = nullptr);
    // The frame is complete (trailer, no line end). 3 attempts, or 5 with moreAttempts.
    bool SendAndWait(const QString& frame, qint16 awaited, bool moreAttempts = false);

    // What the dispatcher does for the exchange as frames arrive.
    void AcceptAcknowledgement(quint16 seq);
    void NoteReceivedCommand(qint16 command) { LastCmd = command; }
    void StopIfAwaitedArrived();

    void TimeoutTTimer() { TimeoutT.stop(); }

    // True while a SendAndWait runs. One exchange at a time: a SendAndWait started from an
    // event handled inside another's wait is refused, since both would share this state.
    bool InProgress() const { return m_inProgress; }
    // The link under the connection was lost or replaced (closed, USB device gone): a waiting
    // request ends now and fails, and is not tried again on a link it was not sent on.
    void LinkChanged();
    quint32 LinkEpoch() const { return m_linkEpoch; }

    // Exchange state, shared with the dispatcher and the operations that use the link.
    quint16 SeqNo = 1;
    bool AckOk = false;
    bool WaitForAck = true;        // one-shot: cleared, the next send does not wait
    bool UpdateInProgress = false; // firmware transfer: no reply awaited after the ack
    qint16 LastCmd = 0;
    qint16 AwaitedCmd = 0;
    quint16 AckSeqNo = 0;
    quint16 PrebuiltSeqNo = 0;
    QString LogSubstitute; // one-shot: shown in the log instead of the frame
    bool Connected = false;

    StopTimer TimeoutT{DefaultTimeoutMs};

    // Filled by the layers above; empty hooks do nothing.
    LinkWriters Writers;
    std::function<void()> ShowBusy;
    std::function<void()> HideBusy;
    std::function<bool()> AutoSearchActive;

signals:
    // A request starts or stops waiting for its answer (the USB link polls faster meanwhile).
    void WaitingChanged(bool waiting);
    // LinkChanged was called: whatever waits on the link (not only a request) may end now.
    void LinkEpochChanged();

private:
    bool WriteToLink(const QByteArray& bytes);
    bool Wait(quint32 epoch);
    void LogNote(quint16 textId, const QString& suffix = QString());

    TrafficLog& m_log;
    bool m_inProgress = false;
    quint32 m_linkEpoch = 0;
};
