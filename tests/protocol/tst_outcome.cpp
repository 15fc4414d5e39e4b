// The cause keys scripts read from korvel-cli's --json results: one fixed key per cause, so
// a script's check of "noAnswer" or "deviceLost" keeps meaning what it meant.

#include "protocol/Outcome.h"

#include <QTest>

class TestOutcome : public QObject {
    Q_OBJECT

private slots:
    void causeKeys_data() {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("key");
        using C = Outcome::Cause;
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
    }
    void causeKeys() {
        QFETCH(int, cause);
        QFETCH(QString, key);
        QCOMPARE(Outcome::CauseKey(Outcome::Cause(cause)), key);
    }
};

QTEST_GUILESS_MAIN(TestOutcome)
#include "tst_outcome.moc"
