// The request/acknowledgement/reply exchange against a scripted in-process device.

#include "common/ScriptedPeer.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const char* kNotResponding = "ERROR!!! Device not responding!";
const char* kMissingMsgId = "Missing response for MsgID: ";
const char* kMissingCmd = "Missing response - required Cmd: ";
} // namespace

class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void acknowledgedAndAnswered();
    void silentDevice_data();
    void silentDevice();
    void acknowledgementWithWrongNumber();
    void replyBeforeAcknowledgement_data();
    void replyBeforeAcknowledgement();
    void deviceErrorInPlaceOfTheAnswer_data();
    void deviceErrorInPlaceOfTheAnswer();
    void deviceErrorOfItsOwnAccordBeforeTheAcknowledgement();
    void deviceErrorAfterTheAnswer_data();
    void deviceErrorAfterTheAnswer();
    void backgroundWithNoLinkIsLost();
    void counterWrap_data();
    void counterWrap();
    void acknowledgementOnlyCases_data();
    void acknowledgementOnlyCases();
    void notWaitingForAckHoldsForOneSend();
    void nothingSentWhen_data();
    void nothingSentWhen();
    void waitingSignalAndLogText();
    void closingUnderneathEndsTheWait();
    void lateOrDuplicateAcknowledgements_data();
    void lateOrDuplicateAcknowledgements();
    void requestInsideAWaitIsRefused();
    void linkChangedUnderTheWaitFailsWithoutRetry();
    void noLinkToWriteToFailsAtOnce_data();
    void noLinkToWriteToFailsAtOnce();
    void repliesPendingWhenThePeerGoesAreDropped();
    void stopEndsAfterTheAttemptUnderWay();

private:
    int CountLog(const QString& needle) const;

    TrafficLog* m_log = nullptr;
    Exchange* m_exchange = nullptr;
    Dispatcher* m_dispatcher = nullptr;
    ScriptedPeer* m_peer = nullptr;
    QStringList m_lines;
};

void TestExchange::init() {
    m_lines.clear();
    m_log = new TrafficLog;
    m_log->AttachView([this](const QString& line) { m_lines.append(line); });
    m_exchange = new Exchange(*m_log);
    m_exchange->SetTimeoutMs(40);
    m_exchange->SetConnected(true);
    m_dispatcher = new Dispatcher(*m_exchange, *m_log);
    m_peer = new ScriptedPeer(*m_exchange, *m_dispatcher);
}

void TestExchange::cleanup() {
    delete m_peer;
    delete m_dispatcher;
    delete m_exchange;
    delete m_log;
}

int TestExchange::CountLog(const QString& needle) const {
    int n = 0;
    for (const QString& line : m_lines)
        n += line.contains(needle) ? 1 : 0;
    return n;
}

void TestExchange::acknowledgedAndAnswered() {
    int applied = -1;
    bool handlerDoneBeforeReturn = false;
    m_dispatcher->RegisterHandler(379, [&](const FrameFields& f) { applied = f.Integer(2); });
    m_peer->Respond = [](const QString&, quint16 seq) {
        return QStringList{ScriptedPeer::Ack(seq), ScriptedPeer::Frame(379, 900, "45")};
    };
    const QString frame = m_exchange->BuildMessage(380, QString());
    const bool ok = m_exchange->SendAndWait(frame, 379);
    handlerDoneBeforeReturn = applied == 45;
    QVERIFY(ok);
    QVERIFY(handlerDoneBeforeReturn);
    QCOMPARE(m_peer->Written, QStringList{frame});
    QCOMPARE(m_exchange->LastCmd(), qint16(379));
    QCOMPARE(m_exchange->AwaitedCmd(), qint16(379));
    QCOMPARE(m_exchange->Waiting(), false);
    QCOMPARE(m_exchange->LastResult(), ExchangeResult::Done);
    // Sent, acknowledgement received, reply received; no failure notes.
    QCOMPARE(m_lines.size(), 3);
    QVERIFY(m_lines[0].startsWith(QStringLiteral(" \u00BB\u00BB\u00BB ")));
    QVERIFY(m_lines[0].endsWith(QLatin1Char('\t') + frame));
    QVERIFY(m_lines[1].startsWith(QStringLiteral("\u00AB\u00AB\u00AB  ")));
    QVERIFY(m_lines[2].endsWith(ScriptedPeer::Frame(379, 900, "45")));
}

