// Frame building, checksum and the 1251 code page.

#include "protocol/Cp1251.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"

#include <QStringDecoder>
#include <QtTest>

// Checks the frame helpers: the CRC-16 over bytes, adding and checking the decimal trailer after
// "*", comma field splitting, Exchange::BuildMessage with its sequence counter, and the 1251 code
// page conversion both ways. Each "_data" slot fills rows that QtTest feeds, one at a time, into
// the slot of the same name through QFETCH. Trailer values seen in one test are reused as expected
// text in others, so the checksum, the trailer and BuildMessage must agree on the same numbers.
class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void crcKnownAnswers_data();
    void crcKnownAnswers();
    void addTrailer_data();
    void addTrailer();
    void checkTrailer_data();
    void checkTrailer();
    void splitFields_data();
    void splitFields();
    void buildMessageAndCounterWrap();
    void cp1251RoundTripsEveryByte();
    void cp1251MatchesSystemCodec();
    void highBytesEnterChecksumUnsigned();
};

void TestFrame::crcKnownAnswers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value") << QByteArray("123456789") << 0x29B1;
    // No bytes fed in leaves the checksum at its start value, 0xFFFF.
    QTest::newRow("empty") << QByteArray() << 0xFFFF;
    QTest::newRow("version request") << QByteArray("$$91,1,") << 45941;
    QTest::newRow("acknowledgement") << QByteArray("$$30,5,") << 20395;
}

void TestFrame::crcKnownAnswers() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(CalcCrc16(bytes)), crc);
}

void TestFrame::addTrailer_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("frame");
    // An empty text gets no trailer at all, not a checksum of nothing.
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("worked request") << "$$91,1,"
                                    << "$$91,1,*45941";
    // The missing final comma is added before the checksum is taken, so this row gives the same
    // frame as the one above.
    QTest::newRow("comma added") << "$$91,1"
                                 << "$$91,1,*45941";
    QTest::newRow("worked ack") << "$$30,5,"
                                << "$$30,5,*20395";
    // A payload with or without its last "," gives the same frame.
    QTest::newRow("payload without comma")
        << "$$380,2,5" << AddCrcTrailer(QStringLiteral("$$380,2,5,"));
}

void TestFrame::addTrailer() {
    QFETCH(QString, text);
    QFETCH(QString, frame);
    QCOMPARE(AddCrcTrailer(text), frame);
}

void TestFrame::checkTrailer_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    // An empty line passes the check; it is not refused as a frame without a trailer.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("good") << "$$30,5,*20395" << true;
    // The trailer is compared as a number, not as text, so any count of leading zeros is accepted.
    QTest::newRow("leading zeros") << "$$30,5,*0020395" << true;
    QTest::newRow("many leading zeros") << "$$30,5,*00000000000020395" << true;
    QTest::newRow("wrong number") << "$$30,5,*20396" << false;
    QTest::newRow("no star") << "$$30,5," << false;
    QTest::newRow("no digits") << "$$30,5,*" << false;
    QTest::newRow("not a number") << "$$30,5,*2x395" << false;
    // Only plain digits count, and the number is not cut to 16 bits: 20395 + 65536 = 85931 must
    // fail, not wrap back to 20395.
    QTest::newRow("sign") << "$$30,5,*+20395" << false;
    QTest::newRow("huge number") << "$$30,5,*99999999999999999999" << false;
    QTest::newRow("16-bit alias") << "$$30,5,*" + QString::number(20395 + 65536) << false;
    // A "*" inside a field cuts the covered part short: never valid.
    QTest::newRow("star in field") << AddCrcTrailer(QStringLiteral("$$100,3,a*b,")) << false;
}

void TestFrame::checkTrailer() {
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QCOMPARE(CheckCrcTrailer(line), valid);
}

void TestFrame::splitFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("frame") << "100,7,My device,*123"
                           << QStringList{"100", "7", "My device", "*123"};
    QTest::newRow("empty between") << "1,2,,3" << QStringList{"1", "2", "", "3"};
    QTest::newRow("trailing comma") << "1,2," << QStringList{"1", "2", ""};
    // Quotes get no special treatment; a comma inside them still splits.
    QTest::newRow("no quoting") << "1,2,\"a,b\"" << QStringList{"1", "2", "\"a", "b\""};
    // Blanks around a field are kept, not trimmed.
    QTest::newRow("blanks kept") << " 1 ,2" << QStringList{" 1 ", "2"};
}

void TestFrame::splitFields() {
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QCOMPARE(SplitFields(text), fields);
}

void TestFrame::buildMessageAndCounterWrap() {
    TrafficLog log;
    Exchange exchange(log);
    quint16 seq = 99;
    // The 99 put in is overwritten with the number used, 1 on a fresh Exchange, and the counter
    // moves on to 2.
    QCOMPARE(exchange.BuildMessage(91, QString(), &seq), QStringLiteral("$$91,1,*45941"));
    QCOMPARE(seq, quint16(1));
    QCOMPARE(exchange.NextSeqNo(), quint16(2));

    // Number 65535 is used first, then the counter wraps: the next frame carries 0 and leaves 1
    // for TakeSeqNo.
    exchange.SetNextSeqNo(65535);
    QVERIFY(exchange.BuildMessage(95, QString(), &seq).startsWith("$$95,65535,*"));
    QCOMPARE(seq, quint16(65535));
    QVERIFY(exchange.BuildMessage(95, QString(), &seq).startsWith("$$95,0,*"));
    QCOMPARE(exchange.TakeSeqNo(), quint16(1));
    // Payload with several fields and no final ",".
    QCOMPARE(exchange.BuildMessage(381, QStringLiteral("2,3")),
             AddCrcTrailer(QStringLiteral("$$381,2,2,3,")));
}

void TestFrame::cp1251RoundTripsEveryByte() {
    QByteArray all;
    // Every byte value must come back unchanged, so FromCp1251 maps all 256 to distinct
    // characters.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = FromCp1251(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(ToCp1251(text), all);
    QCOMPARE(FromCp1251(QByteArray("\xC1\xE3 \xB9 \xBB\xAB")), QStringLiteral("Бг № »«"));
    // A character outside the code page is written as "?".
    QCOMPARE(ToCp1251(QStringLiteral("日")), QByteArray("?"));
}

void TestFrame::cp1251MatchesSystemCodec() {
    QStringDecoder decoder("windows-1251");
    // Without a system codec there is nothing to compare against, so the test is skipped rather
    // than failed.
    if (!decoder.isValid())
        QSKIP("this Qt has no windows-1251 codec to compare with");
    for (int b = 0; b < 256; ++b) {
        // The system codec's result for this byte is not compared.
        if (b == 0x98)
            continue; // unassigned in the code page
        const QByteArray one(1, char(b));
        QCOMPARE(FromCp1251(one), QString(decoder.decode(one)));
    }
}

void TestFrame::highBytesEnterChecksumUnsigned() {
    // The trailer digits after "*" must equal CalcCrc16 over the raw high bytes, so those bytes
    // enter the checksum as unsigned values.
    const QString text = FromCp1251(QByteArray("$$100,2,\xC0\xFF,"));
    const QString frame = AddCrcTrailer(text);
    QCOMPARE(frame.mid(frame.indexOf('*') + 1).toUInt(),
             uint(CalcCrc16(QByteArray("$$100,2,\xC0\xFF,"))));
    QVERIFY(CheckCrcTrailer(frame));
}

QTEST_GUILESS_MAIN(TestFrame)
#include "tst_frame.moc"
