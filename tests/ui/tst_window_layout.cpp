// The window's layout on today's screens, the real window offscreen on a 1366 x 768 screen
// (and a second one at 200 %): the first start shows every setting of "Device Setup" without
// scrolling, each whole, beside the numbers grid's rows and columns (LayoutProbe), no
// label, button, tab or column header is narrower than its text in either language, the wheel
// scrolls only what is under the pointer, and the docked traffic view keeps its message in
// sight.

#include "common/LayoutProbe.h"
#include "common/OffscreenScreen.h"
#include "common/WindowControls.h"
#include "config/NumbersTable.h"
#include "firmware/IdentityView.h"
#include "protocol/TrafficLog.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "ui/MainWindow.h"
#include "ui/TransferView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWidth = 1366;
constexpr int kHeight = 768;

// Two screens side by side: the left at 100 %, the right at 200 %.
void UseTwoOffscreenScreens() {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    const QString path = QDir::temp().filePath(QStringLiteral("korvel-offscreen-layout.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QStringLiteral("{\"screens\":["
                              "{\"name\":\"normal\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                              "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1},"
                              "{\"name\":\"double\",\"x\":%1,\"y\":0,\"width\":%1,\"height\":%2,"
                              "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":2}]}")
                   .arg(kWidth)
                   .arg(kHeight)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
}

// A wheel turn as the window system delivers it: to the widget under the pointer, passed on
// to its parents while nobody takes it.
void TurnWheel(QWidget& window, QWidget* over, int notches) {
    const QPoint local = over->rect().center();
    const QPoint global = over->mapToGlobal(local);
    QWidget* target = window.childAt(window.mapFromGlobal(global));
    QVERIFY(target);
    QWheelEvent wheel(QPointF(target->mapFromGlobal(global)), QPointF(global), QPoint(),
                      QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // notify(), not sendEvent(): sendEvent makes the event not spontaneous, and Qt passes only
    // spontaneous wheel events on to the parents.
    QApplication::instance()->notify(target, &wheel);
}

// The widest line of a text in a font.
int TextWidth(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

} // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartShowsTheGrid_data();
    void firstStartShowsTheGrid();
    void storedSizeStillRestores();
    void nothingNarrowerThanItsText_data();
    void nothingNarrowerThanItsText();
    void wheelMovesWhatIsUnderThePointer_data();
    void wheelMovesWhatIsUnderThePointer();
    void dockedViewKeepsItsMessage_data();
    void dockedViewKeepsItsMessage();

private:
    std::unique_ptr<TKVServMainF> Start(int languageItem);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWindowLayout::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SetSettingsBaseFolderOverride(m_dir->path());
}

void TestWindowLayout::cleanup() {
    SetSettingsBaseFolderOverride(QString());
    SetUiLanguage(LangEnglish);
    m_dir.reset();
}

std::unique_ptr<TKVServMainF> TestWindowLayout::Start(int languageItem) {
    // The language as a former run left it, and nothing else: the first start's size.
    QDir().mkpath(SettingsFolderPath());
    {
        QSettings ini(MainSettingsFilePath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("LanguageCBox/ItemIndex"), languageItem);
    }
    auto w = std::make_unique<TKVServMainF>();
    // The grid of a unit with every number.
    w->Session().Numbers().Rebuild(NumbersTable::ExtendedRows);
    return w;
}

void TestWindowLayout::firstStartShowsTheGrid_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 1;
    QTest::newRow("Bulgarian") << 0;
}

void TestWindowLayout::firstStartShowsTheGrid() {
    QFETCH(int, language);
    auto w = Start(language);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Then a unit shows every setting it can have, as the simulated unit does.
    VersionFeatures all;
    all.FwVersion = 212;
    all.HwVersion = 220;
    all.UnauthorizedSmsDisable = all.ExtendedNumbers = true;
    w->ShowVersionDependentControls(all);
    w->SetTabsetEnabled(true);
    QApplication::processEvents();
    auto* grid = Ctl<QTableView>(*w, "NumbersGrid");
    const int rowsShown = LayoutProbe::RowsInSight(*grid);
    QVERIFY2(rowsShown >= 12, qPrintable(QString::number(rowsShown)));
    QVERIFY(LayoutProbe::AllColumnsInSight(*grid));
    QVERIFY(w->screen()->availableGeometry().contains(w->frameGeometry()));
    // The six settings beside the unit's identity, whole and without scrolling; every list
    // item whole in its field ("До първи отговорил" included).
    auto* tabs = Ctl<QTabWidget>(*w, "Tabset");
    const QStringList faults =
        LayoutProbe::Faults(*w, tabs->findChild<QStackedWidget*>(), tabs->currentWidget());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    for (const char* name :
         {"DialingModeCBox", "PowerSupplyFilterSE", "AcknowledgeSMSCBox",
          "DurationOfConversationSE", "AttemptsForCallSE", "AutomaticReportSE"}) {
        QWidget* field = w->findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(field && field->isVisible(), name);
    }
}

