// One unit's part of provision, run by provision in a process of its own for each unit: the
// same steps as the single-unit commands, one after the other, on this run's connection.

#include "CliExit.h"
#include "CliRunner.h"
#include "firmware/DeviceIdentity.h"
#include "session/DeviceSession.h"

#include <QJsonArray>
#include <QTextStream>

void CliRunner::ReportUnitStep(const QString& key) {
    if (m_options.ReportProgress)
        m_io.Err << "@step " << key << Qt::endl;
}

void CliRunner::ReportUnitProgress(int done, int total) {
    if (m_options.ReportProgress)
        m_io.Err << "@progress " << done << ' ' << total << Qt::endl;
}

int CliRunner::ProvisionUnit() {
    const DeviceIdentity& id = Session().Identity();
    m_json.insert(QStringLiteral("port"), m_options.Port);
    m_json.insert(QStringLiteral("serial"), id.SerialNumber);
    m_json.insert(QStringLiteral("firmwareBefore"), Version(id.FwVersion));
    QJsonArray steps;
    QString phase; // the step under way
    // The object tells the steps done and the version the unit runs now, whatever the end,
    // and the step a failure ended.
    const auto end = [this, &steps, &phase](int code) {
        m_json.insert(QStringLiteral("steps"), steps);
        if (code != CliExit::Ok)
            m_json.insert(QStringLiteral("phase"), phase);
        m_json.insert(QStringLiteral("firmwareAfter"), Version(Session().Identity().FwVersion));
        m_json.insert(QStringLiteral("retries"), Session().Retries());
        return code;
    };
    const QString backup = QStringLiteral("backup");
    const QString firmware = QStringLiteral("firmware");
    const QString settings = QStringLiteral("settings");
    const QString verify = QStringLiteral("verify");

    if (!m_options.NoBackup) {
        ReportUnitStep(phase = backup);
        const Outcome saved = Backup();
        if (!saved.Ok())
            return end(Finish(saved));
        steps.append(backup);
    }
    if (!m_options.FirmwarePath.isEmpty()) {
        ReportUnitStep(phase = firmware);
        bool sent = false;
        const int code = RunFirmware(m_options.FirmwarePath, true, &sent);
        if (code != CliExit::Ok)
            return end(code);
        if (sent)
            steps.append(firmware);
        // The update ends with the unit back and its version asked: the settings go to the
        // unit as it runs now.
        if (!m_session->IsConnected())
            return end(Finish(Outcome::Failure(Outcome::Cause::DeviceLost, firmware)));
    }
    if (!m_fileLines.isEmpty()) {
        ReportUnitStep(phase = settings);
        const int code = Upload();
        // The read-back ran only after the whole upload was done.
        const bool uploaded = code == CliExit::Ok || m_json.contains(QStringLiteral("verified"));
        if (uploaded) {
            steps.append(settings);
            phase = verify;
        }
        if (code == CliExit::Ok && m_options.Verify)
            steps.append(verify);
        return end(code);
    }
    return end(CliExit::Ok);
}
