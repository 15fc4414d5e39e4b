// A long session: the real window against korvel-sim (a process of its own) with the monitor
// reading every second, a whole Device Setup read every few minutes, the serial link hung up
// now and then, and the traffic view docked; the window's RSS, open descriptors, threads and
// CPU sampled into a CSV. Run through bench/soak (under Xvfb); not part of any test run.
// With --usb the window reaches the unit over USB instead (korvel-sim on a socket, the
// simulated hidapi preloaded by bench/soak): the fault is then an unplug of a few seconds,
// after which the window must find the unit again by itself.
//
//   bench_soak --minutes N --csv FILE [--sample-seconds S] [--read-minutes M]
//              [--hangup-minutes H] [--view-max-lines L] [--usb [--unplug-seconds U]]
//
// The traffic view keeps its newest lines up to its cap and the RSS grows with them until the
// cap is reached; the CSV's view_lines column tells that growth from any other, and a small
// --view-max-lines reaches the cap early so what comes after it can be seen flat.

#include "session/DeviceSession.h"
#include "session/StatusMonitor.h"
#include "ui/MainWindow.h"
#include "ui/MonitorPage.h"
#include "ui/OperatorDialogs.h"
#include "ui/TransferView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace {

template <class T> T* Named(QObject& root, const char* name) {
    T* found = root.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control named %s", name);
    return found;
}

// Every box is counted (errors and warnings also apart) and written to the error stream with
// its time; questions are declined, so nothing waits for a hand.
class SoakDialogs : public OperatorDialogs {
public:
    int Boxes = 0;
    int Failures = 0;
    void Error(const QString& text) override { Failure("error", text); }
    void Information(const QString& text) override { Note("information", text); }
    void Warning(const QString& text) override { Failure("warning", text); }
    bool AskYesNo(const QString& text) override { return Note("yes/no", text), false; }
    bool AskOkCancel(const QString& text) override { return Note("ok/cancel", text), false; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString SaveFile(const QString&, const QString&, const QString&) override { return {}; }
    void InformationNonBlocking(const QString& text) override { Note("information", text); }
    void ErrorNonBlocking(const QString& text) override { Failure("error", text); }

private:
    void Failure(const char* kind, const QString& text) {
        ++Failures;
        Note(kind, text);
    }
    void Note(const char* kind, const QString& text) {
        ++Boxes;
        std::fprintf(stderr, "%s box (%s): %s\n",
                     qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)), kind,
                     qPrintable(text.section(QLatin1Char('\n'), 0, 0)));
    }
};

QByteArray ProcStatus(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0);
    return {};
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int OpenDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

int Option(const QStringList& args, const QString& name, int fallback) {
    const qsizetype at = args.indexOf(name);
    bool ok = false;
    const int value = at >= 0 ? args.value(at + 1).toInt(&ok) : 0;
    return ok && value > 0 ? value : fallback;
}

// korvel-sim in a process of its own; its standard input takes the fault commands.
struct Simulator {
    std::unique_ptr<QProcess> process;
    QString path;
    QString usbFolder; // a USB unit on a socket in this folder, when set

