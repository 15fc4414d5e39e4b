// The request number kept between runs: what is saved comes back, and a missing or damaged
// record gives a usable start instead of an error.

#include "protocol/SequenceStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Checks SequenceStore. Save writes the number as decimal text with a newline to a file only the
// owner may use, creating its folders. LoadNext reads that number back, or draws a nonzero random
// start when the record is missing or unusable. SaveFurthest keeps whichever of two runs went
// further from a shared start. Save reports failure when the path cannot hold a file.
class TestSequenceStore : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void missingRecordGivesRandomStart();
    void unusableRecordGivesRandomStart_data();
    void unusableRecordGivesRandomStart();
    void saveFurthest_data();
    void saveFurthest();
    void saveFails_data();
    void saveFails();
    void defaultPathFollowsStateHome_data();
    void defaultPathFollowsStateHome();
};

// Edge rows: 65535 is the top of quint16, and 0 is what 65535 + 1 wraps to.
void TestSequenceStore::roundTrip_data() {
    QTest::addColumn<quint16>("next");
    QTest::newRow("one") << quint16(1);
    QTest::newRow("middle") << quint16(31337);
    QTest::newRow("last before wrap") << quint16(65535);
    QTest::newRow("wrapped") << quint16(0);
}

void TestSequenceStore::roundTrip() {
    QFETCH(quint16, next);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder does not exist yet: Save creates it.
    const SequenceStore store(dir.filePath(QStringLiteral("state/korvel-service/sequence")));
    // next + 1 wraps, so for 65535 the first save writes 0 and the second overwrites it with
    // 65535.
    QVERIFY(store.Save(quint16(next + 1))); // replaced by the second save
    QVERIFY(store.Save(next));
    QCOMPARE(store.LoadNext(), next);
    // A fresh store on the same path must read the same value from the file.
    QCOMPARE(SequenceStore(store.Path()).LoadNext(), next);

    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(store.Path()).constData(), &st), 0);
    // Only the owner may read or write the record, whatever the process umask.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QFile file(store.Path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Exact bytes: for 31337 the file holds "31337\n", with no padding.
    QCOMPARE(file.readAll(), QByteArray::number(next) + '\n');
}

void TestSequenceStore::missingRecordGivesRandomStart() {
    QTemporaryDir dir;
    const SequenceStore store(dir.filePath(QStringLiteral("sequence")));
    QSet<quint16> seen;
    // Sixteen loads of the same missing record; none may return 0.
    for (int i = 0; i < 16; ++i) {
        const quint16 start = store.LoadNext();
        QVERIFY(start != 0);
        seen.insert(start);
    }
    // Sixteen equal draws out of 65535 numbers would mean a fixed start, not a random one.
    QVERIFY(seen.size() > 1);
    QVERIFY(!QFile::exists(store.Path())); // loading never writes
}

void TestSequenceStore::unusableRecordGivesRandomStart_data() {
    QTest::addColumn<QByteArray>("record");
    // Each row is a record LoadNext must reject: empty, blank, signed, above 65535, non-decimal,
    // two values, or bytes around a NUL. Even a 12 padded with many leading zeros counts as
    // unusable.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blanks") << QByteArray(" \r\n\t");
    QTest::newRow("negative") << QByteArray("-5\n");
    QTest::newRow("too large") << QByteArray("65536\n");
    QTest::newRow("many digits") << QByteArray("000000000000012\n");
    // 4 << 20 is 4 MiB of the digit '7'.
    QTest::newRow("huge") << QByteArray(4 << 20, '7');
    QTest::newRow("trailing text") << QByteArray("12abc\n");
    QTest::newRow("hex") << QByteArray("0x10\n");
    QTest::newRow("two numbers") << QByteArray("12 13\n");
    QTest::newRow("binary") << QByteArray("\x00\xff\x01\x39", 4);
    QTest::newRow("digits after nul") << QByteArray("\x00"
                                                    "42",
                                                    3);
}

