// The session's service history against the simulated unit: each operation becomes one row
// when its outcome is final, a backup names its file, and a history that cannot be written
// (locked, corrupt, in the way, of a newer tool) leaves every outcome as it was and is told
// once.

#include "FakeHid.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "config/SimSession.h"
#include "history/FileDigest.h"
#include "history/ServiceHistory.h"
#include "session/DeviceSession.h"
#include "session/SettingsBackup.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

QList<HistoryEntry> Rows(const QString& path) {
    QList<HistoryEntry> rows;
    ServiceHistory(path).List({}, &rows);
    return rows;
}

// A row an earlier run wrote: the file exists and has its schema.
HistoryEntry EarlierRow() {
    HistoryEntry row;
    row.Serial = QStringLiteral("X");
    row.Operation = QStringLiteral("read");
    row.Outcome = QStringLiteral("ok");
    return row;
}

// The session records to path with these waits; its warnings are collected.
void RecordTo(SimSession& r, const QString& path, int busyMs, int retryMs, QStringList* warnings) {
    SessionOptions options = r.session->Options();
    options.HistoryBusyTimeoutMs = busyMs;
    options.HistoryRetryMs = retryMs;
    r.session->SetOptions(options);
    r.session->RecordHistory(path);
    QObject::connect(r.session.get(), &DeviceSession::Notice,
                     [warnings](NoticeKind kind, const QString& text) {
                         if (kind == NoticeKind::Warning)
                             warnings->append(text);
                     });
}

} // namespace

class TestSessionHistory : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("XDG_DATA_HOME", m_data.path().toUtf8()); }
    void operationsBecomeRows();
    void nothingDoneNoRow();
    void anOperationThatConnectsIsOneRow();
    void anUploadNamesTheFileItsValuesCameFrom_data();
    void anUploadNamesTheFileItsValuesCameFrom();
    void faultsLeaveOutcomes_data();
    void faultsLeaveOutcomes();
    void aLockedHistoryHoldsNothingUp();

private:
    QTemporaryDir m_data;
};

void TestSessionHistory::operationsBecomeRows() {
    SimSession r;
    const QString path = m_data.filePath(QStringLiteral("rows.sqlite"));
    r.session->RecordHistory(path);
    QVERIFY(r.Open());
    QVERIFY(r.session->ReadTab(true).Ok());
    QString backup;
    QVERIFY(SaveBackup(*r.session, true, &backup).Ok());
    r.session->Close();
    QCOMPARE(r.session->FlushHistory(5000), 0);

    const QList<HistoryEntry> rows = Rows(path);
    // The backup's reads are its steps, not rows of their own.
    QCOMPARE(rows.size(), 2);
    const HistoryEntry& read = rows.at(0);
    QCOMPARE(read.Operation, QStringLiteral("read-setup"));
    QCOMPARE(read.Outcome, QStringLiteral("ok"));
    QCOMPARE(read.Serial, r.sim.State().SerialNumber);
    QCOMPARE(read.Port, r.pty.SlavePath());
    QCOMPARE(read.Firmware, QStringLiteral("2.12"));
    QCOMPARE(read.Hardware, QStringLiteral("2.20"));
    QVERIFY(read.File.isEmpty());
    QVERIFY(qAbs(read.When.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    const HistoryEntry& saved = rows.at(1);
    QCOMPARE(saved.Operation, QStringLiteral("backup"));
    QCOMPARE(saved.File, backup);
    QCOMPARE(saved.FileSha256, FileSha256(backup));
    QCOMPARE(saved.FileSha256.size(), 64);
}

void TestSessionHistory::nothingDoneNoRow() {
    SimSession r;
    const QString path = m_data.filePath(QStringLiteral("none.sqlite"));
    r.session->RecordHistory(path);
    // No unit connected: nothing was done to one.
    QVERIFY(!r.session->ReadTab(true).Ok());
    QVERIFY(r.Open());
    r.session->StopHistory();
    QVERIFY(r.session->ReadTab(true).Ok());
    QCOMPARE(r.session->FlushHistory(5000), 0);
    QVERIFY(Rows(path).isEmpty());
}

void TestSessionHistory::anOperationThatConnectsIsOneRow() {
    SimSession r;
    const QString path = m_data.filePath(QStringLiteral("compound.sqlite"));
    r.session->RecordHistory(path);
    // A front end's compound run (a unit's provisioning): connect, then its steps.
    const Outcome outcome = r.session->RecordOperation(QStringLiteral("provision"), [&r] {
        if (!r.Open())
            return Outcome::Failure(Outcome::Cause::NotConnected, QStringLiteral("connect"));
        const Outcome read = r.session->ReadTab(true);
        return read.Ok() ? r.session->ReadAllNumbers() : read;
    });
    QVERIFY(outcome.Ok());
    QCOMPARE(r.session->FlushHistory(5000), 0);
    const QList<HistoryEntry> rows = Rows(path);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).Operation, QStringLiteral("provision"));
    QCOMPARE(rows.at(0).Serial, r.sim.State().SerialNumber);
    QCOMPARE(rows.at(0).Port, r.pty.SlavePath());
}

// "Read from file", then what happened to the values before the upload: the upload's row
// names the file only while the values it sends still are the file's.
void TestSessionHistory::anUploadNamesTheFileItsValuesCameFrom_data() {
    QTest::addColumn<QString>("between"); // what was done between the load and the upload
    QTest::addColumn<bool>("named");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("read from device") << "read" << false;
    QTest::newRow("the other tab read") << "read inouts" << true;
    QTest::newRow("typed over") << "typed" << false;
}