void TestExchange::silentDevice_data() {
    QTest::addColumn<bool>("more");
    QTest::addColumn<int>("awaited");
    QTest::addColumn<int>("frames");
    QTest::newRow("3 attempts") << false << 0 << 3;
    QTest::newRow("3 attempts, reply awaited") << false << 90 << 3;
    QTest::newRow("5 attempts") << true << 0 << 5;
}

void TestExchange::silentDevice() {
    QFETCH(bool, more);
    QFETCH(int, awaited);
    QFETCH(int, frames);
    const QString frame = m_exchange->BuildMessage(91, QString());
    QVERIFY(!m_exchange->SendAndWait(frame, qint16(awaited), more));
    QCOMPARE(m_exchange->LastResult(), ExchangeResult::NoAcknowledgement);
    QCOMPARE(m_exchange->LastAttempts(), frames);
    QCOMPARE(m_peer->Written, QStringList(QVector<QString>(frames, frame).toList()));
    QCOMPARE(CountLog(kNotResponding), 1);
    QCOMPARE(CountLog(QString::fromLatin1(kMissingMsgId) + "1"), 1);
    QCOMPARE(CountLog(kMissingCmd), 0);
    // The notes come last, after the final attempt, with the five-blank prefix.
    QVERIFY(m_lines.at(m_lines.size() - 2).startsWith(QStringLiteral("      ")));
    QVERIFY(m_lines.last().endsWith(QString::fromLatin1(kMissingMsgId) + "1"));
}

void TestExchange::acknowledgementWithWrongNumber() {
    // The wrong acknowledgement is handed over here so that the wait can be looked at right
    // after it: with a long time-out only the acknowledgement can have ended it.
    QObject context;
    QList<bool> waitingAfterAck;
    m_peer->Respond = [&](const QString&, quint16 seq) {
        QTimer::singleShot(1, &context, [&, seq] {
            m_dispatcher->HandleIncomingLine(ScriptedPeer::Ack(seq + 1));
            waitingAfterAck.append(m_exchange->Waiting());
        });
        return QStringList();
    };
    m_exchange->SetTimeoutMs(5000);
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(95, QString()), 94));
    QCOMPARE(waitingAfterAck, (QList<bool>{false, false, false}));
    QCOMPARE(m_peer->Written.size(), 3);
    QCOMPARE(m_exchange->AckOk(), false);
    QCOMPARE(m_exchange->AckSeqNo(), quint16(2));
    QCOMPARE(m_exchange->LastResult(), ExchangeResult::WrongAcknowledgement);
    QCOMPARE(CountLog(kNotResponding), 1);
    // Said as what it was, with both numbers: the device did answer.
    const Outcome o = m_exchange->LastOutcome(QStringLiteral("serial number"));
    QCOMPARE(o.Why, Outcome::Cause::WrongAck);
    QCOMPARE(o.AckGot, quint16(2));
    QCOMPARE(o.AckSent, quint16(1));
}

void TestExchange::replyBeforeAcknowledgement_data() {
    QTest::addColumn<bool>("secondCopy");
    QTest::newRow("no second copy: fails") << false;
    QTest::newRow("second copy: succeeds") << true;
}

