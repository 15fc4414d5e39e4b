// The pieces of korvel-cli that do not need a device: the command line, the questions on a
// terminal, the progress line.

#include "CliOptions.h"
#include "ProgressLine.h"
#include "TerminalDialogs.h"
#include "resources/StringTable.h"
#include "transport/PortOption.h"

#include <QTextStream>
#include <QtTest>

// Tests the CLI's device-free pieces in-process: ParseCliArguments filling CliOptions,
// TerminalDialogs answering yes/no questions, ProgressLine drawing a line and its rate text, and
// ParsePortOption splitting a --port value. Each data-driven slot reads the rows of its _data twin
// through QFETCH and QTEST. init and cleanup set the interface language to English around every
// slot, so the texts fetched with LoadText match what the code prints, and a slot that switches
// language cannot affect the next one.
class TestCliParts : public QObject {
    Q_OBJECT
private slots:
    void init() { SetUiLanguage(LangEnglish); }
    void cleanup() { SetUiLanguage(LangEnglish); }
    void options_data();
    void options();
    void waitOptions_data();
    void waitOptions();
    void questions_data();
    void questions();
    void progressLineOnlyOnATerminal();
    void transferRate_data();
    void transferRate();
    void portOption_data();
    void portOption();
};

void TestCliParts::options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("capture");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("commandArguments");
    const QString automatic = QStringLiteral("auto");
    // Without --port the port is "auto". Without --lang the language is -1, and nothing else is
    // set.
    QTest::newRow("defaults") << QStringList{QStringLiteral("info")} << automatic << false << false
                              << QString() << -1 << QStringLiteral("info") << QStringList{};
    // Each option's value is given as a separate argument. --lang BG gives 0 here and en gives 1
    // in the next row, so upper and lower case codes are both accepted.
    QTest::newRow("everything, values apart")
        << QStringList{QStringLiteral("--port"),    QStringLiteral("/dev/ttyUSB0"),
                       QStringLiteral("--yes"),     QStringLiteral("--verbose"),
                       QStringLiteral("--capture"), QStringLiteral("cap.txt"),
                       QStringLiteral("--lang"),    QStringLiteral("BG"),
                       QStringLiteral("save"),      QStringLiteral("f.txt")}
        << QStringLiteral("/dev/ttyUSB0") << true << true << QStringLiteral("cap.txt") << 0
        << QStringLiteral("save") << QStringList{QStringLiteral("f.txt")};
    // Options may follow the command, values may be joined with =, and -y is the short form of
    // --yes. The remaining words stay as arguments in their original order.
    QTest::newRow("values joined, options after the command")
        << QStringList{QStringLiteral("output"), QStringLiteral("1"),  QStringLiteral("--port=usb"),
                       QStringLiteral("set"),    QStringLiteral("-y"), QStringLiteral("--lang=en")}
        << QStringLiteral("usb") << true << false << QString() << 1 << QStringLiteral("output")
        << QStringList{QStringLiteral("1"), QStringLiteral("set")};
    // After -- every word is an argument, so a file named --yes reaches the command and AssumeYes
    // stays false.
    QTest::newRow("a file named like an option after --")
        << QStringList{QStringLiteral("upload"), QStringLiteral("--"), QStringLiteral("--yes")}
        << automatic << false << false << QString() << -1 << QStringLiteral("upload")
        << QStringList{QStringLiteral("--yes")};
}

void TestCliParts::waitOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("chunkWait");
    QTest::addColumn<int>("restartWait");
    QTest::addColumn<bool>("noWait");
    QTest::addColumn<int>("unitTimeout");
    // -1 in each wait field means that option was not given.
    QTest::newRow("not given") << QStringList{"restart"} << true << -1 << -1 << false << -1;
    // A chunk wait of 0 is accepted, unlike the restart and unit waits of 0 below.
    QTest::newRow("no bound on the chunk wait")
        << QStringList{"--chunk-wait", "0", "firmware", "f.dat"} << true << 0 << -1 << false << -1;
    QTest::newRow("joined") << QStringList{"--restart-wait=30", "restart"} << true << -1 << 30
                            << false << -1;
    QTest::newRow("no wait") << QStringList{"restart", "--no-wait"} << true << -1 << -1 << true
                             << -1;
    QTest::newRow("a restart needs a bound")
        << QStringList{"--restart-wait", "0", "restart"} << false << -1 << -1 << false << -1;
    QTest::newRow("not a number") << QStringList{"--chunk-wait", "x", "firmware", "f.dat"} << false
                                  << -1 << -1 << false << -1;
    // 3601 seconds, one past an hour, is refused.
    QTest::newRow("beyond an hour") << QStringList{"--chunk-wait=3601", "firmware", "f.dat"}
                                    << false << -1 << -1 << false << -1;
    QTest::newRow("a bound per unit") << QStringList{"--unit-timeout", "30", "provision", "--all"}
                                      << true << -1 << -1 << false << 30;
    // --unit-timeout=0 is refused, while 30 in the row above is accepted.
    QTest::newRow("no unit without a bound")
        << QStringList{"--unit-timeout=0", "provision", "--all"} << false << -1 << -1 << false
        << -1;
}

