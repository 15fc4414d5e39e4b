// Opening a serial port: a path that cannot be a port is refused with its reason before
// anything is opened, and a port has one user, whichever path reaches it.

#include "korvel-sim/PtyPort.h"
#include "resources/StringTable.h"
#include "transport/SerialLink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Registers OpenResult with Qt's meta-type system so the data rows can carry it through
// QTest::addColumn<Failure> and QFETCH.
Q_DECLARE_METATYPE(Link::OpenResult)

namespace {

using Failure = Link::OpenResult;

// Readable in a failed comparison: the texts differ for every failure.
QString Named(Failure failure) {
    // Forces English so the texts do not depend on the language an earlier test left set. Opened
    // has an empty text (failureTexts checks this), so it gets its own word and stays distinct
    // from every failure in a comparison message.
    SetUiLanguage(LangEnglish);
    return failure == Failure::Opened ? QStringLiteral("opened") : Link::OpenResultText(failure);
}

// The terminal's exclusive mode as a new descriptor sees it.
int ExclusiveMode(const QString& path) {
    // The probe opens its own descriptor with O_NOCTTY, so the terminal does not become the test's
    // controlling terminal, and with O_NONBLOCK, so the open does not wait on the line.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // -1 means unknown: the open or the ioctl failed. It is kept apart from the value the kernel
    // reports for the exclusive flag.
    int on = -1;
    if (::ioctl(fd, TIOCGEXCL, &on) != 0)
        on = -1;
    ::close(fd);
    // The descriptor is closed before returning, so the probe keeps no hold on the terminal it
    // looked at.
    return on;
}

} // namespace

class TestSerialOpen : public QObject {
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void withoutRights();
    void failureTexts();
};

// Names without a leading slash are entries that refused() creates inside a temporary folder;
// absolute names are used as given. The three pty rows differ only in which path the first user
// opened and which path the second tries. All three expect Busy, so the refusal follows the
// terminal and not how its path is spelt.
void TestSerialOpen::refused_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<Failure>("expected");
    QTest::newRow("missing path") << "missing" << Failure::NotFound;
    // A missing parent folder gives the same NotFound as a missing entry.
    QTest::newRow("missing folder") << "missing/ttyS0" << Failure::NotFound;
    QTest::newRow("folder") << "folder" << Failure::NotSerial;
    QTest::newRow("fifo") << "fifo" << Failure::NotSerial;
    QTest::newRow("regular file") << "file" << Failure::NotSerial;
    // /dev/null is a character device but not a terminal, so being a device is not enough to pass.
    QTest::newRow("/dev/null") << "/dev/null" << Failure::NotSerial;
    // The link is judged by what it points to: a regular file, so NotSerial and not NotFound.
    QTest::newRow("link to a file") << "file-link" << Failure::NotSerial;
    QTest::newRow("pty opened twice") << "pty" << Failure::Busy;
    QTest::newRow("pty again through a link") << "pty-link" << Failure::Busy;
    QTest::newRow("pty by path, held through a link") << "pty-held-by-link" << Failure::Busy;
}

