// The simulated device in process: what it answers, stores and injects.

#include "SimTestHelpers.h"

#include "korvel-sim/DeviceSimulator.h"
#include "protocol/Frame.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Device variants used by the tables.
void ApplyPreset(DeviceSimulator& sim, const QString& preset) {
    // State() is a reference, so a preset changes the simulator before any request. "app" matches
    // no branch and keeps the default state.
    DeviceState& s = sim.State();
    if (preset == QLatin1String("loader"))
        s.Bootloader = true;
    else if (preset == QLatin1String("sg118")) {
        // SG tag with version 118. The version row expects "KORVEL SG 1.18".
        s.UseSgTag = true;
        s.FwVersion = 118;
    } else if (preset == QLatin1String("fw203"))
        s.FwVersion = 203;
    else if (preset == QLatin1String("fw199"))
        s.FwVersion = 199;
    else if (preset == QLatin1String("hw210"))
        s.HwVersion = 210;
}

// An acknowledgement is a frame with command 30 that echoes the request's sequence number and has
// no payload.
QString Ack(int seq) {
    return Frame(30, seq);
}

} // namespace

// Drives a DeviceSimulator in process through Receive and checks the exact lines it transmits and
// the state it keeps.
class TestDeviceSimulator : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void documentedReplies_data();
    void documentedReplies();
    void uploadThenRead_data();
    void uploadThenRead();
    void invalidUploadIsAcknowledgedNotStored();
    void outputSwitchingChangesStatus_data();
    void outputSwitchingChangesStatus();
    void restartIsNotAcknowledgedThenStarts();
    void factoryResetRestoresDefaults();
    void framing_data();
    void framing();
    void faults_data();
    void faults();
    void disconnectAfterFrames();
    void deviceErrorAndDebugOnDemand();
    void pacingKeepsOrderAndWholeLines();
    void customHandlerReplacesBuiltIn();
    void strictFrameGrammar_data();
    void strictFrameGrammar();
    void paddedOrSignedNumbersAreNotStored_data();
    void paddedOrSignedNumbersAreNotStored();
    void answerDelayAndLateAcknowledgements();
    void twoRestartsWithinASecondStartOnce();
};

