// Where a save may go: a new name or a regular file the owner may write, which keeps its owner
// and mode; a link is followed and stays. Devices, pipes, folders, sockets and read-only files
// are refused and left exactly as they were. A text whose Latin form the operator refuses ends
// the save of the settings file before anything is written.

#include "SimSession.h"
#include "common/FileBytes.h"
#include "config/LinesFile.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsFile.h"
#include "config/SettingsValues.h"
#include "resources/StringTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// String table ids: LoadText on a refusal id, filled with the path, gives the reason a refused
// save reports. kCannotSave is the error-box text that wraps that reason.
constexpr quint16 kCannotSave = 365;
constexpr quint16 kIsDevice = 1200;
constexpr quint16 kIsPipe = 1201;
constexpr quint16 kIsFolder = 1202;
constexpr quint16 kIsSocket = 1203;
constexpr quint16 kReadOnly = 1205;

// Existing regular files start out holding kOld. kNew is kNewLines with each line ended by CRLF,
// the bytes a successful save must leave.
const QByteArray kOld("$$381,1,5\r\n");
const QStringList kNewLines{"$$381,7,25", "$$375,8,3"};
const QByteArray kNew("$$381,7,25\r\n$$375,8,3\r\n");

// Converts the path to the local 8-bit file-name encoding that the POSIX calls below take.
QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// What a path is on disk, to tell that a refused save left it alone and a written one kept the
// attributes; for a link, also what it points to.
struct Node {
    bool exists = false;
    mode_t mode = 0; // type and permission bits
    dev_t rdev = 0;
    // The inode tells a node replaced by a new one of the same type and mode apart from one left
    // in place.
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    // The target text of a symbolic link, left empty for any other kind of node.
    QString link;

    bool operator==(const Node& o) const {
        return exists == o.exists && mode == o.mode && rdev == o.rdev && inode == o.inode &&
               owner == o.owner && group == o.group && link == o.link;
    }
};

// Uses lstat so a link is described as itself, not as what it points to. A missing path gives
// exists false, every number 0 and an empty link.
Node NodeAt(const QString& path) {
    Node n;
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0)
        return n;
    n.exists = true;
    n.mode = st.st_mode;
    n.rdev = st.st_rdev;
    n.inode = st.st_ino;
    n.owner = st.st_uid;
    n.group = st.st_gid;
    if (S_ISLNK(st.st_mode)) {
        // readlink writes no terminating zero, so the buffer starts zeroed and keeps one byte
        // back. A failed call's -1 is read as an empty target.
        char target[4096] = {};
        const ssize_t size = ::readlink(Native(path).constData(), target, sizeof target - 1);
        n.link = QFile::decodeName(QByteArray(target, size > 0 ? int(size) : 0));
    }
    return n;
}

// For QCOMPARE, which finds it beside the type.
char* toString(const Node& n) {
    // QTest frees the returned string with delete[], hence qstrdup. The mode is printed in octal
    // and rdev as major:minor, so a mismatch is readable.
    return qstrdup(QStringLiteral("exists %1 mode %2 rdev %3:%4 inode %5 owner %6:%7 link \"%8\"")
                       .arg(n.exists)
                       .arg(n.mode, 0, 8)
                       .arg(major(n.rdev))
                       .arg(minor(n.rdev))
                       .arg(n.inode)
                       .arg(n.owner)
                       .arg(n.group)
                       .arg(n.link)
                       .toLocal8Bit()
                       .constData());
}

// Leaves a Unix socket node at the path by binding a socket to it. Returns false if the name
// cannot fit in sun_path together with its terminating zero, or if any call fails.
bool MakeSocket(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = Native(path);
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd); // the node stays after the socket is closed
    return bound;
}

// Makes what the row names at dir/"target" (the path saved to). Regular files hold kOld.
bool Make(const QString& kind, const QDir& dir) {
    const QByteArray target = Native(dir.filePath("target"));
    const QByteArray other = Native(dir.filePath("other"));
    // Writes kOld and then sets the exact mode with chmod, so the umask in force when the file is
    // created does not matter.
    const auto regular = [](const QByteArray& path, mode_t mode) {
        return WriteAll(QFile::decodeName(path), kOld) && ::chmod(path.constData(), mode) == 0;
    };
    // Nothing is made, so the target path stays free.
    if (kind == "new name")
        return true;
    if (kind == "file 0640")
        return regular(target, 0640);
    // Giving a file to another owner and group needs the superuser, as mknod does below.
    if (kind == "file of another owner")
        return regular(target, 0604) && ::chown(target.constData(), 1234, 5678) == 0;
    if (kind == "read-only file")
        return regular(target, 0444);
    // With mode 0464 the owner has no write permission while the group has it. Because the test
    // runs as root, which could open these files for writing anyway, the expected refusal cannot
    // come from a failed open.
    if (kind == "writable by the group only")
        return regular(target, 0464);
    if (kind == "character device")
        return ::mknod(target.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (kind == "block device")
        return ::mknod(target.constData(), S_IFBLK | 0660, makedev(7, 200)) == 0;
    if (kind == "FIFO")
        return ::mkfifo(target.constData(), 0644) == 0;
    if (kind == "folder")
        return dir.mkdir("target");
    if (kind == "socket")
        return MakeSocket(dir.filePath("target"));
    // Links are relative: followed from the working folder they would lead nowhere.
    if (kind == "link to a FIFO")
        return ::mkfifo(other.constData(), 0644) == 0 && ::symlink("other", target) == 0;
    if (kind == "link to a file")
        return regular(other, 0640) && ::symlink("other", target) == 0;
    if (kind == "link to a link to a file")
        return regular(other, 0640) && ::symlink("other", Native(dir.filePath("middle"))) == 0 &&
               ::symlink("middle", target) == 0;
    if (kind == "link to a read-only file")
        return regular(other, 0444) && ::symlink("other", target) == 0;
    // A link to a name that does not exist yet: a save through it must create "other" and keep the
    // link.
    if (kind == "link to a new name")
        return ::symlink("other", target) == 0;
    // Any unknown kind fails, so a misspelled row name stops the test at QVERIFY(Make(...)).
    return false;
}

} // namespace

