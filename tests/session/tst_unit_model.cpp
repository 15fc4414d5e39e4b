// The unit model's transitions: a sequence of events (handshakes, reads, uploads, files,
// typed edits, the factory notice, a clearing update, a restart, lost links, a stopped upload)
// and what the model then claims about the link, the values and the numbers.

#include "config/SettingsCatalogue.h"
#include "resources/StringTable.h"
#include "session/UnitModel.h"

#include <QSignalSpy>
#include <QtTest>

using LinkState = UnitModel::LinkState;
// Registers LinkState with Qt's meta-type system so it can be a column of the data table and be
// read back with QFETCH.
Q_DECLARE_METATYPE(UnitModel::LinkState)

namespace {

// Must match the serial written literally in the event strings. The events parse "2301000123" from
// text, while the expected link texts and origins are built from this constant.
const QString kSerial = QStringLiteral("2301000123");
// The serial of the "another unit" row. It is written literally in that row's first connect event.
const QString kOtherSerial = QStringLiteral("2301000999");
// Passed to every LinkLost call. The expected link texts for the lost rows embed it through arg().
const QString kReason = QStringLiteral("USB device disconnected");
// The path given to every loaded value. The expected origins name only "unit.txt", the part after
// the last slash.
const QString kFile = QStringLiteral("/tmp/unit.txt");
constexpr int kRows = 20; // the numbers table of a unit with extended numbers: 5 + 15

// Gives the settings of the setup tab. "read", "write", "file" and "stop" all iterate it, and
// Describe(SettingTab::DeviceSetup) judges the same list, so a whole read covers the whole page.
std::vector<Setting> SetupSettings() {
    return SettingsOnTab(SettingTab::DeviceSetup);
}

// One event of the table: "connect SERIAL@PORT" (SERIAL "-": the unit tells none),
// "loader@PORT", "read", "numbers" (every row), "five" (the first five rows), "type-row"
// (the operator edits row 3), "write", "file", "type", "factory", "clear", "restart",
// "lost" (USB: waited for), "serial-lost", "close", "search", "stop" (an upload of the setup
// tab that wrote its first two settings).
void Apply(UnitModel& m, const QString& event) {
    // The verb is the text before the first space. The arg is everything after it, because section
    // with only a start index runs to the end. "connect 2301000123@USB" gives "connect" and
    // "2301000123@USB", while "loader@USB" is all verb with an empty arg.
    const QString verb = event.section(QLatin1Char(' '), 0, 0);
    const QString arg = event.section(QLatin1Char(' '), 1);
    // Tested with startsWith because the loader event glues the port to the verb with no space.
    if (verb == QLatin1String("connect") || verb.startsWith(QLatin1String("loader"))) {
        UnitIdentity id;
        const bool loader = verb.startsWith(QLatin1String("loader"));
        // For a loader the verb itself carries "@PORT", so the port below comes from the same '@'
        // split in both cases.
        const QString spec = loader ? verb : arg;
        // The serial is the text before '@'. A loader tells none, so it gets a null string.
        id.SerialNumber = loader ? QString() : spec.section(QLatin1Char('@'), 0, 0);
        // "-" stands for a unit that tells no serial; the model receives an empty one.
        if (id.SerialNumber == QLatin1String("-"))
            id.SerialNumber.clear();
        // The expected link texts are formatted with exactly these two version strings.
        id.VersionText = loader ? QStringLiteral("BOOTLOADER") : QStringLiteral("FW: 2.15");
        id.Bootloader = loader;
        // As the handshake does: the numbers table rebuilt for the version, then connected.
        m.NumbersEmptied();
        // A loader gets a numbers table of zero rows; an application gets kRows rows, which the
        // "numbers" and "file" events then fill.
        m.NumbersRebuilt(loader ? 0 : kRows);
        // The port is the text after '@', for example "USB" or "COM1".
        m.Connected(spec.section(QLatin1Char('@'), 1), id);
    } else if (verb == QLatin1String("read")) {
        for (Setting s : SetupSettings())
            m.SettingRead(s);
    } else if (verb == QLatin1String("numbers")) {
        // Row ids are 1-based and run to kRows inclusive, so "numbers" marks 20 rows read.
        for (int id = 1; id <= kRows; ++id)
            m.NumberRowRead(id);
    } else if (verb == QLatin1String("five")) {
        for (int id = 1; id <= 5; ++id)
            m.NumberRowRead(id);
    } else if (verb == QLatin1String("type-row")) {
        // Only row 3 is edited. The expected text counts one edit against an otherwise read table.
        m.NumberRowTyped(3);
    } else if (verb == QLatin1String("write")) {
        for (Setting s : SetupSettings())
            m.SettingWritten(s);
    } else if (verb == QLatin1String("file")) {
        for (Setting s : SetupSettings())
            m.SettingLoaded(s, kFile);
        for (int id = 1; id <= kRows; ++id)
            m.NumberRowLoaded(id, kFile);
    } else if (verb == QLatin1String("type")) {
        // Only DeviceName is edited, the one setting whose claims the columns check.
        m.SettingTyped(Setting::DeviceName);
    } else if (verb == QLatin1String("factory")) {
        m.FactoryReset();
    } else if (verb == QLatin1String("clear")) {
        m.SettingsCleared();
    } else if (verb == QLatin1String("restart")) {
        m.Restarted();
    } else if (verb == QLatin1String("lost")) {
        // The true flag marks a USB loss that is waited for. The rows expect the Lost state with
        // the claims kept.
        m.LinkLost(kReason, true);
    } else if (verb == QLatin1String("serial-lost")) {
        // The port is closed before the loss is reported with false, so the rows expect Closed
        // rather than Lost, and a text naming the reason.
        m.Closed();
        m.LinkLost(kReason, false);
    } else if (verb == QLatin1String("close")) {
        m.Closed();
    } else if (verb == QLatin1String("search")) {
        m.SearchChanged(true);
    } else if (verb == QLatin1String("stop")) {
        // The tab must hold at least two settings, since at() throws otherwise. UploadStopped then
        // reports 2 written out of the tab's size, the same two numbers the "upload stopped
        // part-way" row formats into its origin.
        const std::vector<Setting> tab = SetupSettings();
        m.SettingWritten(tab.at(0));
        m.SettingWritten(tab.at(1));
        m.UploadStopped(SettingTab::DeviceSetup, 2, int(tab.size()));
    } else {
        // QFAIL records the failure and returns from Apply only. A misspelled event name still
        // fails its row.
        QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
    }
}

} // namespace