// Each row applies a preset, sends one request and expects the exact lines sent back.
void TestDeviceSimulator::answers_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QStringList>("expected");

    // Split on ',' this gives six fields: an empty number followed by five zeros.
    const QString row1 = QStringLiteral(",0,0,0,0,0");
    // The acknowledgement echoes the request's sequence, while the reply carries the simulator's
    // own counter. A fresh simulator starts at 1, so the request with sequence 4 below still gets
    // reply 1.
    QTest::newRow("version, application")
        << "app" << Frame(91, 1)
        << QStringList{Ack(1), Frame(90, 1, {QStringLiteral("KORVEL FW: 2.12 HW: 2.20")})};
    QTest::newRow("version, 1.x with SG tag")
        << "sg118" << Frame(91, 4)
        << QStringList{Ack(4), Frame(90, 1, {QStringLiteral("KORVEL SG 1.18 HW: 2.20")})};
    // The loader's version reply has two fields.
    QTest::newRow("version, loader (HW VER. in a later field)")
        << "loader" << Frame(91, 2)
        << QStringList{Ack(2), Frame(90, 1,
                                     {QStringLiteral("BOOTLOADER FW VER. 1.00"),
                                      QStringLiteral("HW VER. 2.20")})};
    QTest::newRow("serial number")
        << "app" << Frame(95, 3) << QStringList{Ack(3), Frame(94, 1, {"2301000123"})};
    // The largest 16-bit sequence is still echoed unchanged in the acknowledgement.
    QTest::newRow("SIM identity") << "app" << Frame(97, 65535)
                                  << QStringList{Ack(65535), Frame(96, 1, {"8935901990012345678"})};
    // The loader acknowledges the serial request but sends no reply.
    QTest::newRow("serial number, loader") << "loader" << Frame(95, 3) << QStringList{Ack(3)};
    QTest::newRow("call duration")
        << "app" << Frame(380, 5) << QStringList{Ack(5), Frame(379, 1, {"1"})};
    QTest::newRow("Out 2 mode and period")
        << "app" << Frame(241, 5) << QStringList{Ack(5), Frame(240, 1, {"3", "1"})};
    QTest::newRow("dialing mode, 1.18")
        << "sg118" << Frame(268, 5) << QStringList{Ack(5), Frame(267, 1, {"0"})};
    // Version 2.03 acknowledges the dialing-mode request but sends no value.
    QTest::newRow("dialing mode, 2.03 lacks it") << "fw203" << Frame(268, 5) << QStringList{Ack(5)};
    QTest::newRow("input text, 2.03")
        << "fw203" << Frame(262, 5) << QStringList{Ack(5), Frame(261, 1, {"IN1"})};
    QTest::newRow("power supply, 1.99 lacks it") << "fw199" << Frame(271, 5) << QStringList{Ack(5)};
    QTest::newRow("restore flag, loader") << "loader" << Frame(277, 5) << QStringList{Ack(5)};
    QTest::newRow("numbers row 1")
        << "app" << Frame(139, 6) << QStringList{Ack(6), Frame(138, 1, row1.split(','))};
    QTest::newRow("numbers row 5")
        << "app" << Frame(151, 6) << QStringList{Ack(6), Frame(150, 1, row1.split(','))};
    // Rows past 5 are asked for with command 154 and an index. The reply's row is the index plus
    // 5: 12 gives row 17, 495 gives 500, and 496 would be row 501, which gets only an
    // acknowledgement.
    QTest::newRow("numbers row 17")
        << "app" << Frame(154, 20, {"12"}) << QStringList{Ack(20), Frame(153, 1, {"", "0", "12"})};
    QTest::newRow("numbers row 500") << "app" << Frame(154, 20, {"495"})
                                     << QStringList{Ack(20), Frame(153, 1, {"", "0", "495"})};
    QTest::newRow("numbers row 501 does not exist")
        << "app" << Frame(154, 20, {"496"}) << QStringList{Ack(20)};
    // Hardware 2.10 answers index 1 (row 6) with an acknowledgement only.
    QTest::newRow("numbers row 6, hardware 2.10")
        << "hw210" << Frame(154, 20, {"1"}) << QStringList{Ack(20)};
    QTest::newRow("status") << "app" << Frame(41, 7)
                            << QStringList{Ack(7), Frame(40, 1, {"3", "3", "55", "12.30", "4.05"})};
    // An unknown command is still acknowledged.
    QTest::newRow("unknown command: acknowledged") << "app" << Frame(999, 8) << QStringList{Ack(8)};
    // The tool's own acknowledgement gets no answer of any kind.
    QTest::newRow("the tool's acknowledgement") << "app" << Frame(30, 8) << QStringList();
    // Every malformed line from here to the non-numeric command is dropped without an
    // acknowledgement.
    QTest::newRow("bad checksum") << "app" << QStringLiteral("$$91,1,*45942") << QStringList();
    QTest::newRow("no trailer") << "app" << QStringLiteral("$$91,1,") << QStringList();
    QTest::newRow("plain text") << "app" << QStringLiteral("hello $$91,1,*45941") << QStringList();
    QTest::newRow("non-numeric command")
        << "app" << AddCrcTrailer(QStringLiteral("$$x91,1,")) << QStringList();
    // A restart request is never acknowledged.
    QTest::newRow("restart: no acknowledgement") << "app" << Frame(52, 14) << QStringList();
}

// Uses a new simulator per row. Broken catches any Transmit that did not end with CR LF.
void TestDeviceSimulator::answers() {
    QFETCH(QString, preset);
    QFETCH(QString, request);
    QFETCH(QStringList, expected);
    DeviceSimulator sim;
    ApplyPreset(sim, preset);
    LineSink sink(sim);
    sim.Receive(Wire(request));
    QCOMPARE(sink.Take(), expected);
    QVERIFY(!sink.Broken);
}

