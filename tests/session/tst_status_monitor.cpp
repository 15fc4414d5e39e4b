// The status monitor against the simulated device on a real pseudo-terminal, with a status
// that changes on a schedule: readings and events, operations that pause it without a frame
// of its own in between, and the gap and resumption around a lost link.

#include "config/DeviceOperations.h"
#include "config/SimSession.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "korvel-sim/SimStatusScript.h"
#include "protocol/Exchange.h"
#include "protocol/OperationGate.h"
#include "session/DeviceSession.h"
#include "session/MonitorPlotData.h"
#include "session/StatusMonitor.h"
#include "transport/ConnectionManager.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

struct Rig : SimSession {
    // The wire as the device saw it: "rx <command>" for every frame it received, "tx
    // <command>" for every frame it sent, in order.
    QStringList wire;

    Rig() {
        QObject::connect(&sim, &DeviceSimulator::LineReceived, [this](const QString& line) {
            wire.append(QStringLiteral("rx ") + line.mid(2).section(QLatin1Char(','), 0, 0));
        });
        QObject::connect(&sim, &DeviceSimulator::Transmit, [this](const QByteArray& bytes) {
            for (const QByteArray& line : bytes.split('\n')) {
                if (line.startsWith("$$"))
                    wire.append(QStringLiteral("tx ") +
                                QString::fromLatin1(line.mid(2).split(',').value(0)));
            }
        });
        SessionOptions options;
        options.OpenTimeoutMs = 500;
        options.ExchangeWaitMs = 400;
        session->SetOptions(options);
        Monitor().SetIntervalMs(40);
    }
    StatusMonitor& Monitor() { return session->Monitor(); }
    bool Open(const PtyPort& port) {
        PortOption option;
        option.What = PortOption::Serial;
        option.Path = port.SlavePath();
        return session->Connect(option).Ok();
    }
    // Readings so far whose values match.
    int ReadingsWith(int signal) const {
        int n = 0;
        const MonitorHistory& h = session->Monitor().History();
        for (std::size_t i = 0; i < h.ReadingCount(); ++i)
            n += h.ReadingAt(i).Signal == signal ? 1 : 0;
        return n;
    }
};

// Every request the device received was answered before the next one came: two frames
// received with nothing sent in between means a request went out while another one waited.
QString FirstOverlap(const QStringList& wire) {
    for (int i = 1; i < wire.size(); ++i) {
        if (wire.at(i).startsWith(QLatin1String("rx")) &&
            wire.at(i - 1).startsWith(QLatin1String("rx")))
            return QStringLiteral("%1 then %2 at %3").arg(wire.at(i - 1), wire.at(i)).arg(i);
    }
    return QString();
}

} // namespace

class TestStatusMonitor : public QObject {
    Q_OBJECT
private slots:
    void readingsAndEvents();
    void operationWaitsForTheReading_data();
    void operationWaitsForTheReading();
    void gapAndResumeAfterLostLink();
    void statusScriptErrorsNameTheLine_data();
    void statusScriptErrorsNameTheLine();
    void intervalRange();
    void anotherUnitStartsItsOwnStretch();
};

// Readings of two units, one after the other with no lost link between: each reading keeps its
// unit, the second unit's readings are a stretch of their own and its first states no change.
void TestStatusMonitor::anotherUnitStartsItsOwnStretch() {
    MonitorHistory h;
    const auto reading = [](qint64 ms, const char* unit, bool in1) {
        MonitorReading r;
        r.Ms = ms;
        r.Unit = QString::fromLatin1(unit);
        r.In1 = in1;
        r.Signal = 50;
        return r;
    };
    h.Append(reading(1000, "2301000123", false));
    h.Append(reading(2000, "2301000123", false));
    h.Append(reading(3000, "2301000999", true));
    h.Append(reading(4000, "2301000999", true));
    QCOMPARE(h.ReadingCount(), std::size_t(4));
    QCOMPARE(h.ReadingAt(1).Unit, QStringLiteral("2301000123"));
    QCOMPARE(h.ReadingAt(2).Unit, QStringLiteral("2301000999"));
    const auto& signal = h.Series(MonitorSeries::Signal);
    int gaps = 0;
    for (std::size_t i = 0; i < signal.Size(); ++i)
        gaps += std::isnan(signal.At(i).Value) ? 1 : 0;
    QCOMPARE(gaps, 1);
    QVERIFY(std::isnan(signal.At(2).Value)); // between the units
    QCOMPARE(h.Events().Size(), std::size_t(0));
}

