// The live monitor's costs: a day of readings at 1 s appended and held (memory), the plot
// redrawn from them at each range (time per redraw, 24 h must stay under 16 ms), and the
// window's CPU while idle with the monitor reading every 2 s from korvel-sim (a process of
// its own, so only the window's work is counted).
//
//   bench_monitor [seconds of the idle measurement, default 20]

#include "protocol/Exchange.h"
#include "session/DeviceSession.h"
#include "session/MonitorHistory.h"
#include "session/StatusMonitor.h"
#include "ui/MainWindow.h"
#include "ui/MonitorPage.h"

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace {

long RssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// This thread's CPU time in ms: on a shared machine the wall clock also counts the time other
// processes had the core.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    // A day at 1 s: 86,400 readings, with a lost link every 6 hours.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const long rssBefore = RssKb();
    auto history = std::make_unique<MonitorHistory>();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 86400; ++i) {
        MonitorReading r;
        r.Ms = now - qint64(86400 - i) * 1000;
        r.Signal = 40 + int(20 * std::sin(i / 500.0));
        r.Supply = 12.0 + std::sin(i / 900.0);
        r.Battery = 4.0 + 0.1 * std::cos(i / 700.0);
        r.In1 = (i / 3600) % 2;
        r.Out2 = (i / 600) % 3 == 0;
        history->Append(r);
        if (i % 21600 == 21599)
            history->EndStretch(r.Ms + 500);
    }
    const qint64 appendMs = clock.elapsed();
    const long rssAfter = RssKb();
    std::printf("append: 86400 readings in %lld ms (%.2f us each)\n", (long long)appendMs,
                appendMs * 1000.0 / 86400);
    std::printf("memory for 24 h: %.1f MB resident (limit 20 MB), %zu readings, %zu events\n",
                (rssAfter - rssBefore) / 1024.0, history->ReadingCount(), history->Events().Size());

    // Redraws of the page at the window's size, each range.
    TMonitorPage page;
    page.resize(1366, 700);
    page.show();
    page.ShowHistory(*history, now);
    page.ChartView()->grab(); // the first layout
    auto* range = Named<QComboBox>(page, "MonitorRangeCBox");
    const char* names[] = {"5 min", "1 h", "24 h"};
    for (int r = 0; r < 3; ++r) {
        range->setCurrentIndex(r);
        std::vector<double> wall;    // wall clock
        std::vector<double> cpu;     // this thread's CPU time
        std::vector<double> updates; // decimation and series update alone (CPU)
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer t;
            t.start();
            const double cpuStart = ThreadCpuMs();
            page.ShowHistory(*history, now + i * 1000);
            updates.push_back(ThreadCpuMs() - cpuStart);
            page.ChartView()->grab(); // paints the chart as the screen would
            cpu.push_back(ThreadCpuMs() - cpuStart);
            wall.push_back(t.nsecsElapsed() / 1e6);
        }
        for (auto* v : {&wall, &cpu, &updates})
            std::sort(v->begin(), v->end());
        int points = 0;
        for (int s = 0; s < 3; ++s) {
            for (auto* line : page.DrawnSeries(MonitorSeries(s)))
                points += int(line->count());
        }
        std::printf("redraw %-5s: CPU median %.2f ms, max %.2f ms (new points %.2f ms); wall "
                    "median %.2f ms, max %.2f ms; %d points drawn%s\n",
                    names[r], cpu[cpu.size() / 2], cpu.back(), updates[updates.size() / 2],
                    wall[wall.size() / 2], wall.back(), points,
                    r == 2 ? (cpu.back() < 16 ? " (under 16 ms)" : " (OVER 16 ms)") : "");
    }
    page.hide();
    history.reset();

    // The window idle with the monitor on at 2 s, against korvel-sim in its own process.
    QProcess sim;
    sim.setProgram(QStringLiteral(KORVEL_SIM_PROGRAM));
    sim.start();
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
        std::printf("idle CPU: korvel-sim did not start\n");
        return 1;
    }
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    {
        TKVServMainF w;
        w.resize(1366, 768);
        w.show();
        Named<QCheckBox>(w, "AutoCommCB")->click();
        Named<QComboBox>(w, "ComCBox")->setEditText(path);
        Named<QPushButton>(w, "OpenBtn")->click();
        if (!w.Session().IsConnected()) {
            std::printf("idle CPU: could not connect to %s\n", qPrintable(path));
            sim.kill();
            sim.waitForFinished();
            return 1;
        }
        Named<QTabWidget>(w, "Tabset")->setCurrentWidget(&w.MonitorPage());
        Named<QPushButton>(w, "MonitorStartBtn")->click();
        Spin(3000); // settle
        const double cpuBefore = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Spin(idleSeconds * 1000);
        const double cpu = CpuSeconds() - cpuBefore;
        const double seconds = wall.elapsed() / 1000.0;
        std::printf("idle CPU, monitor on at 2 s, Monitor page shown: %.2f %% of one core over "
                    "%.0f s (limit 2 %%), %zu readings\n",
                    100 * cpu / seconds, seconds, w.Session().Monitor().History().ReadingCount());
        w.Session().Monitor().Pause();
        w.Session().Close();
    }
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