void TestSessionHistory::anUploadNamesTheFileItsValuesCameFrom() {
    QFETCH(QString, between);
    QFETCH(bool, named);
    SimSession r;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("source.sqlite"));
    const QString file = dir.filePath(QStringLiteral("unit.txt"));
    QFile lines(file);
    QVERIFY(lines.open(QIODevice::WriteOnly));
    lines.write("$$381,1,25\r\n$$375,2,3\r\n");
    lines.close();
    QVERIFY(r.Open());
    // Every setting of the tab is this unit's first, so only the file's lines are loaded.
    QVERIFY(r.session->ReadTab(true).Ok());
    QVERIFY(r.session->LoadScriptFile(file));
    if (between == QLatin1String("read"))
        QVERIFY(r.session->ReadTab(true).Ok());
    else if (between == QLatin1String("read inouts"))
        QVERIFY(r.session->ReadTab(false).Ok());
    else if (between == QLatin1String("typed")) {
        for (Setting s : {Setting::CallDuration, Setting::CallRetries}) {
            r.session->Values().SetNumber(s, 4);
            r.session->SettingTyped(s);
        }
    }
    r.session->RecordHistory(path);
    OperationPlan plan = r.session->PlanUpload(SettingsOnTab(SettingTab::DeviceSetup), "'tab'");
    plan.AnswerAll(true);
    QVERIFY(r.session->UploadTab(true, plan).Ok());
    QCOMPARE(r.session->FlushHistory(5000), 0);
    const QList<HistoryEntry> rows = Rows(path);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).Operation, QStringLiteral("upload-setup"));
    QCOMPARE(rows.at(0).File, named ? file : QString());
    QCOMPARE(rows.at(0).FileSha256.isEmpty(), !named);
}

void TestSessionHistory::faultsLeaveOutcomes_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("locked") << QStringLiteral("locked");
    QTest::newRow("corrupt") << QStringLiteral("corrupt");
    QTest::newRow("a folder in the way") << QStringLiteral("folder");
    QTest::newRow("newer tool's file") << QStringLiteral("newer");
    QTest::newRow("read-only") << QStringLiteral("readonly");
}

void TestSessionHistory::faultsLeaveOutcomes() {
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    if (fault != QLatin1String("folder"))
        QVERIFY(ServiceHistory(path).Add(EarlierRow()));
    QSqlDatabase locker;
    if (fault == QLatin1String("locked")) {
        // Another program holds the write lock for as long as the operations run.
        locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(path);
        QVERIFY(locker.open());
        QVERIFY(QSqlQuery(locker).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    } else if (fault == QLatin1String("corrupt")) {
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, '\x5a'));
    } else if (fault == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (fault == QLatin1String("newer")) {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 42")));
        db.close();
    } else if (fault == QLatin1String("readonly")) {
        if (geteuid() == 0)
            QSKIP("root writes a read-only file all the same");
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    SimSession r;
    QStringList warnings;
    RecordTo(r, path, 50, SessionOptions().HistoryRetryMs, &warnings);
    QVERIFY(r.Open());
    QVERIFY(r.session->ReadTab(true).Ok());
    QVERIFY(r.session->ReadTab(false).Ok());
    QVERIFY(r.session->ReadAllNumbers().Ok());
    // The first failure is told once; the end of the run tells the three rows it could not
    // write (the database is not asked again before its retry time).
    QCOMPARE(r.session->FlushHistory(2000), 3);
    QCoreApplication::processEvents();
    QCOMPARE(warnings.size(), 2);
    QVERIFY2(warnings.at(0).contains(path), qPrintable(warnings.at(0)));
    QVERIFY2(warnings.at(1).startsWith(QStringLiteral("3 ")) && warnings.at(1).contains(path),
             qPrintable(warnings.at(1)));
    if (fault == QLatin1String("readonly"))
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    if (locker.isValid()) {
        QSqlQuery(locker).exec(QStringLiteral("ROLLBACK"));
        locker.close();
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
}

void TestSessionHistory::aLockedHistoryHoldsNothingUp() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    QVERIFY(ServiceHistory(path).Add(EarlierRow()));
    // Another program holds the write lock far longer than the operations take.
    QSqlDatabase locker =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    locker.setDatabaseName(path);
    QVERIFY(locker.open());
    QVERIFY(QSqlQuery(locker).exec(QStringLiteral("BEGIN EXCLUSIVE")));

    SimSession r;
    QStringList warnings;
    RecordTo(r, path, 60000, 50, &warnings);
    QVERIFY(r.Open());
    QVERIFY(r.session->ReadTab(true).Ok());
    QVERIFY(r.session->ReadTab(false).Ok());
    // Both outcomes came while the first row still waits for the lock: nothing is in the file
    // yet, nothing was told, the rows wait their turn.
    QCOMPARE(Rows(path).size(), 1);
    QVERIFY(warnings.isEmpty());

    QSqlQuery(locker).exec(QStringLiteral("ROLLBACK"));
    locker.close();
    locker = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    QCOMPARE(r.session->FlushHistory(30000), 0);
    QCoreApplication::processEvents();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    const QList<HistoryEntry> rows = Rows(path);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).Operation, QStringLiteral("read-setup"));
    QCOMPARE(rows.at(2).Operation, QStringLiteral("read-inouts"));
}

QTEST_GUILESS_MAIN(TestSessionHistory)
#include "tst_session_history.moc"
