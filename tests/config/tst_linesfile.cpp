// Settings and script files: reading (byte-order marks, UTF-8 without one, code page 1251, line
// ends, refusals), writing (1251, CR LF, a failed save keeps the old file), applying lines to
// the settings and the page's load and save with the operator's dialogs.

#include "common/FileBytes.h"
#include "common/ScriptedDialogs.h"
#include "common/ScriptedPeer.h"
#include "config/LinesFile.h"
#include "config/SettingsFile.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/OperationGate.h"
#include "protocol/TrafficLog.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Writing past this many bytes fails with "File too large" for this process, whoever runs it
// (permission bits do not stop the superuser, a file size limit does).
class FileSizeLimit {
public:
    // Saves the current limit, then ignores SIGXFSZ so that a write past the limit fails with an
    // error (EFBIG) and the test reads that error, instead of the signal's default action ending
    // the whole process.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered and the hard limit is left as it was, so the destructor
        // may raise the soft limit back without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the size limit before the signal action, so no write can cross the lowered limit
    // while SIGXFSZ is back at its default and would kill the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // Limits as they were before construction, put back by the destructor.
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// One link layer without a port, enough to apply lines through the parser.
struct Parser {
    // Members are built in declaration order, and exchange and dispatcher take references to the
    // ones above them, so this order must stay.
    TrafficLog log;
    Exchange exchange{log};
    Dispatcher dispatcher{exchange, log};
    OperationGate gate;
    ScriptedDialogs dialogs;
    QStringList applied; // "command=value" per handled line

    // Notices go to the scripted dialogs so tests can check that no box was shown. Each handler
    // records field 2 of its frame, so "$$381,9,25" is recorded as "381=25".
    Parser() {
        dispatcher.SetNotices(dialogs.Sink());
        for (qint16 command : {qint16(375), qint16(381), qint16(384)})
            dispatcher.RegisterHandler(command, [this](const FrameFields& f) {
                applied.append(QStringLiteral("%1=%2").arg(f.Command()).arg(f.Integer(2)));
            });
        dispatcher.RegisterHandler(102, [this](const FrameFields& f) {
            applied.append(QStringLiteral("102=") + f.Text(2));
        });
    }
};

} // namespace

