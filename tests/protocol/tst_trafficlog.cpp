// Traffic log line forms and the capture file.

#include "protocol/Cp1251.h"
#include "protocol/LocalClock.h"
#include "protocol/TrafficLog.h"

#include <QTemporaryDir>
#include <QtTest>

// Drives TrafficLog through its replaceable clock Now and a view callback given to AttachView.
// Each LogTraffic call builds one line from text, prefix, time-stamp flag and time, and hands it
// to the view. Once SetCaptureOn(true) is set, the line is also appended to CaptureFilePath in
// CP1251 with a leading stamp and CRLF. The file also checks that LocalDateTime matches the C
// library's local time across zone changes.
class TestTrafficLog : public QObject {
    Q_OBJECT
private slots:
    void lineForms_data();
    void lineForms();
    void stampsAcrossSeconds_data();
    void stampsAcrossSeconds();
    void localClockFollowsTheZone_data();
    void localClockFollowsTheZone();
    void capture();
    void captureFailuresAreSilent();
};

// Each row gives the LogTraffic arguments, the clock's time, and the exact single line the view
// must receive. The date is always 07.03.2026.
void TestTrafficLog::lineForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("noTimeStamp");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("line");
    const QTime afternoon(14, 5, 9);
    // A stamped line is the prefix, a space, "dd.MM.yyyy HH:mm:ss", a tab, then the text.
    QTest::newRow("sent") << "$$91,1,*45941" << TrafficPrefix::Sent() << false << afternoon
                          << QStringLiteral(
                                 " \u00BB\u00BB\u00BB  07.03.2026 14:05:09\t$$91,1,*45941");
    QTest::newRow("received") << "$$30,1,*1" << TrafficPrefix::Received() << false << afternoon
                              << QStringLiteral(
                                     "\u00AB\u00AB\u00AB   07.03.2026 14:05:09\t$$30,1,*1");
    // With noTimeStamp the date, time and tab are dropped, so the debug prefix runs straight into
    // the text.
    QTest::newRow("debug") << "hello" << TrafficPrefix::Debug() << true << afternoon
                           << "DBG:  hello";
    // An empty prefix still leaves the space before the stamp.
    QTest::newRow("empty prefix") << "USB is closed." << QString() << false << afternoon
                                  << " 07.03.2026 14:05:09\tUSB is closed.";
    QTest::newRow("note") << "ERROR!!! Device not responding!" << TrafficPrefix::Note() << false
                          << afternoon
                          << "      07.03.2026 14:05:09\tERROR!!! Device not responding!";
    // Here the whole message sits in the prefix and the text is empty. The expected line keeps two
    // trailing spaces, so any trimming would fail this row.
    QTest::newRow("bad crc") << QString() << "Bad CRC - $$1,2,*3" << true << afternoon
                             << "Bad CRC - $$1,2,*3  ";
    // Exactly 00:00:00.000 prints the date alone; the next row shows that one second later the
    // time returns.
    QTest::newRow("midnight has no time")
        << "x" << QString() << false << QTime(0, 0) << " 07.03.2026\tx";
    QTest::newRow("one second past")
        << "x" << QString() << false << QTime(0, 0, 1) << " 07.03.2026 00:00:01\tx";
}

void TestTrafficLog::lineForms() {
    QFETCH(QString, text);
    QFETCH(QString, prefix);
    QFETCH(bool, noTimeStamp);
    QFETCH(QTime, time);
    QFETCH(QString, line);
    TrafficLog log;
    // Now replaces the real clock so the stamp is fixed; the row's time is captured by value.
    log.Now = [time] { return QDateTime(QDate(2026, 3, 7), time); };
    QStringList lines;
    // Every line reaching the view is collected, so the comparison also proves exactly one line
    // per call.
    log.AttachView([&](const QString& l) { lines.append(l); });
    log.LogTraffic(text, prefix, noTimeStamp);
    QCOMPARE(lines, QStringList{line});
}