// Replies whose exact bytes the protocol's own examples give.
void TestDeviceSimulator::documentedReplies_data() {
    // Each row pairs a request with the full reply text the simulator must send, checksum
    // included.
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");
    // Fields 1 and 2 here are the Inputs and Outputs set below. The sequence 8 is taken from this
    // text before the request is sent.
    QTest::newRow("status") << Frame(41, 3) << "$$40,8,1,2,55,12.30,4.05,*33646";
    QTest::newRow("dialing mode") << Frame(268, 3) << "$$267,9,1,*58593";
    QTest::newRow("call duration") << Frame(380, 3) << "$$379,9,90,*51331";
    QTest::newRow("row 500") << Frame(154, 20, {"495"}) << "$$153,40,+447,3,495,*29799";
}

void TestDeviceSimulator::documentedReplies() {
    QFETCH(QString, request);
    QFETCH(QString, reply);
    DeviceSimulator sim;
    // The state is set so each documented reply can come out byte for byte.
    DeviceState& s = sim.State();
    s.Inputs = 1;
    s.Outputs = 2;
    s.Settings[267] = QStringList{"1"};
    s.Settings[379] = QStringList{"90"};
    *s.Row(500) = SimNumberRow{QStringLiteral("+447"), 3, 0, 0, 0, 0};
    // Skipping "$$" and splitting, field 1 is the reply's sequence, 8 for the status row. Seeding
    // SeqNo with it lets the whole line match.
    s.SeqNo = quint16(SplitFields(reply.mid(2)).at(1).toUInt());
    LineSink sink(sim);
    sim.Receive(Wire(request));
    // The reply is the line after the acknowledgement. value(1) yields an empty string when it is
    // missing, so the comparison fails instead of crashing.
    QCOMPARE(sink.Lines.value(1), reply);
}

// Each row uploads a value, reads it back and expects the reply command with the same fields.
void TestDeviceSimulator::uploadThenRead_data() {
    QTest::addColumn<QString>("upload");
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("reply");
    QTest::addColumn<QStringList>("value");
    QTest::newRow("device name") << Frame(102, 11, {"Office North"}) << Frame(101, 12) << 100
                                 << QStringList{"Office North"};
    // Some uploads are written out with their checksums so their exact text is the one sent.
    QTest::newRow("call duration")
        << "$$381,17,5,*53791" << Frame(380, 18) << 379 << QStringList{"5"};
    QTest::newRow("call retries") << Frame(375, 3, {"4"}) << Frame(374, 4) << 373
                                  << QStringList{"4"};
    QTest::newRow("automatic report")
        << Frame(384, 3, {"720"}) << Frame(383, 4) << 382 << QStringList{"720"};
    QTest::newRow("dialing mode") << Frame(269, 3, {"1"}) << Frame(268, 4) << 267
                                  << QStringList{"1"};
    QTest::newRow("power supply") << Frame(272, 3, {"180"}) << Frame(271, 4) << 270
                                  << QStringList{"180"};
    QTest::newRow("unauthorized SMS")
        << Frame(275, 3, {"0"}) << Frame(274, 4) << 273 << QStringList{"0"};
    // The empty field before the trailer is not kept: the value reads back as the single field
    // "5".
    QTest::newRow("In 1 filter (empty field before the trailer)")
        << "$$233,7,5,,*9044" << Frame(232, 8) << 231 << QStringList{"5"};
    QTest::newRow("In 2 filter") << "$$236,10,3,,*26691" << Frame(235, 11) << 234
                                 << QStringList{"3"};
    QTest::newRow("In 2 text") << Frame(266, 3, {"Door"}) << Frame(265, 4) << 264
                               << QStringList{"Door"};
    QTest::newRow("In 1 restore") << Frame(278, 3, {"1"}) << Frame(277, 4) << 276
                                  << QStringList{"1"};
    QTest::newRow("Out 1 mode and period")
        << Frame(239, 3, {"2", "10"}) << Frame(238, 4) << 237 << QStringList{"2", "10"};
    QTest::newRow("numbers row 2")
        << Frame(143, 3, {"+359888", "7", "1", "3", "1", "0"}) << Frame(142, 4) << 141
        << QStringList{"+359888", "7", "1", "3", "1", "0"};
    // A blank number is stored as an empty field alongside five zeros, replacing the values
    // preloaded into row 3.
    QTest::newRow("numbers row 3 blanked") << "$$146,31,,0,0,0,0,0,*5104" << Frame(145, 32) << 144
                                           << QStringList{"", "0", "0", "0", "0", "0"};
    // Row 6 is written with command 155 and index 1 and read back with 154 and the same index.
    QTest::newRow("numbers row 6")
        << "$$155,32,0044123,1,1,*8927"
        << "$$154,33,1,*30989" << 153 << QStringList{"0044123", "1", "1"};
    QTest::newRow("numbers row 500")
        << Frame(155, 3, {"+447", "3", "495"}) << Frame(154, 4, {"495"}) << 153
        << QStringList{"+447", "3", "495"};
}

