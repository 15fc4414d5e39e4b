// The "Firmware Updater" page in the real window: UPDATE runs the update against the simulated
// device (serial on a pseudo-terminal, USB through the fake hidapi), the buttons follow it, the
// bar and "p / n" show the progress, STOP UPDATE ends it.

#include "FakeHid.h"
#include "FakeHidSimulator.h"
#include "common/ScriptedDialogs.h"
#include "common/SessionWaits.h"
#include "common/WindowControls.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/FirmwareFixtures.h"
#include "firmware/FirmwareUpdate.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "protocol/Outcome.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "transport/UsbLink.h"
#include "ui/MainWindow.h"
#include "ui/StatusBarView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

struct Buttons {
    bool update = false;
    bool stop = false;
    bool restart = false;
    bool factory = false;
    bool operator==(const Buttons& o) const {
        return update == o.update && stop == o.stop && restart == o.restart && factory == o.factory;
    }
};

Buttons Read(const TKVServMainF& w) {
    return {Ctl<QPushButton>(w, "FWUpdBtn")->isEnabled(),
            Ctl<QPushButton>(w, "StopUpdBtn")->isEnabled(),
            Ctl<QPushButton>(w, "RestartBtn")->isEnabled(),
            Ctl<QPushButton>(w, "FactorySettingsBtn")->isEnabled()};
}

char* Describe(const Buttons& b) {
    return qstrdup(QStringLiteral("update %1 stop %2 restart %3 factory %4")
                       .arg(b.update)
                       .arg(b.stop)
                       .arg(b.restart)
                       .arg(b.factory)
                       .toLatin1()
                       .constData());
}

} // namespace

namespace QTest {
template <> char* toString(const Buttons& b) {
    return Describe(b);
}
} // namespace QTest

class TestWindowFirmware : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // A window with scripted dialogs and the tests' key, offering `image` as the file.
    std::unique_ptr<TKVServMainF> MakeWindow(ScriptedDialogs& dialogs, const QByteArray& image) {
        auto w = std::make_unique<TKVServMainF>();
        w->SetDialogs(&dialogs);
        FirmwareKeySource key;
        key.Key = TestKey();
        w->Update().SetKeySource(key);
        dialogs.FilePath = m_dir->filePath(QStringLiteral("firmware.dat"));
        WriteFile(dialogs.FilePath, MakeDat(image, TestKey()));
        return w;
    }

