// The "Monitor" page offscreen: a history put in shows on the right axes, lamps and figures
// for each range; in the window against the simulated device with a status on a schedule it
// follows the readings (grey lamps before the first), reads on while an operation's box is
// open, exports a CSV that reads back to the same readings with the unit's serial number, still
// exports once the port is closed, and relabels in both languages.

#include "common/ScriptedDialogs.h"
#include "common/SessionWaits.h"
#include "common/WindowControls.h"
#include "firmware/DeviceIdentity.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "korvel-sim/SimStatusScript.h"
#include "protocol/Exchange.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/MonitorExport.h"
#include "session/StatusMonitor.h"
#include "ui/Led.h"
#include "ui/MainWindow.h"
#include "ui/MonitorPage.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

#include <memory>

namespace {

constexpr qint64 kNow = 1'800'000'000'000; // a fixed "now" for the page alone
constexpr qint64 kMinute = 60'000;

// Two hours at 1 s with In 1 switching on 10 minutes before the end; a lost link of one
// minute 3 minutes before the end. Signal climbs 0..99, supply 11.00..13.99.
MonitorHistory MakeHistory() {
    MonitorHistory h;
    for (qint64 t = kNow - 120 * kMinute; t <= kNow; t += 1000) {
        if (t > kNow - 3 * kMinute && t < kNow - 2 * kMinute)
            continue;
        if (t == kNow - 2 * kMinute)
            h.EndStretch(kNow - 3 * kMinute + 500);
        MonitorReading r;
        r.Ms = t;
        const int i = int((t / 1000) % 100);
        r.Signal = i;
        r.Supply = 11.0 + i * 0.03;
        r.Battery = 4.0;
        r.In1 = t >= kNow - 10 * kMinute;
        r.Out2 = true;
        h.Append(r);
    }
    return h;
}

QString TextIn(quint16 language, quint16 id) {
    const quint16 before = UiLanguage();
    SetUiLanguage(language);
    const QString text = LoadText(id);
    SetUiLanguage(before);
    return text;
}

QAbstractAxis* AxisNamed(const TMonitorPage& page, const char* name) {
    for (QAbstractAxis* axis : page.Chart()->axes()) {
        if (axis->objectName() == QLatin1String(name))
            return axis;
    }
    return nullptr;
}

QString Shown(const QObject& root, const char* label) {
    return Ctl<QLabel>(root, label)->text();
}

} // namespace

class TestMonitorPage : public QObject {
    Q_OBJECT
private slots:
    void init() { SetUiLanguage(LangEnglish); }
    // The window keeps its settings in a folder of the test's own.
    void initTestCase() { SetSettingsBaseFolderOverride(m_settings.path()); }
    void cleanupTestCase() { SetSettingsBaseFolderOverride(QString()); }
    void ranges_data();
    void ranges();
    void windowFollowsTheDevice();
    void eachUnitItsOwnFigures();

private:
    QTemporaryDir m_settings;
};

// A second unit connected starts fresh figures and lines of its own, named above the plot; the
// unit box brings back the first one's, and a third unit read is shown at once.
void TestMonitorPage::eachUnitItsOwnFigures() {
    MonitorHistory h;
    const auto read = [&h](qint64 t, const char* unit, int signal) {
        MonitorReading r;
        r.Ms = t;
        r.Signal = signal;
        r.Supply = 12.0;
        r.Battery = 4.0;
        r.Unit = QString::fromLatin1(unit);
        h.Append(r);
    };
    for (qint64 t = kNow - 4 * kMinute; t < kNow - 2 * kMinute; t += 1000)
        read(t, "2301000123", 55);
    for (qint64 t = kNow - 2 * kMinute; t <= kNow - kMinute; t += 1000)
        read(t, "2301000999", 80);
    TMonitorPage page;
    page.resize(1000, 600);
    page.ShowHistory(h, kNow);
    auto* units = Ctl<QComboBox>(page, "MonitorUnitCBox");
    QCOMPARE(units->count(), 2);
    QCOMPARE(units->currentText(), QStringLiteral("Unit 2301000999"));
    QCOMPARE(page.Chart()->title(), QStringLiteral("Unit 2301000999"));
    for (const char* figure : {"MonSignalMinLbl", "MonSignalMaxLbl", "MonSignalLastLbl"})
        QCOMPARE(Shown(page, figure), QStringLiteral("80 %"));
    QCOMPARE(int(page.DrawnSeries(MonitorSeries::Signal).size()), 1);
    for (const QPointF& p : page.DrawnSeries(MonitorSeries::Signal).front()->points())
        QVERIFY(p.x() >= double(kNow - 2 * kMinute));

    // The first unit again, by the operator's choice; it stays while the second is read on.
    units->setCurrentIndex(0);
    emit units->activated(0);
    QCOMPARE(page.Chart()->title(), QStringLiteral("Unit 2301000123"));
    QCOMPARE(Shown(page, "MonSignalMaxLbl"), QStringLiteral("55 %"));
    read(kNow, "2301000999", 70);
    page.ShowHistory(h, kNow);
    QCOMPARE(Shown(page, "MonSignalLastLbl"), QStringLiteral("55 %"));

    // A unit without a serial number is read: shown at once, named so.
    read(kNow + 1000, "", 30);
    page.ShowHistory(h, kNow + 1000);
    QCOMPARE(units->count(), 3);
    QCOMPARE(page.Chart()->title(), QStringLiteral("Unit without a serial number"));
    QCOMPARE(Shown(page, "MonSignalMinLbl"), QStringLiteral("30 %"));
}

