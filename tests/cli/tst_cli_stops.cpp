// korvel-cli where a run ends early or touches the user's files: save targets refused before
// the port opens, a signal part-way through, a unit in its bootloader, ports given as relative
// paths, and the modes of the records it keeps.

#include "CliRig.h"

#include "common/FileBytes.h"
#include "resources/StringTable.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Runs the CLI as a child process through CliRig against the simulated unit and checks runs that
// end early or touch files. It covers file arguments refused with exit 2 before any frame reaches
// the simulator, a save stopped by a file size limit, SIGINT or SIGTERM sent part-way through, a
// unit in its bootloader, relative port paths resolved from the working folder, and the modes of
// state and backup files under umask 0. The helpers fetch English message texts by id, parse the
// JSON on stdout, split stderr into lines, count upload commands in the simulator's log, and read
// permission bits without following links.
QString English(quint16 id) {
    return TextIn(LangEnglish, id);
}

// Output that is not a JSON object gives an empty object, so every lookup falls back to its
// default.
QJsonObject JsonOf(const CliResult& r) {
    return QJsonDocument::fromJson(r.Out.toUtf8()).object();
}

// Empty lines, including the one after a final newline, are dropped, so the counts below are of
// lines with text.
QStringList LinesOf(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The upload commands of the single settings and the numbers rows.
bool IsUpload(int c) {
    // The range term matches 140, 143, 146, 149, 152 and 155, the values from 140 to 155 with c %
    // 3 == 2.
    return c == 102 || (c >= 140 && c <= 155 && c % 3 == 2) || c == 233 || c == 236 || c == 239 ||
           c == 242 || c == 263 || c == 266 || c == 269 || c == 272 || c == 275 || c == 278 ||
           c == 281 || c == 375 || c == 381 || c == 384;
}

int UploadsIn(const QList<int>& commands) {
    // Repeated uploads of the same command are each counted.
    return int(std::count_if(commands.begin(), commands.end(), IsUpload));
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    // lstat examines a link itself, not its target. Only the permission, setuid, setgid and sticky
    // bits are kept, and a path that cannot be examined gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

class TestCliStops : public QObject {
    Q_OBJECT

private slots:
    void saveTargetRefusedBeforeThePortOpens_data();
    void saveTargetRefusedBeforeThePortOpens();
    void saveThatRunsOutOfRoomIsOneLine();
    void firmwareFileCheckedBeforeThePortOpens_data();
    void firmwareFileCheckedBeforeThePortOpens();
    void fileInputThatIsNoFileRefusedFirst_data();
    void fileInputThatIsNoFileRefusedFirst();
    void signalStopsAtTheNextExchange_data();
    void signalStopsAtTheNextExchange();
    void unitInItsBootloaderRefusesAtOnce_data();
    void unitInItsBootloaderRefusesAtOnce();
    void portAsARelativePath_data();
    void portAsARelativePath();
    void recordsAreTheUsersAloneUnderUmaskZero_data();
    void recordsAreTheUsersAloneUnderUmaskZero();
};

void TestCliStops::saveTargetRefusedBeforeThePortOpens_data() {
    QTest::addColumn<QString>("target"); // how the target is made
    QTest::addColumn<quint16>("reason"); // the refusal's text, %1 the path or its folder
    QTest::newRow("folder") << "folder" << quint16(1202);
    QTest::newRow("FIFO") << "fifo" << quint16(1201);
    QTest::newRow("device node") << "device" << quint16(1200);
    // A target starting with / is used as it stands instead of a file in the temporary folder.
    QTest::newRow("/dev/full") << "/dev/full" << quint16(1200);
    QTest::newRow("read-only file") << "read-only" << quint16(1205);
    // For this row and the next, the expected text takes the folder as %1, not the file.
    QTest::newRow("missing folder") << "missing/unit.txt" << quint16(1600);
    // Nobody, the superuser included, makes a file there.
    QTest::newRow("folder nothing can be made in") << "/proc/unit.txt" << quint16(1601);
}

void TestCliStops::saveTargetRefusedBeforeThePortOpens() {
    QFETCH(QString, target);
    QFETCH(quint16, reason);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    QString path = target.startsWith(QLatin1Char('/')) ? target : dir.filePath(target);
    const QByteArray name = QFile::encodeName(path);
    if (target == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (target == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(name.constData(), 0644) == 0);
    } else if (target == QLatin1String("device")) {
        QVERIFY(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
    } else if (target == QLatin1String("read-only")) {
        // The file is given content and then made readable by its owner only, so writing to it is
        // refused.
        QVERIFY(WriteAll(path, "$$381,1,5\r\n"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    }
    // Recorded so that after the run the test can show the target was neither replaced nor changed
    // in mode.
    struct stat before {};
    const bool existed = ::lstat(name.constData(), &before) == 0;

    const CliResult r = rig.Run({QStringLiteral("--json"), QStringLiteral("save"), path});
    // A refused save target exits with 2.
    QVERIFY2(r.Finished && r.ExitCode == 2, qPrintable(Why(r)));
    // One line naming the path and why.
    const QStringList said = LinesOf(r.Err);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.at(0).contains(path), qPrintable(Why(r)));
    const QString folder = QFileInfo(path).absolutePath();
    // For reasons 1600 and above %1 is the folder: for missing/unit.txt it is the temporary
    // folder's missing subfolder. Only the expected text before its first colon has to appear in
    // the line.
    const QString why = English(reason).arg(reason >= 1600 ? folder : path);
    QVERIFY2(said.at(0).contains(why.section(QLatin1Char(':'), 0, 0)), qPrintable(Why(r)));
    const QJsonObject json = JsonOf(r);
    QCOMPARE(json.value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(json.value(QStringLiteral("step")).toString(), QStringLiteral("file"));
    QCOMPARE(json.value(QStringLiteral("cause")).toString(), QStringLiteral("invalidInput"));
    // The port was never opened, and the target is as it was.
    QTest::qWait(50);
    QCOMPARE(rig.Sim.ReceivedFrames(), 0);
    struct stat after {};
    QCOMPARE(::lstat(name.constData(), &after) == 0, existed);
    if (existed) {
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
    }
    // For targets inside the temporary folder nothing new is left behind: one entry if the test
    // made the target, otherwise none.
    if (!target.startsWith(QLatin1Char('/')))
        QCOMPARE(QDir(dir.path())
                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                     .size(),
                 existed ? 1 : 0);
}

void TestCliStops::saveThatRunsOutOfRoomIsOneLine() {
    // A settings file is about 20 KB: past a 4 KB file size limit the write fails as on a
    // full disk, after the whole unit was read.
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unit.txt"));
    rig.ChildSetup = [] {
        // RLIMIT_FSIZE of 4096 bytes makes writes past 4 KB fail.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const CliResult r = rig.Run({QStringLiteral("--json"), QStringLiteral("save"), path});
    // A write that fails after the unit was read exits with 1, whereas refused arguments exit with
    // 2.
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    QStringList said = LinesOf(r.Err);
    // Two message texts that may appear besides the failure are removed before the lines are
    // counted.
    said.removeAll(English(308));
    said.removeAll(English(324));
    // The limit holds for the service history's file too: told once, beside the save's line,
    // and the save's own outcome stands.
    const QString historyNotice = English(1700).section(QStringLiteral("%1"), 0, 0);
    // The history notice is found by its text up to %1, and removeAll returns how many copies it
    // removed. If no line matched, value(0) is an empty string that removes nothing, so the count
    // is 0 and the check fails.
    const int historyLines = int(said.removeAll(said.filter(historyNotice).value(0)));
    QCOMPARE(historyLines, 1);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.at(0).contains(path), qPrintable(Why(r)));
    QCOMPARE(JsonOf(r).value(QStringLiteral("step")).toString(), QStringLiteral("file"));
    // Neither a partial file nor anything else is left in the folder.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

void TestCliStops::firmwareFileCheckedBeforeThePortOpens_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("missing") << "missing.dat";
    QTest::newRow("a folder") << "folder.dat";
    QTest::newRow("a FIFO") << "fifo.dat";
}

void TestCliStops::firmwareFileCheckedBeforeThePortOpens() {
    QFETCH(QString, file);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    if (file.startsWith(QLatin1String("folder")))
        QVERIFY(QDir().mkdir(path));
    else if (file.startsWith(QLatin1String("fifo")))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    const CliResult r =
        rig.Run({QStringLiteral("--yes"), QStringLiteral("firmware"), path}, {}, 20000);
    QVERIFY2(r.Finished && r.ExitCode == 2, qPrintable(Why(r)));
    const QStringList said = LinesOf(r.Err);
    QCOMPARE(said.size(), 1);
    // The single line begins with the message text followed directly by the path.
    QVERIFY2(said.at(0).startsWith(English(361) + path), qPrintable(Why(r)));
    QTest::qWait(50);
    QCOMPARE(rig.Sim.ReceivedFrames(), 0);
}

void TestCliStops::fileInputThatIsNoFileRefusedFirst_data() {
    QTest::addColumn<QStringList>("arguments"); // FILE: the input, PORT: the simulator
    QTest::addColumn<QString>("file");          // what FILE is: fifo, or a path as it stands
    QTest::addColumn<quint16>("refusal");       // the words that name what it is
    const QString upload = QStringLiteral("upload");
    const QString fifo = QStringLiteral("fifo");
    QTest::newRow("upload, a FIFO")
        << QStringList{upload, QStringLiteral("FILE")} << fifo << quint16(1201);
    QTest::newRow("diff, a FIFO") << QStringList{QStringLiteral("diff"), QStringLiteral("FILE")}
                                  << fifo << quint16(1201);
    QTest::newRow("send-script, a FIFO")
        << QStringList{QStringLiteral("send-script"), QStringLiteral("FILE")} << fifo
        << quint16(1201);
    // provision takes its port through --ports and skips the backup. The settings file must still
    // be refused before any port is used.
    QTest::newRow("provision --settings, a FIFO")
        << QStringList{QStringLiteral("provision"),  QStringLiteral("--ports"),
                       QStringLiteral("PORT"),       QStringLiteral("--no-backup"),
                       QStringLiteral("--settings"), QStringLiteral("FILE")}
        << fifo << quint16(1201);
    // An absolute device path is used as it stands.
    QTest::newRow("upload, a device") << QStringList{upload, QStringLiteral("FILE")}
                                      << QStringLiteral("/dev/zero") << quint16(1200);
}

void TestCliStops::fileInputThatIsNoFileRefusedFirst() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(quint16, refusal);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    QString path = file;
    if (file == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("unit.txt"));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    }
    // The placeholders are replaced only where a whole argument is FILE or PORT.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), path);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^PORT$")), rig.Path());
    // Nothing ever writes to the pipe: a run that opened it would wait for the budget's end.
    const CliResult r = rig.Run(
        QStringList{QStringLiteral("--json"), QStringLiteral("--port"), rig.Path()} + arguments, {},
        20000);
    QVERIFY2(r.Finished && r.ExitCode == 2, qPrintable(Why(r)));
    // The refusal text with the path filled in must appear on stderr.
    QVERIFY2(r.Err.contains(English(refusal).arg(path)), qPrintable(Why(r)));
    const QJsonObject object = JsonOf(r);
    QCOMPARE(object.value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(object.value(QStringLiteral("step")).toString(), QStringLiteral("file"));
    QTest::qWait(50);
    QCOMPARE(rig.Sim.ReceivedFrames(), 0);
}

void TestCliStops::signalStopsAtTheNextExchange_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("afterUploads"); // the signal once the unit received this many
    QTest::addColumn<int>("afterFrames");  // ... or this many frames
    // Of 15 uploads: in Device Setup, then in In/Outs.
    QTest::newRow("upload, Ctrl-C") << "upload" << int(SIGINT) << 3 << -1;
    QTest::newRow("upload, SIGTERM") << "upload" << int(SIGTERM) << 9 << -1;
    // save and read upload nothing, so their trigger is a count of received frames instead.
    QTest::newRow("save, Ctrl-C") << "save" << int(SIGINT) << -1 << 150;
    QTest::newRow("read, SIGTERM") << "read" << int(SIGTERM) << -1 << 60;
    // 3 handshake frames, then the script's 30 lines.
    QTest::newRow("send-script, Ctrl-C") << "send-script" << int(SIGINT) << -1 << 12;
}

void TestCliStops::signalStopsAtTheNextExchange() {
    QFETCH(QString, command);
    QFETCH(int, signal);
    QFETCH(int, afterUploads);
    QFETCH(int, afterFrames);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    rig.Sim.Faults().AnswerDelayMs = 2;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unit.txt"));
    if (command == QLatin1String("upload"))
        QVERIFY(WriteAll(path, "$$381,1,40\r\n$$102,2,Gate\r\n"));
    QByteArray script;
    // Each of the 30 lines is a 381 command, so the count of 381 in the log can be compared with
    // done.
    for (int line = 1; line <= 30; ++line)
        script += "$$381," + QByteArray::number(line) + ",25\r\n";
    if (command == QLatin1String("send-script"))
        QVERIFY(WriteAll(path, script));
    // sent ensures the signal goes out once, although LineReceived keeps firing.
    bool sent = false;
    rig.Started = [&](QProcess& process) {
        // QPointer becomes null if the process object is destroyed. Using the process as the
        // connection's context also disconnects the lambda when it goes away.
        QPointer<QProcess> target(&process);
        QObject::connect(&rig.Sim, &DeviceSimulator::LineReceived, &process, [&, target] {
            // Uploads in rig.Commands are counted when afterUploads is set, and received frames
            // otherwise.
            const bool due = afterUploads >= 0 ? UploadsIn(rig.Commands) >= afterUploads
                                               : rig.Sim.ReceivedFrames() >= afterFrames;
            if (target && due && !sent) {
                sent = true;
                ::kill(pid_t(target->processId()), signal);
            }
        });
    };
    QStringList arguments{QStringLiteral("--json"), command};
    if (command != QLatin1String("read"))
        arguments << path;
    const CliResult r = rig.Run(arguments);
    QVERIFY(sent);
    // The shell's count for a signal, one line saying how far it got, and the object.
    QVERIFY2(r.Finished && r.ExitCode == 128 + signal, qPrintable(Why(r)));
    // Beside the notices of the tabs that were done: the one line, last.
    const QStringList lines = LinesOf(r.Err);
    // The stop line is found by its English text. It must appear exactly once and be the last
    // line.
    const QStringList said = lines.filter(English(1107));
    QVERIFY2(said.size() == 1 && lines.last() == said.at(0), qPrintable(Why(r)));
    const QJsonObject json = JsonOf(r);
    QCOMPARE(json.value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(json.value(QStringLiteral("cause")).toString(), QStringLiteral("stopped"));
    QVERIFY(!json.value(QStringLiteral("step")).toString().isEmpty());
    const int done = json.value(QStringLiteral("done")).toInt(-1);
    const int total = json.value(QStringLiteral("total")).toInt(-1);
    // done lies strictly between 0 and total, so the run was stopped part-way.
    QVERIFY2(done > 0 && done < total, qPrintable(Why(r)));
    if (command == QLatin1String("upload")) {
        // Every frame the unit received was acknowledged and counted; nothing came after.
        QCOMPARE(UploadsIn(rig.Commands), done);
        QVERIFY2(said.at(0).contains(English(1605).arg(done).arg(total)), qPrintable(Why(r)));
        // The input file is left exactly as written.
        QCOMPARE(ReadAll(path), QByteArray("$$381,1,40\r\n$$102,2,Gate\r\n"));
    } else if (command == QLatin1String("send-script")) {
        QCOMPARE(total, 30);
        // Every script line is command 381, so its count in the log equals done.
        QCOMPARE(rig.Commands.count(381), done);
        QVERIFY2(said.at(0).contains(English(1607).arg(done).arg(total)), qPrintable(Why(r)));
    } else {
        QVERIFY2(said.at(0).contains(English(1604).arg(done).arg(total)), qPrintable(Why(r)));
        // A stopped save or read leaves no file at the path.
        QVERIFY(!QFile::exists(path));
    }
    // Stopped at once: not one request after the one under way.
    const int received = rig.Sim.ReceivedFrames();
    QTest::qWait(100);
    QCOMPARE(rig.Sim.ReceivedFrames(), received);
}

void TestCliStops::unitInItsBootloaderRefusesAtOnce_data() {
    QTest::addColumn<QStringList>("arguments"); // FILE: a settings file of one line
    // read and status take no file, while the other four get FILE, which is replaced at run time.
    for (const char* command : {"read", "status", "save", "upload", "diff", "send-script"}) {
        QStringList arguments{QString::fromLatin1(command)};
        if (arguments.first() != QLatin1String("read") &&
            arguments.first() != QLatin1String("status"))
            arguments << QStringLiteral("FILE");
        QTest::newRow(command) << arguments;
    }
    QTest::newRow("output") << QStringList{"output", "1", "set"};
    QTest::newRow("restart") << QStringList{"--yes", "restart"};
    QTest::newRow("factory-reset") << QStringList{"--yes", "--no-backup", "factory-reset"};
    // info is the one command here expected to succeed on a unit in its bootloader and report that
    // state.
    QTest::newRow("info runs") << QStringList{"info"};
}

void TestCliStops::unitInItsBootloaderRefusesAtOnce() {
    QFETCH(QStringList, arguments);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    rig.Sim.State().Bootloader = true;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("unit.txt"));
    QVERIFY(WriteAll(file, "$$381,1,25\r\n"));
    const QString save = dir.filePath(QStringLiteral("saved.txt"));
    for (QString& a : arguments) {
        if (a == QLatin1String("FILE"))
            a = arguments.first() == QLatin1String("save") ? save : file;
    }
    arguments.prepend(QStringLiteral("--json"));
    const CliResult r = rig.Run(arguments);
    // info exits with 0 and reports bootloader as true in its JSON.
    if (arguments.contains(QStringLiteral("info"))) {
        QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
        QCOMPARE(JsonOf(r).value(QStringLiteral("bootloader")).toBool(), true);
        return;
    }
    QVERIFY2(r.Finished && r.ExitCode == 1, qPrintable(Why(r)));
    // stderr holds nothing but the bootloader refusal.
    QCOMPARE(LinesOf(r.Err), QStringList{English(1608)});
    QCOMPARE(JsonOf(r).value(QStringLiteral("cause")).toString(), QStringLiteral("bootloader"));
    // Nothing asked of the unit beyond the handshake.
    QTest::qWait(50);
    QCOMPARE(rig.CommandsAfterHandshake(), QList<int>{});
    QVERIFY(!QFile::exists(save));
}

void TestCliStops::portAsARelativePath_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("exitCode");
    // run/tty0 is a symbolic link to the simulator's port, made inside the working folder.
    QTest::newRow("a link in a folder of the working folder") << "run/tty0" << 0;
    QTest::newRow("from the working folder") << "./run/tty0" << 0;
    QTest::newRow("not there") << "run/tty9" << 1;
    // A bare name without a slash is looked up under /dev.
    QTest::newRow("a name among the system's ports") << "ttyKORVEL9" << 1;
}

void TestCliStops::portAsARelativePath() {
    QFETCH(QString, port);
    QFETCH(int, exitCode);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("run")));
    QVERIFY(QFile::link(rig.Path(), dir.filePath(QStringLiteral("run/tty0"))));
    rig.WorkingDirectory = dir.path();
    const CliResult r = rig.Run({QStringLiteral("--port"), port, QStringLiteral("info")});
    QVERIFY2(r.Finished && r.ExitCode == exitCode, qPrintable(Why(r)));
    if (exitCode == 0) {
        QVERIFY2(r.Out.contains(QStringLiteral("2301000123")), qPrintable(Why(r)));
    } else {
        // The path it was looked for under.
        const QString tried = port.contains(QLatin1Char('/')) ? QDir(dir.path()).filePath(port)
                                                              : QStringLiteral("/dev/") + port;
        QVERIFY2(r.Err.contains(tried), qPrintable(Why(r)));
        QCOMPARE(rig.Sim.ReceivedFrames(), 0);
    }
}

