// What the window tells the technician: the status bar after each kind of event, a box for a
// failed Open naming the port, the question before uploading values that were not read from
// this unit, the Latin text shown after it was sent, the origin lines and where a file went.

#include "FakeHid.h"
#include "FakeHidSimulator.h"
#include "common/ScriptedDialogs.h"
#include "common/SessionWaits.h"
#include "common/WindowBench.h"
#include "common/WindowControls.h"
#include "config/SettingsFile.h"
#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/ScriptTransfer.h"
#include "history/ServiceHistory.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"
#include "transport/ConnectionManager.h"
#include "transport/UsbLink.h"
#include "ui/EnablingRules.h"
#include "ui/FolderOpener.h"
#include "ui/MainWindow.h"
#include "ui/StatusBarView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "ui/NumbersGrid.h"
#include "ui/NumbersMT.h"
#include <algorithm>

#include <memory>

namespace {

// The window made at once: some cases look at it before anything is opened.
struct Bench : WindowBench {
    Bench() { MakeWindow(); }
    // Upload frames of "Device Setup" settings (requests R+2 such as 102, 381).
    int UploadFrames() const {
        int n = 0;
        for (const QString& l : received)
            if (l.startsWith(QStringLiteral("$$102,")) || l.startsWith(QStringLiteral("$$381,")))
                ++n;
        return n;
    }
};

// The names of every control that talks to the unit: the enabling rules' tables and "UPDATE".
QStringList DeviceControlNames() {
    QStringList names = TEnablingRules::DeviceButtonNames() + TEnablingRules::AnyPageButtonNames() +
                        TEnablingRules::ConfigButtonNames();
    names.append(QStringLiteral("FWUpdBtn"));
    names.append(QStringLiteral("ReadFirstFiveBtn"));
    names.removeDuplicates();
    return names;
}

// The device controls enabled now, by name.
QStringList EnabledDeviceControls(const QWidget& w) {
    QStringList enabled;
    for (const QString& name : DeviceControlNames())
        if (Ctl<QPushButton>(w, name.toLatin1().constData())->isEnabled())
            enabled.append(name);
    return enabled;
}

} // namespace