void TestTrafficLog::stampsAcrossSeconds_data() {
    QTest::addColumn<QList<QDateTime>>("times");
    QTest::addColumn<QStringList>("stamps");
    const QDate day(2026, 3, 7);
    const QDate eve(2026, 3, 6);
    // Milliseconds are dropped, so 14:05:09.100 and 14:05:09.900 print the same second.
    QTest::newRow("same second, then the next")
        << QList<QDateTime>{QDateTime(day, QTime(14, 5, 9, 100)),
                            QDateTime(day, QTime(14, 5, 9, 900)), QDateTime(day, QTime(14, 5, 10))}
        << QStringList{"07.03.2026 14:05:09", "07.03.2026 14:05:09", "07.03.2026 14:05:10"};
    // Only midnight to the millisecond prints the bare date; 00:00:00.500 prints "00:00:00" in
    // full.
    QTest::newRow("across midnight")
        << QList<QDateTime>{QDateTime(eve, QTime(23, 59, 59)),
                            QDateTime(eve, QTime(23, 59, 59, 999)), QDateTime(day, QTime(0, 0)),
                            QDateTime(day, QTime(0, 0, 0, 500)), QDateTime(day, QTime(0, 0, 1))}
        << QStringList{"06.03.2026 23:59:59", "06.03.2026 23:59:59", "07.03.2026",
                       "07.03.2026 00:00:00", "07.03.2026 00:00:01"};
    // Each stamp follows its own time, not the line before it: exact midnight still prints the
    // bare date after a later instant.
    QTest::newRow("midnight after its own second began")
        << QList<QDateTime>{QDateTime(day, QTime(0, 0, 0, 1)), QDateTime(day, QTime(0, 0))}
        << QStringList{"07.03.2026 00:00:00", "07.03.2026"};
    // A clock that steps back is printed as given; nothing forces stamps to increase.
    QTest::newRow("clock set back")
        << QList<QDateTime>{QDateTime(day, QTime(14, 5, 10)), QDateTime(day, QTime(14, 5, 9)),
                            QDateTime(day, QTime(14, 5, 10))}
        << QStringList{"07.03.2026 14:05:10", "07.03.2026 14:05:09", "07.03.2026 14:05:10"};
    // One instant shown at UTC+1 and at UTC prints two different wall clocks, so the stamp uses
    // each QDateTime's own offset.
    const QDateTime utc(day, QTime(13, 5, 9), Qt::UTC);
    QTest::newRow("one instant, two offsets")
        << QList<QDateTime>{utc.toOffsetFromUtc(3600), utc}
        << QStringList{"07.03.2026 14:05:09", "07.03.2026 13:05:09"};
    // 23:59:59.500 before 1970 prints 23:59:59. Fractions are cut toward the earlier second, not
    // toward zero, even for negative epoch times.
    QTest::newRow("either side of the epoch")
        << QList<QDateTime>{QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC),
                            QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 500), Qt::UTC)}
        << QStringList{"31.12.1969 23:59:59", "01.01.1970 00:00:00"};
}

void TestTrafficLog::stampsAcrossSeconds() {
    QFETCH(QList<QDateTime>, times);
    QFETCH(QStringList, stamps);
    TrafficLog log;
    int next = 0;
    // Each call to Now returns the next time. The check that next equals the count proves Now is
    // read once per line.
    log.Now = [&] { return times.value(next++); };
    QStringList lines;
    log.AttachView([&](const QString& l) { lines.append(l); });
    for (int i = 0; i < times.size(); ++i)
        log.LogTraffic(QString::number(i), TrafficPrefix::Sent());
    QCOMPARE(next, times.size());
    QStringList expected;
    for (int i = 0; i < times.size(); ++i) {
        // Built as prefix, space, stamp, tab and text, the same stamped form that lineForms pins.
        expected.append(TrafficPrefix::Sent() + QLatin1Char(' ') + stamps.at(i) +
                        QLatin1Char('\t') + QString::number(i));
        // The same as a line formatted on its own.
        QCOMPARE(expected.last(), TrafficLog::FormatLine(QString::number(i), TrafficPrefix::Sent(),
                                                         false, times.at(i)));
    }
    QCOMPARE(lines, expected);
}