void TestCliStops::recordsAreTheUsersAloneUnderUmaskZero_data() {
    QTest::addColumn<bool>("openFolders"); // the folders are there already, open to all
    QTest::newRow("new folders") << false;
    QTest::newRow("folders open to all") << true;
}

void TestCliStops::recordsAreTheUsersAloneUnderUmaskZero() {
    QFETCH(bool, openFolders);
    CliRig rig;
    QVERIFY2(rig.Ready(), qPrintable(rig.Error()));
    const QString state = rig.StateFolder() + QStringLiteral("/korvel-service");
    const QString data = rig.StateFolder() + QStringLiteral("/data");
    const QString backups = data + QStringLiteral("/korvel-service/backups");
    if (openFolders) {
        // Only backups and the folders above it are made here. state is expected to exist already,
        // since the other row removes it.
        QVERIFY(QDir().mkpath(backups));
        // Both folders are opened to 0777, so the run must tighten existing folders and not only
        // the ones it makes.
        for (const QString& folder : {state, backups})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    } else {
        QVERIFY(QDir(state).removeRecursively());
    }
    // With umask 0 nothing masks the modes the program requests, so the modes checked are the
    // program's own choices.
    rig.ChildSetup = [] { ::umask(0); };
    const CliResult r = rig.Run(
        {QStringLiteral("--json"), QStringLiteral("--yes"), QStringLiteral("factory-reset")});
    QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Why(r)));
    // The JSON names the backup file that the factory reset wrote.
    const QString backup = JsonOf(r).value(QStringLiteral("backup")).toString();
    QVERIFY2(backup.startsWith(backups), qPrintable(Why(r)));
    QCOMPARE(ModeOf(backup), mode_t(0600));
    QCOMPARE(ModeOf(backups), mode_t(0700));
    QCOMPARE(ModeOf(state), mode_t(0700));
    // The sequence file in the state folder is likewise readable by the user alone.
    QCOMPARE(ModeOf(state + QStringLiteral("/sequence")), mode_t(0600));
    if (!openFolders) {
        // Every folder the run made on the way.
        QCOMPARE(ModeOf(data), mode_t(0700));
        QCOMPARE(ModeOf(data + QStringLiteral("/korvel-service")), mode_t(0700));
    }
}

QTEST_GUILESS_MAIN(TestCliStops)
#include "tst_cli_stops.moc"