void TestExchange::replyBeforeAcknowledgement() {
    QFETCH(bool, secondCopy);
    m_peer->Respond = [secondCopy](const QString&, quint16 seq) {
        QStringList lines{ScriptedPeer::Frame(94, 7, "1234567890"), ScriptedPeer::Ack(seq)};
        if (secondCopy)
            lines.append(ScriptedPeer::Frame(94, 8, "1234567890"));
        return lines;
    };
    const bool ok = m_exchange->SendAndWait(m_exchange->BuildMessage(95, QString()), 94);
    QCOMPARE(ok, secondCopy);
    QCOMPARE(m_exchange->LastResult(),
             secondCopy ? ExchangeResult::Done : ExchangeResult::ReplyBeforeAck);
    QCOMPARE(m_peer->Written.size(), secondCopy ? 1 : 3);
    QCOMPARE(CountLog(QString::fromLatin1(kMissingCmd) + "94"), secondCopy ? 0 : 1);
    QCOMPARE(CountLog(kNotResponding), 0);
}

void TestExchange::deviceErrorInPlaceOfTheAnswer_data() {
    QTest::addColumn<bool>("acknowledged"); // else: the error and no acknowledgement
    QTest::newRow("instead of the reply") << true;
    QTest::newRow("instead of the acknowledgement") << false;
}

void TestExchange::deviceErrorInPlaceOfTheAnswer() {
    // The device answers with its error report: that is its answer, said with its text, and
    // the request is not sent again to be refused again. In place of the reply it ends the
    // wait at once (with a long time-out only the report can have ended it); before any
    // acknowledgement the wait goes on, since the acknowledgement may still come.
    QFETCH(bool, acknowledged);
    QObject context;
    QList<bool> waitingAfterError;
    m_peer->Respond = [&](const QString&, quint16 seq) {
        if (acknowledged)
            QTimer::singleShot(1, &context, [&, seq] {
                m_dispatcher->HandleIncomingLine(ScriptedPeer::Ack(seq));
            });
        // Once the wait for the reply (or the acknowledgement) has begun.
        QTimer::singleShot(20, &context, [&] {
            m_dispatcher->HandleIncomingLine(ScriptedPeer::Frame(5, 9, QStringLiteral("SIMFAIL,")));
            waitingAfterError.append(m_exchange->Waiting());
        });
        return QStringList();
    };
    m_exchange->SetTimeoutMs(acknowledged ? 5000 : 300);
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(97, QString()), 96));
    QCOMPARE(waitingAfterError, QList<bool>{!acknowledged});
    QCOMPARE(m_peer->Written.size(), 1);
    QCOMPARE(m_exchange->LastResult(), ExchangeResult::DeviceError);
    const Outcome o = m_exchange->LastOutcome(QStringLiteral("SIM ID"));
    QCOMPARE(o.Why, Outcome::Cause::DeviceError);
    QCOMPARE(o.DeviceText, QStringLiteral("SIMFAIL"));
    // The device did answer: no note says it did not.
    QCOMPARE(CountLog(kNotResponding), 0);
}

void TestExchange::deviceErrorOfItsOwnAccordBeforeTheAcknowledgement() {
    // A report the unit sends of its own accord, right before it acknowledges: the request
    // goes on and succeeds, whatever front end shows the report.
    m_peer->Respond = [](const QString&, quint16 seq) {
        return QStringList{ScriptedPeer::Frame(5, 9, QStringLiteral("Low battery,")),
                           ScriptedPeer::Ack(seq), ScriptedPeer::Frame(96, 10, "8935901990")};
    };
    m_exchange->SetTimeoutMs(5000);
    QVERIFY(m_exchange->SendAndWait(m_exchange->BuildMessage(97, QString()), 96));
    QCOMPARE(m_peer->Written.size(), 1);
}

void TestExchange::deviceErrorAfterTheAnswer_data() {
    // When the unit's error follows the reply to the first request (ms after that request went
    // out; the reply comes at 2 ms), and what the operation does next.
    QTest::addColumn<int>("errorAtMs"); // negative: no error
    QTest::addColumn<bool>("nextRequest");
    QTest::addColumn<bool>("newOperation"); // the next request belongs to another operation
    QTest::newRow("right behind the reply, operation ends") << 3 << false << false;
    QTest::newRow("a little later, operation ends") << 30 << false << false;
    QTest::newRow("right behind the reply, next request") << 3 << true << false;
    QTest::newRow("after the next request went out") << 60 << true << false;
    QTest::newRow("no error") << -1 << true << false;
    QTest::newRow("read while idle, another operation") << 30 << true << true;
}

