// The request/acknowledgement/reply exchange against a scripted in-process device.

#include "common/ScriptedPeer.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"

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
    void counterWrap_data();
    void counterWrap();
    void acknowledgementOnlyCases_data();
    void acknowledgementOnlyCases();
    void waitForAckClearedIsOneShot();
    void nothingSentWhen_data();
    void nothingSentWhen();
    void busyHooks();
    void closingUnderneathEndsTheWait();
    void lateOrDuplicateAcknowledgements_data();
    void lateOrDuplicateAcknowledgements();
    void requestInsideAWaitIsRefused();
    void linkChangedUnderTheWaitFailsWithoutRetry();
    void noLinkToWriteToFailsAtOnce();
    void repliesPendingWhenThePeerGoesAreDropped();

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
    m_exchange->TimeoutT.setInterval(40);
    m_exchange->Connected = true;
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
    QCOMPARE(m_exchange->LastCmd, qint16(379));
    QCOMPARE(m_exchange->AwaitedCmd, qint16(379));
    QCOMPARE(m_exchange->TimeoutT.isActive(), false);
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
    QCOMPARE(m_peer->Written, QStringList(QVector<QString>(frames, frame).toList()));
    QCOMPARE(CountLog(kNotResponding), 1);
    QCOMPARE(CountLog(QString::fromLatin1(kMissingMsgId) + "1"), 1);
    QCOMPARE(CountLog(kMissingCmd), 0);
    // The notes come last, after the final attempt, with the five-blank prefix.
    QVERIFY(m_lines.at(m_lines.size() - 2).startsWith(QStringLiteral("      ")));
    QVERIFY(m_lines.last().endsWith(QString::fromLatin1(kMissingMsgId) + "1"));
}

void TestExchange::acknowledgementWithWrongNumber() {
    m_peer->Respond = [](const QString&, quint16 seq) {
        return QStringList{ScriptedPeer::Ack(seq + 1)};
    };
    // A long time-out shows that the wrong acknowledgement ends each wait at once.
    m_exchange->TimeoutT.setInterval(5000);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(95, QString()), 94));
    QVERIFY(clock.elapsed() < 4000);
    QCOMPARE(m_peer->Written.size(), 3);
    QCOMPARE(m_exchange->AckOk, false);
    QCOMPARE(m_exchange->AckSeqNo, quint16(2));
    QCOMPARE(CountLog(kNotResponding), 1);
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
    QCOMPARE(m_peer->Written.size(), secondCopy ? 1 : 3);
    QCOMPARE(CountLog(QString::fromLatin1(kMissingCmd) + "94"), secondCopy ? 0 : 1);
    QCOMPARE(CountLog(kNotResponding), 0);
}

void TestExchange::counterWrap_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("acknowledged") << true;
    QTest::newRow("silent") << false;
}

void TestExchange::counterWrap() {
    QFETCH(bool, answer);
    m_exchange->SeqNo = 65535;
    m_peer->Respond = [answer](const QString&, quint16 seq) {
        return answer ? QStringList{ScriptedPeer::Ack(seq)} : QStringList();
    };
    const QString frame = m_exchange->BuildMessage(52, QString());
    QVERIFY(frame.startsWith(QStringLiteral("$$52,65535,")));
    QCOMPARE(m_exchange->SeqNo, quint16(0));
    QCOMPARE(m_exchange->SendAndWait(frame, 0), answer);
    QCOMPARE(CountLog(QString::fromLatin1(kMissingMsgId) + "65535"), answer ? 0 : 1);
}

void TestExchange::acknowledgementOnlyCases_data() {
    QTest::addColumn<int>("ackSeq"); // -1: the request's own number
    QTest::addColumn<int>("prebuilt");
    QTest::addColumn<bool>("updateInProgress");
    QTest::addColumn<int>("awaited");
    QTest::addColumn<bool>("ok");
    QTest::newRow("awaited 0") << -1 << 0 << false << 0 << true;
    QTest::newRow("update in progress ignores awaited") << -1 << 0 << true << 67 << true;
    QTest::newRow("prebuilt number accepted") << 4000 << 4000 << false << 0 << true;
    QTest::newRow("zero accepted while no prebuilt") << 0 << 0 << false << 0 << true;
    QTest::newRow("zero refused with prebuilt set") << 0 << 4000 << false << 0 << false;
    QTest::newRow("acknowledged, reply missing") << -1 << 0 << false << 379 << false;
}

void TestExchange::acknowledgementOnlyCases() {
    QFETCH(int, ackSeq);
    QFETCH(int, prebuilt);
    QFETCH(bool, updateInProgress);
    QFETCH(int, awaited);
    QFETCH(bool, ok);
    m_exchange->SeqNo = 100;
    m_exchange->PrebuiltSeqNo = quint16(prebuilt);
    m_exchange->UpdateInProgress = updateInProgress;
    m_peer->Respond = [ackSeq](const QString&, quint16 seq) {
        return QStringList{ScriptedPeer::Ack(ackSeq < 0 ? seq : ackSeq)};
    };
    QCOMPARE(m_exchange->SendAndWait(m_exchange->BuildMessage(380, QString()), qint16(awaited)),
             ok);
    QCOMPARE(m_peer->Written.size(), ok ? 1 : 3);
}

