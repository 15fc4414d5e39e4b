// The service history on a real PostgreSQL server the test starts itself: two writers' rows
// listed back, korvel-cli recording and listing through --history-db, and a server that turns
// the login away or is not there, which changes no operation's outcome and never shows the
// password.

#include "PgServer.h"
#include "cli/CliRig.h"
#include "history/HistoryLocation.h"
#include "history/ServiceHistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QtTest>

namespace {

const QString kPassword = QStringLiteral("Pw-4f9a2c");

HistoryEntry Row(const QString& serial, const QString& user) {
    HistoryEntry e;
    e.Program = QStringLiteral("korvel-cli");
    e.Version = QStringLiteral("v.1.0.0.0");
    e.User = user;
    e.Port = QStringLiteral("/dev/ttyUSB0");
    e.Serial = serial;
    e.Operation = QStringLiteral("upload");
    e.Outcome = QStringLiteral("ok");
    e.Total = 3;
    return e;
}

} // namespace

class TestHistoryPostgres : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void locationRead();
    void twoWritersListed();
    void cliRecordsAndLists();
    void serverFaultLeavesOutcome_data();
    void serverFaultLeavesOutcome();

private:
    PgServer m_server;
};

void TestHistoryPostgres::initTestCase() {
    if (PgServer::BinFolder().isEmpty())
        QSKIP("PostgreSQL server programs not installed (Debian: postgresql)");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("Qt SQL's PostgreSQL driver not installed (Debian: libqt6sql6-psql)");
    QVERIFY2(m_server.Start(kPassword), qPrintable(m_server.Error()));
}

void TestHistoryPostgres::locationRead() {
    HistoryLocation where;
    QVERIFY(ReadHistoryLocation(
        QStringLiteral("postgresql://tech:p%40ss@db.lan:5433/service?sslmode=require"), &where));
    QVERIFY(where.Server);
    QCOMPARE(where.User, QStringLiteral("tech"));
    QCOMPARE(where.Password, QStringLiteral("p@ss"));
    QCOMPARE(where.Host, QStringLiteral("db.lan"));
    QCOMPARE(where.Port, 5433);
    QCOMPARE(where.Database, QStringLiteral("service"));
    QCOMPARE(where.Options, QStringLiteral("sslmode=require"));
    QCOMPARE(MaskedLocation(QStringLiteral("postgresql://tech:p%40ss@db.lan/service")),
             QStringLiteral("postgresql://tech:***@db.lan/service"));
    QCOMPARE(LocationWithoutPassword(QStringLiteral("postgres://tech:x@h/d?password=y&port=1")),
             QStringLiteral("postgres://tech@h/d?port=1"));
    QVERIFY(!ReadHistoryLocation(QStringLiteral("postgresql://tech@db.lan"), &where));
}

void TestHistoryPostgres::twoWritersListed() {
    const QString url = m_server.Url(kPassword);
    ServiceHistory first(url);
    ServiceHistory second(url);
    QVERIFY(!first.Path().contains(kPassword));
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(first.Add(Row(QStringLiteral("P1"), QStringLiteral("ana"))),
                 qPrintable(first.ErrorText()));
        QVERIFY2(second.Add(Row(QStringLiteral("P2"), QStringLiteral("ivan"))),
                 qPrintable(second.ErrorText()));
    }
    ServiceHistory reader(url);
    QList<HistoryEntry> rows;
    QVERIFY2(reader.List({}, &rows), qPrintable(reader.ErrorText()));
    QCOMPARE(rows.size(), 6);
    QSet<qint64> ids;
    for (const HistoryEntry& e : rows)
        ids.insert(e.Id);
    QCOMPARE(ids.size(), 6);
    HistoryFilter one;
    one.Serial = QStringLiteral("P2");
    QVERIFY(reader.List(one, &rows));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).User, QStringLiteral("ivan"));
    QCOMPARE(rows.at(0).Total, 3);
    QCOMPARE(rows.at(0).Done, -1);
}

void TestHistoryPostgres::cliRecordsAndLists() {
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    const QString url = m_server.Url(kPassword);
    const QString serial = rig.Sim.State().SerialNumber;
    CliResult r = rig.Run(
        {QStringLiteral("--history-db"), url, QStringLiteral("read"), QStringLiteral("setup")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    r = rig.Run({QStringLiteral("--port=/nonexistent"), QStringLiteral("--history-db"), url,
                 QStringLiteral("history"), serial, QStringLiteral("--json")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    const QJsonArray rows =
        QJsonDocument::fromJson(r.Out.toUtf8()).object().value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toObject().value(QStringLiteral("operation")).toString(),
             QStringLiteral("read"));
    QCOMPARE(rows.at(0).toObject().value(QStringLiteral("serial")).toString(), serial);

    // A unit's run of provision writes its row too: the password reaches it through its
    // environment, not its command line.
    const QString file = rig.StateFolder() + QStringLiteral("/settings.txt");
    r = rig.Run({QStringLiteral("save"), file});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    r = rig.Run({QStringLiteral("--history-db"), url, QStringLiteral("provision"),
                 QStringLiteral("--ports"), rig.Path(), QStringLiteral("--settings"), file,
                 QStringLiteral("--no-backup")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    r = rig.Run({QStringLiteral("--port=/nonexistent"), QStringLiteral("--history-db"), url,
                 QStringLiteral("history"), serial, QStringLiteral("--json")});
    const QJsonArray after =
        QJsonDocument::fromJson(r.Out.toUtf8()).object().value(QStringLiteral("rows")).toArray();
    QCOMPARE(after.size(), 2);
    QCOMPARE(after.at(1).toObject().value(QStringLiteral("operation")).toString(),
             QStringLiteral("provision"));
    QCOMPARE(after.at(1).toObject().value(QStringLiteral("outcome")).toString(),
             QStringLiteral("ok"));
}

void TestHistoryPostgres::serverFaultLeavesOutcome_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("secret");
    const QString wrong = QStringLiteral("Wrong-7d1e");
    QTest::newRow("wrong password") << m_server.Url(wrong) << wrong;
    // Nothing listens on this port in the server's folder.
    QTest::newRow("unreachable") << m_server.Url(kPassword, PgServer::Port + 1) << kPassword;
}

void TestHistoryPostgres::serverFaultLeavesOutcome() {
    QFETCH(QString, url);
    QFETCH(QString, secret);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    const CliResult r = rig.Run(
        {QStringLiteral("--history-db"), url, QStringLiteral("read"), QStringLiteral("setup")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    const QString told = TextIn(LangEnglish, 1700).section(QStringLiteral("%1"), 0, 0);
    QCOMPARE(r.Err.count(told) + r.Out.count(told), 1);
    QVERIFY2(!r.Err.contains(secret) && !r.Out.contains(secret), qPrintable(Why(r)));
    QVERIFY(r.Err.contains(QLatin1String(":***@")));

    const CliResult listed =
        rig.Run({QStringLiteral("--port=/nonexistent"), QStringLiteral("--history-db"), url,
                 QStringLiteral("history")});
    QCOMPARE(listed.ExitCode, 1);
    QVERIFY2(!listed.Err.contains(secret) && !listed.Out.contains(secret), qPrintable(Why(listed)));
}

QTEST_GUILESS_MAIN(TestHistoryPostgres)
#include "tst_history_postgres.moc"