// Drives a fresh UnitModel through the event sequences of a data table and compares every claim
// the model makes afterwards.
class TestUnitModel : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function. relabelled switches the language, and every later expected
    // text comes from LoadText in the current language.
    void cleanup() { SetUiLanguage(LangEnglish); }

    // Each row is a list of events followed by the link state, link text, control permission,
    // DeviceName claims, the setup page's line and the numbers' claims expected after the last
    // event.
    void transitions_data() {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<LinkState>("link");
        QTest::addColumn<QString>("linkText");
        QTest::addColumn<bool>("controls");
        QTest::addColumn<bool>("fromThisUnit"); // the device name, as the backup asks
        QTest::addColumn<bool>("confirmed");    // the device name, as the upload asks
        QTest::addColumn<QString>("origin");    // the setup page's line
        // True only once every row of the numbers table has been read from the connected unit.
        QTest::addColumn<bool>("numbersFromThisUnit");
        QTest::addColumn<QString>("numbersOrigin");

        // The size of the setup tab as text, the total the stopped-upload line is formatted with.
        const QString setupTotal = QString::number(SetupSettings().size());
        // Formatted with port, version and serial in that order, matching what Apply passes to
        // Connected.
        const QString connected =
            LoadText(1462).arg(QStringLiteral("USB"), QStringLiteral("FW: 2.15"), kSerial);
        // A second text taking only port and version, used when the serial is empty.
        const QString connectedNoSerial =
            LoadText(1463).arg(QStringLiteral("USB"), QStringLiteral("FW: 2.15"));
        const QString thisUnit = LoadText(1451).arg(kSerial);
        const QString numbersRead = LoadText(1482);
        const QString numbersNot = LoadText(1481);
        const QString notConnected = LoadText(1460);

        // A model with no events at all: no link, no controls, nothing claimed.
        QTest::newRow("nothing yet") << QStringList{} << LinkState::None << notConnected << false
                                     << false << false << LoadText(1450) << false << numbersNot;
        QTest::newRow("searching")
            << QStringList{"search"} << LinkState::Searching << LoadText(1461) << false << false
            << false << LoadText(1450) << false << numbersNot;
        QTest::newRow("connected, defaults")
            << QStringList{"connect 2301000123@USB"} << LinkState::Connected << connected << true
            << false << false << LoadText(1450) << false << numbersNot;
        // A whole read of the page and all 20 rows: every claim is true and names kSerial.
        QTest::newRow("read") << QStringList{"connect 2301000123@USB", "read", "numbers"}
                              << LinkState::Connected << connected << true << true << true
                              << thisUnit << true << numbersRead;
        // Only 5 of the 20 rows were read, so the numbers are not claimed from this unit and their
        // line is formatted with 5 and kRows (5 of 20). The page's claims are unaffected.
        QTest::newRow("first five rows")
            << QStringList{"connect 2301000123@USB", "read", "five"} << LinkState::Connected
            << connected << true << true << true << thisUnit << false
            << LoadText(1495).arg(5).arg(kRows);
        // One typed row withdraws the numbers' claim. Their line wraps the read description with
        // the count 1.
        QTest::newRow("a row typed over a read")
            << QStringList{"connect 2301000123@USB", "read", "numbers", "type-row"}
            << LinkState::Connected << connected << true << true << true << thisUnit << false
            << LoadText(1491).arg(numbersRead).arg(1);
        QTest::newRow("written") << QStringList{"connect 2301000123@USB", "write"}
                                 << LinkState::Connected << connected << true << true << true
                                 << LoadText(1489).arg(kSerial) << false << numbersNot;
        // A file's values count as confirmed for the upload but are not read from this unit.
        QTest::newRow("loaded from a file")
            << QStringList{"connect 2301000123@USB", "file"} << LinkState::Connected << connected
            << true << false << true << LoadText(1453).arg(QStringLiteral("unit.txt")) << false
            << LoadText(1483).arg(QStringLiteral("unit.txt"));
        // One typed edit leaves DeviceName confirmed but no longer read from the unit. The line
        // wraps thisUnit with the count 1.
        QTest::newRow("typed over a read")
            << QStringList{"connect 2301000123@USB", "read", "type"} << LinkState::Connected
            << connected << true << false << true << LoadText(1491).arg(thisUnit).arg(1) << false
            << numbersNot;
        // The factory notice withdraws both claims, and the page and numbers show their own fixed
        // texts.
        QTest::newRow("factory notice")
            << QStringList{"connect 2301000123@USB", "read", "numbers", "factory"}
            << LinkState::Connected << connected << true << false << false << LoadText(1485)
            << false << LoadText(1487);
        // Values that came from a file keep their claims and their file line after the factory
        // notice.
        QTest::newRow("factory notice leaves a file's values")
            << QStringList{"connect 2301000123@USB", "file", "factory"} << LinkState::Connected
            << connected << true << false << true << LoadText(1453).arg(QStringLiteral("unit.txt"))
            << false << LoadText(1483).arg(QStringLiteral("unit.txt"));
        // The setting claims set by the factory notice survive a close and a reconnect of the same
        // serial. The handshake's NumbersEmptied puts the numbers back to not read.
        QTest::newRow("factory notice, then the unit again")
            << QStringList{"connect 2301000123@USB", "read", "factory", "close",
                           "connect 2301000123@USB"}
            << LinkState::Connected << connected << true << false << false << LoadText(1485)
            << false << numbersNot;
        // A clearing update withdraws the claims like the factory notice but with different texts
        // for the page and the numbers.
        QTest::newRow("update that clears settings")
            << QStringList{"connect 2301000123@USB", "read", "numbers", "clear"}
            << LinkState::Connected << connected << true << false << false << LoadText(1486)
            << false << LoadText(1488);
        // A full read after the factory notice restores every setting claim. The numbers stay not
        // read because no rows were read again.
        QTest::newRow("read again after the reset")
            << QStringList{"connect 2301000123@USB", "read", "factory", "read"}
            << LinkState::Connected << connected << true << true << true << thisUnit << false
            << numbersNot;
        // After a stopped upload DeviceName stays read and confirmed. The page's line nests the
        // text naming kSerial with 2 of setupTotal.
        QTest::newRow("upload stopped part-way")
            << QStringList{"connect 2301000123@USB", "read", "stop"} << LinkState::Connected
            << connected << true << true << true
            << LoadText(1492).arg(LoadText(1493).arg(kSerial)).arg(2).arg(setupTotal) << false
            << numbersNot;
        // While a USB loss is waited for, the controls go off, but every claim, the numbers'
        // included, is kept.
        QTest::newRow("USB lost: waiting, claims stay")
            << QStringList{"connect 2301000123@USB", "read", "numbers", "lost"} << LinkState::Lost
            << LoadText(1464).arg(kReason) << false << true << true << thisUnit << true
            << numbersRead;
        // Reconnecting the same serial keeps the setting claims. The numbers reset because every
        // connect event rebuilds the table.
        QTest::newRow("USB back: the same unit")
            << QStringList{"connect 2301000123@USB", "read", "lost", "connect 2301000123@USB"}
            << LinkState::Connected << connected << true << true << true << thisUnit << false
            << numbersNot;
        // Values read from 2301000999 do not carry over to 2301000123. Their line still names the
        // unit they came from.
        QTest::newRow("another unit")
            << QStringList{"connect 2301000999@USB", "read", "close", "connect 2301000123@USB"}
            << LinkState::Connected << connected << true << false << false
            << LoadText(1452).arg(kOtherSerial) << false << numbersNot;
        // A closed port turns off the controls and every claim, and the page names the unit its
        // values came from.
        QTest::newRow("closed") << QStringList{"connect 2301000123@USB", "read", "close"}
                                << LinkState::Closed << notConnected << false << false << false
                                << LoadText(1452).arg(kSerial) << false << numbersNot;
        // A COM port loss ends as Closed, not Lost, with its own link text carrying the reason.
        QTest::newRow("serial lost")
            << QStringList{"connect 2301000123@COM1", "read", "serial-lost"} << LinkState::Closed
            << LoadText(1497).arg(kReason) << false << false << false << LoadText(1452).arg(kSerial)
            << false << numbersNot;
        // Without a serial the claims still hold within one connection. The line is formatted with
        // "-".
        QTest::newRow("no serial number: same connection")
            << QStringList{"connect -@USB", "read"} << LinkState::Connected << connectedNoSerial
            << true << true << true << LoadText(1451).arg(QStringLiteral("-")) << false
            << numbersNot;
        // Without a serial a new connection cannot be tied to the earlier one, so both claims
        // drop.
        QTest::newRow("no serial number: another connection")
            << QStringList{"connect -@USB", "read", "close", "connect -@USB"}
            << LinkState::Connected << connectedNoSerial << true << false << false << LoadText(1455)
            << false << numbersNot;
        // An unasked loss is treated like a close when there is no serial to recognise the unit
        // by.
        QTest::newRow("no serial number: back after an unasked loss")
            << QStringList{"connect -@USB", "read", "lost", "connect -@USB"} << LinkState::Connected
            << connectedNoSerial << true << false << false << LoadText(1455) << false << numbersNot;
        // A loss that follows a restart request keeps the claims even without a serial.
        QTest::newRow("no serial number: back from a restart")
            << QStringList{"connect -@USB", "read", "restart", "lost", "connect -@USB"}
            << LinkState::Connected << connectedNoSerial << true << true << true
            << LoadText(1451).arg(QStringLiteral("-")) << false << numbersNot;
        // With a serial the restart, loss and reconnect sequence keeps every setting claim.
        QTest::newRow("restart keeps the claims")
            << QStringList{"connect 2301000123@USB", "read", "restart", "lost",
                           "connect 2301000123@USB"}
            << LinkState::Connected << connected << true << true << true << thisUnit << false
            << numbersNot;
        // A loader connection is its own state but allows the controls. The link uses the
        // no-serial text with the loader version.
        QTest::newRow("bootloader")
            << QStringList{"loader@USB"} << LinkState::Bootloader
            << LoadText(1463).arg(QStringLiteral("USB"), QStringLiteral("BOOTLOADER")) << true
            << false << false << LoadText(1450) << false << numbersNot;
    }
    // Replays one row's events on a new model, then reads back every claim.
    void transitions() {
        QFETCH(QStringList, events);
        QFETCH(LinkState, link);
        QFETCH(QString, linkText);
        QFETCH(bool, controls);
        QFETCH(bool, fromThisUnit);
        QFETCH(bool, confirmed);
        QFETCH(QString, origin);
        QFETCH(bool, numbersFromThisUnit);
        QFETCH(QString, numbersOrigin);

        UnitModel m;
        // Counts Changed emissions. The spy is cleared before each event so each check covers that
        // event alone.
        QSignalSpy changed(&m, &UnitModel::Changed);
        for (const QString& e : events) {
            changed.clear();
            Apply(m, e);
            // Every event that changes a claim says so; a restart request changes none yet.
            if (e != QLatin1String("restart"))
                QVERIFY2(!changed.isEmpty(), qPrintable(e));
        }
        // Each comparison below reads one claim named by the table's columns.
        QCOMPARE(m.Link(), link);
        QCOMPARE(m.LinkText(), linkText);
        QCOMPARE(m.DeviceControlsAllowed(), controls);
        QCOMPARE(m.ReadFromThisUnit(Setting::DeviceName), fromThisUnit);
        QCOMPARE(m.Confirmed(Setting::DeviceName), confirmed);
        QCOMPARE(m.Describe(SettingTab::DeviceSetup), origin);
        QCOMPARE(m.NumbersReadFromThisUnit(), numbersFromThisUnit);
        QCOMPARE(m.DescribeNumbers(), numbersOrigin);
        // The upload asks about exactly the values it cannot vouch for.
        const std::vector<Setting> asked = m.Unconfirmed(SetupSettings());
        // DeviceName is missing from the Unconfirmed list exactly when Confirmed reports true.
        QCOMPARE(std::find(asked.begin(), asked.end(), Setting::DeviceName) == asked.end(),
                 confirmed);
    }

    // The question names the unit by its serial number, or as the connected unit.
    void aSettingTheUnitCannotHoldIsNotCounted() {
        // A unit whose firmware lacks one of the page's settings: after a whole read the page
        // says read from this unit, not "1 not read".
        UnitModel m;
        // The last setup setting plays the one the firmware lacks.
        const Setting lacking = SetupSettings().back();
        // Holds tells the model which settings the unit can hold; this one excludes only the
        // lacking setting.
        m.Holds = [lacking](Setting s) { return s != lacking; };
        // Connecting goes through Apply so the numbers table is rebuilt as in a handshake.
        Apply(m, QStringLiteral("connect 2301000123@USB"));
        for (Setting s : SetupSettings())
            if (s != lacking)
                m.SettingRead(s);
        // With the lacking setting excluded, the read covers every held setting, so the line is
        // the full "this unit" text.
        QCOMPARE(m.Describe(SettingTab::DeviceSetup), LoadText(1451).arg(kSerial));
        // Held after all (the unit's firmware grew): the one not read is counted again.
        m.Holds = nullptr;
        // With no Holds predicate, the unread setting counts again: the line is formatted with 1.
        QCOMPARE(m.Describe(SettingTab::DeviceSetup), LoadText(1454).arg(1));
    }

    // Checks that the upload question names the unit by its serial, and falls back to another text
    // once the serial is cleared.
    void uploadQuestion() {
        UnitModel m;
        UnitIdentity id;
        id.SerialNumber = kSerial;
        // Connected with only a serial, which is all UploadQuestion needs here.
        m.Connected(QStringLiteral("USB"), id);
        QCOMPARE(m.UploadQuestion(QStringLiteral("'Device Setup'")),
                 LoadText(1456).arg(QStringLiteral("'Device Setup'"), LoadText(1457).arg(kSerial)));
        // An empty serial from SerialNumberTold switches the question to the text without a
        // serial.
        m.SerialNumberTold(QString());
        QCOMPARE(m.UploadQuestion(QStringLiteral("x")),
                 LoadText(1456).arg(QStringLiteral("x"), LoadText(1458)));
    }

    // The claims are told in the language of the moment.
    void relabelled() {
        // Builds claims while English is set, then checks they are re-rendered after a language
        // change.
        UnitModel m;
        UnitIdentity id;
        id.SerialNumber = kSerial;
        m.Connected(QStringLiteral("USB"), id);
        m.SettingRead(Setting::DeviceName);
        m.FactoryReset();
        m.LinkLost(kReason, true);
        // Switched after the claims were made, so the texts below must be looked up now and not
        // when the events happened.
        SetUiLanguage(LangBulgarian);
        // LoadText is evaluated after the switch, so this is the Bulgarian text.
        QCOMPARE(m.DescribeNumbers(), LoadText(1481));
        QVERIFY(m.LinkText().contains(kReason));
        // Only the first ten characters of the template are compared, which works while the reason
        // is inserted after them.
        QVERIFY(m.LinkText().startsWith(LoadText(1464).left(10)));
    }
};

// Runs the tests with a non-GUI application object, enough for signals, spies and QTRY waits.
QTEST_GUILESS_MAIN(TestUnitModel)
#include "tst_unit_model.moc"
