// The session's service history: each operation on a connected unit with a serial number
// becomes one row when its outcome is final, whichever front end started it. The history
// only watches: a row that cannot be written is told once and never changes an outcome.

#include "firmware/DeviceIdentity.h"
#include "history/FileDigest.h"
#include "history/HistoryEntry.h"
#include "history/HistoryWriter.h"
#include "history/ServiceHistory.h"
#include "protocol/Notices.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"

#include <QCoreApplication>
#include <QPointer>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr quint16 kHistoryNotWritten = 1700;
constexpr quint16 kHistoryUnreadable = 1709;
constexpr quint16 kHistoryRowsLost = 1950;

QString VersionText(int hundredths) {
    return hundredths > 0 ? QString::number(hundredths / 100.0, 'f', 2) : QString();
}

// The account the program runs as, not what the environment claims: a history row names who
// serviced the unit. The environment only stands in where the account has no entry.
QString UserName() {
    passwd entry{};
    passwd* account = nullptr;
    char buffer[1024];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &account) == 0 && account &&
        account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user;
}

} // namespace

void DeviceSession::RecordHistory(const QString& path) {
    EndHistory();
    m_historyPath = path.isEmpty() ? ServiceHistory::DefaultPath() : path;
    m_historyFaultTold = false;
    m_historyLostReported = 0;
    // The writer's thread reports a failure; it is told on the session's thread, once.
    m_history = std::make_unique<HistoryWriter>(
        m_historyPath, m_options.HistoryBusyTimeoutMs, m_options.HistoryRetryMs,
        [this](const QString& where, const QString& error) {
            QMetaObject::invokeMethod(
                this, [this, where, error] { TellHistoryFault(where, error); },
                Qt::QueuedConnection);
        });
}

void DeviceSession::StopHistory() {
    EndHistory();
}

void DeviceSession::EndHistory() {
    if (!m_history)
        return;
    FlushHistory(m_options.HistoryFlushMs);
    m_history.reset();
}

bool DeviceSession::RecordsHistory() const {
    return m_history != nullptr;
}

int DeviceSession::FlushHistory(int ms) {
    if (!m_history)
        return 0;
    const int left = m_history->Flush(ms);
    // The failure comes first, then what it cost.
    const QString error = m_history->LastError();
    if (!error.isEmpty())
        TellHistoryFault(m_history->Path(), error);
    if (left <= m_historyLostReported)
        return left;
    // Each row the run could not write, for a front end that reports them elsewhere too.
    for (int i = m_historyLostReported; i < left; ++i)
        emit HistoryRowLost(m_history->Path(), error);
    m_historyLostReported = left;
    // One row that could not be written is the failure just told; more are told as a count.
    if (!(left == 1 && m_historyFaultTold))
        m_notices->Tell(NoticeKind::Warning,
                        LoadText(kHistoryRowsLost).arg(left).arg(m_history->Path(), error));
    return left;
}

void DeviceSession::TellHistoryFault(const QString& where, const QString& error) {
    if (m_historyFaultTold)
        return;
    m_historyFaultTold = true;
    m_notices->Tell(NoticeKind::Warning, LoadText(kHistoryNotWritten).arg(where, error));
}

void DeviceSession::NoteOperationFile(const QString& path) {
    if (!path.isEmpty())
        m_operationFile = path;
}

bool DeviceSession::HistoryRows(QList<HistoryEntry>* rows, QString* serial, QString* error,
                                bool everyUnit) const {
    *serial = IsConnected() && !everyUnit ? m_identity->SerialNumber.trimmed() : QString();
    // The rows this session handed over belong in the list too.
    if (m_history)
        m_history->Flush(m_options.HistoryFlushMs);
    ServiceHistory history(m_historyPath.isEmpty() ? ServiceHistory::DefaultPath() : m_historyPath);
    HistoryFilter filter;
    filter.Serial = *serial;
    if (history.List(filter, rows))
        return true;
    *error = LoadText(kHistoryUnreadable).arg(history.Path(), history.ErrorText());
    return false;
}

Outcome DeviceSession::RecordOperation(const QString& key, const std::function<Outcome()>& act) {
    // An operation inside another is a step of it; only the outermost is a row.
    if (m_recordDepth > 0 || !m_history)
        return act();
    HistoryEntry entry;
    entry.When = QDateTime::currentDateTimeUtc();
    entry.Operation = key;
    const bool connected = IsConnected();
    m_unitSeen = connected;
    if (connected) {
        entry.Port = m_connection->PortName;
        entry.Serial = m_identity->SerialNumber.trimmed();
        entry.Firmware = VersionText(m_identity->FwVersion);
        entry.Hardware = VersionText(m_identity->HwVersion);
    }
    m_operationFile.clear();
    ++m_recordDepth;
    QPointer<DeviceSession> alive(this);
    const Outcome outcome = act();
    // The operation waited with the event loop running: the session may be gone.
    if (!alive)
        return outcome;
    --m_recordDepth;
    // Nothing was done to a unit: none was connected at any time, or another operation held
    // it. An operation that connects first (a unit's provisioning) is its unit's row.
    if (!m_unitSeen || outcome.Why == Outcome::Cause::Busy)
        return outcome;
    if (entry.Port.isEmpty())
        entry.Port = m_connection->PortName;
    // A unit that told its serial number or version only during the operation.
    if (entry.Serial.isEmpty())
        entry.Serial = m_identity->SerialNumber.trimmed();
    if (entry.Firmware.isEmpty())
        entry.Firmware = VersionText(m_identity->FwVersion);
    if (entry.Hardware.isEmpty())
        entry.Hardware = VersionText(m_identity->HwVersion);
    if (!entry.Serial.isEmpty() && m_history)
        WriteHistory(entry, outcome);
    return outcome;
}

Outcome DeviceSession::UploadRecorded(const QString& key, const QString& file,
                                      const std::function<Outcome()>& act) {
    return RecordOperation(key, [this, &file, &act] {
        NoteOperationFile(file);
        return act();
    });
}

void DeviceSession::WriteHistory(HistoryEntry& entry, const Outcome& outcome) {
    entry.Program = QCoreApplication::applicationName();
    entry.Version = QStringLiteral(KORVEL_VERSION_TEXT);
    entry.User = UserName();
    entry.Outcome = outcome.Ok() ? QStringLiteral("ok") : Outcome::CauseKey(outcome.Why);
    entry.Step = outcome.Ok() ? QString() : outcome.Step;
    entry.Done = outcome.DoneCount;
    entry.Total = outcome.TotalCount;
    entry.File = m_operationFile;
    entry.FileSha256 = FileSha256(m_operationFile);
    m_operationFile.clear();
    // Written on the writer's thread: the outcome does not wait for the database.
    m_history->Add(entry);
}
