#pragma once
// What an operation did: done, or failed at a named step with a cause. Every front end shows
// the text where its user looks; a script reads Ok() and the exit code that follows from it.

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// How one exchange ended.
enum class ExchangeResult {
    Done,
    NoAcknowledgement,    // every attempt went unacknowledged
    WrongAcknowledgement, // the last attempt was acknowledged with another number
    ReplyMissing,         // acknowledged, but the awaited reply did not come
    ReplyBeforeAck,       // the awaited reply came before its acknowledgement, not after it
    DeviceError,          // the device reported an error (5) in place of the answer
    LinkLost,             // the link closed or changed under the request
    Refused,              // another exchange is waiting; nothing was sent
    NotConnected,         // no link to write to
    Stopped,              // the operation was stopped; nothing more is sent
};

struct Outcome {
    enum class Cause {
        None,            // done
        NoAnswer,        // no acknowledgement after the attempts
        ReplyMissing,    // the awaited reply did not come
        DeviceLost,      // the link went away
        Busy,            // another operation runs; nothing was sent
        NotConnected,    // no device connected
        CannotOpen,      // the port could not be opened; Detail says why
        Refused,         // a check refused it; Detail says why
        Declined,        // the operator answered No or Cancel
        Stopped,         // the operator stopped it
        DeviceCancelled, // the device ended it
        NoNotice,        // the device's confirming notice did not come
        Failed,          // anything else; Detail says what
        WrongAck,        // acknowledged with another number: AckGot, for AckSent
        ReplyBeforeAck,  // the awaited reply came before its acknowledgement
        DeviceError,     // the device reported DeviceText instead of answering
        NoChunkRequest,  // the unit asked for no chunk it could have for WaitedMs
        NotRestarted,    // no sign of the unit starting again within WaitedMs
    };

    Cause Why = Cause::None;
    QString Step;       // in the operator's words: a setting's caption, "numbers row 87" ...
    qint16 Request = 0; // request command, 0 when none applies
    qint16 Reply = 0;   // awaited reply command, 0 for an acknowledgement only
    int Attempts = 0;   // for NoAnswer
    QString Detail;
    QString DeviceText;  // DeviceError: what the device reported
    quint16 AckGot = 0;  // WrongAck: the number the acknowledgement carried
    quint16 AckSent = 0; // ... and the number the request was sent with
    int WaitedMs = 0;    // NoChunkRequest, NotRestarted: how long the tool waited
    // A box already told the operator this (a refused value, an invalid number): a front end
    // that shows every failure need not show it again.
    bool Told = false;
    // An operation of several exchanges: those it completed out of those it would make as
    // far as it knew; DoneCount is -1 where no count applies.
    int DoneCount = -1;
    int TotalCount = 0;

    bool Ok() const { return Why == Cause::None; }

    static Outcome Done() { return {}; }
    static Outcome Failure(Cause why, const QString& step, const QString& detail = QString());
    // An exchange that did not end in Done, at the named step.
    static Outcome FromExchange(ExchangeResult result, const QString& step, qint16 request,
                                qint16 reply, int attempts);

    // One line in the current language: "step: cause (request R, reply A): detail".
    QString Text() const;
    // The cause alone, in the current language.
    QString CauseText() const;
    // The cause as a stable key for scripts ("noAnswer", "deviceLost", ...); empty when done.
    static QString CauseKey(Cause cause);
};

Q_DECLARE_METATYPE(Outcome)

// Step names shared by the operations.
namespace StepName {
QString NumbersRow(int row);              // "numbers row 87"
QString ScriptLine(int line);             // "script line 12"
QString Chunk(int chunk, int count);      // "chunk 40 of 79"
QString ForReply(qint16 reply);           // a setting's caption, "device version", ...
QString Connect(const QString& portName); // "connect USB"
} // namespace StepName
