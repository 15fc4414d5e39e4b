// korvel-shots OUT_DIR: starts the real window on a 1366 x 768 screen (the display it is given
// when QT_QPA_PLATFORM names one, such as xcb under Xvfb; else offscreen) against the simulated
// unit on a pseudo-terminal, reads the unit and saves every page the window has as it first
// starts, in English and Bulgarian, as OUT_DIR/<page>-<en|bg>.png, then the first page beside
// the docked traffic view as OUT_DIR/traffic-view-<en|bg>.png. The page's name is its English
// tab caption in lower case, words joined by "-". The "Monitor" page is taken after a few
// minutes of readings (MonitorScene).
//
// Each page is measured as it is saved (LayoutProbe): a control out of sight, a scrolling
// settings area, a grid that scrolls sideways or shows fewer than its rows, or a text wider than
// its control is printed and makes the run fail.

#include "MonitorScene.h"
#include "ShotClock.h"
#include "common/LayoutProbe.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/TrafficLog.h"
#include "resources/SettingsLocation.h"
#include "session/DeviceSession.h"
#include "session/StatusMonitor.h"
#include "ui/MainWindow.h"
#include "ui/MonitorPage.h"
#include "ui/OperatorDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

// Boxes are answered without being shown: the pictures show the window.
class SilentDialogs : public OperatorDialogs {
public:
    void Error(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void Information(const QString&) override {}
    void Warning(const QString&) override {}
    bool AskYesNo(const QString&) override { return false; }
    bool AskOkCancel(const QString&) override { return false; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString SaveFile(const QString&, const QString&, const QString&) override { return {}; }
    void InformationNonBlocking(const QString&) override {}
    void ErrorNonBlocking(const QString& text) override { Error(text); }
};

void UseScreen(const QString& configPath) {
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QStringLiteral("{\"screens\":[{\"name\":\"shots\",\"x\":0,\"y\":0,\"width\":%1,"
                              "\"height\":%2,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
                   .arg(kScreenWidth)
                   .arg(kScreenHeight)
                   .toUtf8());
    file.close();
    // A display named by the caller (xcb under Xvfb) is measured as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configPath.toLocal8Bit());
}

// The page as the operator sees it; false with the faults printed (as notes when not required).
bool Measure(const TKVServMainF& w, const QTabWidget& tabs, const QString& shot,
             bool required = true) {
    QStringList faults =
        LayoutProbe::Faults(w, tabs.findChild<QStackedWidget*>(), tabs.currentWidget());
    const QRect area = w.screen()->availableGeometry();
    if (!area.contains(w.frameGeometry()))
        faults << QStringLiteral("window %1,%2 %3x%4 not within the screen's %5x%6")
                      .arg(w.frameGeometry().x())
                      .arg(w.frameGeometry().y())
                      .arg(w.frameGeometry().width())
                      .arg(w.frameGeometry().height())
                      .arg(area.width())
                      .arg(area.height());
    QString numbers;
    if (auto* grid = tabs.currentWidget()->findChild<QTableView*>(QStringLiteral("NumbersGrid"))) {
        const int rows = LayoutProbe::RowsInSight(*grid);
        numbers = QStringLiteral(", grid %1 rows, columns %2 of %3 px")
                      .arg(rows)
                      .arg(grid->horizontalHeader()->length())
                      .arg(grid->viewport()->width());
        if (rows < 12)
            faults << QStringLiteral("NumbersGrid: %1 rows in sight").arg(rows);
        if (!LayoutProbe::AllColumnsInSight(*grid))
            faults << QStringLiteral("NumbersGrid: columns scroll sideways");
    }
    std::printf("%s: window %dx%d on %dx%d%s\n", qPrintable(shot), w.width(), w.height(),
                area.width(), area.height(), qPrintable(numbers));
    for (const QString& f : faults)
        std::fprintf(stderr, "%s: %s%s\n", qPrintable(shot),
                     required ? "" : "note: ", qPrintable(f));
    return faults.isEmpty();
}

template <class T> T* Control(QObject& root, const char* name) {
    T* found = root.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control named %s", name);
    return found;
}

void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

QString PageName(const QString& englishCaption) {
    QString name = englishCaption.toLower();
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return name.remove(QRegularExpression(QStringLiteral("^-+|-+$")));
}

// One run of the window in one language: connected, read, every page saved.
bool Shoot(PtyPort& pty, DeviceState& unit, int languageItem, const QString& suffix,
           QStringList& pageNames, const QDir& out) {
    // The first start of that language: its size, as a technician first sees it.
    QDir().mkpath(SettingsFolderPath());
    QFile::remove(MainSettingsFilePath());
    QFile::remove(TrafficSettingsFilePath());
    {
        QSettings ini(MainSettingsFilePath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("LanguageCBox/ItemIndex"), languageItem);
    }
    SilentDialogs dialogs;
    auto w = std::make_unique<TKVServMainF>();
    w->SetDialogs(&dialogs);
    auto clock = std::make_shared<ShotClock>();
    w->Session().Log().Now = [clock] { return clock->Line(); };
    w->Session().Monitor().NowMs = [clock] { return clock->NowMs(); };
    w->show();
    Settle();
    Control<QCheckBox>(*w, "AutoCommCB")->click();
    Control<QComboBox>(*w, "ComCBox")->setEditText(pty.SlavePath());
    Control<QPushButton>(*w, "OpenBtn")->click();
    if (!w->Session().IsConnected()) {
        std::fprintf(stderr, "the simulated unit did not answer on %s\n",
                     qPrintable(pty.SlavePath()));
        return false;
    }
    auto* tabs = Control<QTabWidget>(*w, "Tabset");
    for (const char* read : {"ReadSetupBtn", "ReadInBtn", "ReadStatusBtn"}) {
        QPushButton* button = Control<QPushButton>(*w, read);
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(button))
                tabs->setCurrentIndex(i);
        Settle();
        button->click();
        Settle();
    }
    // The first start's window: the traffic view hidden.
    bool ok = true;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i) == &w->MonitorPage() &&
            !PlayMonitorScene(w->Session().Monitor(), unit, *clock))
            ok = false;
        tabs->setCurrentIndex(i);
        Settle();
        if (pageNames.size() <= i)
            pageNames.append(PageName(tabs->tabText(i)));
        const QString path = out.filePath(pageNames.at(i) + QLatin1Char('-') + suffix + ".png");
        if (!w->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
        if (!Measure(*w, *tabs, path))
            ok = false;
    }
    // And beside the docked traffic view, where the pages give way to it (measured, not
    // required to pass: the settings may scroll there).
    tabs->setCurrentWidget(tabs->widget(0));
    w->FormKeyPress();
    Settle();
    const QString docked = out.filePath(QStringLiteral("traffic-view-") + suffix + ".png");
    if (!w->grab().save(docked)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(docked));
        ok = false;
    }
    Measure(*w, *tabs, docked, false);
    Control<QPushButton>(*w, "CloseBtn")->click();
    w->SetDialogs(nullptr);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvel-shots OUT_DIR\n");
        return 2;
    }
    QTemporaryDir settings;
    if (!settings.isValid())
        return 1;
    UseScreen(settings.filePath(QStringLiteral("screen.json")));
    QApplication app(argc, argv);
    QApplication::setApplicationName(TKVServMainF::AppTitle());
    // The tool's settings stay as they are: this run keeps its own.
    SetSettingsBaseFolderOverride(settings.path());
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path()))
        return 1;

    DeviceSimulator sim;
    // A unit as a technician meets one: a name and a few numbers.
    DeviceState& unit = sim.State();
    unit.Settings[100] = QStringList{QStringLiteral("Gate Sofia 12")};
    const char* numbers[] = {"+359888123456", "+359878654321", "+359898111222"};
    for (int id = 1; id <= 3; ++id) {
        SimNumberRow* row = unit.Row(id);
        row->Number = QString::fromLatin1(numbers[id - 1]);
        row->IncomingCall = id;
        row->ActionIn1 = 1 + id % 3;
        row->SmsOut1 = id % 2;
    }
    PtyPort pty;
    QString error;
    if (!pty.Open(&error)) {
        std::fprintf(stderr, "pseudo-terminal: %s\n", qPrintable(error));
        return 1;
    }
    pty.Attach(&sim);

    QStringList pageNames; // from the English captions, used for both languages
    bool ok = Shoot(pty, unit, 1, QStringLiteral("en"), pageNames, out);
    ok = Shoot(pty, unit, 0, QStringLiteral("bg"), pageNames, out) && ok;
    SetSettingsBaseFolderOverride(QString());
    return ok ? 0 : 1;
}
