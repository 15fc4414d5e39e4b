#pragma once
// The stop-and-wait exchange: every request is written, logged, and waited for (its
// acknowledgement 30 and, if asked, a reply command) with a bounded number of attempts.
// Its state is its own: a send says what it waits for, and the result says how it ended.

#include "protocol/Outcome.h"
#include "protocol/StopTimer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class Link;
class TrafficLog;

// What one send waits for; everything here holds for that send alone.
struct SendSpec {
    qint16 Awaited = 0;        // reply command awaited after the acknowledgement; 0: none
    bool WaitForAck = true;    // false: written once and not waited for (restart, chunk acks)
    bool MoreAttempts = false; // 5 attempts instead of 3
    QString LogAs;             // shown in the traffic log instead of the frame
    // A frame built elsewhere (a script line) carries its own number: its acknowledgement
    // counts too, as long as no other such frame has been sent.
    std::optional<quint16> PrebuiltSeq;
};

class Exchange : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 5000;
    static constexpr int DefaultAttempts = 3;
    static constexpr int MoreAttempts = 5;

    explicit Exchange(TrafficLog& log, QObject* parent = nullptr);

    // Takes the current sequence number and advances the counter (65535 wraps to 0).
    quint16 TakeSeqNo();
    quint16 NextSeqNo() const { return m_seqNo; }
    void SetNextSeqNo(quint16 seq) { m_seqNo = seq; }
    // "$$" command "," seq "," payload, with trailer; seqOut receives the number taken.
    QString BuildMessage(qint16 command, const QString& payload, quint16* seqOut = nullptr);

    // Sends the complete frame (trailer, no line end) and waits as the SendSpec says.
    ExchangeResult Send(const QString& frame, const SendSpec& spec = {});
    // The same, true when done: the entry point named in the device's documentation.
    bool SendAndWait(const QString& frame, qint16 awaited, bool moreAttempts = false);
    // How the last send ended, and what it sent and awaited; for naming a failed step.
    ExchangeResult LastResult() const { return m_lastResult; }
    qint16 LastRequest() const { return m_lastRequest; }
    qint16 LastAwaited() const { return m_lastAwaited; }
    int LastAttempts() const { return m_lastAttempts; }
    // Frames written again for want of an answer, since this exchange was made: how flaky
    // the link has been.
    int Retries() const { return m_retries; }
    // The last send's failure at the named step (Done when it succeeded).
    Outcome LastOutcome(const QString& step) const;
    // The last background exchange's result as the failure of the named step.
    Outcome BackgroundOutcome(ExchangeResult result, const QString& step, qint16 request,
                              qint16 reply) const;

    // The state of the send under way, read-only: what was acknowledged and received.
    bool AckOk() const { return m_ackOk; }
    quint16 AckSeqNo() const { return m_ackSeqNo; }
    qint16 LastCmd() const { return m_lastCmd; }
    qint16 AwaitedCmd() const { return m_awaitedCmd; }
    quint16 PrebuiltSeqNo() const { return m_prebuiltSeqNo; }

    // What the dispatcher does for the exchange as frames arrive.
    void AcceptAcknowledgement(quint16 seq);
    void NoteReceivedCommand(qint16 command);
    // The device reported an error (5) while a request waits: in place of the reply it is
    // the device's answer and ends the wait now; in place of an acknowledgement that never
    // comes it is the answer once the wait is over. Either way the request is not sent again.
    void NoteDeviceError(const QString& text);
    void StopIfAwaitedArrived();

    // The unit may report an error right after its answer (a reply it could not stand by):
    // that error belongs to the request it follows, whenever it is read. After an answered
    // request the exchange keeps that window open until the unit acknowledges the next
    // request or the operation settles it; an error read meanwhile fails the request.
    // An operation starts with the window closed (an earlier operation's late report is not
    // its own).
    void ClearTrailing();
    // At an operation's end: waits up to TrailingWaitMs for such a report after the last
    // answer (at once when one came already), then closes the window. Done, or the failure of
    // the last request with the unit's text.
    Outcome SettleLastAnswer();
    int TrailingWaitMs = 50;
    // Ends the wait under way now, as its time-out would (the tick of TimeoutT).
    void EndWait() { m_timeoutT.stop(); }

    // The operation under way is to stop: the send waiting now makes no further attempt, and
    // every send after it ends as Stopped with nothing written, until ClearStop.
    void RequestStop() { m_stopRequested = true; }
    void ClearStop() { m_stopRequested = false; }
    bool StopRequested() const { return m_stopRequested; }

    // The connection's state: while false nothing is sent.
    bool Connected() const { return m_connected; }
    void SetConnected(bool connected) { m_connected = connected; }
    // The link frames go to; nullptr when none is open.
    void SetLink(Link* link) { m_link = link; }
    Link* CurrentLink() const { return m_link; }

    // Time allowed for each wait (acknowledgement, then reply).
    int TimeoutMs() const { return m_timeoutT.interval(); }
    void SetTimeoutMs(int ms) { m_timeoutT.setInterval(ms); }
    // True while a wait for an answer runs.
    bool Waiting() const { return m_timeoutT.isActive(); }

    // True while a send runs. One exchange at a time: a send started from an event handled
    // inside another's wait is refused, since both would share this state.
    bool InProgress() const { return m_inProgress; }
    // The link under the connection was lost or replaced (closed, USB device gone): a waiting
    // request ends now and fails, and is not tried again on a link it was not sent on.
    void LinkChanged();
    quint32 LinkEpoch() const { return m_linkEpoch; }

    // A request of one attempt whose answer is awaited without a nested wait: it returns at
    // once, and BackgroundFinished tells how it ended. False, with nothing sent, while another
    // exchange runs or nothing is connected. It counts as in progress (so nothing else is sent
    // meanwhile) but moves no busy indicator.
    bool StartBackground(const QString& frame, qint16 awaited);
    bool BackgroundInFlight() const { return m_background; }
    // The longest a background exchange takes: its acknowledgement, then its reply.
    int BackgroundBoundMs() const { return 2 * TimeoutMs() + 200; }