class TestSaveTarget : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Making device nodes and giving files away takes the superuser.
        if (::geteuid() != 0)
            QSKIP("needs root for mknod and chown");
    }

    void cleanup() { SetUiLanguage(LangEnglish); }

    void saveTarget_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<quint16>("refusal");   // 0: written
        QTest::addColumn<QString>("writtenTo"); // the file that gets the bytes
        // For a link row, writtenTo is "other", the file at the far end. Refused rows leave
        // writtenTo empty.
        QTest::newRow("new name") << "new name" << quint16(0) << "target";
        QTest::newRow("file 0640 keeps its mode") << "file 0640" << quint16(0) << "target";
        QTest::newRow("file of another owner keeps its owner")
            << "file of another owner" << quint16(0) << "target";
        QTest::newRow("read-only file") << "read-only file" << kReadOnly << "";
        QTest::newRow("owner may not write, group may")
            << "writable by the group only" << kReadOnly << "";
        QTest::newRow("character device") << "character device" << kIsDevice << "";
        QTest::newRow("block device") << "block device" << kIsDevice << "";
        QTest::newRow("FIFO") << "FIFO" << kIsPipe << "";
        // A link takes the refusal of what it leads to, so a link to a FIFO gets the pipe reason
        // and a link to a read-only file gets the read-only reason.
        QTest::newRow("link to a FIFO") << "link to a FIFO" << kIsPipe << "";
        QTest::newRow("folder") << "folder" << kIsFolder << "";
        QTest::newRow("socket") << "socket" << kIsSocket << "";
        QTest::newRow("link to a file") << "link to a file" << quint16(0) << "other";
        QTest::newRow("link to a link to a file")
            << "link to a link to a file" << quint16(0) << "other";
        QTest::newRow("link to a read-only file") << "link to a read-only file" << kReadOnly << "";
        QTest::newRow("link to a new name") << "link to a new name" << quint16(0) << "other";
    }

    void saveTarget() {
        QFETCH(QString, kind);
        QFETCH(quint16, refusal);
        QFETCH(QString, writtenTo);
        QTemporaryDir temp;
        QDir dir(temp.path());
        // Make must succeed first; a failed setup would make every later comparison meaningless.
        QVERIFY(Make(kind, dir));
        const QString path = dir.filePath("target");
        // The listing includes hidden and system entries, so any temporary or leftover node the
        // save makes beside the target shows up in the comparison.
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
        const Node before = NodeAt(path);
        const Node otherBefore = NodeAt(dir.filePath("other"));

        QString reason;
        // The save is always aimed at "target", even in the link rows, where it has to follow the
        // link.
        const bool written = WriteLinesFile(path, kNewLines, &reason);
        QCOMPARE(written, refusal == 0);
        // Nothing is left beside it, written or not.
        const QStringList after =
            dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
        if (refusal) {
            // The reason names the path as given, which is the link itself in the link rows.
            QCOMPARE(reason, LoadText(refusal).arg(path));
            QCOMPARE(NodeAt(path), before);
            QCOMPARE(NodeAt(dir.filePath("other")), otherBefore);
            QCOMPARE(after, entries);
            // For refused rows whose kind ends in "file", the old bytes must still be in place: in
            // "other" for the link row, in "target" otherwise.
            if (kind.endsWith("file"))
                QCOMPARE(ReadAll(dir.filePath(kind.startsWith("link") ? "other" : "target")), kOld);
            return;
        }
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        const QString file = dir.filePath(writtenTo);
        QCOMPARE(ReadAll(file), kNew);
        const Node now = NodeAt(file);
        // The file that got the bytes must be a regular file, even when it was reached through a
        // link.
        QVERIFY(S_ISREG(now.mode));
        // An existing file keeps its owner and mode; only its contents are new.
        const Node old = writtenTo == "target" ? before : otherBefore;
        // A new name has no earlier owner or mode to keep, so these checks apply only to files
        // that already existed.
        if (old.exists) {
            QCOMPARE(now.mode, old.mode);
            QCOMPARE(now.owner, old.owner);
            QCOMPARE(now.group, old.group);
        }
        // The link is still the same link.
        if (writtenTo != "target")
            QCOMPARE(NodeAt(path), before);
        // A newly made file joins the snapshot, and the list is sorted again to match the name
        // order entryList returns.
        QStringList expected = entries;
        if (!expected.contains(writtenTo)) {
            expected.append(writtenTo);
            expected.sort();
        }
        QCOMPARE(after, expected);
    }

    // The reason reaches the operator in the save's error box, in both languages.
    void refusalReachesTheOperator_data() {
        QTest::addColumn<quint16>("language");
        QTest::newRow("English") << quint16(LangEnglish);
        QTest::newRow("Bulgarian") << quint16(LangBulgarian);
    }

    void refusalReachesTheOperator() {
        QFETCH(quint16, language);
        // The reasons come from the string table, so each language checks its own composed text.
        SetUiLanguage(language);
        QTemporaryDir temp;
        const QString path = QDir(temp.path()).filePath("pipe");
        // With no reader, opening a FIFO for writing blocks, so this test would hang if the save
        // opened the pipe rather than refusing it.
        QVERIFY(::mkfifo(Native(path).constData(), 0600) == 0);
        SimSession s;
        // The failure reaches the operator as one error box. Its text is kCannotSave's text filled
        // with the path and with the pipe reason, which is itself filled with the path.
        QVERIFY(!WriteSettingsFile(path, s.session->Settings(), s.session->NumberRows(),
                                   s.dialogs.Sink()));
        QCOMPARE(s.dialogs.Boxes.size(), 1);
        QCOMPARE(s.dialogs.Boxes.at(0).kind, QStringLiteral("error"));
        QCOMPARE(s.dialogs.Boxes.at(0).text,
                 LoadText(kCannotSave).arg(path, LoadText(kIsPipe).arg(path)));
        // The refused FIFO is still a FIFO afterwards.
        QVERIFY(S_ISFIFO(NodeAt(path).mode));
    }

    void declinedLatinTextWritesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("in2Text");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("written");
        // Every row asks exactly one question, including the row where both texts are Cyrillic,
        // because the first No ends the save.
        QTest::newRow("name refused, old file kept")
            << u"Помпа"_qs << "FLOOD" << false << true << 1 << false;
        QTest::newRow("name refused, no file made")
            << u"Помпа"_qs << "FLOOD" << false << false << 1 << false;
        QTest::newRow("input text refused")
            << "Pump" << u"Наводнение"_qs << false << true << 1 << false;
        QTest::newRow("both refused: the first No ends it")
            << u"Помпа"_qs << u"Наводнение"_qs << false << true << 1 << false;
        QTest::newRow("taken: written") << u"Помпа"_qs << "FLOOD" << true << true << 1 << true;
    }

    void declinedLatinTextWritesNothing() {
        QFETCH(QString, name);
        QFETCH(QString, in2Text);
        QFETCH(bool, answer);
        QFETCH(bool, existing);
        QFETCH(int, questions);
        QFETCH(bool, written);
        SimSession s(212, 210);
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        d.Values().SetText(Setting::DeviceName, name);
        d.Values().SetText(Setting::In2Text, in2Text);
        // The preset answer is the one s.dialogs gives to the yes/no box.
        s.dialogs.Answer = answer;
        QTemporaryDir temp;
        const QString path = QDir(temp.path()).filePath("unit.txt");
        if (existing) {
            QVERIFY(WriteAll(path, kOld));
            // A fixed mode of 0640 gives the written case a known mode that the save must keep.
            QVERIFY(::chmod(Native(path).constData(), 0640) == 0);
        }
        const Node before = NodeAt(path);

        // SaveSettings runs with the plan from PlanSaveSettings after s.dialogs has settled it,
        // and the question shows up among the recorded boxes.
        OperationPlan plan = d.PlanSaveSettings();
        s.dialogs.Settle(plan);
        QCOMPARE(d.SaveSettings(path, plan), written);
        QCOMPARE(s.BoxTexts("yesno").size(), questions);
        QCOMPARE(s.dialogs.Boxes.size(), questions); // no error box after the operator's No
        if (!written) {
            QCOMPARE(NodeAt(path), before);
            // For a file that never existed, ReadAll gives "<unreadable>", which shows no file was
            // made.
            QCOMPARE(ReadAll(path), existing ? kOld : QByteArray("<unreadable>"));
        } else {
            const QByteArray bytes = ReadAll(path);
            // A written file starts with a $$102 line and holds the name in its Latin form,
            // "Pompa".
            QVERIFY2(bytes.startsWith("$$102,") && bytes.contains(",Pompa\r\n"), bytes.constData());
            QCOMPARE(NodeAt(path).mode, before.mode);
        }
        // Only unit.txt may be in the folder, and only if it existed or was written, so no
        // temporary file may be left behind.
        QCOMPARE(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden),
                 existing || written ? QStringList{"unit.txt"} : QStringList());
    }
};

// Runs the slots without a GUI application, after initTestCase has checked for the superuser.
QTEST_GUILESS_MAIN(TestSaveTarget)
#include "tst_savetarget.moc"
