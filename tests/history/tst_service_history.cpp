// The service history on a real SQLite file: rows written and listed with their filters, the
// schema brought up from an empty file and a newer one left alone, private modes, and
// writers in several threads losing nothing.

#include "history/FileDigest.h"
#include "history/HistoryExport.h"
#include "history/ServiceHistory.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

HistoryEntry Row(const QString& serial, const QString& operation, const QDateTime& when) {
    HistoryEntry e;
    e.When = when;
    e.Program = QStringLiteral("korvel-cli");
    e.Version = QStringLiteral("v.1.0.0.0");
    e.User = QStringLiteral("tech");
    e.Port = QStringLiteral("/dev/ttyUSB0");
    e.Serial = serial;
    e.Firmware = QStringLiteral("2.12");
    e.Hardware = QStringLiteral("2.20");
    e.Operation = operation;
    e.Outcome = QStringLiteral("ok");
    return e;
}

// PRAGMA user_version of the file, read through a connection of the test's own.
int FileVersion(const QString& path) {
    int version = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
                version = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return version;
}

} // namespace

class TestServiceHistory : public QObject {
    Q_OBJECT

private slots:
    void writtenAndListed();
    void defaultPathFollowsTheDataFolder_data();
    void defaultPathFollowsTheDataFolder();
    void privateFile();
    void schemaFrom_data();
    void schemaFrom();
    void listingMakesNoFile();
    void writersInThreadsLoseNothing();
    void exports();
};

void TestServiceHistory::writtenAndListed() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h/history.sqlite"));
    const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    {
        ServiceHistory history(path);
        HistoryEntry failed = Row(QStringLiteral("A1"), QStringLiteral("upload"), t0.addDays(2));
        failed.Outcome = QStringLiteral("deviceLost");
        failed.Step = QStringLiteral("In/Out");
        failed.Done = 7;
        failed.Total = 30;
        failed.File = QStringLiteral("/tmp/a b,c.txt");
        failed.FileSha256 = QString(64, QLatin1Char('e'));
        QVERIFY2(history.Add(Row(QStringLiteral("A1"), QStringLiteral("read"), t0)),
                 qPrintable(history.ErrorText()));
        QVERIFY(history.Add(Row(QStringLiteral("B2"), QStringLiteral("read"), t0.addDays(1))));
        QVERIFY(history.Add(failed));
    }
    // Another object, as another run would read it.
    ServiceHistory history(path);
    QList<HistoryEntry> rows;
    QVERIFY(history.List({}, &rows));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).When, t0);
    QCOMPARE(rows.at(0).Done, -1);
    QCOMPARE(rows.at(1).Serial, QStringLiteral("B2"));
    const HistoryEntry& last = rows.at(2);
    QCOMPARE(last.Outcome, QStringLiteral("deviceLost"));
    QCOMPARE(last.Step, QStringLiteral("In/Out"));
    QCOMPARE(last.Done, 7);
    QCOMPARE(last.Total, 30);
    QCOMPARE(last.File, QStringLiteral("/tmp/a b,c.txt"));
    QCOMPARE(last.Firmware, QStringLiteral("2.12"));

    QVERIFY(history.List({QStringLiteral("A1"), {}}, &rows));
    QCOMPARE(rows.size(), 2);
    QVERIFY(history.List({QStringLiteral("A1"), t0.addSecs(1)}, &rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).Operation, QStringLiteral("upload"));
    // A serial number that looks like SQL is only a value.
    QVERIFY(history.List({QStringLiteral("' OR '1'='1"), {}}, &rows));
    QCOMPARE(rows.size(), 0);
}

void TestServiceHistory::defaultPathFollowsTheDataFolder_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath() + QStringLiteral("/.local/share");
    QTest::newRow("set") << QByteArray("/srv/data") << QStringLiteral("/srv/data");
    QTest::newRow("empty") << QByteArray("") << home;
    QTest::newRow("relative") << QByteArray("rel/data") << home;
}

void TestServiceHistory::defaultPathFollowsTheDataFolder() {
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", value);
    const QString path = ServiceHistory::DefaultPath();
    qputenv("XDG_DATA_HOME", before);
    QCOMPARE(path, expected + QStringLiteral("/korvel-service/history.sqlite"));
}

