// korvel-sim: a Korvel device on a pseudo-terminal or a USB socket. Prints the path to open,
// then serves.

#include "DeviceSimulator.h"
#include "PtyPort.h"
#include "SimConsole.h"
#include "SimFirmwareOptions.h"
#include "SimOptions.h"
#include "SimStatusScript.h"
#include "UsbSocketPort.h"
#include "resources/RuntimeFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Self-pipe: the signal handler only writes one byte here, and the event loop reads it through a
// notifier.
int g_signalPipe[2] = {-1, -1};

constexpr char kQuit = 1;
constexpr char kTogglePlug = 2;

void OnSignal(int signal) {
    // SIGUSR1 becomes a toggle byte; each other handled signal becomes a quit byte.
    const char c = signal == SIGUSR1 ? kTogglePlug : kQuit;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void Print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Ctrl+C and kill end the event loop normally so the symbolic link or socket is removed;
// SIGUSR1 unplugs a USB unit or plugs it in again (for scripts that have no console).
void HandleSignals(QCoreApplication& app, UsbSocketPort* usb) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, usb] {
        char c = 0;
        // A failed read is treated like a quit byte.
        if (::read(g_signalPipe[0], &c, 1) != 1 || c == kQuit) {
            app.quit();
            return;
        }
        // In pseudo-terminal mode there is no USB port, so a toggle byte is read and ignored.
        if (!usb)
            return;
        QString error;
        if (usb->IsPlugged())
            usb->Unplug();
        else if (!usb->Replug(&error))
            Print(stderr, QStringLiteral("korvel-sim: ") + error);
    });
    // Handlers are installed only after the pair exists, since OnSignal writes to it. If
    // socketpair failed, these signals keep their default actions.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
}

// Reads command lines from standard input; in the background (no input allowed) it retries later.
void StartConsole(QCoreApplication& app, SimConsole& console) {
    // With SIGTTIN ignored, a terminal read from a background process fails instead of stopping
    // the process. That failure disables the notifier and re-enables it a second later.
    std::signal(SIGTTIN, SIG_IGN);
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // Lives on the heap so the lambda can share it, and is freed when the application object is
    // destroyed.
    auto* buffer = new QByteArray;
    QObject::connect(&app, &QObject::destroyed, [buffer] { delete buffer; });
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, buffer, &console] {
        char chunk[1024];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n == 0) {
            notifier->setEnabled(false); // end of input: keep serving the device
            return;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                return;
            notifier->setEnabled(false);
            QTimer::singleShot(1000, notifier, [notifier] { notifier->setEnabled(true); });
            return;
        }
        buffer->append(chunk, n);
        // Each complete line, without its '\n', goes to the console, and a non-empty answer is
        // printed on stdout.
        for (qsizetype end = buffer->indexOf('\n'); end >= 0; end = buffer->indexOf('\n')) {
            const QString line = QString::fromLocal8Bit(buffer->left(end));
            buffer->remove(0, end + 1);
            const QString answer = console.Execute(line);
            if (!answer.isEmpty())
                Print(stdout, answer);
        }
        // Past 64 KiB without a newline, the held bytes are discarded so one endless line cannot
        // grow the buffer without limit.
        if (buffer->size() > 65536)
            buffer->clear();
    });
}

} // namespace

int main(int argc, char** argv) {
    EnsureRuntimeFolder();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION_TEXT));

    QCommandLineParser parser;
    DeclareSimOptions(parser);
    DeclareFirmwareOptions(parser);
    parser.process(app);
    SimProgramOptions options;
    QString error;
    // Option errors exit with 2, and failures to set up the port exit with 1.
    if (!ReadSimOptions(parser, &options, &error)) {
        Print(stderr, QStringLiteral("korvel-sim: ") + error);
        return 2;
    }

    DeviceSimulator simulator;
    // The starting state, faults and restart delay come from the options before the firmware
    // options are read into the simulator.
    simulator.State() = options.State;
    simulator.Faults() = options.Faults;
    simulator.Delays().RestartMs = options.RestartMs;
    if (!ReadFirmwareOptions(parser, &simulator.Firmware(), &error)) {
        Print(stderr, QStringLiteral("korvel-sim: ") + error);
        return 2;
    }

    SimStatusScript statusScript;
    if (!options.StatusScriptPath.isEmpty() &&
        !statusScript.Load(options.StatusScriptPath, &error)) {
        Print(stderr, QStringLiteral("korvel-sim: ") + error);
        return 2;
    }

    // Shared by both transports: losing the link prints a note on stderr and ends the event loop.
    const auto linkDropped = [&app] {
        Print(stderr, QStringLiteral("korvel-sim: link dropped"));
        app.quit();
    };
    PtyPort port;
    UsbSocketPort usb;
    const bool overUsb = !options.UsbSocketFolder.isEmpty();
    if (overUsb) {
        const QString path =
            UsbSocketPort::SocketPathFor(options.UsbSocketFolder, simulator.State().SerialNumber);
        if (!usb.Plug(path, &error)) {
            Print(stderr, QStringLiteral("korvel-sim: ") + error);
            return 1;
        }
        usb.Attach(&simulator);
        // Attach already unplugs on Disconnected; this connection also ends the program.
        QObject::connect(&simulator, &DeviceSimulator::Disconnected, &app, linkDropped);
    } else {
        if (!port.Open(&error)) {
            Print(stderr, QStringLiteral("korvel-sim: cannot open a pseudo-terminal: ") + error);
            return 1;
        }
        if (!options.LinkPath.isEmpty() && !port.CreateLink(options.LinkPath, &error)) {
            Print(stderr, QStringLiteral("korvel-sim: ") + error);
            return 1;
        }
        port.SetBaudRate(options.BaudRate);
        port.Attach(&simulator);
        QObject::connect(&port, &PtyPort::Closed, &app, linkDropped);
    }
    if (options.Verbose) {
        QObject::connect(&simulator, &DeviceSimulator::LineReceived, &app,
                         [](const QString& line) { Print(stderr, QStringLiteral("<< ") + line); });
        QObject::connect(&simulator, &DeviceSimulator::Transmit, &app, [](const QByteArray& bytes) {
            Print(stderr, QStringLiteral(">> ") + QString::fromLatin1(bytes.trimmed()));
        });
    }

    // The path goes to stdout on its own line so a script can read where to connect.
    Print(stdout, overUsb ? usb.Path() : port.SlavePath());
    HandleSignals(app, overUsb ? &usb : nullptr);
    // The console gets only the transport in use, with null for the other.
    SimConsole console(simulator, overUsb ? nullptr : &port, overUsb ? &usb : nullptr);
    StartConsole(app, console);
    simulator.Start();
    // The script's schedule is counted from this call, after the simulator has started.
    statusScript.Start(&simulator.State());
    const int rc = app.exec();
    // Closed is disconnected first so that closing the port during shutdown does not print "link
    // dropped" or call quit again.
    QObject::disconnect(&port, &PtyPort::Closed, &app, nullptr);
    port.Close();
    // Removes the socket file when plugged; otherwise it only clears held data.
    usb.Unplug();
    return rc;
}
