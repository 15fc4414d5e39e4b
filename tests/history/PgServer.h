#pragma once
// A throw-away PostgreSQL server for a test: a cluster made in a temporary folder, listening
// only on a Unix socket in that folder, stopped and removed with the object. PostgreSQL does
// not run as root: then its programs run as the postgres user, who is given the folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class PgServer {
public:
    static constexpr int Port = 5432;
    static constexpr const char* User = "korvel";

    // The folder of initdb, pg_ctl and postgres; empty when none is installed.
    static QString BinFolder() {
        const QString wanted = qEnvironmentVariable("KORVEL_PG_BIN");
        if (!wanted.isEmpty())
            return wanted;
        QDir versions(QStringLiteral("/usr/lib/postgresql"));
        const QStringList found =
            versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString& version : found) {
            const QString bin = versions.filePath(version + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/initdb")) &&
                QFile::exists(bin + QStringLiteral("/pg_ctl")))
                return bin;
        }
        return QString();
    }

    // Makes and starts the cluster; false with Error() set when it cannot.
    bool Start(const QString& password) {
        m_bin = BinFolder();
        if (m_bin.isEmpty())
            return Fail(QStringLiteral("no PostgreSQL server programs"));
        if (!m_dir.isValid())
            return Fail(QStringLiteral("no temporary folder"));
        if (geteuid() == 0) {
            const passwd* postgres = getpwnam("postgres");
            if (!postgres)
                return Fail(QStringLiteral("running as root and there is no postgres user"));
            if (chown(QFile::encodeName(m_dir.path()).constData(), postgres->pw_uid,
                      postgres->pw_gid) != 0)
                return Fail(QStringLiteral("the folder cannot be given to postgres"));
        }
        QFile pw(m_dir.filePath(QStringLiteral("pw")));
        if (!pw.open(QIODevice::WriteOnly))
            return Fail(QStringLiteral("the password file cannot be written"));
        pw.write(password.toUtf8() + '\n');
        pw.close();
        if (geteuid() == 0) {
            const passwd* postgres = getpwnam("postgres");
            if (chown(QFile::encodeName(pw.fileName()).constData(), postgres->pw_uid,
                      postgres->pw_gid) != 0)
                return Fail(QStringLiteral("the password file cannot be given to postgres"));
        }
        if (!RunTool(QStringLiteral("initdb"),
                     {QStringLiteral("-D"), DataFolder(), QStringLiteral("-U"),
                      QString::fromLatin1(User), QStringLiteral("--pwfile=") + pw.fileName(),
                      QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--no-sync"),
                      QStringLiteral("-E"), QStringLiteral("UTF8")}))
            return false;
        const QString settings = QStringLiteral("-c listen_addresses='' -k %1 -p %2 -c fsync=off")
                                     .arg(m_dir.path())
                                     .arg(Port);
        if (!RunTool(QStringLiteral("pg_ctl"),
                     {QStringLiteral("-D"), DataFolder(), QStringLiteral("-o"), settings,
                      QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")),
                      QStringLiteral("-w"), QStringLiteral("start")}))
            return false;
        m_started = true;
        return true;
    }

    ~PgServer() {
        if (m_started)
            RunTool(QStringLiteral("pg_ctl"),
                    {QStringLiteral("-D"), DataFolder(), QStringLiteral("-m"),
                     QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    }

    // The URL of the server's "postgres" database for this password.
    QString Url(const QString& password, int port = Port) const {
        return QStringLiteral("postgresql://%1:%2@/postgres?host=%3&port=%4")
            .arg(QString::fromLatin1(User), password, m_dir.path())
            .arg(port);
    }

    QString Error() const { return m_error; }

private:
    QString DataFolder() const { return m_dir.filePath(QStringLiteral("data")); }

    bool Fail(const QString& why) {
        m_error = why;
        return false;
    }

    bool RunTool(const QString& tool, QStringList arguments) {
        QProcess process;
        QString program = m_bin + QLatin1Char('/') + tool;
        if (geteuid() == 0) {
            arguments.prepend(program);
            arguments.prepend(QStringLiteral("--"));
            arguments.prepend(QStringLiteral("postgres"));
            arguments.prepend(QStringLiteral("-u"));
            program = QStringLiteral("runuser");
        }
        process.setWorkingDirectory(m_dir.path());
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            return Fail(tool + QStringLiteral(" failed: ") +
                        QString::fromLocal8Bit(process.readAllStandardError()) +
                        QString::fromLocal8Bit(process.readAllStandardOutput()));
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_error;
    bool m_started = false;
};
