// Window settings round trip through "ZAZivi.ini" and "ZAZiviTransferView.ini".

#include "protocol/TrafficLog.h"
#include "resources/SettingsLocation.h"
#include "ui/TransferView.h"
#include "ui/WindowPersistence.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Stands in for the main window: the stored children with their layout names and defaults.
struct StandInWindow {
    StandInWindow() {
        window.setObjectName(QStringLiteral("KVServMainF"));
        dockCB = new QCheckBox(&window);
        dockCB->setObjectName(QStringLiteral("DockCB"));
        dockCB->setChecked(true);
        language = new QComboBox(&window);
        language->setObjectName(QStringLiteral("LanguageCBox"));
        language->addItems({QStringLiteral("BG"), QStringLiteral("ENG")});
        language->setCurrentIndex(1);
        mainP = new QWidget(&window);
        mainP->setObjectName(QStringLiteral("MainP"));
        mainP->resize(710, 500);
        visibleCB = new QCheckBox(&window);
        visibleCB->setObjectName(QStringLiteral("TransferViewVisibleCB"));
        historyCB = new QCheckBox(&window);
        historyCB->setObjectName(QStringLiteral("HistoryCB"));
        historyCB->setChecked(true);
        window.resize(695, 580);
    }
    QWidget window;
    QCheckBox* dockCB;
    QComboBox* language;
    QWidget* mainP;
    QCheckBox* visibleCB;
    QCheckBox* historyCB;
};

QStringList KeysOf(const QString& path) {
    QSettings ini(path, QSettings::IniFormat);
    QStringList keys = ini.allKeys();
    keys.sort();
    return keys;
}
} // namespace

class TestWindowPersistence : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void locationRule();
    void roundTrip();
    void missingFilesLeaveDefaults();
    void badValuesAreIgnored();
    void fileIsWrittenAnew();
    void historyDatabaseKeptWithoutPassword();
    void stayOnTopRestoredAsOne_data();
    void stayOnTopRestoredAsOne();
    void pathPrefixes_data();
    void pathPrefixes();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWindowPersistence::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SetSettingsBaseFolderOverride(m_dir->path());
}

void TestWindowPersistence::cleanup() {
    SetSettingsBaseFolderOverride(QString());
    m_dir.reset();
}

void TestWindowPersistence::locationRule() {
    const QDir base(m_dir->path());
    QCOMPARE(SettingsFolderPath(), base.filePath("ZAZivi_INI"));
    QCOMPARE(MainSettingsFilePath(), base.filePath("ZAZivi_INI/ZAZivi.ini"));
    QCOMPARE(TrafficSettingsFilePath(), base.filePath("ZAZivi_INI/ZAZiviTransferView.ini"));
    QCOMPARE(CaptureFilePath(), base.filePath("KVCapture.txt"));
    QVERIFY(EnsureSettingsFolder()); // missing: created, reported as new
    QVERIFY(QFileInfo(SettingsFolderPath()).isDir());
    QVERIFY(!EnsureSettingsFolder());

    // Without the override: beside the program, whose folder is writable here.
    SetSettingsBaseFolderOverride(QString());
    QCOMPARE(SettingsBaseFolder(), QCoreApplication::applicationDirPath());
    QVERIFY(QDir(QCoreApplication::applicationDirPath())
                .entryList({QStringLiteral(".korvel-probe-*")}, QDir::Hidden | QDir::Files)
                .isEmpty());
}