void TestWindowLayout::storedSizeStillRestores() {
    QDir().mkpath(SettingsFolderPath());
    {
        QSettings ini(MainSettingsFilePath(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("KVServMainF"));
        ini.setValue(QStringLiteral("Left"), 40);
        ini.setValue(QStringLiteral("Top"), 60);
        ini.setValue(QStringLiteral("Width"), 1000);
        ini.setValue(QStringLiteral("Height"), 650);
    }
    TKVServMainF w;
    QCOMPARE(w.size(), QSize(1000, 650));
}

void TestWindowLayout::nothingNarrowerThanItsText_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("screen");
    // Every page the window has, in both languages, at 100 % and at 200 %.
    TKVServMainF probe;
    const int pages = Ctl<QTabWidget>(probe, "Tabset")->count();
    for (int screen = 0; screen < 2; ++screen)
        for (int page = 0; page < pages; ++page)
            for (int language : {1, 0})
                QTest::addRow("page %d %s %d%%", page, language == 0 ? "bg" : "en",
                              (screen + 1) * 100)
                    << page << language << screen;
}

void TestWindowLayout::nothingNarrowerThanItsText() {
    QFETCH(int, page);
    QFETCH(int, language);
    QFETCH(int, screen);
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screen >= screens.size())
        QSKIP("no second screen");
    auto w = Start(language);
    // A unit with every feature: every control is shown.
    VersionFeatures all;
    all.FwVersion = 212;
    all.HwVersion = 220;
    all.UnauthorizedSmsDisable = all.ExtendedNumbers = true;
    w->ShowVersionDependentControls(all);
    w->move(screens.at(screen)->availableGeometry().topLeft());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_COMPARE(w->screen(), screens.at(screen));
    auto* tabs = Ctl<QTabWidget>(*w, "Tabset");
    w->SetTabsetEnabled(true);
    tabs->setCurrentIndex(page);
    QApplication::processEvents();

    // The page's tab.
    const QTabBar* bar = tabs->tabBar();
    QVERIFY2(bar->tabRect(page).width() >=
                 bar->fontMetrics().horizontalAdvance(tabs->tabText(page)),
             qPrintable(tabs->tabText(page)));

    const QWidget* shownPage = tabs->widget(page);
    for (QWidget* widget : w->centralWidget()->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        // The other pages are not in sight; the top area and the configuration bar always are.
        const QWidget* inPage = widget;
        while (inPage && inPage->parentWidget() != tabs->findChild<QStackedWidget*>())
            inPage = inPage->parentWidget();
        if (inPage && inPage != shownPage)
            continue;
        const QString name = widget->objectName();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText)
                continue;
            QVERIFY2(label->contentsRect().width() >=
                         TextWidth(label->fontMetrics(), Plain(label->text())),
                     qPrintable(name + QLatin1String(": ") + label->text()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            QVERIFY2(button->width() >= button->sizeHint().width(),
                     qPrintable(name + QLatin1String(": ") + button->text()));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            QVERIFY2(group->width() >= group->fontMetrics().horizontalAdvance(group->title()),
                     qPrintable(name + QLatin1String(": ") + group->title()));
        } else if (auto* table = qobject_cast<QTableView*>(widget)) {
            const QHeaderView* header = table->horizontalHeader();
            QFont bold = header->font();
            bold.setBold(true); // the headers of a selected row's columns
            const QFontMetrics metrics(bold);
            const int margins =
                2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c))
                    continue;
                const QString text = table->model()->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(header->sectionSize(c) >= TextWidth(metrics, text) + margins,
                         qPrintable(text));
                QVERIFY2(header->height() >=
                             (int(text.count(QLatin1Char('\n'))) + 1) * metrics.height(),
                         qPrintable(text));
            }
        }
    }
}

void TestWindowLayout::wheelMovesWhatIsUnderThePointer_data() {
    QTest::addColumn<QString>("over");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("gridAtEnd");
    QTest::addColumn<bool>("gridMoves");
    QTest::addColumn<bool>("settingsMove");
    QTest::addColumn<bool>("valueChanges");
    // Over the grid only the grid scrolls, also at its end, where nothing moves.
    QTest::newRow("grid") << "NumbersGrid" << false << false << true << false << false;
    QTest::newRow("grid at its end") << "NumbersGrid" << false << true << false << false << false;
    // Over a setting without the focus the settings area scrolls and the value stays; with the
    // focus the value follows the wheel.
    QTest::newRow("spin box") << "DurationOfConversationSE" << false << false << false << true
                              << false;
    QTest::newRow("list") << "DialingModeCBox" << false << false << false << true << false;
    QTest::newRow("focused spin box")
        << "DurationOfConversationSE" << true << false << false << false << true;
}