void TestSequenceStore::unusableRecordGivesRandomStart() {
    QFETCH(QByteArray, record);
    QTemporaryDir dir;
    const SequenceStore store(dir.filePath(QStringLiteral("sequence")));
    QFile file(store.Path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Raw bytes are written as given, so the NUL rows reach the disk unchanged.
    QCOMPARE(file.write(record), qint64(record.size()));
    file.close();
    // A start of 0 or a number read out of the garbage would show among a few loads.
    QSet<quint16> seen;
    for (int i = 0; i < 16; ++i) {
        const quint16 start = store.LoadNext();
        QVERIFY(start != 0);
        seen.insert(start);
    }
    // More than one distinct value among sixteen shows the start is drawn, not read from the
    // record.
    QVERIFY(seen.size() > 1);
}

// Runs that started from the same record (one per unit) end in any order: the record keeps
// the number that went furthest, counted from where they started, across the wrap too.
void TestSequenceStore::saveFurthest_data() {
    QTest::addColumn<int>("stored"); // -1: no record
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("kept");
    // Distance counts forward from start modulo 65536. In "another run went further", stored 300
    // is 200 ahead of 100 while next 150 is only 50 ahead, so 300 stays.
    QTest::newRow("alone") << 100 << 100 << 150 << 150;
    QTest::newRow("no record") << -1 << 100 << 150 << 150;
    QTest::newRow("another run went further") << 300 << 100 << 150 << 300;
    QTest::newRow("this run went further") << 120 << 100 << 150 << 150;
    // From 65500, 65530 is 30 ahead and 20 is 56 ahead (36 to the wrap plus 20), so 20 wins. The
    // next row swaps the two values with the same result.
    QTest::newRow("across the wrap") << 65530 << 65500 << 20 << 20;
    QTest::newRow("the other across the wrap") << 20 << 65500 << 65530 << 20;
}

void TestSequenceStore::saveFurthest() {
    QFETCH(int, stored);
    QFETCH(int, start);
    QFETCH(int, next);
    QTemporaryDir dir;
    const SequenceStore store(dir.filePath(QStringLiteral("korvel-service/sequence")));
    // With -1 nothing is written first, so SaveFurthest must work when no file exists.
    if (stored >= 0)
        QVERIFY(store.Save(quint16(stored)));
    QVERIFY(store.SaveFurthest(quint16(start), quint16(next)));
    // QTEST compares the loaded value against the row's "kept" column.
    QTEST(int(store.LoadNext()), "kept");
}

void TestSequenceStore::saveFails_data() {
    QTest::addColumn<QString>("relativePath");
    // Both hold for the superuser too, which the tests run as.
    QTest::newRow("folder is a file") << QStringLiteral("plain/sequence");
    QTest::newRow("folder below a file") << QStringLiteral("plain/korvel-service/sequence");
    // "folder" is an existing directory, so no record file can be written at that path.
    QTest::newRow("record is a folder") << QStringLiteral("folder");
}

void TestSequenceStore::saveFails() {
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    // Every row's path runs into one of these two: an empty regular file "plain" and a directory
    // "folder".
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const SequenceStore store(dir.filePath(relativePath));
    QVERIFY(!store.Save(7));
    // The failed save must leave both as they were: "plain" still empty and "folder" still a
    // directory.
    QCOMPARE(plain.size(), qint64(0));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
}

void TestSequenceStore::defaultPathFollowsStateHome_data() {
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("expected");
    // Used when XDG_STATE_HOME is unset, empty or relative; following the XDG base-directory rule,
    // only an absolute value is taken.
    const QString fallback = QDir::homePath() + QStringLiteral("/.local/state");
    QTest::newRow("unset") << QByteArray() << fallback;
    QTest::newRow("set") << QByteArray("/var/tmp/st") << QStringLiteral("/var/tmp/st");
    QTest::newRow("empty") << QByteArray("") << fallback;
    QTest::newRow("relative") << QByteArray("state") << fallback;
}

void TestSequenceStore::defaultPathFollowsStateHome() {
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    // Records whether the variable existed, so the restore below can unset it instead of leaving
    // it set but empty.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    // A null column means unset. QByteArray("") is empty but not null, which gives the "empty"
    // row.
    if (stateHome.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome);
    // Read while the row's value is in place. The environment is restored before the QCOMPARE,
    // which returns early on failure.
    const QString path = SequenceStore().Path();
    if (wasSet)
        qputenv("XDG_STATE_HOME", saved);
    else
        qunsetenv("XDG_STATE_HOME");
    // For example, the "set" row expects "/var/tmp/st/korvel-service/sequence".
    QCOMPARE(path, expected + QStringLiteral("/korvel-service/sequence"));
}

QTEST_GUILESS_MAIN(TestSequenceStore)
#include "tst_sequencestore.moc"
