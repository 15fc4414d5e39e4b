// The session in device terms against the simulated device on a real pseudo-terminal:
// connecting, the one busy owner, outcomes that name their step, and request numbers that
// go on across runs.

#include "FakeHid.h"
#include "FakeHidSimulator.h"
#include "common/SessionWaits.h"
#include "config/DeviceOperations.h"
#include "config/NumbersTable.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "config/SimSession.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "protocol/OperationGate.h"
#include "protocol/Outcome.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"
#include "transport/ConnectionManager.h"
#include "transport/UsbLink.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The shared rig, opened with the handshake's frames kept.
struct Rig : SimSession {
    Rig() { SetWait(*session, &SessionOptions::OpenTimeoutMs, 500); }
    PortOption Port() const {
        PortOption port;
        port.What = PortOption::Serial;
        port.Path = pty.SlavePath();
        return port;
    }
    bool Open() { return session->Connect(Port()).Ok(); }
};

QString InLanguage(quint16 language, const Outcome& o) {
    const quint16 before = UiLanguage();
    SetUiLanguage(language);
    const QString text = o.Text();
    SetUiLanguage(before);
    return text;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void connectAndClose();
    void silentDeviceNamesTheHandshake();
    void exchangeWaitOutlastsTheHandshake();
    void oneOperationAtATime();
    void lostMidOperation();
    void uploadStoppedPartWay();
    void numberRowsClaims();
    void sequenceNumbersGoOn();
    void outcomeTexts_data();
    void outcomeTexts();
    void oneOfSeveralUsbUnits_data();
    void oneOfSeveralUsbUnits();
    void usbUnitPulledDuringTheHandshake_data();
    void usbUnitPulledDuringTheHandshake();
    void progressFromTheSession();
    void typedEdits_data();
    void typedEdits();
};

void TestSession::connectAndClose() {
    Rig r;
    QSignalSpy connected(r.session.get(), &DeviceSession::Connected);
    QSignalSpy closed(r.session.get(), &DeviceSession::Closed);
    QSignalSpy lamp(r.session.get(), &DeviceSession::SerialOpenChanged);
    QVERIFY(r.Open());
    QVERIFY(r.session->IsConnected());
    QCOMPARE(connected.size(), 1);
    QCOMPARE(connected.at(0).at(0).toString(), r.pty.SlavePath());
    QCOMPARE(lamp.size(), 1);
    QVERIFY(lamp.at(0).at(0).toBool());
    QVERIFY(!r.session->Busy());
    // The handshake and nothing else.
    QCOMPARE(r.received.size(), 3);

    // A second connect while connected is refused without touching the link.
    QCOMPARE(r.session->Connect(r.Port()).Why, Outcome::Cause::Busy);
    QCOMPARE(r.received.size(), 3);

    r.session->Close();
    QVERIFY(!r.session->IsConnected());
    QCOMPARE(closed.size(), 1);
    QVERIFY(!lamp.last().at(0).toBool());
}

void TestSession::silentDeviceNamesTheHandshake() {
    Rig r;
    r.sim.Faults().Silent = true;
    SetWait(*r.session, &SessionOptions::OpenTimeoutMs, 50);
    const Outcome o = r.session->Connect(r.Port());
    QCOMPARE(o.Why, Outcome::Cause::NoAnswer);
    QCOMPARE(o.Request, qint16(91));
    QCOMPARE(o.Reply, qint16(90));
    QVERIFY2(o.Step.endsWith(r.pty.SlavePath()), qPrintable(o.Step));
    QVERIFY(!r.session->IsConnected());
    QVERIFY(!r.session->Busy());
}

// The handshake waits by its own time-out, then the exchange waits as the options say, also
// after a reconnect; a change while connected holds from the next request.
void TestSession::exchangeWaitOutlastsTheHandshake() {
    Rig r;
    SetWait(*r.session, &SessionOptions::ExchangeWaitMs, 250);
    QVERIFY(r.Open());
    QCOMPARE(r.session->Link().TimeoutMs(), 250);
    SetWait(*r.session, &SessionOptions::ExchangeWaitMs, 120);
    QCOMPARE(r.session->Link().TimeoutMs(), 120);
    r.session->Close();
    QVERIFY(r.Open());
    QCOMPARE(r.session->Link().TimeoutMs(), 120);
    QCOMPARE(r.session->Options().OpenTimeoutMs, 500);
}

