// The traffic view: lines from the traffic log, Clear, capture switch, hiding keys, caption.

#include "common/OffscreenScreen.h"
#include "protocol/TrafficLog.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "ui/TransferView.h"

#include <QAction>
#include <QCheckBox>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

// The test slots are declared here and defined out of class below. Each *_data slot supplies the
// rows for the slot of the same name.
class TestTrafficView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void linesInOrder_data();
    void linesInOrder();
    void timeColumnShowsTheTimeOfDay_data();
    void timeColumnShowsTheTimeOfDay();
    void followsEndOnlyWhenAtEnd();
    void clearEmptiesViewNotCaptureFile();
    void captureItemSwitchesLog();
    void keysAndCloseHide_data();
    void keysAndCloseHide();
    void ctrlDInsideDockedViewActsThere();
    void floatingAndDockingIsNoHide();
    void noNotificationsWhileNotifyOwnerOff();
    void dockModeNotifiesOwner();
    void captionIsPortName();
    void textsFromStringTable();
    void keepsTheNewestLines_data();
    void keepsTheNewestLines();
    void longLineShownCutCaptureKeepsIt();

private:
    // One temporary folder serves the whole test case. initTestCase makes it the settings base
    // folder, and cleanup removes the files written there after each test.
    QTemporaryDir m_dir;
};

// Runs once before any test, so view settings and capture files go into the temporary folder
// instead of the usual settings location.
void TestTrafficView::initTestCase() {
    QVERIFY(m_dir.isValid());
    SetSettingsBaseFolderOverride(m_dir.path());
    EnsureSettingsFolder();
}

// Restores English and deletes the traffic settings and capture files, so each test starts with no
// saved view state and no earlier capture.
void TestTrafficView::cleanup() {
    SetUiLanguage(LangEnglish);
    QFile::remove(TrafficSettingsFilePath());
    QFile::remove(CaptureFilePath());
}

void TestTrafficView::linesInOrder_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shown");
    QTest::newRow("a few, hidden") << 3 << false;
    QTest::newRow("a few, shown") << 3 << true;
    // Ten thousand lines exercise delivery in several batches rather than one.
    QTest::newRow("batch of 10000, shown") << 10000 << true;
}

void TestTrafficView::linesInOrder() {
    QFETCH(int, count);
    QFETCH(bool, shown);
    TrafficLog log;
    TTransferViewM view(log);
    if (shown) {
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        // Each text holds a comma, a tab and an asterisk, so the comparison proves these reach the
        // view unchanged. Logged with the Debug prefix and no time stamp, each line is shown as
        // the prefix, two spaces and the text.
        const QString text = QStringLiteral("$$30,%1,\t*%2").arg(i).arg(i * 7);
        log.LogTraffic(text, TrafficPrefix::Debug(), true);
        expected.append(QStringLiteral("DBG:  ") + text);
    }
    // Shown by the event loop, in batches.
    QTRY_COMPARE(view.TransferView->blockCount(), count);
    // Once everything is shown, LineCount must agree with the document's block count.
    QCOMPARE(view.LineCount(), count);
    // Joined with '\n' because toPlainText separates blocks that way.
    QCOMPARE(view.TransferView->toPlainText(), expected.join(QLatin1Char('\n')));

    // One more line after the batch is the last line.
    log.LogTraffic(QStringLiteral("after"), TrafficPrefix::Debug(), true);
    QTRY_COMPARE(view.TransferView->blockCount(), count + 1);
    QCOMPARE(view.TransferView->document()->lastBlock().text(), QStringLiteral("DBG:  after"));
}

