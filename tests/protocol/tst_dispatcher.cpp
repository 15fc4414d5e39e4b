// Dispatch of received lines: frames to their handlers, text to the log and the notices.

#include "common/ScriptedDialogs.h"
#include "common/ScriptedPeer.h"
#include "protocol/Cp1251.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"

#include <QtTest>

namespace {
QString Frame(const QString& body) {
    return AddCrcTrailer(body);
}

// Hands lines to the dispatcher while a real request waits, each one in an event-loop pass of
// its own that starts after the exchange has acted on the one before; notes right after each
// whether the exchange still waits and how it took an acknowledgement.
struct LineFeeder {
    LineFeeder(Dispatcher& d, Exchange& e) : dispatcher(d), exchange(e) {}

    Dispatcher& dispatcher;
    Exchange& exchange;
    QList<bool> waitingAfter;
    QList<bool> ackOkAfter;
    QList<int> ackSeqAfter;
    QObject context; // pending lines go with the feeder

    void Feed(const QStringList& lines, int index = 0) {
        if (index >= lines.size())
            return;
        QTimer::singleShot(1, &context, [this, lines, index] {
            dispatcher.HandleIncomingLine(lines.at(index));
            waitingAfter.append(exchange.Waiting());
            ackOkAfter.append(exchange.AckOk());
            ackSeqAfter.append(exchange.AckSeqNo());
            Feed(lines, index + 1);
        });
    }
};
} // namespace

class TestDispatcher : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lineKinds_data();
    void lineKinds();
    void acknowledgementRule_data();
    void acknowledgementRule();
    void awaitedReplyStopsTimer();
    void handlerFailureKeepsWhatWasDone();
    void checksumSwitchedOff();
    void deviceError();
    void notices_data();
    void notices();
    void garbageNeverCrashes();

private:
    TrafficLog* m_log = nullptr;
    Exchange* m_exchange = nullptr;
    Dispatcher* m_dispatcher = nullptr;
    ScriptedDialogs m_dialogs;
    QStringList m_lines;
};

void TestDispatcher::init() {
    m_lines.clear();
    m_dialogs.Boxes.clear();
    m_log = new TrafficLog;
    m_log->AttachView([this](const QString& line) { m_lines.append(line); });
    m_exchange = new Exchange(*m_log);
    m_dispatcher = new Dispatcher(*m_exchange, *m_log);
    m_dispatcher->SetNotices(m_dialogs.Sink());
}

void TestDispatcher::cleanup() {
    delete m_dispatcher;
    delete m_exchange;
    delete m_log;
}

void TestDispatcher::lineKinds_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("logged"); // prefixes of the log lines, in order
    QTest::addColumn<int>("lastCmd");
    const QString received = QStringLiteral("\u00AB\u00AB\u00AB  ");
    QTest::newRow("frame without handler") << Frame("$$777,3,") << QStringList{received} << 777;
    QTest::newRow("surrounding blanks and CR LF") << "  " + Frame("$$30,5,") + "\r\n"
                                                  << QStringList{received} << 30;
    QTest::newRow("$$ not at start") << "x" + Frame("$$30,5,") << QStringList{"DBG:  x$$30"} << 0;
    QTest::newRow("bad checksum") << "$$30,5,*1"
                                  << QStringList{"Bad CRC - $$30,5,*1  ", "DBG:  $$30,5,*1"} << 0;
    QTest::newRow("star inside a field")
        << "$$100,2,a*b,*1" << QStringList{"Bad CRC - $$100,2,a*b,*1  ", "DBG:  "} << 0;
    QTest::newRow("non-numeric command") << Frame("$$ab,5,") << QStringList{"DBG:  $$ab"} << 0;
    QTest::newRow("largest command") << Frame("$$32767,1,") << QStringList{received} << 32767;
    // Cut to 16 bits these would act as 381, 30 and an acknowledgement of 5.
    QTest::newRow("command past 16 bits")
        << Frame("$$65917,5,") << QStringList{"DBG:  $$65917"} << 0;
    QTest::newRow("command past 15 bits")
        << Frame("$$32798,5,") << QStringList{"DBG:  $$32798"} << 0;
    QTest::newRow("negative command") << Frame("$$-5,1,x,") << QStringList{"DBG:  $$-5"} << 0;
    QTest::newRow("sequence past 16 bits")
        << Frame("$$30,65541,") << QStringList{"DBG:  $$30,65541"} << 0;
    QTest::newRow("one field only") << Frame("$$30") << QStringList{"DBG:  "} << 0;
    QTest::newRow("plain text") << "Modem ready" << QStringList{"DBG:  Modem ready"} << 0;
    QTest::newRow("empty line") << QString() << QStringList{"DBG:  "} << 0;
}