void TestServiceHistory::privateFile() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("korvel-service"));
    const QString path = folder + QStringLiteral("/history.sqlite");
    ServiceHistory history(path);
    QVERIFY(history.Add(Row(QStringLiteral("A1"), QStringLiteral("read"), {})));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther;
    QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(folder).permissions() & (others | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
    QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).permissions() & others,
             QFileDevice::Permissions());
}

void TestServiceHistory::schemaFrom_data() {
    QTest::addColumn<int>("startVersion"); // -1: no file; 0: an empty file
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("endVersion");
    QTest::newRow("no file") << -1 << true << int(ServiceHistory::SchemaVersion);
    QTest::newRow("empty file") << 0 << true << int(ServiceHistory::SchemaVersion);
    QTest::newRow("newer tool's file") << 99 << false << 99;
}

void TestServiceHistory::schemaFrom() {
    QFETCH(int, startVersion);
    QFETCH(bool, written);
    QFETCH(int, endVersion);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    if (startVersion == 0) {
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    } else if (startVersion > 0) {
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = %1").arg(startVersion));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    }
    ServiceHistory history(path);
    QCOMPARE(history.Add(Row(QStringLiteral("A1"), QStringLiteral("read"), {})), written);
    if (!written)
        QVERIFY(history.ErrorText().contains(QString::number(startVersion)));
    QCOMPARE(FileVersion(path), endVersion);
    QList<HistoryEntry> rows;
    QCOMPARE(ServiceHistory(path).List({}, &rows), written);
    QCOMPARE(rows.size(), written ? 1 : 0);
}

void TestServiceHistory::listingMakesNoFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none/history.sqlite"));
    QList<HistoryEntry> rows;
    QVERIFY(ServiceHistory(path).List({}, &rows));
    QVERIFY(rows.isEmpty());
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
}

void TestServiceHistory::writersInThreadsLoseNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    constexpr int kThreads = 4;
    constexpr int kRows = 100;
    std::atomic<int> failures{0};
    // Plain threads joined: the join is what ThreadSanitizer sees as the writers' end (Qt's own
    // waits are not built with it).
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each writer with its own connection, as each session or process has.
        threads.emplace_back([&path, &failures, t] {
            ServiceHistory history(path);
            for (int i = 0; i < kRows; ++i) {
                if (!history.Add(Row(QStringLiteral("U%1").arg(t), QString::number(i), {})))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
    QList<HistoryEntry> rows;
    ServiceHistory history(path);
    QVERIFY(history.List({}, &rows));
    QCOMPARE(rows.size(), kThreads * kRows);
    QVERIFY(history.List({QStringLiteral("U2"), {}}, &rows));
    QCOMPARE(rows.size(), kRows);
}

void TestServiceHistory::exports() {
    HistoryEntry e = Row(QStringLiteral("A1"), QStringLiteral("save"),
                         QDateTime(QDate(2026, 3, 1), QTime(8, 0, 1), Qt::UTC));
    e.File = QStringLiteral("/tmp/say \"hi\", unit.txt");
    const QJsonObject object = HistoryJson(e);
    QCOMPARE(object.value(QStringLiteral("time")).toString(),
             QStringLiteral("2026-03-01T08:00:01.000Z"));
    QVERIFY(object.value(QStringLiteral("done")).isNull());
    QCOMPARE(object.value(QStringLiteral("file")).toString(), e.File);
    const QStringList lines = HistoryCsv({e}).split(QLatin1Char('\n'));
    QVERIFY(lines.at(0).startsWith(QLatin1String("time,program,")));
    QVERIFY(lines.at(1).endsWith(QLatin1String(",\"/tmp/say \"\"hi\"\", unit.txt\",")));
    // Cells a spreadsheet would run as formulas stay text.
    for (const char* serial : {"=1+2", "+1", "-1", "@SUM(A1)"}) {
        e.Serial = QLatin1String(serial);
        const QString row = HistoryCsv({e}).split(QLatin1Char('\n')).at(1);
        QVERIFY2(row.contains(QStringLiteral(",\"'") + e.Serial + QStringLiteral("\",")),
                 qPrintable(row));
    }

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("f")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    QCOMPARE(FileSha256(file.fileName()),
             QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    QCOMPARE(FileSha256(dir.filePath(QStringLiteral("missing"))), QString());
}

QTEST_GUILESS_MAIN(TestServiceHistory)
#include "tst_service_history.moc"