void TestExchange::waitForAckClearedIsOneShot() {
    m_exchange->WaitForAck = false;
    QVERIFY(m_exchange->SendAndWait(m_exchange->BuildMessage(52, QString()), 0));
    QCOMPARE(m_peer->Written.size(), 1);
    QCOMPARE(m_exchange->WaitForAck, true);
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
    m_exchange->Connected = connected;
    m_exchange->WaitForAck = false;
    m_exchange->LogSubstitute = QStringLiteral("block 1");
    const QString frame = emptyFrame ? QString() : m_exchange->BuildMessage(91, QString());
    QVERIFY(!m_exchange->SendAndWait(frame, 0));
    QVERIFY(m_peer->Written.isEmpty());
    QVERIFY(m_lines.isEmpty());
    QCOMPARE(m_exchange->WaitForAck, true);
    QVERIFY(m_exchange->LogSubstitute.isEmpty());
}

void TestExchange::busyHooks() {
    int shown = 0;
    int hidden = 0;
    bool searching = false;
    m_exchange->ShowBusy = [&] { ++shown; };
    m_exchange->HideBusy = [&] { ++hidden; };
    m_exchange->AutoSearchActive = [&] { return searching; };
    m_exchange->LogSubstitute = QStringLiteral("FW block 3 of 10");
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(91, QString()), 0));
    QCOMPARE(shown, 3);
    QCOMPARE(hidden, 1);
    // The substitute text replaced the frame in all three sent lines, then was cleared.
    QCOMPARE(CountLog(QStringLiteral("\tFW block 3 of 10")), 3);
    QVERIFY(m_exchange->LogSubstitute.isEmpty());
    searching = true;
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(91, QString()), 0));
    QCOMPARE(hidden, 1);
}

void TestExchange::closingUnderneathEndsTheWait() {
    m_exchange->TimeoutT.setInterval(5000);
    QTimer::singleShot(20, [this] {
        m_exchange->Connected = false;
        m_exchange->TimeoutT.stop();
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(91, QString()), 90));
    QVERIFY(clock.elapsed() < 4000);
    QCOMPARE(m_peer->Written.size(), 1);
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
    m_exchange->TimeoutT.setInterval(200);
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
    bool innerResult = true;
    int innerWritten = -1;
    m_peer->Respond = [](const QString& frame, quint16 seq) {
        if (frame.startsWith(QStringLiteral("$$380,")))
            return QStringList{ScriptedPeer::Frame(200, 1)};
        return QStringList{ScriptedPeer::Ack(seq)};
    };
    // A handler that (wrongly) starts a request of its own while the outer one waits.
    m_dispatcher->RegisterHandler(200, [&](const FrameFields&) {
        const qsizetype before = m_peer->Written.size();
        m_exchange->WaitForAck = false;
        m_exchange->LogSubstitute = QStringLiteral("inner");
        innerResult = m_exchange->SendAndWait(m_exchange->BuildMessage(91, QString()), 0);
        innerWritten = int(m_peer->Written.size() - before);
    });
    const QString frame = m_exchange->BuildMessage(380, QString());
    // The outer request is not acknowledged: nothing the inner one did may make it succeed.
    QVERIFY(!m_exchange->SendAndWait(frame, 379));
    QVERIFY(!innerResult);
    QCOMPARE(innerWritten, 0);
    QCOMPARE(m_peer->Written, QStringList(QVector<QString>(3, frame).toList()));
    QCOMPARE(CountLog(QStringLiteral("\tinner")), 0);
    QCOMPARE(m_exchange->WaitForAck, true);
    QVERIFY(!m_exchange->InProgress());
}

void TestExchange::linkChangedUnderTheWaitFailsWithoutRetry() {
    m_exchange->TimeoutT.setInterval(5000);
    QTimer::singleShot(20, [this] { m_exchange->LinkChanged(); });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(381, QStringLiteral("5")), 0));
    QVERIFY(clock.elapsed() < 4000);
    QCOMPARE(m_peer->Written.size(), 1);
    QCOMPARE(CountLog(kNotResponding), 0);
    // The next request runs on the link as it is now.
    m_peer->Respond = [](const QString&, quint16 seq) {
        return QStringList{ScriptedPeer::Ack(seq)};
    };
    QVERIFY(m_exchange->SendAndWait(m_exchange->BuildMessage(381, QStringLiteral("5")), 0));
}

void TestExchange::noLinkToWriteToFailsAtOnce() {
    m_exchange->TimeoutT.setInterval(5000);
    m_exchange->Writers = LinkWriters();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_exchange->SendAndWait(m_exchange->BuildMessage(91, QString()), 90));
    QVERIFY(clock.elapsed() < 4000);
    QVERIFY(m_peer->Written.isEmpty());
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
        exchange.Connected = true;
        exchange.WaitForAck = false;
        QVERIFY(exchange.SendAndWait(exchange.BuildMessage(380, QString()), 0));
    }
    QTest::qWait(80);
    QCOMPARE(handled, 0);
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