void TestStatusMonitor::readingsAndEvents() {
    Rig r;
    SimStatusScript script;
    QString error;
    QVERIFY2(script.Parse(QStringLiteral("0 in1=0 in2=0 out1=0 out2=0 signal=40 supply=12.0 "
                                         "battery=4.0\n"
                                         "0.3 in1=1 signal=60 supply=12.5  # In 1 fires\n"
                                         "0.6 out2=1 battery=3.9\n"),
                          &error),
             qPrintable(error));
    QVERIFY(r.Open(r.pty));
    QSignalSpy busy(r.session.get(), &DeviceSession::BusyChanged);
    QSignalSpy activity(r.session.get(), &DeviceSession::ActivityChanged);
    script.Start(&r.sim.State());
    r.Monitor().Start();
    QTRY_VERIFY_WITH_TIMEOUT(r.Monitor().History().HasReading() &&
                                 r.Monitor().History().LastReading().Battery < 3.95 &&
                                 r.ReadingsWith(60) >= 3,
                             10000);
    r.Monitor().Pause();

    const MonitorHistory& h = r.Monitor().History();
    // Each step of the script was read, in order, with its values held until the next.
    const MonitorReading first = h.ReadingAt(0);
    QCOMPARE(first.Signal, 40);
    QCOMPARE(first.Supply, 12.0);
    QCOMPARE(first.Battery, 4.0);
    QVERIFY(!first.In1 && !first.In2 && !first.Out1 && !first.Out2);
    const MonitorReading last = h.LastReading();
    QCOMPARE(last.Signal, 60);
    QCOMPARE(last.Supply, 12.5);
    QCOMPARE(last.Battery, 3.9);
    QVERIFY(last.In1 && !last.In2 && !last.Out1 && last.Out2);
    for (std::size_t i = 1; i < h.ReadingCount(); ++i)
        QVERIFY(h.ReadingAt(i).Ms >= h.ReadingAt(i - 1).Ms);

    // Two changes, In 1 before Out 2; the first reading only set the states.
    QCOMPARE(h.Events().Size(), std::size_t(2));
    QCOMPARE(h.Events().At(0).Item, MonitorItem::In1);
    QVERIFY(h.Events().At(0).Active);
    QCOMPARE(h.Events().At(1).Item, MonitorItem::Out2);
    QVERIFY(h.Events().At(0).Ms <= h.Events().At(1).Ms);
    QCOMPARE(h.LastChange(MonitorItem::In1), h.Events().At(0).Ms);
    QCOMPARE(h.LastChange(MonitorItem::In2), qint64(0));

    const MonitorStats signal = h.Stats(MonitorSeries::Signal, 0);
    QVERIFY(signal.Any);
    QCOMPARE(signal.Min, 40.0);
    QCOMPARE(signal.Max, 60.0);
    QCOMPARE(signal.Last, 60.0);

    // The readings went by without the window's controls or busy indicator moving.
    QCOMPARE(busy.size(), 0);
    for (const QList<QVariant>& change : activity)
        QVERIFY(!change.at(0).toBool()); // at most the handshake's end, told late

    QVERIFY(FirstOverlap(r.wire).isEmpty());
}

void TestStatusMonitor::operationWaitsForTheReading_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("read status") << QStringLiteral("status");
    QTest::newRow("read In/Out page") << QStringLiteral("inouts");
    QTest::newRow("switch an output") << QStringLiteral("output");
}

void TestStatusMonitor::operationWaitsForTheReading() {
    QFETCH(QString, operation);
    Rig r;
    QVERIFY(r.Open(r.pty));
    // The device takes its time: the operator's click lands while the reading waits.
    r.sim.Faults().AnswerDelayMs = 60;
    QSignalSpy readings(&r.Monitor(), &StatusMonitor::ReadingAdded);
    QSignalSpy busy(r.session.get(), &DeviceSession::BusyChanged);
    r.wire.clear();
    r.Monitor().Start();
    QVERIFY(r.session->Gate().BackgroundRunning()); // the first reading is on its way
    DeviceOperations& ops = r.session->Operations();
    Outcome outcome;
    if (operation == QLatin1String("status"))
        outcome = ops.ReadStatus();
    else if (operation == QLatin1String("inouts"))
        outcome = ops.RunTab(TabOperation::ReadInOuts);
    else
        outcome = ops.SwitchOutput(1);
    QVERIFY2(outcome.Ok(), qPrintable(outcome.Text()));
    // The reading ended before the operation's first frame went out.
    QVERIFY(readings.size() >= 1);
    const int afterOperation = int(readings.size());
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= afterOperation + 3, 10000);
    r.Monitor().Pause();
    QTRY_VERIFY(!r.session->Gate().BackgroundRunning());

    // One busy span: the operation's own.
    QCOMPARE(busy.size(), 2);
    QVERIFY(busy.at(0).at(0).toBool());
    QVERIFY(!busy.at(1).at(0).toBool());
    // On the wire: the reading, the operation, then readings again; never two at once.
    const QString overlap = FirstOverlap(r.wire);
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap + QLatin1Char('\n') + r.wire.join(' ')));
    QCOMPARE(r.wire.first(), QStringLiteral("rx 41"));
    const qsizetype operationStart =
        r.wire.indexOf(QRegularExpression(QStringLiteral("rx (?!41$)\\d+")));
    if (operation != QLatin1String("status")) {
        QVERIFY(operationStart > 0);
        QVERIFY(r.wire.mid(operationStart).contains(QStringLiteral("rx 41")));
    }
}