void TestWindowPersistence::roundTrip() {
    EnsureSettingsFolder();
    TrafficLog log;
    {
        StandInWindow main;
        main.window.setGeometry(60, 40, 720, 590);
        main.dockCB->setChecked(false);
        main.language->setCurrentIndex(0); // BG
        main.mainP->resize(650, 500);
        main.visibleCB->setChecked(true);
        main.historyCB->setChecked(false);
        auto* view = new TTransferViewM(log);
        view->CaptureToFileMI->trigger();
        QVERIFY(log.CaptureOn());
        view->DockModeCB->setChecked(false);
        view->StayOnTopCB->setChecked(true);
        view->SetFloatingGeometry(QRect(300, 120, 410, 520));

        // The end of a run: main window's file first, then the view's (its destructor).
        WriteMainWindowSettings(&main.window);
        QVERIFY(!QFile::exists(TrafficSettingsFilePath()));
        delete view;
    }
    QCOMPARE(
        KeysOf(MainSettingsFilePath()),
        QStringList({"DockCB/Checked", "HistoryCB/Checked", "KVServMainF/Height",
                     "KVServMainF/Left", "KVServMainF/Top", "KVServMainF/Width",
                     "LanguageCBox/ItemIndex", "MainP/Width", "TransferViewVisibleCB/Checked"}));
    QCOMPARE(
        KeysOf(TrafficSettingsFilePath()),
        QStringList({"DockModeCB/Checked", "StayOnTopCB/Checked", "TransferViewM/DockedWidth",
                     "TransferViewM/DragKind", "TransferViewM/FormStyle", "TransferViewM/Height",
                     "TransferViewM/Left", "TransferViewM/Top", "TransferViewM/Width"}));

    // The next run.
    StandInWindow main;
    TTransferViewM view(log); // reads its own file
    const MainWindowSettings read = ReadMainWindowSettings(&main.window);
    QVERIFY(read.fileExisted);
    QCOMPARE(main.language->currentText(), QStringLiteral("BG"));
    QCOMPARE(read.languageIndex, 0);
    QVERIFY(!main.dockCB->isChecked());
    QVERIFY(main.visibleCB->isChecked());
    QVERIFY(!main.historyCB->isChecked());
    QCOMPARE(main.mainP->width(), 650);
    QCOMPARE(read.mainPanelWidth, 650);
    QCOMPARE(main.window.geometry(), QRect(60, 40, 720, 590));

    QVERIFY(!view.DockModeCB->isChecked());
    QVERIFY(!view.DockKindDock());
    QVERIFY(view.StayOnTopCB->isChecked());
    QVERIFY(view.StayOnTop());
    QCOMPARE(view.FloatingGeometry(), QRect(300, 120, 410, 520));
    // Capturing is not restored.
    QVERIFY(!view.CaptureToFileMI->isChecked());
    QVERIFY(!log.CaptureOn());
}

void TestWindowPersistence::missingFilesLeaveDefaults() {
    TrafficLog log;
    StandInWindow main;
    TTransferViewM view(log);
    const MainWindowSettings read = ReadMainWindowSettings(&main.window);
    QVERIFY(!read.fileExisted);
    QCOMPARE(main.language->currentText(), QStringLiteral("ENG"));
    QVERIFY(main.dockCB->isChecked());
    QVERIFY(!main.visibleCB->isChecked());
    QVERIFY(main.historyCB->isChecked());
    QCOMPARE(view.FloatingGeometry().size(), QSize(400, 600));
    QVERIFY(!view.HasFloatingPosition());
    QVERIFY(view.DockModeCB->isChecked());
    QVERIFY(!view.StayOnTopCB->isChecked());
}

void TestWindowPersistence::badValuesAreIgnored() {
    EnsureSettingsFolder();
    {
        QSettings ini(MainSettingsFilePath(), QSettings::IniFormat);
        ini.setValue("LanguageCBox/ItemIndex", 7);
        ini.setValue("DockCB/Checked", "maybe");
        ini.setValue("MainP/Width", "wide");
        ini.setValue("KVServMainF/Left", 10);
        ini.setValue("KVServMainF/Width", -3);
    }
    StandInWindow main;
    const QRect before = main.window.geometry();
    const MainWindowSettings read = ReadMainWindowSettings(&main.window);
    QVERIFY(read.fileExisted);
    QCOMPARE(main.language->currentIndex(), 1);
    QVERIFY(main.dockCB->isChecked());
    QCOMPARE(main.mainP->width(), 710);
    QCOMPARE(main.window.geometry(), before);
}