void TestCliParts::waitOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    CliOptions o;
    QString error;
    QCOMPARE(ParseCliArguments(arguments, &o, &error), valid);
    if (!valid) {
        // The part of the first argument before any '=' must appear in the error. Each refused row
        // puts the offending option first, so --chunk-wait=3601 must be reported by the name
        // --chunk-wait.
        QVERIFY2(error.contains(arguments.first().section(QLatin1Char('='), 0, 0)),
                 qPrintable(error));
        return;
    }
    // QTEST compares each field with the named column of the current row. It is reached only for
    // rows that parsed.
    QTEST(o.ChunkWaitSeconds, "chunkWait");
    QTEST(o.RestartWaitSeconds, "restartWait");
    QTEST(o.NoWait, "noWait");
    QTEST(o.UnitTimeoutSeconds, "unitTimeout");
}

void TestCliParts::options() {
    QFETCH(QStringList, arguments);
    CliOptions o;
    QString error;
    // Every row here must parse. Refusals are covered by waitOptions.
    QVERIFY2(ParseCliArguments(arguments, &o, &error), qPrintable(error));
    QTEST(o.Port, "port");
    QTEST(o.AssumeYes, "yes");
    QTEST(o.Verbose, "verbose");
    QTEST(o.CapturePath, "capture");
    QTEST(o.Language, "language");
    QTEST(o.Command, "command");
    QTEST(o.Arguments, "commandArguments");
}

void TestCliParts::questions_data() {
    QTest::addColumn<bool>("assumeYes");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("declined");
    // --yes answers yes without reading input and without printing anything, with or without a
    // terminal.
    QTest::newRow("--yes, no terminal") << true << false << QString() << true << false;
    QTest::newRow("--yes on a terminal asks nothing") << true << true << QString() << true << false;
    // With no terminal to answer and no --yes, the question is declined.
    QTest::newRow("no terminal, no --yes") << false << false << QString() << false << true;
    QTest::newRow("y") << false << true << QStringLiteral("y\n") << true << false;
    // Blanks around the answer and its letter case are ignored.
    QTest::newRow("YES") << false << true << QStringLiteral(" YES \n") << true << false;
    // A yes word in another interface language is accepted even while English is set.
    QTest::newRow("да") << false << true << QStringLiteral("да\n") << true << false;
    QTest::newRow("n") << false << true << QStringLiteral("n\n") << false << true;
    // An empty line, end of input, and any word besides the accepted yes forms all count as no and
    // set Declined. "yep" shows that only exact words count.
    QTest::newRow("empty line") << false << true << QStringLiteral("\n") << false << true;
    QTest::newRow("end of input") << false << true << QString() << false << true;
    QTest::newRow("anything else") << false << true << QStringLiteral("yep\n") << false << true;
}

void TestCliParts::questions() {
    QFETCH(bool, assumeYes);
    QFETCH(bool, terminal);
    QFETCH(QString, typed);
    QString written;
    QTextStream messages(&written);
    QString input = typed;
    QTextStream answers(&input);
    // Passing nullptr for the answer stream is how the no-terminal case is built.
    TerminalDialogs dialogs(messages, terminal ? &answers : nullptr, assumeYes);
    const QString question = LoadText(302);
    QTEST(dialogs.AskYesNo(question), "answer");
    QTEST(dialogs.Declined(), "declined");
    messages.flush();
    // With --yes nothing is written. Otherwise the question comes first, followed by one of two
    // texts depending on whether a terminal could answer.
    if (assumeYes) {
        QVERIFY2(written.isEmpty(), qPrintable(written));
    } else {
        QVERIFY2(written.startsWith(question), qPrintable(written));
        if (terminal)
            QVERIFY(written.contains(LoadText(764)));
        else
            QVERIFY(written.contains(LoadText(765)));
    }
}

void TestCliParts::progressLineOnlyOnATerminal() {
    QString piped;
    QTextStream pipe(&piped);
    {
        // With false, meaning not a terminal, Show writes nothing, not even when the line ends at
        // the close of the block.
        ProgressLine line(pipe, false);
        line.Show(QStringLiteral("Upload"), 3, 10);
    }
    pipe.flush();
    QVERIFY2(piped.isEmpty(), qPrintable(piped));

    QString shown;
    QTextStream terminal(&shown);
    {
        // Each ProgressLine ends with its block before the flush, so anything it writes as it ends
        // is captured.
        ProgressLine line(terminal, true);
        line.Show(QStringLiteral("Upload"), 10, 100);
        line.Show(QStringLiteral("Upload"), 9, 10);
    }
    terminal.flush();
    // Rewritten in place, the shorter text blanks out the rest, one line end at the end.
    const QString first = ProgressLine::Format(QStringLiteral("Upload"), 10, 100);
    const QString second = ProgressLine::Format(QStringLiteral("Upload"), 9, 10);
    QCOMPARE(first, QStringLiteral("Upload  10 / 100  (10 %)"));
    // Each draw starts with a carriage return. The second, shorter text is padded with as many
    // spaces as it is shorter than the first, so no characters of the longer text remain visible,
    // and a single newline ends the output.
    QCOMPARE(shown, QLatin1Char('\r') + first + QLatin1Char('\r') + second +
                        QString(first.size() - second.size(), QLatin1Char(' ')) +
                        QLatin1Char('\n'));
}

