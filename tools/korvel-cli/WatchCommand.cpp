// status --watch: the session's status monitor, one line per reading on standard output
// until SIGINT or SIGTERM ends it (exit 0) or the device is lost (exit 1, said on stderr).

#include "CliExit.h"
#include "CliRunner.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/MonitorExport.h"
#include "session/StatusMonitor.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr quint16 kReadStatusStep = 112; // "Read status"
// Readings missed in a row before the device counts as gone while its port stays open.
constexpr int kMissesUntilLost = 3;

int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// SIGINT and SIGTERM end the event loop instead of the process, so the port is closed and
// the request numbers are recorded as after any other command; undone on leaving.
class StopSignals {
public:
    explicit StopSignals(QEventLoop& loop) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
            return;
        m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &loop);
        QObject::connect(m_notifier, &QSocketNotifier::activated, &loop, [this, &loop] {
            Received = true;
            loop.quit();
        });
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~StopSignals() {
        if (!m_notifier)
            return;
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        delete m_notifier;
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool Received = false;

private:
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

} // namespace

int CliRunner::Watch() {
    DeviceSession* session = m_session.get();
    session->SetMonitorIntervalSeconds(m_options.IntervalSeconds > 0
                                           ? m_options.IntervalSeconds
                                           : StatusMonitor::DefaultIntervalSeconds);
    QTextStream& out = m_io.Out;
    if (m_options.Csv)
        out << MonitorCsvHeader() << Qt::endl;

    QEventLoop loop;
    StopSignals stop(loop);
    int result = CliExit::Ok;
    const auto end = [&](const Outcome& outcome) {
        if (result != CliExit::Ok)
            return; // told once
        result = Finish(outcome);
        loop.quit();
    };
    QList<QMetaObject::Connection> links;
    links.append(QObject::connect(session, &DeviceSession::MonitorReadingAdded, &loop,
                                  [this, &out](const MonitorReading& r) {
                                      if (m_options.Csv)
                                          out << MonitorCsvRow(r) << Qt::endl;
                                      else if (m_options.Json)
                                          out << MonitorJsonLine(r) << Qt::endl;
                                      else
                                          out << MonitorTextLine(r) << Qt::endl;
                                  }));
    links.append(QObject::connect(session, &DeviceSession::MonitorReadingMissed, &loop,
                                  [this, &end](const Outcome& outcome) {
                                      if (Session().MonitorMisses() >= kMissesUntilLost)
                                          end(outcome);
                                  }));
    links.append(
        QObject::connect(session, &DeviceSession::Lost, &loop, [&end](const QString& reason) {
            end(Outcome::Failure(Outcome::Cause::DeviceLost, LoadText(kReadStatusStep), reason));
        }));
    // A USB unit pulled out ends the watch as a lost serial one does.
    links.append(QObject::connect(session, &DeviceSession::UsbLost, &loop, [&end] {
        end(Outcome::Failure(Outcome::Cause::DeviceLost, LoadText(kReadStatusStep)));
    }));
    links.append(QObject::connect(session, &DeviceSession::Closed, &loop, [&end] {
        end(Outcome::Failure(Outcome::Cause::DeviceLost, LoadText(kReadStatusStep)));
    }));

    session->StartMonitor();
    if (session->IsConnected())
        loop.exec();
    else
        end(Outcome::Failure(Outcome::Cause::DeviceLost, LoadText(kReadStatusStep)));
    session->PauseMonitor();
    for (const QMetaObject::Connection& link : links)
        QObject::disconnect(link);
    return result;
}
