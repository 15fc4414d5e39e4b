/*
 * Builds failure outcomes and turns them into one line in the current language: the step, the
 * cause, the request and reply numbers, then the detail. FromExchange maps each exchange result to
 * a cause, CauseText loads the cause's text from the string table and fills in the field that
 * cause uses, and Text puts the line together around it. StepName gives the step captions the
 * operations share, and CauseKey gives each cause a fixed key that does not change with the
 * language.
 */
#include "protocol/Outcome.h"

#include "resources/StringTable.h"

namespace {
// Ids of texts in the string table, each read through LoadText.
constexpr quint16 kCannotOpen = 1004;
constexpr quint16 kNoAnswer = 1100;
constexpr quint16 kReplyMissing = 1101;
constexpr quint16 kDeviceLost = 1102;
constexpr quint16 kBusy = 1103;
constexpr quint16 kNotConnected = 1104;
constexpr quint16 kRefused = 1105;
constexpr quint16 kDeclined = 1106;
constexpr quint16 kStopped = 1107;
constexpr quint16 kDeviceCancelled = 1108;
constexpr quint16 kRequestReply = 1109;
constexpr quint16 kRequestOnly = 1110;
constexpr quint16 kNumbersRow = 1111;
constexpr quint16 kScriptLine = 1112;
constexpr quint16 kChunk = 1113;
constexpr quint16 kNoNotice = 1114;
constexpr quint16 kFailed = 1115;
constexpr quint16 kConnect = 1116;
constexpr quint16 kDeviceVersion = 1120;
constexpr quint16 kSerialNumber = 1121;
constexpr quint16 kSimId = 1122;
constexpr quint16 kStatus = 1123;
constexpr quint16 kWrongAck = 1160;
constexpr quint16 kReplyBeforeAck = 1161;
constexpr quint16 kDeviceError = 1162;
constexpr quint16 kNoChunkRequest = 1163;
constexpr quint16 kNotRestarted = 1164;

// Whole seconds, rounded up: a wait of 200 ms is not "0 s".
int Seconds(int ms) {
    // For example 0 ms gives 0, 1000 ms gives 1 and 1001 ms gives (1001 + 999) / 1000 = 2.
    return (ms + 999) / 1000;
}

// Captions of the replies that are not settings (the settings have theirs in their table).
struct ReplyCaption {
    qint16 Reply;
    quint16 TextId;
};
// Searched by ForReply before the numbers-row rule and before the fallback.
constexpr ReplyCaption kCaptions[] = {
    {90, kDeviceVersion},
    {94, kSerialNumber},
    {96, kSimId},
    {40, kStatus},
};
// Numbers rows answer with every third reply from here: 138 is row 1, 141 row 2, and 150 gives 1 +
// 12 / 3 = row 5.
constexpr qint16 kFirstNumberReply = 138;
constexpr qint16 kLastMainNumberReply = 150;
} // namespace

Outcome Outcome::Failure(Cause why, const QString& step, const QString& detail) {
    Outcome o;
    o.Why = why;
    o.Step = step;
    o.Detail = detail;
    return o;
}

Outcome Outcome::FromExchange(ExchangeResult result, const QString& step, qint16 request,
                              qint16 reply, int attempts) {
    // The step and numbers are set before the switch so every failing cause carries them; Done
    // returns a fresh outcome instead, which keeps none of them.
    Outcome o;
    o.Step = step;
    o.Request = request;
    o.Reply = reply;
    o.Attempts = attempts;
    switch (result) {
    case ExchangeResult::Done:
        return Done();
    case ExchangeResult::NoAcknowledgement:
        o.Why = Cause::NoAnswer;
        break;
    case ExchangeResult::WrongAcknowledgement:
        o.Why = Cause::WrongAck;
        break;
    case ExchangeResult::ReplyMissing:
        o.Why = Cause::ReplyMissing;
        break;
    case ExchangeResult::ReplyBeforeAck:
        o.Why = Cause::ReplyBeforeAck;
        break;
    case ExchangeResult::DeviceError:
        o.Why = Cause::DeviceError;
        break;
    case ExchangeResult::LinkLost:
        o.Why = Cause::DeviceLost;
        break;
    // Another exchange waiting means nothing went out, so it is reported as Busy; Cause::Refused
    // is kept for a check that refused the values.
    case ExchangeResult::Refused:
        o.Why = Cause::Busy;
        break;
    case ExchangeResult::NotConnected:
        o.Why = Cause::NotConnected;
        break;
    case ExchangeResult::Stopped:
        o.Why = Cause::Stopped;
        break;
    }
    return o;
}