void TestSession::oneOperationAtATime() {
    Rig r;
    QVERIFY(r.Open());
    QSignalSpy busy(r.session.get(), &DeviceSession::BusyChanged);
    Outcome nested;
    bool tried = false;
    // While the status read waits for its reply, a second operation is started.
    r.sim.SetHandler(41, [&](DeviceSimulator& sim, const DeviceSimulator::Request& request) {
        if (!tried) {
            tried = true;
            nested = r.session->Operations().RunTab(TabOperation::ReadInOuts);
        }
        sim.AckAndReply(request, 40,
                        {QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("50"),
                         QStringLiteral("1230"), QStringLiteral("400")});
    });
    const Outcome status = r.session->Operations().ReadStatus();
    QVERIFY2(status.Ok(), qPrintable(status.Text()));
    QVERIFY(tried);
    QCOMPARE(nested.Why, Outcome::Cause::Busy);
    // Entered once, left once, holding the controls; nothing of the refused one was sent.
    QCOMPARE(busy.size(), 2);
    QCOMPARE(busy.at(0), (QVariantList{true, true}));
    QCOMPARE(busy.at(1), (QVariantList{false, true}));
    QVERIFY(!r.received.filter(QStringLiteral("$$232,")).size());
}

void TestSession::lostMidOperation() {
    Rig r;
    QVERIFY(r.Open());
    QSignalSpy busy(r.session.get(), &DeviceSession::BusyChanged);
    QSignalSpy lost(r.session.get(), &DeviceSession::Lost);
    bool busyWhenClosed = false;
    QObject::connect(r.session.get(), &DeviceSession::Closed,
                     [&] { busyWhenClosed = r.session->Busy(); });
    // Version, name, serial number, SIM identity, row 1, then rows 2... of the numbers.
    r.sim.Faults().DisconnectAfterFrames = 20;
    const Outcome o = r.session->Operations().RunTab(TabOperation::ReadDeviceSetup);
    QCOMPARE(o.Why, Outcome::Cause::DeviceLost);
    QVERIFY2(o.Step.startsWith(StepName::NumbersRow(1).section(QLatin1Char(' '), 0, 1)),
             qPrintable(o.Step));
    QVERIFY(!r.session->IsConnected());
    QCOMPARE(lost.size(), 1);
    // The operation still ran when the link went; busy ends once it has unwound.
    QVERIFY(busyWhenClosed);
    QVERIFY(!r.session->Busy());
    QCOMPARE(busy.last(), (QVariantList{false, true}));
    // No success message for an operation that failed.
    QVERIFY(r.dialogs.Boxes.isEmpty());
}

// An upload the unit stops acknowledging part-way: what went out holds on the unit, the rest
// of the page says how far the upload came.
void TestSession::uploadStoppedPartWay() {
    Rig r;
    QVERIFY(r.Open());
    QVERIFY(r.session->Operations().RunTab(TabOperation::ReadDeviceSetup).Ok());
    std::vector<Setting> uploads;
    for (const OperationStep& step : StepsOf(TabOperation::UploadDeviceSetup))
        if (step.What == OperationStep::Upload)
            uploads.push_back(step.Which);
    const Setting stopAt = uploads.at(2);
    r.sim.SetHandler(SpecOf(stopAt).Reply + 2, [](DeviceSimulator&, const auto&) {});
    const Outcome o = r.session->Operations().RunTab(TabOperation::UploadDeviceSetup);
    QVERIFY(!o.Ok());
    QVERIFY(r.session->IsConnected());
    const UnitModel& unit = r.session->Unit();
    QVERIFY(unit.ClaimOf(uploads.at(0)).Written && unit.ReadFromThisUnit(uploads.at(0)));
    QCOMPARE(unit.ClaimOf(uploads.at(0)).StoppedWritten, -1);
    const ValueClaim& stopped = unit.ClaimOf(stopAt);
    QCOMPARE(stopped.StoppedWritten, 2);
    QVERIFY(stopped.StoppedTotal > 2);
    const QString line = unit.Describe(SettingTab::DeviceSetup);
    QVERIFY2(line.endsWith(LoadText(1492).mid(2).arg(2).arg(stopped.StoppedTotal)),
             qPrintable(line));
    // A whole upload that goes through ends the note.
    r.sim.SetHandler(SpecOf(stopAt).Reply + 2, nullptr);
    QVERIFY(r.session->Operations().RunTab(TabOperation::UploadDeviceSetup).Ok());
    QCOMPARE(unit.ClaimOf(stopAt).StoppedWritten, -1);
}