class TestWindowStatus : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        SetSettingsBaseFolderOverride(m_dir->path());
    }
    void cleanup() {
        SetSettingsBaseFolderOverride(QString());
        SetUiLanguage(LangEnglish);
        m_dir.reset();
    }

    void linkOnTheStatusBar() {
        Bench b;
        QCOMPARE(b.w->StatusView().LinkText(), LoadText(1460));
        QVERIFY(b.Open());
        const QString link = b.w->StatusView().LinkText();
        QVERIFY2(link.contains(b.pty.SlavePath()) && link.contains(b.sim.State().SerialNumber),
                 qPrintable(link));
        QVERIFY(link.contains(b.w->Session().Identity().DeviceVersionText));
        // The serial line hangs up: told on the status bar, and nothing looks connected.
        b.pty.Close();
        QTRY_VERIFY(!b.w->Session().IsConnected());
        const QString event = b.w->StatusView().OutcomeText();
        QVERIFY2(event.startsWith(LoadText(1465).arg(QString())), qPrintable(event));
        // The link part names the reason too, until the next connection.
        const QString reason = event.mid(LoadText(1465).arg(QString()).size());
        QVERIFY(!reason.isEmpty());
        QCOMPARE(b.w->StatusView().LinkText(), LoadText(1497).arg(reason));
        QCOMPARE(b.C<QLabel>("ConnectionL")->text(), LoadText(46));
        QVERIFY(b.C<QPushButton>("OpenBtn")->isEnabled());
    }

    // A unit that does not answer: a box names the port and the cause, the port group is
    // closed again, the status bar keeps the failure.
    void silentUnitOnOpen() {
        Bench b;
        b.sim.Faults().Silent = true;
        QVERIFY(!b.Open());
        const QStringList errors = b.Kinds("error");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.at(0).startsWith(LoadText(1472).arg(b.pty.SlavePath(), QString())),
                 qPrintable(errors.at(0)));
        QVERIFY(b.C<QPushButton>("OpenBtn")->isEnabled());
        QVERIFY(!b.C<QPushButton>("CloseBtn")->isEnabled());
        QVERIFY(!b.C<QWidget>("SetupTab")->isEnabled());
        QVERIFY(!b.C<QPushButton>("RestartBtn")->isEnabled());
        QCOMPARE(b.w->Session().Unit().Link(), UnitModel::LinkState::Closed);
        QCOMPARE(b.w->StatusView().LinkText(), LoadText(1460));
        QVERIFY(b.w->StatusView().OutcomeText().startsWith(LoadText(1468).arg(QString())));
        // The unit answers the next time: the failure of the last try is no longer news.
        b.sim.Faults().Silent = false;
        QVERIFY(b.Open());
        QCOMPARE(b.w->StatusView().OutcomeText(), QString());
    }

    // "Open folder" where no file manager answers (none installed, or one that fails): the
    // operator gets the folder's path in a box instead of nothing.
    void openFolderWithoutAFileManager_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("none installed") << QStringLiteral("/nonexistent/xdg-open");
        QTest::newRow("it fails") << QStringLiteral("false");
    }
    void openFolderWithoutAFileManager() {
        QFETCH(QString, program);
        Bench b;
        b.w->FolderOpener().Program = program;
        const QString path = m_dir->filePath(QStringLiteral("saved/unit.txt"));
        b.w->ShowNote([path] { return LoadText(1475).arg(path); }, path);
        b.C<QToolButton>("OpenFolderBtn")->click();
        QTRY_COMPARE(b.dialogs.Boxes.size(), 1);
        QCOMPARE(b.dialogs.Boxes.at(0).kind, QStringLiteral("information"));
        QCOMPARE(b.dialogs.Boxes.at(0).text,
                 LoadText(2070) + QLatin1Char('\n') + m_dir->filePath(QStringLiteral("saved")));
    }

    // A note names its file in the language of the moment, cut in the middle when the bar is
    // too narrow (the file name stays), the whole text on hover, the folder offered.
    void notesFollowTheLanguageAndKeepTheFileName() {
        Bench b;
        b.w->resize(900, 600);
        b.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.w.get()));
        const QString path = QStringLiteral("/tmp/") + QString(240, QLatin1Char('d')) +
                             QStringLiteral("/unit_backup.txt");
        b.w->ShowNote([path] { return LoadText(1475).arg(path); }, path);
        const QString full = LoadText(1475).arg(path);
        QCOMPARE(b.w->StatusView().OutcomeText(), full);
        auto* label = b.C<QLabel>("OutcomeStatusLbl");
        QTRY_VERIFY(label->text().size() < full.size());
        QVERIFY2(label->text().endsWith(QStringLiteral("unit_backup.txt")) &&
                     label->text().contains(QChar(0x2026)),
                 qPrintable(label->text()));
        QCOMPARE(label->toolTip(), full);
        QVERIFY(b.C<QToolButton>("OpenFolderBtn")->isVisible());
        QCOMPARE(b.w->StatusView().OfferedFile(), path);

        b.C<QComboBox>("LanguageCBox")->setCurrentIndex(0); // Bulgarian
        QCOMPARE(b.w->StatusView().OutcomeText(), LoadText(1475).arg(path));
        QCOMPARE(b.C<QToolButton>("OpenFolderBtn")->text(), QStringLiteral("Отвори папката"));

        // The next operation's outcome replaces the note, and its folder.
        QVERIFY(b.Open());
        b.Click("ReadStatusBtn");
        QTRY_VERIFY(
            b.w->StatusView().OutcomeText().startsWith(LoadText(1467).arg(QString()).left(4)));
        QVERIFY(!b.C<QToolButton>("OpenFolderBtn")->isVisible());

        // The outcome stays through a language switch, the operation's name in the new words.
        const QString bulgarian = b.w->StatusView().OutcomeText();
        QCOMPARE(bulgarian, LoadText(1467).arg(LoadText(112)));
        b.C<QComboBox>("LanguageCBox")->setCurrentIndex(1); // English
        QCOMPARE(b.w->StatusView().OutcomeText(), LoadText(1467).arg(LoadText(112)));
        QVERIFY(b.w->StatusView().OutcomeText() != bulgarian);
    }

    // A failed operation: a box naming the operation, step and cause; the status bar says it
    // until the next operation, which replaces it.
    void failedOperationBoxAndStatus() {
        Bench b;
        QVERIFY(b.Open());
        b.sim.SetHandler(380, [](DeviceSimulator&, const DeviceSimulator::Request&) {});
        b.Click("ReadSetupBtn");
        const QStringList errors = b.Kinds("error");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.at(0).contains(QStringLiteral("380")), qPrintable(errors.at(0)));
        QVERIFY(errors.at(0).startsWith(LoadText(106)));
        QVERIFY(b.w->StatusView().OutcomeText().contains(QStringLiteral("380")));
        b.sim.SetHandler(380, nullptr);
        b.Click("ReadSetupBtn");
        QCOMPARE(b.Kinds("error").size(), 1);
        QVERIFY2(b.w->StatusView().OutcomeText().startsWith(LoadText(1467).arg(QString())),
                 qPrintable(b.w->StatusView().OutcomeText()));
    }

    void uploadQuestion_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::newRow("start-up defaults, No") << "defaults" << false << true;
        QTest::newRow("start-up defaults, Yes") << "defaults" << true << true;
        QTest::newRow("read from this unit") << "read" << false << false;
        QTest::newRow("read from another unit, No") << "other" << false << true;
        QTest::newRow("same unit again") << "again" << false << false;
        QTest::newRow("loaded from a file") << "file" << false << false;
    }
    void uploadQuestion() {
        QFETCH(QString, source);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        Bench b;
        const QString file = m_dir->filePath(QStringLiteral("unit.txt"));
        if (source == QLatin1String("file")) {
            // A whole settings file of the unit, written by another session.
            Bench other;
            QVERIFY(other.Open());
            other.Click("ReadSetupBtn");
            other.Click("ReadInBtn");
            QVERIFY(WriteSettingsFile(file, other.w->Session().Settings(),
                                      other.w->Session().NumberRows(), other.dialogs.Sink()));
        }
        QVERIFY(b.Open());
        if (source != QLatin1String("defaults") && source != QLatin1String("file"))
            b.Click("ReadSetupBtn");
        if (source == QLatin1String("other") || source == QLatin1String("again")) {
            b.Click("CloseBtn");
            if (source == QLatin1String("other"))
                b.sim.State().SerialNumber = QStringLiteral("2301000999");
            QVERIFY(b.Open());
        }
        if (source == QLatin1String("file")) {
            QVERIFY(b.w->ScriptOps().LoadScriptFile(file));
            // Loading brings the Script page forward; the operator goes back to the setup.
            b.C<QTabWidget>("Tabset")->setCurrentWidget(b.C<QWidget>("SetupTab"));
        }
        // The page says where its values came from.
        const QString origin =
            source == QLatin1String("defaults") ? LoadText(1450)
            : source == QLatin1String("other")  ? LoadText(1452).arg(QStringLiteral("2301000123"))
            : source == QLatin1String("file")   ? LoadText(1453).arg(QStringLiteral("unit.txt"))
                                                : LoadText(1451).arg(b.sim.State().SerialNumber);
        const QString line = b.C<QLabel>("SetupOriginLbl")->text();
        QVERIFY2(line.startsWith(origin + QLatin1Char('\n')), qPrintable(line));
        b.dialogs.Boxes.clear();
        b.dialogs.Answer = answer;
        b.received.clear();
        b.Click("UploadSetupBtn");
        const QStringList questions = b.Kinds("yesno");
        QCOMPARE(!questions.isEmpty(), asked);
        if (asked) {
            QVERIFY2(questions.at(0).contains(b.sim.State().SerialNumber),
                     qPrintable(questions.at(0)));
            QCOMPARE(questions.size(), 1);
        }
        QCOMPARE(b.UploadFrames() > 0, !asked || answer);
        if (asked && !answer)
            QVERIFY(b.received.isEmpty());
    }

    // After Yes to the Latin question the field shows what the unit now holds.
    void latinTextShownAfterUpload() {
        Bench b;
        QVERIFY(b.Open());
        b.Click("ReadSetupBtn");
        auto* name = b.C<QLineEdit>("DeviceNameEdit");
        name->setText(QStringLiteral("Гараж, север"));
        emit name->textEdited(name->text());
        b.dialogs.Answer = true;
        b.Click("UploadDevNameBtn");
        QCOMPARE(b.Kinds("yesno").size(), 1);
        QCOMPARE(b.sim.State().Settings.value(100), QStringList{QStringLiteral("Garazh  sever")});
        QCOMPARE(name->text(), QStringLiteral("Garazh  sever"));
    }

    // Factory settings offer a backup first; one that was wanted and failed stops the reset.
    // The status bar's history button shows the connected unit's rows; a row with the backup
    // a reset made offers its folder.
    void historyOfTheConnectedUnit() {
        const QString data = m_dir->filePath(QStringLiteral("history-data"));
        const QByteArray dataBefore = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toUtf8());
        Bench b;
        QVERIFY(b.Open());
        b.dialogs.Answer = true;
        b.Click("FactorySettingsBtn");
        // Back to the run's own folder: never the user's.
        qputenv("XDG_DATA_HOME", dataBefore);
        b.C<QToolButton>("HistoryBtn")->click();
        auto* table = b.C<QTableWidget>("HistoryTable");
        // The bench's own reads and saves come first; the reset is the latest row.
        const int rows = table->rowCount();
        QVERIFY(rows >= 1);
        QCOMPARE(table->item(rows - 1, 4)->text(), b.sim.State().SerialNumber);
        QCOMPARE(table->item(rows - 1, 7)->text(), QStringLiteral("Factory settings"));
        const QString backup = table->item(rows - 1, 10)->text();
        QVERIFY2(backup.startsWith(data) && QFileInfo::exists(backup), qPrintable(backup));
        QVERIFY(!b.C<QPushButton>("HistoryOpenFolderBtn")->isEnabled());
        table->selectRow(rows - 1);
        QVERIFY(b.C<QPushButton>("HistoryOpenFolderBtn")->isEnabled());
        // Turned off, the next operation adds nothing.
        b.C<QCheckBox>("HistoryCB")->setChecked(false);
        b.Click("ReadSetupBtn");
        b.C<QToolButton>("HistoryBtn")->click();
        QCOMPARE(table->rowCount(), rows);
    }

    // The history as the operator reads it, in Bulgarian: which unit it shows, also while that
    // unit has no rows; whole headings over an empty list; operations and counts in words, not
    // keys; every unit's rows on request.
    void historyInTheWindowsLanguage() {
        const QString data = m_dir->filePath(QStringLiteral("history-data"));
        const QByteArray dataBefore = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toUtf8());
        HistoryEntry other;
        other.When = QDateTime::currentDateTimeUtc();
        other.Serial = QStringLiteral("OTHER-UNIT");
        other.Operation = QStringLiteral("upload-setup");
        other.Outcome = QStringLiteral("ok");
        other.Done = 7;
        other.Total = 7;
        QVERIFY(ServiceHistory(ServiceHistory::DefaultPath()).Add(other));
        Bench b;
        b.C<QComboBox>("LanguageCBox")->setCurrentIndex(0);
        QCOMPARE(UiLanguage(), quint16(LangBulgarian));
        QVERIFY(b.Open());
        const QString serial = b.sim.State().SerialNumber;
        b.C<QToolButton>("HistoryBtn")->click();
        auto* table = b.C<QTableWidget>("HistoryTable");
        QCOMPARE(table->rowCount(), 0);
        const QString shown = b.C<QLabel>("HistoryUnitLbl")->text();
        QVERIFY2(shown.contains(LoadText(2007).arg(serial)), qPrintable(shown));
        QHeaderView* header = table->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                     qPrintable(table->horizontalHeaderItem(c)->text()));

        b.Click("ReadSetupBtn");
        b.C<QToolButton>("HistoryBtn")->click();
        qputenv("XDG_DATA_HOME", dataBefore);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 7)->text(), QString::fromUtf8("Прочитане на общите настройки"));
        QVERIFY2(table->item(0, 9)->text().startsWith(QString::fromUtf8("прочетени ")),
                 qPrintable(table->item(0, 9)->text()));
        QVERIFY(!b.C<QLabel>("HistoryUnitLbl")->text().contains(LoadText(2007).arg(serial)));

        b.C<QCheckBox>("HistoryAllCB")->setChecked(true);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("OTHER-UNIT"));
        QCOMPARE(table->item(0, 7)->text(), QString::fromUtf8("Запис на общите настройки"));
        QCOMPARE(table->item(0, 9)->text(), QString::fromUtf8("записани 7/7"));
        QVERIFY(b.C<QLabel>("HistoryUnitLbl")->text().contains(LoadText(1726)));
    }

    void backupBeforeFactorySettings_data() {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("folderUsable");
        QTest::newRow("declined") << false << true;
        QTest::newRow("saved") << true << true;
        QTest::newRow("failed") << true << false;
    }
    void backupBeforeFactorySettings() {
        QFETCH(bool, wanted);
        QFETCH(bool, folderUsable);
        const QString data = m_dir->filePath(QStringLiteral("data"));
        if (!folderUsable) {
            QFile blocker(data); // a file where the folder would be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const QByteArray dataBefore = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toUtf8());
        Bench b;
        QVERIFY(b.Open());
        b.dialogs.WhileShown = [&b, wanted](const ScriptedDialogs::Shown& box) {
            b.dialogs.Answer = !box.text.startsWith(LoadText(1474).left(20)) || wanted;
        };
        b.Click("FactorySettingsBtn");
        // Back to the run's own folder: never the user's.
        qputenv("XDG_DATA_HOME", dataBefore);
        // The backup question names the unit, and Enter takes the backup.
        const QStringList questions = b.Kinds("yesno");
        QVERIFY(std::any_of(questions.cbegin(), questions.cend(), [&b](const QString& q) {
            return q.startsWith(LoadText(1474).left(20)) && q.contains(b.sim.State().SerialNumber);
        }));
        QCOMPARE(b.dialogs.DefaultYesAsked, 1);
        const bool reset =
            std::any_of(b.received.cbegin(), b.received.cend(),
                        [](const QString& l) { return l.startsWith(QStringLiteral("$$62,")); });
        QCOMPARE(reset, !wanted || folderUsable);
        const QStringList saved =
            QDir(data + QStringLiteral("/korvel-service/backups")).entryList(QDir::Files);
        QCOMPARE(saved.size(), wanted && folderUsable ? 1 : 0);
        if (wanted && folderUsable) {
            // Read from the unit first (the values shown were start-up defaults), then saved.
            QVERIFY(saved.at(0).startsWith(b.sim.State().SerialNumber + QLatin1Char('_')));
            const auto first = [&b](const char* prefix) {
                for (qsizetype i = 0; i < b.received.size(); ++i)
                    if (b.received.at(i).startsWith(QLatin1String(prefix)))
                        return i;
                return qsizetype(-1);
            };
            const qsizetype nameRead = first("$$101,");
            const qsizetype resetSent = first("$$62,");
            QVERIFY(nameRead >= 0 && nameRead < resetSent);
            // The status bar says the reset was done and where the backup went.
            const QString said = b.w->StatusView().OutcomeText();
            QVERIFY2(said.startsWith(LoadText(1467).arg(LoadText(109))) &&
                         said.contains(saved.at(0)),
                     qPrintable(said));
        }
        if (wanted && !folderUsable)
            QCOMPARE(b.Kinds("error").size(), 1);
    }

    void savedFileOnTheStatusBar() {
        Bench b;
        QVERIFY(b.Open());
        b.Click("ReadSetupBtn");
        b.dialogs.FilePath = m_dir->filePath(QStringLiteral("saved.txt"));
        b.Click("SaveToFileBtn");
        QVERIFY(QFile::exists(b.dialogs.FilePath));
        QCOMPARE(b.w->StatusView().OutcomeText(),
                 LoadText(1471).arg(QDir::toNativeSeparators(b.dialogs.FilePath)));
    }

    // USB unplugged while idle: nothing looks connected until it is back.
    void usbLostWhileIdle() {
        DeviceSimulator sim;
        FakeHid::Reset();
        FakeHid::Plug();
        ConnectFakeHidToSimulator(sim);
        ScriptedDialogs dialogs;
        TKVServMainF w;
        w.SetDialogs(&dialogs);
        SetWait(w.Session(), &SessionOptions::ReopenTimeoutMs, 300);
        w.OpenPortAtStart(QStringLiteral("usb"));
        QVERIFY(w.Session().IsConnected());
        QVERIFY(w.windowTitle().contains(w.Session().Identity().DeviceVersionText));
        QVERIFY(!EnabledDeviceControls(w).isEmpty());
        FakeHid::Unplug();
        QTRY_COMPARE(w.Session().Unit().Link(), UnitModel::LinkState::Lost);
        QCOMPARE(Ctl<QLabel>(w, "ConnectionL")->text(), LoadText(46));
        QCOMPARE(w.windowTitle(), w.StartCaption());
        // The link part says why; the outcome part tells it as an event.
        QCOMPARE(w.StatusView().LinkText(), LoadText(1464).arg(LoadText(340)));
        QCOMPARE(w.StatusView().OutcomeText(), LoadText(1464).arg(LoadText(340)));
        // Nothing that would talk to the unit can be clicked while it is away, the numbers
        // rows' arrows included.
        QCOMPARE(EnabledDeviceControls(w), QStringList());
        auto* grid = Ctl<QTableView>(w, "NumbersGrid");
        const QList<const TNumbersButtonDelegate*> arrows{
            qobject_cast<TNumbersButtonDelegate*>(
                grid->itemDelegateForColumn(NumbersMT::ColReadButton)),
            qobject_cast<TNumbersButtonDelegate*>(
                grid->itemDelegateForColumn(NumbersMT::ColUploadButton))};
        for (const TNumbersButtonDelegate* a : arrows) {
            QVERIFY(a);
            QVERIFY(!a->Enabled());
        }
        FakeHid::Plug();
        QTRY_COMPARE(w.Session().Unit().Link(), UnitModel::LinkState::Connected);
        QCOMPARE(Ctl<QLabel>(w, "ConnectionL")->text(), LoadText(46) + QStringLiteral("USB"));
        QVERIFY(w.windowTitle().contains(w.Session().Identity().DeviceVersionText));
        QCOMPARE(w.StatusView().OutcomeText(), LoadText(1473).arg(QStringLiteral("USB")));
        QVERIFY(EnabledDeviceControls(w).contains(QStringLiteral("ReadSetupBtn")));
        QVERIFY(EnabledDeviceControls(w).contains(QStringLiteral("FWUpdBtn")));
        QVERIFY(EnabledDeviceControls(w).contains(QStringLiteral("ReadFirstFiveBtn")));
        for (const TNumbersButtonDelegate* a : arrows)
            QVERIFY(a->Enabled());
    }

    // Pulled out before the handshake has ended: no failure box, the window waits and takes
    // the unit up again by itself when it comes back.
    void usbPulledRightAfterTheHandshake() {
        DeviceSimulator sim;
        FakeHid::Reset();
        FakeHid::Plug();
        ConnectFakeHidToSimulator(sim);
        ScriptedDialogs dialogs;
        TKVServMainF w;
        w.SetDialogs(&dialogs);
        w.Session().Connection().OpenTimeout = 300;
        w.Session().Usb().ReopenTimeout = 300;
        // Version and serial number answered; the SIM request is not, the unit is gone.
        sim.Faults().DisconnectAfterFrames = 2;
        w.OpenPortAtStart(QStringLiteral("usb"));
        QVERIFY(dialogs.Boxes.isEmpty());
        QCOMPARE(w.Session().Unit().Link(), UnitModel::LinkState::Lost);
        QCOMPARE(w.StatusView().LinkText(), LoadText(1464).arg(LoadText(340)));
        QCOMPARE(EnabledDeviceControls(w), QStringList());
        QVERIFY(Ctl<QPushButton>(w, "CloseBtn")->isEnabled());
        FakeHid::Plug();
        QTRY_COMPARE(w.Session().Unit().Link(), UnitModel::LinkState::Connected);
        QVERIFY(dialogs.Boxes.isEmpty());
        QVERIFY(w.StatusView().LinkText().contains(sim.State().SerialNumber));
        QVERIFY(EnabledDeviceControls(w).contains(QStringLiteral("ReadSetupBtn")));
    }

    // A value the operator changed is told apart on the page; a reply of the unit is not.
    void typedValuesOnTheOriginLine() {
        Bench b;
        QVERIFY(b.Open());
        b.Click("ReadSetupBtn");
        const QString thisUnit = LoadText(1451).arg(b.sim.State().SerialNumber);
        auto* name = b.C<QLineEdit>("DeviceNameEdit");
        name->setText(QStringLiteral("Gate north"));
        emit name->textEdited(name->text());
        QVERIFY(b.C<QLabel>("SetupOriginLbl")
                    ->text()
                    .startsWith(LoadText(1491).arg(thisUnit).arg(1) + QLatin1Char('\n')));
        // The operator's value needs no question before it goes to the unit.
        b.dialogs.Boxes.clear();
        b.Click("UploadDevNameBtn");
        QVERIFY(b.Kinds("yesno").isEmpty());
        QVERIFY(
            b.C<QLabel>("SetupOriginLbl")
                ->text()
                .startsWith(LoadText(1493).arg(b.sim.State().SerialNumber) + QLatin1Char('\n')));
        b.Click("ReadDevNameBtn");
        QVERIFY(b.C<QLabel>("SetupOriginLbl")->text().startsWith(thisUnit + QLatin1Char('\n')));
    }

    // After Factory settings no page claims values of this unit, and the upload asks first.
    void factorySettingsEndTheClaims() {
        Bench b;
        QVERIFY(b.Open());
        b.Click("ReadSetupBtn");
        b.Click("ReadInBtn");
        const QString thisUnit = LoadText(1451).arg(b.sim.State().SerialNumber);
        QCOMPARE(b.C<QLabel>("SetupOriginLbl")->text(),
                 thisUnit + QLatin1Char('\n') + LoadText(1482));
        QCOMPARE(b.C<QLabel>("InOutOriginLbl")->text(), thisUnit);
        // No backup; Yes to the reset.
        b.dialogs.WhileShown = [&b](const ScriptedDialogs::Shown& box) {
            b.dialogs.Answer = !box.text.startsWith(LoadText(1474).left(20));
        };
        b.Click("FactorySettingsBtn");
        QTRY_COMPARE(b.C<QLabel>("SetupOriginLbl")->text(),
                     LoadText(1485) + QLatin1Char('\n') + LoadText(1487));
        QCOMPARE(b.C<QLabel>("InOutOriginLbl")->text(), LoadText(1485));
        b.dialogs.WhileShown = nullptr;
        b.dialogs.Boxes.clear();
        b.dialogs.Answer = false;
        b.received.clear();
        b.Click("UploadSetupBtn");
        const QStringList questions = b.Kinds("yesno");
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.at(0).contains(b.sim.State().SerialNumber), qPrintable(questions.at(0)));
        QCOMPARE(b.UploadFrames(), 0);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestWindowStatus)
#include "tst_window_status.moc"
