// monitor-screenshot FOLDER [SECONDS]: opens the window offscreen at 1366x768, connects it to a
// simulated device on a pseudo-terminal whose status changes on a script, runs the monitor
// at 1 s for SECONDS (default 150) and saves the "Monitor" page as monitor-en.png and
// monitor-bg.png in FOLDER.

#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "korvel-sim/SimStatusScript.h"
#include "resources/SettingsLocation.h"
#include "session/DeviceSession.h"
#include "session/StatusMonitor.h"
#include "ui/MainWindow.h"
#include "ui/MonitorPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// A unit on mains, In 1 firing, then a mains cut (supply and battery sag), then back.
const char* const kScript = R"(
0   in1=0 in2=1 out1=1 out2=0 signal=62 supply=12.31 battery=4.12
20  signal=58
35  in1=1 signal=55
50  out2=1 signal=60
65  supply=0.00 battery=3.96 signal=57
80  battery=3.91 signal=52
95  in1=0 battery=3.87
110 supply=12.28 battery=3.95 signal=59 out2=0
125 battery=4.05 signal=63
)";

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class T> T* Named(const QObject& root, const char* name) {
    return root.findChild<T*>(QLatin1String(name));
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform's own screen is 800 x 600 and the window keeps on its screen: a
    // screen of full HD takes the picture's 1366 x 768.
    QTemporaryDir screenConfig;
    const QString screenFile = screenConfig.filePath(QStringLiteral("screen.json"));
    QFile screen(screenFile);
    if (!screen.open(QIODevice::WriteOnly) ||
        screen.write(R"({"screens":[{"name":"shot","x":0,"y":0,"width":1920,"height":1080,)"
                     R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})") < 0)
        return 1;
    screen.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screenFile.toLocal8Bit());
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: monitor-screenshot FOLDER [SECONDS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 150;
    QTemporaryDir settings;
    SetSettingsBaseFolderOverride(settings.path()); // the user's own settings stay as they are

    DeviceSimulator sim;
    PtyPort pty;
    QString error;
    SimStatusScript script;
    if (!pty.Open(&error) || !script.Parse(QString::fromLatin1(kScript), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    pty.Attach(&sim);

    TKVServMainF w;
    w.resize(1366, 768);
    w.show();
    Named<QCheckBox>(w, "AutoCommCB")->click();
    Named<QComboBox>(w, "ComCBox")->setEditText(pty.SlavePath());
    Named<QPushButton>(w, "OpenBtn")->click();
    if (!w.Session().IsConnected()) {
        std::fprintf(stderr, "no connection to the simulated device\n");
        return 1;
    }
    Named<QTabWidget>(w, "Tabset")->setCurrentWidget(&w.MonitorPage());
    Named<QSpinBox>(w, "MonitorIntervalSE")->setValue(1);
    script.Start(&sim.State());
    Named<QPushButton>(w, "MonitorStartBtn")->click();
    Spin(seconds * 1000);

    bool ok = true;
    for (const auto& [language, name] : {std::pair{1, "monitor-en.png"}, {0, "monitor-bg.png"}}) {
        w.ChooseLanguage(language);
        Spin(100);
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        ok = w.grab().save(path) && ok;
        std::printf("%s\n", qPrintable(path));
    }
    w.Session().Monitor().Pause();
    return ok ? 0 : 1;
}