signals:
    // A request starts or stops waiting for its answer (the USB link polls faster meanwhile,
    // the window shows its busy indicator).
    void WaitingChanged(bool waiting);
    // LinkChanged was called: whatever waits on the link (not only a request) may end now.
    void LinkEpochChanged();
    // A background exchange ended.
    void BackgroundFinished(ExchangeResult result);
    // A frame went out on the link: the unit needs at least the answer's time on the wire
    // before anything can come back.
    void FrameWritten();

private:
    bool WriteToLink(const QByteArray& bytes);
    bool Wait(quint32 epoch);
    void LogNote(quint16 textId, const QString& suffix = QString());
    ExchangeResult Finish(ExchangeResult result);
    void BackgroundStep();
    void FinishBackground(ExchangeResult result);
    // Why an attempt's wait for the acknowledgement ended without one.
    ExchangeResult NoAckResult() const;
    // Whether the device reported an error since this attempt's frame went out.
    bool DeviceErrorInAttempt() const { return m_deviceErrorInAttempt; }
    void StartAttempt();

    TrafficLog& m_log;
    Link* m_link = nullptr;
    StopTimer m_timeoutT{DefaultTimeoutMs};
    quint16 m_seqNo = 1;
    bool m_ackOk = false;
    qint16 m_lastCmd = 0;
    qint16 m_awaitedCmd = 0;
    quint16 m_ackSeqNo = 0;
    quint16 m_prebuiltSeqNo = 0;
    bool m_connected = false;
    bool m_inProgress = false;
    bool m_stopRequested = false;
    quint32 m_linkEpoch = 0;
    ExchangeResult m_lastResult = ExchangeResult::Done;
    qint16 m_lastRequest = 0;
    qint16 m_lastAwaited = 0;
    int m_lastAttempts = 0;
    int m_retries = 0;
    bool m_background = false;
    bool m_backgroundReplyPhase = false;
    qint16 m_backgroundAwaited = 0;
    quint32 m_backgroundEpoch = 0;
    bool m_backgroundWriteFailed = false;
    // What the current attempt saw besides its answer.
    bool m_wrongAckInAttempt = false;
    bool m_awaitedBeforeAck = false; // the awaited reply came before any acknowledgement
    bool m_deviceErrorInAttempt = false;
    bool m_deviceErrorAfterAck = false;
    // The window after an answered request (see ClearTrailing), an error read in it, and an
    // error read before this request's acknowledgement while the window was still open.
    bool m_trailingOpen = false;
    bool m_trailingError = false;
    QString m_trailingText;
    bool m_trailingInAttempt = false;
    bool m_settling = false;
    mutable QString m_lastStep; // the step the last request was named as by its caller
    quint16 m_sentSeqNo = 0;
    QString m_deviceText;
    qint16 m_sendAwaited = 0; // the reply the exchange under way awaits after its ack
    // What an exchange learnt of its failure, for its outcome: the wrong acknowledgement's
    // number and the request's, the device's error text.
    struct Learnt {
        quint16 AckGot = 0;
        quint16 AckSent = 0;
        QString DeviceText;
    };
    Learnt Learn() const;
    static Outcome WithLearnt(Outcome outcome, const Learnt& learnt);
    Learnt m_lastLearnt;
    Learnt m_backgroundLearnt;
};
