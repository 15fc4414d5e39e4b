/*
 * Turns the device's models into the JSON that korvel-cli prints with --json. Status, Info,
 * Settings, Numbers and Failure each read one source (live status, identity, the session's
 * settings, the numbers table, or a failed outcome) and copy its fields under fixed key names.
 * Line is the last step: it turns a finished object into one compact line. The functions keep no
 * state of their own and can be called in any order.
 */
#include "CliJson.h"

#include "config/DeviceStatus.h"
#include "config/NumbersTable.h"
#include "config/SettingKeys.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "session/DeviceSession.h"

#include <QJsonDocument>

namespace CliJson {

QJsonObject Status(const DeviceStatus& s) {
    return {
        {QStringLiteral("in1"), s.In1Active},
        {QStringLiteral("in2"), s.In2Active},
        {QStringLiteral("out1"), s.Out1On},
        {QStringLiteral("out2"), s.Out2On},
        {QStringLiteral("signal"), s.SignalLevel},
        {QStringLiteral("supply"), s.SupplyVoltage},
        {QStringLiteral("battery"), s.BatteryVoltage},
    };
}

QJsonObject Info(const DeviceIdentity& id) {
    return {
        {QStringLiteral("firmware"), DeviceIdentity::VersionText(id.FwVersion)},
        {QStringLiteral("hardware"), DeviceIdentity::VersionText(id.HwVersion)},
        {QStringLiteral("bootloader"), id.BootloaderMode},
        {QStringLiteral("versionText"), id.DeviceVersionText},
        {QStringLiteral("serial"), id.SerialNumber},
        {QStringLiteral("sim"), id.SimId},
    };
}

QJsonObject Settings(const DeviceSession& session, bool setup, bool inOuts) {
    const SettingsValues& values = session.Values();
    QJsonObject out;
    // Walks the whole settings catalogue in its own order. A row is kept only when its tab was
    // asked for and the session offers that setting on this unit: DeviceSetup rows follow setup,
    // rows of every other tab follow inOuts.
    for (int i = 0; i < SettingCount; ++i) {
        const SettingSpec& row = SettingSpecs()[i];
        const bool wanted = row.Tab == SettingTab::DeviceSetup ? setup : inOuts;
        if (!wanted || !session.Offered(row.Which))
            continue;
        QJsonValue value;
        // The JSON type follows the row's upload format: texts stay strings, a flag is true for
        // any non-zero number, an output becomes an object of its mode number and period, and the
        // rest stay numbers. A format not listed here leaves value as JSON null.
        switch (row.Format) {
        case UploadFormat::Name:
        case UploadFormat::InputText:
            value = values.Text(row.Which);
            break;
        case UploadFormat::Flag:
            value = values.Number(row.Which) != 0;
            break;
        case UploadFormat::Output:
            value = QJsonObject{{QStringLiteral("mode"), values.Number(row.Which)},
                                {QStringLiteral("period"), values.Period(row.Which)}};
            break;
        case UploadFormat::Number:
        case UploadFormat::Filter:
            value = values.Number(row.Which);
            break;
        }
        out.insert(SettingKey(row.Which), value);
    }
    return out;
}

QJsonArray Numbers(const NumbersTable& numbers) {
    QJsonArray rows;
    for (const NumberRow& r : numbers.Rows()) {
        // Rows with no number are dropped, so the array can be shorter than the table and the
        // "row" values in it need not be consecutive.
        if (r.NUMBER.isEmpty())
            continue;
        QJsonObject row{{QStringLiteral("row"), r.ID},
                        {QStringLiteral("number"), r.NUMBER},
                        {QStringLiteral("incomingCall"), r.INCOMING_CALL}};
        // Rows beyond the first five carry the incoming call action only.
        if (r.ID <= NumbersTable::MainRows) {
            row.insert(QStringLiteral("actionIn1"), r.ACTION_IN1);
            row.insert(QStringLiteral("actionIn2"), r.ACTION_IN2);
            row.insert(QStringLiteral("smsOut1"), r.SMS_OUT1);
            row.insert(QStringLiteral("smsOut2"), r.SMS_OUT2);
        }
        rows.append(row);
    }
    return rows;
}

QJsonObject Failure(const Outcome& outcome, const QString& message) {
    QJsonObject out{{QStringLiteral("ok"), false},
                    {QStringLiteral("step"), outcome.Step},
                    {QStringLiteral("cause"), Outcome::CauseKey(outcome.Why)},
                    {QStringLiteral("message"), message}};
    // The request and reply keys are added only when the outcome's value tests true; otherwise the
    // keys are absent rather than empty.
    if (outcome.Request)
        out.insert(QStringLiteral("request"), outcome.Request);
    if (outcome.Reply)
        out.insert(QStringLiteral("reply"), outcome.Reply);
    // How far an operation of several exchanges got before it ended.
    if (outcome.DoneCount >= 0 && outcome.TotalCount > 0) {
        out.insert(QStringLiteral("done"), outcome.DoneCount);
        out.insert(QStringLiteral("total"), outcome.TotalCount);
    }
    if (outcome.Why == Outcome::Cause::DeviceError)
        out.insert(QStringLiteral("deviceText"), outcome.DeviceText);
    if (outcome.Why == Outcome::Cause::WrongAck) {
        out.insert(QStringLiteral("ackGot"), outcome.AckGot);
        out.insert(QStringLiteral("ackSent"), outcome.AckSent);
    }
    return out;
}

// The compact form keeps the whole object on one line, and the trailing newline ends that line, so
// a reader can take one object per line.
QByteArray Line(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace CliJson