void TestTrafficView::followsEndOnlyWhenAtEnd() {
    TrafficLog log;
    TTransferViewM view(log);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar* bar = view.TransferView->verticalScrollBar();
    // Flushes directly after logging, so each check sees the lines without waiting for the event
    // loop.
    auto logLines = [&](int n) {
        for (int i = 0; i < n; ++i)
            log.LogTraffic(QString::number(i), TrafficPrefix::Debug(), true);
        view.FlushPending();
    };
    // Three hundred lines are enough to make the scroll range positive, and with the bar at its
    // end the view follows the new lines.
    logLines(300);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(10); // the operator reads further up
    logLines(300);
    // Scrolled up, new lines leave the position at 10.
    QCOMPARE(bar->value(), 10);
    bar->setValue(bar->maximum());
    // Saved so the next check proves the range grew while the bar stayed at its end.
    const int before = bar->maximum();
    logLines(300);
    QVERIFY(bar->maximum() > before);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestTrafficView::clearEmptiesViewNotCaptureFile() {
    TrafficLog log;
    log.CaptureFilePath = CaptureFilePath();
    TTransferViewM view(log);
    view.CaptureToFileMI->trigger();
    // Logged with an empty prefix and the default stamping; only the capture file's bytes matter
    // here.
    log.LogTraffic(QStringLiteral("one"), QString());
    log.LogTraffic(QStringLiteral("two"), QString());
    view.FlushPending();
    log.LogTraffic(QStringLiteral("queued"), QString()); // not yet shown when cleared
    QFile capture(log.CaptureFilePath);
    QVERIFY(capture.open(QIODevice::ReadOnly));
    // The capture file's contents before Clear, compared byte for byte afterwards.
    const QByteArray before = capture.readAll();
    capture.close();

    view.ClearMI->trigger();
    QCOMPARE(view.TransferView->toPlainText(), QString());
    QCOMPARE(view.LineCount(), 0);
    QVERIFY(capture.open(QIODevice::ReadOnly));
    QCOMPARE(capture.readAll(), before);
    capture.close();

    log.LogTraffic(QStringLiteral("three"), TrafficPrefix::Debug(), true);
    // Only "three" appears, so Clear also dropped the queued line instead of showing it later.
    QTRY_COMPARE(view.TransferView->toPlainText(), QStringLiteral("DBG:  three"));
}

void TestTrafficView::captureItemSwitchesLog() {
    TrafficLog log;
    log.CaptureFilePath = CaptureFilePath();
    {
        // The log outlives this view, so the second view below starts from the state this one left
        // behind.
        TTransferViewM view(log);
        QVERIFY(view.CaptureToFileMI->isCheckable());
        QVERIFY(!view.CaptureToFileMI->isChecked());
        view.CaptureToFileMI->trigger();
        QVERIFY(log.CaptureOn());
        log.LogTraffic(QStringLiteral("kept"), TrafficPrefix::Debug(), true);
        QFile capture(log.CaptureFilePath);
        QVERIFY(capture.open(QIODevice::ReadOnly));
        // Each captured line ends with a tab, the shown text and a CRLF line end.
        QVERIFY(capture.readAll().endsWith("\tDBG:  kept\r\n"));
        view.CaptureToFileMI->trigger();
        QVERIFY(!log.CaptureOn());
        // Capture is left on as this view goes out of scope, so the next view's check proves that
        // construction turns it off.
        view.CaptureToFileMI->trigger();
        QVERIFY(log.CaptureOn());
    }
    // A new view (a new run) starts with capturing off, whatever it was before.
    TTransferViewM next(log);
    QVERIFY(!next.CaptureToFileMI->isChecked());
    QVERIFY(!log.CaptureOn());
}

void TestTrafficView::keysAndCloseHide_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << int(Qt::ControlModifier);
    // Key 0 selects closing through close() instead of a key click.
    QTest::newRow("close button") << 0 << 0;
}

void TestTrafficView::keysAndCloseHide() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TrafficLog log;
    TTransferViewM view(log);
    int hidden = 0;
    QList<bool> dockModes;
    // Both callbacks are set before show, so any notification from showing would be counted too.
    view.OnViewHidden = [&] { ++hidden; };
    view.OnDockModeChanged = [&](bool docked) { dockModes.append(docked); };
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (key)
        QTest::keyClick(view.TransferView, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    else
        QVERIFY(view.close());
    QVERIFY(view.isHidden());
    // Polls because the hidden notification may arrive through the event loop.
    QTRY_COMPARE(hidden, 1);
    // Hiding also reports the dock mode once, as docked, since the view starts with dock mode on.
    QCOMPARE(dockModes, QList<bool>{true});

    // Hidden, not destroyed: lines still arrive and are there when shown again.
    log.LogTraffic(QStringLiteral("while hidden"), TrafficPrefix::Debug(), true);
    // Showing again needs no fresh log line: the one logged while hidden must appear.
    view.show();
    QTRY_COMPARE(view.TransferView->toPlainText(), QStringLiteral("DBG:  while hidden"));
}