void TestMonitorPage::ranges_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<int>("stretches"); // lines drawn per value
    QTest::newRow("5 minutes") << 0 << 5 * kMinute << 2;
    QTest::newRow("1 hour") << 1 << 60 * kMinute << 2;
    QTest::newRow("24 hours") << 2 << 24 * 60 * kMinute << 2;
}

void TestMonitorPage::ranges() {
    QFETCH(int, index);
    QFETCH(qint64, spanMs);
    QFETCH(int, stretches);
    const MonitorHistory history = MakeHistory();
    TMonitorPage page;
    page.resize(1000, 600);
    Ctl<QComboBox>(page, "MonitorRangeCBox")->setCurrentIndex(index);
    page.ShowHistory(history, kNow);

    auto* time = qobject_cast<QDateTimeAxis*>(AxisNamed(page, "TimeAxis"));
    auto* signal = qobject_cast<QValueAxis*>(AxisNamed(page, "SignalAxis"));
    auto* volts = qobject_cast<QValueAxis*>(AxisNamed(page, "VoltAxis"));
    QVERIFY(time && signal && volts);
    QCOMPARE(time->max().toMSecsSinceEpoch(), kNow);
    QCOMPARE(time->min().toMSecsSinceEpoch(), kNow - spanMs);
    QCOMPARE(signal->min(), 0.0);
    QCOMPARE(signal->max(), 100.0);
    QVERIFY(volts->min() == 0.0 && volts->max() >= 13.99);

    for (int s = 0; s < 3; ++s) {
        const auto drawn = page.DrawnSeries(MonitorSeries(s));
        QCOMPARE(int(drawn.size()), stretches);
        int points = 0;
        for (QLineSeries* line : drawn) {
            points += int(line->count());
            // Each value on its own axis; every point inside the range.
            const auto axes = line->attachedAxes();
            QVERIFY(axes.contains(s == 0 ? static_cast<QAbstractAxis*>(signal) : volts));
            for (const QPointF& p : line->points())
                QVERIFY(p.x() >= double(kNow - spanMs) && p.x() <= double(kNow));
        }
        // Never more points than the plot is wide: less than the page's 1000 pixels, though a
        // day holds 86,400 readings.
        QVERIFY2(points <= 1000, qPrintable(QString::number(points)));
        QVERIFY(points > 0);
    }
    // The stretches of the signal meet neither inside the gap.
    const auto drawn = page.DrawnSeries(MonitorSeries::Signal);
    QVERIFY(drawn[0]->points().last().x() < double(kNow - 3 * kMinute + 500));
    QVERIFY(drawn[1]->points().first().x() >= double(kNow - 2 * kMinute));

    // Lamps: In 1 and Out 2 lit; In 1 changed 10 minutes ago, Out 2 never.
    QVERIFY(Ctl<TLed>(page, "MonIn1Led")->IsLit());
    QVERIFY(!Ctl<TLed>(page, "MonIn2Led")->IsLit());
    QVERIFY(!Ctl<TLed>(page, "MonOut1Led")->IsLit());
    QVERIFY(Ctl<TLed>(page, "MonOut2Led")->IsLit());
    QVERIFY(Shown(page, "MonIn1ChangedLbl")
                .contains(QDateTime::fromMSecsSinceEpoch(kNow - 10 * kMinute)
                              .toString(QStringLiteral("HH:mm:ss"))));
    QCOMPARE(Shown(page, "MonOut2ChangedLbl"), LoadText(1314));

    // Figures of the range: min, max and last.
    const MonitorStats supply = history.Stats(MonitorSeries::Supply, kNow - spanMs);
    QCOMPARE(Shown(page, "MonSupplyMinLbl"), QString::number(supply.Min, 'f', 2) + " V");
    QCOMPARE(Shown(page, "MonSupplyMaxLbl"), QString::number(supply.Max, 'f', 2) + " V");
    QCOMPARE(Shown(page, "MonSupplyLastLbl"), QString::number(supply.Last, 'f', 2) + " V");
    QCOMPARE(Shown(page, "MonSignalMinLbl"), QStringLiteral("0 %"));
    QCOMPARE(Shown(page, "MonSignalMaxLbl"), QStringLiteral("99 %"));
    QCOMPARE(Shown(page, "MonBatteryLastLbl"), QStringLiteral("4.00 V"));
}