void TestWindowPersistence::fileIsWrittenAnew() {
    EnsureSettingsFolder();
    {
        QSettings ini(MainSettingsFilePath(), QSettings::IniFormat);
        ini.setValue("Leftover/Key", 1);
    }
    StandInWindow main;
    WriteMainWindowSettings(&main.window);
    QVERIFY(!KeysOf(MainSettingsFilePath()).contains(QStringLiteral("Leftover/Key")));
    QVERIFY(KeysOf(MainSettingsFilePath()).contains(QStringLiteral("LanguageCBox/ItemIndex")));
}

void TestWindowPersistence::historyDatabaseKeptWithoutPassword() {
    EnsureSettingsFolder();
    {
        QSettings ini(MainSettingsFilePath(), QSettings::IniFormat);
        ini.setValue("History/Database", "postgresql://tech:Secret-1@db.lan/service");
    }
    const QString shared = QStringLiteral("postgresql://tech@db.lan/service");
    QCOMPARE(ReadHistoryDatabase(), shared);
    StandInWindow main;
    WriteMainWindowSettings(&main.window);
    QCOMPARE(ReadHistoryDatabase(), shared);
    QFile file(MainSettingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("Secret-1"));
}

void TestWindowPersistence::pathPrefixes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("prefixes");
    QTest::newRow("drive") << "C:\\Tools\\Korvel\\ZAZivi_INI\\"
                           << QStringList{"C:/Tools", "C:/Tools/Korvel",
                                          "C:/Tools/Korvel/ZAZivi_INI"};
    QTest::newRow("empty parts") << "C:\\\\Tools\\ZAZivi_INI"
                                 << QStringList{"C:/Tools", "C:/Tools/ZAZivi_INI"};
    QTest::newRow("root") << "/opt/korvel/ZAZivi_INI"
                          << QStringList{"/opt/korvel", "/opt/korvel/ZAZivi_INI"};
}

void TestWindowPersistence::pathPrefixes() {
    QFETCH(QString, path);
    QFETCH(QStringList, prefixes);
    for (QString& p : prefixes)
        p = QDir::toNativeSeparators(p);
    QCOMPARE(SettingsPathPrefixes(path), prefixes);
}

void TestWindowPersistence::stayOnTopRestoredAsOne_data() {
    QTest::addColumn<QString>("box");       // StayOnTopCB/Checked; empty: missing
    QTest::addColumn<QString>("formStyle"); // TransferViewM/FormStyle; empty: missing
    QTest::addColumn<bool>("onTop");
    QTest::newRow("box off, window on top") << "false"
                                            << "StayOnTop" << false;
    QTest::newRow("box on, window normal") << "true"
                                           << "Normal" << true;
    QTest::newRow("both on") << "true"
                             << "StayOnTop" << true;
    QTest::newRow("box missing, window on top") << ""
                                                << "StayOnTop" << true;
    QTest::newRow("box unreadable, window normal") << "perhaps"
                                                   << "Normal" << false;
}

void TestWindowPersistence::stayOnTopRestoredAsOne() {
    QFETCH(QString, box);
    QFETCH(QString, formStyle);
    QFETCH(bool, onTop);
    EnsureSettingsFolder();
    {
        QSettings ini(TrafficSettingsFilePath(), QSettings::IniFormat);
        ini.setValue("DockModeCB/Checked", false);
        if (!box.isEmpty())
            ini.setValue("StayOnTopCB/Checked", box);
        if (!formStyle.isEmpty())
            ini.setValue("TransferViewM/FormStyle", formStyle);
    }
    TrafficLog log;
    TTransferViewM view(log);
    QCOMPARE(view.StayOnTopCB->isChecked(), onTop);
    QCOMPARE(view.StayOnTop(), onTop);
}

QTEST_MAIN(TestWindowPersistence)
#include "tst_window_persistence.moc"