void TestExchange::deviceErrorAfterTheAnswer() {
    // The unit answers, then reports an error about that answer. However the lines are cut
    // in time, the operation fails with the unit's text, and never sends beyond the request
    // that was already on its way.
    QFETCH(int, errorAtMs);
    QFETCH(bool, nextRequest);
    QFETCH(bool, newOperation);
    m_peer->Respond = [errorAtMs](const QString&, quint16 seq) {
        QStringList lines{ScriptedPeer::Ack(seq), ScriptedPeer::Frame(40, 9, QStringLiteral("3"))};
        if (errorAtMs >= 0 && seq == 1)
            lines.append(ScriptedPeer::Frame(5, 10, QStringLiteral("SIMFAIL,")));
        return lines;
    };
    m_peer->Delay = [errorAtMs](int frameIndex, int lineIndex) {
        return frameIndex == 0 && lineIndex == 2 ? errorAtMs : lineIndex + 1;
    };
    m_exchange->SetTimeoutMs(1000);
    m_exchange->TrailingWaitMs = 200;
    m_exchange->SetNextSeqNo(1);
    m_exchange->ClearTrailing();
    SendSpec status;
    status.Awaited = 40;
    ExchangeResult result = m_exchange->Send(m_exchange->BuildMessage(41, QString()), status);
    Outcome outcome = m_exchange->LastOutcome(QStringLiteral("status"));
    if (newOperation) {
        QTest::qWait(errorAtMs + 20);
        m_exchange->ClearTrailing();
    }
    if (result == ExchangeResult::Done && nextRequest) {
        result = m_exchange->Send(m_exchange->BuildMessage(41, QString()), status);
        outcome = m_exchange->LastOutcome(QStringLiteral("status"));
    }
    if (result == ExchangeResult::Done)
        outcome = m_exchange->SettleLastAnswer();
    if (errorAtMs < 0 || newOperation) {
        QVERIFY(outcome.Ok());
        QCOMPARE(m_peer->Written.size(), nextRequest ? 2 : 1);
        return;
    }
    QCOMPARE(outcome.Why, Outcome::Cause::DeviceError);
    QCOMPARE(outcome.DeviceText, QStringLiteral("SIMFAIL"));
    QCOMPARE(outcome.Request, qint16(41));
    QVERIFY(m_peer->Written.size() <= (nextRequest ? 2 : 1));
    // Settled: a later operation starts clean.
    QVERIFY(m_exchange->SendAndWait(m_exchange->BuildMessage(41, QString()), 40));
}

void TestExchange::backgroundWithNoLinkIsLost() {
    // A reading that cannot be written (a USB device gone before its polling noticed) ends as
    // the device lost, not as a device that stayed silent.
    m_peer->Open = false;
    QSignalSpy finished(m_exchange, &Exchange::BackgroundFinished);
    QVERIFY(m_exchange->StartBackground(m_exchange->BuildMessage(41, QString()), 40));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<ExchangeResult>(), ExchangeResult::LinkLost);
    QCOMPARE(CountLog(kNotResponding), 0);
}

void TestExchange::counterWrap_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("acknowledged") << true;
    QTest::newRow("silent") << false;
}

void TestExchange::counterWrap() {
    QFETCH(bool, answer);
    m_exchange->SetNextSeqNo(65535);
    m_peer->Respond = [answer](const QString&, quint16 seq) {
        return answer ? QStringList{ScriptedPeer::Ack(seq)} : QStringList();
    };
    const QString frame = m_exchange->BuildMessage(52, QString());
    QVERIFY(frame.startsWith(QStringLiteral("$$52,65535,")));
    QCOMPARE(m_exchange->NextSeqNo(), quint16(0));
    QCOMPARE(m_exchange->SendAndWait(frame, 0), answer);
    QCOMPARE(CountLog(QString::fromLatin1(kMissingMsgId) + "65535"), answer ? 0 : 1);
}