void TestTrafficLog::localClockFollowsTheZone_data() {
    QTest::addColumn<QList<QDateTime>>("instants"); // in this order, one clock
    QTest::addColumn<QStringList>("stamps");        // in Sofia's local time
    const auto utc = [](int month, int day, QTime time) {
        return QDateTime(QDate(2026, month, day), time, Qt::UTC);
    };
    // Sofia runs at UTC+2 in winter and UTC+3 in summer. At 00:59:59.999 UTC it is 02:59:59 local;
    // one millisecond later it is 04:00:00, so local 03:xx is skipped.
    QTest::newRow("into summer time at the minute")
        << QList<QDateTime>{utc(3, 29, QTime(0, 59, 59, 999)), utc(3, 29, QTime(1, 0))}
        << QStringList{"29.03.2026 02:59:59", "29.03.2026 04:00:00"};
    // Leaving summer time, 00:59:59.999 UTC is 03:59:59 and 01:00 UTC is 03:00:00, so that hour
    // shows twice.
    QTest::newRow("out of summer time at the minute")
        << QList<QDateTime>{utc(10, 25, QTime(0, 59, 59, 999)), utc(10, 25, QTime(1, 0))}
        << QStringList{"25.10.2026 03:59:59", "25.10.2026 03:00:00"};
    QTest::newRow("clock set back over the change")
        << QList<QDateTime>{utc(3, 29, QTime(1, 0, 30)), utc(3, 29, QTime(0, 59, 30)),
                            utc(3, 29, QTime(0, 59, 40))}
        << QStringList{"29.03.2026 04:00:30", "29.03.2026 02:59:30", "29.03.2026 02:59:40"};
    // 21:00 UTC on 1 July is local midnight at UTC+3, which gives the bare date form.
    QTest::newRow("local midnight")
        << QList<QDateTime>{utc(7, 1, QTime(20, 59, 59)), utc(7, 1, QTime(21, 0))}
        << QStringList{"01.07.2026 23:59:59", "02.07.2026"};
}

void TestTrafficLog::localClockFollowsTheZone() {
    QFETCH(QList<QDateTime>, instants);
    QFETCH(QStringList, stamps);
    const QByteArray zoneBefore = qgetenv("TZ");
    // LocalDateTime receives milliseconds since the epoch and must resolve them in the zone TZ
    // names, just as toLocalTime does.
    qputenv("TZ", "Europe/Sofia");
    QStringList got;
    for (const QDateTime& at : instants) {
        const QDateTime local = LocalDateTime(at.toMSecsSinceEpoch());
        // The same instant and the same wall clock as the C library's local time.
        const QDateTime reference = at.toLocalTime();
        QCOMPARE(local, reference);
        QCOMPARE(local.offsetFromUtc(), reference.offsetFromUtc());
        QCOMPARE(TrafficLog::TimeStamp(local), TrafficLog::TimeStamp(reference));
        got.append(TrafficLog::TimeStamp(local));
    }
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    // Compared only after TZ has been restored.
    QCOMPARE(got, stamps);
}

void TestTrafficLog::capture() {
    QTemporaryDir dir;
    TrafficLog log;
    // The path is set while capture is off; the next call checks that nothing is written until
    // SetCaptureOn.
    log.CaptureFilePath = dir.filePath("KVCapture.txt");
    log.Now = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 0, 1)); };
    log.LogTraffic("before", QString()); // capture off: not written
    QVERIFY(!QFile::exists(log.CaptureFilePath));
    log.SetCaptureOn(true);
    log.LogTraffic("$$91,1,*45941", TrafficPrefix::Sent());
    // Cyrillic text checks the CP1251 encoding. A debug line has no stamp on screen, but the file
    // still starts it with one.
    log.LogTraffic(QStringLiteral("Привет"), TrafficPrefix::Debug(), true);
    QFile file(log.CaptureFilePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each file line is the stamp, a tab, then the view's line, ended by CRLF.
    const QByteArray expected =
        ToCp1251(QStringLiteral("07.03.2026 09:00:01\t \u00BB\u00BB\u00BB  07.03.2026 09:00:01\t"
                                "$$91,1,*45941\r\n"
                                "07.03.2026 09:00:01\tDBG:  Привет\r\n"));
    QCOMPARE(file.readAll(), expected);
    file.close();
    // Appended, never truncated.
    log.LogTraffic("again", QString());
    // Reopened after one more line; the earlier bytes must still begin the file.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(expected));
}

void TestTrafficLog::captureFailuresAreSilent() {
    QTemporaryDir dir;
    TrafficLog log;
    QStringList lines;
    log.LogTraffic("no view, no capture", QString()); // goes nowhere, no error
    log.AttachView([&](const QString& l) { lines.append(l); });
    log.SetCaptureOn(true);
    // This folder does not exist and is not created, so the file write fails. The view must still
    // get the line, with no error raised.
    log.CaptureFilePath = dir.filePath("missing-folder/KVCapture.txt");
    log.LogTraffic("still shown", QString());
    // Only the second call counts, because the first ran before any view was attached.
    QCOMPARE(lines.size(), 1);
    QVERIFY(!QFile::exists(log.CaptureFilePath));
}

QTEST_GUILESS_MAIN(TestTrafficLog)
#include "tst_trafficlog.moc"