// Each numbers row has its own claim: read, edited by the operator, written back.
void TestSession::numberRowsClaims() {
    Rig r;
    QVERIFY(r.Open());
    const UnitModel& unit = r.session->Unit();
    QVERIFY(unit.NumberRows() > 0);
    QVERIFY(!unit.NumbersReadFromThisUnit());
    QVERIFY(r.session->Operations().RunTab(TabOperation::ReadDeviceSetup).Ok());
    QVERIFY(unit.NumbersReadFromThisUnit());
    NumbersTable& table = r.session->Numbers();
    QVERIFY(table.EditNumber(3, QStringLiteral("+359888000111")));
    QCOMPARE(unit.ClaimOfRow(3).From, ValueClaim::Operator);
    QVERIFY(!unit.NumbersReadFromThisUnit());
    QCOMPARE(unit.ClaimOfRow(2).From, ValueClaim::Unit);
    QVERIFY(r.session->Operations().UploadNumberRow(3).Ok());
    QVERIFY(unit.ClaimOfRow(3).Written);
    QVERIFY(unit.NumbersReadFromThisUnit());
}

void TestSession::sequenceNumbersGoOn() {
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("state/sequence"));
    quint16 next = 0;
    {
        Rig r;
        r.session->ContinueSequenceNumbers(record);
        const quint16 first = r.session->Link().NextSeqNo();
        QVERIFY(first != 0); // no record: a random start
        QVERIFY(r.Open());
        QVERIFY(r.received.first().startsWith(QStringLiteral("$$91,%1,").arg(first)));
        next = r.session->Link().NextSeqNo();
        QCOMPARE(next, quint16(first + 3));
        r.session->Close();
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed().toUInt(), uint(next));
    }
    {
        // The next run goes on from there, and the end of the session records it again.
        Rig r;
        r.session->ContinueSequenceNumbers(record);
        QCOMPARE(r.session->Link().NextSeqNo(), next);
        QVERIFY(r.Open());
        QVERIFY(r.received.first().startsWith(QStringLiteral("$$91,%1,").arg(next)));
        r.session.reset();
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed().toUInt(), uint(quint16(next + 3)));
    }
}

void TestSession::outcomeTexts_data() {
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("bulgarian");
    QTest::newRow("no answer") << Outcome::FromExchange(ExchangeResult::NoAcknowledgement,
                                                        QStringLiteral("numbers row 87"), 154, 153,
                                                        3)
                               << "numbers row 87: no answer after 3 attempts (request 154, "
                                  "reply 153)"
                               << "numbers row 87: няма отговор след 3 опита (заявка 154, "
                                  "отговор 153)";
    QTest::newRow("lost, ack only")
        << Outcome::FromExchange(ExchangeResult::LinkLost, QStringLiteral("chunk 40 of 79"), 65, 0,
                                 5)
        << "chunk 40 of 79: device lost (request 65)"
        << "chunk 40 of 79: връзката с устройството е изгубена (заявка 65)";
    QTest::newRow("reply missing")
        << Outcome::FromExchange(ExchangeResult::ReplyMissing, QStringLiteral("status"), 41, 40, 3)
        << "status: reply 40 missing (request 41, reply 40)"
        << "status: липсва отговор 40 (заявка 41, отговор 40)";
    QTest::newRow("refused with detail")
        << Outcome::Failure(Outcome::Cause::Refused, QStringLiteral("firmware file"),
                            QStringLiteral("Error in firmware file."))
        << "firmware file: refused by the check, nothing sent: Error in firmware file."
        << "firmware file: отказано от проверката, нищо не е изпратено: Error in firmware file.";
    QTest::newRow("done") << Outcome::Done() << QString() << QString();
}

