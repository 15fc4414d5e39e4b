// Where the programs keep things outside the build folder: the private runtime folder made
// when XDG_RUNTIME_DIR is unset, and the rule that sends an installed copy's settings to the
// user's configuration folder.

#include "resources/RuntimeFolder.h"
#include "resources/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the parent folders, then opens the file for writing, which leaves it empty; returns
// whether the open succeeded.
bool MakeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// Uses lstat, so a symbolic link reports itself rather than its target. Returns the full mode,
// type bits included, or 0 when the path cannot be read.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

// KORVEL_DESKTOP_ID must expand to a string literal, which is joined to ".desktop" at compile
// time.
QString DesktopEntryName() {
    return QStringLiteral(KORVEL_DESKTOP_ID ".desktop");
}

} // namespace

// Checks three things. MakePrivateRuntimeFolder must make a 0700 folder owned by the user under a
// given base. EnsureRuntimeFolder must set XDG_RUNTIME_DIR only when it is unset.
// IsInstalledProgramFolder and ChooseSettingsBase must decide where settings live from the
// program's folder and a desktop entry beside it.
class TestStartupFolders : public QObject {
    Q_OBJECT

private slots:
    void runtimeFolder_data();
    void runtimeFolder();
    void unsetVariableGetsPrivateFolder();
    void settingsBase_data();
    void settingsBase();
};

void TestStartupFolders::runtimeFolder_data() {
    QTest::addColumn<QString>("inTheWay"); // what already holds the name runtime-<uid>
    QTest::addColumn<bool>("usual");       // the folder made is runtime-<uid> itself

    // If nothing is in the way, or only the user's own open folder, runtime-<uid> itself is used
    // and narrowed. A file or a link forces another name that starts with runtime-<uid>-.
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("our folder, open to others") << "open folder" << true;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("a link to a folder") << "link" << false;
}

void TestStartupFolders::runtimeFolder() {
    QFETCH(QString, inTheWay);
    QFETCH(bool, usual);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // geteuid gives the effective user id, which names the folder and must own it.
    const QString usualPath = base.filePath(QStringLiteral("runtime-%1").arg(::geteuid()));
    const QString target = base.filePath(QStringLiteral("elsewhere"));
    if (inTheWay == QLatin1String("open folder")) {
        QVERIFY(QDir().mkdir(usualPath));
        QVERIFY(::chmod(QFile::encodeName(usualPath).constData(), 0755) == 0);
    } else if (inTheWay == QLatin1String("file")) {
        QVERIFY(MakeFile(usualPath));
    } else if (inTheWay == QLatin1String("link")) {
        QVERIFY(QDir().mkdir(target));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0755) == 0);
        // usualPath becomes a symbolic link to an open folder; the link must not be used or
        // followed.
        QVERIFY(QFile::link(target, usualPath));
    }

    const QString folder = MakePrivateRuntimeFolder(base.path());
    QVERIFY(!folder.isEmpty());
    if (usual) {
        QCOMPARE(folder, usualPath);
    } else {
        // The other name only has to start with runtime-<uid> and a dash; the rest is not fixed.
        QVERIFY2(folder.startsWith(usualPath + QLatin1Char('-')), qPrintable(folder));
    }
    const mode_t mode = ModeOf(folder);
    QVERIFY(S_ISDIR(mode));
    // Even the folder that was there at 0755 must end at 0700.
    QCOMPARE(mode & 07777, mode_t(0700));
    struct stat st {};
    QVERIFY(::lstat(QFile::encodeName(folder).constData(), &st) == 0);
    // The owner is read with lstat too, so a link cannot pass on its target's owner.
    QCOMPARE(st.st_uid, ::geteuid());
    // Whatever was in the way is left as it was.
    if (inTheWay == QLatin1String("file"))
        QVERIFY(S_ISREG(ModeOf(usualPath)));
    if (inTheWay == QLatin1String("link"))
        QCOMPARE(ModeOf(target) & 07777, mode_t(0755));
}

void TestStartupFolders::unsetVariableGetsPrivateFolder() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // TMPDIR points at a temporary folder, so the folder made for an unset variable lands at
    // <TMPDIR>/runtime-<uid>.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));

    qunsetenv("XDG_RUNTIME_DIR");
    EnsureRuntimeFolder();
    const QString made = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString expected =
        QDir(tmp.path()).filePath(QStringLiteral("runtime-%1").arg(::geteuid()));

    // A variable that is set is the session's choice: left alone.
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    EnsureRuntimeFolder();
    const QString kept = qEnvironmentVariable("XDG_RUNTIME_DIR");

    // Both variables are restored before any check, because a failing QCOMPARE returns at once. A
    // null saved value means the variable was unset before.
    qputenv("TMPDIR", oldTmp);
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    if (oldRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");

    // Both sides are canonicalised, so a TMPDIR reached through a link still matches.
    QCOMPARE(QDir(made).canonicalPath(), QDir(expected).canonicalPath());
    QVERIFY(QFileInfo(made).isDir());
    QCOMPARE(kept, QStringLiteral("/run/user/4242"));
}

void TestStartupFolders::settingsBase_data() {
    QTest::addColumn<QString>("programFolder"); // relative to a temporary root
    QTest::addColumn<QString>("desktopEntry");  // file made under the root; empty: none
    QTest::addColumn<bool>("inConfig");         // settings go to the configuration folder

    // Only a folder named bin with share/applications/<id>.desktop in its parent (prefix/bin
    // beside prefix/share/applications) counts as installed. The other rows each break one part of
    // that rule.
    QTest::newRow("build folder") << "build/src/app"
                                  << "" << false;
    QTest::newRow("installed under a prefix")
        << "prefix/bin"
        << "prefix/share/applications/" + DesktopEntryName() << true;
    QTest::newRow("a bin folder without the desktop entry") << "copy/bin"
                                                            << "" << false;
    QTest::newRow("another program's desktop entry")
        << "prefix/bin"
        << "prefix/share/applications/other.desktop" << false;
    QTest::newRow("entry beside a folder that is not bin")
        << "prefix/tools"
        << "prefix/share/applications/" + DesktopEntryName() << false;
}

void TestStartupFolders::settingsBase() {
    QFETCH(QString, programFolder);
    QFETCH(QString, desktopEntry);
    QFETCH(bool, inConfig);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath(programFolder);
    const QString config = root.filePath(QStringLiteral("home/.config/Korvel Service Module"));
    QVERIFY(QDir().mkpath(program));
    if (!desktopEntry.isEmpty())
        QVERIFY(MakeFile(root.filePath(desktopEntry)));

    QCOMPARE(IsInstalledProgramFolder(program), inConfig);
    // When installed, settings go to the configuration folder; otherwise they stay in the
    // program's folder.
    QCOMPARE(ChooseSettingsBase(program, config), inConfig ? config : program);
    // With no configuration folder to go to, the program's folder is all there is.
    QCOMPARE(ChooseSettingsBase(program, QString()), program);
}

QTEST_GUILESS_MAIN(TestStartupFolders)
#include "tst_startup_folders.moc"
