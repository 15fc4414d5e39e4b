#include "history/ServiceHistory.h"

#include "history/HistoryLocation.h"

#include "resources/PrivateFolder.h"
#include "resources/StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <iterator>

namespace {

constexpr quint16 kNewerSchema = 1701;
constexpr quint16 kFolderNotMade = 1702;
constexpr quint16 kNoDriver = 1703;
constexpr quint16 kNoServerDriver = 1730;
constexpr quint16 kBadLocation = 1731;
constexpr quint16 kNewerServerSchema = 1732;

// Seconds a server may take to answer before the history gives up on it.
constexpr int kConnectTimeoutSeconds = 3;
// Held while one program brings a server's schema up to date: the others wait for it.
constexpr qlonglong kMigrationLock = 0x4b6f7276656c;

// The columns after the key, the same in a file and on a server ("user" is a reserved word on
// a server, quoted in both).
#define KORVEL_HISTORY_COLUMNS                                                                     \
    " at TEXT NOT NULL,"                                                                           \
    " program TEXT NOT NULL,"                                                                      \
    " version TEXT NOT NULL,"                                                                      \
    " \"user\" TEXT NOT NULL,"                                                                     \
    " port TEXT NOT NULL,"                                                                         \
    " serial TEXT NOT NULL,"                                                                       \
    " firmware TEXT NOT NULL,"                                                                     \
    " hardware TEXT NOT NULL,"                                                                     \
    " operation TEXT NOT NULL,"                                                                    \
    " outcome TEXT NOT NULL,"                                                                      \
    " step TEXT NOT NULL,"                                                                         \
    " done INTEGER,"                                                                               \
    " total INTEGER NOT NULL,"                                                                     \
    " file TEXT NOT NULL,"                                                                         \
    " file_sha256 TEXT NOT NULL"
#define KORVEL_HISTORY_INDEX "CREATE INDEX operations_by_unit ON operations (serial, at)"

// Step n brings a file of version n to version n + 1; a new version appends its step.
const char* const kSchemaToOne[] = {
    "CREATE TABLE operations (id INTEGER PRIMARY KEY AUTOINCREMENT," KORVEL_HISTORY_COLUMNS ")",
    KORVEL_HISTORY_INDEX,
};

// The same on a server; its schema version lives in a table of its own.
const char* const kServerSchemaToOne[] = {
    "CREATE TABLE operations (id BIGSERIAL PRIMARY KEY," KORVEL_HISTORY_COLUMNS ")",
    KORVEL_HISTORY_INDEX,
};
#undef KORVEL_HISTORY_COLUMNS
#undef KORVEL_HISTORY_INDEX

struct SchemaStep {
    const char* const* Statements;
    std::size_t Count;
};
const SchemaStep kSchemaSteps[] = {{kSchemaToOne, std::size(kSchemaToOne)}};
const SchemaStep kServerSchemaSteps[] = {{kServerSchemaToOne, std::size(kServerSchemaToOne)}};
static_assert(std::size(kSchemaSteps) == ServiceHistory::SchemaVersion);
static_assert(std::size(kServerSchemaSteps) == ServiceHistory::SchemaVersion);

// UTC with milliseconds, always the same width: text order is time order.
QString TimeText(const QDateTime& when) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// A null text would be bound as NULL; the columns hold empty text instead.
QString NotNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

ServiceHistory::ServiceHistory(const QString& path)
    : m_location(path), m_path(MaskedLocation(path)),
      // Several objects may live in one process, each in its own thread or session.
      m_connection(QStringLiteral("korvel-history-") +
                   QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

ServiceHistory::~ServiceHistory() {
    Drop();
}

QString ServiceHistory::DefaultPath() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value would depend on the working folder: ignored, as the standard says.
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/korvel-service/history.sqlite");
}

bool ServiceHistory::IsServer() const {
    return IsServerLocation(m_location);
}

bool ServiceHistory::Fail(const QString& what) {
    // A server's message never repeats a password, but a text of ours might.
    HistoryLocation where;
    ReadHistoryLocation(m_location, &where);
    m_error = what;
    if (!where.Password.isEmpty())
        m_error.replace(where.Password, QStringLiteral("***"));
    return false;
}

void ServiceHistory::Drop() {
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_open = false;
}

bool ServiceHistory::Open(bool create) {
    if (m_open)
        return true;
    if (IsServer())
        return OpenServer();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return Fail(LoadText(kNoDriver));
    if (create) {
        const QString folder = QFileInfo(m_location).absolutePath();
        // Only the default folder is ours to make private; a folder the user named (the
        // working folder, /tmp) is used as it is.
        const bool ours =
            QFileInfo(m_location).absoluteFilePath() == QFileInfo(DefaultPath()).absoluteFilePath();
        if (ours ? !MakePrivateFolder(folder) : !MakeMissingFolders(folder))
            return Fail(LoadText(kFolderNotMade).arg(folder));
        // Made empty and private before SQLite sees it: its journal files take the same mode.
        QFile file(m_location);
        if (!QFileInfo::exists(m_location) &&
            file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
            file.close();
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_location);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        if (!db.open()) {
            const QString why = db.lastError().text();
            db = QSqlDatabase();
            Drop();
            return Fail(why);
        }
    }
    m_open = true;
    // Other writers read and write beside us; each row is its own short transaction.
    QSqlQuery wal(QSqlDatabase::database(m_connection, false));
    const bool walSet = wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Its answer row ends here: a statement left open would keep the migration from committing.
    const QString walError = wal.lastError().text();
    wal.finish();
    if (!walSet || !Migrate()) {
        if (!walSet)
            m_error = walError;
        wal = QSqlQuery();
        const QString why = m_error;
        Drop();
        return Fail(why);
    }
    return true;
}

bool ServiceHistory::OpenServer() {
    HistoryLocation where;
    if (!ReadHistoryLocation(m_location, &where))
        return Fail(LoadText(kBadLocation));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return Fail(LoadText(kNoServerDriver));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        db.setHostName(where.Host);
        if (where.Port > 0)
            db.setPort(where.Port);
        db.setDatabaseName(where.Database);
        db.setUserName(where.User);
        // Without one, libpq looks in ~/.pgpass and PGPASSWORD itself.
        if (!where.Password.isEmpty())
            db.setPassword(where.Password);
        QString options = QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds);
        if (!where.Options.isEmpty())
            options += QLatin1Char(';') + where.Options;
        db.setConnectOptions(options);
        if (!db.open()) {
            const QString why = db.lastError().text();
            db = QSqlDatabase();
            Drop();
            return Fail(why);
        }
    }
    m_open = true;
    if (!MigrateServer()) {
        const QString why = m_error;
        Drop();
        return Fail(why);
    }
    return true;
}