void TestDeviceSimulator::uploadThenRead() {
    QFETCH(QString, upload);
    QFETCH(QString, request);
    QFETCH(int, reply);
    QFETCH(QStringList, value);
    DeviceSimulator sim;
    *sim.State().Row(3) = SimNumberRow{QStringLiteral("123"), 1, 1, 1, 1, 1};
    LineSink sink(sim);
    // Sequences are parsed from the frames because several uploads are literal text rather than
    // Frame calls.
    const int uploadSeq = SplitFields(upload.mid(2)).at(1).toInt();
    const int requestSeq = SplitFields(request.mid(2)).at(1).toInt();

    sim.Receive(Wire(upload));
    QCOMPARE(sink.Take(), QStringList{Ack(uploadSeq)});
    // Settings is checked directly only when SimSettingFields reports fields for the reply
    // command. The read back below covers every row either way.
    if (SimSettingFields(reply) > 0)
        QCOMPARE(sim.State().Settings.value(reply), value);
    sim.Receive(Wire(request));
    // The read's reply has sequence 1 because the upload produced only an acknowledgement.
    QCOMPARE(sink.Take(), (QStringList{Ack(requestSeq), Frame(reply, 1, value)}));
}

// Malformed uploads are acknowledged like any frame, but the stored values stay at their defaults.
void TestDeviceSimulator::invalidUploadIsAcknowledgedNotStored() {
    DeviceSimulator sim;
    LineSink sink(sim);
    // A non-numeric duration.
    sim.Receive(Wire(Frame(381, 5, {"ten"})));
    // A non-numeric field in a numbers row.
    sim.Receive(Wire(Frame(140, 6, {"+1", "x", "0", "0", "0", "0"})));
    // One field where the output setting takes two.
    sim.Receive(Wire(Frame(239, 7, {"2"})));
    QCOMPARE(sink.Take(), (QStringList{Ack(5), Ack(6), Ack(7)}));
    QCOMPARE(sim.State().Settings.value(379), QStringList{"1"});
    QCOMPARE(sim.State().Settings.value(237), (QStringList{"1", "1"}));
    QCOMPARE(*sim.State().Row(1), SimNumberRow());
}

// Each row's before and after differ in one bit. SET Out 1 takes 3 to 2, RESTORE Out 1 takes 0 to
// 1, and the Out 2 rows do the same with the value 2. SET on an already cleared output leaves 2.
void TestDeviceSimulator::outputSwitchingChangesStatus_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("after");
    QTest::newRow("SET Out 1") << 3 << 393 << 2;
    QTest::newRow("RESTORE Out 1") << 0 << 396 << 1;
    QTest::newRow("SET Out 2") << 3 << 399 << 1;
    QTest::newRow("RESTORE Out 2") << 0 << 402 << 2;
    QTest::newRow("SET Out 1 again") << 2 << 393 << 2;
}

