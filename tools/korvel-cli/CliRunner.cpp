#include "CliRunner.h"

#include "CliCommands.h"
#include "CliExit.h"
#include "CliTexts.h"
#include "config/DeviceOperations.h"
#include "config/DeviceStatus.h"
#include "config/LinesFile.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"
#include "transport/ConnectionManager.h"
#include "transport/DeviceSession.h"
#include "transport/PortOption.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <exception>

namespace {

int PositiveFromEnvironment(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

bool IsTrafficRecord(const QString& line) {
    return line.startsWith(TrafficPrefix::Sent()) || line.startsWith(TrafficPrefix::Received()) ||
           line.startsWith(TrafficPrefix::Debug()) || line.startsWith(TrafficPrefix::BadCrc());
}

} // namespace

CliTimeouts CliTimeouts::FromEnvironment() {
    CliTimeouts t;
    t.WaitMs = PositiveFromEnvironment("KORVEL_CLI_TIMEOUT_MS", 0);
    t.SearchMs = PositiveFromEnvironment("KORVEL_CLI_SEARCH_MS", DefaultSearchMs);
    return t;
}

CliRunner::CliRunner(const CliOptions& options, CliStreams streams, CliTimeouts timeouts)
    : m_options(options), m_io(streams), m_timeouts(timeouts),
      m_dialogs(streams.Err, streams.Answers, options.AssumeYes),
      m_progress(streams.Err, streams.ErrIsTerminal) {
    m_dialogs.SetBeforeMessage([this] { m_progress.End(); });
}

CliRunner::~CliRunner() = default;

void CliRunner::OnTrafficLine(const QString& line) {
    if (m_options.Verbose) {
        m_progress.End();
        m_io.Err << line << Qt::endl;
    } else if (!IsTrafficRecord(line)) {
        // A note about the link: its text without the time stamp.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        m_notes.append(tab >= 0 ? line.mid(tab + 1) : line.trimmed());
    }
}

int CliRunner::Run() {
    const CliCommand* command = FindCliCommand(m_options.Command);
    if (!command)
        return CliExit::Usage;
    if (command->ReadsLinesFile) {
        // A file that cannot be read is told before any port is opened; it changes nothing.
        const QString path = m_options.Arguments.value(0);
        QString reason;
        if (!ReadLinesFile(path, &m_fileLines, &reason)) {
            ReportReadError(&m_dialogs, path, reason);
            return CliExit::Usage;
        }
    }
    try {
        m_session = std::make_unique<DeviceSession>();
    } catch (const std::exception& e) {
        m_io.Err << QString::fromLocal8Bit(e.what()) << Qt::endl;
        return CliExit::Failed;
    }
    m_session->SetDialogs(&m_dialogs);
    m_session->SetView(&m_view);
    TrafficLog& log = m_session->Log();
    log.AttachView([this](const QString& line) { OnTrafficLine(line); });
    if (!m_options.CapturePath.isEmpty()) {
        log.CaptureFilePath = QFileInfo(m_options.CapturePath).absoluteFilePath();
        log.SetCaptureOn(true);
    }
    int result = CliExit::Failed;
    if (Connect()) {
        result = (this->*(command->Run))();
        // A question answered No ends the command whatever it returned.
        if (result != CliExit::Usage && m_dialogs.Declined())
            result = CliExit::Declined;
    }
    m_progress.End();
    Close();
    return result;
}

bool CliRunner::Connect() {
    ConnectionManager& connection = m_session->Connection();
    if (m_timeouts.WaitMs > 0) {
        connection.OpenTimeout = m_timeouts.WaitMs;
        connection.SearchTimeout = m_timeouts.WaitMs;
    }
    const PortOption port = ParsePortOption(m_options.Port);
    m_view.Auto = port.What == PortOption::Auto;
    m_view.Choice = port.What == PortOption::Usb      ? PortChoice::Usb
                    : port.What == PortOption::Serial ? PortChoice::Com
                                                      : PortChoice::None;
    m_view.Path = port.Path;
    m_notes.clear();
    connection.OpenBtnClick();
    if (m_view.Auto) {
        // The window's search, from its first tick at once, for a limited time.
        QEventLoop loop;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&connection, &ConnectionManager::ConnectionOpened, &loop,
                         &QEventLoop::quit);
        giveUp.start(m_timeouts.SearchMs);
        QTimer::singleShot(0, &connection, [&connection] {
            if (connection.AutoSearchActive && !connection.Connected())
                connection.ConnectionTTimer();
        });
        if (!connection.Connected())
            loop.exec();
        if (!connection.Connected()) {
            connection.CloseBtnClick();
            m_io.Err << LoadText(CliText::NoDeviceFound) << Qt::endl;
            return false;
        }
    }
    if (!connection.Connected()) {
        if (!m_options.Verbose) {
            for (const QString& note : m_notes)
                m_io.Err << note.trimmed() << Qt::endl;
        }
        if (!m_dialogs.ErrorShown() && m_notes.isEmpty())
            m_io.Err << LoadText(CliText::NotResponding) << Qt::endl;
        return false;
    }
    if (m_timeouts.WaitMs > 0)
        m_session->Link().TimeoutT.setInterval(m_timeouts.WaitMs);
    return true;
}