void TestTrafficView::ctrlDInsideDockedViewActsThere() {
    // The owner's own Ctrl+D must not also fire when the keys are pressed inside the view.
    QMainWindow owner;
    owner.setCentralWidget(new QWidget(&owner));
    int ownerCtrlD = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), &owner);
    connect(shortcut, &QShortcut::activated, &owner, [&] { ++ownerCtrlD; });
    TrafficLog log;
    // Parented to the owner, which deletes it.
    auto* view = new TTransferViewM(log, &owner);
    owner.addDockWidget(Qt::RightDockWidgetArea, view);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // Activating the owner puts the key through its shortcut handling. The view must take Ctrl+D
    // itself and hide, so the owner's shortcut never fires.
    QVERIFY(MakeActive(&owner));
    view->TransferView->setFocus();
    QTest::keyClick(view->TransferView, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(view->isHidden());
    QCOMPARE(ownerCtrlD, 0);
}

void TestTrafficView::floatingAndDockingIsNoHide() {
    // Floating and docking re-parent the view (a hide and a show): the owner must not hear
    // "hidden", which would make it dock or float the view again.
    QMainWindow owner;
    owner.setCentralWidget(new QWidget(&owner));
    TrafficLog log;
    auto* view = new TTransferViewM(log, &owner);
    owner.addDockWidget(Qt::RightDockWidgetArea, view);
    int calls = 0;
    view->OnViewHidden = [&] { ++calls; };
    view->OnDockModeChanged = [&](bool) { ++calls; };
    // Set while docked; making the view float must apply exactly this rectangle.
    view->SetFloatingGeometry(QRect(40, 30, 420, 400)); // wider than the view's least width
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    view->setFloating(true);
    QCOMPARE(view->geometry(), QRect(40, 30, 420, 400));
    view->setFloating(false);
    // Lets the queued hide and show events run before the count is checked.
    QTest::qWait(20);
    QCOMPARE(calls, 0);
    QVERIFY(!view->isHidden());
}

void TestTrafficView::noNotificationsWhileNotifyOwnerOff() {
    TrafficLog log;
    TTransferViewM view(log);
    int calls = 0;
    view.OnViewHidden = [&] { ++calls; };
    view.OnDockModeChanged = [&](bool) { ++calls; };
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // With NotifyOwner off, neither a hide nor a dock-mode click may reach either callback.
    view.NotifyOwner = false;
    view.hide();
    view.DockModeCB->click();
    QTest::qWait(20);
    QCOMPARE(calls, 0);
}

void TestTrafficView::dockModeNotifiesOwner() {
    TrafficLog log;
    TTransferViewM view(log);
    QList<bool> dockModes;
    view.OnDockModeChanged = [&](bool docked) { dockModes.append(docked); };
    QVERIFY(view.DockModeCB->isChecked());
    QVERIFY(view.DockKindDock());
    // Turning dock mode off reports false once and removes every dock area, so the view cannot be
    // dropped back into a window.
    view.DockModeCB->click();
    QCOMPARE(dockModes, QList<bool>{false});
    QVERIFY(!view.DockKindDock());
    QCOMPARE(view.allowedAreas(), Qt::NoDockWidgetArea);

    // The owner mirroring a dock drop changes the boxes without hearing back.
    view.StayOnTopCB->setChecked(true);
    // ApplyDocked sets the boxes without calling OnDockModeChanged. Docking turns stay-on-top off
    // and disables it, and allows only the right area. Undocking enables stay-on-top again and
    // clears the dock box.
    view.ApplyDocked(true);
    QCOMPARE(dockModes, QList<bool>{false});
    QVERIFY(view.DockModeCB->isChecked());
    QVERIFY(!view.StayOnTopCB->isChecked());
    QVERIFY(!view.StayOnTopCB->isEnabled());
    QCOMPARE(view.allowedAreas(), Qt::RightDockWidgetArea);
    view.ApplyDocked(false);
    QVERIFY(view.StayOnTopCB->isEnabled());
    QVERIFY(!view.DockModeCB->isChecked());
}