void TestDeviceSimulator::outputSwitchingChangesStatus() {
    QFETCH(int, before);
    QFETCH(int, command);
    QFETCH(int, after);
    DeviceSimulator sim;
    sim.State().Outputs = before;
    LineSink sink(sim);
    sim.Receive(Wire(Frame(command, 9)));
    QCOMPARE(sink.Take(), QStringList{Ack(9)});
    sim.Receive(Wire(Frame(41, 10)));
    const QStringList status = sink.Take();
    QCOMPARE(status.size(), 2);
    // After dropping "$$", the fields are command, sequence, inputs and outputs, so field 3 is
    // Outputs, as in the documented status reply.
    QCOMPARE(SplitFields(status.at(1).mid(2)).value(3), QString::number(after));
}

// A restart request gets no acknowledgement. Requests during the restart get no answer, and after
// RestartMs the simulator sends two start lines and answers again.
void TestDeviceSimulator::restartIsNotAcknowledgedThenStarts() {
    DeviceSimulator sim;
    sim.Delays().RestartMs = 5;
    LineSink sink(sim);
    // A literal restart frame with sequence 14.
    sim.Receive(Wire("$$52,14,*26813"));
    QVERIFY(sim.Restarting());
    sim.Receive(Wire(Frame(91, 15))); // not heard while restarting
    QCOMPARE(sink.Lines, QStringList());
    // QTRY_VERIFY keeps the event loop running, so the restart timer can fire.
    QTRY_VERIFY(!sim.Restarting());
    // Exactly two lines, so the version request sent during the restart was dropped, not queued.
    QCOMPARE(sink.Take(), (QStringList{"SN# 2301000123", "System is started!"}));
    sim.Receive(Wire(Frame(91, 16)));
    QCOMPARE(sink.Take().value(0), Ack(16));
}

// A factory reset is acknowledged at once. After FactoryResetMs one notice line follows, the
// settings and number rows return to their factory values, and the live outputs are left alone.
void TestDeviceSimulator::factoryResetRestoresDefaults() {
    DeviceSimulator sim;
    sim.Delays().FactoryResetMs = 5;
    sim.State().Settings[379] = QStringList{"90"};
    sim.State().Row(4)->Number = QStringLiteral("+44");
    sim.State().Outputs = 0;
    LineSink sink(sim);
    sim.Receive(Wire("$$62,15,*38252"));
    QCOMPARE(sink.Take(), QStringList{Ack(15)});
    QTRY_COMPARE(sink.Lines, QStringList{"Resetting device to the factory state."});
    QCOMPARE(sim.State().Settings, DeviceState::FactorySettings());
    QCOMPARE(*sim.State().Row(4), SimNumberRow());
    QCOMPARE(sim.State().Outputs, 0); // live state is not a setting
}

// The same frames are delivered in different write splits. The acknowledgements must come out the
// same each time.
void TestDeviceSimulator::framing_data() {
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("acks");
    const QByteArray a = Wire(Frame(91, 1));
    const QByteArray b = Wire(Frame(999, 2));
    QList<QByteArray> bytewise;
    // One write per byte, CR and LF included.
    for (char c : a)
        bytewise.append(QByteArray(1, c));
    QTest::newRow("one byte per write") << bytewise << QStringList{Ack(1)};
    QTest::newRow("CR and LF in separate writes")
        << QList<QByteArray>{a.chopped(1), "\n"} << QStringList{Ack(1)};
    QTest::newRow("two frames in one write")
        << QList<QByteArray>{a + b} << QStringList{Ack(1), Ack(2)};
    // The second frame is cut after five bytes and completed by the next write.
    QTest::newRow("second frame split across writes")
        << QList<QByteArray>{a + b.left(5), b.mid(5)} << QStringList{Ack(1), Ack(2)};
    // Blanks and a stray CR before "$$" are skipped.
    QTest::newRow("blanks and a stray CR before the frame")
        << QList<QByteArray>{" \t\r" + a} << QStringList{Ack(1)};
    // Only CR LF ends a line: a lone LF joins two frames into one unreadable line.
    QTest::newRow("lone LF") << QList<QByteArray>{a.chopped(2) + "\n" + b} << QStringList();
}

