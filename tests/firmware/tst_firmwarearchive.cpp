// Firmware files as the operator picks them: made with korvel-mkfw (and with Info-ZIP for a
// foreign-made archive), checked by the tool in the order of its messages; the version rules
// against the device; the transfer image's chunks and checksum; the key file.

#include "FirmwareFixtures.h"
#include "common/ScriptedDialogs.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/FirmwareArchive.h"
#include "firmware/FirmwareUpdate.h"
#include "protocol/Frame.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

namespace {

// Texts are compared by id, so the checks follow the string table rather than fixed wording.
QString Text(quint16 id) {
    return LoadText(id);
}

// The tool's side: a session whose device has the given versions, and its update operation.
struct Tool {
    DeviceSession session;
    FirmwareUpdate& update = session.Firmware();
    ScriptedDialogs dialogs;

    // fw and hw are versions times 100, as the row names below show (212 is 2.12, 220 is 2.20).
    // Notices go to the scripted dialogs so each box is recorded, and the key is given directly,
    // so no key file on disk is looked up.
    explicit Tool(const FirmwareKey& key, int fw = 212, int hw = 220, int chunk = 256) {
        update.SetNotices(dialogs.Sink());
        FirmwareKeySource source;
        source.Key = key;
        update.SetKeySource(source);
        session.Identity().FwVersion = fw;
        session.Identity().HwVersion = hw;
        session.Identity().UpdateChunkSize = chunk;
    }
};

// Waits up to 30 seconds, and a program still running then gives false with output left untouched.
// Standard output and standard error are joined in that order. Success needs a normal exit with
// code 0.
bool RunProgram(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Writes the value little-endian into four existing bytes: 1001 (0x3E9) becomes E9 03 00 00 at
// positions at to at+3.
void PutLE32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

} // namespace

class TestFirmwareArchive : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Key files written once in initTestCase: the test key, and one with the same constants but
    // another password.
    QString m_keyFile;
    QString m_otherKeyFile;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // korvel-mkfw IMAGE OUT.dat --key <test key> [extra]
    QString Mkfw(const QString& name, const QByteArray& image, const QStringList& extra = {},
                 const QString& keyFile = QString()) {
        // The image is written as name.img beside name.dat. Any failure ends the whole test
        // program, so no data row ever holds a path to a file that was not made.
        const QString img = Path(name + QStringLiteral(".img"));
        const QString dat = Path(name + QStringLiteral(".dat"));
        if (!WriteFile(img, image))
            qFatal("cannot write %s", qPrintable(img));
        QString output;
        const QStringList args = QStringList{img, dat, QStringLiteral("--key"),
                                             keyFile.isEmpty() ? m_keyFile : keyFile} +
                                 extra;
        if (!RunProgram(QStringLiteral(KORVEL_MKFW_PROGRAM), args, &output))
            qFatal("korvel-mkfw failed: %s", qPrintable(output));
        return dat;
    }

    // Info-ZIP with the test key's password, then scrambled as a ".dat".
    QString ForeignDat(const QString& name, const QList<QByteArray>& entries) {
        // With -q quiet, -j storing only file names, and -P giving the test key's password. The
        // result is scrambled with the test key, like the tool's own files.
        QStringList args{QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-P"),
                         QString::fromLatin1(TestKey().Password()), Path(name + ".zip")};
        // Each entry is its own file, archived in list order, so entry i of the archive holds
        // entries[i].
        for (int i = 0; i < entries.size(); ++i) {
            const QString entry = Path(QStringLiteral("%1-%2.bin").arg(name).arg(i));
            WriteFile(entry, entries.at(i));
            args << entry;
        }
        QString output;
        if (!RunProgram(QStringLiteral("zip"), args, &output))
            qFatal("zip failed: %s", qPrintable(output));
        QByteArray archive = ReadFile(Path(name + ".zip"));
        TestKey().ScrambleFile(archive);
        const QString dat = Path(name + QStringLiteral(".dat"));
        WriteFile(dat, archive);
        return dat;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_keyFile = Path(QStringLiteral("test-key.ini"));
        QVERIFY(WriteFirmwareKeyFile(m_keyFile, TestKey()));
        // Only the password differs, so files made with it fail on encryption alone.
        FirmwareKey other = TestKey(); // same constants, another password
        other.SetPassword(QByteArrayLiteral("Another-password-for-the-test"
                                            "!"));
        m_otherKeyFile = Path(QStringLiteral("other-key.ini"));
        QVERIFY(WriteFirmwareKeyFile(m_otherKeyFile, other));
    }