void TestTrafficView::captionIsPortName() {
    TrafficLog log;
    TTransferViewM view(log);
    // With no port name the caption is empty. Setting a name shows it, and an empty name clears it
    // again.
    QCOMPARE(view.windowTitle(), QString());
    view.SetPortName(QStringLiteral("/dev/pts/7"));
    QCOMPARE(view.windowTitle(), QStringLiteral("/dev/pts/7"));
    QCOMPARE(view.PortName(), QStringLiteral("/dev/pts/7"));
    view.SetPortName(QString());
    QCOMPARE(view.windowTitle(), QString());
}

void TestTrafficView::textsFromStringTable() {
    TrafficLog log;
    TTransferViewM view(log);
    QCOMPARE(view.DockModeCB->text(), QStringLiteral("Dock mode"));
    QCOMPARE(view.StayOnTopCB->text(), QStringLiteral("Stay on top"));
    QCOMPARE(view.CaptureToFileMI->text(), QStringLiteral("Capture to file"));
    QCOMPARE(view.ClearMI->text(), QStringLiteral("Clear"));
    // The view uses a fixed-pitch font.
    QVERIFY(view.TransferView->font().fixedPitch());
    // The text on an edit's own background, not on the window's grey.
    const QPalette edit = QApplication::palette(view.TransferView);
    QCOMPARE(view.TransferView->palette().color(QPalette::Base), edit.color(QPalette::Base));
    QCOMPARE(view.TransferView->palette().color(QPalette::Text), edit.color(QPalette::Text));
    // Changing the language does not relabel the view by itself; Relabel must be called.
    SetUiLanguage(LangBulgarian);
    view.Relabel();
    QCOMPARE(view.CaptureToFileMI->text(), QStringLiteral("Запиши във файл"));
    QCOMPARE(view.ClearMI->text(), QStringLiteral("Изтрий"));
}

void TestTrafficView::keepsTheNewestLines_data() {
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("flushEach");
    // Rows cover more than the cap in one batch and line by line, exactly the cap, under it, and a
    // cap large enough that a fiftieth of it is at least one line.
    QTest::newRow("one batch over the cap") << 5 << 12 << false;
    QTest::newRow("line by line over the cap") << 5 << 12 << true;
    QTest::newRow("exactly the cap") << 5 << 5 << false;
    QTest::newRow("under the cap") << 5 << 3 << true;
    QTest::newRow("a share dropped at once, batch") << 500 << 1250 << false;
    QTest::newRow("a share dropped at once, line by line") << 500 << 1250 << true;
}

void TestTrafficView::keepsTheNewestLines() {
    QFETCH(int, cap);
    QFETCH(int, count);
    QFETCH(bool, flushEach);
    TrafficLog log;
    TTransferViewM view(log);
    // A new view starts at the default cap.
    QCOMPARE(view.MaxLines(), TTransferViewM::DefaultMaxLines);
    view.SetMaxLines(cap);
    for (int i = 1; i <= count; ++i) {
        view.AppendLine(QStringLiteral("line %1").arg(i));
        if (flushEach)
            view.FlushPending();
    }
    // The cap holds even before the final flush, while lines may still be pending.
    QVERIFY(view.LineCount() <= cap);
    view.FlushPending();
    // Never more than the cap; past it, at least the newest 49 fiftieths of it.
    const int kept = view.LineCount();
    QVERIFY(kept <= cap);
    // With cap 500 and 1250 lines the bound is min(1250, 500 - 10) = 490 kept lines. With cap 5, 5
    // / 50 is 0, so all 5 newest lines must stay. With 3 lines under a cap of 5, all 3 must stay.
    QVERIFY(kept >= std::min(count, cap - cap / 50));
    QTextDocument* doc = view.TransferView->document();
    QCOMPARE(doc->blockCount(), kept);
    for (int i = 0; i < kept; ++i) // the newest lines, in order, none lost between them
        QCOMPARE(doc->findBlockByNumber(i).text(),
                 QStringLiteral("line %1").arg(count - kept + 1 + i));
}