// The handler for 91 only acknowledges, so each accepted frame yields exactly one line, and 999
// gets the built-in acknowledgement.
void TestDeviceSimulator::framing() {
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, acks);
    DeviceSimulator sim;
    sim.SetHandler(
        91, [](DeviceSimulator& s, const DeviceSimulator::Request& r) { s.SendAck(r.SeqNo); });
    LineSink sink(sim);
    for (const QByteArray& w : writes)
        sim.Receive(w);
    QCOMPARE(sink.Lines, acks);
}

// Each row sets one injected fault. count limits how many replies it affects, and -1 means every
// reply. The two serial requests with sequences 7 and 8 show the first affected and the second
// not.
void TestDeviceSimulator::faults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    // The reply counter advances per reply, so the two replies carry sequences 1 and 2.
    const QString r1 = Frame(94, 1, {"2301000123"});
    const QString r2 = Frame(94, 2, {"2301000123"});
    QTest::newRow("silent") << "silent" << 1 << QStringList() << QStringList();
    // The first acknowledgement is dropped and the reply still sent; the next request is answered
    // in full.
    QTest::newRow("drop one ack") << "drop" << 1 << QStringList{r1} << QStringList{Ack(8), r2};
    QTest::newRow("drop every ack") << "drop" << -1 << QStringList{r1} << QStringList{r2};
    // The first acknowledgement carries 8 instead of the request's 7.
    QTest::newRow("wrong ack") << "wrong" << 1 << QStringList{Ack(8), r1}
                               << QStringList{Ack(8), r2};
    // The first acknowledgement's checksum is the correct value plus one.
    QTest::newRow("corrupt checksum")
        << "crc" << 1 << QStringList{"$$30,7,*" + QString::number(CalcCrc16("$$30,7,") + 1), r1}
        << QStringList{Ack(8), r2};
    // The first reply goes out before its acknowledgement.
    QTest::newRow("reply before ack")
        << "first" << 1 << QStringList{r1, Ack(7)} << QStringList{Ack(8), r2};
}

void TestDeviceSimulator::faults() {
    QFETCH(QString, fault);
    QFETCH(int, count);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    DeviceSimulator sim;
    SimFaults& f = sim.Faults();
    if (fault == QLatin1String("silent"))
        f.Silent = true;
    else if (fault == QLatin1String("drop"))
        f.DropAcks = count;
    else if (fault == QLatin1String("wrong"))
        f.WrongAcks = count;
    else if (fault == QLatin1String("crc"))
        f.CorruptCrcs = count;
    else if (fault == QLatin1String("first"))
        f.ReplyBeforeAck = count;
    LineSink sink(sim);
    sim.Receive(Wire(Frame(95, 7)));
    QCOMPARE(sink.Take(), first);
    sim.Receive(Wire(Frame(95, 8)));
    QCOMPARE(sink.Take(), second);
}

// After one answered frame the next frame is not answered and triggers Disconnected once. The
// count is then set to -1 so it does not fire again.
void TestDeviceSimulator::disconnectAfterFrames() {
    DeviceSimulator sim;
    sim.Faults().DisconnectAfterFrames = 1;
    QSignalSpy gone(&sim, &DeviceSimulator::Disconnected);
    LineSink sink(sim);
    sim.Receive(Wire(Frame(91, 1)));
    QCOMPARE(sink.Take().size(), 2);
    QCOMPARE(gone.count(), 0);
    sim.Receive(Wire(Frame(95, 2)));
    QCOMPARE(sink.Take(), QStringList());
    QCOMPARE(gone.count(), 1);
    QCOMPARE(sim.Faults().DisconnectAfterFrames, -1);
}

