// What korvel-cli checks without a unit, before the port opens, and the one check right after
// the handshake: a unit in its bootloader runs only the commands made for it.

#include "CliCommands.h"
#include "CliExit.h"
#include "CliRunner.h"
#include "CliTexts.h"
#include "StopSignals.h"
#include "config/LinesFile.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr quint16 kIsFolder = 1202;
constexpr quint16 kNotAFile = 1204;

} // namespace

// Only a regular file is opened: a pipe would block the run before the port is ever opened.
QString FirmwareFileProblem(const QString& path) {
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (info.isDir())
        return LoadText(kIsFolder).arg(shown);
    QFile file(path);
    if (info.exists() && !info.isFile())
        return LoadText(kNotAFile).arg(shown);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return QString();
}

bool CliRunner::CheckFilesFirst(const CliCommand& command) {
    const QString path = m_options.Arguments.value(0);
    QString reason;
    if (command.WritesFile && !CheckSaveTarget(path, &reason)) {
        m_failureMessage =
            LoadText(CliText::CannotSaveTo).arg(QDir::toNativeSeparators(path), reason);
        m_dialogs.Error(m_failureMessage);
        return false;
    }
    if (command.ReadsFirmwareFile) {
        reason = FirmwareFileProblem(path);
        if (!reason.isEmpty()) {
            m_failureMessage = LoadText(CliText::FirmwareFileUnreadable) +
                               QDir::toNativeSeparators(path) + QStringLiteral(" (") + reason +
                               QLatin1Char(')');
            m_dialogs.Error(m_failureMessage);
            return false;
        }
    }
    return true;
}

bool CliRunner::InBootloader() const {
    return Session().Unit().Link() == UnitModel::LinkState::Bootloader;
}

int CliRunner::RefuseInBootloader() {
    m_failure = Outcome::Failure(Outcome::Cause::Refused, m_options.Command);
    m_causeKey = QStringLiteral("bootloader");
    m_failureMessage = LoadText(CliText::InBootloader);
    m_dialogs.Error(m_failureMessage);
    return CliExit::Failed;
}

void CliRunner::OnStopSignal() {
    if (m_session)
        m_session->StopSending();
    if (m_onStop)
        m_onStop();
}

int CliRunner::StopSignalReceived() const {
    return m_stop ? m_stop->Received() : 0;
}