bool ServiceHistory::MigrateServer() {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const auto version = [&q](int* out) {
        if (!q.exec(QStringLiteral("SELECT version FROM korvel_schema")))
            return false;
        *out = q.next() ? q.value(0).toInt() : 0;
        q.finish();
        return true;
    };
    // Up to date: read only, so a read-only server still lists.
    int at = 0;
    if (version(&at) && at >= SchemaVersion) {
        if (at > SchemaVersion)
            return Fail(LoadText(kNewerServerSchema).arg(at));
        return true;
    }
    if (!db.transaction())
        return Fail(db.lastError().text());
    q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
    q.addBindValue(kMigrationLock);
    bool ok = q.exec();
    q.finish();
    ok = ok && q.exec(QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS korvel_schema (version INTEGER NOT NULL)"));
    // Another program may have brought it up to date while this one waited for the lock.
    ok = ok && version(&at);
    for (int step = at; ok && step < SchemaVersion; ++step) {
        for (std::size_t i = 0; ok && i < kServerSchemaSteps[step].Count; ++i)
            ok = q.exec(QString::fromLatin1(kServerSchemaSteps[step].Statements[i]));
    }
    if (ok && at < SchemaVersion) {
        ok = q.exec(QStringLiteral("DELETE FROM korvel_schema"));
        if (ok) {
            q.prepare(QStringLiteral("INSERT INTO korvel_schema (version) VALUES (?)"));
            q.addBindValue(SchemaVersion);
            ok = q.exec();
        }
    }
    if (!ok) {
        const QString why = q.lastError().text();
        q = QSqlQuery();
        db.rollback();
        return Fail(why);
    }
    q = QSqlQuery();
    if (!db.commit())
        return Fail(db.lastError().text());
    if (at > SchemaVersion)
        return Fail(LoadText(kNewerServerSchema).arg(at));
    return true;
}

bool ServiceHistory::Migrate() {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const auto version = [&q](int* out) {
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            return false;
        *out = q.value(0).toInt();
        q.finish();
        return true;
    };
    int at = 0;
    if (!version(&at))
        return Fail(q.lastError().text());
    if (at > SchemaVersion)
        return Fail(LoadText(kNewerSchema).arg(at));
    if (at == SchemaVersion)
        return true;
    // Another process may be migrating the same file: the write lock first, then look again.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return Fail(q.lastError().text());
    bool ok = version(&at);
    for (int step = at; ok && step < SchemaVersion; ++step) {
        for (std::size_t i = 0; ok && i < kSchemaSteps[step].Count; ++i)
            ok = q.exec(QString::fromLatin1(kSchemaSteps[step].Statements[i]));
    }
    // A pragma takes no bound value; the number is this program's own constant.
    if (ok && at < SchemaVersion)
        ok = q.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
    if (ok)
        ok = q.exec(QStringLiteral("COMMIT"));
    if (!ok) {
        const QString why = q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        return Fail(why);
    }
    return true;
}

bool ServiceHistory::Add(const HistoryEntry& e) {
    m_error.clear();
    if (!Open(true))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral(
        "INSERT INTO operations (at, program, version, \"user\", port, serial, firmware, hardware,"
        " operation, outcome, step, done, total, file, file_sha256)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDateTime when = e.When.isValid() ? e.When : QDateTime::currentDateTimeUtc();
    for (const QString& text : {TimeText(when), e.Program, e.Version, e.User, e.Port, e.Serial,
                                e.Firmware, e.Hardware, e.Operation, e.Outcome, e.Step})
        q.addBindValue(NotNull(text));
    q.addBindValue(e.Done < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(e.Done));
    q.addBindValue(e.Total);
    q.addBindValue(NotNull(e.File));
    q.addBindValue(NotNull(e.FileSha256));
    if (!q.exec())
        return Fail(q.lastError().text());
    return true;
}

bool ServiceHistory::List(const HistoryFilter& filter, QList<HistoryEntry>* rows) {
    m_error.clear();
    rows->clear();
    // Nothing recorded yet is an empty history, not a fault; nor is a listing a reason to
    // make the file.
    if (!m_open && !IsServer() && !QFileInfo::exists(m_location))
        return true;
    if (!Open(false))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT id, at, program, version, \"user\", port, serial, firmware, hardware, operation,"
        " outcome, step, done, total, file, file_sha256 FROM operations"
        " WHERE (CAST(? AS TEXT) = '' OR serial = ?) AND (CAST(? AS TEXT) = '' OR at >= ?)"
        " ORDER BY at, id"));
    const QString since = filter.Since.isValid() ? TimeText(filter.Since) : QStringLiteral("");
    const QString serial = NotNull(filter.Serial);
    q.addBindValue(serial);
    q.addBindValue(serial);
    q.addBindValue(since);
    q.addBindValue(since);
    if (!q.exec())
        return Fail(q.lastError().text());
    while (q.next()) {
        HistoryEntry e;
        e.Id = q.value(0).toLongLong();
        e.When = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs);
        e.Program = q.value(2).toString();
        e.Version = q.value(3).toString();
        e.User = q.value(4).toString();
        e.Port = q.value(5).toString();
        e.Serial = q.value(6).toString();
        e.Firmware = q.value(7).toString();
        e.Hardware = q.value(8).toString();
        e.Operation = q.value(9).toString();
        e.Outcome = q.value(10).toString();
        e.Step = q.value(11).toString();
        e.Done = q.value(12).isNull() ? -1 : q.value(12).toInt();
        e.Total = q.value(13).toInt();
        e.File = q.value(14).toString();
        e.FileSha256 = q.value(15).toString();
        rows->append(e);
    }
    if (q.lastError().isValid())
        return Fail(q.lastError().text());
    return true;
}