void TestSession::outcomeTexts() {
    QFETCH(Outcome, outcome);
    QFETCH(QString, english);
    QFETCH(QString, bulgarian);
    QCOMPARE(InLanguage(LangEnglish, outcome), english);
    QCOMPARE(InLanguage(LangBulgarian, outcome), bulgarian);
}

// With several USB units attached "usb" does not guess: it is refused naming each unit, and
// "usb:PATH" or "usb:serial=SN" opens the one named, never another.
void TestSession::oneOfSeveralUsbUnits_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("connects");
    QTest::newRow("usb") << QStringLiteral("usb") << false;
    QTest::newRow("usb:PATH") << QStringLiteral("usb:") + QString::fromLatin1(FakeHid::NodePath())
                              << true;
    QTest::newRow("usb:serial=SN") << QStringLiteral("usb:serial=2301000123") << true;
    QTest::newRow("another unit's serial number")
        << QStringLiteral("usb:serial=2400000077") << false;
    QTest::newRow("a unit not attached") << QStringLiteral("usb:serial=999") << false;
}

void TestSession::oneOfSeveralUsbUnits() {
    QFETCH(QString, port);
    QFETCH(bool, connects);
    DeviceSimulator sim;
    FakeHid::Reset();
    FakeHid::SetSerialNumber(L"2301000123");
    FakeHid::Plug();
    FakeHid::AddListedUnit("/nonexistent/hidraw7", L"2400000077");
    ConnectFakeHidToSimulator(sim);
    DeviceSession session;
    session.Connection().OpenTimeout = 300;
    const Outcome o = session.Connect(ParsePortOption(port));
    QCOMPARE(o.Ok(), connects);
    QCOMPARE(session.IsConnected(), connects);
    if (connects) {
        QCOMPARE(session.Unit().Identity().SerialNumber, sim.State().SerialNumber);
        return;
    }
    if (port == QLatin1String("usb")) {
        QCOMPARE(o.Why, Outcome::Cause::Refused);
        QVERIFY2(
            o.Detail.contains(QStringLiteral("usb:") + QString::fromLatin1(FakeHid::NodePath())),
            qPrintable(o.Detail));
        QVERIFY2(o.Detail.contains(QStringLiteral("usb:/nonexistent/hidraw7")),
                 qPrintable(o.Detail));
        QVERIFY2(o.Detail.contains(QStringLiteral("usb:serial=2400000077")), qPrintable(o.Detail));
        // The window offers each of them by that name.
        QVERIFY(session.PortList().contains(QStringLiteral("usb:/nonexistent/hidraw7")));
    }
    // Nothing was opened in place of the unit named, or for a guess.
    QVERIFY(!FakeHid::IsOpen());
    FakeHid::Reset();
}

void TestSession::usbUnitPulledDuringTheHandshake_data() {
    QTest::addColumn<int>("answered");
    QTest::newRow("during the version request") << 0;
    QTest::newRow("during the serial number request") << 1;
    QTest::newRow("during the SIM request") << 2;
}