void TestDispatcher::lineKinds() {
    QFETCH(QString, line);
    QFETCH(QStringList, logged);
    QFETCH(int, lastCmd);
    m_dispatcher->HandleIncomingLine(line);
    QCOMPARE(m_lines.size(), logged.size());
    for (int i = 0; i < logged.size(); ++i)
        QVERIFY2(m_lines[i].startsWith(logged[i]), qPrintable(m_lines[i]));
    QCOMPARE(int(m_exchange->LastCmd()), lastCmd);
}

void TestDispatcher::acknowledgementRule_data() {
    QTest::addColumn<int>("ackSeq");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("last number taken") << 41 << true;
    QTest::newRow("wrong number") << 40 << false;
    QTest::newRow("prebuilt number") << 500 << true;
}

void TestDispatcher::acknowledgementRule() {
    QFETCH(int, ackSeq);
    QFETCH(bool, accepted);
    // A request numbered 41 that also accepts the number 500 of a prebuilt frame waits; each
    // attempt is answered with the acknowledgement under test. The long time-out means that
    // only the acknowledgement can end a wait.
    m_exchange->SetConnected(true);
    m_exchange->SetTimeoutMs(10000);
    ScriptedPeer peer(*m_exchange, *m_dispatcher);
    LineFeeder feeder(*m_dispatcher, *m_exchange);
    peer.Respond = [&](const QString&, quint16) {
        feeder.Feed({Frame(QStringLiteral("$$30,%1,").arg(ackSeq))});
        return QStringList();
    };
    m_exchange->SetNextSeqNo(41);
    SendSpec spec;
    spec.PrebuiltSeq = 500;
    const ExchangeResult result = m_exchange->Send(m_exchange->BuildMessage(52, QString()), spec);
    QCOMPARE(result == ExchangeResult::Done, accepted);
    const int attempts = accepted ? 1 : Exchange::DefaultAttempts;
    QCOMPARE(peer.Written.size(), attempts);
    QCOMPARE(feeder.ackOkAfter, QList<bool>(attempts, accepted));
    QCOMPARE(feeder.ackSeqAfter, QList<int>(attempts, ackSeq));
    // Any acknowledgement ends the wait, accepted or not.
    QCOMPARE(feeder.waitingAfter, QList<bool>(attempts, false));
}

void TestDispatcher::awaitedReplyStopsTimer() {
    // A request awaiting reply 94, acknowledged; then another reply, then the awaited one.
    m_exchange->SetConnected(true);
    m_exchange->SetTimeoutMs(10000);
    ScriptedPeer peer(*m_exchange, *m_dispatcher);
    LineFeeder feeder(*m_dispatcher, *m_exchange);
    peer.Respond = [&](const QString&, quint16 seq) {
        feeder.Feed({ScriptedPeer::Ack(seq), Frame("$$96,1,8935901234567890123,"),
                     Frame("$$94,2,1234567890,")});
        return QStringList();
    };
    const bool ok = m_exchange->SendAndWait(m_exchange->BuildMessage(95, QString()), 94);
    // The acknowledgement ends its wait; the reply wait goes on through 96 and ends at 94.
    QCOMPARE(feeder.waitingAfter, (QList<bool>{false, true, false}));
    QVERIFY(ok);
    QCOMPARE(m_exchange->AwaitedCmd(), qint16(94));
    QCOMPARE(m_exchange->LastCmd(), qint16(94));
    QCOMPARE(peer.Written.size(), 1);
}

