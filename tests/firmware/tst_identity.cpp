// Device identity: the version reply's two branches, the number after a tag, and the
// version predicates.

#include "common/RecordingView.h"
#include "config/SettingsCatalogue.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"

#include <QTest>

// Data-driven Qt tests for DeviceIdentity: each slot ending in _data fills a table, and QTest runs
// the slot of the same name once per row.
class TestIdentity : public QObject {
    Q_OBJECT

    struct Rig {
        // Members are built in declaration order, so the log exists before the exchange and
        // dispatcher that receive it by reference, and the exchange exists before the dispatcher.
        TrafficLog log;
        Exchange exchange{log};
        Dispatcher dispatcher{exchange, log};
        DeviceIdentity identity;
        RecordingView view;
        // Read by the UsbLinkInUse hook when a reply is handled, so a test can set it after the
        // Rig is built.
        bool usb = false;
        // Counts calls to the EmptyNumbersTable hook; versionReply expects exactly one for every
        // bootloader row, handled or not.
        int emptied = 0;
        // Wires the identity to a recording view and the dispatcher's handlers, then replaces both
        // hooks with lambdas that capture this and so read and update this Rig's own fields.
        Rig() {
            identity.SetView(&view);
            identity.RegisterHandlers(dispatcher);
            identity.UsbLinkInUse = [this] { return usb; };
            identity.EmptyNumbersTable = [this] { ++emptied; };
        }
    };

