// How long the real window takes to answer the window manager while the tool works: a
// _NET_WM_PING every 20 ms (WmPinger), during a Device Setup read, an upload, the monitor at
// 1 s, and a read while the service history's server accepts connections and never answers.
// The unit is the simulator on a pseudo-terminal in a thread of its own, paced at 115200 baud.
// Needs a real X display (bench/window_responsiveness runs it under xvfb-run with the xcb
// platform). Prints, per case, the pings answered, the median, the 99th percentile and the
// worst answer in ms.
// Usage: bench_window_responsiveness [--interval MS] [--idle S] [--monitor S]

#include "../QuietDialogs.h"
#include "WmPinger.h"
#include "config/NumbersTable.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "korvel-sim/WirePacer.h"
#include "session/DeviceSession.h"
#include "ui/MainWindow.h"
#include "ui/OperatorDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kBaud = 115200;

struct DeviceSide {
    DeviceSide() : Pacer(kBaud) {}
    DeviceSimulator Sim;
    PtyPort Pty;
    WirePacer Pacer;
};

// A server that takes connections into its backlog and never says a word: the history's
// driver waits for its answer until its own time-out.
class SilentServer {
public:
    SilentServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 64) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Report(const char* what, std::vector<double> answers, const QString& note = QString()) {
    if (answers.empty()) {
        std::printf("%-34s no pings answered\n", what);
        return;
    }
    std::sort(answers.begin(), answers.end());
    const auto at = [&answers](double q) {
        return answers[std::min(answers.size() - 1, std::size_t(q * double(answers.size())))];
    };
    std::printf("%-34s %5zu pings  median %6.1f ms  p99 %7.1f ms  worst %7.1f ms%s%s\n", what,
                answers.size(), at(0.5), at(0.99), answers.back(), note.isEmpty() ? "" : "  ",
                qPrintable(note));
    std::fflush(stdout);
}

bool Click(TKVServMainF& window, const char* name) {
    auto* button = window.findChild<QPushButton*>(QLatin1String(name));
    if (!button || !button->isEnabled()) {
        std::printf("%s is not there to click\n", name);
        return false;
    }
    button->click();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int interval = 20;
    int idleSeconds = 3;
    int monitorSeconds = 10;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--interval"))
            interval = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--idle"))
            idleSeconds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--monitor"))
            monitorSeconds = args[i + 1].toInt();
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr,
                     "needs the xcb platform on a real display (bench/window_responsiveness)\n");
        return 2;
    }
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());

    QThread thread;
    thread.start();
    QObject context;
    context.moveToThread(&thread);
    DeviceSide* device = nullptr;
    QString path;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            device = new DeviceSide;
            for (int id = 1; id <= DeviceState::kNumberRows; ++id)
                device->Sim.State().Row(id)->Number =
                    QStringLiteral("+35988%1").arg(id, 7, 10, QLatin1Char('0'));
            QString error;
            if (device->Pty.Open(&error)) {
                device->Pacer.Attach(&device->Pty, &device->Sim);
                path = device->Pty.SlavePath();
            }
        },
        Qt::BlockingQueuedConnection);
    if (path.isEmpty()) {
        std::fprintf(stderr, "no pseudo-terminal for the simulator\n");
        return 1;
    }

    QuietDialogs dialogs;
    auto window = std::make_unique<TKVServMainF>();
    window->SetDialogs(&dialogs);
    window->resize(1366, 740);
    window->show();
    RunEvents(500);
    window->Session().StopHistory();
    window->OpenPortAtStart(path);
    RunEvents(200);
    if (!window->Session().IsConnected()) {
        std::fprintf(stderr, "the window did not connect to %s\n", qPrintable(path));
        return 1;
    }
    WmPinger pinger(window->winId(), interval);
    if (!pinger.Ready()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    std::printf("pinging every %d ms; unit on %s, paced at %d baud\n", interval, qPrintable(path),
                kBaud);

    RunEvents(idleSeconds * 1000);
    Report("idle", pinger.Take());

    if (Click(*window, "ReadSetupBtn"))
        Report("Device Setup read", pinger.Take(), window->LastOutcomeText());
    RunEvents(300);
    pinger.Take();

    if (Click(*window, "UploadSetupBtn"))
        Report("Device Setup upload", pinger.Take(), window->LastOutcomeText());
    RunEvents(300);
    pinger.Take();

    DeviceSession& session = window->Session();
    session.SetMonitorIntervalSeconds(1);
    session.StartMonitor();
    RunEvents(monitorSeconds * 1000);
    session.PauseMonitor();
    Report("monitor at 1 s", pinger.Take());
    RunEvents(300);
    pinger.Take();

    // The history on a server that takes the connection and never answers.
    SilentServer server;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        std::printf("%-34s not measured: Qt's PostgreSQL driver is not installed "
                    "(libqt6sql6-psql)\n",
                    "history server never answering");
    } else if (server.Port() == 0) {
        std::printf("no listening socket for the silent server\n");
    } else {
        session.RecordHistory(
            QStringLiteral("postgresql://korvel@127.0.0.1:%1/history").arg(server.Port()));
        // Single settings: many operations, each one a row for the silent server.
        QElapsedTimer clock;
        clock.start();
        int operations = 0;
        while (clock.elapsed() < 8000) {
            if (!Click(*window, "ReadAttemptsForCallBtn"))
                break;
            ++operations;
            RunEvents(100);
        }
        Report("history server never answering", pinger.Take(),
               QStringLiteral("%1 single reads").arg(operations));
        session.StopHistory();
    }

    window.reset();
    QMetaObject::invokeMethod(
        &context, [&] { delete device; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return 0;
}