void TestDispatcher::handlerFailureKeepsWhatWasDone() {
    QStringList stored;
    m_dispatcher->RegisterHandler(237, [&](const FrameFields& f) {
        stored.append(f.Text(2));
        stored.append(QString::number(f.Integer(3))); // "x": not a number
    });
    qint16 cmd = 0;
    quint16 seq = 0;
    QVERIFY(!m_dispatcher->ParseMessage(Frame("$$237,9,2,x,"), true, &cmd, &seq));
    QCOMPARE(stored, QStringList{"2"});
    QCOMPARE(cmd, qint16(237));
    QCOMPARE(seq, quint16(9));
    // A payload shorter than the handler needs is plain text too.
    m_dispatcher->HandleIncomingLine(Frame("$$237,10,"));
    QVERIFY(m_lines.last().startsWith(QStringLiteral("DBG:  ")));
}

void TestDispatcher::checksumSwitchedOff() {
    QString name;
    m_dispatcher->RegisterHandler(102, [&](const FrameFields& f) { name = f.Text(2); });
    QVERIFY(m_dispatcher->ParseMessage(QStringLiteral("$$102,0,Pump house,"), false));
    QCOMPARE(name, QStringLiteral("Pump house"));
    name.clear();
    m_dispatcher->HandleIncomingLine(QStringLiteral("$$102,0,Pump house,"));
    QVERIFY(name.isEmpty());
    QCOMPARE(m_lines.size(), 2);
    QVERIFY(m_lines[0].startsWith(QStringLiteral("Bad CRC - ")));
    QVERIFY(m_lines[1].startsWith(QStringLiteral("DBG:  ")));
}

void TestDispatcher::deviceError() {
    m_dispatcher->HandleIncomingLine(Frame(QStringLiteral("$$5,12,SIM card missing,")));
    QCOMPARE(m_dialogs.Boxes.size(), 1);
    QCOMPARE(m_dialogs.Boxes[0].kind, QStringLiteral("error"));
    QCOMPARE(m_dialogs.Boxes[0].text, QStringLiteral("SIM card missing"));
    QVERIFY(m_lines.last().startsWith(QStringLiteral("\u00AB\u00AB\u00AB  ")));
}

void TestDispatcher::notices_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("serial number") << "boot SN# 1234567890123" << QStringList{"sn:1234567890"};
    QTest::newRow("serial number short") << "SN# 12345" << QStringList{"sn:12345"};
    QTest::newRow("serial number at end") << "dbg SN# " << QStringList{"sn:"};
    QTest::newRow("both, serial first")
        << "System is started! SN# 0000000042" << QStringList{"sn:0000000042", "started"};
    QTest::newRow("factory reset")
        << "Resetting device to the factory state." << QStringList{"box:information"};
    QTest::newRow("frame is no notice") << Frame("$$777,1,SN# 1234567890,") << QStringList();
}

void TestDispatcher::notices() {
    QFETCH(QString, line);
    QFETCH(QStringList, events);
    QStringList seen;
    m_dispatcher->SerialNumberNotice = [&](const QString& sn) { seen.append("sn:" + sn); };
    m_dispatcher->SystemStartedNotice = [&] { seen.append("started"); };
    m_dialogs.WhileShown = [&](const ScriptedDialogs::Shown& box) {
        seen.append("box:" + box.kind);
        QCOMPARE(box.text, QStringLiteral("Successfully reset to factory settings."));
    };
    m_dispatcher->HandleIncomingLine(line);
    QCOMPARE(seen, events);
}

void TestDispatcher::garbageNeverCrashes() {
    int calls = 0;
    m_dispatcher->RegisterHandler(138, [&](const FrameFields& f) {
        ++calls;
        f.Text(2);
        for (int i = 3; i <= 7; ++i)
            f.Integer(i);
    });
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high.append(char(b));
    const QStringList lines = {
        QString(200000, QLatin1Char('$')),
        FromCp1251("$$" + high),
        Frame("$$138,1," + QString(100000, QLatin1Char(','))),
        Frame("$$99999999999,1,"),
        Frame("$$138,1,+359,1,2,3,4,5,"),
        Frame("$$138,1,+359,1,2,99999999999,4,5,"),
        Frame(FromCp1251("$$138,2," + high + ",1,1,1,1,1,")),
        QStringLiteral("$$,*,,*"),
        QString(QChar(0)) + Frame("$$30,1,"),
    };
    for (const QString& line : lines)
        m_dispatcher->HandleIncomingLine(line);
    QCOMPARE(calls, 4);
    QCOMPARE(m_lines.size() >= lines.size(), true);
}

QTEST_GUILESS_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