void TestWindowLayout::wheelMovesWhatIsUnderThePointer() {
    QFETCH(QString, over);
    QFETCH(bool, focused);
    QFETCH(bool, gridAtEnd);
    QFETCH(bool, gridMoves);
    QFETCH(bool, settingsMove);
    QFETCH(bool, valueChanges);
    auto w = Start(1);
    VersionFeatures all; // the extra parameters are shown
    all.FwVersion = 205;
    w->ShowVersionDependentControls(all);
    // The smallest window: the settings above the grid need scrolling.
    w->resize(w->minimumSize());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->SetTabsetEnabled(true);
    QVERIFY(MakeActive(w.get()));
    QScrollBar* settings = Ctl<QScrollArea>(*w, "SetupScroll")->verticalScrollBar();
    QVERIFY(settings->maximum() > 0);
    QScrollBar* rows = Ctl<QTableView>(*w, "NumbersGrid")->verticalScrollBar();
    QVERIFY(rows->maximum() > 0);
    QWidget* target = Ctl<QWidget>(*w, qPrintable(over));
    // The field must be in sight for the pointer to be over it.
    Ctl<QScrollArea>(*w, "SetupScroll")->ensureWidgetVisible(target);
    if (gridAtEnd)
        rows->setValue(rows->maximum());
    if (focused) {
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
    } else {
        Ctl<QPushButton>(*w, "OpenBtn")->setFocus();
    }
    const int settingsBefore = settings->value();
    const int rowsBefore = rows->value();
    auto* spin = qobject_cast<QSpinBox*>(target);
    auto* list = qobject_cast<QComboBox*>(target);
    const int valueBefore = spin ? spin->value() : list ? list->currentIndex() : 0;

    // Towards where there is room to go: up for a value (it starts at its least), else down
    // unless the area is at its end.
    const bool up = valueChanges || (!gridAtEnd && over != QLatin1String("NumbersGrid") &&
                                     settings->value() == settings->maximum());
    TurnWheel(*w, target, up ? -1 : 1);

    QCOMPARE(rows->value() != rowsBefore, gridMoves);
    QCOMPARE(settings->value() != settingsBefore, settingsMove);
    const int valueAfter = spin ? spin->value() : list ? list->currentIndex() : 0;
    QCOMPARE(valueAfter != valueBefore, valueChanges);
}

void TestWindowLayout::dockedViewKeepsItsMessage_data() {
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<int>("storedDockWidth");
    QTest::newRow("window as wide as the screen") << false << TTransferViewM::DefaultDockedWidth;
    QTest::newRow("maximized") << true << TTransferViewM::DefaultDockedWidth;
    QTest::newRow("a narrow width from an earlier run")
        << false << int(TTransferViewM::MinDockedWidth);
}

void TestWindowLayout::dockedViewKeepsItsMessage() {
    QFETCH(bool, maximized);
    QFETCH(int, storedDockWidth);
    auto w = Start(1);
    auto* view = Ctl<TTransferViewM>(*w, "TransferViewM");
    view->SetDockedWidth(storedDockWidth);
    if (maximized) {
        w->showMaximized();
    } else {
        w->resize(kWidth, w->height());
        w->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QDateTime at(QDate(2026, 12, 13), QTime(9, 41, 7));
    w->Session().Log().Now = [at] { return at; };
    w->FormKeyPress(); // Ctrl+D: the docked view shows
    QTRY_VERIFY(view->isVisible() && !view->isFloating());
    w->Session().Log().LogTraffic(QStringLiteral("$$91,1,*12345"), TrafficPrefix::Sent());
    view->FlushPending();
    QApplication::processEvents();

    // The time of day, then the message at its column; the date is in the line's hint.
    const QTextBlock line = view->TransferView->document()->lastBlock();
    QCOMPARE(line.text(), TrafficPrefix::Sent() + QStringLiteral(" 09:41:07\t$$91,1,*12345"));
    QTextCursor message(line);
    message.setPosition(line.position() + int(line.text().indexOf(QLatin1Char('\t'))) + 1);
    const QRect messageAt = view->TransferView->cursorRect(message);
    QCOMPARE(view->DateAt(messageAt.center()), QStringLiteral("13.12.2026"));
    const int charWidth = view->TransferView->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    QVERIFY2(view->TransferView->viewport()->width() - messageAt.left() >=
                 TTransferViewM::MessageChars * charWidth,
             qPrintable(QStringLiteral("%1 - %2")
                            .arg(view->TransferView->viewport()->width())
                            .arg(messageAt.left())));
    // The pages gave way, not the view; the window is still on its screen.
    QVERIFY(w->screen()->availableGeometry().contains(w->frameGeometry()));
}

int main(int argc, char** argv) {
    UseTwoOffscreenScreens();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWindowLayout tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_window_layout.moc"
