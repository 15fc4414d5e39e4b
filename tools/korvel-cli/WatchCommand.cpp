// status --watch: the session's status monitor, one line per reading on standard output
// until SIGINT or SIGTERM ends it (exit 0: ending it so is how a watch is used) or the device
// is lost (exit 1, said on stderr).

#include "CliExit.h"
#include "CliRunner.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/MonitorExport.h"
#include "session/StatusMonitor.h"

#include <QEventLoop>
#include <QTextStream>

namespace {

constexpr quint16 kReadStatusStep = 112; // "Read status"
// Readings missed in a row before the device counts as gone while its port stays open.
constexpr int kMissesUntilLost = 3;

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
    // The run's signals end the watch; the port is closed and the request numbers recorded
    // as after any other command.
    m_onStop = [&loop] { loop.quit(); };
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
    if (session->IsConnected()) {
        if (StopSignalReceived() == 0)
            loop.exec();
    } else
        end(Outcome::Failure(Outcome::Cause::DeviceLost, LoadText(kReadStatusStep)));
    m_onStop = nullptr;
    session->PauseMonitor();
    for (const QMetaObject::Connection& link : links)
        QObject::disconnect(link);
    return result;
}