// Each test runs alone, with its own temporary folder and its own link objects, so no state passes
// from one test to the next.
class TestLinesFile : public QObject {
    Q_OBJECT

private slots:
    // A final line end adds no empty line, but a blank line before it is kept. CR, LF and CR LF
    // each end one line, and blanks are never trimmed.
    void splitLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one line, no end") << "a" << QStringList{"a"};
        QTest::newRow("final line end adds nothing") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("LF only") << "a\nb\n" << QStringList{"a", "b"};
        QTest::newRow("mixed ends") << "a\r\nb\nc" << QStringList{"a", "b", "c"};
        QTest::newRow("lone CR ends a line") << "a\rb" << QStringList{"a", "b"};
        QTest::newRow("blank line in the middle") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
        QTest::newRow("blank line at the end") << "a\r\n\r\n" << QStringList{"a", ""};
        QTest::newRow("only a line end") << "\n" << QStringList{""};
        QTest::newRow("blanks kept") << "  a ,\t\n" << QStringList{"  a ,\t"};
    }

    // The same table checks both the free function and ScriptDocument::SetText, so the two must
    // split text the same way.
    void splitLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitTextLines(text), lines);
        ScriptDocument doc;
        doc.SetText(text);
        QCOMPARE(doc.Lines(), lines);
    }

    // Each row's bytes are written to a real file and then read with ReadLinesFile, so decoding
    // and splitting are tested together.
    void readFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("1251 with CR LF")
            << QByteArray("$$102,1,\xCF\xEE\xEC\xEF\xE0\r\n$$381,2,5\r\n")
            << QStringList{u"$$102,1,Помпа"_qs, "$$381,2,5"};
        QTest::newRow("1251 with LF, no final end")
            << QByteArray("$$381,2,5\n$$375,3,3") << QStringList{"$$381,2,5", "$$375,3,3"};
        QTest::newRow("every upper byte of 1251")
            << QByteArray("\x80\x88\x98\xA8\xB9\xFF") << QStringList{u"Ђ€\u0098Ё№я"_qs};
        QTest::newRow("UTF-8 with mark")
            << QByteArray("\xEF\xBB\xBF\xD0\x9F\xD0\xBE\r\nx\r\n") << QStringList{u"По"_qs, "x"};
        // The length is given because the data holds zero bytes, and the char* constructor would
        // stop at the first of them.
        QTest::newRow("UTF-16 LE with mark")
            << QByteArray("\xFF\xFE\x1F\x04\x3E\x04\r\0\n\0x\0", 12) << QStringList{u"По"_qs, "x"};
        QTest::newRow("UTF-16 BE with mark")
            << QByteArray("\xFE\xFF\x04\x1F\x04\x3E\0\n\0x", 10) << QStringList{u"По"_qs, "x"};
        QTest::newRow("UTF-8 without mark")
            << QByteArray("$$102,1,\xD0\x9F\xD0\xBE\xD0\xBC\xD0\xBF\xD0\xB0\r\n")
            << QStringList{u"$$102,1,Помпа"_qs};
        // A byte-order mark with nothing after it gives no lines, the same as an empty file.
        QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QStringList();
        QTest::newRow("empty file") << QByteArray() << QStringList();
        // A file of exactly kMaxLinesFileBytes is read, while one byte more is refused (see
        // readRefused_data), so the limit includes its own value.
        QTest::newRow("largest accepted")
            << QByteArray(kMaxLinesFileBytes, 'x') << QStringList{QString(kMaxLinesFileBytes, 'x')};
    }

    // Without a mark: UTF-8 when the bytes are valid UTF-8 (an editor's save), else 1251
    // (the tool's own files).
    void decode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8 without mark, Cyrillic")
            << QByteArray("\xD0\x9F\xD0\xBE\xD0\xBC\xD0\xBF\xD0\xB0 \xE2\x84\x96"
                          "2")
            << u"Помпа №2"_qs;
        // Pure ASCII decodes the same either way. Line ends are kept here because decoding does
        // not split lines.
        QTest::newRow("ASCII only")
            << QByteArray("$$381,2,5\r\n// note\r\n") << QStringLiteral("$$381,2,5\r\n// note\r\n");
        QTest::newRow("1251 Cyrillic") << QByteArray("\xCF\xEE\xEC\xEF\xE0") << u"Помпа"_qs;
        QTest::newRow("1251 device name")
            << QByteArray("\xCF\xEE\xEC\xEF\xE5\xED\xE0 \xF1\xF2\xE0\xED\xF6\xE8\xFF \xB9"
                          "2 \xAB\xD1\xE5\xE2\xE5\xF0\xBB")
            << u"Помпена станция №2 «Север»"_qs;
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF\xD0\x9F\xD0\xBE") << u"По"_qs;
        // With a mark the encoding is fixed, so a bad byte becomes U+FFFD and the decoder does not
        // fall back to 1251.
        QTest::newRow("UTF-8 with mark, invalid inside")
            << QByteArray("\xEF\xBB\xBF\xD0\x9F\xCF") << u"П\uFFFD"_qs;
        QTest::newRow("UTF-16 LE with mark")
            << QByteArray("\xFF\xFE\x1F\x04\x3E\x04", 6) << u"По"_qs;
        QTest::newRow("UTF-16 BE with mark")
            << QByteArray("\xFE\xFF\x04\x1F\x04\x3E", 6) << u"По"_qs;
        // One byte that cannot be UTF-8 and the whole file is 1251.
        QTest::newRow("invalid UTF-8 sequence")
            << QByteArray("\xD0\x9F\xD0\xBE \xCF\xEE") << u"РџРѕ По"_qs;
        // A sequence cut off at the end counts as invalid UTF-8, so the whole input is read as
        // 1251.
        QTest::newRow("UTF-8 cut inside a character") << QByteArray("\xD0\x9F\xD0") << u"РџР"_qs;
        // Overlong forms and encoded surrogates are also refused as UTF-8, and those bytes decode
        // as 1251 instead.
        QTest::newRow("overlong UTF-8") << QByteArray("\xC0\xAF") << u"АЇ"_qs;
        QTest::newRow("UTF-8 of a lone surrogate") << QByteArray("\xED\xA0\x80") << u"н\u00A0Ђ"_qs;
    }

    void decode() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeTextFile(bytes), text);
    }

    void readFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.txt");
        QVERIFY(WriteAll(path, bytes));
        // The list starts non-empty to show that a successful read replaces its contents instead
        // of appending to them.
        QStringList read{"previous"};
        QString reason;
        QVERIFY2(ReadLinesFile(path, &read, &reason), qPrintable(reason));
        QCOMPARE(read, lines);
    }

    void readRefused_data() {
        QTest::addColumn<QString>("name"); // "" = the folder itself
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "none.txt" << QByteArray() << "No such file or directory";
        // The system's text for a folder depends on the platform, so an empty expected reason
        // means only that some reason is given.
        QTest::newRow("a folder") << "" << QByteArray() << "";
        QTest::newRow("too large") << "big.txt" << QByteArray(kMaxLinesFileBytes + 1, 'x')
                                   << "The file is larger than 1048576 bytes.";
        // A known image header with zero bytes in it must be refused as binary, even though it has
        // a .txt-like chance of holding CR LF.
        QTest::newRow("binary") << "image.png" << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)
                                << "The file holds binary data, not text.";
        // A UTF-16 mark followed by a zero character is still refused as binary.
        QTest::newRow("UTF-16 binary") << "u16.txt" << QByteArray("\xFF\xFE\0\0a\0", 6)
                                       << "The file holds binary data, not text.";
    }

    void readRefused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = name.isEmpty() ? dir.path() : dir.filePath(name);
        // The missing-file and folder rows write nothing, so the path either does not exist or is
        // the folder itself.
        if (!bytes.isEmpty())
            QVERIFY(WriteAll(path, bytes));
        // A refused read must leave the caller's list exactly as it was.
        QStringList lines{"kept"};
        QString why;
        QVERIFY(!ReadLinesFile(path, &lines, &why));
        QCOMPARE(lines, QStringList{"kept"});
        QVERIFY(!why.isEmpty());
        if (!reason.isEmpty())
            QCOMPARE(why, reason);
    }

    void writeRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("script.txt");
        // Covers an empty line, a trailing comma, a comment, and characters that may be missing
        // from 1251.
        const QStringList lines{u"$$102,3,Помпа"_qs, "", "$$233,4,1,", "// note", u"€ ✓"_qs};
        QString reason;
        QVERIFY2(WriteLinesFile(path, lines, &reason), qPrintable(reason));
        // 1251, CR LF after every line, no mark; a character 1251 lacks becomes "?".
        QCOMPARE(
            ReadAll(path),
            QByteArray("$$102,3,\xCF\xEE\xEC\xEF\xE0\r\n\r\n$$233,4,1,\r\n// note\r\n\x88 ?\r\n"));
        // Reading the saved file back shows which characters survived the trip through 1251. Only
        // the last line differs from what was written.
        QStringList read;
        QVERIFY(ReadLinesFile(path, &read, &reason));
        QStringList expected = lines;
        expected.last() = u"€ ?"_qs;
        QCOMPARE(read, expected);

        // An empty list gives a zero-byte file, with no lone CR LF in it.
        QVERIFY(WriteLinesFile(path, {}, &reason));
        QCOMPARE(ReadAll(path), QByteArray());
    }

    void failedSaveKeepsOldFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sizeLimit");
        // The old file exists and the save runs under a size limit, so writing fails after it has
        // started.
        QTest::newRow("write fails part-way") << "old.txt" << true;
        // No file exists beforehand, so afterwards the folder must still hold no files at all.
        QTest::newRow("folder missing") << "no/such/folder/old.txt" << false;
        QTest::newRow("target is a folder") << "folder" << false;
    }

    void failedSaveKeepsOldFile() {
        QFETCH(QString, name);
        QFETCH(bool, sizeLimit);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QByteArray old("$$381,1,5\r\n$$375,2,3\r\n");
        if (name == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(name));
        else if (sizeLimit)
            QVERIFY(WriteAll(path, old));

        ScriptDocument doc;
        // 200 lines of 32 characters plus CR LF come to 6800 bytes, far over the 1000-byte limit
        // set below.
        doc.SetLines(QStringList(200, QStringLiteral("$$381,1,25 // a line long enough")));
        TrafficLog log;
        Exchange exchange(log);
        Dispatcher dispatcher(exchange, log);
        OperationGate gate;
        ScriptedDialogs dialogs;
        ScriptTransfer transfer(doc, exchange, dispatcher, gate);
        transfer.SetNotices(dialogs.Sink());
        dialogs.FilePath = path;
        bool saved = true;
        if (sizeLimit) {
            // The limit lives only in this block, so it is lifted before the checks below read and
            // list files.
            FileSizeLimit limit(1000);
            saved = transfer.SaveScriptFile(path);
        } else {
            saved = transfer.SaveScriptFile(path);
        }
        QVERIFY(!saved);
        // The old contents must survive the failed write byte for byte.
        if (sizeLimit)
            QCOMPARE(ReadAll(path), old);
        // No half-written temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 sizeLimit ? QStringList{"old.txt"} : QStringList());
        // Exactly one box is shown, with no extra confirmation or second error.
        QCOMPARE(dialogs.Boxes.size(), 1); // the error
        QCOMPARE(dialogs.Boxes.at(0).kind, QStringLiteral("error"));
        const QString text = dialogs.Boxes.at(0).text;
        // The box starts with a fixed sentence naming the path, and the next check requires a
        // reason after it.
        QVERIFY2(text.startsWith(QStringLiteral("The file ") + path + " could not be saved.\n"),
                 qPrintable(text));
        QVERIFY2(text.size() >
                     (QStringLiteral("The file ") + path + " could not be saved.\n").size(),
                 qPrintable(text));
        // Under the size limit, the reason is the system's text for EFBIG.
        if (sizeLimit)
            QVERIFY2(text.endsWith(QStringLiteral("File too large")), qPrintable(text));
    }

    void applySettingsLines_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("applied");
        QTest::addColumn<QList<int>>("skipped"); // line numbers, from 1
        QTest::newRow("comment and blanks after the message")
            << QStringList{"$$381,9,25 // call time"} << QStringList{"381=25"} << QList<int>{};
        QTest::newRow("blanks around")
            << QStringList{"  $$375,1,3  \t"} << QStringList{"375=3"} << QList<int>{};
        // A line copied from the traffic log still has its checksum trailer, which is removed
        // before the line is applied.
        QTest::newRow("copied from the traffic log with its trailer")
            << QStringList{AddCrcTrailer("$$381,4,30")} << QStringList{"381=30"} << QList<int>{};
        // The trailer's checksum is not checked for file lines, so a wrong one still applies.
        QTest::newRow("trailer with a wrong checksum")
            << QStringList{"$$384,4,12,*1"} << QStringList{"384=12"} << QList<int>{};
        // Comment-only, empty and blank lines (a lone CR counts as blank) apply nothing and are
        // not reported as skipped.
        QTest::newRow("comment-only, empty and blank lines")
            << QStringList{"// $$381,1,7", "", "   ", "\t\r"} << QStringList() << QList<int>{};
        QTest::newRow("comment cuts a text value")
            << QStringList{"$$102,1,http://x"} << QStringList{"102=http:"} << QList<int>{};
        // Lines with no leading marker, no fields, a non-numeric sequence field or an empty
        // command are each reported by their number.
        QTest::newRow("not messages")
            << QStringList{"381,1,5", "x$$381,1,5", "$$381", "$$381,x,5", "$$,1,5"} << QStringList()
            << QList<int>{1, 2, 3, 4, 5};
        // A bad value or an unknown command skips only that line, and the lines after it still
        // apply.
        QTest::newRow("bad value and unknown code skipped, the rest applies")
            << QStringList{"$$381,1,abc", "$$999,2,1", "$$375,3,4"} << QStringList{"375=4"}
            << QList<int>{1, 2};
        QTest::newRow("in order") << QStringList{"$$381,1,5", "$$381,2,6"}
                                  << QStringList{"381=5", "381=6"} << QList<int>{};
    }

    void applySettingsLines() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, applied);
        Parser p;
        QList<int> skipped;
        // Only the numbers of the skipped lines are compared. QTEST matches them against the row's
        // "skipped" column.
        for (const SkippedLine& line : ApplySettingsLines(p.dispatcher, lines).Skipped)
            skipped << line.Number;
        QTEST(skipped, "skipped");
        QCOMPARE(p.applied, applied);
        // Skipped lines show no box. They are only reported in the result.
        QVERIFY(p.dialogs.Boxes.isEmpty());
    }

    // A device error line in a file is not the device's: no box, the line is skipped.
    void deviceErrorLineIsSkipped() {
        Parser p;
        // The device error line is the first line, and the second must still apply after it.
        const AppliedSettings result =
            ApplySettingsLines(p.dispatcher, {"$$5,1,SIM card missing", "$$381,2,5"});
        QVERIFY(p.dialogs.Boxes.isEmpty());
        QCOMPARE(result.Skipped.size(), 1);
        QCOMPARE(result.Skipped.at(0).Number, 1);
        QCOMPARE(p.applied, QStringList{"381=5"});
    }

    // A version line in a file leaves what the tool knows of the device as it was.
    void versionLineIsSkipped() {
        Parser p;
        // The identity registers its own handlers on this dispatcher, so if the version line
        // reached them, the version fields would change from zero.
        DeviceIdentity identity;
        identity.RegisterHandlers(p.dispatcher);
        const AppliedSettings result =
            ApplySettingsLines(p.dispatcher, {"$$90,1,KORVEL FW: 2.20 HW: 2.20 // from the log"});
        QCOMPARE(result.Skipped.size(), 1);
        QCOMPARE(identity.FwVersion, 0);
        QCOMPARE(identity.HwVersion, 0);
    }

    // Every line, even an empty line or a comment, gets ",*" and a checksum added. A line ending
    // in a comma still gets a second comma.
    void frameScriptLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("sent");
        QTest::newRow("message") << "$$91,1"
                                 << "$$91,1,*45941";
        QTest::newRow("empty line") << ""
                                    << ",*1054";
        QTest::newRow("ends with a comma") << "$$91,1,"
                                           << "$$91,1,,*1878";
        QTest::newRow("comment line") << "// note"
                                      << "// note,*3122";
        // The checksum is taken over the line's 1251 bytes, not over its UTF-16 text.
        QTest::newRow("checksum over 1251 bytes")
            << u"$$102,3,Помпа"_qs << u"$$102,3,Помпа,*43741"_qs;
    }

    void frameScriptLine() {
        QFETCH(QString, line);
        QFETCH(QString, sent);
        QCOMPARE(ScriptTransfer::FrameScriptLine(line), sent);
    }

    void scriptLineSeqNo_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("seq"); // -1: none
        QTest::newRow("message") << "$$381,7,25" << 7;
        QTest::newRow("blanks before") << "  $$381,12" << 12;
        QTest::newRow("no sequence field") << "$$381" << -1;
        QTest::newRow("empty sequence field") << "$$381,,5" << -1;
        QTest::newRow("not a number") << "$$381,x,5" << -1;
        QTest::newRow("no marker") << "381,7,5" << -1;
        QTest::newRow("comment") << "// $$381,7,5" << -1;
        QTest::newRow("empty") << "" << -1;
        // The sequence number is cut to 16 bits: 65537 mod 65536 gives 1.
        QTest::newRow("kept to 16 bits") << "$$381,65537,5" << 1;
    }

    void scriptLineSeqNo() {
        QFETCH(QString, line);
        QFETCH(int, seq);
        // The 4242 preset shows that a line without a sequence number leaves the output untouched.
        quint16 got = 4242;
        QCOMPARE(ScriptTransfer::ScriptLineSeqNo(line, &got), seq >= 0);
        QCOMPARE(int(got), seq >= 0 ? seq : 4242);
    }

    void loadAndSaveScriptFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("unit.txt");
        // The file holds a comment after a message, a blank line, and CR LF line ends.
        QVERIFY(WriteAll(path, "$$381,40,25 // call time\r\n\r\n$$375,41,3\r\n"));
        Parser p;
        ScriptDocument doc;
        doc.SetLines({"old"});
        ScriptTransfer transfer(doc, p.exchange, p.dispatcher, p.gate);
        transfer.SetNotices(p.dialogs.Sink());
        QStringList events;
        // The handler records the script's lines at the moment the page is asked for, so
        // "page:old" shows the page comes forward before the lines change.
        QObject::connect(&transfer, &ScriptTransfer::ScriptPageWanted,
                         [&] { events.append("page:" + doc.Lines().join('|')); });
        QObject::connect(&doc, &ScriptDocument::LinesChanged, [&] { events.append("lines"); });

        // Unreadable: its error, the script keeps its lines, no setting changes.
        QVERIFY(!transfer.LoadScriptFile(dir.filePath("missing.txt")));
        QCOMPARE(doc.Lines(), QStringList{"old"});
        QCOMPARE(p.dialogs.Boxes.last().kind, QStringLiteral("error"));
        QCOMPARE(p.dialogs.Boxes.last().text,
                 QStringLiteral("The file %1 could not be read.\nNo such file or directory")
                     .arg(dir.filePath("missing.txt")));
        QVERIFY(p.applied.isEmpty());

        // Read: the page comes to the front, the script is the file, the settings are applied.
        events.clear();
        p.dialogs.Boxes.clear();
        QVERIFY(transfer.LoadScriptFile(path));
        // The page is brought forward first, and the lines change signal follows it once.
        QCOMPARE(events, (QStringList{"page:old", "lines"}));
        QCOMPARE(doc.Lines(), (QStringList{"$$381,40,25 // call time", "", "$$375,41,3"}));
        // The comment is removed from the applied value and the blank line applies nothing.
        QCOMPARE(p.applied, (QStringList{"381=25", "375=3"}));
        QVERIFY(p.dialogs.Boxes.isEmpty());

        // Saved again: the same bytes.
        const QString copy = dir.filePath("copy.txt");
        QVERIFY(transfer.SaveScriptFile(copy));
        // The copy matches the original because saving writes 1251 with CR LF after each line, the
        // same form the file was read in.
        QCOMPARE(ReadAll(copy), ReadAll(path));
    }

    // Not connected: the first line fails at once, nothing is written, and the box names the
    // line and why.
    void sendWithoutLink() {
        Parser p;
        ScriptDocument doc;
        doc.SetLines({"$$381,7,25", "$$375,8,3"});
        ScriptTransfer transfer(doc, p.exchange, p.dispatcher, p.gate);
        transfer.SetNotices(p.dialogs.Sink());
        QStringList busy;
        // Records each change of the gate as "busy" or "idle", with ", held" added when the second
        // flag is set.
        QObject::connect(&p.gate, &OperationGate::BusyChanged, [&](bool on, bool held) {
            busy.append(QLatin1String(on ? "busy" : "idle") + QLatin1String(held ? ", held" : ""));
        });
        QSignalSpy progress(&transfer, &ScriptTransfer::UploadProgress);
        // An open link that would take every frame: only the connection's state stops them.
        ScriptedPeer peer(p.exchange, p.dispatcher);
        const Outcome outcome = transfer.SendScript();
        QVERIFY(!outcome.Ok());
        QCOMPARE(outcome.Why, Outcome::Cause::NotConnected);
        QCOMPARE(outcome.Step, QStringLiteral("script line 1"));
        QVERIFY(outcome.Told);
        QVERIFY(peer.Written.isEmpty());
        // The gate goes busy for the send and idle again when it fails. Both changes report it
        // held.
        QCOMPARE(busy, (QStringList{"busy, held", "idle, held"}));
        QVERIFY(!p.gate.Busy());
        // One progress report goes out before the first line fails.
        QCOMPARE(progress.size(), 1);
        QCOMPARE(p.dialogs.Boxes.size(), 1);
        QCOMPARE(p.dialogs.Boxes.at(0).kind, QStringLiteral("error"));
        // The box names the failed step, the cause with the request's command, and the line number
        // with its text.
        QCOMPARE(p.dialogs.Boxes.at(0).text,
                 QStringLiteral("Error in sending script.\n"
                                "script line 1: no device connected (request 381)\n"
                                "Line 1: $$381,7,25"));
        // After the failure the transfer no longer counts as sending, so another send may start.
        QVERIFY(!transfer.Sending());
    }
};

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLinesFile)
#include "tst_linesfile.moc"