void CliRunner::Close() {
    if (m_session && m_session->Connection().Connected())
        m_session->Connection().CloseBtnClick();
}

QString CliRunner::Version(int hundredths) const {
    return QString::number(hundredths / 100.0, 'f', 2);
}

int CliRunner::Info() {
    const DeviceIdentity& id = m_session->Identity();
    QTextStream& out = m_io.Out;
    out << LoadText(CliText::DeviceInfo) << ' ' << id.DeviceVersionText << '\n';
    out << LoadText(CliText::FirmwareVersion) << ": " << Version(id.FwVersion) << '\n';
    out << LoadText(CliText::HardwareVersion) << ": " << Version(id.HwVersion) << '\n';
    out << LoadText(CliText::SerialNumber) << ' ' << id.SerialNumber << '\n';
    out << LoadText(CliText::SimId) << ": " << id.SimId << Qt::endl;
    return CliExit::Ok;
}

void CliRunner::FollowProgress(const QString& label) {
    DeviceOperations& ops = m_session->Operations();
    m_progressLinks.append(QObject::connect(
        &ops, &DeviceOperations::Progress, &ops,
        [this, label](int done, int total) { m_progress.Show(label, done, total); }));
    m_progressLinks.append(QObject::connect(&ops, &DeviceOperations::Finished, &ops,
                                            [this](bool) { m_progress.End(); }));
}

void CliRunner::StopFollowingProgress() {
    for (const QMetaObject::Connection& link : m_progressLinks)
        QObject::disconnect(link);
    m_progressLinks.clear();
    m_progress.End();
}

bool CliRunner::ReadStatus() {
    return m_session->Operations().ReadStatusBtnClick();
}

void CliRunner::PrintStatus(int output) {
    const DeviceStatus& s = m_session->Status();
    QTextStream& out = m_io.Out;
    const auto line = [&out](quint16 label, const QString& value) {
        out << LoadText(label) << ": " << value << '\n';
    };
    if (output == 0) {
        line(CliText::In1, DeviceStatus::InputHint(s.In1Active));
        line(CliText::In2, DeviceStatus::InputHint(s.In2Active));
    }
    if (output != 2)
        line(CliText::Out1, DeviceStatus::OutputHint(s.Out1On));
    if (output != 1)
        line(CliText::Out2, DeviceStatus::OutputHint(s.Out2On));
    if (output == 0) {
        line(CliText::PowerSupply, QString::number(s.SupplyVoltage, 'f', 2) + QStringLiteral(" V"));
        line(CliText::BatteryVoltage,
             QString::number(s.BatteryVoltage, 'f', 2) + QStringLiteral(" V"));
        line(CliText::SignalLevel, QString::number(s.SignalLevel) + QStringLiteral(" %"));
    }
    out.flush();
}