QString Outcome::CauseText() const {
    switch (Why) {
    case Cause::None:
        return QString();
    case Cause::NoAnswer:
        // An outcome with no attempt count recorded shows 3 in the text.
        return LoadText(kNoAnswer).arg(Attempts > 0 ? Attempts : 3);
    case Cause::ReplyMissing:
        return LoadText(kReplyMissing).arg(Reply);
    case Cause::DeviceLost:
        return LoadText(kDeviceLost);
    case Cause::Busy:
        return LoadText(kBusy);
    case Cause::NotConnected:
        return LoadText(kNotConnected);
    case Cause::CannotOpen:
        return LoadText(kCannotOpen);
    case Cause::Refused:
        return LoadText(kRefused);
    case Cause::Declined:
        return LoadText(kDeclined);
    case Cause::Stopped:
        return LoadText(kStopped);
    case Cause::DeviceCancelled:
        return LoadText(kDeviceCancelled);
    case Cause::NoNotice:
        return LoadText(kNoNotice);
    case Cause::Failed:
        return LoadText(kFailed);
    case Cause::WrongAck:
        // The first placeholder gets the number the acknowledgement carried, the second the number
        // the request was sent with.
        return LoadText(kWrongAck).arg(AckGot).arg(AckSent);
    case Cause::ReplyBeforeAck:
        return LoadText(kReplyBeforeAck);
    case Cause::DeviceError:
        return LoadText(kDeviceError).arg(DeviceText);
    case Cause::NoChunkRequest:
        // Rounded up, so a wait of 1500 ms reads as 2 s.
        return LoadText(kNoChunkRequest).arg(Seconds(WaitedMs));
    case Cause::NotRestarted:
        return LoadText(kNotRestarted).arg(Seconds(WaitedMs));
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

QString Outcome::Text() const {
    if (Ok())
        return QString();
    // A port or unit held by another program is busy in the link's words, not as "another
    // operation is running" here.
    const bool heldElsewhere = Why == Cause::Busy && !Detail.isEmpty();
    const QString cause = heldElsewhere ? Detail : CauseText();
    // Without a step the line starts with the cause itself.
    QString text = Step.isEmpty() ? cause : Step + QStringLiteral(": ") + cause;
    // A request the checks refused never went out: naming it would read as the unit's answer.
    const bool sent = Why != Cause::Refused;
    // Both numbers when a reply was awaited, the request alone when only an acknowledgement was; a
    // request of 0 adds nothing.
    if (sent && Request != 0 && Reply != 0)
        text += QStringLiteral(" (") + LoadText(kRequestReply).arg(Request).arg(Reply) +
                QLatin1Char(')');
    else if (sent && Request != 0)
        text += QStringLiteral(" (") + LoadText(kRequestOnly).arg(Request) + QLatin1Char(')');
    // A busy detail already stands as the cause, so it is not appended a second time.
    if (!Detail.isEmpty() && !heldElsewhere)
        text += QStringLiteral(": ") + Detail;
    return text;
}

namespace StepName {

QString NumbersRow(int row) {
    return LoadText(kNumbersRow).arg(row);
}

QString ScriptLine(int line) {
    return LoadText(kScriptLine).arg(line);
}

QString Chunk(int chunk, int count) {
    return LoadText(kChunk).arg(chunk).arg(count);
}

QString ForReply(qint16 reply) {
    for (const ReplyCaption& c : kCaptions) {
        if (c.Reply == reply)
            return LoadText(c.TextId);
    }
    // A reply in the range that falls between two rows, such as 139, is not a row and falls
    // through to the last line.
    if (reply >= kFirstNumberReply && reply <= kLastMainNumberReply &&
        (reply - kFirstNumberReply) % 3 == 0)
        return NumbersRow(1 + (reply - kFirstNumberReply) / 3);
    // Any other reply is shown with the request-only text and the number reply + 1, so reply 21
    // reads as 22.
    return LoadText(kRequestOnly).arg(reply + 1);
}

QString Connect(const QString& portName) {
    return LoadText(kConnect) + QLatin1Char(' ') + portName;
}

} // namespace StepName

// Fixed strings rather than loaded texts, so a script matches them whatever the language.
QString Outcome::CauseKey(Cause cause) {
    switch (cause) {
    case Cause::None:
        return QString();
    case Cause::NoAnswer:
        return QStringLiteral("noAnswer");
    case Cause::ReplyMissing:
        return QStringLiteral("replyMissing");
    case Cause::DeviceLost:
        return QStringLiteral("deviceLost");
    case Cause::Busy:
        return QStringLiteral("busy");
    case Cause::NotConnected:
        return QStringLiteral("notConnected");
    case Cause::CannotOpen:
        return QStringLiteral("cannotOpen");
    case Cause::Refused:
        return QStringLiteral("refused");
    case Cause::Declined:
        return QStringLiteral("declined");
    case Cause::Stopped:
        return QStringLiteral("stopped");
    case Cause::DeviceCancelled:
        return QStringLiteral("deviceCancelled");
    case Cause::NoNotice:
        return QStringLiteral("noNotice");
    case Cause::Failed:
        return QStringLiteral("failed");
    case Cause::WrongAck:
        return QStringLiteral("wrongAck");
    case Cause::ReplyBeforeAck:
        return QStringLiteral("replyBeforeAck");
    case Cause::DeviceError:
        return QStringLiteral("deviceError");
    case Cause::NoChunkRequest:
        return QStringLiteral("noChunkRequest");
    case Cause::NotRestarted:
        return QStringLiteral("notRestarted");
    }
    // A value outside the enumeration reads as "failed", never as done.
    return QStringLiteral("failed");
}