void TestExchange::acknowledgementOnlyCases_data() {
    QTest::addColumn<int>("ackSeq");   // -1: the request's own number
    QTest::addColumn<int>("prebuilt"); // 0: none given
    QTest::addColumn<int>("awaited");
    QTest::addColumn<bool>("ok");
    QTest::newRow("awaited 0") << -1 << 0 << 0 << true;
    QTest::newRow("prebuilt number accepted") << 4000 << 4000 << 0 << true;
    QTest::newRow("zero accepted while no prebuilt") << 0 << 0 << 0 << true;
    QTest::newRow("zero refused with prebuilt set") << 0 << 4000 << 0 << false;
    QTest::newRow("acknowledged, reply missing") << -1 << 0 << 379 << false;
}

void TestExchange::acknowledgementOnlyCases() {
    QFETCH(int, ackSeq);
    QFETCH(int, prebuilt);
    QFETCH(int, awaited);
    QFETCH(bool, ok);
    m_exchange->SetNextSeqNo(100);
    m_peer->Respond = [ackSeq](const QString&, quint16 seq) {
        return QStringList{ScriptedPeer::Ack(ackSeq < 0 ? seq : ackSeq)};
    };
    SendSpec spec;
    spec.Awaited = qint16(awaited);
    if (prebuilt != 0)
        spec.PrebuiltSeq = quint16(prebuilt);
    const ExchangeResult result = m_exchange->Send(m_exchange->BuildMessage(380, QString()), spec);
    QCOMPARE(result == ExchangeResult::Done, ok);
    QCOMPARE(m_peer->Written.size(), ok ? 1 : 3);
    QCOMPARE(m_exchange->PrebuiltSeqNo(), quint16(prebuilt));
    // The prebuilt number stays in force for the sends after it, as long as no other is given.
    if (prebuilt != 0) {
        m_peer->Respond = [prebuilt](const QString&, quint16) {
            return QStringList{ScriptedPeer::Ack(prebuilt)};
        };
        QCOMPARE(m_exchange->Send(m_exchange->BuildMessage(380, QString())), ExchangeResult::Done);
    }
}

void TestExchange::notWaitingForAckHoldsForOneSend() {
    SendSpec once;
    once.WaitForAck = false;
    QCOMPARE(m_exchange->Send(m_exchange->BuildMessage(52, QString()), once), ExchangeResult::Done);
    QCOMPARE(m_peer->Written.size(), 1);
    // The next send waits again, and the silent device fails it.
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(52, QString()), 0));
    QCOMPARE(m_peer->Written.size(), 4);
}

void TestExchange::nothingSentWhen_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("emptyFrame");
    QTest::newRow("not connected") << false << false;
    QTest::newRow("empty frame") << true << true;
}

void TestExchange::nothingSentWhen() {
    QFETCH(bool, connected);
    QFETCH(bool, emptyFrame);
    m_exchange->SetConnected(connected);
    QSignalSpy waiting(m_exchange, &Exchange::WaitingChanged);
    SendSpec spec;
    spec.WaitForAck = false;
    spec.LogAs = QStringLiteral("block 1");
    const QString frame = emptyFrame ? QString() : m_exchange->BuildMessage(91, QString());
    QVERIFY(m_exchange->Send(frame, spec) != ExchangeResult::Done);
    if (!connected)
        QCOMPARE(m_exchange->LastResult(), ExchangeResult::NotConnected);
    QVERIFY(m_peer->Written.isEmpty());
    QVERIFY(m_lines.isEmpty());
    QCOMPARE(waiting.size(), 0);
    // What that send asked for is gone with it: the next one is logged as it is and waits.
    m_exchange->SetConnected(true);
    m_peer->Respond = [](const QString&, quint16 seq) {
        return QStringList{ScriptedPeer::Ack(seq)};
    };
    const QString next = m_exchange->BuildMessage(91, QString());
    QVERIFY(m_exchange->SendAndWait(next, 0));
    QCOMPARE(m_peer->Written, QStringList{next});
    QCOMPARE(CountLog(QStringLiteral("\tblock 1")), 0);
    QCOMPARE(CountLog(QLatin1Char('\t') + next), 1);
    QCOMPARE(m_exchange->AckOk(), true);
}