    bool Start() {
        process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(KORVEL_SIM_PROGRAM));
        if (!usbFolder.isEmpty())
            process->setArguments({QStringLiteral("--usb-socket"), usbFolder});
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        if (!process->waitForStarted(10000) || !process->waitForReadyRead(10000))
            return false;
        path = QString::fromLocal8Bit(process->readLine()).trimmed();
        return !path.isEmpty();
    }
    void Stop() {
        if (!process)
            return;
        process->terminate();
        process->waitForFinished(5000);
        process.reset();
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int minutes = Option(args, QStringLiteral("--minutes"), 120);
    const int sampleSeconds = Option(args, QStringLiteral("--sample-seconds"), 60);
    const int readMinutes = Option(args, QStringLiteral("--read-minutes"), 5);
    const int hangupMinutes = Option(args, QStringLiteral("--hangup-minutes"), 20);
    const qsizetype csvAt = args.indexOf(QStringLiteral("--csv"));
    const QString csvPath = csvAt >= 0 ? args.value(csvAt + 1) : QStringLiteral("soak.csv");
    const bool usb = args.contains(QStringLiteral("--usb"));
    const int unplugSeconds = Option(args, QStringLiteral("--unplug-seconds"), 5);
    const int viewMaxLines =
        Option(args, QStringLiteral("--view-max-lines"), TTransferViewM::DefaultMaxLines);
    if (usb && qEnvironmentVariableIsEmpty("KORVEL_HIDSIM_DIR")) {
        std::fprintf(stderr,
                     "--usb: run through bench/soak, which preloads the simulated hidapi\n");
        return 1;
    }

    QFile csvFile(csvPath);
    if (!csvFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(csvPath));
        return 1;
    }
    QTextStream csv(&csvFile);
    csv << "minute,rss_kb,fds,threads,cpu_percent,readings,reads_done,reads_failed,hangups,"
           "reopens,boxes,error_boxes,connected,link,view_lines\n";
    csv.flush();

    Simulator sim;
    if (usb)
        sim.usbFolder = qEnvironmentVariable("KORVEL_HIDSIM_DIR");
    if (!sim.Start()) {
        std::fprintf(stderr, "korvel-sim did not start\n");
        return 1;
    }
    SoakDialogs dialogs;
    TKVServMainF w;
    w.SetDialogs(&dialogs);
    w.resize(1366, 768);
    w.TrafficView().SetMaxLines(viewMaxLines);
    w.show();
    Named<QCheckBox>(w, "TransferViewVisibleCB")->setChecked(true);
    Named<QCheckBox>(w, "DockCB")->setChecked(true);
    if (Named<QCheckBox>(w, "AutoCommCB")->isChecked())
        Named<QCheckBox>(w, "AutoCommCB")->click();
    const auto open = [&] {
        if (usb) {
            Named<QRadioButton>(w, "USBPortRB")->click();
            Named<QPushButton>(w, "OpenBtn")->click();
            return w.Session().IsConnected();
        }
        Named<QComboBox>(w, "ComCBox")->setEditText(sim.path);
        Named<QPushButton>(w, "OpenBtn")->click();
        return w.Session().IsConnected();
    };
    if (!open()) {
        std::fprintf(stderr, "could not connect to %s\n", qPrintable(sim.path));
        sim.Stop();
        return 1;
    }
    Named<QTabWidget>(w, "Tabset")->setCurrentWidget(&w.MonitorPage());
    Named<QSpinBox>(w, "MonitorIntervalSE")->setValue(1);
    Named<QPushButton>(w, "MonitorStartBtn")->click();

    int readsDone = 0;
    int readsFailed = 0;
    int hangups = 0;
    int reopens = 0;
    bool reopening = false;
    QElapsedTimer wall;
    wall.start();
    double cpuBefore = CpuSeconds();
    qint64 wallBefore = 0;

    // A whole Device Setup read, as the button does it; skipped while the link is down.
    QTimer reads;
    reads.setInterval(readMinutes * 60000);
    QObject::connect(&reads, &QTimer::timeout, [&] {
        if (!w.Session().IsConnected() || w.Session().Busy() || reopening)
            return;
        const int failuresBefore = dialogs.Failures;
        Named<QPushButton>(w, "ReadSetupBtn")->click();
        // The read ran inside the click; a failure shows as an error box.
        (dialogs.Failures == failuresBefore ? readsDone : readsFailed) += 1;
    });

    // The serial hang-up: the simulator drops the link at the next frame and exits. A
    // pseudo-terminal's path changes with the next simulator, and the port list does not offer
    // pseudo-terminals, so the operator's reopening (path typed, Open) is done here.
    QTimer hangup;
    hangup.setInterval(hangupMinutes * 60000);
    QTimer reopen;
    reopen.setInterval(1000);
    // The USB unplug: the socket goes away for a while; the window waits for the unit and
    // takes it again by itself, which is counted as a reopening when it happens.
    QObject::connect(&w.Session(), &DeviceSession::Connected, [&] {
        if (usb && reopening) {
            ++reopens;
            reopening = false;
        }
    });
    std::function<void()> injectFault;
    injectFault = [&] {
        if (reopening || !sim.process)
            return;
        // A fault in the middle of a whole read would fail it for a reason the soak made:
        // the fault waits for the read to end.
        if (w.Session().Busy()) {
            QTimer::singleShot(5000, &hangup, [&injectFault] { injectFault(); });
            return;
        }
        ++hangups;
        reopening = true;
        if (usb) {
            sim.process->write("unplug\n");
            QTimer::singleShot(unplugSeconds * 1000, [&] {
                if (sim.process)
                    sim.process->write("plug\n");
            });
            return;
        }
        sim.process->write("disconnect-after 0\n");
        reopen.start();
    };
    QObject::connect(&hangup, &QTimer::timeout, [&injectFault] { injectFault(); });
    QObject::connect(&reopen, &QTimer::timeout, [&] {
        if (w.Session().IsConnected() || w.Session().Busy())
            return; // the window has not noticed yet
        reopen.stop();
        sim.Stop();
        if (!sim.Start()) {
            std::fprintf(stderr, "korvel-sim did not start again\n");
            app.exit(1);
            return;
        }
        if (open())
            ++reopens;
        else
            std::fprintf(stderr, "could not reopen %s\n", qPrintable(sim.path));
        reopening = false;
        // The monitor goes on by itself after a reconnect; started again if it did not.
        if (!w.Session().MonitorOn())
            Named<QPushButton>(w, "MonitorStartBtn")->click();
    });

    QTimer sampler;
    sampler.setInterval(sampleSeconds * 1000);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double cpu = CpuSeconds();
        const qint64 now = wall.elapsed();
        const double percent =
            now > wallBefore ? 100000.0 * (cpu - cpuBefore) / double(now - wallBefore) : 0;
        cpuBefore = cpu;
        wallBefore = now;
        csv << QString::number(now / 60000.0, 'f', 2) << ',' << ProcStatus("VmRSS:") << ','
            << OpenDescriptors() << ',' << ProcStatus("Threads:") << ','
            << QString::number(percent, 'f', 2) << ','
            << w.Session().Monitor().History().ReadingCount() << ',' << readsDone << ','
            << readsFailed << ',' << hangups << ',' << reopens << ',' << dialogs.Boxes << ','
            << dialogs.Failures << ',' << (w.Session().IsConnected() ? 1 : 0) << ','
            << (usb ? "usb" : "serial") << ',' << w.TrafficView().LineCount() << '\n';
        csv.flush();
        if (now >= qint64(minutes) * 60000)
            app.quit();
    });

    reads.start();
    hangup.start();
    sampler.start();
    const int result = app.exec();
    w.Session().Close();
    sim.Stop();
    return result;
}
