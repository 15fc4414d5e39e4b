// One operation at a time: while a firmware transfer holds the gate, the live monitor turned
// on meanwhile sends nothing, and another operation is refused without a frame; once the
// transfer has ended, the monitor reads again.

#include "UpdateRig.h"
#include "config/DeviceOperations.h"
#include "session/StatusMonitor.h"

#include <QTest>

class TestBusyGate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUiLanguage(LangEnglish); }

    void firmwareTransferHoldsTheLink() {
        UpdateRig rig;
        QVERIFY(rig.OpenSerial());
        rig.Offer(MakeImage(3000, "2.15")); // 12 chunks of 256
        StatusMonitor& monitor = rig.session->Monitor();
        monitor.SetIntervalMs(20);
        bool transferring = false;
        int statusDuringTransfer = 0;
        Outcome refused;
        QObject::connect(&rig.sim, &DeviceSimulator::LineReceived, &rig.sim,
                         [&](const QString& line) {
                             if (transferring && line.startsWith(QStringLiteral("$$41,")))
                                 ++statusDuringTransfer;
                         });
        QObject::connect(rig.update, &FirmwareUpdate::ChunkSent, rig.update, [&](qint32 p, qint32) {
            if (p == 1) {
                transferring = true;
                monitor.Start();
            }
            if (p == 2)
                refused = rig.session->Operations().ReadStatus();
            // Give the monitor's timer room to fire between chunks.
            QTest::qWait(30);
        });
        const Outcome o = rig.RunUpdate();
        transferring = false;
        QVERIFY2(o.Ok(), qPrintable(o.Text()));
        QCOMPARE(statusDuringTransfer, 0);
        QCOMPARE(refused.Why, Outcome::Cause::Busy);
        // Afterwards the monitor reads by itself.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.History().HasReading(), 5000);
        monitor.Pause();
    }
};

QTEST_GUILESS_MAIN(TestBusyGate)
#include "tst_busy_gate.moc"