void TestMonitorPage::windowFollowsTheDevice() {
    QTemporaryDir dir;
    DeviceSimulator sim;
    PtyPort pty;
    QVERIFY(pty.Open());
    pty.Attach(&sim);
    SimStatusScript script;
    QString error;
    QVERIFY2(script.Parse(QStringLiteral("0 in1=0 in2=0 out1=0 out2=0 signal=35 supply=12.1 "
                                         "battery=4.1\n"
                                         "0.3 in2=1 out1=1 signal=70 supply=13.2\n"),
                          &error),
             qPrintable(error));
    ScriptedDialogs dialogs;
    TKVServMainF w;
    w.SetDialogs(&dialogs);
    w.resize(1366, 768);
    Ctl<QCheckBox>(w, "AutoCommCB")->click();
    Ctl<QComboBox>(w, "ComCBox")->setEditText(pty.SlavePath());
    Ctl<QPushButton>(w, "OpenBtn")->click();
    QVERIFY(w.Session().IsConnected());
    SetWait(w.Session(), &SessionOptions::ExchangeWaitMs, 400);
    StatusMonitor& monitor = w.Session().Monitor();
    monitor.SetIntervalMs(50);

    Ctl<QTabWidget>(w, "Tabset")->setCurrentWidget(&w.MonitorPage());
    auto* start = Ctl<QPushButton>(w, "MonitorStartBtn");
    QCOMPARE(start->text(), LoadText(1301));
    // Nothing read yet: the lamps tell no state.
    for (const char* lamp : {"MonIn1Led", "MonIn2Led", "MonOut1Led", "MonOut2Led"})
        QVERIFY2(!Ctl<TLed>(w, lamp)->IsKnown(), lamp);
    script.Start(&sim.State());
    start->click();
    QCOMPARE(start->text(), LoadText(1302));
    QTRY_VERIFY_WITH_TIMEOUT(monitor.History().HasReading() &&
                                 monitor.History().LastReading().Signal == 70 &&
                                 monitor.History().ReadingCount() >= 8,
                             10000);
    QVERIFY(Ctl<TLed>(w, "MonIn1Led")->IsKnown());

    // A box after an operation is no operation: the readings go on while it is open.
    bool readWhileBoxOpen = false;
    dialogs.WhileShown = [&](const ScriptedDialogs::Shown& box) {
        if (box.text != LoadText(308)) // "Read 'Device Setup' successfully."
            return;
        const std::size_t before = monitor.History().ReadingCount();
        readWhileBoxOpen =
            QTest::qWaitFor([&] { return monitor.History().ReadingCount() > before; }, 10000);
    };
    Ctl<QPushButton>(w, "ReadSetupBtn")->click();
    dialogs.WhileShown = nullptr;
    QVERIFY(!dialogs.Boxes.isEmpty() && dialogs.Boxes.last().text == LoadText(308));
    QVERIFY(readWhileBoxOpen);
    start->click(); // Pause
    QCOMPARE(start->text(), LoadText(1301));
    QVERIFY(!monitor.IsOn());

    // The page shows the last reading: In 2 active, Out 1 on.
    QVERIFY(!Ctl<TLed>(w, "MonIn1Led")->IsLit());
    QVERIFY(Ctl<TLed>(w, "MonIn2Led")->IsLit());
    QVERIFY(Ctl<TLed>(w, "MonOut1Led")->IsLit());
    QCOMPARE(Shown(w, "MonSignalLastLbl"), QStringLiteral("70 %"));
    QCOMPARE(Shown(w, "MonSignalMinLbl"), QStringLiteral("35 %"));
    QCOMPARE(Shown(w, "MonSupplyMaxLbl"), QStringLiteral("13.20 V"));
    QVERIFY(Shown(w, "MonIn2ChangedLbl") != LoadText(1314));
    QVERIFY(!w.MonitorPage().DrawnSeries(MonitorSeries::Battery).empty());

    // Export CSV to the path the operator chose; read back, it is every reading.
    dialogs.FilePath = dir.filePath(QStringLiteral("monitor.csv"));
    Ctl<QPushButton>(w, "MonitorExportBtn")->click();
    QVERIFY2(w.LastOutcomeText().isEmpty(), qPrintable(w.LastOutcomeText()));
    QFile file(dialogs.FilePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("time,in1,in2,out1,out2,signal,supply,battery,unit"));
    const QString serial = w.Session().Identity().SerialNumber;
    QVERIFY(!serial.isEmpty());
    const MonitorHistory& h = monitor.History();
    QCOMPARE(std::size_t(lines.size() - 1), h.ReadingCount());
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines.at(i).split(QLatin1Char(','));
        QCOMPARE(f.size(), 9);
        const MonitorReading r = h.ReadingAt(std::size_t(i - 1));
        const QDateTime at = QDateTime::fromString(f.at(0), Qt::ISODate);
        QVERIFY2(at.isValid(), qPrintable(f.at(0)));
        QCOMPARE(at.toSecsSinceEpoch(), r.Ms / 1000);
        QCOMPARE(f.at(1).toInt(), int(r.In1));
        QCOMPARE(f.at(2).toInt(), int(r.In2));
        QCOMPARE(f.at(3).toInt(), int(r.Out1));
        QCOMPARE(f.at(4).toInt(), int(r.Out2));
        QCOMPARE(f.at(5).toInt(), r.Signal);
        QCOMPARE(f.at(6).toDouble(), r.Supply);
        QCOMPARE(f.at(7).toDouble(), r.Battery);
        QCOMPARE(f.at(8), serial);
    }

    // A path that cannot be written is told on the status line; nothing is left behind.
    dialogs.FilePath = dir.path();
    Ctl<QPushButton>(w, "MonitorExportBtn")->click();
    QVERIFY(w.LastOutcomeText().startsWith(LoadText(1303)));

    // The port closed: the unit's pages shut, the history can still be seen and exported.
    Ctl<QPushButton>(w, "CloseBtn")->click();
    QVERIFY(!w.Session().IsConnected());
    QVERIFY(!Ctl<QWidget>(w, "SetupTab")->isEnabled());
    QVERIFY(w.MonitorPage().isEnabled());
    auto* exportBtn = Ctl<QPushButton>(w, "MonitorExportBtn");
    QVERIFY(exportBtn->isEnabled());
    dialogs.FilePath = dir.filePath(QStringLiteral("after-close.csv"));
    exportBtn->click();
    QFile after(dialogs.FilePath);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(after.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(),
             lines.size());

    // The language switch relabels the page.
    w.ChooseLanguage(0);
    QCOMPARE(start->text(), TextIn(LangBulgarian, 1301));
    auto* tabs = Ctl<QTabWidget>(w, "Tabset");
    QCOMPARE(tabs->tabText(tabs->indexOf(&w.MonitorPage())), TextIn(LangBulgarian, 1300));
    QCOMPARE(Ctl<QPushButton>(w, "MonitorExportBtn")->text(), TextIn(LangBulgarian, 1303));
    QCOMPARE(Ctl<QComboBox>(w, "MonitorRangeCBox")->itemText(2), TextIn(LangBulgarian, 1306));
    w.ChooseLanguage(1);
    QCOMPARE(start->text(), TextIn(LangEnglish, 1301));
}

QTEST_MAIN(TestMonitorPage)
#include "tst_monitor_page.moc"