int CliRunner::Status() {
    if (!ReadStatus())
        return CliExit::Failed;
    PrintStatus();
    return CliExit::Ok;
}

int CliRunner::Output() {
    // The arguments were checked before connecting.
    const int output = m_options.Arguments.at(0).toInt();
    const bool set = m_options.Arguments.at(1) == QLatin1String("set");
    // The switch offers SET while the output is off and RESTORE while it is on: the state
    // decides which one the device gets, as the window's button does.
    if (!ReadStatus())
        return CliExit::Failed;
    const bool on = m_session->Status().OutputOn(output);
    if (on != set) {
        if (!m_session->Status().SendOutputAction(output))
            return CliExit::Failed;
        if (!m_session->Connection().Connected() || !ReadStatus())
            return CliExit::Failed;
    }
    PrintStatus(output);
    return CliExit::Ok;
}

int CliRunner::Restart() {
    return m_session->Operations().RestartBtnClick() ? CliExit::Ok : CliExit::Failed;
}

void CliRunner::WaitForNotice(quint16 textId) {
    const QString text = LoadText(textId);
    QEventLoop loop;
    QTimer enough;
    enough.setSingleShot(true);
    QObject::connect(&enough, &QTimer::timeout, &loop, &QEventLoop::quit);
    QMetaObject::Connection shown = QObject::connect(
        &m_session->Connection(), &ConnectionManager::ConnectionClosed, &loop, &QEventLoop::quit);
    m_dialogs.SetOnMessage([&loop, text](const QString& message) {
        if (message == text)
            loop.quit();
    });
    enough.start(m_session->Link().TimeoutT.interval());
    if (m_session->Connection().Connected())
        loop.exec();
    m_dialogs.SetOnMessage(nullptr);
    QObject::disconnect(shown);
}

int CliRunner::FactoryReset() {
    if (!m_session->Operations().FactorySettingsBtnClick())
        return CliExit::Failed;
    // The device confirms with a notice of its own once it has reset.
    WaitForNotice(CliText::FactoryResetDone);
    return CliExit::Ok;
}

int CliRunner::Firmware() {
    FirmwareUpdate update(*m_session);
    update.SetDialogs(&m_dialogs);
    m_dialogs.SetChosenFile(m_options.Arguments.at(0));
    bool complete = false;
    QObject::connect(&update, &FirmwareUpdate::ChunkSent, &update,
                     [this, &complete](qint32 p, qint32 count) {
                         m_progress.Show(LoadText(CliText::FirmwareTab), p, count);
                         complete = count > 0 && p == count;
                     });
    update.FWUpdBtnClick();
    m_progress.End();
    if (complete)
        return CliExit::Ok;
    if (m_dialogs.Declined())
        return CliExit::Declined;
    // The file is asked for once the device is identified and checked before the question:
    // a sequence that asked for the file but never came to the question refused the file.
    if (m_dialogs.FilesAsked() > 0 && m_dialogs.QuestionsAsked() == 0)
        return CliExit::Usage;
    return CliExit::Failed;
}

int CliRunner::SendScript() {
    const QStringList& lines = m_fileLines;
    ScriptDocument script;
    script.SetLines(lines);
    ScriptTransfer transfer(script, m_session->Link(), m_session->Dispatch());
    transfer.SetDialogs(&m_dialogs);
    transfer.SetBusy = [this](bool busy) { m_session->Connection().Busy = busy; };
    QObject::connect(&transfer, &ScriptTransfer::UploadProgress, &transfer,
                     [this](int sent, int total) {
                         m_progress.Show(LoadText(CliText::ScriptTab), sent, total);
                     });
    const bool ok = transfer.ScriptUploadBtnClick();
    m_progress.End();
    return ok ? CliExit::Ok : CliExit::Failed;
}