// The error frame takes sequence 65535. The serial reply that follows carries 0, so the counter
// wraps at 16 bits. The debug line goes out as plain text, and lines go out in the order they were
// asked for.
void TestDeviceSimulator::deviceErrorAndDebugOnDemand() {
    DeviceSimulator sim;
    sim.State().SeqNo = 65535;
    LineSink sink(sim);
    sim.SendDeviceError(QStringLiteral("Low battery"));
    sim.SendDebugLine(QStringLiteral("GSM: registered"));
    sim.Receive(Wire(Frame(95, 3)));
    QCOMPARE(sink.Take(), (QStringList{Frame(5, 65535, {"Low battery"}), "GSM: registered", Ack(3),
                                       Frame(94, 0, {"2301000123"})}));
}

// At 9600 baud each line waits its wire time. Nothing arrives at once, then four lines in order,
// each in its own Transmit and each ending in CR LF.
void TestDeviceSimulator::pacingKeepsOrderAndWholeLines() {
    DeviceSimulator sim;
    sim.Faults().BaudRate = 9600;
    LineSink sink(sim);
    sim.Receive(Wire(Frame(91, 1)));
    sim.Receive(Wire(Frame(95, 2)));
    QCOMPARE(sink.Lines, QStringList()); // nothing goes out before its wire time
    QTRY_COMPARE(sink.Lines.size(), 4);
    QCOMPARE(sink.Lines.at(0), Ack(1));
    QCOMPARE(sink.Lines.at(2), Ack(2));
    QCOMPARE(sink.Chunks, 4);
    QVERIFY(!sink.Broken);
}

// A handler set for 91 replaces the built-in version answer. An empty handler restores the
// built-in one, and the reply counter carries on from 1 to 2 across the change.
void TestDeviceSimulator::customHandlerReplacesBuiltIn() {
    DeviceSimulator sim;
    sim.SetHandler(91, [](DeviceSimulator& s, const DeviceSimulator::Request& r) {
        s.AckAndReply(r, 90, {QStringLiteral("CUSTOM")});
    });
    LineSink sink(sim);
    sim.Receive(Wire(Frame(91, 1)));
    QCOMPARE(sink.Take().value(1), Frame(90, 1, {"CUSTOM"}));
    sim.SetHandler(91, {});
    sim.Receive(Wire(Frame(91, 2)));
    QCOMPARE(sink.Take().value(1), Frame(90, 2, {"KORVEL FW: 2.12 HW: 2.20"}));
}

// Each line below is malformed in one way but carries a checksum that fits its text.
void TestDeviceSimulator::strictFrameGrammar_data() {
    // Each line carries a checksum that matches its text: only the form is in question.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("answered");
    // Builds a matching trailer for any text, malformed or not.
    const auto crc = [](const char* text) { return AddCrcTrailer(QString::fromLatin1(text)); };
    const QString body = QStringLiteral("$$91,1,");
    // The checksum of the well-formed body, used to assemble padded, signed or blank checksum
    // forms by hand.
    const QString sum = QString::number(CalcCrc16("$$91,1,"));
    QTest::newRow("well formed") << Frame(91, 1) << true;
    QTest::newRow("noise before and after") << " \t" + Frame(91, 1) + " " << true;
    QTest::newRow("sequence 0 and 65535") << Frame(91, 65535) << true;
    QTest::newRow("blank before the command") << crc("$$ 91,1,") << false;
    QTest::newRow("blank after the sequence") << crc("$$91,1 ,") << false;
    QTest::newRow("sign on the command") << crc("$$+91,1,") << false;
    QTest::newRow("sign on the sequence") << crc("$$91,-1,") << false;
    QTest::newRow("leading zero in the command") << crc("$$091,1,") << false;
    QTest::newRow("leading zero in the sequence") << crc("$$91,01,") << false;
    // 65536 is one past the largest 16-bit sequence.
    QTest::newRow("sequence beyond 16 bits") << crc("$$91,65536,") << false;
    QTest::newRow("no sequence") << crc("$$91,") << false;
    QTest::newRow("empty command") << crc("$$,1,") << false;
    QTest::newRow("leading zero in the checksum") << body + "*0" + sum << false;
    QTest::newRow("blank in the checksum") << body + "* " + sum << false;
    QTest::newRow("sign on the checksum") << body + "*+" + sum << false;
    // The checksum is computed over the text without the comma, so only the missing comma can
    // cause rejection.
    QTest::newRow("no comma before the star")
        << "$$91,1*" + QString::number(CalcCrc16("$$91,1")) << false;
    QTest::newRow("star inside a field") << crc("$$102,1,a*b,") << false;
    QTest::newRow("text after the checksum") << Frame(91, 1) + "x" << false;
}