void TestStatusMonitor::gapAndResumeAfterLostLink() {
    Rig r;
    QVERIFY(r.Open(r.pty));
    QSignalSpy readings(&r.Monitor(), &StatusMonitor::ReadingAdded);
    QSignalSpy stretchEnded(&r.Monitor(), &StatusMonitor::StretchEnded);
    r.Monitor().Start();
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 3, 10000);

    // The device goes away; the monitor stays on and ends its stretch.
    r.pty.Close();
    QTRY_VERIFY_WITH_TIMEOUT(!r.session->IsConnected(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(stretchEnded.size() >= 1, 10000);
    QVERIFY(r.Monitor().IsOn());
    const int beforeLoss = int(readings.size());

    // Connected again (another port): the readings resume without a new Start.
    PtyPort again;
    QVERIFY(again.Open());
    again.Attach(&r.sim);
    QVERIFY(r.Open(again));
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= beforeLoss + 3, 10000);
    r.Monitor().Pause();

    // Two stretches: no line is drawn across the time the device was away (a column per
    // millisecond, so every reading stays a point of its own).
    const MonitorHistory& h = r.Monitor().History();
    const auto& signal = h.Series(MonitorSeries::Signal);
    int gaps = 0;
    for (std::size_t i = 0; i + 1 < signal.Size(); ++i)
        gaps += std::isnan(signal.At(i).Value) ? 1 : 0;
    QCOMPARE(gaps, 1);
    const qint64 to = signal.Back().Ms + 1;
    const auto stretches = DecimateForPlot(signal, to - 60000, to, 60000);
    QCOMPARE(stretches.size(), std::size_t(2));
    QCOMPARE(int(stretches[0].size()), beforeLoss);
    QVERIFY(int(stretches[1].size()) >= 3);
    QCOMPARE(int(h.ReadingCount()), int(readings.size()));
}

void TestStatusMonitor::statusScriptErrorsNameTheLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("no seconds") << QStringLiteral("in1=1\n") << 1;
    QTest::newRow("unknown key") << QStringLiteral("0 signal=3\n\n1 volume=2\n") << 3;
    QTest::newRow("not key=value") << QStringLiteral("0 in1\n") << 1;
    QTest::newRow("flag not 0/1") << QStringLiteral("# start\n0 out2=yes\n") << 2;
    QTest::newRow("signal past 100") << QStringLiteral("0 signal=101\n") << 1;
    QTest::newRow("volts not a number") << QStringLiteral("0 supply=12,3\n") << 1;
    QTest::newRow("time goes back") << QStringLiteral("5 in1=1\n2 in1=0\n") << 2;
}

void TestStatusMonitor::statusScriptErrorsNameTheLine() {
    QFETCH(QString, text);
    QFETCH(int, line);
    SimStatusScript script;
    QString good;
    QVERIFY(script.Parse(QStringLiteral("0 signal=10\n"), &good));
    QString error;
    QVERIFY(!script.Parse(text, &error));
    QVERIFY2(error.contains(QStringLiteral("line %1:").arg(line)), qPrintable(error));
    // What was loaded before stays.
    QCOMPARE(script.Steps().size(), std::size_t(1));
}

void TestStatusMonitor::intervalRange() {
    Rig r;
    StatusMonitor& m = r.Monitor();
    QVERIFY(m.SetIntervalSeconds(StatusMonitor::DefaultIntervalSeconds));
    for (int bad : {0, -1, 61}) {
        QVERIFY(!m.SetIntervalSeconds(bad));
        QCOMPARE(m.IntervalSeconds(), StatusMonitor::DefaultIntervalSeconds);
    }
    QVERIFY(m.SetIntervalSeconds(60));
    QCOMPARE(m.IntervalMs(), 60000);
    QVERIFY(m.SetIntervalSeconds(1));
    QCOMPARE(m.IntervalMs(), 1000);
}

QTEST_GUILESS_MAIN(TestStatusMonitor)
#include "tst_status_monitor.moc"