void TestTrafficView::longLineShownCutCaptureKeepsIt() {
    TrafficLog log;
    log.CaptureFilePath = CaptureFilePath();
    TTransferViewM view(log);
    view.CaptureToFileMI->trigger();
    // 1 << 20 is 1048576 characters.
    const QString garbage(1 << 20, QLatin1Char('x')); // 1 MB without a line end
    log.LogTraffic(garbage, TrafficPrefix::Debug(), true);
    view.FlushPending();

    const QString shown = view.TransferView->document()->firstBlock().text();
    // The shown line is cut near MaxLineLength, with room left for the note on the full length.
    QVERIFY(shown.size() < TTransferViewM::MaxLineLength + 200);
    QVERIFY(shown.contains(QString(1000, QLatin1Char('x'))));
    // The note tells the whole line's length.
    const QRegularExpressionMatch note =
        QRegularExpression(QStringLiteral("\\[(\\d+) characters")).match(shown);
    QVERIFY2(note.hasMatch(), qPrintable(shown.right(100)));
    // The note's number is at least the full length of the logged text.
    QVERIFY(note.captured(1).toLongLong() >= garbage.size());
    QFile capture(log.CaptureFilePath);
    QVERIFY(capture.open(QIODevice::ReadOnly));
    // The capture file holds the whole line; toLatin1 matches because the text is all 'x'.
    QVERIFY(capture.readAll().contains(garbage.toLatin1()));
}

// main() needs only the complete class, so the two member definitions that follow still link in.
QTEST_MAIN(TestTrafficView)
void TestTrafficView::timeColumnShowsTheTimeOfDay_data() {
    // Each row gives the prefix, whether the line is logged without a stamp, the clock time, the
    // expected line text and the date DateAt should report for it.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("noTimeStamp");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("date");
    const QString sent = TrafficPrefix::Sent();
    // A stamped line is shown as the prefix, a space, the time as hh:mm:ss, a tab, then the
    // message.
    QTest::newRow("sent") << sent << false << QTime(9, 41, 7) << sent + " 09:41:07\tX"
                          << "13.12.2026";
    QTest::newRow("received") << TrafficPrefix::Received() << false << QTime(23, 59, 59)
                              << TrafficPrefix::Received() + " 23:59:59\tX"
                              << "13.12.2026";
    // At midnight the log writes the date alone; the column still shows a time.
    QTest::newRow("midnight") << TrafficPrefix::Note() << false << QTime(0, 0)
                              << TrafficPrefix::Note() + " 00:00:00\tX"
                              << "13.12.2026";
    // Without a prefix the line still starts with the space before the time.
    QTest::newRow("no prefix") << QString() << false << QTime(12, 0, 1) << " 12:00:01\tX"
                               << "13.12.2026";
    // Lines without a time stamp are shown as logged and have no date.
    QTest::newRow("debug text") << TrafficPrefix::Debug() << true << QTime(9, 0)
                                << TrafficPrefix::Debug() + "  X" << QString();
}

void TestTrafficView::timeColumnShowsTheTimeOfDay() {
    QFETCH(QString, prefix);
    QFETCH(bool, noTimeStamp);
    QFETCH(QTime, time);
    QFETCH(QString, shown);
    QFETCH(QString, date);
    TrafficLog log;
    // The log's clock is fixed, so the stamp and the reported date are known in advance.
    log.Now = [time] { return QDateTime(QDate(2026, 12, 13), time); };
    TTransferViewM view(log);
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    log.LogTraffic(QStringLiteral("X"), prefix, noTimeStamp);
    view.FlushPending();
    const QTextBlock line = view.TransferView->document()->firstBlock();
    QCOMPARE(line.text(), shown);
    // DateAt is asked at the centre of the line's start. Stamped lines report the date there
    // although the line text holds only the time; unstamped lines report nothing.
    const QRect at = view.TransferView->cursorRect(QTextCursor(line));
    QCOMPARE(view.DateAt(at.center()), date);
    // The message starts at its column, after the time, on every stamped line.
    if (!date.isEmpty()) {
        QTextCursor message(line);
        // The cursor goes just past the tab, onto the message's first character. Its left edge
        // must reach MessageColumn, so messages line up whatever the prefix width.
        message.setPosition(line.position() + int(shown.indexOf(QLatin1Char('\t'))) + 1);
        QVERIFY(view.TransferView->cursorRect(message).left() >= view.MessageColumn());
    }
}

#include "tst_traffic_view.moc"