// A USB unit pulled out before the handshake has ended is awaited like one lost later: the
// link waits, and the unit is taken up again when it comes back. Nothing is known of it yet,
// so the connect itself is no success.
void TestSession::usbUnitPulledDuringTheHandshake() {
    QFETCH(int, answered);
    DeviceSimulator sim;
    FakeHid::Reset();
    FakeHid::Plug();
    ConnectFakeHidToSimulator(sim);
    DeviceSession session;
    session.Connection().OpenTimeout = 300;
    session.Usb().ReopenTimeout = 300;
    QSignalSpy connected(&session, &DeviceSession::Connected);
    sim.Faults().DisconnectAfterFrames = answered;
    PortOption usb;
    usb.What = PortOption::Usb;
    const Outcome o = session.Connect(usb);
    QCOMPARE(o.Why, Outcome::Cause::DeviceLost);
    QVERIFY(session.IsConnected());
    QCOMPARE(session.Unit().Link(), UnitModel::LinkState::Lost);
    QVERIFY(!session.Unit().DeviceControlsAllowed());
    QCOMPARE(connected.size(), 0);
    FakeHid::Plug();
    QTRY_COMPARE(connected.size(), 1);
    QCOMPARE(session.Unit().Link(), UnitModel::LinkState::Connected);
    QCOMPARE(session.Unit().Identity().SerialNumber, sim.State().SerialNumber);
    // Close while it is awaited again ends the waiting for good.
    FakeHid::Unplug();
    QTRY_COMPARE(session.Unit().Link(), UnitModel::LinkState::Lost);
    session.Close();
    QCOMPARE(session.Unit().Link(), UnitModel::LinkState::Closed);
    FakeHid::Plug();
    QTest::qWait(100);
    QVERIFY(!session.IsConnected());
    QCOMPARE(connected.size(), 1);
}

void TestSession::typedEdits_data() {
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("changes");
    QTest::newRow("text changed") << int(Setting::DeviceName) << "text" << true;
    QTest::newRow("text as stored") << int(Setting::DeviceName) << "text" << false;
    QTest::newRow("number changed") << int(Setting::In1Restore) << "number" << true;
    QTest::newRow("number as stored") << int(Setting::In1Restore) << "number" << false;
    QTest::newRow("period changed") << int(Setting::Out1) << "period" << true;
    QTest::newRow("period as stored") << int(Setting::Out1) << "period" << false;
}

// The operator's edit through the session is stored, shown, and only an edit that changed the
// stored value makes the value the operator's.
void TestSession::typedEdits() {
    QFETCH(int, setting);
    QFETCH(QString, kind);
    QFETCH(bool, changes);
    const Setting s = Setting(setting);
    DeviceSession session;
    const SettingsValues& v = std::as_const(session).Values();
    QSignalSpy shown(&session, &DeviceSession::ValueChanged);
    if (kind == QLatin1String("text"))
        session.SetText(s, changes ? v.Text(s) + QStringLiteral("X") : v.Text(s));
    else if (kind == QLatin1String("number"))
        session.SetNumber(s, changes ? 1 - v.Number(s) : v.Number(s));
    else
        session.SetPeriod(s, changes ? v.Period(s) + 1 : v.Period(s));
    QCOMPARE(session.Unit().ClaimOf(s).From, changes ? ValueClaim::Operator : ValueClaim::Defaults);
    if (changes)
        QVERIFY(!shown.isEmpty());
}

QTEST_GUILESS_MAIN(TestSession)
// A front end follows the operations through the session's own signals, not its parts'.
void TestSession::progressFromTheSession() {
    Rig r;
    QVERIFY(r.Open());
    DeviceSession& session = *r.session;
    QSignalSpy progress(&session, &DeviceSession::OperationProgress);
    QSignalSpy finished(&session, &DeviceSession::OperationFinished);
    QVERIFY(session.ReadTab(false).Ok());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toInt(), progress.last().at(1).toInt());
    QCOMPARE(finished.size(), 1);
    QVERIFY(finished.at(0).at(0).value<Outcome>().Ok());

    QSignalSpy script(&session, &DeviceSession::ScriptProgress);
    const QStringList lines = {QStringLiteral("$$381,30,25"), QStringLiteral("$$375,31,3")};
    QVERIFY(session.SendScript(lines).Ok());
    QVERIFY(script.size() >= 2);
    QCOMPARE(script.first(), (QVariantList{0, 2}));
    QCOMPARE(script.last(), (QVariantList{2, 2}));

    QSignalSpy readings(&session, &DeviceSession::MonitorReadingAdded);
    QVERIFY(session.SetMonitorIntervalSeconds(1));
    session.StartMonitor();
    QVERIFY(readings.wait(3000));
    session.PauseMonitor();
    QCOMPARE(session.MonitorMisses(), 0);
}

#include "tst_session.moc"