void TestExchange::waitingSignalAndLogText() {
    // The busy indicator follows WaitingChanged: on once for the whole request, whatever the
    // number of attempts, and off once it has ended.
    QList<bool> seen;
    QList<bool> inProgressWhenSeen;
    QObject context;
    connect(m_exchange, &Exchange::WaitingChanged, &context, [&](bool waiting) {
        seen.append(waiting);
        inProgressWhenSeen.append(m_exchange->InProgress());
    });
    SendSpec spec;
    spec.LogAs = QStringLiteral("FW block 3 of 10");
    QCOMPARE(m_exchange->Send(m_exchange->BuildMessage(91, QString()), spec),
             ExchangeResult::NoAcknowledgement);
    QCOMPARE(m_peer->Written.size(), 3);
    QCOMPARE(seen, (QList<bool>{true, false}));
    QCOMPARE(inProgressWhenSeen, (QList<bool>{true, true}));
    QVERIFY(!m_exchange->InProgress());
    // The text replaced the frame in all three sent lines, and held for that send alone.
    QCOMPARE(CountLog(QStringLiteral("\tFW block 3 of 10")), 3);
    const QString frame = m_exchange->BuildMessage(91, QString());
    QVERIFY(!m_exchange->SendAndWait(frame, 0));
    QCOMPARE(CountLog(QStringLiteral("\tFW block 3 of 10")), 3);
    QCOMPARE(CountLog(QLatin1Char('\t') + frame), 3);
    QCOMPARE(seen, (QList<bool>{true, false, true, false}));
}

void TestExchange::closingUnderneathEndsTheWait() {
    m_exchange->SetTimeoutMs(5000);
    bool closedWhileWaiting = false;
    QObject context;
    QTimer::singleShot(20, &context, [&] {
        closedWhileWaiting = m_exchange->Waiting();
        m_exchange->SetConnected(false);
        m_exchange->EndWait();
    });
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(91, QString()), 90));
    QVERIFY(closedWhileWaiting);
    // No retry on a closed connection, and no time-out notes: it failed as closed.
    QCOMPARE(m_peer->Written.size(), 1);
    QCOMPARE(m_exchange->LastResult(), ExchangeResult::LinkLost);
    QCOMPARE(CountLog(kNotResponding), 0);
}

void TestExchange::lateOrDuplicateAcknowledgements_data() {
    // The script: "frame:line@ms", frame counted over all frames written (attempts included),
    // line one of ack (the frame's own number), reply (379), at ms after that frame.
    // The time-out is 200 ms; a retry repeats the frame with the same number.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("awaited");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("notResponding");
    QTest::newRow("ack of attempt 1 lands in attempt 2")
        << QStringList{"0:ack@300"} << 0 << 1 << true << 2 << 0;
    QTest::newRow("ack of attempt 1 lands in attempt 3")
        << QStringList{"0:ack@500"} << 0 << 1 << true << 3 << 0;
    QTest::newRow("ack after the last attempt")
        << QStringList{"0:ack@800"} << 0 << 1 << false << 3 << 1;
    QTest::newRow("ack and reply late on every attempt")
        << QStringList{"0:ack@300", "0:reply@305", "1:ack@300", "1:reply@305"} << 379 << 1 << true
        << 2 << 0;
    QTest::newRow("late ack in attempt 2, reply never")
        << QStringList{"0:ack@300"} << 379 << 1 << false << 3 << 1;
    QTest::newRow("duplicate ack during the reply wait, the retry is answered")
        << QStringList{"0:ack@1", "0:ack@30", "1:ack@1", "1:reply@2"} << 379 << 1 << true << 2 << 0;
    // The stale acknowledgement never counts for the next request (same command, new number).
    QTest::newRow("duplicate ack of the previous request during the next one")
        << QStringList{"0:ack@1", "0:ack@50", "2:ack@1"} << 0 << 2 << true << 3 << 0;
}