private slots:
    void init() {
        FakeHid::Reset();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SetSettingsBaseFolderOverride(m_dir->path());
    }
    void cleanup() {
        SetSettingsBaseFolderOverride(QString());
        m_dir.reset();
    }

    void serialUpdateThroughThePage() {
        DeviceSimulator sim;
        sim.Firmware().Key = TestKey();
        sim.Delays().RestartMs = 50;
        PtyPort pty;
        QString error;
        QVERIFY2(pty.Open(&error), qPrintable(error));
        pty.Attach(&sim);
        ScriptedDialogs dialogs;
        const QByteArray image = MakeImage(1000, "2.15");
        auto w = MakeWindow(dialogs, image);
        QCOMPARE(Read(*w), (Buttons{false, false, false, false})); // nothing open
        w->OpenPortAtStart(pty.SlavePath());
        QVERIFY(w->Session().IsConnected());
        QCOMPARE(Read(*w), (Buttons{true, false, true, true}));
        QCOMPARE(Ctl<QLabel>(*w, "FWProgressL")->text(), QStringLiteral("0 / 0"));

        Buttons whileAsked;
        dialogs.WhileShown = [&](const ScriptedDialogs::Shown& box) {
            if (box.kind == QLatin1String("okcancel"))
                whileAsked = Read(*w);
        };
        Ctl<QPushButton>(*w, "FWUpdBtn")->click();

        // Asked before the update starts: nothing runs yet that STOP UPDATE could stop.
        QCOMPARE(whileAsked, (Buttons{true, false, true, true}));
        QCOMPARE(sim.Firmware().InstalledImage, image);
        QCOMPARE(dialogs.Boxes.last().kind, QStringLiteral("information"));
        QCOMPARE(dialogs.Boxes.last().text, LoadText(311));
        QCOMPARE(Ctl<QProgressBar>(*w, "PrgBar")->value(), 100);
        QCOMPARE(Ctl<QLabel>(*w, "FWProgressL")->text(), QStringLiteral("4 / 4"));
        QCOMPARE(Read(*w), (Buttons{true, false, true, true}));

        // A new update keeps the last progress until one of its own chunks is acknowledged:
        // this one is cancelled at its first chunk.
        QTRY_VERIFY(!sim.Restarting());
        sim.Firmware().CancelAtChunk = 1;
        dialogs.WhileShown = nullptr;
        Ctl<QPushButton>(*w, "FWUpdBtn")->click();
        QCOMPARE(dialogs.Boxes.last().text, LoadText(317));
        // The outcome names the chunk, and that it was the unit's cancel.
        QVERIFY2(w->StatusView().OutcomeText().contains(StepName::Chunk(1, 4) +
                                                        QStringLiteral(": ") + LoadText(1108)),
                 qPrintable(w->StatusView().OutcomeText()));
        QCOMPARE(Ctl<QLabel>(*w, "FWProgressL")->text(), QStringLiteral("4 / 4"));
        QCOMPARE(Ctl<QProgressBar>(*w, "PrgBar")->value(), 100);
        QCOMPARE(Read(*w), (Buttons{true, false, true, true}));
    }

    void stopThroughThePage() {
        DeviceSimulator sim;
        sim.Firmware().Key = TestKey();
        PtyPort pty;
        QString error;
        QVERIFY2(pty.Open(&error), qPrintable(error));
        pty.Attach(&sim);
        ScriptedDialogs dialogs;
        auto w = MakeWindow(dialogs, MakeImage(600, "2.15"));
        w->OpenPortAtStart(pty.SlavePath());
        QVERIFY(w->Session().IsConnected());
        connect(&w->Update(), &FirmwareUpdate::ChunkSent, this, [&w](qint32 p) {
            if (p == 1)
                Ctl<QPushButton>(*w, "StopUpdBtn")->click();
        });
        Ctl<QPushButton>(*w, "FWUpdBtn")->click();
        QCOMPARE(dialogs.Boxes.size(), 2); // file, confirmation; nothing after the stop
        QCOMPARE(Ctl<QLabel>(*w, "FWProgressL")->text(), QStringLiteral("1 / 3"));
        QCOMPARE(Ctl<QProgressBar>(*w, "PrgBar")->value(), 33);
        QCOMPARE(Read(*w), (Buttons{true, false, true, true}));
        QCOMPARE(sim.Firmware().ChunksArrived, QList<int>{1});
    }

    // The window closed while a chunk waits for its acknowledgement: the update ends without
    // reporting the link the window closes itself.
    void closingTheWindowEndsTheUpdateWithoutABox() {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        DeviceSimulator sim;
        sim.Firmware().Key = TestKey();
        PtyPort pty;
        QString error;
        QVERIFY2(pty.Open(&error), qPrintable(error));
        pty.Attach(&sim);
        ScriptedDialogs dialogs;
        auto w = MakeWindow(dialogs, MakeImage(600, "2.15"));
        w->show();
        w->OpenPortAtStart(pty.SlavePath());
        QVERIFY(w->Session().IsConnected());
        connect(&sim, &DeviceSimulator::LineReceived, this, [&w, &sim](const QString& line) {
            if (line.startsWith(QStringLiteral("$$65,")) &&
                sim.Firmware().ChunksArrived.size() == 1) {
                sim.Faults().Silent = true; // chunk 2 stays unacknowledged
                QTimer::singleShot(50, w.get(), [&w] { w->close(); });
            }
        });
        Ctl<QPushButton>(*w, "FWUpdBtn")->click();
        QCOMPARE(dialogs.Boxes.size(), 2); // file, confirmation; no error for the closed link
        QVERIFY(!w->Session().IsConnected());
        QVERIFY(!w->Update().Running());
    }

    // USB: the device restarts into its loader on the way (the window shows the loader's update
    // mode, then the settings pages again), and the final box does not block.
    void usbUpdateThroughThePage() {
        DeviceSimulator sim;
        sim.Firmware().Key = TestKey();
        sim.Firmware().GoneAfterMs = 60;
        sim.Firmware().LoaderRestartMs = 200;
        sim.Delays().RestartMs = 100;
        FakeHid::Plug();
        ConnectFakeHidToSimulator(sim);
        ScriptedDialogs dialogs;
        const QByteArray image = MakeImage(5000, "2.15");
        auto w = MakeWindow(dialogs, image);
        SetWait(w->Session(), &SessionOptions::ReopenTimeoutMs, 1000);
        w->OpenPortAtStart(QStringLiteral("usb"));
        QVERIFY(w->Session().IsConnected());
        auto* tabs = Ctl<QTabWidget>(*w, "Tabset");
        tabs->setCurrentIndex(tabs->indexOf(Ctl<QWidget>(*w, "FirmwareUpdaterTab")));
        bool setupEnabledAtTheEnd = false;
        dialogs.WhileShown = [&](const ScriptedDialogs::Shown& box) {
            if (box.kind == QLatin1String("nonblocking"))
                setupEnabledAtTheEnd =
                    tabs->isTabEnabled(tabs->indexOf(Ctl<QWidget>(*w, "SetupTab")));
        };
        Ctl<QPushButton>(*w, "FWUpdBtn")->click();
        QCOMPARE(sim.Firmware().LoaderRestarts, 1);
        QCOMPARE(sim.Firmware().InstalledImage, image);
        QCOMPARE(dialogs.Boxes.last().kind, QStringLiteral("nonblocking"));
        QCOMPARE(dialogs.Boxes.last().text, LoadText(311));
        QVERIFY(setupEnabledAtTheEnd);
        QCOMPARE(Ctl<QLabel>(*w, "FWProgressL")->text(), QStringLiteral("3 / 3"));
        QCOMPARE(Ctl<QProgressBar>(*w, "PrgBar")->value(), 100);
        QCOMPARE(Read(*w), (Buttons{true, false, true, true}));
    }
};

QTEST_MAIN(TestWindowFirmware)
#include "tst_window_firmware.moc"
