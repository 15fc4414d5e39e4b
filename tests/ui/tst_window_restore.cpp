// Restoring stored window geometries that a hand-edited, corrupt or foreign file holds: the
// window and the floating traffic view always open on the screen, within its size, and
// write back sane values.

#include "common/OffscreenScreen.h"
#include "common/ScriptedDialogs.h"
#include "common/WindowControls.h"
#include "resources/SettingsLocation.h"
#include "ui/MainWindow.h"
#include "ui/TransferView.h"
#include "ui/WindowFit.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <memory>

namespace {
constexpr int kScreenWidth = 1400;
constexpr int kScreenHeight = 1000;
} // namespace

// Qt Test runs init before and cleanup after each data row of each test, so every row gets its own
// settings folder and no stored geometry leaks from one row into the next.
class TestWindowRestore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fitToScreens_data();
    void fitToScreens();
    void hostileMainWindowGeometry_data();
    void hostileMainWindowGeometry();
    void hostileFloatingViewGeometry_data();
    void hostileFloatingViewGeometry();

private:
    // Held through a pointer so init can make a new temporary directory per row and cleanup can
    // delete it; QTemporaryDir removes its folder when destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedDialogs m_dialogs;
};

void TestWindowRestore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Points the settings paths into the temporary directory before any test writes an INI file,
    // so MainSettingsFilePath and TrafficSettingsFilePath resolve inside it.
    SetSettingsBaseFolderOverride(m_dir->path());
    EnsureSettingsFolder();
}

void TestWindowRestore::cleanup() {
    // Clears the override before the directory is deleted, so nothing keeps resolving paths into a
    // folder that no longer exists.
    SetSettingsBaseFolderOverride(QString());
    m_dir.reset();
}

void TestWindowRestore::fitToScreens_data() {
    QTest::addColumn<qint64>("left");
    QTest::addColumn<qint64>("top");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    // Every row checks against either one 1400 x 1000 screen or two side by side, the second
    // starting at x = 1920.
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("expected");
    const QList<QRect> one{QRect(0, 0, 1400, 1000)};
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 3840, 2160)};
    // The title strip (30 px) stays below the screen's top edge; a window on no screen is
    // centred on the first.
    QTest::newRow("fits: kept") << qint64(60) << qint64(40) << qint64(720) << qint64(590) << one
                                << QRect(60, 40, 720, 590);
    // Width is cut to the screen's 1400, and height to 1000 - 30 = 970 with top at 30.
    QTest::newRow("largest int size") << qint64(0) << qint64(0) << qint64(INT_MAX)
                                      << qint64(INT_MAX) << one << QRect(0, 30, 1400, 970);
    // On no screen, so centred within the 970 px below the strip: x = (1400 - 800) / 2 = 300, y =
    // 30 + (970 - 600) / 2 = 215.
    QTest::newRow("left near the int end") << qint64(2147483000) << qint64(10) << qint64(800)
                                           << qint64(600) << one << QRect(300, 215, 800, 600);
    // Only a 10 x 10 corner overlaps the screen; the expected result moves the whole window on,
    // with left 0 and top 30.
    QTest::newRow("10 x 10 corner visible") << qint64(-700) << qint64(-570) << qint64(710)
                                            << qint64(580) << one << QRect(0, 30, 710, 580);
    // No overlap with the 1400 x 1000 screen, so it is centred: x = 0, y = 30 + (970 - 760) / 2 =
    // 135.
    QTest::newRow("saved on a 4K screen") << qint64(2400) << qint64(1400) << qint64(1400)
                                          << qint64(760) << one << QRect(0, 135, 1400, 760);
    // The most negative int gives no overlap; centring yields x = (1400 - 1000) / 2 = 200, y = 30
    // + (970 - 700) / 2 = 165.
    QTest::newRow("most negative") << qint64(INT_MIN) << qint64(INT_MIN) << qint64(1000)
                                   << qint64(700) << one << QRect(200, 165, 1000, 700);
    // Values past the int range: width is cut to 1400, height 5 is raised to the 580 passed as the
    // size floor, then centred: y = 30 + (970 - 580) / 2 = 225.
    QTest::newRow("64-bit values")
        << qint64(9000000000000LL) << qint64(-9000000000000LL) << qint64(9000000000000LL)
        << qint64(5) << one << QRect(0, 225, 1400, 580);
    QTest::newRow("second screen kept") << qint64(2000) << qint64(100) << qint64(1600)
                                        << qint64(900) << two << QRect(2000, 100, 1600, 900);
    // The window spans x 1800 to 2600: 120 px on the first screen, 680 px on the second, so it is
    // placed at the second screen's left edge 1920.
    QTest::newRow("across both: the larger share")
        << qint64(1800) << qint64(100) << qint64(800) << qint64(600) << two
        << QRect(1920, 100, 800, 600);
}

void TestWindowRestore::fitToScreens() {
    QFETCH(qint64, left);
    QFETCH(qint64, top);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, expected);
    // The columns are qint64, so rows can carry values that no int holds, as the 64-bit row does.
    const StoredGeometry stored{left, top, width, height};
    // The 700 x 580 size is the floor the 64-bit row shows a height of 5 being raised to.
    QCOMPARE(FitStoredGeometry(stored, screens, QSize(700, 580)), expected);
}

