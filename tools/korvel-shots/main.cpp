// korvel-shots OUT_DIR: starts the real window offscreen on a 1366 x 768 screen against the
// simulated unit on a pseudo-terminal, reads the unit, shows the docked traffic view and saves
// every page the window has, in English and Bulgarian, as OUT_DIR/<page>-<en|bg>.png. The
// page's name is its English tab caption in lower case, words joined by "-". The "Monitor"
// page is taken after a few minutes of readings (MonitorScene).

#include "MonitorScene.h"
#include "ShotClock.h"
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
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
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
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configPath.toLocal8Bit());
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
    w->FormKeyPress(); // the traffic view, docked
    Settle();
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
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    }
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