void TestSerialOpen::refused() {
    QFETCH(QString, target);
    QFETCH(Failure, expected);
    // Every row builds the whole fixture, whichever target it uses, so each name in the data
    // exists when its row runs.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600) ==
            0);
    QFile file(dir.filePath(QStringLiteral("file")));
    // The file gets content, so it is not empty and must still be refused as NotSerial.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("$$1,1,*1\r\n") > 0);
    file.close();
    QVERIFY(QFile::link(file.fileName(), dir.filePath(QStringLiteral("file-link"))));

    PtyPort pty;
    QString error;
    QVERIFY2(pty.Open(&error), qPrintable(error));
    const QString link = dir.filePath(QStringLiteral("ttyKorvel"));
    // The link to the pseudo-terminal's slave is made in every row; only the pty rows open the
    // terminal through it.
    QVERIFY2(pty.CreateLink(link, &error), qPrintable(error));

    // The first user of the pseudo-terminal, for the rows about it.
    SerialLink first;
    QString path;
    if (target == QLatin1String("pty")) {
        QCOMPARE(first.Open(pty.SlavePath()), Failure::Opened);
        path = pty.SlavePath();
    } else if (target == QLatin1String("pty-link")) {
        QCOMPARE(first.Open(pty.SlavePath()), Failure::Opened);
        path = link;
    } else if (target == QLatin1String("pty-held-by-link")) {
        QCOMPARE(first.Open(link), Failure::Opened);
        path = pty.SlavePath();
    } else {
        // Rows that are not about the pty leave first closed, so second is the only opener.
        path = target.startsWith(QLatin1Char('/')) ? target : dir.filePath(target);
    }
    // Checks that a successful open is also what LastOpenResult reports afterwards.
    if (first.IsOpen())
        QCOMPARE(first.LastOpenResult(), Failure::Opened);

    SerialLink second;
    // Open's return value and LastOpenResult are both checked, so they must agree on the refusal.
    QVERIFY(second.Open(path) != Failure::Opened);
    // The texts are compared first so that a mismatch prints readable reasons instead of enum
    // numbers. The enum comparison after it still decides the row.
    QCOMPARE(Named(second.LastOpenResult()), Named(expected));
    QCOMPARE(second.LastOpenResult(), expected);
    QVERIFY(!second.IsOpen());
    QVERIFY(!second.LastErrorText().isEmpty());
    // On a refusal PortName keeps the path exactly as requested, even a link, and does not resolve
    // it.
    QCOMPARE(second.PortName(), path);
    // From here on, only the pty rows, which have a first user, continue.
    if (!first.IsOpen())
        return;

    // The refusal took nothing from the first user: its port stays exclusive and carries
    // lines both ways.
    QVERIFY(first.IsOpen());
    // The second open failing must not clear the exclusive flag the first user holds on the
    // terminal.
    QCOMPARE(ExclusiveMode(pty.SlavePath()), 1);
    QByteArray atMaster;
    connect(&pty, &PtyPort::BytesReceived, this,
            [&atMaster](const QByteArray& bytes) { atMaster += bytes; });
    QStringList atLink;
    connect(&first, &Link::LineReceived, this,
            [&atLink](const QString& line) { atLink.append(line); });
    // The line goes out with its CR LF and reaches the master side byte for byte. In the other
    // direction, LineReceived hands over the line without its CR LF.
    first.Write("$$91,7,*45941\r\n");
    QTRY_COMPARE(atMaster, QByteArray("$$91,7,*45941\r\n"));
    pty.Write("$$30,7,*1\r\n");
    QTRY_COMPARE(atLink, QStringList{QStringLiteral("$$30,7,*1")});

    // Closing hands the port on.
    first.Close();
    // The same object that was refused opens the path once the first user has closed; its last
    // result turns to Opened.
    QCOMPARE(second.Open(path), Failure::Opened);
    QCOMPARE(second.LastOpenResult(), Failure::Opened);
    second.Close();
}

void TestSerialOpen::withoutRights() {
    // The superuser bypasses file modes, so an empty mode would not refuse the open and the row
    // would prove nothing.
    if (::geteuid() == 0)
        QSKIP("the superuser is never refused");
    PtyPort pty;
    QString error;
    QVERIFY2(pty.Open(&error), qPrintable(error));
    // Clearing every permission bit on the slave leaves a terminal that exists but cannot be
    // opened, which must read as NoPermission.
    QVERIFY(QFile::setPermissions(pty.SlavePath(), QFileDevice::Permissions()));
    SerialLink link;
    QVERIFY(link.Open(pty.SlavePath()) != Failure::Opened);
    QCOMPARE(Named(link.LastOpenResult()), Named(Failure::NoPermission));
}

// For each language, every failure text must be non-empty and differ from the others, and Opened
// must have no text. Two texts are then pinned word for word.
void TestSerialOpen::failureTexts() {
    const QList<Failure> failures{Failure::NotFound, Failure::NotSerial, Failure::Busy,
                                  Failure::NoPermission, Failure::Other};
    // The quint16 casts give the braced list a single element type for the range loop.
    for (quint16 language : {quint16(LangEnglish), quint16(LangBulgarian)}) {
        SetUiLanguage(language);
        QStringList texts;
        for (Failure failure : failures) {
            const QString text = Link::OpenResultText(failure);
            QVERIFY(!text.isEmpty());
            QVERIFY2(!texts.contains(text), qPrintable(text));
            texts.append(text);
        }
        QVERIFY(Link::OpenResultText(Failure::Opened).isEmpty());
    }
    SetUiLanguage(LangBulgarian);
    QCOMPARE(Link::OpenResultText(Failure::Busy),
             QStringLiteral("зает (отворен от друга програма)"));
    // The test ends with the language set to English.
    SetUiLanguage(LangEnglish);
    QCOMPARE(Link::OpenResultText(Failure::NoPermission),
             QStringLiteral("no permission (the user must be in the dialout group)"));
}

QTEST_GUILESS_MAIN(TestSerialOpen)
#include "tst_serialopen.moc"