    // Builds "$$<command>,7,<fields joined by commas>" and adds the CRC trailer, so Frame(94,
    // {"2301000123"}) is "$$94,7,2301000123" before its trailer.
    static QString Frame(int command, const QStringList& fields) {
        return AddCrcTrailer(QStringLiteral("$$%1,7,").arg(command) + fields.join(','));
    }

private slots:
    void predicates_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("hw");
        // Dialing mode (extra parameters), input texts, power supply, acknowledge SMS, the SMS
        // replies caption, restore notification, extended numbers
        QTest::addColumn<QString>("expected");
        // Versions are in hundredths (212 is 2.12); the last feature needs both firmware 2.12 and
        // hardware 2.20, and lowering either by one turns it off.
        QTest::newRow("2.12 hw 2.20") << 212 << 220 << "1111111";
        QTest::newRow("2.12 hw 2.19") << 212 << 219 << "1111110";
        QTest::newRow("2.11 hw 2.20") << 211 << 220 << "1111110";
        // The 1.x rows gain features at other versions than the 2.x rows: dialing mode and input
        // texts from 1.17, acknowledge SMS from 1.18, the SMS caption by 1.20, power supply not at
        // all.
        QTest::newRow("1.18") << 118 << 220 << "1101000";
        QTest::newRow("2.00") << 200 << 220 << "0000000";
        QTest::newRow("2.01") << 201 << 220 << "0000000";
        QTest::newRow("2.02") << 202 << 220 << "0100000";
        QTest::newRow("2.03") << 203 << 220 << "0100000";
        QTest::newRow("2.04") << 204 << 220 << "1110000";
        QTest::newRow("2.07") << 207 << 220 << "1111100";
        QTest::newRow("2.08") << 208 << 220 << "1111110";
        QTest::newRow("1.99") << 199 << 220 << "1101110";
        QTest::newRow("1.20") << 120 << 220 << "1101100";
        QTest::newRow("1.17") << 117 << 220 << "1100000";
        QTest::newRow("1.16") << 116 << 220 << "0000000";
        // A firmware version of 0 gives no features.
        QTest::newRow("not reported") << 0 << 220 << "0000000";
    }

    // Checks every feature twice, through the identity's own Holds and through the VersionFeatures
    // snapshot from Features(), and packs both results into one string.
    void predicates() {
        QFETCH(int, fw);
        QFETCH(int, hw);
        QFETCH(QString, expected);
        DeviceIdentity id;
        id.FwVersion = fw;
        id.HwVersion = hw;
        const VersionFeatures f = id.Features();
        // A setting's condition is in its row; the window judges it from the features alone.
        const auto held = [&id, &f](Setting s) {
            // The need comes from the setting's catalogue row, so the thresholds tested are the
            // catalogue's, not ones written here.
            const VersionNeed& need = SpecOf(s).Offered.Needs;
            const bool holds = id.Holds(need);
            // A disagreement between the identity and the snapshot yields -1, which prints as "-1"
            // and makes the string differ from every expected value.
            return f.Holds(need) == holds ? int(holds) : -1;
        };
        const QString actual = QString::fromLatin1("%1%2%3%4%5%6%7")
                                   .arg(held(Setting::DialingMode))
                                   .arg(held(Setting::In1Text))
                                   .arg(held(Setting::PowerSupplyNotification))
                                   .arg(held(Setting::AcknowledgeSms))
                                   .arg(int(f.UnauthorizedSmsDisable))
                                   .arg(held(Setting::In1Restore))
                                   .arg(int(f.ExtendedNumbers));
        QCOMPARE(actual, expected);
        // The two direct predicates must match the snapshot fields that the string reads.
        QCOMPARE(id.SupportsUnauthorizedSmsDisable(), f.UnauthorizedSmsDisable);
        QCOMPARE(id.SupportsExtendedNumbers(), f.ExtendedNumbers);
    }

    void hundredths_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("2.12") << "2.12" << true << 212;
        QTest::newRow("2.2") << "2.2" << true << 220;
        QTest::newRow("leading blank") << " 2.2" << true << 220;
        QTest::newRow("whole") << "2" << true << 200;
        // 0.125 is 12.5 hundredths; halves round away from zero, giving 13, and -13 for the
        // negative.
        QTest::newRow("rounds half away") << ".125" << true << 13;
        QTest::newRow("negative rounds away") << "-.125" << true << -13;
        QTest::newRow("letters") << "x.yz" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("trailing junk") << "2.1x" << false << 0;
        QTest::newRow("inner blank") << "1 .2" << false << 0;
        QTest::newRow("comma separator") << "2,12" << false << 0;
    }

    void hundredths() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        // -999 marks the output as not yet written; it is compared only when parsing succeeds.
        int actual = -999;
        QCOMPARE(DeviceIdentity::ParseHundredths(text, &actual), ok);
        if (ok)
            QCOMPARE(actual, value);
    }

    void versionReply_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("hw");
        QTest::addColumn<bool>("loader");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<QString>("caption"); // "unset": the caption was not touched
        // Before each row: FwVersion 1.11, HwVersion 1.11, application.
        QTest::newRow("application, serial")
            << QStringList{"KORVEL FW: 2.12 HW: 2.20"} << false << true << 212 << 220 << false
            << 256 << "KORVEL FW: 2.12 HW: 2.20";
        // The same reply over USB differs only in the update chunk size, 2048 instead of 256.
        QTest::newRow("application, USB")
            << QStringList{"KORVEL FW: 2.12 HW: 2.20"} << true << true << 212 << 220 << false
            << 2048 << "KORVEL FW: 2.12 HW: 2.20";
        // An SG tag sets only the firmware version; the hardware version keeps its earlier 111.
        QTest::newRow("SG tag keeps HW") << QStringList{"KORVEL SG 1.18"} << false << true << 118
                                         << 111 << false << 256 << "KORVEL SG 1.18";
        // When both FW: and SG appear, the firmware version is the FW: value, 208.
        QTest::newRow("FW before SG") << QStringList{"SG 1.18 FW: 2.08"} << false << true << 208
                                      << 111 << false << 256 << "SG 1.18 FW: 2.08";
        QTest::newRow("no tags keeps versions")
            << QStringList{"KORVEL"} << false << true << 111 << 111 << false << 256 << "KORVEL";
        // A BOOTLOADER reply sets bootloader mode, firmware 0 and chunk 2048 even on serial, takes
        // the hardware version from the next field and empties the numbers table.
        QTest::newRow("loader, HW in a later field")
            << QStringList{"BOOTLOADER FW VER. 1.00", "HW VER. 2.20"} << false << true << 0 << 220
            << true << 2048 << "BOOTLOADER FW VER. 1.00";
        // The number is read with or without a blank after the tag.
        QTest::newRow("loader, HW right after the tag")
            << QStringList{"BOOTLOADER FW VER.1.00", "HW VER.2.20"} << false << true << 0 << 220
            << true << 2048 << "BOOTLOADER FW VER.1.00";
        // Without FW VER. the reply is still handled, with both versions 0.
        QTest::newRow("loader without FW VER.")
            << QStringList{"BOOTLOADER"} << false << true << 0 << 0 << true << 2048 << "BOOTLOADER";
        // Without HW VER. the reply is rejected, yet bootloader mode is set and the table emptied;
        // the chunk stays 256 even on USB and the caption is untouched.
        QTest::newRow("loader without HW VER.") << QStringList{"BOOTLOADER FW VER. 1.00"} << true
                                                << false << 0 << 0 << true << 256 << "unset";
        // A firmware value that is not a number rejects the reply and leaves both versions at 111.
        QTest::newRow("FW not a number") << QStringList{"FW: x.yz HW: 2.20"} << true << false << 111
                                         << 111 << false << 256 << "unset";
        // A bad hardware value rejects the reply, yet the firmware version 212 is kept while the
        // hardware stays 111.
        QTest::newRow("HW not a number keeps FW") << QStringList{"FW: 2.12 HW: ab"} << false
                                                  << false << 212 << 111 << false << 256 << "unset";
    }

    void versionReply() {
        QFETCH(QStringList, fields);
        QFETCH(bool, usb);
        QFETCH(bool, handled);
        QFETCH(int, fw);
        QFETCH(int, hw);
        QFETCH(bool, loader);
        QFETCH(int, chunk);
        QFETCH(QString, caption);
        Rig rig;
        rig.identity.FwVersion = 111;
        rig.identity.HwVersion = 111;
        rig.usb = usb;

        // Command 90 carries the version reply; ParseMessage returns whether the identity's
        // handler accepted it.
        QCOMPARE(rig.dispatcher.ParseMessage(Frame(90, fields), true), handled);
        QCOMPARE(rig.identity.FwVersion, fw);
        QCOMPARE(rig.identity.HwVersion, hw);
        QCOMPARE(rig.identity.BootloaderMode, loader);
        QCOMPARE(rig.identity.UpdateChunkSize, chunk);
        // Tied to bootloader mode alone, so a rejected bootloader reply still empties the table.
        QCOMPARE(rig.emptied, loader ? 1 : 0);
        QCOMPARE(rig.view.WindowCaption, caption);
        // A rejected reply leaves the device info and version text empty and sends no feature
        // update.
        QCOMPARE(rig.view.DevInfo, handled ? caption : QString());
        QCOMPARE(rig.identity.DeviceVersionText, handled ? caption : QString());
        QCOMPARE(rig.view.FeatureUpdates, handled ? 1 : 0);
        // The features pushed to the view follow the new versions, with the same 2.12 and 2.20
        // rule as in predicates.
        if (handled)
            QCOMPARE(rig.view.Features.ExtendedNumbers, fw >= 212 && hw >= 220);
    }

    // Commands 94 and 96 carry the serial number and SIM identifier; the SIM is also kept in the
    // identity.
    void serialNumberAndSim() {
        Rig rig;
        QVERIFY(rig.dispatcher.ParseMessage(Frame(94, {"2301000123"}), true));
        QCOMPARE(rig.view.SerialNum, QStringLiteral("2301000123"));
        QVERIFY(rig.dispatcher.ParseMessage(Frame(96, {"8935901990012345678"}), true));
        QCOMPARE(rig.view.Sim, QStringLiteral("8935901990012345678"));
        QCOMPARE(rig.identity.SimId, QStringLiteral("8935901990012345678"));

        // A plain line containing SN# is scanned as well: only ten characters after the tag are
        // taken, 1234567890 out of fourteen digits.
        rig.dispatcher.HandleIncomingLine(QStringLiteral("boot SN# 12345678901234 ok"));
        QCOMPARE(rig.view.SerialNum, QStringLiteral("1234567890"));
        // The tag with nothing after it clears the serial number.
        rig.dispatcher.HandleIncomingLine(QStringLiteral("boot SN# "));
        QCOMPARE(rig.view.SerialNum, QString());
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
