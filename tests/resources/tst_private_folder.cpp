// The folders of the user's own records: made private whatever the umask, an open one
// narrowed, the parents that were there left alone; a folder the user named is left as found.

#include "resources/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

class TestPrivateFolder : public QObject {
    Q_OBJECT
private slots:
    void init() { m_umask = ::umask(0); }
    void cleanup() { ::umask(m_umask); }
    void madePrivate_data();
    void madePrivate();
    void notAFolder();

private:
    mode_t m_umask = 022;
};

void TestPrivateFolder::madePrivate_data() {
    QTest::addColumn<QString>("existing"); // folders there before, below the temporary folder
    QTest::addColumn<int>("existingMode");
    QTest::addColumn<bool>("named"); // a folder the user named: MakeMissingFolders
    const QString folder = QStringLiteral("state/korvel-service/backups");
    QTest::newRow("all new") << QString() << 0 << false;
    QTest::newRow("parent there, open") << "state" << 0777 << false;
    QTest::newRow("the folder there, open to all") << folder << 0777 << false;
    QTest::newRow("the folder there, readable by the group") << folder << 0750 << false;
    QTest::newRow("named, all new") << QString() << 0 << true;
    QTest::newRow("named, there, sticky and open to all") << folder << 01777 << true;
}

void TestPrivateFolder::madePrivate() {
    QFETCH(QString, existing);
    QFETCH(int, existingMode);
    QFETCH(bool, named);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    if (!existing.isEmpty()) {
        QVERIFY(QDir(base.path()).mkpath(existing));
        QVERIFY(::chmod(QFile::encodeName(base.filePath(existing)).constData(),
                        mode_t(existingMode)) == 0);
    }
    const QString folder = base.filePath(QStringLiteral("state/korvel-service/backups"));
    QVERIFY(named ? MakeMissingFolders(folder) : MakePrivateFolder(folder));
    // The user's own folder is used as it was found.
    const bool keptAsFound = named && !existing.isEmpty();
    QCOMPARE(ModeOf(folder), keptAsFound ? mode_t(existingMode) : mode_t(0700));
    QCOMPARE(ModeOf(base.filePath(QStringLiteral("state/korvel-service"))),
             existing.endsWith(QLatin1String("backups")) ? mode_t(0777) : mode_t(0700));
    // A parent that was there keeps its mode: it may be shared on purpose.
    // (mkpath under umask 0 made them 0777.)
    QCOMPARE(ModeOf(base.filePath(QStringLiteral("state"))),
             existing.isEmpty() ? mode_t(0700) : mode_t(0777));
}

void TestPrivateFolder::notAFolder() {
    QTemporaryDir base;
    const QString path = base.filePath(QStringLiteral("record"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!MakePrivateFolder(path));
    QVERIFY(!MakePrivateFolder(path + QStringLiteral("/below")));
}

QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "tst_private_folder.moc"