void TestExchange::lateOrDuplicateAcknowledgements() {
    QFETCH(QStringList, script);
    QFETCH(int, awaited);
    QFETCH(int, requests);
    QFETCH(bool, ok);
    QFETCH(int, written);
    QFETCH(int, notResponding);
    m_exchange->SetTimeoutMs(200);
    struct Line {
        int frame;
        QString kind;
        int ms;
    };
    QList<Line> lines;
    for (const QString& entry : script) {
        const QStringList parts = entry.split(QRegularExpression(QStringLiteral("[:@]")));
        lines.append({parts.at(0).toInt(), parts.at(1), parts.at(2).toInt()});
    }
    QList<int> delays; // of the lines answered for the frame being written
    m_peer->Respond = [&](const QString&, quint16 seq) {
        const int frame = int(m_peer->Written.size()) - 1;
        QStringList out;
        delays.clear();
        for (const Line& l : lines) {
            if (l.frame != frame)
                continue;
            out.append(l.kind == QLatin1String("ack") ? ScriptedPeer::Ack(seq)
                                                      : ScriptedPeer::Frame(379, 900, "45"));
            delays.append(l.ms);
        }
        return out;
    };
    m_peer->Delay = [&](int, int lineIndex) { return delays.value(lineIndex); };
    bool result = false;
    for (int i = 0; i < requests; ++i)
        result = m_exchange->SendAndWait(m_exchange->BuildMessage(380, QString()), qint16(awaited));
    QCOMPARE(result, ok);
    QCOMPARE(m_peer->Written.size(), written);
    QCOMPARE(CountLog(kNotResponding), notResponding);
}

void TestExchange::requestInsideAWaitIsRefused() {
    int innerWritten = -1;
    m_peer->Respond = [](const QString& frame, quint16 seq) {
        if (frame.startsWith(QStringLiteral("$$380,")))
            return QStringList{ScriptedPeer::Frame(200, 1)};
        return QStringList{ScriptedPeer::Ack(seq)};
    };
    // A handler that (wrongly) starts a request of its own while the outer one waits.
    ExchangeResult innerResult = ExchangeResult::Done;
    m_dispatcher->RegisterHandler(200, [&](const FrameFields&) {
        const qsizetype before = m_peer->Written.size();
        SendSpec spec;
        spec.WaitForAck = false;
        spec.LogAs = QStringLiteral("inner");
        innerResult = m_exchange->Send(m_exchange->BuildMessage(91, QString()), spec);
        innerWritten = int(m_peer->Written.size() - before);
    });
    const QString frame = m_exchange->BuildMessage(380, QString());
    // The outer request is not acknowledged: nothing the inner one did may make it succeed.
    QVERIFY(!m_exchange->SendAndWait(frame, 379));
    QCOMPARE(innerResult, ExchangeResult::Refused);
    QCOMPARE(innerWritten, 0);
    // The outer request kept waiting for its acknowledgement on every attempt, and its result
    // is the one left behind.
    QCOMPARE(m_peer->Written, QStringList(QVector<QString>(3, frame).toList()));
    QCOMPARE(CountLog(QStringLiteral("\tinner")), 0);
    QCOMPARE(m_exchange->LastResult(), ExchangeResult::NoAcknowledgement);
    QCOMPARE(m_exchange->LastRequest(), qint16(380));
    QVERIFY(!m_exchange->InProgress());
}