    void rejectionsInOrder_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("box");  // kind of the one box shown; empty for none
        QTest::addColumn<QString>("text"); // its text
        QTest::addColumn<bool>("prepared");

        // One 3000-byte image with the default version 2.15 backs all four accepted rows, which
        // rejectionsInOrder checks against those numbers.
        const QByteArray good = MakeImage(3000);
        const QString ok;
        QTest::newRow("good, deflated") << Mkfw("good", good) << ok << ok << true;
        QTest::newRow("good, stored") << Mkfw("stored", good, {"--store"}) << ok << ok << true;
        QTest::newRow("entry without encryption")
            << Mkfw("plainentry", good, {"--no-encryption"}) << ok << ok << true;
        QTest::newRow("foreign archive (zip -P)")
            << ForeignDat("foreign", {good}) << ok << ok << true;

        WriteFile(Path("empty.dat"), QByteArray());
        QTest::newRow("empty file") << Path("empty.dat") << "error" << Text(315) << false;

        // The archive without its scrambling layer: a readable ZIP that the tool must still
        // refuse, with the same text as a wrong password.
        QByteArray plainZip = ReadFile(Mkfw("forplain", good));
        TestKey().UnscrambleFile(plainZip);
        WriteFile(Path("plain.zip"), plainZip);
        QTest::newRow("plain ZIP file") << Path("plain.zip") << "error" << Text(312) << false;
        QTest::newRow("wrong password")
            << Mkfw("wrongpw", good, {}, m_otherKeyFile) << "error" << Text(312) << false;
        QTest::newRow("wrong password, stored entry")
            << Mkfw("wrongpwstored", good, {"--store"}, m_otherKeyFile) << "error" << Text(312)
            << false;

        // Reads the file made by the "good" row above, so that row must stay before these.
        const QByteArray dat = ReadFile(Path("good.dat"));
        WriteFile(Path("truncated.dat"), dat.left(dat.size() / 2));
        QTest::newRow("truncated") << Path("truncated.dat") << "error" << Text(312) << false;
        // Cutting the last 10 bytes lands inside the end-of-central-directory record, which takes
        // at least 22 bytes.
        WriteFile(Path("tail.dat"), dat.left(dat.size() - 10));
        QTest::newRow("end of archive missing")
            << Path("tail.dat") << "error" << Text(312) << false;
        QByteArray garbage(4000, '\0');
        // 1000 words of four bytes fill all 4000 bytes. The fixed seed keeps the file the same on
        // every run.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(garbage.data()), 1000);
        WriteFile(Path("garbage.dat"), garbage);
        QTest::newRow("garbage") << Path("garbage.dat") << "error" << Text(312) << false;
        QByteArray flipped = dat;
        flipped[flipped.size() / 3] = char(flipped.at(flipped.size() / 3) ^ 0x55);
        WriteFile(Path("flipped.dat"), flipped);
        QTest::newRow("one byte damaged") << Path("flipped.dat") << "error" << Text(312) << false;