void TestWindowRestore::hostileMainWindowGeometry_data() {
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    // Values are written as strings so rows can hold text that is no number at all, or digits past
    // 64 bits.
    QTest::newRow("largest int size") << "0"
                                      << "0"
                                      << "2147483647"
                                      << "2147483647";
    QTest::newRow("left near the int end") << "2147483000"
                                           << "10"
                                           << "800"
                                           << "600";
    QTest::newRow("10 x 10 corner visible") << "-700"
                                            << "-570"
                                            << "710"
                                            << "580";
    QTest::newRow("saved on a 3840 x 2160 screen") << "2400"
                                                   << "1300"
                                                   << "1900"
                                                   << "1000";
    QTest::newRow("most negative") << "-2147483648"
                                   << "-2147483648"
                                   << "900"
                                   << "700";
    QTest::newRow("beyond 64 bits") << "99999999999999999999"
                                    << "0"
                                    << "800"
                                    << "600";
    QTest::newRow("not numbers") << "left"
                                 << "top"
                                 << "wide"
                                 << "high";
    QTest::newRow("negative size") << "10"
                                   << "10"
                                   << "-800"
                                   << "-600";
}

void TestWindowRestore::hostileMainWindowGeometry() {
    QFETCH(QString, left);
    QFETCH(QString, top);
    QFETCH(QString, width);
    QFETCH(QString, height);
    {
        // Inside its own scope so QSettings is destroyed, writing its changes to the file, before
        // the window is built and reads them.
        QSettings ini(MainSettingsFilePath(), QSettings::IniFormat);
        ini.setValue("KVServMainF/Left", left);
        ini.setValue("KVServMainF/Top", top);
        ini.setValue("KVServMainF/Width", width);
        ini.setValue("KVServMainF/Height", height);
        // Also stores the traffic view as visible, so the window restores with it shown.
        ini.setValue("TransferViewVisibleCB/Checked", true);
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        // The inner scope ends the window's life before the settings are read back, so whatever it
        // stores on close or destruction is already in the file.
        auto w = std::make_unique<TKVServMainF>();
        w->SetDialogs(&m_dialogs);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // frameGeometry includes the title bar and frame, so the whole decorated window must lie
        // within the available area; the failure message prints the position and size actually
        // given.
        QVERIFY2(screen.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                     .arg(w->x())
                                                                     .arg(w->y())
                                                                     .arg(w->width())
                                                                     .arg(w->height())));
        // Guards rows such as the negative size, where squeezing into the screen must not push the
        // window below its minimum.
        QVERIFY(w->width() >= w->minimumWidth() && w->height() >= w->minimumHeight());
        w->close(); // closing is never refused
        QVERIFY(!w->isVisible());
    }
    // What was written back is what was shown: sane at the next start too.
    QSettings ini(MainSettingsFilePath(), QSettings::IniFormat);
    // Read back as int; a value that does not convert yields 0, which still has to fall within the
    // screen.
    const QRect written(ini.value("KVServMainF/Left").toInt(), ini.value("KVServMainF/Top").toInt(),
                        ini.value("KVServMainF/Width").toInt(),
                        ini.value("KVServMainF/Height").toInt());
    QVERIFY(screen.contains(written));
}

void TestWindowRestore::hostileFloatingViewGeometry_data() {
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::newRow("100000 x 100000") << "10"
                                     << "10"
                                     << "100000"
                                     << "100000";
    QTest::newRow("left near the int end") << "2147483000"
                                           << "2147483000"
                                           << "400"
                                           << "600";
    QTest::newRow("corner only") << "-390"
                                 << "-590"
                                 << "400"
                                 << "600";
    QTest::newRow("largest int size") << "0"
                                      << "0"
                                      << "2147483647"
                                      << "2147483647";
}

void TestWindowRestore::hostileFloatingViewGeometry() {
    QFETCH(QString, left);
    QFETCH(QString, top);
    QFETCH(QString, width);
    QFETCH(QString, height);
    {
        QSettings main(MainSettingsFilePath(), QSettings::IniFormat);
        // Turns docking off in both settings files, so the traffic view is restored as a floating
        // window with its own stored geometry.
        main.setValue("DockCB/Checked", false);
        main.setValue("TransferViewVisibleCB/Checked", true);
        // A second file: the view's geometry lives in the traffic settings, not the main ones;
        // both QSettings are written out when the scope closes.
        QSettings view(TrafficSettingsFilePath(), QSettings::IniFormat);
        view.setValue("DockModeCB/Checked", false);
        view.setValue("TransferViewM/Left", left);
        view.setValue("TransferViewM/Top", top);
        view.setValue("TransferViewM/Width", width);
        view.setValue("TransferViewM/Height", height);
    }
    // No inner scope here; the window lives until the test function returns.
    auto w = std::make_unique<TKVServMainF>();
    w->SetDialogs(&m_dialogs);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* view = Ctl<TTransferViewM>(*w, "TransferViewM");
    // Confirms the stored geometry actually applies to a floating, visible view before its frame
    // is checked.
    QVERIFY(view->isFloating());
    QVERIFY(!view->isHidden());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The view's whole frame must fit in the primary screen's available area, whatever size or
    // position the file held.
    QVERIFY2(screen.contains(view->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(view->x())
                                                                    .arg(view->y())
                                                                    .arg(view->width())
                                                                    .arg(view->height())));
}

// The screen size passed here equals the single 1400 x 1000 screen that fitToScreens_data uses.
KORVEL_TEST_MAIN_WITH_SCREEN(TestWindowRestore, kScreenWidth, kScreenHeight)
#include "tst_window_restore.moc"