void TestExchange::linkChangedUnderTheWaitFailsWithoutRetry() {
    m_exchange->SetTimeoutMs(5000);
    QSignalSpy epochChanged(m_exchange, &Exchange::LinkEpochChanged);
    QList<bool> waiting; // before and right after the change
    QObject context;
    QTimer::singleShot(20, &context, [&] {
        waiting.append(m_exchange->Waiting());
        m_exchange->LinkChanged();
        waiting.append(m_exchange->Waiting());
    });
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(381, QStringLiteral("5")), 0));
    QCOMPARE(waiting, (QList<bool>{true, false}));
    QCOMPARE(epochChanged.size(), 1);
    QCOMPARE(m_exchange->LastResult(), ExchangeResult::LinkLost);
    QCOMPARE(m_peer->Written.size(), 1);
    QCOMPARE(CountLog(kNotResponding), 0);
    // The next request runs on the link as it is now.
    m_peer->Respond = [](const QString&, quint16 seq) {
        return QStringList{ScriptedPeer::Ack(seq)};
    };
    QVERIFY(m_exchange->SendAndWait(m_exchange->BuildMessage(381, QStringLiteral("5")), 0));
}

void TestExchange::noLinkToWriteToFailsAtOnce_data() {
    QTest::addColumn<bool>("linkSet"); // false: no link at all; true: a link that is closed
    QTest::newRow("no link") << false;
    QTest::newRow("link closed") << true;
}

void TestExchange::noLinkToWriteToFailsAtOnce() {
    QFETCH(bool, linkSet);
    if (linkSet)
        m_peer->Open = false;
    else
        m_exchange->SetLink(nullptr);
    m_exchange->SetTimeoutMs(5000);
    const QString frame = m_exchange->BuildMessage(91, QString());
    QVERIFY(!m_exchange->SendAndWait(frame, 90));
    QVERIFY(m_peer->Written.isEmpty());
    // One attempt, ended without a wait: a wait would have run out into the time-out notes.
    QCOMPARE(m_exchange->LastResult(), ExchangeResult::LinkLost);
    QCOMPARE(CountLog(QLatin1Char('\t') + frame), 1);
    QCOMPARE(CountLog(kNotResponding), 0);
    QVERIFY(!m_exchange->Waiting());
}

void TestExchange::repliesPendingWhenThePeerGoesAreDropped() {
    TrafficLog log;
    Exchange exchange(log);
    int handled = 0;
    {
        Dispatcher dispatcher(exchange, log);
        dispatcher.RegisterHandler(379, [&](const FrameFields&) { ++handled; });
        ScriptedPeer peer(exchange, dispatcher);
        peer.Respond = [](const QString&, quint16) {
            return QStringList{ScriptedPeer::Frame(379, 1, "45")};
        };
        peer.Delay = [](int, int) { return 30; };
        exchange.SetConnected(true);
        SendSpec spec;
        spec.WaitForAck = false;
        QCOMPARE(exchange.Send(exchange.BuildMessage(380, QString()), spec), ExchangeResult::Done);
    }
    QTest::qWait(80);
    QCOMPARE(handled, 0);
}

// A stop asked for while a silent device is waited for: the attempt under way runs out, no
// other goes out, and every later send ends at once with nothing written until it is cleared.
void TestExchange::stopEndsAfterTheAttemptUnderWay() {
    QTimer::singleShot(10, m_exchange, [this] { m_exchange->RequestStop(); });
    QCOMPARE(m_exchange->Send(m_exchange->BuildMessage(91, QString())), ExchangeResult::Stopped);
    QCOMPARE(m_peer->Written.size(), 1);
    const Outcome stopped = m_exchange->LastOutcome(QStringLiteral("device version"));
    QCOMPARE(stopped.Why, Outcome::Cause::Stopped);
    QCOMPARE(stopped.Step, QStringLiteral("device version"));
    QCOMPARE(m_exchange->Send(m_exchange->BuildMessage(380, QString())), ExchangeResult::Stopped);
    QCOMPARE(m_peer->Written.size(), 1);
    QVERIFY(!m_exchange->InProgress());
    m_exchange->ClearStop();
    QCOMPARE(m_exchange->Send(m_exchange->BuildMessage(91, QString())),
             ExchangeResult::NoAcknowledgement);
    QCOMPARE(m_peer->Written.size(), 4);
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