        // With no version marker the text is the same whether or not a tag is present, while a
        // version without a tag gets another. The version marker is therefore checked first.
        QTest::newRow("tag but no version marker")
            << Mkfw("noversion", MakeImage(500, QByteArray())) << "error" << Text(314) << false;
        QTest::newRow("no markers at all")
            << Mkfw("nomarkers", MakeImage(500, QByteArray(), QByteArray())) << "error" << Text(314)
            << false;
        QTest::newRow("version but no tag marker")
            << Mkfw("notag", MakeImage(500, "2.15", QByteArray())) << "error" << Text(313) << false;
        QTest::newRow("another product")
            << Mkfw("otherproduct", MakeImage(500, "2.15", "KORVEL_ROUTER")) << "error" << Text(313)
            << false;
        // The refused version text follows the message in single quotes, empty quotes for an empty
        // version.
        QTest::newRow("version text not a number")
            << Mkfw("nan", MakeImage(500, "2.1x")) << "error" << Text(362) + "'2.1x'" << false;
        QTest::newRow("version text empty")
            << Mkfw("emptyversion", MakeImage(500, "")) << "error" << Text(362) + "''" << false;
        // The good image in the second entry is not looked at; only the first entry, which lacks a
        // version marker, decides.
        QTest::newRow("foreign, good image only in the second entry")
            << ForeignDat("secondentry", {MakeImage(400, QByteArray()), good}) << "error"
            << Text(314) << false;
    }

    void rejectionsInOrder() {
        QFETCH(QString, file);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(bool, prepared);
        Tool tool(TestKey());
        // The empty file is refused before this reset, so the check at the end skips it.
        tool.update.RequestedChunk = 7; // the bookkeeping is reset by a file that is read
        QCOMPARE(tool.update.PrepareFirmwareImage(file), prepared);
        if (box.isEmpty()) {
            QCOMPARE(tool.dialogs.Boxes.size(), 0);
        } else {
            QCOMPARE(tool.dialogs.Boxes.size(), 1);
            QCOMPARE(tool.dialogs.Boxes.at(0).kind, box);
            QCOMPARE(tool.dialogs.Boxes.at(0).text, text);
        }
        QCOMPARE(tool.update.Image.Empty(), !prepared);
        if (prepared) {
            QCOMPARE(tool.update.Image.Version, 2.15);
            QCOMPARE(tool.update.Image.Size, 3000);
        }
        if (QFileInfo(file).size() > 0)
            QCOMPARE(tool.update.RequestedChunk, 0);
    }

    // A wrong password passes the one-byte check of traditional encryption about once in 256
    // archives; only the CRC, checked once the whole entry has been read, catches it.
    void wrongPasswordPassingTheCheckByte() {
        const QByteArray image = MakeImage(2000);
        const QByteArray right = TestKey().Password();
        FirmwareArchiveOptions options;
        options.Store = true;
        QByteArray archive;
        bool found = false;
        // Each attempt seals a stored entry with a different wrong password and tries to open it
        // with libzip using the right one. With about one chance in 256 per archive, 20000
        // attempts practically always find one.
        for (int attempt = 0; attempt < 20000 && !found; ++attempt) {
            QString error;
            const QByteArray wrong =
                QByteArrayLiteral("wrong-password-") + QByteArray::number(attempt);
            QVERIFY(MakeZipArchive(image, wrong, options, &archive, &error));
            zip_error_t ze;
            zip_error_init(&ze);
            // With freep 0, libzip does not take the archive's bytes; zip_discard closes without
            // writing anything back.
            zip_source_t* src =
                zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &ze);
            zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &ze);
            zip_error_fini(&ze);
            QVERIFY(za);
            zip_file_t* zf = zip_fopen_index_encrypted(za, 0, 0, right.constData());
            found = zf != nullptr;
            if (zf)
                zip_fclose(zf);
            zip_discard(za);
        }
        QVERIFY2(found, "no archive passed the check byte");
        // The archive that passed the check byte, scrambled as a .dat: the tool may refuse it only
        // after reading the whole entry.
        QByteArray dat = archive;
        TestKey().ScrambleFile(dat);
        QVERIFY(WriteFile(Path("checkbyte.dat"), dat));
        Tool tool(TestKey());
        QVERIFY(!tool.update.PrepareFirmwareImage(Path("checkbyte.dat")));
        QCOMPARE(tool.dialogs.Boxes.size(), 1);
        QCOMPARE(tool.dialogs.Boxes.at(0).text, Text(312));
    }

    // An entry declaring more than 16 MiB is refused without making a buffer for it, and one
    // declaring more than it holds fails its read.
    void declaredSizes_data() {
        QTest::addColumn<quint32>("declared");
        // 17 << 20 is 17825792 bytes. The last row declares 1001 bytes where the stored entry
        // holds 1000.
        QTest::newRow("17 MiB") << quint32(17u << 20);
        QTest::newRow("4 GiB - 1") << quint32(0xFFFFFFFFu);
        QTest::newRow("one byte more than held") << quint32(1001);
    }
    void declaredSizes() {
        QFETCH(quint32, declared);
        FirmwareArchiveOptions options;
        options.Store = true;
        options.Encrypt = false;
        QByteArray archive;
        QString error;
        QVERIFY(MakeZipArchive(MakeImage(1000), QByteArray(), options, &archive, &error));
        const qsizetype local = archive.indexOf("PK\x03\x04");
        const qsizetype central = archive.indexOf("PK\x01\x02");
        QVERIFY(local >= 0 && central > local);
        // The uncompressed size sits at offset 22 of the local file header and at 24 of the
        // central directory header. Both are patched so they agree; the compressed size stays as
        // it was.
        PutLE32(archive, local + 22, declared);
        PutLE32(archive, central + 24, declared);
        TestKey().ScrambleFile(archive);
        QVERIFY(WriteFile(Path("declared.dat"), archive));
        Tool tool(TestKey());
        QVERIFY(!tool.update.PrepareFirmwareImage(Path("declared.dat")));
        QCOMPARE(tool.dialogs.Boxes.size(), 1);
        QCOMPARE(tool.dialogs.Boxes.at(0).text, Text(312));
    }

    void unreadableFileNamesTheCause() {
        Tool tool(TestKey());
        QVERIFY(!tool.update.PrepareFirmwareImage(Path("does-not-exist.dat")));
        QCOMPARE(tool.dialogs.Boxes.size(), 1);
        QVERIFY(tool.dialogs.Boxes.at(0).text.startsWith(Text(361)));
        // The text must carry something after the fixed message: the reason the file could not be
        // read.
        QVERIFY(tool.dialogs.Boxes.at(0).text.size() > Text(361).size());
    }

    void firstOfTwoVersionMarkersCounts() {
        QByteArray image = MakeImage(800, "2.15");
        // "##$$##$$:2.99", its zero and one more byte make 15 bytes, replacing 15 at 400. The
        // image stays 800 bytes and keeps its first marker at 16.
        image.replace(400, 15, QByteArray("##$$##$$:2.99\0x", 15));
        const QByteArray dat = MakeDat(image, TestKey());
        const FirmwareCheck check = ExamineFirmwareFile(dat, TestKey(), {212, 220, 256});
        QCOMPARE(check.Result, FirmwareCheck::Outcome::Ready);
        QCOMPARE(check.Image.Version, 2.15);
    }

    void versionAtTheVeryEnd() {
        // The marker's text ends at the end of the image with no zero after it. It is read as 2.2,
        // since 2.20 and 2.2 are the same double.
        QByteArray image = MakeImage(300, QByteArray()) + QByteArrayLiteral("##$$##$$:2.20");
        const FirmwareCheck check =
            ExamineFirmwareFile(MakeDat(image, TestKey()), TestKey(), {212, 220, 256});
        QCOMPARE(check.Result, FirmwareCheck::Outcome::Ready);
        QCOMPARE(check.Image.Version, 2.2);
    }

    void versionRules_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("hw");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // The first %s takes the hardware version and the second the file's version.
        auto g = [](const char* hw, const char* file) {
            QString text = Text(332);
            text.replace(text.indexOf(QStringLiteral("%s")), 2, QLatin1String(hw));
            text.replace(text.indexOf(QStringLiteral("%s")), 2, QLatin1String(file));
            return text;
        };
        const QString none;
        // Several rows come in pairs one step apart: FW 1.18 and 1.17 with file 1.16, or HW 2.99
        // and 3.00 with file 3.00. Moving where a rule starts fails one row of a pair.
        QTest::newRow("HW 2.20, file 2.10")
            << 212 << 220 << QByteArray("2.10") << false << "error" << Text(337);
        QTest::newRow("HW 2.20, file 3.01")
            << 212 << 220 << QByteArray("3.01") << false << "error" << g("2.20", "3.01");
        QTest::newRow("HW 2.20, file 2.15")
            << 212 << 220 << QByteArray("2.15") << true << none << none;
        QTest::newRow("HW 2.20, file 2.12")
            << 212 << 220 << QByteArray("2.12") << true << none << none;
        QTest::newRow("HW 1.50, file 2.15")
            << 118 << 150 << QByteArray("2.15") << false << "error" << g("1.50", "2.15");
        QTest::newRow("HW 1.50, file 1.30")
            << 118 << 150 << QByteArray("1.30") << true << none << none;
        QTest::newRow("FW 1.18, file 1.16")
            << 118 << 150 << QByteArray("1.16") << true << "warning" << Text(336);
        QTest::newRow("FW 1.17, file 1.16")
            << 117 << 150 << QByteArray("1.16") << true << none << none;
        QTest::newRow("FW 2.10, file 2.03")
            << 210 << 200 << QByteArray("2.03") << true << "warning" << Text(336);
        QTest::newRow("FW 2.10, file 2.05")
            << 210 << 200 << QByteArray("2.05") << true << none << none;
        QTest::newRow("FW 2.03, file 2.02")
            << 203 << 200 << QByteArray("2.02") << true << none << none;
        QTest::newRow("FW 2.04, file 2.00")
            << 204 << 200 << QByteArray("2.00") << true << "warning" << Text(336);
        QTest::newRow("loader, HW 0, file 1.90")
            << 0 << 0 << QByteArray("1.90") << true << none << none;
        QTest::newRow("loader, HW 0, file 2.15")
            << 0 << 0 << QByteArray("2.15") << false << "error" << g("0.00", "2.15");
        QTest::newRow("HW 3.00, file 3.00")
            << 0 << 300 << QByteArray("3.00") << true << none << none;
        QTest::newRow("HW 2.99, file 3.00")
            << 0 << 299 << QByteArray("3.00") << false << "error" << g("2.99", "3.00");
    }
    void versionRules() {
        QFETCH(int, fw);
        QFETCH(int, hw);
        QFETCH(QByteArray, file);
        QFETCH(bool, prepared);
        QFETCH(QString, box);
        QFETCH(QString, text);
        const QString path = Path(QStringLiteral("rules.dat"));
        // Only the version text varies; the default tag marker stays in place.
        QVERIFY(WriteFile(path, MakeDat(MakeImage(600, file), TestKey())));
        Tool tool(TestKey(), fw, hw);
        QCOMPARE(tool.update.PrepareFirmwareImage(path), prepared);
        if (box == QLatin1String("warning")) {
            // The warning belongs to the plan, shown before the confirmation is asked.
            QCOMPARE(tool.dialogs.Boxes.size(), 0);
            // Plan reads the file again, and its warnings carry the text the operator sees before
            // confirming.
            QCOMPARE(tool.update.Plan(path).Warnings, std::vector<QString>{text});
        } else if (box.isEmpty()) {
            QCOMPARE(tool.dialogs.Boxes.size(), 0);
        } else {
            QCOMPARE(tool.dialogs.Boxes.size(), 1);
            QCOMPARE(tool.dialogs.Boxes.at(0).kind, box);
            QCOMPARE(tool.dialogs.Boxes.at(0).text, text);
        }
    }

    void chunking_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<QList<int>>("chunks");
        // 5000 = 2·2048 + 904 and 300 = 256 + 44. An exact multiple gives no empty last chunk.
        QTest::newRow("5000 in 2048") << 5000 << 2048 << QList<int>{2048, 2048, 904};
        QTest::newRow("4096 in 2048") << 4096 << 2048 << QList<int>{2048, 2048};
        QTest::newRow("300 in 256") << 300 << 256 << QList<int>{256, 44};
        QTest::newRow("256 in 256") << 256 << 256 << QList<int>{256};
    }
    void chunking() {
        QFETCH(int, size);
        QFETCH(int, chunkSize);
        QFETCH(QList<int>, chunks);
        const FirmwareKey key = TestKey();
        const QByteArray plain = MakeImage(size);
        const FirmwareCheck check =
            ExamineFirmwareFile(MakeDat(plain, key), key, {212, 220, chunkSize});
        QCOMPARE(check.Result, FirmwareCheck::Outcome::Ready);
        const FirmwareImage& image = check.Image;
        QCOMPARE(image.Size, size);
        QCOMPARE(image.Checksum, CalcCrc16(plain));
        QCOMPARE(image.ChunkCount(), chunks.size());
        QByteArray joined;
        for (int p = 1; p <= chunks.size(); ++p) {
            const QByteArray chunk = image.Chunk(p);
            QCOMPARE(chunk.size(), chunks.at(p - 1));
            // Every chunk starts again at amount B.
            QCOMPARE(quint8(chunk.at(0)), quint8(quint8(plain.at((p - 1) * chunkSize)) + key.Base));
            joined += chunk;
        }
        // Chunks are numbered from 1; 0, negative numbers and numbers past the last give an empty
        // array.
        QCOMPARE(image.Chunk(0), QByteArray());
        QCOMPARE(image.Chunk(-1), QByteArray());
        QCOMPARE(image.Chunk(chunks.size() + 1), QByteArray());
        // Unscrambling the joined chunks with the same chunk size restores the plain image, so
        // together the chunks are the whole transfer image, in order.
        key.UnscrambleChunks(joined, chunkSize);
        QCOMPARE(joined, plain);
    }

    void rechunkingKeepsThePlainImage() {
        const FirmwareKey key = TestKey();
        const QByteArray plain = MakeImage(5000);
        // Examined at 256 bytes, then rechunked to 2048: 5000 bytes make 3 chunks. The transfer
        // bytes must then unscramble at 2048 to the plain image.
        FirmwareCheck check = ExamineFirmwareFile(MakeDat(plain, key), key, {212, 220, 256});
        check.Image.Rechunk(key, 2048);
        QCOMPARE(check.Image.ChunkCount(), 3);
        QByteArray bytes = check.Image.TransferBytes;
        key.UnscrambleChunks(bytes, 2048);
        QCOMPARE(bytes, plain);
    }

    void keyFile_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("usable");
        // 60 hex digits make 30 bytes. The rows with 58 digits, and with 58 digits plus "GG", must
        // both be refused.
        const QString hex =
            QStringLiteral("00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDD");
        QTest::newRow("good") << "[Firmware]\nBase=200\nPeriod=9\nStoredPassword=" + hex + "\n"
                              << true;
        QTest::newRow("lower-case digits")
            << "[Firmware]\nBase=0\nPeriod=255\nStoredPassword=" + hex.toLower() + "\n"
            << true;
        QTest::newRow("Base 256") << "[Firmware]\nBase=256\nPeriod=9\nStoredPassword=" + hex + "\n"
                                  << false;
        QTest::newRow("Period 0") << "[Firmware]\nBase=1\nPeriod=0\nStoredPassword=" + hex + "\n"
                                  << false;
        QTest::newRow("Base not a number")
            << "[Firmware]\nBase=x1\nPeriod=9\nStoredPassword=" + hex + "\n"
            << false;
        QTest::newRow("58 digits")
            << "[Firmware]\nBase=1\nPeriod=9\nStoredPassword=" + hex.left(58) + "\n"
            << false;
        QTest::newRow("not hexadecimal")
            << "[Firmware]\nBase=1\nPeriod=9\nStoredPassword=" + hex.left(58) + "GG\n"
            << false;
        QTest::newRow("no StoredPassword") << "[Firmware]\nBase=1\nPeriod=9\n" << false;
        QTest::newRow("other section") << "[Other]\nBase=1\nPeriod=9\nStoredPassword=" + hex + "\n"
                                       << false;
        QTest::newRow("empty file") << "" << false;
    }
    void keyFile() {
        QFETCH(QString, content);
        QFETCH(bool, usable);
        // One file per row: QSettings caches what it has read by path.
        const QString path =
            Path(QStringLiteral("key-%1.ini").arg(QString::number(qHash(QTest::currentDataTag()))));
        QVERIFY(WriteFile(path, content.toLatin1()));
        const FirmwareKeySource source = ReadFirmwareKeyFile(path);
        QCOMPARE(source.Usable(), usable);
        QCOMPARE(source.Path, path);
        if (usable) {
            QCOMPARE(source.From, FirmwareKeySource::Origin::File);
            // The first and last decoded bytes, 00 and DD, show all 30 bytes were read in order.
            QCOMPARE(source.Key.Stored[0], quint8(0x00));
            QCOMPARE(source.Key.Stored[29], quint8(0xDD));
        } else {
            const QString english = source.Problem();
            QVERIFY(!english.isEmpty());
            // The problem text must not echo the stored digits.
            QVERIFY(!english.contains(QStringLiteral("00112233"), Qt::CaseInsensitive));
            // Told in the language of the moment it is shown, not of the moment it was read.
            SetUiLanguage(LangBulgarian);
            const QString bulgarian = source.Problem();
            // English is restored so later tests compare English texts.
            SetUiLanguage(LangEnglish);
            QVERIFY(!bulgarian.isEmpty());
            QVERIFY(bulgarian != english);
        }
    }

    void keyFileRoundTripAndPassword() {
        const QString path = Path(QStringLiteral("roundtrip.ini"));
        QVERIFY(WriteFirmwareKeyFile(path, TestKey()));
        const FirmwareKeySource source = ReadFirmwareKeyFile(path);
        QVERIFY(source.Usable());
        QCOMPARE(source.Key.Password(), QByteArrayLiteral("Test-Key_For.Korvel+Firmware#1"));
        QCOMPARE(source.Key.Base, TestKey().Base);
        QCOMPARE(source.Key.Period, TestKey().Period);
        // Password byte i = stored byte i - (B + i mod N).
        for (int i = 0; i < FirmwareKey::StoredBytes; ++i)
            QCOMPARE(
                quint8(source.Key.Password().at(i)),
                quint8(source.Key.Stored[size_t(i)] - (source.Key.Base + i % source.Key.Period)));
        // The file never holds the password in clear.
        QVERIFY(!ReadFile(path).contains("Test-Key_For"));
        // The built-in key's password is as long as a stored one.
        QCOMPARE(FirmwareKey::BuiltIn().Password().size(), FirmwareKey::StoredBytes);
    }

    // A key file that is present but malformed stops the update with its own message; the
    // built-in key does not silently take its place.
    void malformedKeyIsReported() {
        const QString keyPath = Path(QStringLiteral("broken-key.ini"));
        // Period 0 and two hex digits make the file unusable. The .dat is sealed with the built-in
        // key, which could open it, so refusing it shows that key was not used.
        QVERIFY(WriteFile(keyPath, "[Firmware]\nBase=1\nPeriod=0\nStoredPassword=00\n"));
        Tool tool(FirmwareKey::BuiltIn());
        tool.update.SetKeySource(ReadFirmwareKeyFile(keyPath));
        const QString dat = Path(QStringLiteral("builtin.dat"));
        QVERIFY(WriteFile(dat, MakeDat(MakeImage(500), FirmwareKey::BuiltIn())));
        QVERIFY(!tool.update.PrepareFirmwareImage(dat));
        QCOMPARE(tool.dialogs.Boxes.size(), 1);
        // The box starts with the key message and names the file's path.
        QVERIFY(tool.dialogs.Boxes.at(0).text.startsWith(Text(363)));
        QVERIFY(tool.dialogs.Boxes.at(0).text.contains(keyPath));
    }

    void keyFileLookup_data() {
        QTest::addColumn<bool>("inConfig");
        QTest::addColumn<bool>("besideProgram");
        QTest::addColumn<bool>("configMalformed");
        QTest::addColumn<int>("origin");
        QTest::addColumn<quint8>("base");
        using O = FirmwareKeySource::Origin;
        QTest::newRow("none: built in")
            << false << false << false << int(O::BuiltIn) << FirmwareKey::BuiltIn().Base;
        QTest::newRow("configuration folder")
            << true << false << false << int(O::File) << quint8(11);
        QTest::newRow("beside the program first")
            << true << true << false << int(O::File) << quint8(22);
        QTest::newRow("malformed in the configuration folder")
            << true << false << true << int(O::Malformed) << quint8(0);
    }
    void keyFileLookup() {
        QFETCH(bool, inConfig);
        QFETCH(bool, besideProgram);
        QFETCH(bool, configMalformed);
        QFETCH(int, origin);
        QFETCH(quint8, base);
        // Test mode moves the standard folders to a test location, so no real configuration is
        // touched. Base 11 or 22 shows which file was read.
        QStandardPaths::setTestModeEnabled(true);
        const QString configDir =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                .filePath(QStringLiteral("Korvel Service Module"));
        const QString inConfigPath = QDir(configDir).filePath(FirmwareKeyFileName());
        const QString besidePath =
            QDir(QCoreApplication::applicationDirPath()).filePath(FirmwareKeyFileName());
        // Both candidates are removed before and after, and all cleanup is done before the
        // compares, so a failing row leaves no file behind for the next.
        QFile::remove(inConfigPath);
        QFile::remove(besidePath);
        FirmwareKey key = TestKey();
        if (inConfig) {
            QVERIFY(QDir().mkpath(configDir));
            key.Base = 11;
            if (configMalformed)
                QVERIFY(WriteFile(inConfigPath, "[Firmware]\nBase=11\n"));
            else
                QVERIFY(WriteFirmwareKeyFile(inConfigPath, key));
        }
        if (besideProgram) {
            key.Base = 22;
            QVERIFY(WriteFirmwareKeyFile(besidePath, key));
        }
        const FirmwareKeySource source = LoadFirmwareKey();
        QFile::remove(inConfigPath);
        QFile::remove(besidePath);
        QStandardPaths::setTestModeEnabled(false);
        QCOMPARE(int(source.From), origin);
        if (source.Usable())
            QCOMPARE(source.Key.Base, base);
        else
            QCOMPARE(source.Path, inConfigPath);
    }

    // A workshop's own key and a test image, made by the program and taken by the tool.
    void mkfwNewKeyAndTestImage_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("size"); // empty: the default
        QTest::addColumn<int>("imageSize");
        QTest::newRow("2.15, default size") << QStringLiteral("2.15") << QString() << 4096;
        QTest::newRow("2.2, 3000 bytes") << QStringLiteral("2.2") << QStringLiteral("3000") << 3000;
        // Its imageSize 0 means the size is not compared; only the markers are.
        QTest::newRow("smaller than its markers")
            << QStringLiteral("2.15") << QStringLiteral("10") << 0;
    }
    void mkfwNewKeyAndTestImage() {
        QFETCH(QString, version);
        QFETCH(QString, size);
        QFETCH(int, imageSize);
        const QString program = QStringLiteral(KORVEL_MKFW_PROGRAM);
        const QString key = Path(QStringLiteral("new-key-%1.ini").arg(QTest::currentDataTag()));
        QString output;
        QVERIFY2(RunProgram(program, {QStringLiteral("--new-key"), key}, &output),
                 qPrintable(output));
        // Owner bits and those of group and others: read and write for the owner alone.
        QCOMPARE(QFileInfo(key).permissions() & 0x7077,
                 QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const FirmwareKeySource made = ReadFirmwareKeyFile(key);
        QVERIFY2(made.Usable(), qPrintable(made.Problem()));
        const QByteArray password = made.Key.Password();
        QCOMPARE(password.size(), 30);
        // Every character is printable ASCII other than space.
        for (char c : password)
            QVERIFY(c > ' ' && c < 127);
        QVERIFY(output.contains(key));
        // The output names the file but never prints the password.
        QVERIFY(!output.contains(QString::fromLatin1(password)));
        // Never over an existing file.
        const QByteArray before = ReadFile(key);
        // The second run must fail, name the file, and leave its bytes unchanged.
        QVERIFY(!RunProgram(program, {QStringLiteral("--new-key"), key}, &output));
        QVERIFY(output.contains(key));
        QCOMPARE(ReadFile(key), before);

        const QString image = Path(QStringLiteral("test-%1.bin").arg(QTest::currentDataTag()));
        QStringList args{QStringLiteral("--test-image"), version, image};
        if (!size.isEmpty())
            args << QStringLiteral("--size") << size;
        QVERIFY2(RunProgram(program, args, &output), qPrintable(output));
        const QByteArray bytes = ReadFile(image);
        if (imageSize > 0)
            QCOMPARE(bytes.size(), imageSize);
        // An empty description from DescribeImageMarkers is expected for the made image.
        QCOMPARE(DescribeImageMarkers(bytes), QString());

        // Made into a ".dat" with the new key, the tool takes it for a unit of its generation.
        const QString dat = Path(QStringLiteral("test-%1.dat").arg(QTest::currentDataTag()));
        QVERIFY2(RunProgram(program, {image, dat, QStringLiteral("--key"), key}, &output),
                 qPrintable(output));
        const FirmwareCheck check = ExamineFirmwareFile(ReadFile(dat), made.Key, {212, 210, 256});
        QCOMPARE(check.Result, FirmwareCheck::Outcome::Ready);
        // The version compares as the double parsed from the given text.
        QCOMPARE(check.Image.Version, version.toDouble());
    }

    void mkfwRefusesBadTestImageArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("not a version") << QStringList{"--test-image", "2.1.5", "x.bin"};
        QTest::newRow("three decimals") << QStringList{"--test-image", "2.155", "x.bin"};
        QTest::newRow("size not a number")
            << QStringList{"--test-image", "2.15", "x.bin", "--size", "4k"};
        QTest::newRow("no output file") << QStringList{"--test-image", "2.15"};
    }
    void mkfwRefusesBadTestImageArguments() {
        QFETCH(QStringList, args);
        const QString out = Path(QStringLiteral("x.bin"));
        // Output paths point into the temporary folder, so the check that no file was made looks
        // in the right place.
        args.replaceInStrings(QStringLiteral("x.bin"), out);
        QString output;
        QVERIFY(!RunProgram(QStringLiteral(KORVEL_MKFW_PROGRAM), args, &output));
        QVERIFY(!output.isEmpty());
        QVERIFY(!QFileInfo::exists(out));
    }

    void mkfwWithTheBuiltInKeyAndWarnings() {
        const QString img = Path(QStringLiteral("nomark.img"));
        // A hundred 'a' bytes hold no marker.
        QVERIFY(WriteFile(img, QByteArray(100, 'a')));
        QString output;
        // A key file the program cannot use is refused.
        QVERIFY(!RunProgram(QStringLiteral(KORVEL_MKFW_PROGRAM),
                            {img, Path("x.dat"), "--key", Path("missing.ini")}, &output));
        // The refused run must not leave an output file.
        QVERIFY(!QFileInfo::exists(Path("x.dat")));
        // An image without markers is made with a warning.
        QVERIFY(RunProgram(QStringLiteral(KORVEL_MKFW_PROGRAM),
                           {img, Path("x.dat"), "--key", m_keyFile}, &output));
        QVERIFY(output.contains(QStringLiteral("warning")));
        // The warning is printed, but never the key's password.
        QVERIFY(!output.contains(QString::fromLatin1(TestKey().Password())));
    }
};

QTEST_GUILESS_MAIN(TestFirmwareArchive)
#include "tst_firmwarearchive.moc"