void TestCliParts::transferRate_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QString>("text");
    // 500 bytes in 1000 ms is 500 B/s. The 1500 bytes left take 3 s at that rate, shown as m:ss,
    // so 0:03.
    QTest::newRow("bytes") << qint64(500) << qint64(1000) << qint64(1500)
                           << QStringLiteral("500 B/s, 0:03 left");
    // 2048 bytes in 500 ms is 4096 B/s, shown in 1024-byte units as 4.0 KB/s. 4096*70 bytes left
    // take 70 s, shown as 1:10.
    QTest::newRow("kilobytes") << qint64(2048) << qint64(500) << qint64(4096 * 70)
                               << QStringLiteral("4.0 KB/s, 1:10 left");
    // 3<<20 bytes in one second is 3.0 MB/s, and nothing left gives 0:00.
    QTest::newRow("megabytes, done")
        << qint64(3 << 20) << qint64(1000) << qint64(0) << QStringLiteral("3.0 MB/s, 0:00 left");
    // With no bytes sent, or in the next row no time elapsed, no rate can be derived and Rate
    // returns an empty string.
    QTest::newRow("nothing sent yet") << qint64(0) << qint64(800) << qint64(4096) << QString();
    QTest::newRow("no time passed") << qint64(256) << qint64(0) << qint64(4096) << QString();
}

void TestCliParts::transferRate() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, remaining);
    QFETCH(QString, text);
    QCOMPARE(ProgressLine::Rate(bytes, elapsedMs, remaining), text);
}

void TestCliParts::portOption_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("usbSerial");
    // auto and usb are recognised after trimming and regardless of letter case.
    QTest::newRow("auto") << QStringLiteral("auto") << int(PortOption::Auto) << QString()
                          << QString();
    QTest::newRow("AUTO, blanks") << QStringLiteral(" AUTO ") << int(PortOption::Auto) << QString()
                                  << QString();
    QTest::newRow("usb") << QStringLiteral("Usb") << int(PortOption::Usb) << QString() << QString();
    // Any other value is taken as a serial port path, trimmed of blanks.
    QTest::newRow("path") << QStringLiteral(" /dev/ttyUSB0 ") << int(PortOption::Serial)
                          << QStringLiteral("/dev/ttyUSB0") << QString();
    // Only the whole word counts, so usb0 is a path.
    QTest::newRow("a port named like a word")
        << QStringLiteral("usb0") << int(PortOption::Serial) << QStringLiteral("usb0") << QString();
    // Blanks alone give None.
    QTest::newRow("empty") << QStringLiteral("  ") << int(PortOption::None) << QString()
                           << QString();
    // usb: followed by a path selects that USB device node, with the prefix matched regardless of
    // case and the blanks trimmed.
    QTest::newRow("usb:PATH") << QStringLiteral(" usb:/dev/hidraw3 ") << int(PortOption::Usb)
                              << QStringLiteral("/dev/hidraw3") << QString();
    QTest::newRow("USB:PATH") << QStringLiteral("USB:/dev/hidraw3") << int(PortOption::Usb)
                              << QStringLiteral("/dev/hidraw3") << QString();
    // usb:serial= selects a USB unit by serial number, with the key matched regardless of case,
    // and leaves Path empty.
    QTest::newRow("usb:serial=SN")
        << QStringLiteral("usb:serial=2301000123") << int(PortOption::Usb) << QString()
        << QStringLiteral("2301000123");
    QTest::newRow("usb:Serial=SN") << QStringLiteral("usb:Serial=AB-7") << int(PortOption::Usb)
                                   << QString() << QStringLiteral("AB-7");
    // Neither names a unit: a name that opens nothing, never "any USB unit".
    QTest::newRow("usb:serial= without a number")
        << QStringLiteral("usb:serial=") << int(PortOption::Serial) << QStringLiteral("usb:serial=")
        << QString();
    // With nothing after the prefix, the whole text becomes a serial path, just as in the row
    // above.
    QTest::newRow("usb: without a path")
        << QStringLiteral("usb:") << int(PortOption::Serial) << QStringLiteral("usb:") << QString();
}

void TestCliParts::portOption() {
    QFETCH(QString, value);
    const PortOption option = ParsePortOption(value);
    // The enum is cast to int to match the int column.
    QTEST(int(option.What), "kind");
    QTEST(option.Path, "path");
    QTEST(option.UsbSerial, "usbSerial");
}

QTEST_GUILESS_MAIN(TestCliParts)
#include "tst_cli_parts.moc"
