// The cause keys scripts read from korvel-cli's --json results: one fixed key per cause, so
// a script's check of "noAnswer" or "deviceLost" keeps meaning what it meant.

#include "protocol/Outcome.h"

#include <QTest>

// Two data-driven checks of Outcome. The first pins the fixed key each cause maps to. The second
// pins the sentence Text() builds from a cause, a step name and the numbers recorded on the
// outcome.
class TestOutcome : public QObject {
    Q_OBJECT

private slots:
    // One row per cause. The cause is stored as an int and turned back into Outcome::Cause in
    // causeKeys, so every enumerator named here must keep its key.
    void causeKeys_data() {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("key");
        using C = Outcome::Cause;
        // None expects the empty key, so a run that ended well reports no cause.
        QTest::newRow("done") << int(C::None) << "";
        QTest::newRow("no answer") << int(C::NoAnswer) << "noAnswer";
        QTest::newRow("reply missing") << int(C::ReplyMissing) << "replyMissing";
        QTest::newRow("device lost") << int(C::DeviceLost) << "deviceLost";
        QTest::newRow("busy") << int(C::Busy) << "busy";
        QTest::newRow("not connected") << int(C::NotConnected) << "notConnected";
        QTest::newRow("cannot open") << int(C::CannotOpen) << "cannotOpen";
        QTest::newRow("refused") << int(C::Refused) << "refused";
        QTest::newRow("declined") << int(C::Declined) << "declined";
        QTest::newRow("stopped") << int(C::Stopped) << "stopped";
        QTest::newRow("device cancelled") << int(C::DeviceCancelled) << "deviceCancelled";
        QTest::newRow("no notice") << int(C::NoNotice) << "noNotice";
        QTest::newRow("failed") << int(C::Failed) << "failed";
        QTest::newRow("wrong acknowledgement") << int(C::WrongAck) << "wrongAck";
        QTest::newRow("reply before acknowledgement") << int(C::ReplyBeforeAck) << "replyBeforeAck";
        QTest::newRow("device error") << int(C::DeviceError) << "deviceError";
        QTest::newRow("no chunk request") << int(C::NoChunkRequest) << "noChunkRequest";
        QTest::newRow("not restarted") << int(C::NotRestarted) << "notRestarted";
    }
    void causeKeys() {
        QFETCH(int, cause);
        QFETCH(QString, key);
        // Compared as exact strings, so renaming any key makes its row fail.
        QCOMPARE(Outcome::CauseKey(Outcome::Cause(cause)), key);
    }

    // The causes the device's answers show are said in words, with what the tool learnt:
    // never the bare "no answer" of a device that did answer.
    void causeTexts_data() {
        // Using Outcome as a column type needs it declared as a Qt meta-type.
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("text");
        using C = Outcome::Cause;
        // Worked example: the step name "SIM ID" leads and is followed by a colon. AckGot 18 and
        // AckSent 17 give "(got 18, sent 17)", and Request 97 with Reply 96 gives the trailing
        // "(request 97, reply 96)".
        Outcome wrongAck = Outcome::Failure(C::WrongAck, QStringLiteral("SIM ID"));
        wrongAck.AckGot = 18;
        wrongAck.AckSent = 17;
        wrongAck.Request = 97;
        wrongAck.Reply = 96;
        QTest::newRow("wrong acknowledgement")
            << wrongAck
            << "SIM ID: acknowledgement with a wrong number (got 18, sent 17) (request 97, "
               "reply 96)";
        // FromExchange takes the exchange result, the step name and the numbers. Here 91 and 90
        // show as request and reply, and the last argument does not appear in the text.
        QTest::newRow("reply before acknowledgement")
            << Outcome::FromExchange(ExchangeResult::ReplyBeforeAck,
                                     QStringLiteral("device version"), 91, 90, 3)
            << "device version: reply came before its acknowledgement (request 91, reply 90)";
        Outcome error =
            Outcome::FromExchange(ExchangeResult::DeviceError, QStringLiteral("SIM ID"), 97, 96, 3);
        // DeviceText is quoted after "the unit reported:", so the unit's own words reach the
        // reader.
        error.DeviceText = QStringLiteral("SIMFAIL");
        QTest::newRow("device error")
            << error << "SIM ID: the unit reported: SIMFAIL (request 97, reply 96)";
        Outcome stall = Outcome::Failure(C::NoChunkRequest, QStringLiteral("chunk 21 of 79"));
        // WaitedMs is shown in whole seconds: 60000 ms reads "60 s", and below, 10000 ms reads "10
        // s".
        stall.WaitedMs = 60000;
        QTest::newRow("no chunk request")
            << stall << "chunk 21 of 79: the unit asked for no chunk for 60 s";
        Outcome restart = Outcome::Failure(C::NotRestarted, QStringLiteral("Restart Device"));
        restart.WaitedMs = 10000;
        QTest::newRow("not restarted")
            << restart
            << "Restart Device: the unit did not start again within 10 s (no start notice)";
        // The unit's cancel and the operator's stop share a step name but must read differently,
        // so the text tells who ended the update.
        QTest::newRow("unit's cancel")
            << Outcome::Failure(C::DeviceCancelled, QStringLiteral("chunk 2 of 3"))
            << "chunk 2 of 3: the unit cancelled the update";
        QTest::newRow("operator's stop")
            << Outcome::Failure(C::Stopped, QStringLiteral("chunk 2 of 3"))
            << "chunk 2 of 3: stopped by the operator";
        // LinkLost from an exchange takes the device-lost wording and still carries the request
        // and reply numbers.
        QTest::newRow("link lost")
            << Outcome::FromExchange(ExchangeResult::LinkLost, QStringLiteral("status"), 41, 40, 1)
            << "status: device lost (request 41, reply 40)";
    }
    void causeTexts() {
        QFETCH(Outcome, outcome);
        // QTEST fetches the "text" column itself and compares it with Text().
        QTEST(outcome.Text(), "text");
    }
};

// Runs the slots without a GUI application. The moc include below supplies the Q_OBJECT code for a
// class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOutcome)
#include "tst_outcome.moc"