// ReceivedFrames counts only accepted frames, so a rejected line must add neither an answer nor a
// count.
void TestDeviceSimulator::strictFrameGrammar() {
    QFETCH(QString, line);
    QFETCH(bool, answered);
    DeviceSimulator sim;
    LineSink sink(sim);
    sim.Receive(Wire(line));
    QCOMPARE(!sink.Take().isEmpty(), answered);
    QCOMPARE(sim.ReceivedFrames(), answered ? 1 : 0);
}

// Each value has a valid checksum but not the plain digits form the simulator stores.
void TestDeviceSimulator::paddedOrSignedNumbersAreNotStored_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("leading zero") << "05";
    QTest::newRow("plus sign") << "+5";
    QTest::newRow("minus sign") << "-5";
    QTest::newRow("blank") << " 5";
}

// The padded value is acknowledged but not stored, so the default "1" stays. The plain "5" that
// follows is stored, showing the same command does store valid input.
void TestDeviceSimulator::paddedOrSignedNumbersAreNotStored() {
    QFETCH(QString, value);
    DeviceSimulator sim;
    LineSink sink(sim);
    sim.Receive(Wire(Frame(381, 5, {value})));
    QCOMPARE(sink.Take(), QStringList{Ack(5)});
    QCOMPARE(sim.State().Settings.value(379), QStringList{"1"});
    sim.Receive(Wire(Frame(381, 6, {"5"})));
    QCOMPARE(sim.State().Settings.value(379), QStringList{"5"});
}

// The first request is held for the answer delay plus the late-ack time, 30 + 200 = 230 ms. The
// retry with the same sequence is answered after 30 ms with reply 1, the late pair arrives with
// reply 2, and LateAcks is used up.
void TestDeviceSimulator::answerDelayAndLateAcknowledgements() {
    DeviceSimulator sim;
    sim.Faults().AnswerDelayMs = 30;
    sim.Faults().LateAcks = 1;
    sim.Faults().LateAckMs = 200;
    LineSink sink(sim);
    QElapsedTimer clock;
    clock.start();
    sim.Receive(Wire(Frame(95, 1))); // late: 230 ms
    sim.Receive(Wire(Frame(95, 1))); // the retry, answered after the answer delay
    QCOMPARE(sink.Lines, QStringList());
    QTRY_COMPARE(sink.Lines.size(), 2);
    QVERIFY(clock.elapsed() >= 30);
    QCOMPARE(sink.Take(), (QStringList{Ack(1), Frame(94, 1, {"2301000123"})}));
    QTRY_COMPARE(sink.Lines.size(), 2);
    QVERIFY(clock.elapsed() >= 230);
    QCOMPARE(sink.Take(), (QStringList{Ack(1), Frame(94, 2, {"2301000123"})}));
    QCOMPARE(sim.Faults().LateAcks, 0);
}

// A second restart request shortly after the first one finished does not start again: only one
// pair of start lines is sent in all.
void TestDeviceSimulator::twoRestartsWithinASecondStartOnce() {
    DeviceSimulator sim;
    sim.Delays().RestartMs = 0;
    LineSink sink(sim);
    sim.Receive(Wire(Frame(52, 1)));
    QTRY_VERIFY(!sim.Restarting());
    QTest::qWait(20);
    sim.Receive(Wire(Frame(52, 2))); // the same restart asked again
    QTest::qWait(50);
    QCOMPARE(sink.Take(), (QStringList{"SN# 2301000123", "System is started!"}));
    QVERIFY(!sim.Restarting());
}

// Runs the tests with a non-GUI application object, which the timers behind the delays need.
QTEST_GUILESS_MAIN(TestDeviceSimulator)
#include "tst_devicesimulator.moc"
